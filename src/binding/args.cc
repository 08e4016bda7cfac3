// Argument binding with the messages the interpreter gives for Python
// functions. Names are compared exactly; keyword-only names are matched
// before positional ones.

#include "binding/args.h"

#include <string>  // std::string

namespace varnitel::binding {
namespace {

// The type check comes first because the comparison needs a str: a non-string key from a keyword
// dict matches no parameter and ends up refused or ignored like an unknown name.
bool name_is(PyObject* name, const char* expected) {
  return PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, expected) == 0;
}

std::string utf8_name(PyObject* name) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(name, &size);
  if (data == nullptr) {
    // A name that has no UTF-8 form, such as one with a lone surrogate, leaves an exception set;
    // it is cleared so that only the binder's own TypeError is reported.
    PyErr_Clear();
    return "?";
  }
  return std::string(data, static_cast<std::size_t>(size));
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'"
std::string quoted_list(std::span<const char* const> names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    out += '\'';
    out += names[i];
    out += '\'';
  }
  return out;
}

std::unexpected<Error> missing(const Signature& signature, std::span<const char* const> names, const char* kind) {
  std::string message = signature.full_name;
  message += " missing " + std::to_string(names.size()) + " required " + kind +
             (names.size() == 1 ? " argument: " : " arguments: ");
  message += quoted_list(names);
  return fail(Error::Kind::TypeError, std::move(message));
}

// With one required of three positional parameters and four given, this reads "takes from 1 to 3
// positional arguments but 4 were given".
std::unexpected<Error> too_many(const Signature& signature, std::size_t given) {
  std::string message = signature.full_name;
  std::size_t count = signature.positional.size();
  if (signature.required_positional == count)
    message += " takes " + std::to_string(count);
  else
    message += " takes from " + std::to_string(signature.required_positional) + " to " + std::to_string(count);
  message += " positional arguments but " + std::to_string(given) + (given == 1 ? " was given" : " were given");
  return fail(Error::Kind::TypeError, std::move(message));
}

Result<void> place_keyword(const Signature& signature, PyObject* name, PyObject* value, PyObject** slots) {
  // One past the last slot stands for "not found", since real indexes are all below it.
  std::size_t index = signature.slot_count();
  for (std::size_t i = 0; i < signature.keyword_only.size(); ++i)
    if (name_is(name, signature.keyword_only[i])) {
      // Keyword-only slots follow the positional ones: with two positional parameters,
      // `keyword_only[1]` lands in slot 3.
      index = signature.positional.size() + i;
      break;
    }
  if (index == signature.slot_count())
    for (std::size_t i = 0; i < signature.positional.size(); ++i)
      if (name_is(name, signature.positional[i])) {
        index = i;
        break;
      }
  if (index == signature.slot_count()) {
    if (signature.collect_keywords) return {};
    return fail(Error::Kind::TypeError,
                std::string(signature.full_name) + " got an unexpected keyword argument '" + utf8_name(name) + "'");
  }
  // The slot may have been filled by position or by an earlier keyword; either way a second value
  // is refused rather than overwriting the first.
  if (slots[index] != nullptr)
    return fail(Error::Kind::TypeError,
                std::string(signature.full_name) + " got multiple values for argument '" + utf8_name(name) + "'");
  slots[index] = value;
  return {};
}

Result<void> check_required(const Signature& signature, std::size_t nargs, PyObject** slots) {
  // Cannot overflow, because `place_positional` has already refused signatures with more than
  // `kMaxSlots` slots.
  const char* names[kMaxSlots];
  std::size_t count = 0;
  // With enough positional arguments the leading required slots are all filled, so the scan is
  // skipped. Otherwise keywords may have filled the rest: two required, one by position and one by
  // name, leaves `count` at 0 and goes on to the keyword-only check.
  if (nargs < signature.required_positional) {
    for (std::size_t i = 0; i < signature.required_positional; ++i)
      if (slots[i] == nullptr) names[count++] = signature.positional[i];
    if (count > 0) return missing(signature, std::span(names, count), "positional");
  }
  // A mask of 2 (binary 10) requires `keyword_only[1]` but not `keyword_only[0]`.
  for (std::size_t i = 0; i < signature.keyword_only.size(); ++i)
    if ((signature.required_keyword_mask >> i & 1u) && slots[signature.positional.size() + i] == nullptr)
      names[count++] = signature.keyword_only[i];
  if (count > 0) return missing(signature, std::span(names, count), "keyword");
  return {};
}

Result<void> place_positional(const Signature& signature, PyObject* const* args, std::size_t nargs, PyObject** slots) {
  if (signature.slot_count() > kMaxSlots) return fail(Error::Kind::Panic, "an argument list has too many parameters");
  // Callers may pass uninitialized slots; the later steps read nullptr as "not given".
  for (std::size_t i = 0; i < signature.slot_count(); ++i) slots[i] = nullptr;
  // Must precede the copy, or surplus arguments would spill into the keyword-only slots or past
  // the end.
  if (nargs > signature.positional.size()) return too_many(signature, nargs);
  for (std::size_t i = 0; i < nargs; ++i) slots[i] = args[i];
  return {};
}

}  // namespace

// Positions are placed first, then keywords, and required parameters are checked last, since a
// keyword may supply one. On failure the slots may be partly filled.
Result<void> bind_fast(const Signature& signature, PyObject* const* args, Py_ssize_t nargs_flagged, PyObject* kwnames,
                       PyObject** slots) {
  // The count can carry the vectorcall offset flag in its top bit, which has to be masked off
  // before it is used as a size.
  std::size_t nargs = static_cast<std::size_t>(PyVectorcall_NARGS(nargs_flagged));
  if (auto placed = place_positional(signature, args, nargs, slots); !placed) return placed;
  if (kwnames != nullptr) {
    Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t i = 0; i < count; ++i)
      if (auto placed = place_keyword(signature, PyTuple_GET_ITEM(kwnames, i), args[nargs + i], slots); !placed)
        return placed;
  }
  return check_required(signature, nargs, slots);
}

Result<void> bind_tuple(const Signature& signature, PyObject* args, PyObject* kwargs, PyObject** slots) {
  std::size_t nargs = static_cast<std::size_t>(PyTuple_GET_SIZE(args));
  // For a tuple this is its own item array, so the slots borrow from `args` and hold no references
  // themselves.
  if (auto placed = place_positional(signature, PySequence_Fast_ITEMS(args), nargs, slots); !placed) return placed;
  if (kwargs != nullptr) {
    // The keyword dict is the call's own copy: no other code sees it.
    Py_ssize_t position = 0;
    PyObject *name, *value;
    while (PyDict_Next(kwargs, &position, &name, &value))
      if (auto placed = place_keyword(signature, name, value, slots); !placed) return placed;
  }
  return check_required(signature, nargs, slots);
}

}  // namespace varnitel::binding
