// \p{...} sets and group-name classes from ICU's property data.
//
// ECMA-262 (22.2.2.9, tables "Non-binary Unicode property aliases", "Binary
// Unicode property aliases" and the General_Category and Script value
// tables) admits exactly the canonical names and aliases of
// PropertyAliases.txt and PropertyValueAliases.txt, matched case-sensitively
// without loose matching. ICU matches loosely, so every name it resolves is
// checked against the exact alias list ICU reports for the value.

#include "regex_dialect/unicode_tables.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <memory>  // std::unique_ptr
#include <string>  // std::string

namespace varnitel {

namespace {

struct BinaryProperty {
  std::string_view name;
  std::string_view alias;  // empty when the property has none
};

// ECMA-262 table "Binary Unicode property aliases" (ASCII, Any and Assigned
// are handled apart: ICU has no property of those names).
constexpr BinaryProperty kBinaryProperties[] = {
    {"ASCII_Hex_Digit", "AHex"},
    {"Alphabetic", "Alpha"},
    {"Bidi_Control", "Bidi_C"},
    {"Bidi_Mirrored", "Bidi_M"},
    {"Case_Ignorable", "CI"},
    {"Cased", ""},
    {"Changes_When_Casefolded", "CWCF"},
    {"Changes_When_Casemapped", "CWCM"},
    {"Changes_When_Lowercased", "CWL"},
    {"Changes_When_NFKC_Casefolded", "CWKCF"},
    {"Changes_When_Titlecased", "CWT"},
    {"Changes_When_Uppercased", "CWU"},
    {"Dash", ""},
    {"Default_Ignorable_Code_Point", "DI"},
    {"Deprecated", "Dep"},
    {"Diacritic", "Dia"},
    {"Emoji", ""},
    {"Emoji_Component", "EComp"},
    {"Emoji_Modifier", "EMod"},
    {"Emoji_Modifier_Base", "EBase"},
    {"Emoji_Presentation", "EPres"},
    {"Extended_Pictographic", "ExtPict"},
    {"Extender", "Ext"},
    {"Grapheme_Base", "Gr_Base"},
    {"Grapheme_Extend", "Gr_Ext"},
    {"Hex_Digit", "Hex"},
    {"IDS_Binary_Operator", "IDSB"},
    {"IDS_Trinary_Operator", "IDST"},
    {"ID_Continue", "IDC"},
    {"ID_Start", "IDS"},
    {"Ideographic", "Ideo"},
    {"Join_Control", "Join_C"},
    {"Logical_Order_Exception", "LOE"},
    {"Lowercase", "Lower"},
    {"Math", ""},
    {"Noncharacter_Code_Point", "NChar"},
    {"Pattern_Syntax", "Pat_Syn"},
    {"Pattern_White_Space", "Pat_WS"},
    {"Quotation_Mark", "QMark"},
    {"Radical", ""},
    {"Regional_Indicator", "RI"},
    {"Sentence_Terminal", "STerm"},
    {"Soft_Dotted", "SD"},
    {"Terminal_Punctuation", "Term"},
    {"Unified_Ideograph", "UIdeo"},
    {"Uppercase", "Upper"},
    {"Variation_Selector", "VS"},
    {"White_Space", "space"},
    {"XID_Continue", "XIDC"},
    {"XID_Start", "XIDS"},
};

struct USetCloser {
  void operator()(USet* set) const noexcept { uset_close(set); }
};
using USetPtr = std::unique_ptr<USet, USetCloser>;

CodePointSet to_code_point_set(const USet* set) {
  std::vector<CodePointRange> ranges;
  int32_t count = uset_getItemCount(set);
  for (int32_t i = 0; i < count; ++i) {
    UChar32 start = 0, end = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Items of a property set are ranges (string items have length > 0).
    if (uset_getItem(set, i, &start, &end, nullptr, 0, &status) != 0 || U_FAILURE(status)) continue;
    ranges.push_back({static_cast<char32_t>(start), static_cast<char32_t>(end)});
  }
  CodePointSet out;
  out.add(ranges);
  return out;
}

std::optional<CodePointSet> int_property_set(UProperty property, int32_t value) {
  UErrorCode status = U_ZERO_ERROR;
  USetPtr set(uset_openEmpty());
  uset_applyIntPropertyValue(set.get(), property, value, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return to_code_point_set(set.get());
}

// The value enum of `value` for `property` when `value` is exactly one of
// the value's aliases.
std::optional<int32_t> exact_value(UProperty property, std::string_view value) {
  std::string text(value);
  int32_t found = u_getPropertyValueEnum(property, text.c_str());
  if (found == UCHAR_INVALID_CODE) return std::nullopt;
  for (int choice = 0; choice < 8; ++choice) {
    const char* alias = u_getPropertyValueName(property, found, static_cast<UPropertyNameChoice>(choice));
    if (alias == nullptr) {
      if (choice == U_SHORT_PROPERTY_NAME) continue;  // some values have only a long name
      break;
    }
    if (text == alias) return found;
  }
  return std::nullopt;
}

bool is_name_text(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::optional<CodePointSet> general_category_set(std::string_view value) {
  auto mask = exact_value(UCHAR_GENERAL_CATEGORY_MASK, value);
  if (!mask) return std::nullopt;
  return int_property_set(UCHAR_GENERAL_CATEGORY_MASK, *mask);
}

std::optional<CodePointSet> binary_property_set(std::string_view name) {
  if (name == "Any") return CodePointSet::full();
  if (name == "ASCII") return CodePointSet{{0, 0x7F}};
  if (name == "Assigned") {
    auto unassigned = int_property_set(UCHAR_GENERAL_CATEGORY_MASK, U_GC_CN_MASK);
    if (!unassigned) return std::nullopt;
    unassigned->negate();
    return unassigned;
  }
  for (const auto& p : kBinaryProperties) {
    if (name != p.name && (p.alias.empty() || name != p.alias)) continue;
    std::string long_name(p.name);
    UProperty property = u_getPropertyEnum(long_name.c_str());
    if (property == UCHAR_INVALID_CODE) return std::nullopt;
    return int_property_set(property, 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<CodePointSet> unicode_property_set(std::string_view name, std::string_view value) {
  if (!is_name_text(value) || (!name.empty() && !is_name_text(name))) return std::nullopt;
  if (name.empty()) {
    if (auto set = general_category_set(value)) return set;
    return binary_property_set(value);
  }
  if (name == "General_Category" || name == "gc") return general_category_set(value);
  bool script = name == "Script" || name == "sc";
  bool extensions = name == "Script_Extensions" || name == "scx";
  if (!script && !extensions) return std::nullopt;
  auto code = exact_value(UCHAR_SCRIPT, value);
  if (!code) return std::nullopt;
  return int_property_set(script ? UCHAR_SCRIPT : UCHAR_SCRIPT_EXTENSIONS, *code);
}

bool is_group_name_start(char32_t c) noexcept {
  return c == '$' || c == '_' || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
}

bool is_group_name_part(char32_t c) noexcept {
  return c == '$' || c == 0x200C || c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

}  // namespace varnitel
