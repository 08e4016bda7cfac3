#include "http/headers.h"

#include <unicode/uchar.h>   // u_foldCase
#include <unicode/ustring.h> // u_strFoldCase

#include "support/utf8.h"

namespace varnitel {

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// Calls `emit` with each byte of the folded UTF-8 form of `text`, without
// building the folded text.
template <typename Emit>
void fold_bytes(std::string_view text, Emit&& emit) {
  std::size_t at = 0;
  std::string folded;  // at most 12 bytes: stays in the small-string buffer
  while (at < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
      emit(static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b));
      ++at;
      continue;
    }
    char32_t c = utf8_next(text, at);
    folded.clear();
    append_case_folded(folded, c);
    for (char ch : folded) emit(ch);
  }
}

}  // namespace

void append_case_folded(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return;
  }
  UChar source[2];
  int32_t length = 0;
  if (c < 0x10000) {
    source[length++] = static_cast<UChar>(c);
  } else {
    source[length++] = static_cast<UChar>(0xD7C0 + (c >> 10));
    source[length++] = static_cast<UChar>(0xDC00 | (c & 0x3FF));
  }
  UChar folded[8];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strFoldCase(folded, 8, source, length, U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status) || n > 8) {
    utf8_append(out, c);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    char32_t unit = folded[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (folded[i + 1] - 0xDC00);
      ++i;
    }
    utf8_append(out, unit);
  }
}

bool equals_case_folded(std::string_view a, std::string_view b) {
  std::string fa, fb;
  fold_bytes(a, [&](char c) { fa.push_back(c); });
  fold_bytes(b, [&](char c) { fb.push_back(c); });
  return fa == fb;
}

void CaseInsensitiveHeaders::insert(std::string name, std::string value) {
  Key key{kFnvOffset, {}};
  fold_bytes(name, [&](char c) {
    key.folded.push_back(c);
    key.hash = (key.hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
  });
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].hash == key.hash && keys_[i].folded == key.folded) {
      entries_[i].value = std::move(value);
      return;
    }
  }
  entries_.push_back(Entry{std::move(name), std::move(value)});
  keys_.push_back(std::move(key));
}

std::optional<std::string_view> CaseInsensitiveHeaders::get(std::string_view name) const {
  if (entries_.empty()) return std::nullopt;
  std::uint64_t hash = kFnvOffset;
  std::size_t length = 0;
  fold_bytes(name, [&](char c) {
    hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
    ++length;
  });
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].hash != hash || keys_[i].folded.size() != length) continue;
    // Confirm byte by byte against the stored folded name.
    const std::string& folded = keys_[i].folded;
    std::size_t at = 0;
    bool same = true;
    fold_bytes(name, [&](char c) {
      if (same && (at >= folded.size() || folded[at] != c)) same = false;
      ++at;
    });
    if (same) return entries_[i].value;
  }
  return std::nullopt;
}

}  // namespace varnitel
