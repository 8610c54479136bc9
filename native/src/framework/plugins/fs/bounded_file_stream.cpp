#include "framework/plugins/fs/bounded_file_stream.hpp"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

namespace quelvo::plugins::fs {

bool file_unchanged(const struct stat& then, const struct stat& now, std::uint64_t size) {
  return now.st_size >= 0 && static_cast<std::uint64_t>(now.st_size) == size && now.st_mtim.tv_sec == then.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == then.st_mtim.tv_nsec && now.st_nlink > 0;
}

namespace {

// What one stream reads, and how far it got. Touched by one read at a time (GInputStream lets
// only one operation be pending), on whichever thread runs it.
struct BoundedRead {
  UniqueFd fd;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  struct stat opened {};
  int opened_errno = 0;  // fstat of the opened file failed
  bool changed = false;  // once seen, every later read fails too
};

gssize fail_changed(BoundedRead& read, GError** error) {
  read.changed = true;
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, kFileChangedText);
  return -1;
}

gssize fail_errno(int code, GError** error) {
  g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(code), g_strerror(code));
  return -1;
}

// The next piece: at most what is left of `size`; the end only once all of it was read and the
// file still is as it was opened.
gssize read_piece(BoundedRead& read, void* buffer, gsize count, GError** error) {
  if (read.changed) return fail_changed(read, error);
  if (read.opened_errno) return fail_errno(read.opened_errno, error);
  // Checked before every piece, so a file that changes is noticed at the next piece rather than
  // after all of it was sent, and checked once more before the end is reported.
  struct stat now {};
  if (::fstat(read.fd.get(), &now) != 0) return fail_errno(errno, error);
  if (!file_unchanged(read.opened, now, read.size)) return fail_changed(read, error);
  const std::uint64_t left = read.size - read.offset;
  if (left == 0) return 0;
  const gsize want = count < left ? count : static_cast<gsize>(left);
  for (;;) {
    const ssize_t got = ::pread(read.fd.get(), buffer, want, static_cast<off_t>(read.offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail_errno(errno, error);
    if (got == 0) return fail_changed(read, error);  // it ended before its announced size
    read.offset += static_cast<std::uint64_t>(got);
    return got;
  }
}

}  // namespace
}  // namespace quelvo::plugins::fs

// The GObject type behind bounded_file_stream: a GInputStream with its own blocking read and
// close, and GLib's thread-backed asynchronous reads.
struct QuelvoBoundedFileStream {
  GInputStream parent_instance;
  quelvo::plugins::fs::BoundedRead* read;  // owned; freed in finalize
};
struct QuelvoBoundedFileStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(QuelvoBoundedFileStream, quelvo_bounded_file_stream, G_TYPE_INPUT_STREAM)

namespace {

QuelvoBoundedFileStream* as_bounded(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, quelvo_bounded_file_stream_get_type(), QuelvoBoundedFileStream);
}

gssize bounded_read_fn(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  return quelvo::plugins::fs::read_piece(*as_bounded(stream)->read, buffer, count, error);
}

gboolean bounded_close_fn(GInputStream* stream, GCancellable*, GError**) {
  // The descriptor goes now; a read after close is refused by GInputStream itself.
  auto* read = as_bounded(stream)->read;
  read->fd = quelvo::plugins::fs::UniqueFd();
  return TRUE;
}

void bounded_finalize(GObject* object) {
  std::unique_ptr<quelvo::plugins::fs::BoundedRead>(std::exchange(as_bounded(object)->read, nullptr));
  G_OBJECT_CLASS(quelvo_bounded_file_stream_parent_class)->finalize(object);
}

}  // namespace

static void quelvo_bounded_file_stream_class_init(QuelvoBoundedFileStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = bounded_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = bounded_read_fn;
  G_INPUT_STREAM_CLASS(klass)->close_fn = bounded_close_fn;
}

static void quelvo_bounded_file_stream_init(QuelvoBoundedFileStream* self) {
  self->read = std::make_unique<quelvo::plugins::fs::BoundedRead>().release();
}

namespace quelvo::plugins::fs {

framework::GObjectPtr<GInputStream> bounded_file_stream(UniqueFd fd, std::uint64_t size) {
  auto stream = framework::adopt(G_INPUT_STREAM(g_object_new(quelvo_bounded_file_stream_get_type(), nullptr)));
  auto& read = *as_bounded(stream.get())->read;
  read.size = size;
  if (::fstat(fd.get(), &read.opened) != 0) read.opened_errno = errno;
  read.fd = std::move(fd);
  return stream;
}

}  // namespace quelvo::plugins::fs
