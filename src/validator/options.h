#pragma once
// Compiler options. The compiler reads them only through `CompilerConfig`,
// whose one implementation is `ValidatorOptions`, a record the caller fills
// before the build and keeps unchanged while the build borrows it. Compiled
// validators keep copies or shares of what they take (a custom format, the
// engine settings, check functions), never the record.

#include <cstdint>        // std::uint8_t, std::uint64_t
#include <expected>       // std::expected
#include <functional>     // std::function
#include <memory>         // std::shared_ptr
#include <optional>       // std::optional
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map

#include "json/value.h"
#include "referencing/draft.h"
#include "validator/custom_keyword.h"
#include "validator/error/error.h"
#include "validator/formats/checkers.h"  // EmailOptions

namespace varnitel {

/// Which regular-expression engine compiles patterns, with its limits.
struct PatternOptions {
  static constexpr std::uint8_t kLinear = 2;  // any other tag: backtracking
  std::uint8_t engine = 1;
  std::optional<std::uint64_t> backtrack_limit;
  std::optional<std::uint64_t> size_limit;
  std::optional<std::uint64_t> dfa_size_limit;
  bool linear() const noexcept { return engine == kLinear; }
};

/// text -> whether it is valid content of a media type / in an encoding.
using ContentCheck = std::function<bool(std::string_view)>;
/// text -> the decoded text; nothing when it does not decode; a FromUtf8
/// error when the decoded bytes are not UTF-8.
using ContentConverter = std::function<std::expected<std::optional<std::string>, ErrorPtr>(std::string_view)>;

struct ContentEncodingEntry {
  ContentCheck check;
  ContentConverter convert;
};

/// A format registered by the caller.
class CustomFormat {
 public:
  virtual ~CustomFormat() = default;
  virtual bool check(const Json& instance) const = 0;
  virtual bool applies_to(const Json& instance) const = 0;
};

/// Whether "format" asserts: off, on, or left to the draft (4, 6 and 7
/// assert).
enum class ValidateFormats : std::uint8_t { Off = 0, On = 1, Unset = 2 };

class CompilerConfig {
 public:
  virtual ValidateFormats validate_formats() const noexcept = 0;
  virtual bool ignore_unknown_formats() const noexcept = 0;
  /// The check of a media type: the record's own entry when it has one
  /// (which may switch the type off), else the built-in table's.
  virtual const ContentCheck* content_media_type_check(std::string_view name) const = 0;
  virtual const ContentCheck* content_encoding_check(std::string_view name) const = 0;
  virtual const ContentConverter* content_encoding_convert(std::string_view name) const = 0;
  virtual std::shared_ptr<const CustomKeywordFactory> keyword_factory(std::string_view name) const = 0;
  virtual std::shared_ptr<const CustomFormat> custom_format(std::string_view name) const = 0;
  virtual PatternOptions pattern_options() const noexcept = 0;
  virtual const EmailOptions* email_options() const noexcept = 0;
  /// Whether a "nullable" member that is true (or, without one, an
  /// "x-nullable" that is true) adds null to the types its schema object's
  /// "type" allows, as OpenAPI 3.0 and Swagger 2.0 schemas mean it.
  virtual bool nullable_types() const noexcept = 0;

 protected:
  ~CompilerConfig() = default;
};

namespace options_detail {
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
template <class T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;
}  // namespace options_detail

class ValidatorOptions final : public CompilerConfig {
 public:
  // --- read through CompilerConfig ------------------------------------------
  PatternOptions patterns;
  std::optional<EmailOptions> email;
  /// An entry without a check switches that media type off.
  options_detail::TextMap<std::optional<ContentCheck>> media_types;
  /// An entry without a pair switches that encoding off.
  options_detail::TextMap<std::optional<ContentEncodingEntry>> encodings;
  options_detail::TextMap<std::shared_ptr<const CustomFormat>> formats;
  options_detail::TextMap<std::shared_ptr<const CustomKeywordFactory>> keywords;
  bool ignore_unknown_formats_ = false;
  ValidateFormats validate_formats_ = ValidateFormats::Unset;
  bool nullable_types_ = false;

  // --- read by the build itself ----------------------------------------------
  /// The root's base URI, used unchanged in place of its id.
  std::optional<std::string> base_uri;
  /// The validator's draft (2020-12 when absent).
  std::optional<Draft> draft;
  /// Check the schema against the meta-schema of its draft before
  /// compiling it; the first violation is the build's error.
  bool meta_schema_check = false;

  ValidateFormats validate_formats() const noexcept override { return validate_formats_; }
  bool ignore_unknown_formats() const noexcept override { return ignore_unknown_formats_; }
  const ContentCheck* content_media_type_check(std::string_view name) const override;
  const ContentCheck* content_encoding_check(std::string_view name) const override;
  const ContentConverter* content_encoding_convert(std::string_view name) const override;
  std::shared_ptr<const CustomKeywordFactory> keyword_factory(std::string_view name) const override;
  std::shared_ptr<const CustomFormat> custom_format(std::string_view name) const override;
  PatternOptions pattern_options() const noexcept override { return patterns; }
  const EmailOptions* email_options() const noexcept override { return email ? &*email : nullptr; }
  bool nullable_types() const noexcept override { return nullable_types_; }

 private:
  const ContentEncodingEntry* encoding(std::string_view name) const;
};

}  // namespace varnitel
