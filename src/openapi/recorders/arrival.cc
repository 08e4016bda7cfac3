// The read on arrival: an interaction's bodies are read when it is handed
// over, on every road, so the call that handed it over says what goes
// unchecked, and its batch only counts and traces the values read here.
// A body is undone of its Content-Encoding (content_coding.cc) only where a
// record reads it, so a body nothing reads is neither decoded nor said.
// Tested by tests/cpp/recorders/recorders_coding_test.cc.

#include <string>  // std::string

#include "multipart/multipart.h"  // trim_white_space
#include "openapi/media_type.h"
#include "openapi/recorders/open_interaction.h"  // kOpenBodyLimit, kOpenBytesBound
#include "openapi/recorders/recording.h"
#include "support/bounded_text.h"

namespace varnitel {

bool reads_body(const Operation& operation) noexcept {
  for (const Parameter& parameter : operation.parameters)
    if (parameter.body() != nullptr || parameter.location == ParameterLocation::FormData) return true;
  return false;
}

ExchangeHead exchange_head(const Interaction& interaction) {
  ExchangeHead head;
  const RecordedRequest& request = interaction.request;
  if (request.body && !request.body->empty()) {
    head.request.body = *request.body;
    head.request.content_type = get_header(request.headers, "content-type");
    head.request.content_encoding = get_header(request.headers, "content-encoding");
  }
  if (const std::optional<RecordedResponse>& response = interaction.response) {
    BodyHead& side = head.response.emplace();
    if (response->body) side.body = *response->body;
    side.content_type = get_header(response->headers, "content-type");
    side.content_encoding = get_header(response->headers, "content-encoding");
    head.status = response->status;
    head.coding = response->coding;
    head.body_over_bound = response->body_over_bound;
  }
  return head;
}

const RecordedRequest& read_request(const RecordedRequest& request, ReadBodies& read,
                                    std::optional<RecordedRequest>& copy) {
  if (read.request == ReadBodies::Request::AsSent) return request;
  copy.emplace(request);
  if (read.request == ReadBodies::Request::Decoded)
    copy->body = std::move(read.decoded);
  else
    copy->body.reset();
  return *copy;
}

namespace {

std::string side_name(bool request) { return request ? "request" : "response"; }

std::optional<MediaType> media_type_of(std::optional<std::string_view> content_type) {
  if (!content_type) return std::nullopt;
  return parse_media_type(trim_white_space(*content_type));
}

// Whether a key of "content" declares the media type: its essence, or a
// range over it ("text/*", "*/*").
bool declared_among(const std::vector<std::string>& keys, const std::optional<MediaType>& media_type) {
  if (!media_type) return false;
  for (const std::string& key : keys) {
    auto declared = parse_media_type(key);
    if (!declared) continue;
    if (declared->essence == media_type->essence) return true;
    if (declared->subtype() == "*" && (declared->type() == "*" || declared->type() == media_type->type()))
      return true;
  }
  return false;
}

std::string sent_as(std::optional<std::string_view> content_type) {
  if (!content_type) return "sent without a Content-Type";
  return "sent as " + bounded_text(trim_white_space(*content_type));
}

std::string listed(const std::vector<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) {
    if (!text.empty()) text += ", ";
    text += bounded_text(key);
  }
  return text;
}

// Reads the bodies of one interaction routed to `operation_`. What cannot
// be checked is said from functions of their own, off the common path,
// which reads and checks every body.
class BodyReader {
 public:
  // Which JSON bodies are read into their values here; the others are
  // checked, and read by the batch (check_json_body says why).
  enum class Values : std::uint8_t { None, Long, All };

  BodyReader(OperationsMap& map, Operation& operation, HttpMethod method, std::string_view path, Values values)
      : map_(map), operation_(operation), method_(method), path_(path), values_(values) {}

