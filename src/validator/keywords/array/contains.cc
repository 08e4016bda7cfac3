// "contains", with "minContains" and "maxContains" from Draft 2019-09: how
// many items must match the subschema. One validator stands for the group;
// the bounds have none of their own but report at their own locations.
//
// Under trace every item is traced (at its own instance location) whatever
// the count, then the verdicts follow for the array: at "contains" whether
// any item matched, at "minContains" and "maxContains" whether the count
// keeps each bound present. is_valid and validate stop as soon as the count
// decides. An undecided item (undecided.h) might count or not: each
// verdict holds or fails when it does for every count the items allow, and
// is undecided otherwise.


#include "validator/keywords/keywords.h"
#include "validator/node.h"
#include "validator/numeric/decimal.h"
#include "validator/numeric/text.h"
#include "validator/undecided.h"

namespace varnitel {

namespace {

template <bool HasMin, bool HasMax>
class ContainsGroup final : public Validate {
 public:
  ContainsGroup(const SchemaNode* schema, Location min_location, Location max_location, std::uint64_t min,
                std::uint64_t max)
      : schema_(schema),
        min_location_(std::move(min_location)),
        max_location_(std::move(max_location)),
        min_(min),
        max_(max) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_array()) return true;
    UndecidedParts parts(context);
    HoldingCount count = counted(instance, parts, context);
    return parts.settle(count.within(HasMin ? min_ : 1, HasMax ? max_ : UINT64_MAX));
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_array()) return nullptr;
    // An undecided item counts as matching here, as validate takes every
    // undecided pass.
    UndecidedParts parts(context);
    HoldingCount count = counted(instance, parts, context);
    parts.restore();
    Verdict found = verdict_of(count.holding + count.undecided);
    if (found == Verdict::Valid) return nullptr;
    const Location& location = !(HasMin && HasMax)          ? schema_->location()
                               : found == Verdict::TooMany ? max_location_
                                                           : min_location_;
    return keyword_error(ValidationErrorKind::Contains, {}, instance, instance_path, evaluation_path, location);
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if constexpr (HasMin || HasMax) {
      return Validate::apply(instance, instance_path, evaluation_path, context);
    } else {
      // The indexes of the matching items are the annotation.
      ApplyResult result;
      std::vector<Json> matched;
      if (instance.is_array()) {
        std::uint64_t index = 0;
        for (const Json& item : instance.items()) {
          OutputUnit unit = schema_->apply_unit(item, instance_path.push(index), evaluation_path, context);
          if (unit.valid) {
            matched.push_back(Json::number(index));
            result.children.push_back(std::move(unit));
          }
          ++index;
        }
        if (matched.empty()) {
          ErrorPtr error = keyword_error(ValidationErrorKind::Contains, {}, instance, instance_path, evaluation_path,
                                         schema_->location());
          return ApplyResult::invalid_result({describe_error(*error)});
        }
      }
      result.annotations = Json::array(std::move(matched));
      return result;
    }
  }
  const Location& location() const noexcept override { return schema_->location(); }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_array(); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    if (!instance.is_array()) {
      report_event(callback, instance_path, schema_->location(), TraceOutcome::NotApplicable);
      if (HasMin) report_event(callback, instance_path, min_location_, TraceOutcome::NotApplicable);
      if (HasMax) report_event(callback, instance_path, max_location_, TraceOutcome::NotApplicable);
      return true;
    }
    UndecidedParts parts(context);
    HoldingCount count;
    std::uint64_t index = 0;
    for (const Json& item : instance.items())
      count.fold(parts.part(schema_->trace(item, instance_path.push(index++), callback, context)));
    report_decision(callback, instance_path, schema_->location(), count.within(1, UINT64_MAX));
    if (HasMin) report_decision(callback, instance_path, min_location_, count.within(min_, UINT64_MAX));
    if (HasMax) report_decision(callback, instance_path, max_location_, count.within(0, max_));
    return parts.settle(count.within(HasMin ? min_ : 1, HasMax ? max_ : UINT64_MAX));
  }

 private:
  enum class Verdict : std::uint8_t { Valid, TooFew, TooMany };

  Verdict verdict_of(std::uint64_t count) const noexcept {
    if (HasMax && count > max_) return Verdict::TooMany;
    return count < (HasMin ? min_ : 1) ? Verdict::TooFew : Verdict::Valid;
  }
  // Counts the matching items, sure and undecided, until the sure count
  // decides.
  HoldingCount counted(const Json& array, UndecidedParts& parts, ValidationContext& context) const {
    std::uint64_t needed = HasMin ? min_ : 1;
    HoldingCount count;
    if (!HasMax && needed == 0) return count;
    for (const Json& item : array.items()) {
      count.fold(parts.part(schema_->is_valid(item, context)));
      if (HasMax ? count.holding > max_ : count.holding >= needed) break;
    }
    return count;
  }

  const SchemaNode* schema_;  // at contains
  Location min_location_;     // minContains, when HasMin
  Location max_location_;     // maxContains, when HasMax
  std::uint64_t min_;
  std::uint64_t max_;
};

