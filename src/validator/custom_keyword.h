#pragma once
// Custom keywords: registered per name in the options; the compiler calls
// the factory for every occurrence of the name and wraps what it returns in
// a `CustomKeywordValidator`. The factory's keyword replaces any built-in
// meaning of the name.

#include <expected>     // std::expected
#include <memory>       // std::unique_ptr
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "validator/validate.h"

namespace varnitel {

class CustomKeyword {
 public:
  virtual ~CustomKeyword() = default;
  virtual ErrorPtr validate(const Json& instance, const LazyLocation& instance_path) const = 0;
  virtual bool is_valid(const Json& instance) const = 0;
  virtual ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path) const {
    return ErrorIterator::once(validate(instance, instance_path));
  }
  /// An advisory keyword's failure is reported by trace but does not make
  /// the trace result false.
  virtual bool is_advisory() const { return false; }
};

class CustomKeywordFactory {
 public:
  virtual ~CustomKeywordFactory() = default;
  /// (the schema object holding the keyword, the keyword's value, the keyword
  /// location, the keyword name) -> the keyword, or the compile error.
  virtual std::expected<std::unique_ptr<CustomKeyword>, ErrorPtr> create(const Json& schema, const Json& value,
                                                                         const Location& location,
                                                                         std::string_view name) const = 0;
};

class CustomKeywordValidator final : public Validate {
 public:
  CustomKeywordValidator(std::string name, std::unique_ptr<CustomKeyword> keyword, Location location)
      : name_(std::move(name)), keyword_(std::move(keyword)), location_(std::move(location)) {}

  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override;
  // An advisory keyword fails no value: only its trace tells the outcome.
  bool is_valid(const Json& instance, ValidationContext&) const override {
    return keyword_->is_advisory() || keyword_->is_valid(instance);
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override;
  const Location& location() const noexcept override { return location_; }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override;

 private:
  ErrorPtr reanchor(ErrorPtr error, const Json& instance, const LazyLocation& instance_path) const;

  std::string name_;
  std::unique_ptr<CustomKeyword> keyword_;
  Location location_;
};

/// A factory's or a custom keyword's error re-made as a schema error: a
/// Custom kind takes `name` as its keyword; instance the reported value,
/// empty instance path, schema path and plain evaluation path `location`.
ErrorPtr custom_keyword_error(ErrorPtr error, const Json& value, const Location& location, std::string_view name);

}  // namespace varnitel
