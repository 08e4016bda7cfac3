#pragma once
// The shared absolute URI that errors and schema nodes carry as their
// absolute keyword location.
//
// INTERIM: a shared text until the URI layer of referencing/ lands; then
// this becomes that layer's shared URI handle.

#include <memory>       // std::shared_ptr
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

class AbsoluteUri {
 public:
  explicit AbsoluteUri(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  std::string_view as_str() const noexcept { return *text_; }
  friend bool operator==(const AbsoluteUri& a, const AbsoluteUri& b) noexcept { return a.as_str() == b.as_str(); }

 private:
  std::shared_ptr<const std::string> text_;
};

}  // namespace varnitel
