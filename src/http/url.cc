// The basic URL parser of the WHATWG URL Standard as a state machine over
// bytes: every delimiter is ASCII and every non-ASCII code point ends up
// percent-encoded byte by byte, so working on the UTF-8 form is exact once
// invalid sequences have been replaced by U+FFFD. Hosts are in url_host.cc.
#include "http/url.h"

#include <algorithm>  // std::any_of, std::min
#include <array>      // std::array
#include <cstddef>    // std::ptrdiff_t

#include "support/utf8.h"

namespace varnitel {

namespace {

std::unexpected<UrlError> fail(const char* message) { return std::unexpected(UrlError{message}); }

constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of a "%XX" escape at `text[i]`, or -1.
int escaped_byte(std::string_view text, std::size_t i) noexcept {
  // `i` must lie inside `text`. Two more bytes have to follow, so a final "%4" is no escape, while
  // "%41" gives 4 * 16 + 1 = 65.
  if (text[i] != '%' || text.size() - i < 3) return -1;
  int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Takes an int so that the parser can pass kEof, which is in neither range.
bool is_alpha(int c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// A percent-encode set: C0 controls and everything above U+007E always, plus
// the listed ASCII characters. Each set builds on the one before it.
struct EncodeSet {
  std::array<bool, 128> ascii{};

  constexpr explicit EncodeSet(std::string_view extra) {
    for (int c = 0; c < 0x20; ++c) ascii[c] = true;
    ascii[0x7F] = true;
    add(extra);
  }
  constexpr EncodeSet(const EncodeSet& base, std::string_view extra) : ascii(base.ascii) { add(extra); }
  constexpr void add(std::string_view extra) {
    for (char c : extra) ascii[static_cast<unsigned char>(c)] = true;
  }
  // The test for 0x80 comes first because the table has only 128 places.
  bool contains(unsigned char b) const noexcept { return b >= 0x80 || ascii[b]; }
};

// "%" is in none of these sets, so an escape already present in the input is kept and not encoded
// a second time.
constexpr EncodeSet kC0ControlSet("");
constexpr EncodeSet kFragmentSet(kC0ControlSet, " \"<>`");
constexpr EncodeSet kQuerySet(kC0ControlSet, " \"#<>");
constexpr EncodeSet kSpecialQuerySet(kQuerySet, "'");
constexpr EncodeSet kPathSet(kQuerySet, "?^`{}");
constexpr EncodeSet kUserinfoSet(kPathSet, "/:;=@[\\]^|");

void append_encoded(std::string& out, char c, const EncodeSet& set) {
  auto b = static_cast<unsigned char>(c);
  if (set.contains(b)) {
    // Works on one byte of UTF-8 at a time: "é" is 0xC3 0xA9 and comes out as "%C3%A9".
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  } else {
    out += c;
  }
}

// Also serves is_special_scheme as the list of special schemes; "file" has no default port and is
// named there separately.
std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) noexcept {
  return scheme == "file" || default_port(scheme).has_value();
}

bool is_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// The letter must stand alone as a segment: "C:/x" and "C|" count, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_percent_2e(std::string_view s) noexcept {
  return s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E');
}

bool is_single_dot_segment(std::string_view s) noexcept { return s == "." || is_percent_2e(s); }

// Each dot may be written as "%2e", so the length tells which spellings are possible: two plain
// dots, one of each in either order, or two escapes.
bool is_double_dot_segment(std::string_view s) noexcept {
  switch (s.size()) {
    case 2: return s == "..";
    case 4: return (s[0] == '.' && is_percent_2e(s.substr(1))) || (is_percent_2e(s.substr(0, 3)) && s[3] == '.');
    case 6: return is_percent_2e(s.substr(0, 3)) && is_percent_2e(s.substr(3));
    default: return false;
  }
}

// A list path is kept serialised: "/" before every segment. Segments never
// hold "/", which always ends a segment.
std::string_view first_segment(std::string_view path) noexcept {
  if (path.empty() || path[0] != '/') return {};
  path.remove_prefix(1);
  return path.substr(0, path.find('/'));
}

// Removes the last segment: "/a/b" becomes "/a", and "/a" becomes empty. A file path that is just
// a drive, such as "/C:", stays, so ".." cannot climb above the drive.
void shorten_path(Url& url) {
  std::string& path = url.path;
  if (url.scheme == "file" && path.size() == 3 && path[0] == '/' &&
      is_normalized_windows_drive_letter(std::string_view(path).substr(1)))
    return;
  std::size_t slash = path.rfind('/');
  path.erase(slash == std::string::npos ? 0 : slash);
}

// Strips leading and trailing C0 controls and spaces, drops tabs and
// newlines, and replaces invalid UTF-8; copies only when something changes.
std::string_view preprocess(std::string_view input, std::string& storage) {
  // The returned view points into the caller's text or into `storage`, so both must outlive it.
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  input = input.substr(begin, end - begin);
  auto tab_or_newline = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
  if (std::any_of(input.begin(), input.end(), tab_or_newline)) {
    storage.reserve(input.size());
    for (char c : input)
      if (!tab_or_newline(c)) storage += c;
    input = storage;
  }
  if (!is_valid_utf8(input)) {
    storage = utf8_lossy(input);
    input = storage;
  }
  return input;
}

// The states of parse_url's loop, each given one byte or kEof at a time. A state that leaves its
// byte to the next one steps `p` back, which cancels the loop's increment.
enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Bytes are read as 0 to 255, so no byte of the input can be taken for the end.
constexpr int kEof = -1;

}  // namespace

bool Url::is_special() const noexcept { return is_special_scheme(scheme); }

std::string Url::serialize() const {
  std::string out;
  // The 16 spare bytes cover the separators and a five-digit port, which come to at most 13.
  out.reserve(scheme.size() + username.size() + password.size() + (host ? host->size() : 0) +
              path.size() + (query ? query->size() : 0) + (fragment ? fragment->size() : 0) + 16);
  out += scheme;
  out += ':';
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out += ':';
        out += password;
      }
      out += '@';
    }
    out += *host;
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  } else if (!opaque_path && path.starts_with("//")) {
    // Without the "/." the first segment would read back as a host.
    out += "/.";
  }
  out += path;
  // An empty query still writes its "?", so "/a?" and "/a" stay different; the fragment is treated
  // alike.
  if (query) {
    out += '?';
    out += *query;
  }
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

