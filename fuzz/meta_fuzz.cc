// A JSON text checked against the meta-schemas of Drafts 4, 6, 7, 2019-09
// and 2020-12: the three modes agree (is-valid, the first error, and the
// first of the collected errors), the table's entry gives the same first
// error, and every check leaves the thread's scope stacks and visited pairs
// empty.
#include <cstdint>
#include <cstdlib>

#include "json/reader.h"
#include "validator/meta/draft2019_09/draft2019_09.h"
#include "validator/meta/draft2020_12/draft2020_12.h"
#include "validator/meta/draft4.h"
#include "validator/meta/draft6_7.h"
#include "validator/meta/meta_check.h"
#include "validator/meta/thread_state.h"

using namespace varnitel;

namespace {

bool same_error(const ValidationError& a, const ValidationError& b) {
  return a.kind == b.kind && a.instance_path == b.instance_path && a.schema_path == b.schema_path;
}

void check_modes(Draft draft, ErrorPtr (*first_error)(const Json&), bool (*is_valid)(const Json&),
                 void (*collect)(const Json&, ErrorList&), const Json& document) {
  bool valid = is_valid(document);
  ErrorPtr first = first_error(document);
  ErrorList errors;
  collect(document, errors);
  if (valid != (first == nullptr) || valid != errors.empty()) std::abort();
  if (first && !same_error(*first, *errors.front())) std::abort();
  ErrorPtr entry = meta_validator_for(draft)(document);
  if ((entry == nullptr) != (first == nullptr) || (entry && !same_error(*entry, *first))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto document = parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!document) return 0;
  check_modes(Draft::Draft4, draft4_schema_first_error, draft4_schema_is_valid, draft4_schema_collect, *document);
  check_modes(Draft::Draft6, draft6_root_first_error, draft6_root_is_valid, draft6_root_collect, *document);
  check_modes(Draft::Draft7, draft7_root_first_error, draft7_root_is_valid, draft7_root_collect, *document);
  check_modes(Draft::Draft201909, draft2019_09_root_first_error, draft2019_09_root_is_valid,
              draft2019_09_root_collect, *document);
  check_modes(Draft::Draft202012, draft2020_12_root_first_error, draft2020_12_root_is_valid,
              draft2020_12_root_collect, *document);
  const MetaThreadState& state = *thread_meta_state();
  if (!state.draft2019_09.empty() || !state.draft2020_12.empty()) std::abort();
  return 0;
}
