#pragma once
// Reading a whole file that a document names, without trusting the name:
// only regular files are read, and never in a way that can block.

#include <cstddef>     // std::size_t
#include <cstdint>     // std::uint8_t, SIZE_MAX
#include <expected>    // std::expected
#include <filesystem>  // std::filesystem::path
#include <string>      // std::string

namespace varnitel {

enum class FileReadError : std::uint8_t {
  NotOpened = 0,   // missing, not a regular file, or refused by the system
  ReadFailed = 1,  // opened, but a read failed or would have blocked
  TooLarge = 2,    // more bytes than the caller takes
};

/// What a call interrupted by a signal does: it is repeated when `go_on`
/// (given `context`) answers true, or where there is none, and fails with
/// EINTR otherwise (the caller's signal handler asked to stop).
struct OnInterrupt {
  bool (*go_on)(void* context) = nullptr;
  void* context = nullptr;
  bool repeat() const { return go_on == nullptr || go_on(context); }
};

/// Everything left to read from `fd`, or the errno of the read that failed
/// (EAGAIN when `fd` is non-blocking and would wait; EFBIG past `max_bytes`).
/// The caller keeps and closes `fd`.
std::expected<std::string, int> read_to_end(int fd, std::size_t max_bytes = SIZE_MAX, OnInterrupt interrupted = {});

/// The bytes of the regular file at `path`, at most `max_bytes` of them. A
/// directory, device, pipe or socket is not opened. The file is read without
/// blocking: a file that reports itself regular but has nothing to give yet
/// (/proc/kmsg) fails with ReadFailed instead of waiting, as does one whose
/// read fails (/proc/self/mem); one that has no end (/proc/self/pagemap
/// reports size 0 and gives bytes for every page of the address space) is
/// TooLarge once it passes `max_bytes`.
std::expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                            std::size_t max_bytes);

}  // namespace varnitel
