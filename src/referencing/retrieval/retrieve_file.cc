// A local file for the default retriever, read whole (up to the document
// cap).

#include <cerrno>   // errno
#include <cstdio>   // std::fopen
#include <cstring>  // std::strerror
#include <memory>   // std::unique_ptr

#include "referencing/retrieval/retrieve_sources.h"

namespace varnitel {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

RetrievalError io_error(std::string_view path, int error) {
  return RetrievalError{"cannot read file '" + std::string(path) + "': " + std::strerror(error), "IoError", {}};
}

}  // namespace

std::expected<std::string, RetrievalError> read_file(std::string_view path) {
  std::string name(path);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
  if (!file) return std::unexpected(io_error(path, errno));
  std::string bytes;
  char buffer[65536];
  while (true) {
    std::size_t read = std::fread(buffer, 1, sizeof buffer, file.get());
    if (bytes.size() + read > kMaxRetrievedDocument)
      return std::unexpected(RetrievalError{"file '" + name + "' is larger than 256 MiB", "IoError", {}});
    bytes.append(buffer, read);
    if (read < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return std::unexpected(io_error(path, errno));
  return bytes;
}

}  // namespace varnitel
