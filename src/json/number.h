#pragma once
// Number texts: the shortest decimal form of a double, and reading a JSON
// number text as a double.

#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

/// The shortest text that reads back as `value`, in the shape JSON writers
/// commonly use: "1.5", "100.0", "1e21", "1.5e-7", "-0.0". Nothing for NaN
/// and the infinities, which JSON cannot hold.
std::optional<std::string> format_double(double value);

/// The nearest double of a JSON number text; out-of-range magnitudes become
/// infinities or zeros. Nothing when the text is not a JSON number.
std::optional<double> parse_number_as_double(std::string_view text) noexcept;

/// Whether the text is exactly one JSON number ("-0", "1.5e3"; not "+1", ".5").
bool is_json_number_text(std::string_view text) noexcept;

}  // namespace varnitel