namespace {

bool is_plain_host_byte(char c) noexcept { return (c >= 'a' && c <= 'z') || is_digit(c) || c == '-'; }

// A label the domain parser leaves as it is: not empty and not Punycode.
bool is_plain_label(std::string_view label) noexcept {
  return !label.empty() && !(label.size() >= 4 && label.substr(0, 4) == "xn--");
}

// Path bytes kept as they are: outside the path percent-encode set, and
// neither "%" (so no "%2e" dot segment) nor "\\" (a slash in special URLs).
bool is_plain_path_byte(char c) noexcept {
  return c != '%' && c != '\\' && !kPathSet.contains(static_cast<unsigned char>(c));
}

}  // namespace

bool is_plain_url_path(std::string_view path) noexcept {
  if (!path.starts_with('/')) return false;
  // Every byte is tested, and every "/." noted, without a branch a byte: a
  // path is nearly always plain and holds no dot segment, which only "/."
  // can begin. Only one that holds a "/." is walked segment by segment.
  bool plain = true, dot_after_slash = false;
  char previous = '/';
  for (std::size_t at = 1; at < path.size(); ++at) {
    const char c = path[at];
    plain &= (c == '/') | is_plain_path_byte(c);
    // `previous` starts as the leading "/", so "/.x" is noted at its first byte, while "/a.b" is
    // not noted at all.
    dot_after_slash |= (previous == '/') & (c == '.');
    previous = c;
  }
  if (!plain) return false;
  if (!dot_after_slash) return true;
  // A "/." alone proves nothing: "/.x/a" is plain, "/./a" is not. The walk also stops at the end
  // of the path, so that the last segment is checked.
  std::size_t segment_begin = 1;
  for (std::size_t at = 1;; ++at) {
    if (at == path.size() || path[at] == '/') {
      std::string_view segment = path.substr(segment_begin, at - segment_begin);
      if (segment == "." || segment == "..") return false;
      if (at == path.size()) return true;
      segment_begin = at + 1;
    } else if (!is_plain_path_byte(path[at])) {
      return false;
    }
  }
}

