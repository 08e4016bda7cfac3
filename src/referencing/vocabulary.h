#pragma once
// Vocabularies: from draft 2019-09 on, a meta-schema declares which groups
// of keywords its schemas may use. A set is a mask of the eight known
// vocabularies plus the URIs of custom ones.

#include <cstdint>        // std::uint8_t
#include <expected>       // std::expected
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_set>  // std::unordered_set
#include <variant>        // std::variant

#include "referencing/error.h"
#include "referencing/small_map.h"
#include "referencing/uri/parsed_uri.h"

namespace varnitel {

/// The known vocabularies; the value is the bit of the set's mask.
enum class Vocabulary : std::uint8_t {
  Core = 0,
  Applicator = 1,
  Unevaluated = 2,
  Validation = 3,
  MetaData = 4,
  Format = 5,
  FormatAnnotation = 6,
  Content = 7,
};

/// A known vocabulary, or the normalised URI of a custom one.
using VocabularyUri = std::variant<Vocabulary, ParsedUri>;

/// The vocabulary a "$vocabulary" key names: the https forms of the 2019-09
/// and 2020-12 vocabulary URIs are known (compared byte for byte); any
/// other text is parsed as a custom vocabulary's URI.
///   vocabulary_from_uri("https://json-schema.org/draft/2020-12/vocab/core") → Vocabulary::Core
///   vocabulary_from_uri("http://json-schema.org/draft/2020-12/vocab/core") → a custom URI
std::expected<VocabularyUri, ReferenceError> vocabulary_from_uri(std::string_view text);

class VocabularySet {
 public:
  static constexpr std::uint8_t kDraft201909Mask = 0x9B;  // core, applicator, validation, meta-data, content
  static constexpr std::uint8_t kFullMask = 0xFF;

  static VocabularySet empty() { return VocabularySet(0); }
  static VocabularySet draft201909() { return VocabularySet(kDraft201909Mask); }
  static VocabularySet full() { return VocabularySet(kFullMask); }

  bool contains(Vocabulary vocabulary) const noexcept {
    return (known_ >> static_cast<unsigned>(vocabulary)) & 1u;
  }
  /// Whether the custom vocabulary with this normalised URI text is in.
  bool contains_custom(std::string_view uri) const { return !custom_.empty() && custom_.contains(uri); }
  bool contains(const VocabularyUri& vocabulary) const {
    if (const auto* known = std::get_if<Vocabulary>(&vocabulary)) return contains(*known);
    return contains_custom(std::get<ParsedUri>(vocabulary).text());
  }

  void insert(const VocabularyUri& vocabulary) {
    if (const auto* known = std::get_if<Vocabulary>(&vocabulary))
      known_ |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(*known));
    else
      custom_.emplace(std::get<ParsedUri>(vocabulary).text());
  }

  std::uint8_t known_mask() const noexcept { return known_; }
  const std::unordered_set<std::string, TextOps, TextOps>& custom() const noexcept { return custom_; }
  friend bool operator==(const VocabularySet&, const VocabularySet&) = default;

 private:
  explicit VocabularySet(std::uint8_t known) : known_(known) {}
  std::uint8_t known_;
  std::unordered_set<std::string, TextOps, TextOps> custom_;
};

}  // namespace varnitel
