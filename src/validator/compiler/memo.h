#pragma once
// The compiler's side of a `CompileMemo` (validator/compile_memo.h).
//
// While a build compiles, every reference target it compiles is a frame on
// a stack. A frame notes what its nodes lead to: the depth its compilation
// reached, and the records of the finished targets it links (compiled
// before in this build, or taken from the memo). A frame becomes
// unshareable when its nodes lead to a pending reference (a cycle: the
// graph then depends on the order the targets were reached in), to a frame
// still open, to nodes of the build's own root, or through anything that
// resolves other than by a plain pointer inside the root resource (an
// identifier, a dynamic or recursive reference, an evaluation record); an
// unshareable frame makes its parent unshareable too. A shareable target is
// published under its URI, scope chain, draft and vocabularies with its
// value, which the record holds so that its identity stays its own.
//
// A later build takes a published target in place of compiling it when its
// value is the same (by identity; inline values by equality), every record
// it leads to finds the same value at its pointer of this build's root
// (walked with no identifier on the way), and its depth below the target
// fits under `kMaxSchemaWalkDepth` from where it is reached now. The build
// then counts the size of every record it leads to that it has not counted
// yet (CompileState::size).

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint64_t
#include <string>   // std::string
#include <vector>   // std::vector

#include "json/value.h"
#include "validator/compile_memo.h"
#include "validator/compiler/context.h"
#include "validator/compiler/state.h"

namespace varnitel {

struct TargetRecord {
  Json contents;        // the target's value, held so that its identity stays its own
  std::string pointer;  // where it sits in the root resource
  const SchemaNode* node = nullptr;
  std::vector<TargetRecord*> reached;  // the finished targets its nodes link
  std::size_t start_depth = 0;
  std::size_t deepest = 0;  // the deepest nesting its compilation reached or links (absolute)
  std::size_t height = 0;   // deepest - start_depth, once closed
  // CompileState::size: the part its own frame made, without the targets
  // it compiled or linked inside (they have records of their own), so a
  // build that links it adds the sizes of the records it leads to, each once.
  std::uint64_t size = 0;
  std::uint64_t size_at_open = 0;
  std::uint64_t size_inside = 0;  // of the targets compiled or linked inside
  std::uint64_t visit = 0;     // the last verification walk that met it
  std::uint64_t verified = 0;  // the build in which its closure was last found the same
  bool shareable = true;
  bool open = true;
};

/// One build's side: the frames open now (the root's at the bottom).
struct MemoBuild {
  CompileMemo* memo = nullptr;
  Json root;              // the root resource's contents
  std::string root_base;  // the root resource's URI without its fragment
  std::uint64_t build = 0;
  std::vector<TargetRecord*> frames;
  std::string key;  // scratch
};

/// The memo's nodes, for the validators of its builds to hold.
std::shared_ptr<const void> memo_store(const CompileMemo& memo);

/// Starts sharing `memo` in `state`: nodes go to the memo's store and
/// patterns to its cache; the root frame (never shared) is opened.
void memo_begin(CompileState& state, CompileMemo& memo, const Json& root_contents, std::string_view root_base);

/// The published target the context's reference may take, or null.
TargetRecord* memo_find(const CompileContext& context, const std::string& target, const Json& value);

/// `scope_resolve` of the context's scope, answered from the memo when an
/// earlier build resolved the same reference against the same base.
std::expected<std::string, ErrorPtr> memo_resolve(const CompileContext& context, std::string_view reference);

/// Opens the frame of a target about to be compiled.
TargetRecord* memo_open(const CompileContext& context, const std::string& target, const Json& value);

/// Closes the frame `record` with its node (null when the compilation
/// failed), publishes it when shareable and notes it in its parent frame.
void memo_close(const CompileContext& context, const std::string& target, TargetRecord* record,
                const SchemaNode* node);

/// The current frame: the one that owns a node compiled now.
TargetRecord* memo_frame(CompileState& state);

/// A node of the current frame compiled at `depth`.
void memo_note_depth(CompileState& state, std::size_t depth);

/// The current frame links a finished node made by `record`'s frame, as if
/// reached at `depth`.
void memo_note_link(CompileState& state, TargetRecord* record, std::size_t depth);

/// The current frame cannot be shared (a pending reference, an identifier,
/// a dynamic reference, an evaluation record).
void memo_unshareable(CompileState& state);

/// `memo_unshareable` when the build shares a memo; nothing otherwise.
inline void note_unshareable(CompileState& state) {
  if (state.memo != nullptr) memo_unshareable(state);
}

}  // namespace varnitel