namespace {

// Query bytes kept as they are in a special URL.
bool is_plain_query_byte(char c) noexcept { return !kSpecialQuerySet.contains(static_cast<unsigned char>(c)); }

// What clients send nearly always, read in one pass: "http://" or
// "https://", a lower-case host of plain labels whose last starts with a
// letter (so neither an IPv4 address nor a domain for IDNA), an optional
// port, a path without dot segments, an optional query, no fragment.
// False, `url` untouched, for any other text: the full parser reads it.
// The text is checked whole before `url` is written.
bool parse_plain_http_url(std::string_view input, Url& url) {
  const bool https = input.starts_with("https://");
  if (!https && !input.starts_with("http://")) return false;
  const std::size_t host_begin = https ? 8 : 7;
  std::size_t at = host_begin, label_begin = at;
  // "@" and "#" do not end the host here; they fail the plain-byte test, which leaves such texts
  // to the full parser.
  for (; at < input.size() && input[at] != '/' && input[at] != '?' && input[at] != ':'; ++at) {
    if (input[at] == '.') {
      if (!is_plain_label(input.substr(label_begin, at - label_begin))) return false;
      label_begin = at + 1;
    } else if (!is_plain_host_byte(input[at])) {
      return false;
    }
  }
  std::string_view last_label = input.substr(label_begin, at - label_begin);
  // An empty last label, as in "h.", is refused here too.
  if (!is_plain_label(last_label) || !(last_label[0] >= 'a' && last_label[0] <= 'z')) return false;
  const std::size_t host_end = at;

  std::optional<std::uint16_t> port;
  if (at < input.size() && input[at] == ':') {
    std::uint32_t number = 0;
    const std::size_t digits_begin = ++at;
    for (; at < input.size() && is_digit(input[at]); ++at) {
      number = number * 10 + static_cast<std::uint32_t>(input[at] - '0');
      // Checked after every digit, so `number` never exceeds 655359 and cannot wrap.
      if (number > 65535) return false;
    }
    // A colon without digits goes to the full parser, which accepts it as no port.
    if (at == digits_begin) return false;
    // The scheme's default port is left out, as the full parser does, so both spellings give the
    // same Url.
    if (number != (https ? 443u : 80u)) port = static_cast<std::uint16_t>(number);
  }

  const std::size_t path_begin = at;
  if (at < input.size() && input[at] == '/') {
    // Without a "?" the path runs to the end of the text. A "#" is in the path set, so a fragment
    // makes the path test fail.
    at = std::min(input.find('?', at), input.size());
    if (!is_plain_url_path(input.substr(path_begin, at - path_begin))) return false;
  } else if (at < input.size() && input[at] != '?') {
    return false;
  }
  const std::size_t path_end = at;
  if (at < input.size())  // at the "?"
    for (char c : input.substr(at + 1))
      if (!is_plain_query_byte(c)) return false;

  // Only the scheme, host, port, path and query are written, so `url` should arrive freshly
  // constructed.
  url.scheme.assign(https ? "https" : "http");
  url.host.emplace(input.substr(host_begin, host_end - host_begin));
  url.port = port;
  if (path_end == path_begin)
    url.path.assign("/");
  else
    url.path.assign(input.substr(path_begin, path_end - path_begin));
  if (at < input.size()) url.query.emplace(input.substr(at + 1));
  return true;
}

}  // namespace

