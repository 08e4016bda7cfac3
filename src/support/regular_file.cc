// Whole-file reads for files a document names. The name is checked with
// stat before opening, so a FIFO or device is never opened (opening one can
// block or have effects), and again with fstat on what was opened, in case
// the name changed in between. O_NONBLOCK makes a read that would wait
// fail with EAGAIN instead: regular files on ordinary file systems never
// wait, and the files that do (kernel logs, trace pipes) are no documents.
// The caller's byte limit ends files that never end.

#include "support/regular_file.h"

#include <cerrno>   // errno, EINTR, EFBIG
#include <cstdint>  // std::uintmax_t

#include <fcntl.h>     // open, O_*
#include <sys/stat.h>  // stat, fstat, S_ISREG
#include <unistd.h>    // read, close

namespace varnitel {

std::expected<std::string, int> read_to_end(int fd, std::size_t max_bytes, OnInterrupt interrupted) {
  // Read into the string's own room: a buffer on the stack as large as a
  // read is worth would not fit a thread's small stack.
  constexpr std::size_t kStep = 64 * 1024;
  std::string content;
  // A regular file says its size: one past the limit is refused unread, and
  // one within it is read into room made once, not grown by doubling.
  if (struct stat info {}; ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > max_bytes) return std::unexpected(EFBIG);
    content.reserve(static_cast<std::size_t>(size) + kStep);
  }
  for (;;) {
    std::size_t held = content.size();
    content.resize(held + kStep);
    ssize_t count = ::read(fd, content.data() + held, kStep);
    content.resize(held + (count > 0 ? static_cast<std::size_t>(count) : 0));
    if (count < 0) {
      int error = errno;
      if (error == EINTR && interrupted.repeat()) continue;
      return std::unexpected(error);
    }
    if (count == 0) return content;
    if (content.size() > max_bytes) return std::unexpected(EFBIG);
  }
}

std::expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                            std::size_t max_bytes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected(FileReadError::NotOpened);
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(FileReadError::NotOpened);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected(FileReadError::NotOpened);
  auto content = read_to_end(fd, max_bytes);
  if (!content) {
    if (content.error() == EFBIG) return std::unexpected(FileReadError::TooLarge);
    return std::unexpected(FileReadError::ReadFailed);  // EAGAIN among them: it would block
  }
  return std::move(*content);
}

}  // namespace varnitel
