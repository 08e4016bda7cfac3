// JSON equality by value. Containers are walked with an explicit stack of
// frames, one per level being compared, so nesting depth costs heap, never
// call stack; two values that share one node are equal without a look
// inside. Numbers compare by `numbers_equal` (numeric/equal.cc).
// Tested by tests/cpp/validator/validator_value_equal_test.cc.

#include "validator/value/equal.h"

#include <vector>  // std::vector

namespace varnitel {

namespace {

bool scalars_equal(const Json& a, const Json& b) {
  switch (a.kind()) {
    case JsonKind::Null:
      return true;
    case JsonKind::Boolean:
      return a.as_bool() == b.as_bool();
    case JsonKind::Number:
      return numbers_equal(a.number_text(), b.number_text());
    case JsonKind::String:
      return a.str() == b.str();
    case JsonKind::Array:
    case JsonKind::Object:
      break;
  }
  return false;
}

bool is_container(const Json& v) noexcept { return v.is_array() || v.is_object(); }

struct Frame {
  const Json* a;
  const Json* b;
  std::size_t next;  // the next item or member to compare
};

// A stack whose first levels live inline: most compared values are shallow.
class FrameStack {
 public:
  bool empty() const noexcept { return size_ == 0; }
  Frame& top() noexcept { return size_ <= kInline ? inline_[size_ - 1] : spill_.back(); }
  void push(Frame frame) {
    if (size_ < kInline)
      inline_[size_] = frame;
    else
      spill_.push_back(frame);
    ++size_;
  }
  void pop() noexcept {
    if (size_ > kInline) spill_.pop_back();
    --size_;
  }

 private:
  static constexpr std::size_t kInline = 16;
  Frame inline_[kInline];
  std::vector<Frame> spill_;
  std::size_t size_ = 0;
};

// Same kind, both containers: equal sizes, and neither needs a deeper look
// when both share one node.
enum class Shallow { Unequal, Equal, Descend };

Shallow shallow_compare(const Json& a, const Json& b) noexcept {
  if (a.kind() != b.kind() || a.size() != b.size()) return Shallow::Unequal;
  if (a.size() == 0 || a.identity() == b.identity()) return Shallow::Equal;
  return Shallow::Descend;
}

bool containers_equal(const Json& a, const Json& b) {
  switch (shallow_compare(a, b)) {
    case Shallow::Unequal:
      return false;
    case Shallow::Equal:
      return true;
    case Shallow::Descend:
      break;
  }
  FrameStack stack;
  stack.push({&a, &b, 0});
  while (!stack.empty()) {
    Frame& frame = stack.top();
    if (frame.next == frame.a->size()) {
      stack.pop();
      continue;
    }
    std::size_t i = frame.next++;
    const Json* x;
    const Json* y;
    if (frame.a->is_array()) {
      x = &frame.a->items()[i];
      y = &frame.b->items()[i];
    } else {
      const JsonMember& mx = frame.a->members()[i];
      const JsonMember& my = frame.b->members()[i];
      if (mx.name() != my.name()) return false;
      x = &mx.value;
      y = &my.value;
    }
    if (x->kind() != y->kind()) return false;
    if (!is_container(*x)) {
      if (!scalars_equal(*x, *y)) return false;
      continue;
    }
    switch (shallow_compare(*x, *y)) {
      case Shallow::Unequal:
        return false;
      case Shallow::Equal:
        break;
      case Shallow::Descend:
        stack.push({x, y, 0});  // `frame` may dangle from here on
        break;
    }
  }
  return true;
}

}  // namespace

bool json_equal(const Json& a, const Json& b) {
  if (a.kind() != b.kind()) return false;
  if (is_container(a)) return containers_equal(a, b);
  return scalars_equal(a, b);
}

}  // namespace varnitel