// Without a base the plain reader is tried first, on the raw text: any byte that preprocess would
// strip or replace fails its checks. Otherwise a state machine fills `url` as it reads, and an
// error returns at once, so a half-filled Url never reaches the caller. `base` is only read during
// the call.
std::expected<Url, UrlError> parse_url(std::string_view raw, const Url* base) {
  if (base == nullptr) {
    Url plain;
    if (parse_plain_http_url(raw, plain)) return plain;
  }
  // Has to live as long as `input`, which may be a view of it.
  std::string storage;
  const std::string_view input = preprocess(raw, storage);
  // Signed because `p` goes down to -1 when reading starts again from the first byte.
  const auto n = static_cast<std::ptrdiff_t>(input.size());

  Url url;
  bool special = false;
  State state = State::SchemeStart;
  std::string segment;      // the path segment being read, already encoded
  // Later states cut their text out of `input` from here, so each move into them sets it first,
  // except Authority's move to Host, which keeps it.
  std::ptrdiff_t mark = 0;  // where the authority, host or file host text began
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  std::uint32_t port = 0;
  bool port_seen = false;

  auto set_scheme_from_base = [&] {
    url.scheme = base->scheme;
    special = is_special_scheme(url.scheme);
  };
  auto copy_base_authority = [&] {
    url.username = base->username;
    url.password = base->password;
    url.host = base->host;
    url.port = base->port;
  };

  // Runs one round past the last byte, with `c` as kEof, so that each state can finish the text it
  // holds.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(input[p]) : kEof;
    auto next_is = [&](char x) { return p + 1 < n && input[p + 1] == x; };
    auto ends_authority = [&] {
      // A backslash counts as a slash only in special schemes; elsewhere it is ordinary text.
      return c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\');
    };

    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;

      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') break;
        if (c == ':') {
          url.scheme.assign(input.substr(0, static_cast<std::size_t>(p)));
          for (char& ch : url.scheme)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + ('a' - 'A'));
          special = is_special_scheme(url.scheme);
          if (url.scheme == "file") {
            // The slashes are not checked here; File and the states after it take any number of
            // them.
            state = State::File;
          } else if (special && base != nullptr && base->scheme == url.scheme) {
            // With a base of the same scheme, "http:x" is a relative path. Without one the next
            // branch applies, and "x" is the host.
            state = State::SpecialRelativeOrAuthority;
          } else if (special) {
            state = State::SpecialAuthoritySlashes;
          } else if (next_is('/')) {
            state = State::PathOrAuthority;
            // Skips the slash just seen, so PathOrAuthority looks at what follows it.
            ++p;
          } else {
            url.opaque_path = true;
            state = State::OpaquePath;
          }
        } else {
          // Not a scheme after all: read everything again as relative.
          state = State::NoScheme;
          // The increment brings `p` back to 0. A text that ends before any colon, such as "pets",
          // also comes this way, as kEof is not a scheme character.
          p = -1;
        }
        break;

      case State::NoScheme:
        if (base == nullptr) return fail("relative URL without a base");
        // An opaque path has no segments to resolve against, so only a fragment can be added to
        // such a base.
        if (base->opaque_path) {
          if (c != '#') return fail("relative URL with a cannot-be-a-base base");
          set_scheme_from_base();
          url.path = base->path;
          url.opaque_path = true;
          url.query = base->query;
          url.fragment.emplace();
          state = State::Fragment;
        } else {
          state = base->scheme == "file" ? State::File : State::Relative;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && next_is('/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
          // The authority starts after this second slash.
          mark = p + 1;
        } else {
          // The slash already passed is not lost, since Path writes "/" before every segment:
          // "foo:/x" gets the path "/x".
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        // NoScheme does not set the scheme on the way here, and the backslash test below needs
        // `special`.
        set_scheme_from_base();
        if (c == '/' || (special && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          // At the end of the input nothing more is changed, so an empty reference gives the base
          // without its fragment.
          copy_base_authority();
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            // A new path drops the base's query and last segment: "c" against "/a/b?q" gives
            // "/a/c".
            url.query.reset();
            shorten_path(url);
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
          mark = p + 1;
        } else {
          // Only the authority is inherited; the path stays empty, so "/x" replaces the base's
          // whole path.
          copy_base_authority();
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && next_is('/')) ++p;
        else --p;
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          // The end of the input lands here too, and Host then reports the empty host.
          mark = p;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // Only the last "@" ends the credentials; earlier ones are data.
          if (at_sign_seen) (password_token_seen ? url.password : url.username) += "%40";
          at_sign_seen = true;
          // Encodes the text since the last "@". For "u:p@q@h" the first "@" gives user "u" and
          // password "p"; the second appends "%40" and "q", so the password is "p%40q".
          for (std::ptrdiff_t i = mark; i < p; ++i) {
            char ch = input[i];
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username, ch, kUserinfoSet);
          }
          mark = p + 1;
        } else if (ends_authority()) {
          // Credentials must be followed by a host, whatever the scheme.
          if (at_sign_seen && mark == p) return fail("empty host");
          // Read the text after the credentials again as the host.
          p = mark - 1;
          state = State::Host;
        }
        break;

      case State::Host: {
        auto text = input.substr(static_cast<std::size_t>(mark), static_cast<std::size_t>(p - mark));
        // Inside brackets a colon belongs to an IPv6 address: in "[::1]:80" only the last one
        // starts the port.
        if (c == ':' && !inside_brackets) {
          if (text.empty()) return fail("empty host");
          auto host = parse_url_host(text, !special);
          if (!host) return std::unexpected(host.error());
          url.host = std::move(*host);
          state = State::Port;
        } else if (ends_authority()) {
          // Leaves the delimiter for PathStart, which decides by it between path, query and
          // fragment.
          --p;
          if (special && text.empty()) return fail("empty host");
          auto host = parse_url_host(text, !special);
          if (!host) return std::unexpected(host.error());
          url.host = std::move(*host);
          state = State::PathStart;
        } else if (c == '[') {
          inside_brackets = true;
        } else if (c == ']') {
          inside_brackets = false;
        }
        break;
      }

      case State::Port:
        if (is_digit(c)) {
          // Stays at 65536 once past the range, so a long run of digits cannot wrap round to a
          // valid port.
          port = std::min<std::uint32_t>(port * 10 + static_cast<std::uint32_t>(c - '0'), 65536);
          port_seen = true;
        } else if (ends_authority()) {
          if (port_seen) {
            if (port > 65535) return fail("invalid port number");
            // A scheme without a default never compares equal, so its port is kept. No digits at
            // all leaves the port unset.
            if (default_port(url.scheme) != port) url.port = static_cast<std::uint16_t>(port);
          }
          state = State::PathStart;
          --p;
        } else {
          return fail("invalid port number");
        }
        break;

      case State::File:
        // Set again because NoScheme enters this state directly when the base is a file URL.
        url.scheme = "file";
        special = true;
        // A file URL has a host even when none is written, so that serialize puts "//" after the
        // scheme.
        url.host.emplace();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base != nullptr && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            // A drive letter starts the path afresh rather than resolving.
            if (!starts_with_windows_drive_letter(input.substr(static_cast<std::size_t>(p))))
              shorten_path(url);
            else
              url.path.clear();
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
          mark = p + 1;
        } else {
          if (base != nullptr && base->scheme == "file") {
            // A path from the root stays on the base's drive: "/x" against "/C:/a" gives "/C:/x",
            // unless the text names a drive of its own.
            url.host = base->host;
            std::string_view base_drive = first_segment(base->path);
            if (!starts_with_windows_drive_letter(input.substr(static_cast<std::size_t>(p))) &&
                is_normalized_windows_drive_letter(base_drive)) {
              url.path += '/';
              url.path += base_drive;
            }
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          auto text = input.substr(static_cast<std::size_t>(mark), static_cast<std::size_t>(p - mark));
          // The delimiter is read again by the next state in all three cases below.
          --p;
          if (is_windows_drive_letter(text)) {
            // "file://C:/x" is a drive letter, not a host: it becomes the
            // first path segment.
            segment.assign(text);
            // Path continues with `segment` already filled, and the delimiter read next completes
            // it.
            state = State::Path;
          } else if (text.empty()) {
            url.host.emplace();
            state = State::PathStart;
          } else {
            auto host = parse_url_host(text, false);
            if (!host) return std::unexpected(host.error());
            // "localhost" means the same as no host in a file URL, so both are stored as an empty
            // one.
            if (*host == "localhost") host->clear();
            url.host = std::move(*host);
            state = State::PathStart;
          }
        }
        break;

      case State::PathStart:
        // A special URL goes to Path even at the end or at "?", so its path is at least "/". Any
        // other scheme can keep an empty path.
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path: {
        const bool slash = c == '/' || (special && c == '\\');
        // Bytes gather in `segment` until a delimiter, because a dot segment can only be
        // recognised whole.
        if (!(slash || c == kEof || c == '?' || c == '#')) {
          append_encoded(segment, static_cast<char>(c), kPathSet);
          break;
        }
        if (is_double_dot_segment(segment)) {
          // With a slash following, the next segment adds its own "/": "/a/b/../c" gives "/a/c".
          // At the end it is written here, so "/a/b/.." gives "/a/".
          shorten_path(url);
          if (!slash) url.path += '/';
        } else if (is_single_dot_segment(segment)) {
          if (!slash) url.path += '/';
        } else {
          // Only a first segment can be a drive letter; "C|" is normalised to "C:", the form
          // shorten_path protects.
          if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(segment)) segment[1] = ':';
          // An empty segment is kept as well, which preserves the final slash of "/a/".
          url.path += '/';
          url.path += segment;
        }
        // The next segment starts in the same string, so it has to be empty whichever branch ran.
        segment.clear();
        if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        }
        break;
      }

      case State::OpaquePath:
        if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c == ' ') {
          // Encoded before "?" or "#" so that the space cannot end up
          // trailing the whole URL, where a second parse would strip it.
          url.path += next_is('?') || next_is('#') ? "%20" : " ";
        } else if (c != kEof) {
          // Only controls and bytes outside ASCII are encoded, since an opaque path is not split
          // into segments.
          append_encoded(url.path, static_cast<char>(c), kC0ControlSet);
        }
        break;

      case State::Query:
        if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != kEof) {
          // A special scheme encodes "'" as well.
          append_encoded(*url.query, static_cast<char>(c), special ? kSpecialQuerySet : kQuerySet);
        }
        break;

      case State::Fragment:
        if (c != kEof) append_encoded(*url.fragment, static_cast<char>(c), kFragmentSet);
        break;
    }
    // After a step back at the end, `p` is n - 1, so the loop goes on and the new state also
    // receives kEof.
    if (p >= n) break;
  }
  return url;
}

