/*
 * Walks an HTML document once from left to right, collecting inline script text and building a
 * copy with nonce placeholders added. scan_html jumps from one "<" to the next, passes over
 * comments and lets parse_start_tag read the tag at each stop. Only script and style tags are
 * acted on, and their raw text is skipped so that markup inside it is not taken for tags. The
 * output is made of untouched slices of the input with attributes placed between them, so
 * everything else is kept byte for byte.
 */
#include "html_scan.hpp"

#include <cctype>
#include <optional>

#include "framework/assets/nonce.hpp"

namespace quelvo::packer {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The cast matters because std::tolower is undefined for negative values, which a plain char can
// hold for bytes above 127.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Only the text is lowered, so the prefix must already be lower case. `at` must not exceed
// text.size(), or the unsigned subtraction wraps.
bool starts_with_ci(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

std::size_t find_ci(std::string_view text, std::size_t from, std::string_view needle) {
  // Adding on the left instead of subtracting on the right keeps the bound correct when the text
  // is shorter than the needle.
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (starts_with_ci(text, i, needle)) return i;
  }
  return std::string_view::npos;
}

struct Attribute {
  std::string name;  // lower case
  std::string value;
};

struct StartTag {
  std::string name;  // lower case
  std::vector<Attribute> attributes;
  std::size_t insert_at = 0;  // where an extra attribute goes (before "/>" or ">")
  std::size_t end = 0;        // just past ">"
};

// Returns the first match when a name is repeated. The pointer reaches into the tag's vector, so
// it is valid only while the tag lives unchanged.
const Attribute* find_attribute(const StartTag& tag, std::string_view name) {
  for (const auto& attribute : tag.attributes) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

// Parses the start tag that begins with "<" at `at`; nothing when it is not a start tag.
std::optional<StartTag> parse_start_tag(std::string_view html, std::size_t at) {
  std::size_t i = at + 1;
  if (i >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i]))) return std::nullopt;
  StartTag tag;
  while (i < html.size() && !is_space(html[i]) && html[i] != '>' && html[i] != '/') tag.name += lower(html[i++]);
  while (i < html.size()) {
    while (i < html.size() && is_space(html[i])) ++i;
    if (i >= html.size()) break;
    // For "<style>" at offset 0, insert_at is 6 and end is 7; for "<style/>" they are 6 and 8.
    if (html[i] == '>') {
      tag.insert_at = i;
      tag.end = i + 1;
      return tag;
    }
    if (html[i] == '/' && i + 1 < html.size() && html[i + 1] == '>') {
      tag.insert_at = i;
      tag.end = i + 2;
      return tag;
    }
    Attribute attribute;
    while (i < html.size() && !is_space(html[i]) && html[i] != '>' && html[i] != '=' &&
           !(html[i] == '/' && i + 1 < html.size() && html[i + 1] == '>')) {
      attribute.name += lower(html[i++]);
    }
    if (attribute.name.empty()) {  // a stray character such as a lone "/"
      ++i;
      continue;
    }
    while (i < html.size() && is_space(html[i])) ++i;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && is_space(html[i])) ++i;
      // A quoted value runs to the matching quote, so a ">" inside it does not end the tag.
      // Without a closing quote the whole tag is rejected.
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const char quote = html[i++];
        const std::size_t close = html.find(quote, i);
        if (close == std::string_view::npos) return std::nullopt;
        attribute.value = std::string(html.substr(i, close - i));
        i = close + 1;
      } else {
        while (i < html.size() && !is_space(html[i]) && html[i] != '>') attribute.value += html[i++];
      }
    }
    tag.attributes.push_back(std::move(attribute));
  }
  return std::nullopt;  // the document ends inside the tag
}

std::string nonce_attribute(std::string_view placeholder) {
  return " nonce=\"" + std::string(placeholder) + "\"";
}

}  // namespace

HtmlScan scan_html(std::string_view html) {
  HtmlScan scan;
  std::size_t copied = 0;
  std::size_t i = 0;
  // Appends the input between the last copied offset and `end`. Offsets must never go backwards,
  // which holds because tags are met in document order.
  const auto copy_until = [&](std::size_t end) {
    scan.html.append(html.substr(copied, end - copied));
    copied = end;
  };

  while (i < html.size()) {
    const std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) break;
    if (html.compare(lt, 4, "<!--") == 0) {
      const std::size_t close = html.find("-->", lt + 4);
      // An unclosed comment swallows the rest of the document, so the scan stops there.
      i = close == std::string_view::npos ? html.size() : close + 3;
      continue;
    }
    const auto tag = parse_start_tag(html, lt);
    if (!tag || (tag->name != "script" && tag->name != "style")) {
      i = lt + 1;
      continue;
    }
    // script and style hold raw text up to their end tag.
    const std::string end_tag = "</" + tag->name;
    const std::size_t close = find_ci(html, tag->end, end_tag);
    const std::size_t text_end = close == std::string_view::npos ? html.size() : close;
    const bool has_nonce = find_attribute(*tag, "nonce") != nullptr;

    if (tag->name == "script") {
      const Attribute* src = find_attribute(*tag, "src");
      if (src != nullptr && src->value.starts_with("http") && !has_nonce) {
        copy_until(tag->insert_at);
        scan.html += nonce_attribute(assets::kScriptNoncePlaceholder);
        ++scan.script_nonces;
      }
      // The text is sliced from the input, not from the rewritten copy, and is not trimmed:
      // whitespace alone still counts as a script.
      if (text_end > tag->end) scan.inline_scripts.emplace_back(html.substr(tag->end, text_end - tag->end));
    } else if (!has_nonce) {
      copy_until(tag->insert_at);
      scan.html += nonce_attribute(assets::kStyleNoncePlaceholder);
      ++scan.style_nonces;
    }
    // Resumes at the end tag, which parse_start_tag turns down because "/" is not a letter, so the
    // scan then moves on by one character.
    i = text_end;
  }
  // Copies the tail after the last insertion, or the whole document if nothing was inserted.
  copy_until(html.size());
  return scan;
}

}  // namespace quelvo::packer
