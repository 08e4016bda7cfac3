// Lookups of the compiler options: the record's own tables first, then the
// built-in content tables.

#include "validator/options.h"

namespace varnitel {

namespace {

// INTERIM: the built-in content tables (base-N encodings, application/json)
// arrive with the content checks; until then only the record's own
// entries answer.
const ContentCheck* builtin_media_type(std::string_view) { return nullptr; }
const ContentEncodingEntry* builtin_encoding(std::string_view) { return nullptr; }

}  // namespace

const ContentCheck* ValidatorOptions::content_media_type_check(std::string_view name) const {
  if (!media_types.empty()) {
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

const ContentCheck* ValidatorOptions::content_encoding_check(std::string_view name) const {
  const ContentEncodingEntry* entry = encoding(name);
  return entry ? &entry->check : nullptr;
}

const ContentConverter* ValidatorOptions::content_encoding_convert(std::string_view name) const {
  const ContentEncodingEntry* entry = encoding(name);
  return entry ? &entry->convert : nullptr;
}

std::shared_ptr<const CustomKeywordFactory> ValidatorOptions::keyword_factory(std::string_view name) const {
  auto it = keywords.find(name);
  return it == keywords.end() ? nullptr : it->second;
}

std::shared_ptr<const CustomFormat> ValidatorOptions::custom_format(std::string_view name) const {
  auto it = formats.find(name);
  return it == formats.end() ? nullptr : it->second;
}

}  // namespace varnitel
