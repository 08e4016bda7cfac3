// Instance paths as text and evaluation paths through references.

#include "validator/paths.h"

#include <charconv>  // std::to_chars
#include <string>    // std::string
#include <vector>    // std::vector

#include "json/pointer.h"
#include "support/stack_guard.h"

namespace varnitel {

// Walks from this frame up to the root, collecting frames leaf first, then writes them in reverse.
// For "/a/0/b~1c" the array holds b/c, 0, a.
Location LazyLocation::to_location() const {
  if (is_root()) return empty_location();
  if (is_index_ && parent_->is_root()) return cached_index_location(index_);
  // Frames from the root down; sixteen fit without allocating.
  const LazyLocation* inline_frames[16];
  std::vector<const LazyLocation*> spilled;
  std::size_t count = 0, capacity = 0;
  for (const LazyLocation* frame = this; !frame->is_root(); frame = frame->parent_) {
    if (count < 16) {
      inline_frames[count] = frame;
    } else {
      // The seventeenth frame moves the first sixteen over once, so `spilled` holds the whole
      // chain in the same order and either array can be read below.
      if (count == 16) spilled.assign(inline_frames, inline_frames + 16);
      spilled.push_back(frame);
    }
    ++count;
    // One for the slash, and 20 for the digits of the largest 64-bit index. Names count unescaped,
    // so a name with "/" or "~" may need more; this is only a reservation.
    capacity += 1 + (frame->is_index_ ? 20 : frame->name_.size());
  }
  const LazyLocation* const* frames = count <= 16 ? inline_frames : spilled.data();
  std::string text;
  text.reserve(capacity);
  for (std::size_t i = count; i-- > 0;) {
    const LazyLocation* frame = frames[i];
    text.push_back('/');
    if (frame->is_index_) {
      char digits[20];
      // Twenty characters hold any 64-bit value, so the conversion cannot fail and `ec` is
      // ignored.
      auto [end, ec] = std::to_chars(digits, digits + 20, frame->index_);
      (void)ec;
      text.append(digits, end);
    } else {
      write_pointer_token(text, frame->name_);
    }
  }
  return Location(text);
}

const Location& LazyEvaluationPath::ensure_location() const {
  // One level per reference the evaluation went through (at most the
  // nesting bound); where the stack is short the rest is joined on a stack of
  // its own.
  if (!computed_ && parent_ != nullptr && !stack_space_left())
    return *on_own_stack([this] { return &ensure_location(); });
  if (!computed_) {
    // The parent caches its own location during the recursion, so later frames under the same
    // parent reuse it.
    full_ = parent_ == nullptr ? evaluation_location_
                               : Location::concat(parent_->ensure_location(), evaluation_location_);
    computed_ = true;
  }
  return full_;
}

namespace {

// With target "/$defs/a", the keyword "/$defs/a/type" gives "/type"; a keyword equal to the target
// gives the empty location.
Location suffix_after_target(const LazyEvaluationPath& frame, const Location& keyword_location) {
  std::string_view target = frame.target_location().text();
  std::string_view keyword = keyword_location.text();
  if (target.empty() || !keyword.starts_with(target)) return keyword_location;
  return Location(keyword.substr(target.size()));
}

}  // namespace

Location keyword_location_through(const LazyEvaluationPath& frame, const Location& keyword_location) {
  return Location::concat(frame.ensure_location(), suffix_after_target(frame, keyword_location));
}

// Both parts are stored as the path's own locations, because the error may outlive the frame,
// which sits on the reference validator's stack. The join is left to `resolve`.
EvaluationPath EvaluationPath::from_lazy(const LazyEvaluationPath* frame, const Location& keyword_location) {
  EvaluationPath path;
  if (frame == nullptr) return path;
  path.form_ = Form::Deferred;
  path.first_ = frame->ensure_location();
  path.second_ = suffix_after_target(*frame, keyword_location);
  return path;
}

Location EvaluationPath::resolve(const Location& schema_path) const {
  switch (form_) {
    case Form::None:
      return schema_path;
    case Form::Plain:
      return first_;
    case Form::Deferred:
      // The cache is filled from a const method without a lock, so first calls on one shared
      // object must not run concurrently.
      if (!is_joined_) {
        joined_ = Location::concat(first_, second_);
        is_joined_ = true;
      }
      return joined_;
  }
  return schema_path;
}

}  // namespace varnitel
