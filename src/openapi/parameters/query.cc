// Query strings: one pass over the query per request, decoding each key and
// value as application/x-www-form-urlencoded (WHATWG URL Standard, section
// 5.1). Keys keep the order of their first appearance, so everything read
// from them later (dotted keys above all) comes out in query order on every
// run. Tested by tests/cpp/recorders/query_parse_test.cc.

#include <unordered_map>  // std::unordered_map

#include "http/url.h"
#include "openapi/parameters/query.h"
#include "support/seeded_hash.h"
#include "support/utf8.h"

namespace varnitel {
namespace {

struct SeededHash {
  using is_transparent = void;
  HashSeed seed;
  std::size_t operator()(std::string_view s) const noexcept { return table_hash(seed, s); }
};

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

class QueryKeyIndex::Table {
 public:
  Table() : map_(0, SeededHash{fresh_hash_seed()}) {}
  std::unordered_map<std::string, std::size_t, SeededHash, std::equal_to<>> map_;
};

QueryKeyIndex::QueryKeyIndex() = default;
QueryKeyIndex::QueryKeyIndex(QueryKeyIndex&&) noexcept = default;
QueryKeyIndex& QueryKeyIndex::operator=(QueryKeyIndex&&) noexcept = default;
QueryKeyIndex::~QueryKeyIndex() = default;

void QueryKeyIndex::clear() {
  if (table_) table_->map_.clear();
  table_.reset();
}

std::optional<std::size_t> QueryKeyIndex::find_hashed(std::string_view key) const {
  auto it = table_->map_.find(key);
  if (it == table_->map_.end()) return std::nullopt;
  return it->second;
}

void QueryKeyIndex::insert_hashed(std::string_view key, std::size_t position) {
  if (!table_) table_ = std::make_unique<Table>();
  table_->map_.emplace(std::string(key), position);
}

// The dotted keys by their first segment (up to the first '.'): each key is
// hashed once, whatever its length or count of dots.
class QueryValues::DottedIndex {
 public:
  explicit DottedIndex(std::span<const Entry> entries) : map_(0, SeededHash{fresh_hash_seed()}) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::string_view key = entries[i].key;
      if (std::size_t dot = key.find('.'); dot != std::string_view::npos) map_[key.substr(0, dot)].push_back(i);
    }
  }
  std::span<const std::size_t> with_first_segment(std::string_view segment) const {
    auto it = map_.find(segment);
    return it == map_.end() ? std::span<const std::size_t>() : std::span<const std::size_t>(it->second);
  }

 private:
  // Views into the keys of the table that built it, which drops it on any change.
  std::unordered_map<std::string_view, std::vector<std::size_t>, SeededHash, std::equal_to<>> map_;
};

std::vector<std::size_t> QueryValues::dotted_under(std::string_view prefix) const {
  if (!dotted_) dotted_ = std::make_shared<const DottedIndex>(entries_);
  std::vector<std::size_t> found;
  // Keys under a prefix share its first segment; a prefix that holds a dot
  // itself is told from the others by its whole text.
  for (std::size_t at : dotted_->with_first_segment(prefix.substr(0, prefix.find('.')))) {
    std::string_view key = entries_[at].key;
    if (key.size() > prefix.size() + 1 && key.starts_with(prefix) && key[prefix.size()] == '.') found.push_back(at);
  }
  return found;
}

void RequestValues::clear() {
  values.clear();
  deep_object.clear();
  cookies.clear();
  form.clear();
  multipart_form = false;
}

const std::vector<std::string>* QueryValues::find(std::string_view key) const {
  auto at = index_.find(entries_, key);
  return at ? &entries_[*at].values : nullptr;
}

void QueryValues::append(std::string_view key, std::string value) {
  dotted_.reset();
  if (auto at = index_.find(entries_, key)) {
    entries_[*at].values.push_back(std::move(value));
    return;
  }
  Entry& entry = entries_.emplace_back();
  entry.key = key;
  entry.values.push_back(std::move(value));
  index_.added(entries_, key);
}

void QueryValues::clear() {
  dotted_.reset();
  entries_.clear();
  index_.clear();
}

const QueryValues* DeepObjectValues::find(std::string_view base) const {
  auto at = index_.find(entries_, base);
  return at ? &entries_[*at].members : nullptr;
}

void DeepObjectValues::append(std::string_view base, std::string_view sub, std::string value) {
  auto at = index_.find(entries_, base);
  if (!at) {
    entries_.emplace_back().base = base;
    index_.added(entries_, base);
    at = entries_.size() - 1;
  }
  entries_[*at].members.append(sub, std::move(value));
}

void DeepObjectValues::clear() {
  entries_.clear();
  index_.clear();
}

void append_form_decoded(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    int high, low;
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && (high = hex_value(text[i + 1])) >= 0 &&
               (low = hex_value(text[i + 2])) >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  std::string_view added(out.data() + start, out.size() - start);
  if (is_valid_utf8(added)) return;
  std::string fixed = utf8_lossy(added);
  out.resize(start);
  out.append(fixed);
}

std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_form_decoded(out, text);
  return out;
}

void parse_query(RequestValues& maps, std::string_view query, bool deep_object) {
  std::string key;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    key.clear();
    append_form_decoded(key, piece.substr(0, eq));
    std::string value =
        eq == std::string_view::npos ? std::string() : form_decode(piece.substr(eq + 1));
    if (deep_object) {
      std::size_t open = key.find('[');
      if (open != std::string::npos && open > 0 && key.size() > open + 2 && key.back() == ']')
        maps.deep_object.append(std::string_view(key).substr(0, open),
                                std::string_view(key).substr(open + 1, key.size() - open - 2), value);
    }
    maps.values.append(key, std::move(value));
  }
}

void parse_query(RequestValues& maps, const Url& url, bool deep_object) {
  if (url.query) parse_query(maps, *url.query, deep_object);
}

}  // namespace varnitel
