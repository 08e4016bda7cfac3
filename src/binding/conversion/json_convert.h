#pragma once
// Python objects to the JSON value and back. Numbers travel to Python as
// one-entry dicts {kNumberToken: "1.50"} so that a document handed out and
// read back keeps every number's decimal text.

#include "binding/compat.h"
#include "binding/error.h"
#include "binding/ref.h"

namespace varnitel {
class Json;
}

namespace varnitel::binding {

/// The key of a dict that stands for a JSON number written as its text.
inline constexpr const char kNumberToken[] = "$varnitel:number";

/// Containers nest at most this deep in a converted value, whatever the
/// interpreter's recursion limit: the core walks documents recursively.
inline constexpr int kMaxConversionDepth = 512;

/// The JSON value of a Python object (None, bool, int, float, str, list,
/// tuple, dict, set, Sequence, Mapping, dataclass instance; a date or a
/// datetime as its ISO 8601 text, "Z" for UTC). A value refused names its
/// place, a JSON Pointer from `object`: "unsupported type Decimal at
/// /paths/~1items/get/x-price: ...".
Result<Json> json_from_python(PyObject* object);

/// The Python value of a JSON value; numbers as {kNumberToken: text}.
Result<Ref> json_to_python(const Json& value);

}  // namespace varnitel::binding
