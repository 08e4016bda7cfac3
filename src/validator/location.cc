// Location texts, their joins and the cached index locations.

#include "validator/location.h"

#include <array>    // std::array
#include <charconv>  // std::to_chars
#include <cstdlib>  // std::malloc, std::free
#include <cstring>  // std::memcpy
#include <new>      // std::bad_alloc

#include "json/pointer.h"

namespace varnitel {

namespace {

std::size_t append_index(char* out, std::uint64_t index) {
  auto [end, ec] = std::to_chars(out, out + 20, index);
  (void)ec;
  return static_cast<std::size_t>(end - out);
}

}  // namespace

Location::Location(std::string_view text) {
  if (text.empty()) return;
  void* block = std::malloc(sizeof(Rep) + text.size());
  if (block == nullptr) throw std::bad_alloc();
  rep_ = new (block) Rep{{1}, text.size()};
  std::memcpy(reinterpret_cast<char*>(rep_ + 1), text.data(), text.size());
}

Location Location::adopt(std::string&& text) { return Location(std::string_view(text)); }

void Location::release() noexcept {
  if (rep_ && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    rep_->~Rep();
    std::free(rep_);
  }
  rep_ = nullptr;
}

Location Location::join(std::string_view segment) const {
  std::string text;
  text.reserve(size() + 1 + segment.size());
  text.append(this->text());
  text.push_back('/');
  write_pointer_token(text, segment);
  return adopt(std::move(text));
}

Location Location::join_index(std::uint64_t index) const {
  if (empty()) return cached_index_location(index);
  std::string text;
  text.reserve(size() + 21);
  text.append(this->text());
  text.push_back('/');
  char digits[20];
  text.append(digits, append_index(digits, index));
  return adopt(std::move(text));
}

Location Location::concat(const Location& first, const Location& second) {
  if (second.empty()) return first;
  if (first.empty()) return second;
  std::string text;
  text.reserve(first.size() + second.size());
  text.append(first.text());
  text.append(second.text());
  return adopt(std::move(text));
}

Location cached_index_location(std::uint64_t index) {
  // Built together on first use; the table keeps one share of each for the
  // life of the process.
  static const std::array<Location, 16> table = [] {
    std::array<Location, 16> built;
    for (std::uint64_t i = 0; i < built.size(); ++i) {
      char text[21] = {'/'};
      built[i] = Location(std::string_view(text, 1 + append_index(text + 1, i)));
    }
    return built;
  }();
  if (index < table.size()) return table[index];
  char text[21] = {'/'};
  return Location(std::string_view(text, 1 + append_index(text + 1, index)));
}

}  // namespace varnitel
