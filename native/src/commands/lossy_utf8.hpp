#pragma once
// Bytes from outside (a server's reply) as UTF-8 text, whatever they hold.
#include <string>
#include <string_view>

namespace quelvo::commands {

// The bytes as UTF-8 text, each invalid sequence (its longest valid prefix, at least one byte)
// replaced by U+FFFD. NUL characters are kept.
std::string lossy_utf8(std::string_view bytes);
// The same, taking the bytes over: text that is already valid is returned without a copy.
std::string lossy_utf8(std::string&& bytes);

}  // namespace quelvo::commands
