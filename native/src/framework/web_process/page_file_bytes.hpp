#pragma once
// How a file's bytes reach a page without crossing the IPC bridge or the app scheme: the
// application opens the file (after its own checks) and hands the open descriptor to the web
// process of the page in one user message; the web-process module loaded into every web process
// of the application reads it into one buffer and answers. The page then takes the buffer, once,
// as an ArrayBuffer, through a function of its own window object named by the answer's token.
//
// Shared by both sides: names, message shapes and the tokens both sides name hand-overs by.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

namespace quelvo::framework::page_bytes {

// The message to the page: parameters (token, size) as "(st)" with the file's descriptor as the
// one entry of its descriptor list. The module reads at most `size` bytes.
inline constexpr const char* kHandFileMessage = "quelvo-hand-file";
inline constexpr const char* kHandFileParameters = "(st)";
// Its answer: (true, "") once the bytes are held for the page, or (false, reason).
inline constexpr const char* kHandFileReplyParameters = "(bs)";

// The page's function: takes a token and gives the held bytes as an ArrayBuffer (each token
// once), or null. Defined on the top frame's window of app-origin pages only, not writable.
inline constexpr const char* kTakeFunction = "__QUELVO_FILE_BYTES__";

// The other way, for a request's long arguments: the page gives their JSON text to its own
// process through the function below, which writes it to a memory file and sends that to the
// application in one user message: parameters (token, size) as "(st)" with the file as the one
// entry of its descriptor list. The function answers the token (or null), and the page's bridge
// message names the token in place of the arguments, so they never cross as a script string.
inline constexpr const char* kSendArgumentsMessage = "quelvo-send-arguments";
inline constexpr const char* kSendArgumentsParameters = "(st)";
inline constexpr const char* kSendFunction = "__QUELVO_SEND_ARGUMENTS__";
// The longest text the page's process sends so (a file write's base64 and a little more).
inline constexpr std::uint64_t kMaxSendBytes = 384u * 1024u * 1024u;

// The folder beside the executable that holds the web-process module.
inline constexpr const char* kModuleFolder = "web-process";

// The largest buffer the module allocates for one file.
inline constexpr std::uint64_t kMaxBytes = 256u * 1024u * 1024u;
// What may wait for one page, untaken or still being read: at most kMaxBytes together, and at
// most this many hand-overs (each costs the page's process a little, however few its bytes).
inline constexpr std::size_t kMaxWaitingFiles = 64;
inline constexpr const char* kTooManyWaitingText = "too many files are waiting for the page";

// Why one more hand-over of `size` bytes cannot wait for a page that already has `files` of
// `bytes` waiting; null when it can.
constexpr const char* hand_over_refusal(std::uint64_t bytes, std::size_t files, std::uint64_t size) {
  if (size > kMaxBytes) return "malformed message";
  if (files >= kMaxWaitingFiles || bytes > kMaxBytes - size) return kTooManyWaitingText;
  return nullptr;
}

// The module's start-up data from the application: the app origin, and the script each frame runs
// as its window object is made (before any of the page's own), as "(ss)".
inline constexpr const char* kModuleDataParameters = "(ss)";

// True when `uri` is a page of the app origin `origin` (exact scheme and host).
constexpr bool is_origin_page(std::string_view uri, std::string_view origin) {
  if (origin.empty() || !uri.starts_with(origin)) return false;
  const auto rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// 32 hex characters from the system's random source: what a hand-over is taken by.
inline std::string new_token() {
  std::random_device device;  // getrandom(2) on Linux
  std::string token;
  char part[9];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
    token += part;
  }
  return token;
}

// `text` in a new memory file (close-on-exec, named `name`), its offset back at the start: the
// descriptor, owned by the caller, or -1 with errno set. What each side sends the other is made so.
inline int memory_file_of(std::string_view text, const char* name) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < text.size()) {
    const auto wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote == 0) errno = EIO;
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  if (done != text.size() || ::lseek(fd, 0, SEEK_SET) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace quelvo::framework::page_bytes
