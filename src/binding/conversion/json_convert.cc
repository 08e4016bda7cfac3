// Python values to the JSON value and back.
//
// The walk is recursive and guarded three times: Py_EnterRecursiveCall
// bounds it by the interpreter's limit, kMaxConversionDepth by a fixed one,
// since a caller may raise the interpreter's limit far past what the core's
// own recursive walkers can take, and the stack check by the thread's stack,
// which neither count knows (an interpreter's thread may have 128 KiB).
// Dicts and lists are read one entry at a time under the object's critical
// section, each entry kept referenced while it is converted, because
// converting it can run Python code that changes the container; a dict whose
// size changes meanwhile fails with RuntimeError.
//
// A value the conversion refuses names its place in the document as a JSON
// Pointer: each container the failure passes on its way out adds its token,
// so the common path pays nothing for it. An exception of Python code
// passes as it is.

#include "binding/conversion/json_convert.h"

#include <cstdint>      // std::int64_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "binding/conversion/convert.h"
#include "binding/names.h"
#include "json/number.h"
#include "json/value.h"
#include "support/bounded_text.h"
#include "support/stack_guard.h"

namespace varnitel::binding {
namespace {


class Depth {
 public:
  explicit Depth(int& depth) : depth_(depth) {}
  Depth(const Depth&) = delete;  // one level entered, one left
  Depth& operator=(const Depth&) = delete;
  Result<void> enter() {
    if (depth_ >= kMaxConversionDepth) {
      PyErr_SetString(PyExc_RecursionError, "maximum nesting depth exceeded while converting to JSON");
      return python_error();
    }
    if (!stack_space_left()) {
      PyErr_SetString(PyExc_RecursionError, "value nested too deep for the thread's stack");
      return python_error();
    }
    if (Py_EnterRecursiveCall(" while converting to JSON")) return python_error();
    ++depth_;
    entered_ = true;
    return {};
  }
  ~Depth() {
    if (entered_) {
      --depth_;
      Py_LeaveRecursiveCall();
    }
  }

 private:
  int& depth_;
  bool entered_ = false;
};

class ToJson {
 public:
  Result<Json> convert(PyObject* object);
  /// `error` with the place of the value it refused.
  Error placed(Error error) const;

 private:
  Result<Json> convert_int(PyObject* object);
  Result<Json> convert_list(PyObject* list);
  Result<Json> convert_items(PyObject* const* items, Py_ssize_t count);
  Result<Json> convert_dict(PyObject* dict);
  Result<Json> convert_pairs(PyObject* mapping);
  Result<Json> convert_dataclass(PyObject* object);
  Result<Json> number_token(PyObject* value);
  Result<Json> convert_other(PyObject* object);
  Result<std::optional<Json>> convert_date(PyObject* object);
  std::unexpected<Error> unsupported(PyObject* object);
  // A failure passing out of the member `key` or the item `index`.
  std::unexpected<Error> passed(Error error, PyObject* key);
  std::unexpected<Error> passed(Error error, Py_ssize_t index);
  std::unexpected<Error> key_refused(Error error, PyObject* key);

