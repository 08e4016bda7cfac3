// Style decoding: the array and object readings of OpenAPI 3 styles and
// Swagger 2 collection formats (https://spec.openapis.org/oas/v3.1.0#style-values).
// Decoders are lenient: a missing prefix, separator or '=' still gives a
// value, so malformed texts are counted as invalid by the validator rather
// than dropped. Members of decoded objects stay strings; array pieces are
// coerced with the item hints. Tested by tests/cpp/recorders/parse_style_test.cc.

#include "openapi/parameters/parameter.h"
#include "openapi/parameters/parse.h"

namespace varnitel {
namespace {

// Calls `visit(piece)` for every piece between separators, empty ones
// included: n separators give n + 1 pieces.
template <class Visit>
void for_each_piece(std::string_view text, char separator, Visit&& visit) {
  // A final separator leaves an empty text, which the next round still visits: "a," gives "a" and
  // "", and an empty text gives one empty piece.
  for (;;) {
    std::size_t at = text.find(separator);
    // With no separator left, `at` is npos and substr takes the whole rest, so the last piece is
    // visited before the return.
    visit(text.substr(0, at));
    if (at == std::string_view::npos) return;
    text.remove_prefix(at + 1);
  }
}

// Removes the whole run of `prefix`, not just one: "..a" becomes "a", so no empty pieces come from
// the front.
std::string_view drop_leading(std::string_view text, char prefix) noexcept {
  while (!text.empty() && text.front() == prefix) text.remove_prefix(1);
  return text;
}

Json split_with(std::string_view text, char separator, const Json& schema, CoercionProfile profile) {
  profile.prefixed = false;
  return split_items(text, separator, schema, profile);
}

}  // namespace

// The item hints are worked out once and serve every piece. An empty text gives an array of one
// element, the coerced empty piece, not an empty array.
Json split_items(std::string_view text, char separator, const Json& schema, const CoercionProfile& profile) {
  ItemHints items = item_value_hints(schema);
  CoercionProfile piece_profile = profile;
  piece_profile.prefixed = false;
  std::vector<Json> values;
  for_each_piece(text, separator, [&](std::string_view piece) {
    values.push_back(coerce_text(piece, items.hints, piece_profile, items.schema));
  });
  return Json::array(std::move(values));
}

// Reads pieces in turn as key and value: "R,100,G,200" gives {"R": "100", "G": "200"}. A last key
// without a value is dropped, so "R,100,G" keeps only R and an empty text gives an empty object.
Json decode_alternating_pairs(std::string_view text) {
  std::vector<JsonMember> members;
  // Optional rather than an empty view, because an empty piece is a key too: ",1" gives {"": "1"}.
  std::optional<std::string_view> key;
  for_each_piece(text, ',', [&](std::string_view piece) {
    if (!key) {
      key = piece;
      return;
    }
    members.push_back({Json::string(*key), Json::string(piece)});
    key.reset();
  });
  return Json::object(std::move(members));
}

Json decode_key_value_pairs(std::string_view text, char separator) {
  std::vector<JsonMember> members;
  for_each_piece(text, separator, [&](std::string_view piece) {
    // Only the first '=' splits, so "a=b=c" gives a the value "b=c".
    std::size_t eq = piece.find('=');
    // A piece without '=' adds no member, which also makes an empty text an empty object.
    if (eq == std::string_view::npos) return;
    members.push_back({Json::string(piece.substr(0, eq)), Json::string(piece.substr(eq + 1))});
  });
  return Json::object(std::move(members));
}

Json decode_query_style(std::string_view text, bool explode, ParameterStyle style, bool want_object,
                        const Json& schema) {
  CoercionProfile profile = CoercionProfile::query(explode, style);
  // These two cases have no separator to split at here, so the text goes back whole, whatever
  // `want_object` says.
  if (explode || style == ParameterStyle::DeepObject) return Json::string(text);
  switch (style) {
    case ParameterStyle::SpaceDelimited:
      return split_with(text, ' ', schema, profile);
    case ParameterStyle::PipeDelimited:
      return split_with(text, '|', schema, profile);
    default:
      return want_object ? decode_alternating_pairs(text) : split_with(text, ',', schema, profile);
  }
}

Json decode_path_style(std::string_view text, bool explode, ParameterStyle style, bool want_object,
                       const Json& schema) {
  CoercionProfile profile = CoercionProfile::path(explode, style);
  switch (style) {
    case ParameterStyle::Label:
      text = drop_leading(text, '.');
      // Exploded labels use '.' between items as well as in front: ".R=100.G=200" splits into R
      // and G, while the form below splits ".R,100,G,200" at commas.
      if (explode) return want_object ? decode_key_value_pairs(text, '.') : split_with(text, '.', schema, profile);
      return want_object ? decode_alternating_pairs(text) : split_with(text, ',', schema, profile);
    case ParameterStyle::Matrix: {
      text = drop_leading(text, ';');
      if (explode) {
        if (want_object) return decode_key_value_pairs(text, ';');
        std::vector<Json> values;
        // Each piece repeats the name, as in ";id=3;id=4", which gives ["3", "4"]. The name itself
        // is not compared with anything.
        for_each_piece(text, ';', [&](std::string_view piece) {
          std::size_t eq = piece.find('=');
          if (eq != std::string_view::npos) values.push_back(Json::string(piece.substr(eq + 1)));
        });
        return Json::array(std::move(values));
      }
      // Here the name stands once, before the first '=': ";id=3,4" leaves "3,4" to split.
      std::size_t eq = text.find('=');
      // Without '=' there is no value part, so the result is an empty container of the wanted
      // kind.
      if (eq == std::string_view::npos) return want_object ? Json::empty_object() : Json::empty_array();
      std::string_view value = text.substr(eq + 1);
      if (want_object) return decode_alternating_pairs(value);
      std::vector<Json> values;
      for_each_piece(value, ',', [&](std::string_view piece) { values.push_back(Json::string(piece)); });
      return Json::array(std::move(values));
    }
    default:  // simple
      if (!want_object) return split_with(text, ',', schema, profile);
      // "R=100,G=200" when exploded, "R,100,G,200" when not. For arrays above, `explode` changes
      // only the profile, never the separator.
      return explode ? decode_key_value_pairs(text, ',') : decode_alternating_pairs(text);
  }
}

namespace {

// HTTP lets a list header hold white space around its commas ("1, 9", as
// a header sent twice reaches the application joined): it belongs to no
// item. The text without it, in `kept`, or the text itself where it has
// none.
std::string_view without_list_spaces(std::string_view text, std::string& kept) {
  auto is_space = [](char c) { return c == ' ' || c == '\t'; };
  bool spaced = false;
  // A first pass only looks for white space at the edges of pieces, so a text without any is
  // returned with no copy made.
  for_each_piece(text, ',', [&](std::string_view piece) {
    spaced = spaced || (!piece.empty() && (is_space(piece.front()) || is_space(piece.back())));
  });
  if (!spaced) return text;
  kept.reserve(text.size());
  bool first = true;
  for_each_piece(text, ',', [&](std::string_view piece) {
    while (!piece.empty() && is_space(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && is_space(piece.back())) piece.remove_suffix(1);
    // The comma is written before every piece but the first, so empty items keep their place: "1,
    // ,9" becomes "1,,9".
    if (!first) kept += ',';
    kept += piece;
    first = false;
  });
  return kept;
}

}  // namespace

Json decode_header_value(std::string_view text, bool explode, bool want_object, const Json& schema) {
  // Declared here because `text` may become a view into it, so it must live until decoding is
  // done.
  std::string kept;
  text = without_list_spaces(text, kept);
  if (!want_object) return split_with(text, ',', schema, CoercionProfile::header(explode));
  return explode ? decode_key_value_pairs(text, ',') : decode_alternating_pairs(text);
}

Json decode_cookie_value(std::string_view text, bool explode, bool want_object, const Json& schema) {
  if (explode) return Json::string(text);
  return want_object ? decode_alternating_pairs(text) : split_with(text, ',', schema, CoercionProfile::cookie(false));
}

Json decode_collection_format(std::string_view text, CollectionFormat format, const Json& schema) {
  CoercionProfile profile = CoercionProfile::swagger(format);
  switch (format) {
    case CollectionFormat::Csv:
      return split_with(text, ',', schema, profile);
    case CollectionFormat::Ssv:
      return split_with(text, ' ', schema, profile);
    case CollectionFormat::Tsv:
      return split_with(text, '\t', schema, profile);
    case CollectionFormat::Pipes:
      return split_with(text, '|', schema, profile);
    // Multi has no separator within one text, so it leaves the switch and the text is returned
    // whole.
    case CollectionFormat::Multi:
      break;
  }
  return Json::string(text);
}

}  // namespace varnitel