std::string percent_decode(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A malformed escape is copied as it stands. Decoding happens once, so "%2541" gives "%41".
    // The result may be invalid UTF-8, which is not repaired here.
    if (int byte = escaped_byte(text, i); byte >= 0) {
      out += static_cast<char>(byte);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

std::string decode_form_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Tested on the raw text, so "+" becomes a space while "%2B" still gives a plus sign.
    if (c == '+') {
      out += ' ';
    } else if (int byte = escaped_byte(text, i); byte >= 0) {
      out += static_cast<char>(byte);
      i += 2;
    } else {
      out += c;
    }
  }
  // Checked only after decoding everything, because one character may be spread over several
  // escapes, as in "%C3%A9".
  if (!is_valid_utf8(out)) out = utf8_lossy(out);
  return out;
}

}  // namespace

// Keeps repeated names, in order. "a=1&&b&=2" gives ("a", "1"), ("b", "") and ("", "2"): empty
// sequences are skipped, but an empty name or value is not.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    std::string_view sequence = text.substr(0, amp);
    text.remove_prefix(amp == std::string_view::npos ? text.size() : amp + 1);
    if (sequence.empty()) continue;
    // Only the first "=" separates, so "a=b=c" has the value "b=c". Splitting comes before
    // decoding, so an escaped "&" or "=" stays data.
    std::size_t eq = sequence.find('=');
    std::string_view name = sequence.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : sequence.substr(eq + 1);
    pairs.emplace_back(decode_form_component(name), decode_form_component(value));
  }
  return pairs;
}

}  // namespace varnitel
