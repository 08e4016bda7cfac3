// Response keys and status patterns. Tested by
// tests/cpp/openapi/openapi_responses_test.cc.

#include "openapi/responses.h"

#include <algorithm>  // std::stable_sort

#include "support/utf8.h"

namespace varnitel {
namespace {

// Every printable pattern: hundreds "X" or 1-5, tens and units 0-9 or "X"
// (index 10), each text three characters and a terminating zero.
struct PatternTexts {
  // Indexed by hundreds, tens and units; "X" is index 0 for the hundreds but 10 for the others, so
  // [2][10][4] holds "2X4".
  char text[6][11][11][4];

  constexpr PatternTexts() : text{} {
    for (int h = 0; h < 6; ++h)
      for (int t = 0; t < 11; ++t)
        for (int u = 0; u < 11; ++u) {
          char* out = text[h][t][u];
          out[0] = h == 0 ? 'X' : static_cast<char>('0' + h);
          out[1] = t == 10 ? 'X' : static_cast<char>('0' + t);
          out[2] = u == 10 ? 'X' : static_cast<char>('0' + u);
          out[3] = '\0';
        }
  }
};

// Built at compile time with static storage, so the views `status_pattern_text` returns never
// dangle.
constexpr PatternTexts kPatternTexts;

int position_index(const StatusPosition& position) noexcept {
  return position.is_digit ? position.digit : 10;
}

}  // namespace

int StatusPattern::specificity() const noexcept {
  int fixed = 0;
  for (const StatusPosition& position : positions) fixed += position.is_digit ? 1 : 0;
  return fixed;
}

bool StatusPattern::matches(std::uint16_t status) const noexcept {
  const unsigned parts[3] = {status / 100u, (status / 10u) % 10u, status % 10u};
  for (int i = 0; i < 3; ++i)
    if (positions[i].is_digit && positions[i].digit != parts[i]) return false;
  return true;
}

std::expected<StatusPattern, SpecError> parse_status_key(std::string_view key) {
  // The size counts bytes, so "2é" passes here and is refused by the character check.
  if (key.size() != 3) return std::unexpected(SpecError::with_message(SpecErrorKind::StatusKeyLength, {}));
  StatusPattern pattern;
  for (std::size_t i = 0; i < 3; ++i) {
    char c = key[i];
    if (c == 'X') {
      pattern.positions[i] = {false, 0};
    } else if (c >= '0' && c <= '9') {
      pattern.positions[i] = {true, static_cast<std::uint8_t>(c - '0')};
    } else {
      // The error carries the whole offending character: "2é" reports "é", not its first byte. A
      // sequence that is ill-formed or cut off by the end of the key reports one byte.
      std::size_t length = utf8_sequence_length(reinterpret_cast<const unsigned char*>(key.data() + i), 3 - i);
      std::string character(key.substr(i, length == 0 ? 1 : length));
      return std::unexpected(SpecError::with_message(SpecErrorKind::StatusKeyCharacter, std::move(character)));
    }
  }
  return pattern;
}

// "404" comes before "4XX", and an all-"X" pattern goes last, so a scan from the front meets the
// most exact match first.
void sort_responses_by_specificity(std::vector<ResponseEntry>& responses) {
  std::stable_sort(responses.begin(), responses.end(), [](const ResponseEntry& a, const ResponseEntry& b) {
    return a.pattern.specificity() > b.pattern.specificity();
  });
}

std::string_view status_pattern_text(const StatusPattern& pattern) noexcept {
  const StatusPosition& hundreds = pattern.positions[0];
  int h = 0;
  if (hundreds.is_digit) {
    // A 0 has to be refused before the lookup, because row 0 of the table holds the "X" texts and
    // "0XX" would come out as "XXX".
    if (hundreds.digit < 1 || hundreds.digit > 5) return {};
    h = hundreds.digit;
  }
  int t = position_index(pattern.positions[1]);
  int u = position_index(pattern.positions[2]);
  if (t > 10 || u > 10) return {};
  // The explicit length leaves out the terminating zero.
  return {kPatternTexts.text[h][t][u], 3};
}

}  // namespace varnitel