  int depth_ = 0;
  std::vector<std::string> place_;  // innermost first
  bool unsupported_ = false;        // the failure is a value of no kind taken
};

std::unexpected<Error> ToJson::passed(Error error, PyObject* key) {
  if (error.kind != Error::Kind::Python) {
    auto token = lossy_utf8(key);  // a str: it was taken as a name
    if (!token) PyErr_Clear();
    place_.push_back(token ? std::move(*token) : std::string("?"));
  }
  return std::unexpected(std::move(error));
}

std::unexpected<Error> ToJson::passed(Error error, Py_ssize_t index) {
  if (error.kind != Error::Kind::Python) place_.push_back(std::to_string(index));
  return std::unexpected(std::move(error));
}

// A key that is no str: the failure names it, its place that of its dict.
std::unexpected<Error> ToJson::key_refused(Error error, PyObject* key) {
  if (error.kind == Error::Kind::Python) return std::unexpected(std::move(error));
  Ref shown = Ref::steal(PyObject_Repr(key));
  auto text = shown ? lossy_utf8(shown.get()) : Result<std::string>(std::unexpected(Error::python()));
  if (!text) PyErr_Clear();
  error.message += ": the key " + (text ? bounded_text(*text) : std::string("that cannot be shown"));
  return std::unexpected(std::move(error));
}

Error ToJson::placed(Error error) const {
  if (error.kind == Error::Kind::Python) return error;
  std::string pointer;
  for (auto token = place_.rbegin(); token != place_.rend(); ++token) {
    pointer += '/';
    for (char c : *token) {
      if (c == '~')
        pointer += "~0";
      else if (c == '/')
        pointer += "~1";
      else
        pointer += c;
    }
  }
  error.message += pointer.empty() ? " at the root of the document" : " at " + bounded_text(pointer);
  if (unsupported_) error.message += ": a document holds None, bool, int, float, str, and lists and dicts of them";
  return error;
}

Result<bool> is_number_token(PyObject* key) {
  if (!PyUnicode_Check(key)) return std::unexpected(not_instance(key, "str"));
  return PyUnicode_CompareWithASCIIString(key, kNumberToken) == 0;
}

Result<Json> ToJson::number_token(PyObject* value) {
  auto text = text_of(value);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!is_json_number_text(*text)) return fail(Error::Kind::ValueError, "invalid number text: " + *text);
  return Json::number(*text);
}

Result<Json> ToJson::convert_int(PyObject* object) {
  int overflow = 0;
  long long small = PyLong_AsLongLongAndOverflow(object, &overflow);
  if (small == -1 && PyErr_Occurred()) return python_error();
  if (overflow == 0) return Json::number(static_cast<std::int64_t>(small));
  // Beyond 64 bits: the value must fit an i128 or a u128.
  Ref exact = Ref::steal(PyNumber_Index(object));
  if (!exact) return python_error();
  Ref bits = Ref::steal(PyObject_CallMethod(exact.get(), "bit_length", nullptr));
  if (!bits) return python_error();
  long long bit_length = PyLong_AsLongLong(bits.get());
  if (bit_length == -1 && PyErr_Occurred()) return python_error();
  bool fits = overflow > 0 ? bit_length <= 128 : bit_length <= 127;
  if (overflow < 0 && bit_length == 128) {
    // -2**127 itself is the one 128-bit negative value that fits.
    Ref plus_one = Ref::steal(PyNumber_Add(exact.get(), Py_True));
    if (!plus_one) return python_error();
    Ref more = Ref::steal(PyObject_CallMethod(plus_one.get(), "bit_length", nullptr));
    if (!more) return python_error();
    fits = PyLong_AsLongLong(more.get()) == 127;
  }
  if (!fits) return fail(Error::Kind::OverflowError, "Python int larger than 128 bits");
  Ref text = Ref::steal(PyLong_Type.tp_str(exact.get()));
  if (!text) return python_error();
  auto digits = text_of(text.get());
  if (!digits) return std::unexpected(std::move(digits.error()));
  return Json::number(*digits);
}

Result<Json> ToJson::convert_items(PyObject* const* items, Py_ssize_t count) {
  std::vector<Json> out;
  out.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    auto item = convert(items[i]);
    if (!item) return passed(std::move(item.error()), i);
    out.push_back(std::move(*item));
  }
  return Json::array(std::move(out));
}

Result<Json> ToJson::convert_list(PyObject* list) {
  std::vector<Json> out;
  for (Py_ssize_t i = 0;; ++i) {
    Ref item;
    Py_BEGIN_CRITICAL_SECTION(list);
    if (i < PyList_GET_SIZE(list)) item = Ref::steal(PyList_GetItemRef(list, i));
    Py_END_CRITICAL_SECTION();
    if (!item) break;
    auto value = convert(item.get());
    if (!value) return passed(std::move(value.error()), i);
    out.push_back(std::move(*value));
  }
  return Json::array(std::move(out));
}

