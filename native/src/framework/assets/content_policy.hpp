// The content security policy as a list of directives: parsed from the configured text,
// extended with the nonces and hashes of a served document, and written back as one line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvo::assets {

struct PolicyDirective {
  std::string name;
  std::vector<std::string> sources;
  friend bool operator==(const PolicyDirective&, const PolicyDirective&) = default;
};

using Policy = std::vector<PolicyDirective>;

// Split at ";", trim, then split at spaces: the first word names the directive.
Policy parse_policy(std::string_view text);

// When there are nonces or hashes: make sure "'self'" is listed, then append
// "'nonce-<n>'" for each nonce, then the hashes. A missing directive is added.
void add_sources(Policy& policy, std::string_view directive, std::span<const std::uint64_t> nonces,
                 std::span<const std::string_view> hashes);

// "name src src; name src" (directives separated by "; ").
std::string serialise_policy(const Policy& policy);

}  // namespace quelvo::assets
