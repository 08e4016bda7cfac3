// "items" in its three forms: one subschema for every element, a list of
// subschemas for the leading elements (the tuple form), and one subschema
// for the elements after a sibling "prefixItems" array; the tail validator
// also serves "additionalItems" (additional_items.cc), and the tuple form
// "prefixItems" (prefix_items.cc).
//
// Trace, with P the array's instance location:
//   tail forms   each evaluated element's own events (at P/i), then
//                (P, the keyword, Passed when all held);
//   tuple form   per element i: its own events, then (P, <keyword>/i); then
//                (P, <keyword>).
// A non-array gets one NotApplicable event at the keyword.

#include "validator/keywords/array/items.h"

#include "validator/compiler/scope.h"
#include "validator/keywords/keywords.h"
#include "validator/keywords/subschemas.h"

namespace varnitel {

namespace {

// What the forms share: element i, for i in [begin, end) of the array's
// length, evaluated against `node_at(i)` of the form.
template <class Form>
class ElementsValidator : public Validate {
 public:
  // Stops at the first element that fails. An array too short to reach the range passes: with
  // begin() 2 and two elements, i starts at 2, equals end, and the loop never runs.
  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_array()) return true;
    auto items = instance.items();
    for (std::size_t i = form().begin(), end = form().end(items.size()); i < end; ++i)
      if (!form().node_at(i)->is_valid(items[i], context)) return false;
    return true;
  }
  // Returns the error of the lowest failing index and leaves later elements unchecked. The index
  // is pushed onto the instance path so that the error points at the element, not at the array.
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_array()) return nullptr;
    auto items = instance.items();
    for (std::size_t i = form().begin(), end = form().end(items.size()); i < end; ++i)
      if (ErrorPtr error = form().node_at(i)->validate(items[i], instance_path.push(i), evaluation_path, context))
        return error;
    return nullptr;
  }
  // Unlike validate, this goes on after a failure and gathers the errors of every element in the
  // range, in index order, before it returns.
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override {
    if (!instance.is_array()) return {};
    ErrorList errors;
    auto items = instance.items();
    for (std::size_t i = form().begin(), end = form().end(items.size()); i < end; ++i)
      collect_errors(errors, form().node_at(i)->iter_errors(items[i], instance_path.push(i), evaluation_path, context));
    return ErrorIterator(std::move(errors));
  }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_array(); }

 protected:
  // One output unit per evaluated element; valid when all are.
  ApplyResult apply_units(const Json& instance, const LazyLocation& instance_path,
                          const LazyEvaluationPath* evaluation_path, ValidationContext& context) const {
    ApplyResult result;
    auto items = instance.items();
    for (std::size_t i = form().begin(), end = form().end(items.size()); i < end; ++i) {
      OutputUnit unit = form().node_at(i)->apply_unit(items[i], instance_path.push(i), evaluation_path, context);
      // The flag is only ever lowered, so a later valid element cannot hide an earlier failure.
      // The failing unit is still appended below, which keeps one child per evaluated element.
      if (!unit.valid) result.valid = false;
      result.children.push_back(std::move(unit));
    }
    return result;
  }

 private:
  // Each derived class passes itself as Form, which is what makes this cast valid. begin, end and
  // node_at are therefore found at compile time without virtual calls; a new form must supply all
  // three and name itself as the argument.
  const Form& form() const noexcept { return static_cast<const Form&>(*this); }
};

// One node serves every index from start_ to the end of the array, so node_at ignores its
// argument. The kind changes nothing but apply; the verdict, the errors and the trace are the same
// for all three keywords.
class TailItemsValidator final : public ElementsValidator<TailItemsValidator> {
 public:
  TailItemsValidator(ItemsTail kind, const SchemaNode* node, std::size_t start)
      : node_(node), start_(start), kind_(kind) {}

