// The meta-schema check of a prepared schema, draft by draft.
//
// A prepared schema holds the components it reaches at their own pointers,
// and a schema object may name its own draft in "$schema" anywhere in it:
// the validator reads each part in the draft of the place it sits in. The
// check does the same: one walk (subschemas under each part's draft, and
// local references, each target once) finds the parts that are read in
// another draft than the one around them, and each part is then checked
// against its own draft's meta-schema with the parts inside it left out
// (an empty schema in their place, which every meta-schema accepts).
//
// Regions: the root; a subschema whose "$schema" names another draft than
// the part around it, or any draft where no part around it is checked; a
// reference target that names a draft itself or sits inside a part of
// another draft than the root's. A reference target that is neither is
// walked for what it holds but, as ever, checked by nobody.
// Tested by tests/cpp/lumvex/lumvex_openapi_compile_test.cc.

#include "lumvex/meta_regions.h"

#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map
#include <unordered_set>  // std::unordered_set
#include <variant>        // std::get_if
#include <vector>         // std::vector

#include "json/pointer.h"
#include "lumvex/reference.h"
#include "referencing/subresources.h"
#include "support/limits.h"
#include "validator/meta/meta_check.h"

namespace varnitel {
namespace {

constexpr std::size_t kNoRegion = static_cast<std::size_t>(-1);

struct Region {
  std::string pointer;
  Draft draft;
  std::vector<std::string> inner;  // the pointers of the regions inside it, left out of its check
};

bool names_draft(const Json& value) {
  const Json* meta = value.find("$schema");
  return meta != nullptr && meta->is_string();
}

class RegionWalk {
 public:
  RegionWalk(const Json& root, Draft draft) : root_(root), root_draft_(draft) {}

  std::vector<Region> run(Draft root_check) {
    regions_.push_back(Region{"", root_check, {}});
    opened_.emplace("", 0);
    queue_.push_back(Queued{"", &root_, root_draft_, 0});
    while (!queue_.empty()) {
      Queued next = std::move(queue_.back());
      queue_.pop_back();
      path_ = std::move(next.pointer);
      walk(*next.value, next.draft, next.region, 0);
    }
    return std::move(regions_);
  }

 private:
  struct Queued {
    std::string pointer;
    const Json* value;
    Draft draft;
    std::size_t region;  // kNoRegion: checked by nobody
  };

  void walk(const Json& schema, Draft draft, std::size_t region, std::size_t depth) {
    if (!schema.is_object() || schema_walk_stops(depth)) return;
    if (const Json* ref = schema.find("$ref"); ref != nullptr && ref->is_string()) follow(ref->str());
    for (const auto& m : schema.members()) {
      if (!is_known_keyword(draft, m.name())) continue;
      Subresources held = subresources_of_keyword(draft, m.name(), m.value, true);
      if (held.kind == SubresourceKind::NoSubresource) continue;
      std::size_t mark = push(m.name());
      switch (held.kind) {
        case SubresourceKind::Single:
          enter(m.value, draft, region, depth + 1);
          break;
        case SubresourceKind::ArrayElements: {
          std::size_t i = 0;
          for (const Json& item : m.value.items()) {
            std::size_t item_mark = push(i++);
            enter(item, draft, region, depth + 1);
            pop(item_mark);
          }
          break;
        }
        case SubresourceKind::MemberValues:
        case SubresourceKind::ObjectMemberValues:
          for (const auto& inner : m.value.members()) {
            std::size_t inner_mark = push(inner.name());
            enter(inner.value, draft, region, depth + 1);
            pop(inner_mark);
          }
          break;
        case SubresourceKind::NoSubresource:
          break;
      }
      pop(mark);
    }
  }

  // A subschema at `path_`: part of the region around it, or a region of
  // its own when it names another draft (or any, where nobody checks).
  void enter(const Json& schema, Draft draft, std::size_t region, std::size_t depth) {
    if (names_draft(schema)) {
      Draft own = detect_draft(draft, schema);
      if (region == kNoRegion || own != draft) {
        if (region != kNoRegion) regions_[region].inner.push_back(path_);
        open(path_, schema, own);
        return;
      }
    }
    walk(schema, draft, region, depth);
  }

  void follow(std::string_view text) {
    auto pointer = reference_pointer(text);
    if (!pointer) return;
    const Json* target = pointer_lookup(root_, *pointer);
    if (target == nullptr || !followed_.insert(*pointer).second) return;
    Draft draft = draft_at_pointer(root_draft_, root_, *pointer);
    if (names_draft(*target) || draft != root_draft_)
      open(*pointer, *target, draft);
    else
      queue_.push_back(Queued{std::move(*pointer), target, draft, kNoRegion});
  }

  void open(const std::string& pointer, const Json& schema, Draft draft) {
    auto [at, fresh] = opened_.try_emplace(pointer, regions_.size());
    if (!fresh) return;
    regions_.push_back(Region{pointer, draft, {}});
    queue_.push_back(Queued{pointer, &schema, draft, at->second});
  }

  std::size_t push(std::string_view token) { return push_pointer_token(path_, token); }
  std::size_t push(std::size_t index) { return push_pointer_index(path_, index); }
  void pop(std::size_t mark) { path_.resize(mark); }

  const Json& root_;
  Draft root_draft_;
  std::vector<Region> regions_;
  std::vector<Queued> queue_;
  std::unordered_map<std::string, std::size_t> opened_;  // region by pointer
  std::unordered_set<std::string> followed_;             // reference targets by pointer
  std::string path_;
};

// The error and those of the branches it tried (an "anyOf" of shapes),
// placed from the root: compilation looks a refused pattern up by them.
void place_from(std::string_view pointer, ValidationError& error) {
  error.instance_path = Location(std::string(pointer) + std::string(error.instance_path.text()));
  if (auto* branches = std::get_if<BranchErrors>(&error.payload))
    for (ErrorList& branch : *branches)
      for (ErrorPtr& inner : branch)
        if (inner != nullptr) place_from(pointer, *inner);
  if (auto* inner = std::get_if<ErrorPtr>(&error.payload); inner != nullptr && *inner != nullptr)
    place_from(pointer, **inner);
}

// One region's check, with the regions inside it emptied; the error's
// instance is the value as written and its path counts from the root.
ErrorPtr check_region(const Json& root, const Region& region) {
  const Json* value = pointer_lookup(root, region.pointer);
  if (value == nullptr) return nullptr;
  Json checked = *value;
  for (const std::string& inner : region.inner)
    if (Json* slot = pointer_lookup_mut(checked, std::string_view(inner).substr(region.pointer.size())))
      *slot = Json::empty_object();
  ErrorPtr error = check_meta_schema(region.draft, checked);
  if (error == nullptr) return nullptr;
  if (!region.inner.empty())
    if (const Json* written = pointer_lookup(*value, error->instance_path.text())) error->instance = *written;
  if (!region.pointer.empty()) place_from(region.pointer, *error);
  return error;
}

}  // namespace

ErrorPtr check_meta_schemas(Draft draft, const Json& schema) {
  // A root naming no known draft is compiled in the caller's draft but
  // checked as the meta-schema checks read an unknown one.
  Draft root_check = detect_draft(draft, schema);
  std::vector<Region> regions = RegionWalk(schema, draft).run(root_check);
  for (const Region& region : regions)
    if (ErrorPtr error = check_region(schema, region)) return error;
  return nullptr;
}

}  // namespace varnitel
