// A local file for the default retriever, read whole (up to the document
// cap).

#include <fcntl.h>   // open
#include <unistd.h>  // close

#include <cerrno>   // errno, EFBIG
#include <cstring>  // std::strerror

#include "referencing/retrieval/retrieve_sources.h"
#include "support/regular_file.h"

namespace varnitel {
namespace {

RetrievalError io_error(std::string_view path, int error) {
  return RetrievalError{"cannot read file '" + std::string(path) + "': " + std::strerror(error), "IoError", {}};
}

}  // namespace

std::expected<std::string, RetrievalError> read_file(std::string_view path) {
  std::string name(path);
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(io_error(path, errno));
  auto bytes = read_to_end(fd, kMaxRetrievedDocument);
  ::close(fd);
  if (!bytes && bytes.error() == EFBIG)
    return std::unexpected(RetrievalError{"file '" + name + "' is larger than 256 MiB", "IoError", {}});
  if (!bytes) return std::unexpected(io_error(path, bytes.error()));
  return std::move(*bytes);
}

}  // namespace varnitel
