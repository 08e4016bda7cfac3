// Any bytes as an API description: the build (references, hydration,
// keyword maps and their analysis, preprocessing, probes, routes) and the
// HTML report never fail, crash or hang, whatever the document. Reference
// chains that branch make the number of paths through a schema graph grow
// exponentially with its depth, so a walker that follows paths instead of
// the graph shows up here as a timeout.
//
// The document counts as fetched from a URL, so its file references are
// refused instead of read.
#include <cstdint>
#include <memory>
#include <string_view>

#include "json/reader.h"
#include "openapi/build.h"
#include "referencing/retrieval/retriever.h"
#include "openapi/reports/html/html_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnitel;
  auto document = parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!document) return 0;
  // Remote references are refused: fuzzing fetches nothing.
  OperationsMap map = build_coverage_map(*document, std::nullopt, DocumentOrigin::url("https://fuzz.test/api.json"),
                                         std::make_shared<DefaultRetriever>());
  (void)write_html_report(map, HtmlReportOptions{}, UtcInstant{});
  return 0;
}
