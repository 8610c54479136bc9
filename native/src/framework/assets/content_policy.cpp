/*
 * Converts a policy between text and a list of directives, keeping the order of both directives
 * and sources. A caller parses the configured text, adds sources for one document, then serialises
 * the result, so each document works on its own copy.
 */
#include "framework/assets/content_policy.hpp"

#include <algorithm>

namespace quelvo::assets {
namespace {

constexpr std::string_view kWhitespace = " \t\r\n\f";

std::string_view trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(kWhitespace);
  return s.substr(first, last - first + 1);
}

std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> words;
  std::size_t start = 0;
  // The bound includes s.size() so that the last word is reached; `start` then becomes size + 1
  // and ends the loop. Runs of spaces give empty pieces, which are skipped.
  while (start <= s.size()) {
    const std::size_t end = std::min(s.find(' ', start), s.size());
    if (end > start) words.emplace_back(s.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

Policy parse_policy(std::string_view text) {
  Policy policy;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    auto words = split_words(trim(text.substr(start, end - start)));
    // Empty pieces, such as the one after a trailing ";", make no directive.
    if (!words.empty()) {
      PolicyDirective directive{std::move(words.front()), {}};
      directive.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
      policy.push_back(std::move(directive));
    }
    start = end + 1;
  }
  return policy;
}

void add_sources(Policy& policy, std::string_view directive, std::span<const std::uint64_t> nonces,
                 std::span<const std::string_view> hashes) {
  // Leaves the policy untouched when there is nothing to add. Creating a directive needlessly
  // would matter, because a browser falls back to default-src only while the specific one is
  // absent.
  if (nonces.empty() && hashes.empty()) return;
  auto it = std::find_if(policy.begin(), policy.end(), [&](const auto& d) { return d.name == directive; });
  if (it == policy.end()) {
    policy.push_back({std::string(directive), {}});
    // push_back invalidates the old end iterator and may move the elements, so `it` is taken anew.
    it = std::prev(policy.end());
  }
  auto& sources = it->sources;
  // Hash or nonce sources alone would forbid our own files, so "'self'" must stay allowed.
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.emplace_back("'self'");
  for (const std::uint64_t nonce : nonces) sources.push_back("'nonce-" + std::to_string(nonce) + "'");
  for (const std::string_view hash : hashes) sources.emplace_back(hash);
}

std::string serialise_policy(const Policy& policy) {
  std::string out;
  for (const auto& directive : policy) {
    // The separator goes before every directive but the first, so none trails. A directive without
    // sources is written as its bare name.
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (const auto& source : directive.sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

}  // namespace quelvo::assets
