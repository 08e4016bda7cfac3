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

namespace {

BodyRead trace_body(ContentEntry& entry, const MediaType& media_type, const ResponseView& view,
                    BacktrackBudget& budget) {
  std::optional<std::string_view> body = view.body;
  if (view.bodies != nullptr) body = view.bodies->response_body(body);
  if (!body) return {};
  const bool was_covered = entry.keywords.fully_covered;
  BodyRead read = BodyRead::read();
  auto value = decode_response_body(media_type, *body, entry.xml_hints);
  if (!value)
    read = BodyRead::unreadable(std::move(value.error()));
  else if (*value)
    trace_value(entry.keywords, entry.schema, **value, entry.validator, view.timestamp, budget);
  if (!was_covered && entry.keywords.fully_covered) entry.fully_covered_at = view.timestamp;
  entry.hits += 1;
  return read;
}

}  // namespace

BodyRead record_response_body(std::vector<ContentEntry>& content, const ResponseView& view, BacktrackBudget& budget) {
  // A body dropped past the bound is absent, and said once an entry takes it.
  if (content.empty() || (!view.body && view.bodies == nullptr) || !view.content_type) return {};
  std::string_view header = trim_white_space(*view.content_type);
  // A header that is an entry's essence ("application/json", as servers
  // send it) is that essence parsed, so it names the entry without a parse;
  // decoding reads only the type and subtype, the entry's own.
  for (ContentEntry& entry : content)
    if (entry.media_type.essence == header) return trace_body(entry, entry.media_type, view, budget);
  auto media_type = parse_media_type(header);
  if (!media_type) return {};
  for (ContentEntry& entry : content)
    if (entry.media_type.essence == media_type->essence) return trace_body(entry, *media_type, view, budget);
  return {};
}

BodyRead record_response(Operation& operation, const ResponseView& view, BacktrackBudget& budget) {
  for (ResponseEntry& entry : operation.responses) {
    if (!entry.pattern.matches(view.status_code)) continue;
    count(entry, view);
    return record_response_body(entry.content, view, budget);
  }
  if (operation.has_default) {
    count(operation.default_response, view);
    return record_response_body(operation.default_response.content, view, budget);
  }
  for (UnexpectedResponse& unexpected : operation.unexpected_responses) {
    if (unexpected.status_code != view.status_code) continue;
    unexpected.elapsed_sum += view.elapsed;
    unexpected.hits += 1;
    return {};
  }
  operation.unexpected_responses.push_back({view.status_code, view.timestamp, 1, view.elapsed});
  return {};
}

}  // namespace varnitel