  std::size_t begin() const noexcept { return start_; }
  std::size_t end(std::size_t length) const noexcept { return length; }
  const SchemaNode* node_at(std::size_t) const noexcept { return node_; }

  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_array()) return ApplyResult::valid_result();
    // This kind takes the base class's apply instead of building a unit per element, so it also
    // skips the annotation set below.
    if (kind_ == ItemsTail::AdditionalItems) return Validate::apply(instance, instance_path, evaluation_path, context);
    ApplyResult result = apply_units(instance, instance_path, evaluation_path, context);
    // True when at least one element lies past the start: with start_ 2, an array of two gives
    // false and an array of three gives true. It is set even if one of those elements failed.
    result.annotations = Json::boolean(start_ < instance.size());
    return result;
  }
  const Location& location() const noexcept override { return node_->location(); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    if (!instance.is_array()) {
      report_event(callback, instance_path, node_->location(), TraceOutcome::NotApplicable);
      return true;
    }
    UndecidedParts parts(context);
    bool valid = true;
    auto items = instance.items();
    // The trace call stands to the left of && so that it runs even after an earlier element has
    // failed. Swapping the operands would drop the events of all elements after the first failure.
    for (std::size_t i = start_; i < items.size(); ++i)
      valid = node_->trace(items[i], instance_path.push(i), callback, context) && valid;
    // One decision is taken for the whole run of elements, after the loop, because the tail forms
    // report only at the keyword itself. The tuple form takes one for each element.
    Decision decision = parts.part(valid);
    report_decision(callback, instance_path, node_->location(), decision);
    return parts.settle(decision);
  }

 private:
  // Not owned: the node must outlive this validator.
  const SchemaNode* node_;
  std::size_t start_;
  ItemsTail kind_;
};

// Pairs element i with node i. Elements beyond the list are not looked at here, and nodes beyond
// the array's end go unused, so neither a longer nor a shorter array fails by its length.
class TupleItemsValidator final : public ElementsValidator<TupleItemsValidator> {
 public:
  TupleItemsValidator(ItemsTuple kind, std::vector<const SchemaNode*> nodes, Location location)
      : nodes_(std::move(nodes)), location_(std::move(location)), kind_(kind) {}

  std::size_t begin() const noexcept { return 0; }
  // The smaller of the two lengths, which keeps both nodes_[i] and items[i] in range: three nodes
  // give 3 for five elements and 2 for two.
  std::size_t end(std::size_t length) const noexcept { return length < nodes_.size() ? length : nodes_.size(); }
  const SchemaNode* node_at(std::size_t i) const noexcept { return nodes_[i]; }

  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_array()) return ApplyResult::valid_result();
    ApplyResult result = apply_units(instance, instance_path, evaluation_path, context);
    // "prefixItems" annotates true when every element was evaluated, else
    // the last index evaluated (0 for an empty list).
    if (kind_ == ItemsTuple::PrefixItems && !instance.empty()) {
      // With three nodes, an array of five gives n = 3 and the annotation 2, while an array of two
      // gives n = 2 and the annotation true. The test for n == 0 keeps the unsigned n - 1 from
      // wrapping around. An empty array never gets here and has no annotation.
      std::size_t n = end(instance.size());
      result.annotations =
          n == instance.size() ? Json::boolean(true) : Json::number(std::uint64_t{n == 0 ? 0 : n - 1});
    }
    return result;
  }
  const Location& location() const noexcept override { return location_; }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    if (!instance.is_array()) {
      report_event(callback, instance_path, location_, TraceOutcome::NotApplicable);
      return true;
    }
    UndecidedParts parts(context);
    bool valid = true;
    auto items = instance.items();
    for (std::size_t i = 0, n = end(items.size()); i < n; ++i) {
      // The result is stored before it is combined, so every paired element is traced even when an
      // earlier one failed, and its own events come before the one reported for its position.
      bool holds = nodes_[i]->trace(items[i], instance_path.push(i), callback, context);
      report_decision(callback, instance_path, nodes_[i]->location(), parts.part(holds));
      valid = valid && holds;
    }
    // Reached with n == 0 as well: an empty array or an empty list leaves valid true, and the
    // keyword still reports its event.
    report_decision(callback, instance_path, location_, parts.all(valid));
    return parts.settle(parts.all(valid));
  }

 private:
  std::vector<const SchemaNode*> nodes_;  // node i at <keyword>/i
  Location location_;
  ItemsTuple kind_;
};

