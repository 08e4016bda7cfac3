#pragma once
// Warnings of the map's own class: what recording or building left out,
// said to the user through Python's warning machinery, so `-W error` and
// pytest's warnings summary see them.

#include <string_view>  // std::string_view

#include "binding/compat.h"
#include "binding/error.h"

namespace varnitel::binding {

/// One `CoverageWarning` with `message` (bounded: support/bounded_text.h),
/// at the calling Python frame; an `Error::Kind::Warning` when a filter
/// turns it into an exception.
Result<void> warn(std::string_view message);

/// Says the warnings the map's recorder has found since the last call. The
/// map's borrow is taken only to take them, and given back before any is
/// said, so a warning handler may use the map. Every one is said: when
/// warnings become exceptions, the first is raised (`Error::Kind::Warning`)
/// with each later one as a note. A map that is borrowed keeps them for
/// later.
Result<void> say_pending_warnings(PyObject* map);

/// An entry point's result after the map's pending warnings are said: the
/// result, or nullptr (its reference dropped) when a warning raised.
PyObject* then_say_pending_warnings(PyObject* map, PyObject* result) noexcept;

}  // namespace varnitel::binding
