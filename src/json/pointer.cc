/*
 * Resolves JSON Pointers against a JSON value and builds pointer text. A lookup cuts the pointer
 * at each "/", decodes the escapes of one token, steps into the object or array with it, and ends
 * with nullptr at the first step that fails. The editing lookup takes the same path through the
 * mutable accessors. Going the other way, the push functions append escaped steps to a string that
 * the caller owns.
 */
#include "json/pointer.h"

#include <charconv>  // std::to_chars
#include <cstdint>   // std::uint64_t

namespace varnitel {

// Decodes in one pass from left to right, so "~01" becomes "~1" and is not decoded again to "/".
// Without a "~" the view still points into the caller's text, which must then outlive this object.
PointerToken::PointerToken(std::string_view token) : token_(token) {
  std::size_t tilde = token.find('~');
  if (tilde == std::string_view::npos) return;
  decoded_ = true;
  owned_.reserve(token.size());
  std::size_t start = 0;
  while (tilde != std::string_view::npos) {
    owned_.append(token, start, tilde - start);
    if (tilde + 1 == token.size()) {
      owned_.push_back('~');
      start = token.size();
      break;
    }
    char next = token[tilde + 1];
    if (next == '0') {
      owned_.push_back('~');
    } else if (next == '1') {
      owned_.push_back('/');
    } else {
      owned_.push_back('~');
      owned_.push_back(next);
    }
    start = tilde + 2;
    tilde = token.find('~', start);
  }
  if (start < token.size()) owned_.append(token, start);
}

std::optional<std::size_t> pointer_index(std::string_view token, std::size_t size) noexcept {
  // "0" passes but "01" does not; an empty token is no index either.
  if (token.empty() || (token.size() > 1 && token[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so a long run of digits is refused and cannot wrap round to a
    // small valid index.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value >= size) return std::nullopt;
  return static_cast<std::size_t>(value);
}

const Json* pointer_step(const Json& value, std::string_view token) noexcept {
  PointerToken name(token);
  if (value.is_object()) return value.find(name.view());
  if (value.is_array()) {
    auto index = pointer_index(name.view(), value.size());
    return index ? value.at(*index) : nullptr;
  }
  return nullptr;
}

const Json* pointer_lookup(const Json& root, std::string_view pointer) noexcept {
  if (pointer.empty()) return &root;
  if (pointer.front() != '/') return nullptr;
  const Json* current = &root;
  std::size_t start = 1;
  for (;;) {
    // Empty tokens count: "/a/" has the tokens "a" and "", and the second looks for a member with
    // an empty name.
    std::size_t slash = pointer.find('/', start);
    std::string_view raw = pointer.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                                 : slash - start);
    current = pointer_step(*current, raw);
    if (current == nullptr) return nullptr;
    if (slash == std::string_view::npos) return current;
    start = slash + 1;
  }
}

Json* pointer_lookup_mut(Json& root, std::string_view pointer) {
  Json* current = &root;
  if (pointer.empty()) return current;
  if (pointer.front() != '/') return nullptr;
  pointer.remove_prefix(1);
  while (current != nullptr) {
    std::size_t slash = pointer.find('/');
    std::string_view raw = pointer.substr(0, slash);
    PointerToken token(raw);
    if (current->is_object()) {
      current = current->find_mut(token.view());
    } else if (current->is_array()) {
      // The raw token will do here: an escape decodes to text that still holds "~" or "/", so a
      // token with one is no index in either form.
      auto index = pointer_index(raw, current->size());
      current = index ? current->at_mut(*index) : nullptr;
    } else {
      current = nullptr;
    }
    if (slash == std::string_view::npos) break;
    pointer.remove_prefix(slash + 1);
  }
  return current;
}

void write_pointer_token(std::string& out, std::string_view token) {
  // Runs without "~" or "/" are appended whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    char c = token[i];
    // For "a/b" the run "a" is flushed, "~1" is written, and the rest "b" follows after the loop.
    if (c != '~' && c != '/') continue;
    out.append(token.data() + run, i - run);
    out += c == '~' ? "~0" : "~1";
    run = i + 1;
  }
  out.append(token.data() + run, token.size() - run);
}

// Pushing "b/c" onto "/a" gives "/a/b~1c" and answers 2, the length to cut back to.
std::size_t push_pointer_token(std::string& pointer, std::string_view token) {
  std::size_t mark = pointer.size();
  pointer += '/';
  write_pointer_token(pointer, token);
  return mark;
}

std::size_t push_pointer_index(std::string& pointer, std::size_t index) {
  std::size_t mark = pointer.size();
  // A 64-bit index has at most 20 digits, so std::to_chars has room and its error code needs no
  // check.
  char digits[24];
  pointer += '/';
  pointer.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
  return mark;
}

}  // namespace varnitel
