// The one table from error kinds to exception classes, and the texts that
// several conversions share.

#include "binding/error.h"

#include "binding/ref.h"
#include "binding/types.h"

namespace varnitel::binding {

namespace {

// Carries failures between C++ and the interpreter: fail and python_error make the error half of a
// Result, raise turns it into the pending exception, and the other functions build or extract
// message text. Kinds Python and Warning mean that an exception is already pending, so the message
// is not used for them. They and Panic have no class here and give nullptr; raise handles them
// before it asks. A new kind needs its own case in this switch or in raise.
PyObject* exception_class(Error::Kind kind) {
  switch (kind) {
    case Error::Kind::TypeError: return PyExc_TypeError;
    case Error::Kind::ValueError: return PyExc_ValueError;
    case Error::Kind::KeyError: return PyExc_KeyError;
    case Error::Kind::OverflowError: return PyExc_OverflowError;
    case Error::Kind::FileNotFoundError: return PyExc_FileNotFoundError;
    case Error::Kind::OSError: return PyExc_OSError;
    case Error::Kind::RuntimeError: return PyExc_RuntimeError;
    case Error::Kind::Exception: return PyExc_Exception;
    case Error::Kind::Python:
    case Error::Kind::Warning:
    case Error::Kind::Panic: break;
  }
  return nullptr;
}

// Copies the bytes, since the buffer belongs to the str object. Text that has no UTF-8 form, such
// as a lone surrogate, gives an empty string and leaves no exception pending.
std::string utf8_of(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return {};
  }
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

std::unexpected<Error> fail(Error::Kind kind, std::string message) {
  return std::unexpected(Error{kind, std::move(message)});
}

std::unexpected<Error> python_error() { return std::unexpected(Error::python()); }

void raise(const Error& error) {
  if (error.kind == Error::Kind::Python || error.kind == Error::Kind::Warning) {
    // Returning NULL to the interpreter with no exception set would surface as an unrelated
    // SystemError.
    if (!PyErr_Occurred()) raise_panic("a failed call set no exception");
    return;
  }
  if (error.kind == Error::Kind::Panic) {
    raise_panic(error.message.c_str());
    return;
  }
  // One argument, the message, so that errno and filename stay None.
  Ref message = Ref::steal(PyUnicode_DecodeUTF8(error.message.data(),
                                                static_cast<Py_ssize_t>(error.message.size()), "replace"));
  // The failed decode has already set an exception, so the caller still returns NULL correctly.
  // Invalid UTF-8 does not get here, as "replace" turns it into U+FFFD.
  if (!message) return;
  PyErr_SetObject(exception_class(error.kind), message.get());
}

// For an int and "CoverageMap" the text is "'int' object is not an instance of 'CoverageMap'".
Error not_instance(PyObject* object, const char* expected) {
  Ref name = Ref::steal(PyType_GetQualName(Py_TYPE(object)));
  if (!name) return Error::python();
  std::string message = "'";
  message += utf8_of(name.get());
  message += "' object is not an instance of '";
  message += expected;
  message += '\'';
  return {Error::Kind::TypeError, std::move(message)};
}

// Prefixes type errors only; with name "schema", "expected dict" becomes "argument 'schema':
// expected dict". Other errors pass through unchanged.
Error for_argument(Error error, const char* name) {
  std::string prefix = std::string("argument '") + name + "': ";
  if (error.kind == Error::Kind::TypeError) {
    error.message.insert(0, prefix);
    return error;
  }
  if (error.kind != Error::Kind::Python || !PyErr_ExceptionMatches(PyExc_TypeError)) return error;
  // Takes the exception and clears the indicator, so a plain TypeError with the new text replaces
  // it, without the old traceback or subclass.
  Ref exception = Ref::steal(PyErr_GetRaisedException());
  Ref text = Ref::steal(PyObject_Str(exception.get()));
  if (!text) return Error::python();
  return {Error::Kind::TypeError, prefix + utf8_of(text.get())};
}

// Consumes the pending exception and gives text such as "ValueError: bad port", or an empty string
// if none was pending.
std::string describe_python_error() {
  Ref exception = Ref::steal(PyErr_GetRaisedException());
  if (!exception) return {};
  std::string out;
  Ref type_name = Ref::steal(PyType_GetName(Py_TYPE(exception.get())));
  if (type_name)
    out = utf8_of(type_name.get());
  else
    PyErr_Clear();
  out += ": ";
  Ref text = Ref::steal(PyObject_Str(exception.get()));
  if (text) {
    Py_ssize_t size = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(text.get(), &size)) {
      out.append(data, static_cast<std::size_t>(size));
      return out;
    }
  }
  // Reached when str() raised or its text has no UTF-8 form; that second exception is dropped too.
  PyErr_Clear();
  out += "<exception str() failed>";
  return out;
}

}  // namespace varnitel::binding
