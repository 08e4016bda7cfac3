#pragma once
// The known-failure list of the conformance suite runs, kept in plain sight
// in tests/cpp/suite/known_failures.txt: one case per line,
//
//   <run> <draft folder>/<file>#<case index> -- <one-line reason>
//
// where <run> names the check ("registry", "validator", ...). Blank lines
// and lines starting with "#" are comments. A malformed line fails the
// test run at start-up.

#include <map>          // std::map
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <utility>      // std::pair

namespace varnitel::testing {

class KnownFailures {
 public:
  /// Reads the list; a malformed line throws std::runtime_error.
  static KnownFailures parse(std::string_view text);

  /// The reason the case is listed for the run, if it is.
  std::optional<std::string> reason(std::string_view run, std::string_view case_id) const;
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  std::map<std::pair<std::string, std::string>, std::string, std::less<>> entries_;
};

/// The list in the source tree, read once.
const KnownFailures& known_failures();

}  // namespace varnitel::testing
