// What the packer needs from an HTML document: the text of its inline scripts (exactly as
// written between the tags, for their policy hashes) and the document with nonce
// placeholders given to external scripts from "http…" and to style elements.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelvo::packer {

struct HtmlScan {
  std::vector<std::string> inline_scripts;  // in document order; empty scripts are skipped
  std::string html;                         // the document with placeholders inserted
  int script_nonces = 0;
  int style_nonces = 0;
};

HtmlScan scan_html(std::string_view html);

}  // namespace quelvo::packer