Result<Json> ToJson::convert_dict(PyObject* dict) {
  std::vector<JsonMember> members;
  members.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(dict)));
  std::optional<Json> number;  // set when the first key marks the dict as a number
  auto walked = for_each_dict_item(dict, [&](PyObject* key, PyObject* value) -> Result<bool> {
    if (members.empty()) {
      auto token = is_number_token(key);
      if (!token) return key_refused(std::move(token.error()), key);
      if (*token) {
        auto converted = number_token(value);
        if (!converted) return passed(std::move(converted.error()), key);
        number = std::move(*converted);
        return false;
      }
    } else if (auto token = is_number_token(key); !token) {
      return key_refused(std::move(token.error()), key);
    }
    auto converted = convert(value);
    if (!converted) return passed(std::move(converted.error()), key);
    auto name = text_of(key);
    if (!name) return std::unexpected(std::move(name.error()));
    members.push_back({Json::string(*name), std::move(*converted)});
    return true;
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  if (number) return std::move(*number);
  return Json::object(std::move(members));
}

// A Mapping that is no dict: its items() as pairs. The pairs are a tuple of
// our own: items() may hand back a list the mapping keeps, and converting a
// value may run code that changes that list.
Result<Json> ToJson::convert_pairs(PyObject* mapping) {
  Ref listed = Ref::steal(PyMapping_Items(mapping));
  if (!listed) return python_error();
  Ref pairs = Ref::steal(PySequence_Tuple(listed.get()));
  if (!pairs) return python_error();
  Py_ssize_t count = PyTuple_GET_SIZE(pairs.get());
  std::vector<JsonMember> members;
  members.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* pair = PyTuple_GET_ITEM(pairs.get(), i);
    if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2)
      return fail(Error::Kind::TypeError, "mapping items must be (key, value) pairs");
    PyObject* key = PyTuple_GET_ITEM(pair, 0);
    auto token = is_number_token(key);
    if (!token) return key_refused(std::move(token.error()), key);
    if (i == 0 && *token) {
      auto number = number_token(PyTuple_GET_ITEM(pair, 1));
      if (!number) return passed(std::move(number.error()), key);
      return number;
    }
    auto converted = convert(PyTuple_GET_ITEM(pair, 1));
    if (!converted) return passed(std::move(converted.error()), key);
    auto name = text_of(key);
    if (!name) return std::unexpected(std::move(name.error()));
    members.push_back({Json::string(*name), std::move(*converted)});
  }
  return Json::object(std::move(members));
}

Result<Json> ToJson::convert_dataclass(PyObject* object) {
  PyObject* fields_name = name<"__dataclass_fields__">();
  if (fields_name == nullptr) return python_error();
  Ref fields = Ref::steal(PyObject_GetAttr(object, fields_name));
  if (!fields) return python_error();
  Ref names = Ref::steal(PySequence_List(fields.get()));  // the field names, in order
  if (!names) return python_error();
  std::vector<JsonMember> members;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(names.get()); ++i) {
    PyObject* field = PyList_GET_ITEM(names.get(), i);
    auto text = text_of(field);
    if (!text) return std::unexpected(std::move(text.error()));
    // By attribute, as dataclasses.asdict reads them: an instance of a
    // slotted dataclass has no __dict__.
    Ref value = Ref::steal(PyObject_GetAttr(object, field));
    if (!value) return python_error();
    auto converted = convert(value.get());
    if (!converted) return passed(std::move(converted.error()), field);
    members.push_back({Json::string(*text), std::move(*converted)});
  }
  return Json::object(std::move(members));
}

// YAML readers (PyYAML's safe_load) turn an unquoted timestamp into a date
// or a datetime, which keeps no trace of how the document wrote it: it is
// taken as the ISO 8601 text isoformat writes, "2019-01-16",
// "2019-01-16T23:52:54Z" in UTC, "+hh:mm" for other offsets, none for a
// naive time, six fraction digits where there is a fraction. Nothing for
// other values.
Result<std::optional<Json>> ToJson::convert_date(PyObject* object) {
  Ref module = Ref::steal(PyImport_ImportModule("datetime"));
  if (!module) return python_error();
  for (std::string_view kind : {"datetime", "date"}) {
    Ref cls = Ref::steal(PyObject_GetAttrString(module.get(), kind.data()));
    if (!cls) return python_error();
    int is_kind = PyObject_IsInstance(object, cls.get());
    if (is_kind < 0) return python_error();
    if (is_kind == 0) continue;
    // The class's own method: a subclass may write itself otherwise.
    Ref method = Ref::steal(PyObject_GetAttrString(cls.get(), "isoformat"));
    if (!method) return python_error();
    Ref written = Ref::steal(PyObject_CallOneArg(method.get(), object));
    if (!written) return python_error();
    auto text = text_of(written.get());
    if (!text) return std::unexpected(std::move(text.error()));
    // Only an aware time in UTC ends so: a naive one has no offset.
    constexpr std::string_view kUtc = "+00:00";
    if (kind == "datetime" && text->ends_with(kUtc)) text->replace(text->size() - kUtc.size(), kUtc.size(), "Z");
    return Json::string(std::move(*text));
  }
  return std::optional<Json>();
}