  void read_request(const BodyHead& request, ReadBodies& out) {
    std::optional<std::string_view> body = request.body;
    // Zero bytes are no body, whatever the Content-Type says: a test of a
    // missing body sends just that.
    if (!body || body->empty()) return;
    if (operation_.json_request_record >= 0 && sent_as_json(request.content_type) && !request.content_encoding) {
      ReadBody& taken = out.take();
      taken.parameter = static_cast<std::size_t>(operation_.json_request_record);
      return check_json_body(taken, *body, true, request.content_type);
    }
    read_any_request(request, *body, out);
  }

  void read_response(const ExchangeHead& head, ReadBodies& out) {
    const BodyHead& response = *head.response;
    ResponseEntry* entry = out.status_entry = matched_response(operation_, head.status);
    if (entry != nullptr && entry->json_content >= 0 && response.body && !response.body->empty() &&
        sent_as_json(response.content_type) && head.coding != BodyCoding::OverLimit && !head.body_over_bound &&
        (head.coding == BodyCoding::Decoded || !response.content_encoding)) {
      ReadBody& read = out.response.emplace();
      read.entry = &entry->content[static_cast<std::size_t>(entry->json_content)];
      return check_json_body(read, *response.body, false, response.content_type);
    }
    read_any_response(head, entry, out);
  }

 private:
  // What the two above read at once: a body sent as "application/json",
  // as clients and servers nearly always send JSON, to the one record or
  // content entry of that media type, in no Content-Encoding. Every other
  // exchange is read whole below: the arrival's work is done between two
  // requests of a suite, where each line of code it runs is fetched anew.
  static bool sent_as_json(std::optional<std::string_view> content_type) {
    if (!content_type || !content_type->starts_with("application/json")) return false;
    std::string_view parameters = content_type->substr(16);
    return parameters.empty() || parameters == "; charset=utf-8" || parameters == ";charset=utf-8";
  }

  [[gnu::noinline]] void read_any_request(const BodyHead& request, std::optional<std::string_view> body,
                                          ReadBodies& out) {
    if (!operation_.declares_request_body) return say_unexpected_request(request.content_type);
    if (request.content_encoding && reads_body(operation_)) {
      body = decoded(*request.content_encoding, *body, true, out.decoded);
      if (!body) {
        out.request = ReadBodies::Request::None;
        return;
      }
      if (body->data() == out.decoded.data()) out.request = ReadBodies::Request::Decoded;
      if (body->empty()) return;
    }
    std::optional<MediaType> media_type = media_type_of(request.content_type);
    for (std::size_t i = 0; i < operation_.parameters.size(); ++i) {
      const Parameter& parameter = operation_.parameters[i];
      const BodyParameter* record = parameter.body();
      if (record == nullptr || !request.content_type ||
          !takes_request_body(*record, parameter.shape, *request.content_type, media_type))
        continue;
      ReadBody& taken = out.take();
      taken.parameter = i;
      if (!media_type) continue;  // any Content-Type counts a Swagger body; none is traced
      auto [type, subtype] = media_type_parts(*media_type);
      if (is_json_media_type(type, subtype)) {
        check_json_body(taken, *body, true, request.content_type);
        continue;
      }
      auto value = decode_request_body(*media_type, *body, *record);
      if (value)
        taken.value = std::move(*value);
      else
        say_unreadable(true, request.content_type, value.error());
    }
    // Only an OpenAPI request body names its media types; a Swagger body
    // parameter takes any.
    if (!out.taken && !operation_.request_media_types.empty() &&
        !declared_among(operation_.request_media_types, media_type))
      say_undeclared_request(request.content_type);
  }

