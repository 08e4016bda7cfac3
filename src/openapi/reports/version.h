#pragma once
// The texts that name this release and the JSON report's format.

#include <string_view>  // std::string_view

namespace varnitel {

/// The package version the reports show.
inline constexpr std::string_view kVarnitelVersion = "0.23.4";

/// The product's web site, linked from the Markdown footer.
inline constexpr std::string_view kVarnitelSite = "https://varnitel.dev";

/// The JSON Schema of the JSON report (kept in the repository as
/// tests/data/coverage-report.schema.json) and the format's version.
inline constexpr std::string_view kCoverageReportSchemaId = "https://varnitel.dev/schemas/coverage-report.v1.json";
inline constexpr std::string_view kCoverageReportVersion = "1.0";

}  // namespace varnitel
