// A JSON text checked against the Draft 4 and Draft 2020-12 meta-schemas:
// the three modes agree (is-valid, the first error, and the first of the
// collected errors), and every check leaves the thread's scope stacks and
// visited pairs empty.
#include <cstdint>
#include <cstdlib>

#include "json/reader.h"
#include "validator/meta/draft2020_12.h"
#include "validator/meta/draft4.h"
#include "validator/meta/thread_state.h"

using namespace varnitel;

namespace {

bool same_error(const ValidationError& a, const ValidationError& b) {
  return a.kind == b.kind && a.instance_path == b.instance_path && a.schema_path == b.schema_path;
}

void check_modes(ErrorPtr (*first_error)(const Json&), bool (*is_valid)(const Json&),
                 void (*collect)(const Json&, ErrorList&), const Json& document) {
  bool valid = is_valid(document);
  ErrorPtr first = first_error(document);
  ErrorList errors;
  collect(document, errors);
  if (valid != (first == nullptr) || valid != errors.empty()) std::abort();
  if (first && !same_error(*first, *errors.front())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto document = parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!document) return 0;
  check_modes(draft4_schema_first_error, draft4_schema_is_valid, draft4_schema_collect, *document);
  check_modes(draft2020_12_root_first_error, draft2020_12_root_is_valid, draft2020_12_root_collect, *document);
  if (!thread_meta_state()->draft2020_12.empty()) std::abort();
  return 0;
}
