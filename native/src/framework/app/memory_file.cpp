/*
 * Packs text into a one-descriptor list and reads such a list back, given the byte count.
 */
#include "framework/app/memory_file.hpp"

#include <unistd.h>

#include <cerrno>

#include "framework/web_process/page_file_bytes.hpp"

namespace quelvo::framework {

Result<FdListPtr> write_memory_file(std::string_view text) {
  const int fd = page_bytes::memory_file_of(text, "quelvo-bridge");
  if (fd < 0) return Error{std::string("cannot write a memory file: ") + g_strerror(errno)};
  // The list takes over the descriptor, so it is not closed here.
  return adopt(g_unix_fd_list_new_from_array(&fd, 1));
}

std::string read_memory_file(GUnixFDList* list, std::size_t size) {
  if (!list || g_unix_fd_list_get_length(list) < 1) return {};
  const int fd = g_unix_fd_list_get(list, 0, nullptr);  // a duplicate, closed here
  if (fd < 0) return {};
  std::string text(size, '\0');
  std::size_t done = 0;
  // One read may return less than asked, so the next goes on from `done`; an end of file or an
  // error keeps what was read so far.
  while (done < size) {
    const auto got = pread(fd, text.data() + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  close(fd);
  text.resize(done);
  return text;
}

}  // namespace quelvo::framework
