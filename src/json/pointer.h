#pragma once
// RFC 6901 JSON Pointers over the JSON value. Pointers are plain texts here;
// callers holding a URI fragment percent-decode it first.

#include <cstddef>      // std::size_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "json/value.h"

namespace varnitel {

/// The value that `pointer` names inside `root`, or nullptr. "" names the
/// root; a pointer not starting with "/" names nothing; array indices are
/// plain decimal without sign or leading zero, and "-" names nothing.
const Json* pointer_lookup(const Json& root, std::string_view pointer) noexcept;
const Json* pointer_lookup(Json&& root, std::string_view pointer) = delete;

/// `pointer_lookup` for editing: each container on the way is unshared
/// first (copy-on-write), so a change through the answer changes `root`
/// alone.
Json* pointer_lookup_mut(Json& root, std::string_view pointer);

/// One step of a lookup: the member an (escaped) token names in an object,
/// or the element in an array; nullptr for anything else.
const Json* pointer_step(const Json& value, std::string_view token) noexcept;

/// The element an array index token names in an array of `size`: plain
/// decimal without sign or leading zero, below `size`.
std::optional<std::size_t> pointer_index(std::string_view token, std::size_t size) noexcept;

/// Decodes "~0" to "~" and "~1" to "/"; any other "~x" stays as it is. Returns
/// the token itself (no copy) when it holds no "~".
class PointerToken {
 public:
  explicit PointerToken(std::string_view token);
  std::string_view view() const noexcept { return decoded_ ? std::string_view(owned_) : token_; }

 private:
  std::string_view token_;
  std::string owned_;
  bool decoded_ = false;
};

inline PointerToken unescape_pointer_token(std::string_view token) { return PointerToken(token); }

/// Appends `token` with "~" written "~0" and "/" written "~1" (no leading "/").
void write_pointer_token(std::string& out, std::string_view token);

/// One step down a pointer that a walk builds in place: "/" and the
/// escaped member name, or "/" and the decimal index. Answers the length
/// before it, to truncate back to on the way up.
std::size_t push_pointer_token(std::string& pointer, std::string_view token);
std::size_t push_pointer_index(std::string& pointer, std::size_t index);

}  // namespace varnitel
