#pragma once
// The checking forms of "contentEncoding" and "contentMediaType" (Drafts 6
// and 7): the check functions come from the compiler's options, looked up
// by name once, and are copied into the validators.

#include <memory>       // std::unique_ptr
#include <string>       // std::string

#include "validator/options.h"
#include "validator/validate.h"

namespace varnitel {

/// One keyword alone: a string instance must pass `check`; the error is
/// `kind` (ContentEncoding or ContentMediaType) carrying `name`.
std::unique_ptr<Validate> new_content_check_validator(ValidationErrorKind kind, std::string name, ContentCheck check,
                                                      Location location);

/// Both keywords: a string instance must decode with `convert` and its
/// content pass `media_type_check`. `location` is the schema object's.
std::unique_ptr<Validate> new_content_media_type_and_encoding_validator(std::string media_type, std::string encoding,
                                                                        ContentCheck media_type_check,
                                                                        ContentConverter convert, Location location);

}  // namespace varnitel
