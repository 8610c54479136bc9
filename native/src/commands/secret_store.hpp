#pragma once
// Text values by key in the desktop's Secret Service (libsecret over D-Bus).
//
// One entry per key: attributes service = "io.quelvo.desktop", username = key,
// target = "default", plus "application" naming this client. New entries go to the default
// collection; existing ones are found by attributes in whichever collection holds them.
// Every call opens the service afresh; nothing is cached between calls.
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace quelvo::commands::secret_store {

inline constexpr std::string_view kTarget = "default";
inline constexpr std::string_view kClientAttributeValue = "quelvo-desktop";

// The stored text, or nullopt when there is no entry. Several matching entries, a secret
// that is not UTF-8 text, a locked collection or no Secret Service are errors.
Result<std::optional<std::string>> get(std::string_view service, std::string_view key);

// Replaces the secret of the existing entry, or creates one in the default collection.
Status set(std::string_view service, std::string_view key, std::string_view value);

// Deletes the entry; a missing entry is success.
Status remove(std::string_view service, std::string_view key);

// "<key>@<service>:default (quelvo-desktop v<version>)".
std::string entry_label(std::string_view service, std::string_view key);

}  // namespace quelvo::commands::secret_store
