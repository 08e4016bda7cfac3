#pragma once
// The one error value of reference resolution, from a URI that does not
// parse to a JSON Pointer that leads nowhere, with the fixed message of each
// kind. Errors are values; `message()` is the only place their text is made.

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t
#include <memory>       // std::shared_ptr
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <type_traits>  // std::is_same_v
#include <utility>      // std::forward
#include <variant>      // std::variant

#include "referencing/uri/parsed_uri.h"

namespace varnitel {

/// Why a text is not a URI (reference): the kind and the byte index at which
/// the parser stopped.
///   UriParseError{UriParseError::Kind::UnexpectedCharacter, 4}.to_string()
///     == "unexpected character at index 4"
struct UriParseError {
  enum class Kind : std::uint8_t { InvalidPercentEncoding, UnexpectedCharacter, InvalidIpv6 };
  Kind kind;
  std::size_t index;

  std::string to_string() const;
  friend bool operator==(const UriParseError&, const UriParseError&) = default;
};

/// Why a reference cannot be resolved against a base. Dot segments that
/// climb above the root are dropped, as RFC 3986 describes, so there is no
/// underflow kind.
enum class UriResolveError : std::uint8_t {
  BaseWithFragment,  // "base should not have fragment"
  RootlessBase,      // a base without authority and without "/" before a relative reference
};
std::string_view to_string(UriResolveError error) noexcept;

/// What a retriever reports when it cannot deliver a document: the text
/// shown inside the unretrievable-resource error, a debug name, and an
/// optional underlying cause.
struct RetrievalError {
  std::string message;
  std::string debug_name;
  std::shared_ptr<const RetrievalError> cause;
};

/// Why an array index of a JSON Pointer fragment did not parse.
enum class ArrayIndexError : std::uint8_t { Empty, InvalidDigit, Overflow };

class ReferenceError {
 public:
  /// A resource missing from a finished registry, or whose retrieval
  /// failed (for a failed retrieval under the default base, `uri` is the
  /// reference as written).
  struct Unretrievable {
    std::string uri;
    RetrievalError source;
  };
  struct PointerToNowhere {
    std::string pointer;  // the fragment after "#", as written
  };
  struct InvalidPercentEncoding {
    std::string pointer;
    std::size_t valid_up_to;              // the length of the valid UTF-8 prefix
    std::optional<std::size_t> error_len;  // the invalid sequence; none when the text ends inside it
  };
  struct InvalidArrayIndex {
    std::string pointer;
    std::string index;
    ArrayIndexError source;
  };
  struct NoSuchAnchor {
    std::string anchor;
  };
  struct InvalidAnchor {
    std::string anchor;
  };
  struct InvalidUri {
    std::string uri;
    UriParseError error;
    bool is_reference;
  };
  struct Unresolvable {
    std::string reference;
    ParsedUri base;
    UriResolveError error;
  };
  struct UnknownSpecification {
    std::string specification;
  };

  /// The kinds, in the order of the alternatives of `Data`.
  enum class Kind : std::uint8_t {
    Unretrievable,
    PointerToNowhere,
    InvalidPercentEncoding,
    InvalidArrayIndex,
    NoSuchAnchor,
    InvalidAnchor,
    InvalidUri,
    Unresolvable,
    UnknownSpecification,
  };
  using Data = std::variant<Unretrievable, PointerToNowhere, InvalidPercentEncoding, InvalidArrayIndex,
                            NoSuchAnchor, InvalidAnchor, InvalidUri, Unresolvable, UnknownSpecification>;

  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, ReferenceError> && std::is_constructible_v<Data, T &&>)
  ReferenceError(T&& data) : data_(std::forward<T>(data)) {}

  Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
  /// The data of one kind, or nullptr: `error.get<ReferenceError::InvalidUri>()`.
  template <class T>
  const T* get() const noexcept {
    return std::get_if<T>(&data_);
  }
  const Data& data() const noexcept { return data_; }

  ///   "Pointer '/definitions/missing' does not exist"
  ///   "Invalid URI reference 'abcd efg': unexpected character at index 4"
  std::string message() const;

 private:
  Data data_;
};

}  // namespace varnitel
