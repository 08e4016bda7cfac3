#pragma once
// JSON Schema drafts. The numeric order serves tests such as "draft 6 or
// later"; Unknown (a custom meta-schema) sorts last and behaves like 2020-12
// in every keyword table.

#include <cstdint>  // std::uint8_t

namespace varnitel {

enum class Draft : std::uint8_t {
  Draft4 = 0,
  Draft6 = 1,
  Draft7 = 2,
  Draft201909 = 3,
  Draft202012 = 4,
  Unknown = 5,
};

}  // namespace varnitel
