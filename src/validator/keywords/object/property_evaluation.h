#pragma once
// The property evaluation model of "unevaluatedProperties": which members
// of an object count as evaluated by the other keywords of the same schema
// and of the subschemas that apply to the object in place
// (evaluation_model.h).

#include <expected>  // std::expected
#include <optional>  // std::optional
#include <string>    // std::string
#include <utility>   // std::pair
#include <vector>    // std::vector

#include "validator/keywords/evaluation_model.h"
#include "validator/node.h"
#include "validator/pattern/matcher.h"

namespace varnitel {

struct PropertyValidators;

/// Write-once: empty while its record is being built (a walk then skips
/// it), filled once when the build ends.
struct PropertyValidatorsCell {
  const PropertyValidators* record = nullptr;
};

/// An in-place branch: its node (for the validity test) and its record.
struct PropertyBranch {
  const SchemaNode* node;
  const PropertyValidators* record;
};

/// "if" with the records of the schemas it chooses between.
struct ConditionalValidators {
  const SchemaNode* condition;
  const PropertyValidators* if_;
  const PropertyValidators* then_;  // null when "then" is absent or not an object
  const PropertyValidators* else_;  // likewise
};

/// A "dependentSchemas" member: its name and its subschema's record.
struct DependentRecord {
  std::string name;
  const PropertyValidators* record;
};

/// The property-evaluation record of one schema object.
struct PropertyValidators {
  /// The names "properties" declares, in byte order.
  std::vector<std::string> properties;
  /// "additionalProperties": only its presence counts.
  const SchemaNode* additional = nullptr;
  /// "patternProperties": each name as a pattern, with its node.
  std::vector<std::pair<PatternMatcher, const SchemaNode*>> pattern_properties;
  /// Names of "patternProperties" were refused (`kRefusedPatternsMember`):
  /// every member the record does not evaluate is perhaps evaluated.
  bool refused_patterns = false;
  /// Their subschemas, when the mark lists them.
  std::vector<const SchemaNode*> refused_subschemas;
  /// This schema's own "unevaluatedProperties" subschema.
  const SchemaNode* unevaluated = nullptr;
  std::vector<PropertyBranch> all_of;
  std::vector<PropertyBranch> any_of;
  std::vector<PropertyBranch> one_of;
  std::optional<ConditionalValidators> conditional;
  /// The "$ref" target's record, or its cell when the reference leads back
  /// to a record still being built.
  const PropertyValidators* ref = nullptr;
  const PropertyValidatorsCell* ref_cell = nullptr;
  const PropertyValidatorsCell* dynamic_ref = nullptr;
  const PropertyValidatorsCell* recursive_ref = nullptr;
  std::vector<DependentRecord> dependent;
};

using PropertyArena = RecordArena<PropertyValidators, PropertyValidatorsCell>;

/// The record of `schema` (an object) in its own compile context, with
/// every nested record and cell made in `arena`; the first compile,
/// pattern or reference error otherwise.
std::expected<const PropertyValidators*, ErrorPtr> build_property_validators(const CompileContext& context,
                                                                             const Json& schema,
                                                                             PropertyArena& arena);

/// Flags the members of `object` (by their index, members in byte order)
/// that `record` evaluates. Nested records are walked guarded, with
/// `include_unevaluated` true: then a nested "unevaluatedProperties" flags
/// the members its subschema accepts.
void collect_evaluated_properties(const PropertyValidators& record, const Json& object, EvaluatedFlags& evaluated,
                                  ValidationContext& context, bool include_unevaluated);

/// The model as the shared parts see it (evaluation_model.h, unevaluated.h):
/// members of objects, entry i of an instance.
struct PropertyModel {
  using Record = PropertyValidators;
  using Cell = PropertyValidatorsCell;
  using Arena = PropertyArena;
  using Branch = PropertyBranch;
  static constexpr bool kCompilesEveryBranch = true;
  static constexpr ValidationErrorKind kError = ValidationErrorKind::UnevaluatedProperties;

  static std::unordered_map<const void*, Cell*>& cells(CompileState& state);
  static std::expected<const Record*, ErrorPtr> build(const CompileContext& context, const Json& schema, Arena& arena) {
    return build_property_validators(context, schema, arena);
  }
  static void walk(const Record& record, const Json& instance, EvaluatedFlags& flags, ValidationContext& context,
                   bool include_unevaluated) {
    collect_evaluated_properties(record, instance, flags, context, include_unevaluated);
  }
  /// A member that only refused names might evaluate, each in the record
  /// or in a schema that must hold with it ("$ref", "allOf"), fails the
  /// record's schema whichever way they go when every one of their
  /// subschemas fails it too (`refused_names_fail`): the walk without
  /// those names (`walk_unnamed`) tells which members those are.
  static constexpr bool kRefusedNames = true;
  struct Unnamed {
    EvaluatedFlags flags;
    /// The records whose names were left out; none when one of them
    /// lists no subschemas.
    std::vector<const PropertyValidators*> named;
  };
  static Unnamed walk_unnamed(const Record& record, const Json& instance, ValidationContext& context,
                              bool include_unevaluated);
  static bool refused_names_fail(const Unnamed& unnamed, const Json& value, ValidationContext& context);
  static bool applies_to(const Json& instance) noexcept { return instance.is_object(); }
  static const Json& value(const Json& instance, std::size_t i) noexcept { return instance.members()[i].value; }
  static LazyLocation push(const LazyLocation& path, const Json& instance, std::size_t i) noexcept {
    return path.push(instance.members()[i].name());
  }
  /// How an unexpected entry is listed in the error: its name.
  static std::string listed(const Json& instance, std::size_t i);
};

}  // namespace varnitel
