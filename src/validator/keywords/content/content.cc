// The content validators of Drafts 6 and 7.
//
// The combined validator decodes first and checks the media type only on
// decoded content: a text that does not decode fails at "contentEncoding",
// decoded bytes that are not UTF-8 fail there with the decoder's FromUtf8
// error, and content of the wrong type fails at "contentMediaType". Its
// trace reports the one outcome at both keywords, encoding first, so the
// coverage of each keyword counts it.

#include "validator/keywords/content/content.h"

namespace varnitel {

namespace {

// Checks string instances against content functions supplied by the caller and lets other kinds of
// instance pass. One validator runs a single check for a single keyword; the other first converts
// the text and then checks the converted content, so the second step depends on the first. Each
// validate follows the same steps as its is_valid, but turns the failing step into an error at the
// keyword concerned. The two factory functions at the end are the way in from outside, as the
// classes are local to this file.
class ContentCheckValidator final : public Validate {
 public:
  ContentCheckValidator(ValidationErrorKind kind, std::string name, ContentCheck check, Location location)
      : kind_(kind), name_(std::move(name)), check_(std::move(check)), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext&) const override {
    return !instance.is_string() || check_(instance.str());
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (is_valid(instance, context)) return nullptr;
    // The kind and name given at construction are all that tells an encoding failure from a media
    // type failure here.
    return keyword_error(kind_, name_, instance, instance_path, evaluation_path, location_);
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_string(); }

 private:
  ValidationErrorKind kind_;
  std::string name_;
  ContentCheck check_;
  Location location_;
};

// Holds three locations: the schema object's, which location() returns, and one for each keyword,
// used for errors and trace events. The keyword locations are joined from the member location_,
// since the constructor's parameter has already been moved from by then. Members are initialized
// in declaration order, so location_ must stay declared before the other two.
class ContentMediaTypeAndEncodingValidator final : public Validate {
 public:
  ContentMediaTypeAndEncodingValidator(std::string media_type, std::string encoding, ContentCheck media_type_check,
                                       ContentConverter convert, Location location)
      : media_type_(std::move(media_type)),
        encoding_(std::move(encoding)),
        media_type_check_(std::move(media_type_check)),
        convert_(std::move(convert)),
        location_(std::move(location)),
        encoding_location_(location_.join("contentEncoding")),
        media_type_location_(location_.join("contentMediaType")) {}

  bool is_valid(const Json& instance, ValidationContext&) const override {
    if (!instance.is_string()) return true;
    auto decoded = convert_(instance.str());
    // The order of the tests matters: the first rules out a converter error, the second an empty
    // result, and only then is there content to dereference for the media type check.
    return decoded && *decoded && media_type_check_(**decoded);
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext&) const override {
    if (!instance.is_string()) return nullptr;
    auto decoded = convert_(instance.str());
    // The converter has three outcomes: an error of its own, an empty result for text that does
    // not decode, and content. An error keeps its own kind and payload instead of becoming a plain
    // ContentEncoding failure.
    if (!decoded) {
      // Only the decoder's kind and data are kept; the paths are this
      // keyword's.
      UnboxedError inner = unbox_error(std::move(decoded.error()));
      return keyword_error(inner.kind, std::move(inner.payload), instance, instance_path, evaluation_path,
                           encoding_location_);
    }
    // The converter ran without an error but gave no content, so the encoding's name becomes the
    // payload.
    if (!*decoded)
      return keyword_error(ValidationErrorKind::ContentEncoding, encoding_, instance, instance_path, evaluation_path,
                           encoding_location_);
    // Reached only with decoded content, so a failure from here on belongs to the media type.
    if (media_type_check_(**decoded)) return nullptr;
    return keyword_error(ValidationErrorKind::ContentMediaType, media_type_, instance, instance_path, evaluation_path,
                         media_type_location_);
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_string(); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    // Both keywords get an event even when neither applies, and the result is true, as in
    // is_valid.
    if (!instance.is_string()) {
      report_event(callback, instance_path, encoding_location_, TraceOutcome::NotApplicable);
      report_event(callback, instance_path, media_type_location_, TraceOutcome::NotApplicable);
      return true;
    }
    // One combined verdict serves both reports. Text that decodes but has the wrong media type is
    // reported as failing at contentEncoding as well, although validate places that error at
    // contentMediaType alone.
    bool valid = is_valid(instance, context);
    report_outcome(callback, instance_path, encoding_location_, valid);
    report_outcome(callback, instance_path, media_type_location_, valid);
    return valid;
  }

 private:
  std::string media_type_;
  std::string encoding_;
  ContentCheck media_type_check_;
  ContentConverter convert_;
  Location location_;  // the schema object's
  Location encoding_location_;
  Location media_type_location_;
};

}  // namespace

// The arguments are taken by value and moved on, so the validator keeps its own check function,
// name and location.
std::unique_ptr<Validate> new_content_check_validator(ValidationErrorKind kind, std::string name, ContentCheck check,
                                                      Location location) {
  return std::make_unique<ContentCheckValidator>(kind, std::move(name), std::move(check), std::move(location));
}

std::unique_ptr<Validate> new_content_media_type_and_encoding_validator(std::string media_type, std::string encoding,
                                                                        ContentCheck media_type_check,
                                                                        ContentConverter convert, Location location) {
  return std::make_unique<ContentMediaTypeAndEncodingValidator>(std::move(media_type), std::move(encoding),
                                                                std::move(media_type_check), std::move(convert),
                                                                std::move(location));
}

}  // namespace varnitel
