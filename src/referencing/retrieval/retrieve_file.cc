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
  // Read into the string's own room, not a buffer on a small stack.
  constexpr std::size_t kStep = 64 * 1024;
  std::string bytes;
  while (true) {
    std::size_t held = bytes.size();
    bytes.resize(held + kStep);
    std::size_t read = std::fread(bytes.data() + held, 1, kStep, file.get());
    bytes.resize(held + read);
    if (bytes.size() > kMaxRetrievedDocument)
      return std::unexpected(RetrievalError{"file '" + name + "' is larger than 256 MiB", "IoError", {}});
    if (read < kStep) break;
  }
  if (std::ferror(file.get())) return std::unexpected(io_error(path, errno));
  return bytes;
}

}  // namespace varnitel
