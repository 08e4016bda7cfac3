#pragma once
// INTERIM: JSON equality by value until the exact number comparison lands.

#include <string_view>  // std::string_view

#include "json/value.h"

namespace varnitel {

bool json_equal(const Json& a, const Json& b);
bool numbers_equal(std::string_view left, std::string_view right);

}  // namespace varnitel
