// "properties" of 15 members or more: a keyed hash table from declared name
// to its node, so is_valid, validate and iter_errors cost one lookup per
// member of the instance rather than a search per declared name (errors
// follow the instance's member order, names in byte order). Trace and apply
// visit every declared name or every present one in name order anyway, and
// are the list form's.

#include <functional>     // std::equal_to
#include <unordered_map>  // std::unordered_map

#include "validator/keywords/object/properties.h"
#include "validator/value/hash.h"

namespace varnitel {

namespace {

struct NameHash {
  using is_transparent = void;
  HashKey key;
  std::size_t operator()(std::string_view name) const noexcept {
    ValueHasher hasher(key);
    hasher.write_bytes(name);
    return static_cast<std::size_t>(hasher.finish());
  }
};

class PropertiesMapValidator final : public Validate {
 public:
  PropertiesMapValidator(std::vector<PropertyEntry> properties, Location location)
      : index_(properties.size(), NameHash{fresh_hash_key()}) {
    for (const PropertyEntry& entry : properties) index_.emplace(entry.name, entry.node);
    list_ = new_properties_validator(std::move(properties), std::move(location));
  }

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_object()) return true;
    for (const JsonMember& member : instance.members())
      if (const SchemaNode* node = find(member.name()); node != nullptr && !node->is_valid(member.value, context))
        return false;
    return true;
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_object()) return nullptr;
    for (const JsonMember& member : instance.members())
      if (const SchemaNode* node = find(member.name()))
        if (ErrorPtr error = node->validate(member.value, instance_path.push(member.name()), evaluation_path, context))
          return error;
    return nullptr;
  }
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override {
    if (!instance.is_object()) return {};
    ErrorList errors;
    for (const JsonMember& member : instance.members())
      if (const SchemaNode* node = find(member.name()))
        collect_errors(errors, node->iter_errors(member.value, instance_path.push(member.name()), evaluation_path,
                                                 context));
    return ErrorIterator(std::move(errors));
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    return list_->apply(instance, instance_path, evaluation_path, context);
  }
  const Location& location() const noexcept override { return list_->location(); }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_object(); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    return list_->trace(instance, instance_path, callback, context);
  }

 private:
  const SchemaNode* find(std::string_view name) const {
    auto found = index_.find(name);
    return found == index_.end() ? nullptr : found->second;
  }

  std::unordered_map<std::string, const SchemaNode*, NameHash, std::equal_to<>> index_;
  std::unique_ptr<Validate> list_;  // the same properties as a list, in name order
};

}  // namespace

std::unique_ptr<Validate> new_properties_map_validator(std::vector<PropertyEntry> properties, Location location) {
  return std::make_unique<PropertiesMapValidator>(std::move(properties), std::move(location));
}

}  // namespace varnitel
