#include "framework/assets/url_mapping.hpp"

#include "framework/assets/utf8.hpp"

namespace quelvo::assets {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path part of `url` when it belongs to `origin`; empty for any other origin.
// "quelvo-app://localhostx/" must not pass as our origin, so the origin has to end there.
std::string_view path_within_origin(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return {};
  const std::string_view rest = url.substr(origin.size());
  if (!rest.empty() && rest.front() != '/') return {};
  return rest;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string request_path(std::string_view uri, std::string_view app_origin) {
  const std::size_t cut = uri.find_first_of("?#");
  const std::string_view url = uri.substr(0, cut);
  std::string_view path = path_within_origin(url, app_origin);
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = to_valid_utf8(percent_decode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::array<std::string, 4> candidate_keys(std::string_view path) {
  // Built by appending: g++ 12 warns falsely (-Wrestrict) on "/" + std::string at -O3.
  std::string key(1, '/');
  key.append(path);
  return {key, key + ".html", key + "/index.html", "/index.html"};
}

}  // namespace quelvo::assets
