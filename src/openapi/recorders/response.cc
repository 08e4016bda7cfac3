// Responses: the status is counted on the first declared pattern that
// matches (most specific first), else on the default response, else among
// the unexpected statuses; the body is traced on the content entry of its
// media type. Statuses are compared whole: 1404 has the hundreds value 14,
// so it matches "X04" and never "4XX". Tested by
// tests/cpp/recorders/recorders_response_test.cc.

#include "multipart/multipart.h"  // trim_white_space
#include "openapi/media_type.h"
#include "openapi/recorders/recording.h"

namespace varnitel {
namespace {

void count(ResponseEntry& entry, const ResponseView& view) {
  if (entry.hits == 0) entry.first_seen = view.timestamp;
  entry.elapsed_sum += view.elapsed;
  entry.hits += 1;
}

}  // namespace

BodyValue decode_response_body(const MediaType& media_type, std::string_view body, const XmlHints& hints) {
  auto [type, subtype] = media_type_parts(media_type);
  if (is_json_media_type(type, subtype)) return json_body_value(body);
  if (is_xml_media_type(type, subtype)) return xml_body_value(body, hints);
  return std::optional<Json>();
}

ResponseEntry* matched_response(Operation& operation, std::uint16_t status) noexcept {
  for (ResponseEntry& entry : operation.responses)
    if (entry.pattern.matches(status)) return &entry;
  return operation.has_default ? &operation.default_response : nullptr;
}

ContentEntry* content_entry_for(std::vector<ContentEntry>& content, std::string_view content_type) {
  if (content.empty()) return nullptr;
  std::string_view header = trim_white_space(content_type);
  // A header that is an entry's essence ("application/json", as servers
  // send it) is that essence parsed, so it names the entry without a parse;
  // decoding reads only the type and subtype, the entry's own.
  for (ContentEntry& entry : content)
    if (entry.media_type.essence == header) return &entry;
  auto media_type = parse_media_type(header);
  if (!media_type) return nullptr;
  for (ContentEntry& entry : content)
    if (entry.media_type.essence == media_type->essence) return &entry;
  return nullptr;
}

namespace {

// The status on its declared response, else among the unexpected ones.
void count_status(Operation& operation, ResponseEntry* entry, const ResponseView& view) {
  if (entry != nullptr) {
    count(*entry, view);
    return;
  }
  for (UnexpectedResponse& unexpected : operation.unexpected_responses) {
    if (unexpected.status_code != view.status_code) continue;
    unexpected.elapsed_sum += view.elapsed;
    unexpected.hits += 1;
    return;
  }
  operation.unexpected_responses.push_back({view.status_code, view.timestamp, 1, view.elapsed});
}

}  // namespace

void record_read_response(Operation& operation, const ResponseView& view, ReadBodies& read,
                          BacktrackBudget& budget) {
  count_status(operation, read.status_entry, view);
  if (!read.response) return;
  std::optional<std::string_view> body = view.body;
  if (read.response_decoded) body = *read.response_decoded;
  count_body(*read.response->entry, *read.response, body, view.timestamp, budget);
}

}  // namespace varnitel
