// The known-failure list.

#include "suite/known_failures.h"

#include <fstream>    // std::ifstream
#include <iterator>   // std::istreambuf_iterator
#include <stdexcept>  // std::runtime_error

namespace varnitel::testing {
namespace {

// Turns the text of the known-failure list into a map from run and case id to a reason, and
// answers lookups against that map. The parser cuts the text line by line and uses trim to clear
// blanks and a '\r' from the pieces. known_failures() parses the file on its first call and hands
// the same list to later callers, so a malformed line throws out of that first call.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

KnownFailures KnownFailures::parse(std::string_view text) {
  KnownFailures list;
  std::size_t number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // Without a final newline, end is npos and end + 1 would wrap to 0, so the same text would be
    // parsed forever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.empty() || line.starts_with('#')) continue;
    std::size_t space = line.find(' ');
    std::size_t dashes = line.find(" -- ");
    std::string_view run = line.substr(0, space);
    // For "registry draft7/ref.json#3 -- why", space is 8 and dashes is 26, so the 18 characters
    // from 8 on are trimmed to the id. For "registry -- why" both are 8, the id stays empty and
    // the line is rejected below.
    std::string_view case_id = dashes == std::string_view::npos || space >= dashes
                                   ? std::string_view()
                                   : trim(line.substr(space, dashes - space));
    std::string_view reason = dashes == std::string_view::npos ? std::string_view() : trim(line.substr(dashes + 4));
    if (run.empty() || case_id.empty() || case_id.find('#') == std::string_view::npos || reason.empty())
      throw std::runtime_error("known_failures.txt line " + std::to_string(number) +
                               ": expected '<run> <draft>/<file>#<index> -- <reason>'");
    // emplace keeps the first reason when a run and case are listed twice.
    list.entries_.emplace(std::pair(std::string(run), std::string(case_id)), std::string(reason));
  }
  return list;
}

std::optional<std::string> KnownFailures::reason(std::string_view run, std::string_view case_id) const {
  auto found = entries_.find(std::pair(std::string(run), std::string(case_id)));
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

const KnownFailures& known_failures() {
  // If the lambda throws, the static stays uninitialised and the next call reads the file again.
  static const KnownFailures list = [] {
    std::ifstream in(VARNITEL_KNOWN_FAILURES, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " VARNITEL_KNOWN_FAILURES);
    return KnownFailures::parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }();
  return list;
}

}  // namespace varnitel::testing
