#pragma once
// The compile context: where the schema being compiled sits and under which
// rules. Keyword compile functions receive the node's own context and make
// children for nested schemas; a child differs from its parent only in its
// location (at_segment, at_index), or, for a schema with its own id or a
// reference target, in its resource scope and draft.

#include <cstddef>      // std::size_t
#include <expected>     // std::expected
#include <memory>       // std::shared_ptr, std::unique_ptr
#include <optional>     // std::optional
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "json/value.h"
#include "referencing/draft.h"
#include "validator/absolute_uri.h"
#include "validator/error/error.h"
#include "validator/location.h"
#include "validator/options.h"

namespace varnitel {

class SchemaNode;
class Validate;
struct CompileState;  // compiler/state.h: the caches and the node arena of one build
struct ResourceScope;  // compiler/state.h: resolver, base URI and vocabularies

class CompileContext {
 public:
  CompileContext(const CompilerConfig& config, std::shared_ptr<const ResourceScope> scope, Location location,
                 Location resource_base, CompileState& state, Draft draft, std::size_t depth)
      : config_(&config),
        scope_(std::move(scope)),
        location_(std::move(location)),
        resource_base_(std::move(resource_base)),
        state_(&state),
        draft_(draft),
        depth_(depth) {}

  const CompilerConfig& config() const noexcept { return *config_; }
  /// The schema object's location, counted from the start of the resource
  /// in which it was reached (the document root or the last reference
  /// target).
  const Location& location() const noexcept { return location_; }
  /// Where that resource starts; `location` begins with it.
  const Location& resource_base() const noexcept { return resource_base_; }
  Draft draft() const noexcept { return draft_; }
  CompileState& state() const noexcept { return *state_; }
  const ResourceScope& scope() const noexcept { return *scope_; }
  const std::shared_ptr<const ResourceScope>& shared_scope() const noexcept { return scope_; }
  /// How many schemas deep this context sits (subschema steps and
  /// references followed).
  std::size_t depth() const noexcept { return depth_; }

  /// A child for a keyword, a property name (`location`/segment) or an
  /// array element (`location`/index).
  CompileContext at_segment(std::string_view segment) const {
    return CompileContext(*config_, scope_, location_.join(segment), resource_base_, *state_, draft_, depth_);
  }
  CompileContext at_index(std::size_t index) const {
    return CompileContext(*config_, scope_, location_.join_index(index), resource_base_, *state_, draft_, depth_);
  }
  /// The absolute keyword location of `keyword_location` in this
  /// context's resource: none under the default base "json-schema:///".
  std::optional<AbsoluteUri> absolute_keyword_location(const Location& keyword_location) const;
  /// The base URI of this context's resource, none under the default base.
  const std::optional<AbsoluteUri>& real_base_uri() const noexcept;

 private:
  friend struct CompileAccess;
  const CompilerConfig* config_;
  std::shared_ptr<const ResourceScope> scope_;
  Location location_;
  Location resource_base_;
  CompileState* state_;
  Draft draft_;
  std::size_t depth_;
};

/// The schema `value` compiled under `draft` at the context's location: its
/// own id, when it has one, becomes the base of its references. Objects and
/// booleans are schemas; anything else fails with a Type error.
std::expected<const SchemaNode*, ErrorPtr> compile_subschema(const CompileContext& context, const Json& value,
                                                             Draft draft);

/// `value` compiled at `child` under the draft its own "$schema" names, else
/// the child's draft: how every keyword compiles a nested schema.
std::expected<const SchemaNode*, ErrorPtr> compile_child(const CompileContext& child, const Json& value);

/// A node of the given validators, in order, located at the context's
/// location (a dependency given as a list of names, for one).
const SchemaNode* node_from_validators(const CompileContext& context, std::vector<std::unique_ptr<Validate>> validators);

}  // namespace varnitel
