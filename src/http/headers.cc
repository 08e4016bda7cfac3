#include "http/headers.h"

#include <unicode/uchar.h>   // u_foldCase
#include <unicode/ustring.h> // u_strFoldCase

#include <algorithm>  // std::max
#include <bit>        // std::bit_ceil

#include "support/utf8.h"

namespace varnitel {

namespace {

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

// The folded bytes of a name feed the hasher, then one byte 0xFF, so that
// a name's hash never equals the hash of a longer name's beginning.
void CaseInsensitiveHeaders::insert(std::string name, std::string value) {
  if (slots_.empty()) seed_ = fresh_hash_seed();
  TableHasher hasher(seed_);
  Key key{0, {}};
  fold_bytes(name, [&](char c) {
    key.folded.push_back(c);
    hasher.write(c);
  });
  hasher.write(static_cast<unsigned char>(0xFF));
  key.hash = hasher.finish();
  if (!slots_.empty()) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t at = key.hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
      std::uint32_t index = slots_[at] - 1;
      if (keys_[index].hash == key.hash && keys_[index].folded == key.folded) {
        entries_[index].value = std::move(value);
        return;
      }
    }
  }
  entries_.push_back(Entry{std::move(name), std::move(value)});
  keys_.push_back(std::move(key));
  if (2 * entries_.size() > slots_.size())
    grow();
  else
    place(static_cast<std::uint32_t>(entries_.size() - 1));
}

void CaseInsensitiveHeaders::place(std::uint32_t index) {
  std::size_t mask = slots_.size() - 1;
  std::size_t at = keys_[index].hash & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = index + 1;
}

void CaseInsensitiveHeaders::grow() {
  slots_.assign(std::bit_ceil(std::max<std::size_t>(16, 4 * entries_.size())), 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) place(static_cast<std::uint32_t>(i));
}

std::optional<std::string_view> CaseInsensitiveHeaders::get(std::string_view name) const {
  if (entries_.empty()) return std::nullopt;
  TableHasher hasher(seed_);
  std::size_t length = 0;
  fold_bytes(name, [&](char c) {
    hasher.write(c);
    ++length;
  });
  hasher.write(static_cast<unsigned char>(0xFF));
  std::uint64_t hash = hasher.finish();
  std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
    const Key& key = keys_[slots_[at] - 1];
    if (key.hash != hash || key.folded.size() != length) continue;
    // Confirm byte by byte against the stored folded name.
    std::size_t i = 0;
    bool same = true;
    fold_bytes(name, [&](char c) {
      if (same && key.folded[i] != c) same = false;
      ++i;
    });
    if (same) return entries_[slots_[at] - 1].value;
  }
  return std::nullopt;
}

}  // namespace varnitel
