#pragma once
// The text report: parameter coverage per operation as a terminal table
// (Operation, Params, Missed, Partial, Cover), closed by a TOTAL row, with
// optional ANSI colours and an optional list of the parameters never sent.

#include <cstdint>  // std::uint64_t
#include <string>   // std::string

namespace varnitel {

struct OperationsMap;

struct TextReportOptions {
  /// Target width in display columns. Widths above 1024 are taken as 1024,
  /// or as the table's natural width when that is wider, so a huge width
  /// neither hangs nor exhausts memory.
  std::uint64_t width = 80;
  bool show_missing_parameters = false;  // append "Uncovered Parameters:"
  bool colored = false;                  // colour Missed, Partial and Cover
  bool skip_covered = false;  // leave out operations with nothing missed or partial
  bool skip_empty = false;    // leave out operations none of whose parameters was hit
};

/// Never fails.
///
///   Operation                        Params   Missed   Partial    Cover
///   -------------------------------------------------------------------
///   GET /pets                             2        1         0   50.00%
///   -------------------------------------------------------------------
///   TOTAL                                 2        1         0   50.00%
std::string write_text_report(const OperationsMap& map, const TextReportOptions& options);

}  // namespace varnitel
