#pragma once
// Problems found while an API description becomes the operations map.
//
// A builder that reads a part of the document returns its record or one
// `SpecError`; the operation builders collect the errors of one operation and
// hand them over as `BuildIssue`s once the operation is complete, each with
// the part of the operation it was found in. What a path item loses outside
// any one operation (its "$ref", its shape, its routes) is a `BuildIssue`
// without a method. Nothing here stops a build; the payload fields say what
// broke, and which fields are set depends on the kind. `build_issue_text`
// (openapi/issue_text.h) says it in words.

#include <cstdint>      // std::uint8_t
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "hydration/hydrate.h"
#include "http/methods.h"

namespace varnitel {

/// The set of JSON types a schema admits: null 1, boolean 2, integer 4,
/// number 8, string 16, array 32, object 64; 127 any, 0 none.
using JsonTypeBits = std::uint8_t;
inline constexpr JsonTypeBits kTypeNull = 1;
inline constexpr JsonTypeBits kTypeBoolean = 2;
inline constexpr JsonTypeBits kTypeInteger = 4;
inline constexpr JsonTypeBits kTypeNumber = 8;
inline constexpr JsonTypeBits kTypeString = 16;
inline constexpr JsonTypeBits kTypeArray = 32;
inline constexpr JsonTypeBits kTypeObject = 64;
inline constexpr JsonTypeBits kAnyType = 127;

enum class SpecErrorKind : std::uint8_t {
  MissingKeyword = 0,      // keyword
  WrongType = 1,           // keyword, expected; an empty keyword: the part itself
  InvalidKeyword = 2,      // keyword, message
  UnresolvedPointer = 3,   // message: the pointer text; path: the joined file path when in a file
  RefNotString = 4,        // message: the reference as compact JSON
  UnsupportedRef = 5,      // message: the whole reference
  FileRef = 6,             // message, fragment, path
  StatusKeyLength = 7,     // no payload
  StatusKeyCharacter = 8,  // message: the offending character
  SchemaCompile = 9,       // message: the validator's compile error; location
  Hydration = 10,          // hydration
  // A path item that would need a tenth operation slot (duplicate method
  // members, for instance "get", "GET" and a "$ref" target's "get"): the
  // first nine operations are kept. Payload: message, the member name.
  TooManyOperations = 11,
  NotMediaType = 12,        // message: the "content" key
  DuplicateMediaType = 13,  // message: the media type an earlier "content" key already gave
  // A "$ref" whose target is itself a reference object: one step is
  // followed, never a chain (nor so a loop). Payload: message, the target's
  // "$ref" value as compact JSON.
  RefChain = 14,
  NotMethod = 15,       // an object member of a path item named by no method the map counts; no payload
  RouteTaken = 16,      // message: the earlier template, as written, that matches the same requests
  UnclosedBrace = 17,   // a template with a "{" its segment never closes; no payload
  // The version a description names is none the map reads, and it is read
  // as another. Payload: keyword, the member that names it ("openapi",
  // "swagger"; empty for neither); message, its value as compact JSON ("an
  // array", "an object" for those).
  UnreadVersion = 18,
  // A 3.1 "jsonSchemaDialect" other than 2020-12 or OpenAPI's own: schemas
  // are read as 2020-12 all the same. Payload: message, as for UnreadVersion.
  UnreadDialect = 19,
  NoLeadingSlash = 20,     // a template that does not begin with "/"; no payload
  RepeatedParameter = 21,  // a later parameter of the same list has the same name and location; no payload
};

struct SpecError {
  SpecErrorKind kind = SpecErrorKind::MissingKeyword;
  std::string_view keyword;  // always one of the fixed keyword texts
  JsonTypeBits expected = 0;
  std::string message;
  std::string fragment;  // FileRef
  std::string path;      // FileRef: the joined path
  std::string location;  // SchemaCompile: the pointer inside the schema where it failed, if known
  HydrationError hydration;

