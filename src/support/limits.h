#pragma once
// Bounds shared by the walkers that follow schemas: the keyword coverage
// builder, the schema analysis, the OpenAPI preprocessing rewrites and
// writers, and the schema printer's callers.

#include <cstddef>  // std::size_t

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
/// 400 bytes a level; both at this bound need about 190 KiB of stack, well
/// inside the 512 KiB of the smallest thread stacks Python runs on (macOS
/// secondary threads). The pattern parser below them is iterative.
inline constexpr std::size_t kMaxSchemaWalkDepth = 256;

}  // namespace varnitel
