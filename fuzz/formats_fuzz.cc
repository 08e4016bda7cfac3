// Any bytes through every format checker: none may crash or read outside
// the text, and the checkers that nest keep their order (a draft-7 host name
// is a draft-4 one, a URI is a URI reference and an IRI, an IPv4 address is
// the tail of an IPv6 one, a pointer after "0" is a relative pointer).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "validator/formats/checkers.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnitel;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  check_date(text);
  check_time(text);
  check_date_time(text);
  check_duration(text);
  check_uuid(text);
  check_uri_template(text);
  check_regex(text);
  check_label_context(text);
  check_bidi_rule(text);
  check_idn_hostname(text);
  check_email(text);
  check_idn_email(text);
  check_email(text, EmailOptions{2, false, false});

  if (check_hostname(text)) require(check_hostname_draft4(text));
  bool uri = check_uri(text, true, true), uri_reference = check_uri(text, true, false);
  bool iri = check_uri(text, false, true), iri_reference = check_uri(text, false, false);
  require(!uri || (uri_reference && iri));
  require(!iri || iri_reference);
  require(!uri_reference || iri_reference);
  if (check_ipv4(text)) require(check_ipv6("::ffff:" + std::string(text)));
  else check_ipv6(text);
  if (!text.empty() && text.front() == '/')
    require(check_relative_json_pointer("0" + std::string(text)) == check_json_pointer(text));
  return 0;
}
