#pragma once
// Text that crosses between the application and a page's web process as a memory file (memfd)
// rather than as a script string: the descriptor travels in a user message's descriptor list.
#include <gio/gunixfdlist.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "framework/gobject_ptr.hpp"
#include "framework/result.hpp"

namespace quelvo::framework {

using FdListPtr = GObjectPtr<GUnixFDList>;

// `text` in a new memory file, read from its start; the list owns the one descriptor. Any thread.
Result<FdListPtr> write_memory_file(std::string_view text);

// The first `size` bytes of the file that is the list's first descriptor (fewer when it is
// shorter). Reads by position, so the file's own offset does not matter. Any thread.
std::string read_memory_file(GUnixFDList* list, std::size_t size);

}  // namespace quelvo::framework
