// Bodies still in their Content-Encoding are undone before they are
// checked, in every path alike: a layer is undone only when its bytes are
// what the coding says (gzip's magic bytes, a zlib or raw deflate stream
// that inflates), so a body a client has already decoded passes as it is.
// Decoded output is bounded: past the bound the body is recorded as absent,
// which the read on arrival says (arrival.cc). Tested by
// tests/cpp/recorders/recorders_coding_test.cc.

#include <zlib.h>

#include <algorithm>  // std::min, std::max
#include <climits>    // UINT_MAX
#include <string>     // std::string

#include "multipart/multipart.h"  // trim_white_space
#include "openapi/recorders/recording.h"

namespace varnitel {
namespace {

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

}  // namespace varnitel