  [[gnu::noinline]] void read_any_response(const ExchangeHead& head, ResponseEntry* entry, ReadBodies& out) {
    if (head.body_over_bound) say_over_bound();
    if (entry == nullptr) return;
    const BodyHead& response = *head.response;
    std::optional<std::string_view> body = response.body;
    if (body && body->empty()) body.reset();
    const bool over_limit = head.coding == BodyCoding::OverLimit;
    // A response that declares no content says nothing of its body: were
    // its bodies warned of, every plain "404: Not found" would be.
    if ((!body && !over_limit) || entry->media_types.empty()) return;
    ContentEntry* content =
        response.content_type ? content_entry_for(entry->content, *response.content_type) : nullptr;
    if (content == nullptr) {
      if (body && !declared_among(entry->media_types, media_type_of(response.content_type)))
        say_undeclared_response(response.content_type, *entry);
      return;
    }
    if (over_limit) return say_oversize(false, true);
    std::string storage;
    if (head.coding == BodyCoding::AsSent && response.content_encoding) {
      body = decoded(*response.content_encoding, *body, false, storage);
      if (!body || body->empty()) return;
      if (body->data() == storage.data()) body = out.response_decoded.emplace(std::move(storage));
    }
    ReadBody& read = out.response.emplace();
    read.entry = content;
    auto [type, subtype] = media_type_parts(content->media_type);
    if (is_json_media_type(type, subtype)) return check_json_body(read, *body, false, response.content_type);
    auto value = decode_response_body(content->media_type, *body, content->xml_hints);
    if (value)
      read.value = std::move(*value);
    else
      say_unreadable(false, response.content_type, value.error());
  }

  const std::string& name() {
    if (name_.empty()) name_ = method_and_path(method_, path_);
    return name_;
  }

  // A JSON body counted at once is read into its value here. In the queue
  // one is only checked, in a few lines of code, and read by its batch,
  // where the reader's code is in the caches: between two requests of a
  // suite, reading it here would cost more in fetching that code, and in
  // mispredicted branches of code run once, than checking it twice does.
  // Exchanges handed over one after another find the reader warm: a longer
  // body is read here, once, and its value waits for the batch, which the
  // queue bounds (state.cc). A reader that only warns checks every one.
  void check_json_body(ReadBody& read, std::string_view body, bool request, std::optional<std::string_view> type) {
    if (values_ == Values::All || (values_ == Values::Long && body.size() >= kReadOnArrival)) {
      auto value = json_body_value(body);
      if (value)
        read.value = std::move(*value);
      else
        say_unreadable(request, type, value.error());
      return;
    }
    if (auto fault = json_body_fault(body))
      say_unreadable(request, type, *fault);
    else
      read.json = true;
  }

  template <class Message>
  void say(BodyWarning kind, Message&& message) {
    warn_for_operation(map_, operation_, kind, std::forward<Message>(message));
  }

  // The body undone of its coding: `body` itself when there is nothing to
  // undo, else kept in `storage`; nothing, and said, where it cannot be.
  std::optional<std::string_view> decoded(std::string_view encoding, std::string_view body, bool request,
                                          std::string& storage) {
    ContentDecoding decoding = decode_content(encoding, body, kOpenBodyLimit);
    switch (decoding.outcome) {
      case ContentDecoding::Outcome::AsIs: return body;
      case ContentDecoding::Outcome::Decoded: storage = std::move(decoding.body); return std::string_view(storage);
      case ContentDecoding::Outcome::TooLarge: say_oversize(request, false); return std::nullopt;
      case ContentDecoding::Outcome::Unsupported:
      case ContentDecoding::Outcome::TooManyLayers:
      case ContentDecoding::Outcome::Corrupt: break;
    }
    say_coding(decoding, request);
    return std::nullopt;
  }

  [[gnu::noinline]] void say_coding(const ContentDecoding& decoding, bool request) {
    say(request ? kRequestCoding : kResponseCoding, [&] {
      std::string coding(decoding.coding);
      for (char& c : coding)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      std::string cause = ", which cannot be decoded here";
      if (decoding.outcome == ContentDecoding::Outcome::Corrupt) cause = ", but its bytes do not decode as such";
      if (decoding.outcome == ContentDecoding::Outcome::TooManyLayers)
        cause = ", more layers than the " + std::to_string(kMaxCodingLayers) + " undone here";
      return "The " + side_name(request) + " body of " + name() + " has the Content-Encoding \"" +
             bounded_text(coding) + "\"" + cause +
             ": the body is recorded as absent and its keywords are not checked (said once for this operation)";
    });
  }

