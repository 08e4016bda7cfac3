#pragma once
// Instance paths and evaluation paths while an instance is evaluated.
//
// `LazyLocation` is the instance path as a chain of frames on the evaluating
// call stack: a validator that descends into a member or an item pushes a
// frame for the duration of that call. Nothing is turned into text while
// evaluation succeeds; `to_location` runs only for errors, output units and
// coverage reports.
//
// `LazyEvaluationPath` is the chain of references evaluation went through;
// a reference validator pushes one frame while it evaluates its target.
// `EvaluationPath` is what an error keeps of it: nothing, one location, or a
// prefix (the references' path) and a suffix (the failing keyword's location
// inside the target) joined only when someone asks.

#include <cstdint>      // std::uint64_t
#include <string_view>  // std::string_view

#include "validator/location.h"

namespace varnitel {

class LazyLocation {
 public:
  /// The root frame.
  constexpr LazyLocation() noexcept = default;

  /// A child frame for a member name (borrowed from the instance) or an item.
  LazyLocation push(std::string_view name) const noexcept { return LazyLocation(this, name); }
  LazyLocation push(std::uint64_t index) const noexcept { return LazyLocation(this, index); }

  bool is_root() const noexcept { return parent_ == nullptr; }
  const LazyLocation* parent() const noexcept { return parent_; }
  bool is_index() const noexcept { return is_index_; }
  std::string_view name() const noexcept { return name_; }
  std::uint64_t index() const noexcept { return index_; }

  /// The path as text: "" for the root, "/a/0/b~1c" for root, a, 0, "b/c".
  /// The root and the items 0 to 15 of a top-level array allocate nothing.
  Location to_location() const;

  /// The number the run's evaluation memo gave this path, kept on the frame
  /// so that a path is numbered once (`owner` names the memo; 0 for none).
  std::uint32_t memo_path(std::uint32_t owner) const noexcept { return memo_owner_ == owner ? memo_path_ : 0; }
  void set_memo_path(std::uint32_t owner, std::uint32_t path) const noexcept {
    memo_owner_ = owner;
    memo_path_ = path;
  }

 private:
  LazyLocation(const LazyLocation* parent, std::string_view name) noexcept : parent_(parent), name_(name) {}
  LazyLocation(const LazyLocation* parent, std::uint64_t index) noexcept
      : parent_(parent), index_(index), is_index_(true) {}

  const LazyLocation* parent_ = nullptr;
  std::string_view name_;
  std::uint64_t index_ = 0;
  mutable std::uint32_t memo_owner_ = 0;
  mutable std::uint32_t memo_path_ = 0;
  bool is_index_ = false;
};

/// One reference on the evaluation path; lives on the reference validator's
/// stack while it evaluates its target.
class LazyEvaluationPath {
 public:
  /// `evaluation_location`: the reference keyword relative to the resource
  /// it sits in; `target_location`: the pointer of the target inside its
  /// resource. Both are borrowed from the reference validator.
  LazyEvaluationPath(const Location& evaluation_location, const Location& target_location,
                     const LazyEvaluationPath* parent) noexcept
      : evaluation_location_(evaluation_location), target_location_(target_location), parent_(parent) {}
  LazyEvaluationPath(const LazyEvaluationPath&) = delete;  // frames are never copied
  LazyEvaluationPath& operator=(const LazyEvaluationPath&) = delete;

  /// The full evaluation location of this frame: the parents' locations
  /// followed by this one's; computed once per frame.
  const Location& ensure_location() const;
  const Location& target_location() const noexcept { return target_location_; }

 private:
  const Location& evaluation_location_;
  const Location& target_location_;
  const LazyEvaluationPath* parent_;
  mutable Location full_;
  mutable bool computed_ = false;
};

/// The keyword location seen through a reference frame: the frame's full
/// location followed by `keyword_location` without the frame's target
/// location in front (the whole keyword location when it does not begin
/// with it). Used by errors (deferred) and by apply output (at once).
Location keyword_location_through(const LazyEvaluationPath& frame, const Location& keyword_location);

class EvaluationPath {
 public:
  enum class Form : std::uint8_t { None, Plain, Deferred };

  /// No reference was crossed.
  EvaluationPath() noexcept = default;
  static EvaluationPath plain(Location location) {
    EvaluationPath path;
    path.form_ = Form::Plain;
    path.first_ = std::move(location);
    return path;
  }
  /// The path of an error raised at `keyword_location` behind `frame`; none
  /// without a frame.
  static EvaluationPath from_lazy(const LazyEvaluationPath* frame, const Location& keyword_location);

  Form form() const noexcept { return form_; }
  /// The path as one location: none gives `schema_path`; plain its location;
  /// deferred the prefix followed by the suffix (joined once, then cached).
  Location resolve(const Location& schema_path) const;

 private:
  Form form_ = Form::None;
  Location first_;   // plain: the location; deferred: the prefix
  Location second_;  // deferred: the suffix
  mutable Location joined_;
  mutable bool is_joined_ = false;
};

}  // namespace varnitel