Result<Json> ToJson::convert_other(PyObject* object) {
  auto date = convert_date(object);
  if (!date) return std::unexpected(std::move(date.error()));
  if (*date) return std::move(**date);
  auto is_sequence = is_instance_of(object, "collections.abc", "Sequence");
  if (!is_sequence) return std::unexpected(std::move(is_sequence.error()));
  if (*is_sequence) {
    Ref list = Ref::steal(PySequence_List(object));
    if (!list) return python_error();
    return convert_items(PySequence_Fast_ITEMS(list.get()), PyList_GET_SIZE(list.get()));
  }
  auto is_mapping = is_instance_of(object, "collections.abc", "Mapping");
  if (!is_mapping) return std::unexpected(std::move(is_mapping.error()));
  if (*is_mapping) return convert_pairs(object);
  PyObject* fields_name = name<"__dataclass_fields__">();
  if (fields_name == nullptr) return python_error();
  Ref fields;
  PyObject* found = nullptr;
  int has_fields = PyObject_GetOptionalAttr(object, fields_name, &found);
  fields = Ref::steal(found);
  if (has_fields < 0) return python_error();
  // The dataclass itself holds its fields' defaults, not values.
  if (has_fields && !PyType_Check(object)) return convert_dataclass(object);
  return unsupported(object);
}

std::unexpected<Error> ToJson::unsupported(PyObject* object) {
  Ref type_name = Ref::steal(PyType_GetName(Py_TYPE(object)));
  if (!type_name) return python_error();
  auto text = lossy_utf8(type_name.get());
  if (!text) return std::unexpected(std::move(text.error()));
  unsupported_ = true;
  return fail(Error::Kind::TypeError, "unsupported type " + *text);
}

Result<Json> ToJson::convert(PyObject* object) {
  if (object == Py_None) return Json();
  if (PyBool_Check(object)) return Json::boolean(object == Py_True);
  if (PyLong_Check(object)) return convert_int(object);
  if (PyUnicode_Check(object)) {
    auto text = text_of(object);
    if (!text) return std::unexpected(std::move(text.error()));
    return Json::string(*text);
  }
  Depth depth(depth_);
  bool container = PyList_Check(object) || PyTuple_Check(object) || PyDict_Check(object);
  if (container) {
    if (auto entered = depth.enter(); !entered) return std::unexpected(std::move(entered.error()));
  }
  if (PyList_Check(object)) return convert_list(object);
  if (PyTuple_Check(object)) return convert_items(PySequence_Fast_ITEMS(object), PyTuple_GET_SIZE(object));
  if (PyDict_Check(object)) return convert_dict(object);
  // NaN and the infinities, which no JSON holds, are null, as the YAML
  // reader makes `.nan` and `.inf`.
  if (PyFloat_Check(object)) return Json::number_from_double(PyFloat_AS_DOUBLE(object));
  // What `json.dumps` refuses though Python calls it a sequence or a
  // collection: bytes are no text, and a set has no order an array keeps.
  if (PyBytes_Check(object) || PyByteArray_Check(object) || PyMemoryView_Check(object) || PyAnySet_Check(object))
    return unsupported(object);
  if (auto entered = depth.enter(); !entered) return std::unexpected(std::move(entered.error()));
  return convert_other(object);
}

class ToPython {
 public:
  Result<Ref> convert(const Json& value);

 private:
  int depth_ = 0;
};

Result<Ref> ToPython::convert(const Json& value) {
  switch (value.kind()) {
    case JsonKind::Null: return Ref::borrow(Py_None);
    case JsonKind::Boolean: return Ref::borrow(value.as_bool() ? Py_True : Py_False);
    case JsonKind::String: {
      Ref text = new_text(value.str());
      if (!text) return python_error();
      return text;
    }
    case JsonKind::Number: {
      Ref dict = Ref::steal(PyDict_New());
      if (!dict || !set_item(dict.get(), kNumberToken, new_text(value.number_text()))) return python_error();
      return dict;
    }
    case JsonKind::Array:
    case JsonKind::Object: break;
  }
  Depth depth(depth_);
  if (auto entered = depth.enter(); !entered) return std::unexpected(std::move(entered.error()));
  if (value.is_array()) {
    auto items = value.items();
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
    if (!list) return python_error();
    for (std::size_t i = 0; i < items.size(); ++i) {
      auto item = convert(items[i]);
      if (!item) return item;
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item->release());
    }
    return list;
  }
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return python_error();
  for (const JsonMember& member : value.members()) {
    Ref key = new_text(member.name());
    if (!key) return python_error();
    auto item = convert(member.value);
    if (!item) return item;
    if (PyDict_SetItem(dict.get(), key.get(), item->get()) < 0) return python_error();
  }
  return dict;
}

}  // namespace

Result<Json> json_from_python(PyObject* object) {
  ToJson converter;
  auto json = converter.convert(object);
  if (!json) return std::unexpected(converter.placed(std::move(json.error())));
  return json;
}

Result<Ref> json_to_python(const Json& value) { return ToPython().convert(value); }

}  // namespace varnitel::binding
