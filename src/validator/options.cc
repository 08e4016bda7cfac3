// Lookups of the compiler options: the record's own tables first, then the
// built-in content tables.

#include "validator/options.h"

#include "validator/content/content_checks.h"

namespace varnitel {

namespace {

// The built-in content tables in the options' terms, made once.
const ContentCheck* builtin_media_type(std::string_view name) {
  // Static because the caller receives its address and keeps using it after this call returns. The
  // name only decides whether the check is handed out; the check itself is the same for every name
  // the built-in table knows.
  static const ContentCheck json_check = [](std::string_view text) { return is_json_content(text); };
  return builtin_content_media_type_check(name) != nullptr ? &json_check : nullptr;
}

// Built on the first call and unchanged afterwards, so the returned pointers stay valid. The map's
// transparent hash lets `find` take the view without building a string.
const ContentEncodingEntry* builtin_encoding(std::string_view name) {
  static const options_detail::TextMap<ContentEncodingEntry> table = [] {
    options_detail::TextMap<ContentEncodingEntry> built;
    for (std::string_view encoding : {"base64", "base64url", "base32", "base32hex", "base16"}) {
      // A name added to this list must be known to `builtin_content_encoding`, since the result is
      // dereferenced below.
      const ContentEncoding* codec = builtin_content_encoding(encoding);
      ContentConverter convert = [codec](std::string_view text) -> std::expected<std::optional<std::string>, ErrorPtr> {
        ContentConversion converted = codec->convert(text);
        // Covers text that does not decode too: that is an empty optional, not an error.
        if (converted) return std::move(*converted);
        auto error = std::make_unique<ValidationError>();
        // A plain path resolves to its own location, here the empty one, whatever schema path is
        // passed to `resolve`.
        error->evaluation_path = EvaluationPath::plain(empty_location());
        error->kind = ValidationErrorKind::FromUtf8;
        error->payload = FromUtf8Data{std::move(converted.error().bytes), converted.error().valid_up_to,
                                      converted.error().error_len};
        return std::unexpected(std::move(error));
      };
      built.emplace(std::string(encoding), ContentEncodingEntry{codec->check, std::move(convert)});
    }
    return built;
  }();
  auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace

const ContentCheck* ValidatorOptions::content_media_type_check(std::string_view name) const {
  if (!media_types.empty()) {
    // A found entry ends the lookup even when it is empty, which is how a caller hides a built-in
    // type. The pointer leads into the record, so the entry must not be replaced or erased while
    // it is in use.
    auto it = media_types.find(name);
    if (it != media_types.end()) return it->second ? &*it->second : nullptr;
  }
  return builtin_media_type(name);
}

const ContentEncodingEntry* ValidatorOptions::encoding(std::string_view name) const {
  if (!encodings.empty()) {
    auto it = encodings.find(name);
    if (it != encodings.end()) return it->second ? &*it->second : nullptr;
  }
  return builtin_encoding(name);
}

// Check and converter come from the same entry, so a caller's entry replaces both built-in
// functions together.
const ContentCheck* ValidatorOptions::content_encoding_check(std::string_view name) const {
  const ContentEncodingEntry* entry = encoding(name);
  return entry ? &entry->check : nullptr;
}

const ContentConverter* ValidatorOptions::content_encoding_convert(std::string_view name) const {
  const ContentEncodingEntry* entry = encoding(name);
  return entry ? &entry->convert : nullptr;
}

// There is no built-in fallback here; an unregistered name gives null.
std::shared_ptr<const CustomKeywordFactory> ValidatorOptions::keyword_factory(std::string_view name) const {
  auto it = keywords.find(name);
  return it == keywords.end() ? nullptr : it->second;
}

std::shared_ptr<const CustomFormat> ValidatorOptions::custom_format(std::string_view name) const {
  auto it = formats.find(name);
  return it == formats.end() ? nullptr : it->second;
}

}  // namespace varnitel