using ContainsValidator = ContainsGroup<false, false>;
using MinContainsValidator = ContainsGroup<true, false>;
using MaxContainsValidator = ContainsGroup<false, true>;
using MinMaxContainsValidator = ContainsGroup<true, true>;

// A bound: absent, a count, or the schema error of a value that is not a
// non-negative integer (Minimum with limit 0 for a negative number, Type
// expecting integer for anything else). -0 and -0.0 are 0; integral numbers
// of 2^64 and more are the largest count.
struct Bound {
  bool present = false;
  std::uint64_t value = 0;
};
std::expected<Bound, ErrorPtr> parse_contains_bound(const Json& schema, const Location& location,
                                                    std::string_view name) {
  const Json* value = schema.find(name);
  if (value == nullptr) return Bound{};
  Location bound_location = location.join(name);
  if (value->is_number()) {
    std::string_view text = value->number_text();
    if (auto count = read_u64(text)) return Bound{true, *count};
    auto negative = [&] {
      return std::unexpected(
          schema_error(ValidationErrorKind::Minimum, Json::number(std::uint64_t{0}), *value, bound_location));
    };
    if (auto signed_count = read_i64(text)) {
      if (*signed_count == 0) return Bound{true, 0};
      return negative();
    }
    // Integral by its digits, not by its double: 1.00000000000000001 has
    // the double 1 and is no integer.
    std::optional<double> number = read_finite_f64(text);
    auto decimal = read_decimal(text);
    if (number && decimal && decimal->is_integer()) {
      if (*number < 0) return negative();
      if (*number >= 18446744073709551616.0) return Bound{true, UINT64_MAX};
      return Bound{true, static_cast<std::uint64_t>(*number)};
    }
  }
  return std::unexpected(expected_type_error(JsonType::Integer, *value, bound_location));
}

CompileResult new_contains_validator(const CompileContext& context, const Json& value) {
  auto schema = compile_child(context.at_segment("contains"), value);
  if (!schema) return std::unexpected(std::move(schema.error()));
  return std::make_unique<ContainsValidator>(*schema, Location(), Location(), 0, 0);
}

}  // namespace

CompileResult compile_contains(const CompileContext& context, const Json& schema, const Json& value) {
  if (context.draft() <= Draft::Draft7) return new_contains_validator(context, value);
  // From 2019-09 on, and under a meta-schema of no known draft (read as
  // 2020-12), the bounds count.
  auto min = parse_contains_bound(schema, context.location(), "minContains");
  if (!min) return std::unexpected(std::move(min.error()));
  auto max = parse_contains_bound(schema, context.location(), "maxContains");
  if (!max) return std::unexpected(std::move(max.error()));
  if (!min->present && !max->present) return new_contains_validator(context, value);
  auto node = compile_child(context.at_segment("contains"), value);
  if (!node) return std::unexpected(std::move(node.error()));
  Location min_location = min->present ? context.location().join("minContains") : Location();
  Location max_location = max->present ? context.location().join("maxContains") : Location();
  if (!max->present)
    return std::make_unique<MinContainsValidator>(*node, std::move(min_location), Location(), min->value, 0);
  if (!min->present)
    return std::make_unique<MaxContainsValidator>(*node, Location(), std::move(max_location), 0, max->value);
  return std::make_unique<MinMaxContainsValidator>(*node, std::move(min_location), std::move(max_location), min->value,
                                                   max->value);
}

}  // namespace varnitel
