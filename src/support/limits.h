#pragma once
// Bounds shared by the walkers that follow schemas: the keyword coverage
// builder, the schema analysis, the OpenAPI preprocessing rewrites and
// writers, the schema printer's callers, the registry build of reference
// resolution, and the validator's compiler and evaluation.

#include <cstddef>  // std::size_t

#include "support/stack_guard.h"

namespace varnitel {

/// How many schemas deep one walk may go, counting every step into a
/// subschema and every reference followed (a reference chain A -> B -> C is
/// three levels even when each target is shallow). A walk that would go
/// deeper stops there: the builder and the writers enter nothing below, the
/// rewrites leave the deeper part as it is, and the analysis answers "not
/// proven". The readers accept documents nested 128 deep (`kMaxJsonDepth`),
/// so only long reference chains reach this bound; the real API
/// descriptions of the test data stay below 32.
///
/// Budget (frames measured with -fstack-usage at -O2): the builder takes
/// about 340 bytes a level and calls the analysis, which takes up to about
/// 400 bytes a level, so both at this bound need about 190 KiB of stack;
/// the compiler takes about 1.3 KiB a level, some 330 KiB at the bound. Not
/// every thread has that (Python's threads may have 128 KiB), so every walk
/// bounded here also stops where the thread's stack is short
/// (`schema_walk_stops`, support/stack_guard.h). The pattern parser below
/// them is iterative.
inline constexpr std::size_t kMaxSchemaWalkDepth = 256;

/// Whether a schema walk at `depth` enters nothing more: past
/// `kMaxSchemaWalkDepth`, or with the thread's stack short (stack_guard.h),
/// which the bound alone does not rule out on small thread stacks.
inline bool schema_walk_stops(std::size_t depth) noexcept {
  return depth > kMaxSchemaWalkDepth || !stack_space_left();
}

/// How many schema nodes deep one evaluation of a compiled validator may
/// nest. The compiler follows `kMaxSchemaWalkDepth` (a schema nested deeper
/// fails to compile), but evaluation also re-enters recursive schemas once
/// per level of the instance, and a reference may lead to a node compiled
/// elsewhere, so its own nesting is counted at run time. An evaluation that
/// would go deeper stops with a failure that says so.
///
/// Budget: from about 120 bytes a level (is_valid, a node's operation and
/// the keyword's, at -O2) to about 650 (iter_errors), so from 120 KiB to
/// 650 KiB at this bound: evaluation also stops where the thread's stack is
/// short (support/stack_guard.h), with a failure that says so. Instances
/// nest at most 512 deep (the binding's conversion), 128 from the readers.
inline constexpr std::size_t kMaxEvaluationDepth = 4 * kMaxSchemaWalkDepth;

/// How many calls of a registry build's resource walk may nest (depths 0 to
/// 127). A subschema deeper than that is not walked in place: it waits on
/// the walk's own work stack and is walked afterwards from depth 0, so a
/// document of any depth is walked with at most this many frames (176
/// bytes each at -O2, measured with -fstack-usage: some 23 KiB in all).
inline constexpr std::size_t kMaxResourceWalkNesting = 128;

}  // namespace varnitel
