#pragma once
// What a conversion cut short (the program killed, or crashed) leaves in the conversion cache:
// the job's copy of its input, in a folder of its own named "<kInputCopyPrefix>XXXXXX". Nothing
// else removes those, so they are swept when the program starts. The cache is shared by the
// programs of every profile, which may run side by side, so only copies older than any live
// job's are taken: a job's copy lives for its conversion, which is stopped after minutes.
#include <chrono>
#include <cstddef>
#include <filesystem>

namespace quelvo::commands {

struct SweepLimits {
  std::size_t entries = 10000;  // entries of the cache folder looked at
  std::size_t removals = 1000;  // entries removed, the leftovers and what is in them, in all
  int depth = 4;                // folders below a leftover that are gone into
  std::chrono::seconds min_age = std::chrono::hours(24);  // younger ones may be a live job's
};

// Removes the "<kInputCopyPrefix>*" entries of the conversion cache folder `folder` last changed
// at least `min_age` ago, and what is in them, without following a link (a link is removed, never
// what it points at), and touches nothing else. Nothing is done when `folder` is itself a link or
// not there. A leftover that is too large or too deep for the limits is left (in part). Gives the
// number of leftovers removed.
std::size_t sweep_input_copies(const std::filesystem::path& folder, SweepLimits limits = {});

}  // namespace quelvo::commands
