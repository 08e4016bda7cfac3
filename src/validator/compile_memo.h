#pragma once
// What several builds of one caller share: the nodes of the reference
// targets they compiled, and the compiled patterns.
//
// A description's schemas reach the same components again and again; each
// build compiles its own root, and a reference target that an earlier build
// of the same memo compiled is linked instead of compiled again when its
// value and everything its nodes lead to are the very same values (by
// identity) in this build's registry. The answer is then what compiling it
// would have given: only targets whose nodes lead to no pending reference
// (no cycle), that stay inside the root resource (no identifier, anchor or
// dynamic reference on the way) and whose nesting leaves room under the
// depth bound are shared.
//
//   auto memo = new_compile_memo();
//   auto a = build_validator(options, schema_a, draft, schema_a, draft, registry_a, memo.get());
//   auto b = build_validator(options, schema_b, draft, schema_b, draft, registry_b, memo.get());
//
// Every build given one memo must use equal options: the memo keys its
// targets by draft and vocabularies, not by the options' contents. The
// validators built keep the memo's nodes alive; the memo itself may go
// after the builds. One thread at a time.

#include <cstddef>  // std::size_t
#include <memory>   // std::shared_ptr

namespace varnitel {

class CompileMemo;

std::shared_ptr<CompileMemo> new_compile_memo();

/// How many times a build took a target from the memo instead of compiling
/// it.
std::size_t memo_targets_taken(const CompileMemo& memo);

}  // namespace varnitel