  [[gnu::noinline]] void say_oversize(bool request, bool as_read) {
    say(request ? kRequestOversize : kResponseOversize, [&] {
      return "The " + side_name(request) + " body of " + name() + " is larger than 64 MiB" +
             (as_read ? "" : " once decoded") +
             ": it is recorded as absent and its keywords are not checked (said once for this operation)";
    });
  }

  [[gnu::noinline]] void say_unreadable(bool request, std::optional<std::string_view> type,
                                        const std::string& reason) {
    say(request ? kRequestUnreadable : kResponseUnreadable, [&] {
      return "The " + side_name(request) + " body of " + name() + " cannot be read as " +
             bounded_text(type ? trim_white_space(*type) : std::string_view()) + " (" + reason +
             "): it is counted as received, but none of its keywords are checked (said once for this operation)";
    });
  }

  [[gnu::noinline]] void say_undeclared_request(std::optional<std::string_view> type) {
    say(kRequestUndeclared, [&] {
      return "A request body of " + name() + " " + sent_as(type) + " is of no media type the operation declares (" +
             listed(operation_.request_media_types) + "): it is checked against nothing (said once for this operation)";
    });
  }

  [[gnu::noinline]] void say_unexpected_request(std::optional<std::string_view> type) {
    say(kRequestUnexpected, [&] {
      return "A request body of " + name() + " " + sent_as(type) +
             " was sent to an operation that declares no request body: it is checked against nothing (said once "
             "for this operation)";
    });
  }

  [[gnu::noinline]] void say_undeclared_response(std::optional<std::string_view> type, const ResponseEntry& entry) {
    say(kResponseUndeclared, [&] {
      const bool is_default = &entry == &operation_.default_response;
      return "A response body of " + name() + " " + sent_as(type) + " is of no media type " +
             (is_default ? std::string("the default response") : "the response " + status_key_text(entry.pattern)) +
             " declares (" + listed(entry.media_types) +
             "): it is checked against nothing (said once for this operation)";
    });
  }

  [[gnu::noinline]] void say_over_bound() {
    say(kResponseOverBound, [&] {
      return "A streamed response of " + name() +
             " is recorded without its body: the streamed responses left open kept more than " +
             std::to_string(kOpenBytesBound >> 20) +
             " MiB of what the client read, together (said once for this operation)";
    });
  }

  OperationsMap& map_;
  Operation& operation_;
  HttpMethod method_;
  std::string_view path_;
  std::string name_;  // "GET /pets", made when first said
  Values values_;
};

void read_with(BodyReader& reader, const ExchangeHead& head, ReadBodies& read) {
  reader.read_request(head.request, read);
  if (head.response) reader.read_response(head, read);
}

}  // namespace

void read_bodies(OperationsMap& map, Operation& operation, HttpMethod method, std::string_view path,
                 const ExchangeHead& head, ReadBodies& read, ArrivalRead how) {
  BodyReader reader(map, operation, method, path,
                    how == ArrivalRead::ReadLong ? BodyReader::Values::Long : BodyReader::Values::None);
  read_with(reader, head, read);
}

void read_request_body(OperationsMap& map, Operation& operation, HttpMethod method, std::string_view path,
                       const ExchangeHead& head, ReadBodies& read) {
  BodyReader(map, operation, method, path, BodyReader::Values::All).read_request(head.request, read);
}

void read_response_body(OperationsMap& map, Operation& operation, HttpMethod method, std::string_view path,
                        const ExchangeHead& head, ReadBodies& read) {
  if (head.response) BodyReader(map, operation, method, path, BodyReader::Values::All).read_response(head, read);
}

void warn_of_bodies(OperationsMap& map, Operation& operation, HttpMethod method, std::string_view path,
                    const ExchangeHead& head) {
  BodyReader reader(map, operation, method, path, BodyReader::Values::None);
  ReadBodies read;
  read_with(reader, head, read);
}

}  // namespace varnitel
