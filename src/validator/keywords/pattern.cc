// "pattern": a string instance must contain a match of the pattern (it is
// not anchored implicitly). One validator type over five ways of matching:
// the four literal kinds of the pattern analysis, compared byte for byte
// without an engine, and a compiled pattern of the engine the options
// choose; each charged to the run's budget when it has one. A check that
// gives no answer (a backtracking limit, the run's budget spent, a fault)
// fails the instance with an error saying why, never a silent pass.

#include <algorithm>  // std::min

#include "validator/keywords/keywords.h"
#include "validator/keywords/pattern_list.h"
#include "validator/pattern/analysis.h"

namespace varnitel {

namespace {

// The literal kinds pay for the bytes they compare or decode.
constexpr PatternMatch kStopped{std::unexpect, PatternMatchError::BacktrackLimit};

struct NoWhitespaceMatch {
  PatternMatch operator()(std::string_view s, BacktrackBudget* budget) const noexcept {
    if (!pay_scan(budget, s.size())) return kStopped;
    return !contains_ecma_whitespace(s);
  }
};

struct LiteralSetMatch {
  std::vector<std::string> alternatives;
  PatternMatch operator()(std::string_view s, BacktrackBudget* budget) const noexcept {
    std::size_t read = 0;
    bool found = false;
    for (const std::string& alternative : alternatives) {
      if (alternative.size() != s.size()) continue;
      read += s.size();
      if (alternative == s) {
        found = true;
        break;
      }
    }
    if (!pay_scan(budget, read)) return kStopped;
    return found;
  }
};

struct ExactMatch {
  std::string text;
  PatternMatch operator()(std::string_view s, BacktrackBudget* budget) const noexcept {
    if (!pay_scan(budget, s.size() == text.size() ? s.size() : 0)) return kStopped;
    return s == text;
  }
};

struct PrefixMatch {
  std::string text;
  PatternMatch operator()(std::string_view s, BacktrackBudget* budget) const noexcept {
    if (!pay_scan(budget, std::min(s.size(), text.size()))) return kStopped;
    return s.starts_with(text);
  }
};

struct EngineMatch {
  SharedPattern compiled;
  PatternMatch operator()(std::string_view s, BacktrackBudget* budget) const noexcept {
    return compiled->search(s, budget);
  }
};

template <class Match>
class PatternValidator final : public Validate {
 public:
  PatternValidator(Match match, std::string pattern, Location location)
      : match_(std::move(match)), pattern_(std::move(pattern)), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_string()) return true;
    PatternMatch found = match_(instance.str(), context.backtrack_budget());
    return found && *found;
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_string()) return nullptr;
    PatternMatch found = match_(instance.str(), context.backtrack_budget());
    if (!found)
      return unanswered_match_error(found.error(), pattern_, instance, instance_path, evaluation_path, location_);
    if (*found) return nullptr;
    return keyword_error(ValidationErrorKind::Pattern, pattern_, instance, instance_path, evaluation_path, location_);
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_string(); }

 private:
  Match match_;
  std::string pattern_;  // as written: the payload of the errors
  Location location_;
};

template <class Match>
std::unique_ptr<Validate> make(Match match, std::string_view pattern, Location location) {
  return std::make_unique<PatternValidator<Match>>(std::move(match), std::string(pattern), std::move(location));
}

}  // namespace

CompileResult compile_pattern(const CompileContext& context, const Json&, const Json& value) {
  Location location = context.location().join("pattern");
  if (!value.is_string()) return std::unexpected(expected_type_error(JsonType::String, value, location));
  std::string_view pattern = value.str();
  if (std::optional<PatternKind> kind = analyse_pattern(pattern)) {
    switch (kind->tag) {
      case PatternKind::Tag::NoWhitespace:
        return make(NoWhitespaceMatch{}, pattern, std::move(location));
      case PatternKind::Tag::LiteralSet:
        return make(LiteralSetMatch{std::move(kind->alternatives)}, pattern, std::move(location));
      case PatternKind::Tag::Exact:
        return make(ExactMatch{std::move(kind->text)}, pattern, std::move(location));
      case PatternKind::Tag::Prefix:
        return make(PrefixMatch{std::move(kind->text)}, pattern, std::move(location));
    }
  }
  SharedPattern compiled = compile_schema_pattern(context, pattern);
  if (!compiled) return std::unexpected(refused_pattern_error(location, pattern));
  return make(EngineMatch{std::move(compiled)}, pattern, std::move(location));
}

}  // namespace varnitel