  static SpecError missing_keyword(std::string_view keyword) {
    SpecError e;
    e.kind = SpecErrorKind::MissingKeyword;
    e.keyword = keyword;
    return e;
  }
  static SpecError wrong_type(std::string_view keyword, JsonTypeBits expected) {
    SpecError e;
    e.kind = SpecErrorKind::WrongType;
    e.keyword = keyword;
    e.expected = expected;
    return e;
  }
  static SpecError invalid_keyword(std::string_view keyword, std::string message) {
    SpecError e;
    e.kind = SpecErrorKind::InvalidKeyword;
    e.keyword = keyword;
    e.message = std::move(message);
    return e;
  }
  static SpecError with_message(SpecErrorKind kind, std::string message) {
    SpecError e;
    e.kind = kind;
    e.message = std::move(message);
    return e;
  }
  static SpecError file_ref(std::string fragment, std::string path, std::string message) {
    SpecError e;
    e.kind = SpecErrorKind::FileRef;
    e.message = std::move(message);
    e.fragment = std::move(fragment);
    e.path = std::move(path);
    return e;
  }
  static SpecError from_hydration(HydrationError error) {
    SpecError e;
    e.kind = SpecErrorKind::Hydration;
    e.hydration = std::move(error);
    return e;
  }
};

/// The part of an operation (or of a path item) a problem was found in;
/// what the problem left out of the map is that part.
enum class IssueSite : std::uint8_t {
  Operation = 0,    // the operation itself
  Parameter = 1,    // name and location as written, either empty when not read
  RequestBody = 2,  // media_type; empty: the request body as a whole
  Responses = 3,    // every response: status names the one that broke them, empty for "responses" itself
  Response = 4,     // one content entry: status and media_type
  PathItem = 5,     // name: one member of the path item; empty: the path item as a whole
  Routes = 6,       // the requests of every operation of the path item
  Paths = 7,        // "paths" itself: no path, no method
  Document = 8,     // the description as a whole: how it is read; no path, no method
};

struct IssuePlace {
  IssueSite site = IssueSite::Operation;
  std::string name;        // Parameter; PathItem: the member; Response: "content" for all its content
  std::string location;    // Parameter: its "in"
  std::string status;      // Responses, Response: the key of "responses"
  std::string media_type;  // RequestBody, Response: the key of "content"

  static IssuePlace parameter(std::string_view name = {}, std::string_view location = {}) {
    IssuePlace place;
    place.site = IssueSite::Parameter;
    place.name = name;
    place.location = location;
    return place;
  }
  static IssuePlace request_body(std::string_view media_type = {}) {
    IssuePlace place;
    place.site = IssueSite::RequestBody;
    place.media_type = media_type;
    return place;
  }
  static IssuePlace responses(std::string_view status = {}) {
    IssuePlace place;
    place.site = IssueSite::Responses;
    place.status = status;
    return place;
  }
  static IssuePlace path_item(std::string_view member = {}) {
    IssuePlace place;
    place.site = IssueSite::PathItem;
    place.name = member;
    return place;
  }
  static IssuePlace paths() {
    IssuePlace place;
    place.site = IssueSite::Paths;
    return place;
  }
  static IssuePlace document() {
    IssuePlace place;
    place.site = IssueSite::Document;
    return place;
  }
  static IssuePlace routes() {
    IssuePlace place;
    place.site = IssueSite::Routes;
    return place;
  }
  static IssuePlace response(std::string_view status, std::string_view media_type = {}) {
    IssuePlace place;
    place.site = IssueSite::Response;
    place.status = status;
    place.media_type = media_type;
    return place;
  }
};

/// An error and where in its operation it was found.
struct PlacedError {
  IssuePlace place;
  SpecError error;
};

/// One problem with the operation it was found in; None for a problem of
/// the path item itself.
struct BuildIssue {
  std::string path;  // the template as written in "paths", without the base path
  IssuePlace place;
  SpecError error;
  HttpMethod method = HttpMethod::None;
};

}  // namespace varnitel