// The typed fast path applies in Drafts 4, 6 and 7, and later where the
// Validation vocabulary (which holds "type") is in force.
std::optional<JsonType> typed_item_type(const CompileContext& context, const Json& value) {
  // The fast path checks nothing but the type, so any sibling keyword rules it out: {"type":
  // "string", "minLength": 2} has two members and is compiled as an ordinary subschema.
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  const Json* type = value.find("type");
  if (type == nullptr || !type->is_string()) return std::nullopt;
  Draft draft = context.draft();
  if (draft != Draft::Draft4 && draft != Draft::Draft6 && draft != Draft::Draft7 &&
      !scope_has_vocabulary(context.scope(), KeywordVocabulary::Validation))
    return std::nullopt;
  std::string_view name = type->str();
  if (name == "number") return JsonType::Number;
  if (name == "string") return JsonType::String;
  if (name == "boolean") return JsonType::Boolean;
  if (name == "integer") return JsonType::Integer;
  // Other names, such as "null" or "object", take the ordinary path, as does a name that is no
  // type at all, which is left for the subschema's own compilation to deal with.
  return std::nullopt;
}

}  // namespace

std::unique_ptr<Validate> new_tuple_items_validator(ItemsTuple kind, std::vector<const SchemaNode*> nodes,
                                                    Location location) {
  return std::make_unique<TupleItemsValidator>(kind, std::move(nodes), std::move(location));
}

std::unique_ptr<Validate> new_items_tail_validator(ItemsTail kind, const SchemaNode* node, std::size_t start) {
  return std::make_unique<TailItemsValidator>(kind, node, start);
}

// The form is chosen by the value first and the sibling "prefixItems" second. An array value
// becomes the tuple form at once, without a look at "prefixItems"; an object or false becomes a
// typed or a tail validator.
CompileResult compile_items(const CompileContext& context, const Json& schema, const Json& value) {
  if (value.is_array()) {
    auto nodes = compile_subschema_list(context, "items", value);
    if (!nodes) return std::unexpected(std::move(nodes.error()));
    return new_tuple_items_validator(ItemsTuple::Items, std::move(*nodes), context.location().join("items"));
  }
  // The value true constrains nothing and needs no validator. false must go on, since as a
  // subschema it rejects each element it is applied to.
  if (!value.is_object() && !value.is_false()) return no_validator();
  const Json* prefix = schema.find("prefixItems");
  // The typed validator takes no start index, so it can stand in only when no prefix is skipped.
  // With two "prefixItems" entries and "items": {"type": "string"}, elements 0 and 1 need not be
  // strings, and the tail validator starts at 2.
  if (prefix == nullptr || !prefix->is_array()) {
    if (auto type = typed_item_type(context, value)) {
      Location items_location = context.location().join("items");
      Location type_location = items_location.join("type");
      return new_typed_items_validator(*type, context.draft() == Draft::Draft4, std::move(type_location),
                                       std::move(items_location));
    }
  }
  auto node = compile_child(context.at_segment("items"), value);
  if (!node) return std::unexpected(std::move(node.error()));
  // The prefix's size is the first index "items" covers. A "prefixItems" that is not an array
  // counts as absent, and the subschema then applies from index 0.
  if (prefix != nullptr && prefix->is_array())
    return new_items_tail_validator(ItemsTail::ItemsAfterPrefix, *node, prefix->size());
  return new_items_tail_validator(ItemsTail::Items, *node, 0);
}

}  // namespace varnitel
