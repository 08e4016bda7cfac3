// Every word a build issue says is here: the part it left out by site, the
// reason by kind. Tested by tests/cpp/openapi/openapi_issue_text_test.cc.

#include "openapi/issue_text.h"

#include <string_view>  // std::string_view
#include <utility>      // std::pair

#include "http/methods.h"
#include "json/writer.h"
#include "openapi/document_context.h"

namespace varnitel {
namespace {

// Composes one line of text from a build issue: the method and path, then what was left out, then
// why. build_issue_text runs the steps in that order, and each helper appends to the same string,
// so none of them may clear it or add a separator that its caller already writes. The part left
// out depends on the issue's site and the reason on the error's kind, chosen independently of each
// other. Text from the description is mostly written as a JSON string, while messages that are
// already JSON text are appended as they are.
void quote(std::string& out, std::string_view text) { write_json_string(out, text); }

// A location, status key or media type as written when it is a plain token
// ("query", "2XX", "application/json"), quoted otherwise.
void token(std::string& out, std::string_view text) {
  // Empty text is not plain, so it shows as a pair of quotes instead of vanishing from the
  // sentence. One other character is enough to quote the whole: "application/json; charset=utf-8"
  // is quoted for its ";" and its space.
  bool plain = !text.empty();
  for (char c : text) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    plain = plain && (alnum || c == '/' || c == '+' || c == '.' || c == '-' || c == '_' || c == '*');
  }
  if (plain)
    out += text;
  else
    quote(out, text);
}

// "a string", "an object or an array", ...
void type_names(std::string& out, JsonTypeBits bits) {
  // The order of this table is the order in the sentence, whatever the order the bits were
  // combined in: array and object bits give "an array or an object".
  static constexpr std::pair<JsonTypeBits, std::string_view> kNames[] = {
      {kTypeNull, "null"},         {kTypeBoolean, "a boolean"}, {kTypeInteger, "an integer"},
      {kTypeNumber, "a number"},   {kTypeString, "a string"},   {kTypeArray, "an array"},
      {kTypeObject, "an object"}};
  bool first = true;
  for (auto [bit, name] : kNames) {
    if ((bits & bit) == 0) continue;
    if (!first) out += " or ";
    out += name;
    first = false;
  }
}

// What the issue left out of the map.
void subject(std::string& out, const IssuePlace& place) {
  // There is no default, so a new site needs its own case; without one nothing is appended and the
  // line has an empty middle part.
  switch (place.site) {
    case IssueSite::Operation:
      out += "the operation is left out of the map";
      return;
    case IssueSite::Parameter:
      if (place.name.empty()) {
        out += "a parameter";
      } else {
        out += "parameter ";
        quote(out, place.name);
      }
      if (!place.location.empty()) {
        out += " in ";
        token(out, place.location);
      }
      out += " is left out of the map";
      return;
    case IssueSite::RequestBody:
      // The media type is set when a single entry of the body failed; without it the sentence
      // speaks of the whole body.
      if (place.media_type.empty()) {
        out += "the request body is left out of the map";
        return;
      }
      out += "request body ";
      token(out, place.media_type);
      out += " is left out of the map";
      return;
    // This site drops all responses of the operation, even when a single status key is to blame;
    // the key is then named as the cause. The next site drops one response or a part of it.
    case IssueSite::Responses:
      if (place.status.empty()) {
        out += "every response is left out of the map";
        return;
      }
      out += "response ";
      token(out, place.status);
      out += " leaves every response out of the map";
      return;
    case IssueSite::Response:
      // build_content_map sets the name "content" when "content" itself has the wrong type, which
      // gives "the content of response 200 is left out of the map". A failing entry has a media
      // type instead: "response 200 application/json is left out of the map".
      if (place.media_type.empty() && place.name == "content") out += "the content of ";
      out += "response ";
      token(out, place.status);
      if (!place.media_type.empty()) {
        out += ' ';
        token(out, place.media_type);
      }
      out += " is left out of the map";
      return;
    case IssueSite::PathItem:
      if (place.name.empty()) {
        out += "the path item is left out of the map";
        return;
      }
      out += "the path item's ";
      quote(out, place.name);
      out += " is left out of the map";
      return;
    case IssueSite::Routes:
      out += "no request reaches its operations";
      return;
    case IssueSite::Paths:
      out += "\"paths\" is left out of the map";
      return;
    case IssueSite::Document:
      out += "the description";
      return;
  }
}

void reference(std::string& out, std::string_view text) {
  out += "$ref ";
  quote(out, text);
}

void hydration_reason(std::string& out, const HydrationError& error) {
  switch (error.kind) {
    case HydrationErrorKind::NotLocal:
      reference(out, error.reference);
      // The same kind covers two mistakes: "#Pet" stays in the description but is no pointer,
      // while "defs.json#/Pet" leaves it. An empty reference counts as the first.
      if (error.reference.empty() || error.reference.starts_with('#'))
        out += " is no JSON Pointer; schema references are followed only as \"#/...\" pointers into the description";
      else
        out += " names another document; schema references are followed only inside the description";
      return;
    case HydrationErrorKind::Unresolved:
      reference(out, error.reference);
      out += " names nothing in the description";
      // The addition explains a pointer that may look right to its author, who counted from the
      // nearest "$id" and not from the root.
      if (error.below_id)
        out += "; it lies inside a schema with its own \"$id\", but schema references are looked up from the "
               "description's root";
      return;
    case HydrationErrorKind::NoSchema:
      reference(out, error.reference);
      out += " leads to no schema, only round a loop of references";
      return;
    case HydrationErrorKind::InvalidUtf8:
      out += "the pointer of a $ref decodes to bytes that are not UTF-8";
      return;
  }
}

void reason(std::string& out, const SpecError& e) {
  switch (e.kind) {
    case SpecErrorKind::MissingKeyword:
      quote(out, e.keyword);
      out += " is missing";
      return;
    case SpecErrorKind::WrongType:
      // Tested before the general wording, which would otherwise say that "$ref" itself has the
      // wrong type, though the fault lies in what it leads to.
      if (e.keyword == "$ref") {
        out += "its $ref leads to no object";
        return;
      }
      // Without a keyword the value itself is wrong, as for a media type entry that is a number:
      // "it is not an object".
      if (e.keyword.empty())
        out += "it";
      else
        quote(out, e.keyword);
      out += " is not ";
      type_names(out, e.expected);
      return;
    case SpecErrorKind::InvalidKeyword:
      quote(out, e.keyword);
      out += " cannot be ";
      quote(out, e.message);
      return;
    case SpecErrorKind::UnresolvedPointer:
      out += "$ref pointer ";
      // resolve_ref stores the pointer without its "#", so it is put back here: "/components/x"
      // shows as "#/components/x".
      quote(out, "#" + e.message);
      out += " names nothing in ";
      if (e.path.empty())
        out += "the description";
      else
        quote(out, e.path);
      return;
    case SpecErrorKind::RefNotString:
      out += "its $ref is ";
      // The message is the value as JSON text, so quoting it again would be wrong: a $ref of 42
      // reads "its $ref is 42, not a string".
      out += e.message;
      out += ", not a string";
      return;
    case SpecErrorKind::UnsupportedRef:
      reference(out, e.message);
      // The tests follow the reasons for which resolve_ref refuses a reference. The URL test has
      // to come first, since a URL without "#" would otherwise get the advice meant for files.
      // What is left has a "#" and is no URL, so it was refused because file references are off.
      if (is_http_url(e.message))
        out += " names a document on the network; references are followed only inside the description and into "
               "files beside it";
      else if (e.message.find('#') == std::string::npos)
        out += " has no \"#\"; a reference into a file beside the description is followed only with one "
               "(\"file.json#/...\", or \"file.json#\" for all of it)";
      else
        out += " names a file, and a description fetched from a URL reads no local files";
      return;
    case SpecErrorKind::FileRef:
      quote(out, e.path);
      // The two causes share one kind and differ only in the message, so the comparison uses the
      // constant that read_json_file writes. Any other message counts as unreadable JSON.
      out += e.message == kCannotOpenFile ? ", which a $ref names, cannot be opened"
                                          : ", which a $ref names, cannot be read as one JSON document";
      return;
    case SpecErrorKind::StatusKeyLength:
      out += "a status key has three characters (\"200\", \"2XX\") or is \"default\"";
      return;
    case SpecErrorKind::StatusKeyCharacter:
      out += "a status key holds digits and \"X\" only, not ";
      quote(out, e.message);
      return;
    case SpecErrorKind::SchemaCompile:
      out += "its schema cannot be compiled";
      if (!e.location.empty()) {
        out += " at ";
        quote(out, e.location);
      }
      out += ": ";
      out += e.message;
      return;
    case SpecErrorKind::Hydration:
      hydration_reason(out, e.hydration);
      return;
    case SpecErrorKind::TooManyOperations:
      out += "its path item already holds nine operations, and ";
      quote(out, e.message);
      out += " would be a tenth";
      return;
    case SpecErrorKind::NotMediaType:
      quote(out, e.message);
      out += " is no media type";
      return;
    case SpecErrorKind::DuplicateMediaType:
      out += "an earlier key of \"content\" gives the same media type, ";
      token(out, e.message);
      return;
    case SpecErrorKind::RefChain:
      out += "its $ref leads to another $ref, ";
      // reference_chain stores the inner "$ref" as JSON text, so a string brings its own quotes.
      out += e.message;
      out += ", which is not followed";
      return;
    case SpecErrorKind::NotMethod:
      out += "it is no method the map counts (";
      out += kMethodList;
      out += ')';
      return;
    case SpecErrorKind::RouteTaken:
      quote(out, e.message);
      out += " matches the same requests and comes first";
      return;
    case SpecErrorKind::UnclosedBrace:
      out += "a \"{\" in it is not closed within its segment";
      return;
    case SpecErrorKind::UnreadVersion:
      // An empty keyword means that neither version member was found; otherwise it names the
      // member whose value follows.
      if (e.keyword.empty()) {
        out += "it names neither \"openapi\" nor \"swagger\", and is read as OpenAPI 3.0";
        return;
      }
      out += "its ";
      quote(out, e.keyword);
      out += " is ";
      // The value is appended unquoted, so the error has to carry it in the form it should be
      // printed in.
      out += e.message;
      out += e.keyword == "swagger" ? ", not \"2.0\", and it is read as Swagger 2.0"
                                    : ", no version the map reads (\"3.0.x\" or \"3.1.x\"), and it is read as "
                                      "OpenAPI 3.0";
      return;
    case SpecErrorKind::UnreadDialect:
      out += "its \"jsonSchemaDialect\" is ";
      out += e.message;
      out += ", and its schemas are read as JSON Schema 2020-12 all the same, but where their own \"$schema\" "
             "names another draft";
      return;
    case SpecErrorKind::NoLeadingSlash:
      out += "it does not begin with \"/\"";
      return;
    case SpecErrorKind::RepeatedParameter:
      out += "a later parameter of the same list has the same name and location";
      return;
  }
}

}  // namespace

std::string build_issue_text(const BuildIssue& issue) {
  std::string out(method_name(issue.method));
  // Method and path may each be empty, and their separators go with them. An issue with neither
  // starts at the part left out: "the description: it names neither ...".
  if (!out.empty()) out += ' ';
  out += issue.path;
  if (!out.empty()) out += ": ";
  subject(out, issue.place);
  out += ": ";
  reason(out, issue.error);
  return out;
}

}  // namespace varnitel
