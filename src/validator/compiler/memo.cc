// The compile memo: frames of the targets a build compiles, their
// publication, and the check that a published target's nodes fit another
// build. Tested by tests/cpp/validator/validator_compile_memo_test.cc.

#include "validator/compiler/memo.h"

#include <algorithm>  // std::sort, std::unique, std::max
#include <deque>      // std::deque
#include <unordered_map>  // std::unordered_map

#include "json/pointer.h"
#include "support/limits.h"
#include "validator/compile_memo.h"
#include "validator/compiler/reference.h"
#include "validator/compiler/scope_impl.h"

namespace varnitel {

class CompileMemo {
 public:
  std::shared_ptr<NodeStore> store = std::make_shared<NodeStore>();
  PatternCache patterns;
  std::deque<TargetRecord> records;  // stable: frames and the table point at them
  std::unordered_map<std::string, std::vector<TargetRecord*>> published;
  std::unordered_map<std::string, std::string> resolved;  // base, "\n", reference -> target URI
  std::uint64_t builds = 0;
  std::uint64_t visits = 0;
  std::size_t taken = 0;
};

std::shared_ptr<CompileMemo> new_compile_memo() { return std::make_shared<CompileMemo>(); }

std::size_t memo_targets_taken(const CompileMemo& memo) { return memo.taken; }

std::shared_ptr<const void> memo_store(const CompileMemo& memo) { return memo.store; }

namespace {

bool same_value(const Json& a, const Json& b) noexcept {
  if (a.identity() != nullptr || b.identity() != nullptr) return a.identity() == b.identity();
  return a == b;
}

// A target inside the root resource, reached by a JSON Pointer that
// entered no other resource on the way: the only kind a record's pointer
// can find again.
bool plain_target(const MemoBuild& build, const CompileContext& context, std::string_view target) {
  std::string_view base = build.root_base;
  return target.size() > base.size() + 1 && target.starts_with(base) && target[base.size()] == '#' &&
         target[base.size() + 1] == '/' && context.scope().resolver.base()->text_without_fragment() == base;
}

void make_key(MemoBuild& build, const CompileContext& context, std::string_view target) {
  build.key.assign(target);
  build.key += '\n';
  build.key += scope_chain_key(context.scope());
  build.key += '\n';
  build.key += static_cast<char>(context.draft());
  build.key += static_cast<char>(context.scope().vocabularies.known_mask());
}

bool declares_identifier(const Json& value) noexcept {
  if (!value.is_object()) return false;
  const Json* id = value.find("$id");
  if (id == nullptr) id = value.find("id");
  return id != nullptr && id->is_string();
}

// The value at `pointer` (decoded, starting with "/") of `root`, when no
// container on the way declares an identifier that could move the base.
const Json* plain_lookup(const Json& root, std::string_view pointer) {
  const Json* current = &root;
  pointer.remove_prefix(1);
  while (true) {
    std::size_t slash = pointer.find('/');
    current = pointer_step(*current, pointer.substr(0, slash));
    if (current == nullptr || slash == std::string_view::npos) return current;
    if (declares_identifier(*current)) return nullptr;
    pointer.remove_prefix(slash + 1);
  }
}

// Whether every record `top` leads to finds its value again in this
// build's root; `top` itself was found by the resolver. Adds to `size` the
// sizes of the records this build had not verified before: a record is
// verified with all it leads to, so each is counted once per build.
bool fits_build(MemoBuild& build, TargetRecord* top, std::uint64_t& size) {
  if (top->verified == build.build) return true;
  std::uint64_t visit = ++build.memo->visits;
  std::vector<TargetRecord*> stack{top};
  std::vector<TargetRecord*> met;
  top->visit = visit;
  while (!stack.empty()) {
    TargetRecord* record = stack.back();
    stack.pop_back();
    met.push_back(record);
    if (record->verified == build.build) continue;  // and all it leads to
    if (record != top) {
      const Json* here = plain_lookup(build.root, record->pointer);
      if (here == nullptr || !same_value(*here, record->contents)) return false;
    }
    for (TargetRecord* next : record->reached)
      if (next->visit != visit) {
        next->visit = visit;
        stack.push_back(next);
      }
  }
  for (TargetRecord* record : met) {
    if (record->verified != build.build) size += record->size;
    record->verified = build.build;
  }
  return true;
}

}  // namespace

void memo_begin(CompileState& state, CompileMemo& memo, const Json& root_contents, std::string_view root_base) {
  auto build = std::make_unique<MemoBuild>();
  build->memo = &memo;
  build->root = root_contents;
  build->root_base = root_base;
  build->build = ++memo.builds;
  TargetRecord& root = memo.records.emplace_back();
  root.shareable = false;  // the build's own root: never the same in another build
  build->frames.push_back(&root);
  state.store = memo.store.get();
  state.patterns = &memo.patterns;
  state.memo = std::move(build);
}

TargetRecord* memo_find(const CompileContext& context, const std::string& target, const Json& value) {
  MemoBuild& build = *context.state().memo;
  if (!plain_target(build, context, target)) return nullptr;
  make_key(build, context, target);
  auto found = build.memo->published.find(build.key);
  if (found == build.memo->published.end()) return nullptr;
  for (TargetRecord* record : found->second) {
    if (!same_value(record->contents, value)) continue;
    std::uint64_t size = 0;
    if (context.depth() + record->height > kMaxSchemaWalkDepth || !fits_build(build, record, size)) return nullptr;
    build.memo->taken += 1;
    context.state().size += size;
    build.frames.back()->size_inside += size;
    return record;
  }
  return nullptr;
}

std::expected<std::string, ErrorPtr> memo_resolve(const CompileContext& context, std::string_view reference) {
  MemoBuild& build = *context.state().memo;
  build.key.assign(context.scope().resolver.base()->text());
  build.key += '\n';
  build.key += reference;
  if (auto found = build.memo->resolved.find(build.key); found != build.memo->resolved.end()) return found->second;
  auto target = scope_resolve(context.scope(), reference);
  if (target) build.memo->resolved.emplace(build.key, *target);
  return target;
}

TargetRecord* memo_open(const CompileContext& context, const std::string& target, const Json& value) {
  MemoBuild& build = *context.state().memo;
  TargetRecord& record = build.memo->records.emplace_back();
  record.contents = value;
  record.start_depth = record.deepest = context.depth();
  record.size_at_open = context.state().size;
  if (plain_target(build, context, target))
    record.pointer = std::string(target_location_of(target).text());
  else
    record.shareable = false;
  build.frames.push_back(&record);
  return &record;
}

void memo_close(const CompileContext& context, const std::string& target, TargetRecord* record,
                const SchemaNode* node) {
  MemoBuild& build = *context.state().memo;
  build.frames.pop_back();
  record->open = false;
  TargetRecord* parent = build.frames.back();
  std::uint64_t made = context.state().size - record->size_at_open;
  record->size = made - record->size_inside;
  parent->size_inside += made;
  if (node == nullptr) {
    record->shareable = false;
    parent->shareable = false;
    return;
  }
  record->node = node;
  record->height = record->deepest - record->start_depth;
  std::sort(record->reached.begin(), record->reached.end());
  record->reached.erase(std::unique(record->reached.begin(), record->reached.end()), record->reached.end());
  record->reached.shrink_to_fit();
  if (!record->shareable) {
    parent->shareable = false;
    return;
  }
  make_key(build, context, target);
  build.memo->published[build.key].push_back(record);
  parent->reached.push_back(record);
  parent->deepest = std::max(parent->deepest, record->deepest);
}

TargetRecord* memo_frame(CompileState& state) { return state.memo->frames.back(); }

void memo_note_depth(CompileState& state, std::size_t depth) {
  TargetRecord* frame = state.memo->frames.back();
  frame->deepest = std::max(frame->deepest, depth);
}

void memo_note_link(CompileState& state, TargetRecord* record, std::size_t depth) {
  TargetRecord* frame = state.memo->frames.back();
  if (record == nullptr || record->open || !record->shareable) {
    frame->shareable = false;
    return;
  }
  frame->reached.push_back(record);
  frame->deepest = std::max(frame->deepest, depth + record->height);
}

void memo_unshareable(CompileState& state) { state.memo->frames.back()->shareable = false; }

}  // namespace varnitel
