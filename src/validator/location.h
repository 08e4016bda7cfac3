#pragma once
// Locations: JSON Pointer texts naming a keyword in a schema or a value in an
// instance. A `Location` is immutable and shared: copies share one text with
// an atomic count, so keyword validators, errors and trace events hand it
// around without copying. The empty location is a null handle, so the root
// costs nothing; the sixteen locations "/0" to "/15" are built once per
// process for the items of a top-level array.

#include <atomic>       // std::atomic
#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint64_t
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

class Location {
 public:
  /// The empty location (the root).
  Location() noexcept = default;
  /// A location holding a copy of `text`, which must already be a pointer.
  explicit Location(std::string_view text);
  Location(const Location& other) noexcept : rep_(other.rep_) { retain(); }
  Location(Location&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
  Location& operator=(const Location& other) noexcept {
    Location copy(other);
    std::swap(rep_, copy.rep_);
    return *this;
  }
  Location& operator=(Location&& other) noexcept {
    std::swap(rep_, other.rep_);
    return *this;
  }
  ~Location() { release(); }

  std::string_view text() const noexcept {
    return rep_ ? std::string_view(reinterpret_cast<const char*>(rep_ + 1), rep_->size) : std::string_view();
  }
  bool empty() const noexcept { return rep_ == nullptr || rep_->size == 0; }
  std::size_t size() const noexcept { return rep_ ? rep_->size : 0; }

  /// This location, "/" and `segment` with "~" written "~0" and "/" "~1":
  ///   Location("/a").join("b/c~d") is "/a/b~1c~0d"; join("") gives "/a/".
  Location join(std::string_view segment) const;
  /// This location, "/" and the index in decimal: "/items" -> "/items/10".
  Location join_index(std::uint64_t index) const;
  /// `first` immediately followed by `second`, no separator, no escaping;
  /// with an empty `second` the result shares `first`'s text.
  static Location concat(const Location& first, const Location& second);

  bool starts_with(std::string_view prefix) const noexcept { return text().starts_with(prefix); }
  /// Whether both handles share one text (the empty location shares with
  /// every empty location).
  bool same_text(const Location& other) const noexcept { return rep_ == other.rep_; }

  friend bool operator==(const Location& a, const Location& b) noexcept {
    return a.rep_ == b.rep_ || a.text() == b.text();
  }
  friend bool operator==(const Location& a, std::string_view b) noexcept { return a.text() == b; }

 private:
  struct Rep {
    std::atomic<std::size_t> refs;
    std::size_t size;
  };
  friend Location cached_index_location(std::uint64_t index);
  static Location adopt(std::string&& text);
  void retain() const noexcept {
    if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept;

  Rep* rep_ = nullptr;
};

/// A share of the process-wide empty location.
inline Location empty_location() noexcept { return Location(); }

/// "/" followed by the index; the same shared text on every call for 0 to 15.
Location cached_index_location(std::uint64_t index);

}  // namespace varnitel
