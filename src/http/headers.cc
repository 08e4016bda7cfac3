/*
 * Keeps header pairs in insertion order and finds them by case-folded name in one of two modes.
 * While slots_ is empty, insert and get compare the names one at a time. The insert that takes the
 * count past kLinearNames calls start_hashing, which draws the seed, fills keys_ from the stored
 * names and builds slots_; from then on both go through key_of and find_hashed. A slot holds only
 * an entry's index plus one, so entries_ and keys_ must stay in step. No method removes an entry,
 * so probing needs no deletion markers.
 */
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
    // This call has to move `at` past the character, since nothing else in the branch does.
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
    // A UTF-16 surrogate pair; 0xD7C0 is 0xD800 less 0x10000 >> 10. U+1E900 gives 0xD83A and
    // 0xDD00.
    source[length++] = static_cast<UChar>(0xD7C0 + (c >> 10));
    source[length++] = static_cast<UChar>(0xDC00 | (c & 0x3FF));
  }
  UChar folded[8];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strFoldCase(folded, 8, source, length, U_FOLD_CASE_DEFAULT, &status);
  // u_strFoldCase returns the length it needed, which can exceed the buffer. A character that
  // cannot be folded is appended as it is.
  if (U_FAILURE(status) || n > 8) {
    utf8_append(out, c);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    char32_t unit = folded[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n) {
      // Joins a surrogate pair again: 0xD83A and 0xDD22 give 0x10000 + 0xE800 + 0x122 = U+1E922.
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

// Folding maps each character on its own and an ASCII character to itself
// in lower case, so while both names hold ASCII characters the first
// difference decides; past a character outside ASCII the whole names are
// folded.
bool same_header_name(std::string_view a, std::string_view b) {
  std::size_t shorter = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shorter; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x | y) >= 0x80) return equals_case_folded(a, b);
    if (x == y) continue;
    // Setting bit 0x20 joins "K" and "k", but also "@" and "`", so the range check limits the
    // match to letters.
    if ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z') return false;
  }
  std::string_view rest = a.size() > b.size() ? a.substr(shorter) : b.substr(shorter);
  for (char c : rest)
    if (static_cast<unsigned char>(c) >= 0x80) return equals_case_folded(a, b);
  return rest.empty();
}

// The folded bytes of a name feed the hasher, then one byte 0xFF, so that
// a name's hash never equals the hash of a longer name's beginning.
CaseInsensitiveHeaders::Key CaseInsensitiveHeaders::key_of(std::string_view name) const {
  TableHasher hasher(seed_);
  Key key{0, {}};
  fold_bytes(name, [&](char c) {
    key.folded.push_back(c);
    hasher.write(c);
  });
  hasher.write(static_cast<unsigned char>(0xFF));
  key.hash = hasher.finish();
  return key;
}

std::optional<std::size_t> CaseInsensitiveHeaders::find_hashed(const Key& key) const {
  // The slot count is a power of two, so the mask does the work of a modulo. slots_ must not be
  // empty here; the probe ends because at least half the slots are free.
  std::size_t mask = slots_.size() - 1;
  for (std::size_t at = key.hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
    std::uint32_t index = slots_[at] - 1;
    // The hash rules out most keys cheaply; the folded names decide when two hashes collide.
    if (keys_[index].hash == key.hash && keys_[index].folded == key.folded) return index;
  }
  return std::nullopt;
}

void CaseInsensitiveHeaders::insert(std::string name, std::string value) {
  if (!slots_.empty()) return insert_hashed(std::move(name), std::move(value));
  for (Entry& entry : entries_)
    if (same_header_name(entry.name, name)) {
      entry.value = std::move(value);
      return;
    }
  entries_.push_back(Entry{std::move(name), std::move(value)});
  if (entries_.size() > kLinearNames) start_hashing();
}

void CaseInsensitiveHeaders::start_hashing() {
  // Drawn before the first key_of, which hashes with seed_; a later change would make the stored
  // hashes useless.
  seed_ = fresh_hash_seed();
  keys_.reserve(entries_.size());
  for (const Entry& entry : entries_) keys_.push_back(key_of(entry.name));
  grow();
}

void CaseInsensitiveHeaders::insert_hashed(std::string name, std::string value) {
  Key key = key_of(name);
  if (auto index = find_hashed(key)) {
    entries_[*index].value = std::move(value);
    return;
  }
  entries_.push_back(Entry{std::move(name), std::move(value)});
  // The key must be stored before grow or place runs, as both read keys_ at the new index.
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
  // Seventeen entries give bit_ceil(68) = 128 slots, enough until the 65th entry. Stored hashes
  // are reused, so growing folds no name again.
  slots_.assign(std::bit_ceil(std::max<std::size_t>(16, 4 * entries_.size())), 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) place(static_cast<std::uint32_t>(i));
}

// The view points into the stored value, so a later insert can leave it dangling.
std::optional<std::string_view> CaseInsensitiveHeaders::get(std::string_view name) const {
  if (slots_.empty()) {
    for (const Entry& entry : entries_)
      if (same_header_name(entry.name, name)) return entry.value;
    return std::nullopt;
  }
  if (auto index = find_hashed(key_of(name))) return entries_[*index].value;
  return std::nullopt;
}

}  // namespace varnitel
