// Bodies still in their Content-Encoding are undone before they are
// checked, in every path alike: a layer is undone only when its bytes are
// what the coding says (gzip's magic bytes, a zlib or raw deflate stream
// that inflates), so a body a client has already decoded passes as it is.
// Decoded output is bounded: past the bound the body is recorded as absent.
// What a body loses here, or what its records cannot read, is said once per
// operation and cause. Tested by tests/cpp/recorders/recorders_coding_test.cc.

#include <zlib.h>

#include <algorithm>  // std::min, std::max
#include <climits>    // UINT_MAX
#include <string>     // std::string

#include "multipart/multipart.h"  // trim_white_space
#include "openapi/recorders/open_interaction.h"  // kOpenBodyLimit
#include "openapi/recorders/recording.h"
#include "support/bounded_text.h"

namespace varnitel {
namespace {

// More layers than this, held by the bytes, are refused: each one may
// inflate to the bound.
constexpr std::size_t kMaxCodingLayers = 4;

bool ascii_iequal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool gzip_magic(std::string_view bytes) noexcept {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

// RFC 1950's header: method 8, a window of at most 32 KiB, the check bits.
bool zlib_header(std::string_view bytes) noexcept {
  if (bytes.size() < 2) return false;
  unsigned cmf = static_cast<unsigned char>(bytes[0]), flg = static_cast<unsigned char>(bytes[1]);
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

enum class Inflated : std::uint8_t { Done, Failed, TooLarge };

enum class Stream : std::uint8_t { Gzip, Zlib, RawWhole };

// Inflates `in` into `out`, at most `limit` bytes. Gzip: members follow one
// another; bytes after the last are ignored, as the usual decoders do. Zlib:
// bytes after the stream are ignored. RawWhole: the stream must end exactly
// at the input's end, which is what tells raw deflate from other bytes.
Inflated inflate_into(std::string_view in, Stream kind, std::size_t limit, std::string& out) {
  z_stream stream{};
  const int window = kind == Stream::Gzip ? 15 + 16 : kind == Stream::Zlib ? 15 : -15;
  if (inflateInit2(&stream, window) != Z_OK) return Inflated::Failed;
  struct End {
    z_stream& stream;
    ~End() { inflateEnd(&stream); }
  } end{stream};
  const auto* next = reinterpret_cast<const unsigned char*>(in.data());
  std::size_t left = in.size();
  std::size_t produced = 0;
  out.clear();
  for (;;) {
    if (produced == out.size()) {
      // One byte past the bound tells a body of exactly `limit` bytes from
      // a larger one. Growing leaves the new bytes untouched, so a body
      // stopped at the bound holds no more memory than it wrote.
      if (out.size() > limit) return Inflated::TooLarge;
      std::size_t grown = std::min(limit + 1, std::max({out.size() * 2, in.size() * 4, std::size_t{16} << 10}));
      out.resize_and_overwrite(grown, [](char*, std::size_t size) { return size; });
    }
    stream.next_in = const_cast<unsigned char*>(next);
    stream.avail_in = static_cast<unsigned>(std::min<std::size_t>(left, UINT_MAX));
    stream.next_out = reinterpret_cast<unsigned char*>(out.data() + produced);
    stream.avail_out = static_cast<unsigned>(std::min<std::size_t>(out.size() - produced, UINT_MAX));
    const unsigned given_in = stream.avail_in, given_out = stream.avail_out;
    int status = inflate(&stream, Z_NO_FLUSH);
    next += given_in - stream.avail_in;
    left -= given_in - stream.avail_in;
    produced += given_out - stream.avail_out;
    if (status == Z_STREAM_END) {
      if (kind == Stream::Gzip && gzip_magic(std::string_view(reinterpret_cast<const char*>(next), left))) {
        if (inflateReset(&stream) != Z_OK) return Inflated::Failed;
        continue;
      }
      if (kind == Stream::RawWhole && left != 0) return Inflated::Failed;
      break;
    }
    if (status == Z_OK) continue;
    // No progress: a stream cut short when the input is spent, more room
    // needed when the output is full.
    if (status == Z_BUF_ERROR && produced == out.size()) continue;
    return Inflated::Failed;
  }
  if (produced > limit) return Inflated::TooLarge;
  out.resize(produced);
  return Inflated::Done;
}

enum class Coding : std::uint8_t { None, Gzip, Deflate, Other };

// Whether the bytes hold a layer of `coding`, as the decoding below tells
// one: gzip's magic bytes, or a deflate stream that inflates (raw deflate
// shows itself only at its end, so the stream is inflated, within `limit`).
bool layer_held(std::string_view bytes, Coding coding, std::size_t limit) {
  if (coding == Coding::Gzip) return gzip_magic(bytes);
  std::string out;
  if (zlib_header(bytes) && inflate_into(bytes, Stream::Zlib, limit, out) != Inflated::Failed) return true;
  return inflate_into(bytes, Stream::RawWhole, limit, out) != Inflated::Failed;
}

Coding coding_of(std::string_view name) noexcept {
  if (name.empty() || ascii_iequal(name, "identity")) return Coding::None;
  if (ascii_iequal(name, "gzip") || ascii_iequal(name, "x-gzip")) return Coding::Gzip;
  if (ascii_iequal(name, "deflate")) return Coding::Deflate;
  return Coding::Other;
}

}  // namespace

ContentDecoding decode_content(std::string_view content_encoding, std::string_view body, std::size_t limit) {
  ContentDecoding result;
  std::string_view current = body;
  std::string_view rest = content_encoding;
  // Codings are listed in the order they were applied: undone from the last.
  auto next_coding = [&rest] {
    std::size_t comma = rest.rfind(',');
    std::string_view name = trim_white_space(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    return name;
  };
  std::size_t undone = 0;
  while (!rest.empty()) {
    std::string_view name = next_coding();
    Coding coding = coding_of(name);
    if (coding == Coding::None) continue;
    result.coding = name;
    if (coding == Coding::Other) {
      result.outcome = ContentDecoding::Outcome::Unsupported;
      result.body.clear();
      return result;
    }
    // Only a layer the bytes still hold counts against the limit, so a body
    // the client decoded passes whatever the header lists; the refusal
    // names the whole list.
    if (undone == kMaxCodingLayers) {
      if (!layer_held(current, coding, limit)) break;
      result.coding = trim_white_space(content_encoding);
      result.outcome = ContentDecoding::Outcome::TooManyLayers;
      result.body.clear();
      return result;
    }
    ++undone;
    std::string out;
    Inflated inflated = Inflated::Failed;
    if (coding == Coding::Gzip) {
      if (!gzip_magic(current)) break;  // decoded already
      inflated = inflate_into(current, Stream::Gzip, limit, out);
      if (inflated == Inflated::Failed) {
        result.outcome = ContentDecoding::Outcome::Corrupt;
        result.body.clear();
        return result;
      }
    } else {
      if (zlib_header(current)) inflated = inflate_into(current, Stream::Zlib, limit, out);
      if (inflated == Inflated::Failed) inflated = inflate_into(current, Stream::RawWhole, limit, out);
      if (inflated == Inflated::Failed) break;  // no deflate stream: decoded already
    }
    if (inflated == Inflated::TooLarge) {
      result.outcome = ContentDecoding::Outcome::TooLarge;
      result.body.clear();
      return result;
    }
    result.body = std::move(out);
    current = result.body;
    result.outcome = ContentDecoding::Outcome::Decoded;
  }
  result.coding = {};
  return result;
}

// --- the bodies of one interaction ----------------------------------------------

namespace {

std::string side_name(bool request) { return request ? "request" : "response"; }

}  // namespace

InteractionBodies::InteractionBodies(OperationsMap& map, HttpMethod method, std::string_view path)
    : map_(map), method_(method), path_(path) {}

const std::string& InteractionBodies::operation_name() {
  if (name_.empty()) name_ = method_and_path(method_, path_);
  return name_;
}

std::optional<std::string_view> InteractionBodies::decoded(std::string_view encoding, std::string_view body,
                                                           bool request, std::string& storage) {
  ContentDecoding decoding = decode_content(encoding, body, kOpenBodyLimit);
  switch (decoding.outcome) {
    case ContentDecoding::Outcome::AsIs: return body;
    case ContentDecoding::Outcome::Decoded: storage = std::move(decoding.body); return std::string_view(storage);
    case ContentDecoding::Outcome::TooLarge: warn_oversize(request, false); return std::nullopt;
    case ContentDecoding::Outcome::Unsupported:
    case ContentDecoding::Outcome::TooManyLayers:
    case ContentDecoding::Outcome::Corrupt: break;
  }
  std::string coding(decoding.coding);
  for (char& c : coding)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string cause = ", which cannot be decoded here";
  if (decoding.outcome == ContentDecoding::Outcome::Corrupt) cause = ", but its bytes do not decode as such";
  if (decoding.outcome == ContentDecoding::Outcome::TooManyLayers)
    cause = ", more layers than the " + std::to_string(kMaxCodingLayers) + " undone here";
  const std::string& name = operation_name();
  coding = bounded_text(coding);
  warn_once(map_, "encoding " + coding + " " + name,
            "The " + side_name(request) + " body of " + name + " has the Content-Encoding \"" + coding + "\"" +
                cause +
                ": the body is recorded as absent and its keywords are not checked (said once for this operation "
                "and encoding)");
  return std::nullopt;
}

void InteractionBodies::warn_oversize(bool request, bool as_read) {
  const std::string& name = operation_name();
  warn_once(map_, "oversize " + name,
            "The " + side_name(request) + " body of " + name + " is larger than 64 MiB" +
                (as_read ? "" : " once decoded") +
                ": it is recorded as absent and its keywords are not checked (said once for this operation)");
}

namespace {

// Only these read the request body: decoding one for nothing is work and,
// for a coding that cannot be undone, a warning of nothing lost.
bool reads_body(const Operation& operation) noexcept {
  for (const Parameter& parameter : operation.parameters)
    if (parameter.body() != nullptr || parameter.location == ParameterLocation::FormData) return true;
  return false;
}

}  // namespace

const RecordedRequest& InteractionBodies::request(const RecordedRequest& request, const Operation& operation) {
  if (!request.body || request.body->empty()) return request;
  auto encoding = get_header(request.headers, "content-encoding");
  if (!encoding || !reads_body(operation)) return request;
  std::string storage;
  auto body = decoded(*encoding, *request.body, true, storage);
  if (body && body->data() == request.body->data()) return request;
  request_.emplace(request);
  if (body)
    request_->body = std::move(storage);
  else
    request_->body.reset();
  return *request_;
}

ResponseView InteractionBodies::response(const RecordedResponse& response, double timestamp) {
  ResponseView view = response_view(response, timestamp);
  if (response.coding == BodyCoding::OverLimit) {
    response_over_limit_ = true;
    view.bodies = this;
  } else if (view.body && !view.body->empty() && response.coding == BodyCoding::AsSent) {
    if (auto encoding = get_header(response.headers, "content-encoding")) {
      response_encoding_ = *encoding;
      view.bodies = this;
    }
  }
  return view;
}

std::optional<std::string_view> InteractionBodies::response_body(std::optional<std::string_view> body) {
  if (response_over_limit_) {
    warn_oversize(false, true);
    return std::nullopt;
  }
  if (!body) return body;
  return decoded(response_encoding_, *body, false, response_body_);
}

void InteractionBodies::say_unread(const Operation& operation, const RecordedRequest& request,
                                   const BodyRead& request_read, const ResponseView* response,
                                   const BodyRead& response_read) {
  auto unreadable = [&](bool is_request, std::optional<std::string_view> type, const BodyRead& read) {
    const std::string& name = operation_name();
    std::string media_type = bounded_text(type ? trim_white_space(*type) : std::string_view());
    warn_once(map_, "unreadable " + side_name(is_request) + " " + name,
              "The " + side_name(is_request) + " body of " + name + " cannot be read as " + media_type + " (" +
                  read.reason + "): it is counted as received, but none of its keywords are checked (said once "
                  "for this operation)");
  };
  if (request_read.state == BodyRead::State::Unreadable)
    unreadable(true, get_header(request.headers, "content-type"), request_read);
  if (response != nullptr && response_read.state == BodyRead::State::Unreadable)
    unreadable(false, response->content_type, response_read);
  if (request_read.state != BodyRead::State::NotMatched || !request.body || request.body->empty()) return;
  // Only an OpenAPI request body names its media types; a Swagger body
  // parameter takes any.
  std::string declared;
  for (const Parameter& parameter : operation.parameters) {
    const BodyParameter* body = parameter.body();
    if (body == nullptr || parameter.shape != ParameterShape::OpenApi) continue;
    declared += declared.empty() ? "" : ", ";
    declared += body->media_type;
  }
  if (declared.empty()) return;
  auto type = get_header(request.headers, "content-type");
  const std::string& name = operation_name();
  std::string sent =
      type ? "sent as " + bounded_text(trim_white_space(*type)) : std::string("sent without a Content-Type");
  warn_once(map_, "undeclared " + name,
            "A request body of " + name + " " + sent + " is of no media type the operation declares (" + declared +
                "): it is checked against nothing (said once for this operation)");
}

}  // namespace varnitel
