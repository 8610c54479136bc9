#pragma once
// An open file as a stream of exactly the bytes it held when it was checked: at most `size`
// bytes, and a failure instead of an end as soon as the file is seen to have changed (it grew,
// shrank, was written to, or was removed or replaced under its name). A response that announced
// `size` bytes therefore never carries more, and a reader of a file that changed meanwhile gets
// an error instead of a body that does not match what was announced.
//
// Reads block. The stream is not pollable, so GLib runs every asynchronous read (the ones WebKit
// makes on the main thread) on its worker threads: the file is never read on the main thread.
#include <sys/stat.h>

#include <cstdint>

#include <gio/gio.h>

#include "framework/gobject_ptr.hpp"
#include "framework/plugins/fs/nofollow_open.hpp"

namespace quelvo::plugins::fs {

// The message of the error a changed file ends its stream with.
inline constexpr const char* kFileChangedText = "the file changed while it was read";

// Whether the file whose state was `then` when it was opened is unchanged in `now` (both from
// fstat of one descriptor), `size` being the length announced for it: the same size, the same
// modification time, and still a name on disk.
bool file_unchanged(const struct stat& then, const struct stat& now, std::uint64_t size);

// Takes over `fd` (an ordinary file opened for reading at its start) and streams its first
// `size` bytes. The file's state is taken now; a file already other than `size` bytes fails the
// first read.
framework::GObjectPtr<GInputStream> bounded_file_stream(UniqueFd fd, std::uint64_t size);

}  // namespace quelvo::plugins::fs
