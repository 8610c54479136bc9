#pragma once
// The office suite behind convert_to_pdf, kept for the application's run.
//
// The first conversion that misses the cache starts one office suite in headless mode, listening
// on a local pipe, with a profile of its own in a scratch folder; every conversion after it is a
// short client call to that process (/usr/bin/python3 with the office suite's UNO bridge), so
// only the first one pays for the cold start. Jobs run one at a time, in arrival order, each
// under a time limit that covers the whole job.
//
// Everything is watched from the main loop: no thread waits on a child process. Each program
// runs in a process group of its own, so a stop kills the office suite with everything it
// started, and a scratch folder is removed only after its processes are gone. A job whose time
// runs out also takes the office suite down (it may be stuck on that document); the next job
// starts a fresh one. When the office suite dies or never answers, the job is tried once more
// on a fresh one.
//
// The office suite and its clients run without network access when the system lets this user
// make a network namespace (unshare), so a document's linked content is never fetched. Without
// the UNO bridge, each job runs the office suite once on its own (slow, but the same result).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/convert_to_pdf.hpp"
#include "framework/result.hpp"

namespace quelvo::commands {

class OfficeConverter {
 public:
  using Done = std::function<void(Result<std::string>)>;

  explicit OfficeConverter(ConvertSettings settings);
  // Kills every process it started, waits (briefly) for them to end, removes its folders, and
  // ends the jobs still waiting with "conversion was cancelled".
  ~OfficeConverter();
  OfficeConverter(const OfficeConverter&) = delete;
  OfficeConverter& operator=(const OfficeConverter&) = delete;

  // Main thread only. Converts `job.input` into `job.target`; `done` runs on the main thread
  // with the target's path or the error text.
  void convert(PreparedConversion job, Done done);

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// The command prefix that runs a program without network access (its own user and network
// namespace, and its own process namespace, so nothing it starts outlives it), or an empty list
// when the system does not allow that. Runs a short probe; the converter asks once per run.
std::vector<std::string> probe_network_isolation();

// The office suite's command line for the listening process.
std::vector<std::string> listening_office_argv(std::string_view program, const std::filesystem::path& profile_dir,
                                               std::string_view pipe_name);

// The one-shot command line: program, profile, headless conversion to PDF into `outdir`.
std::vector<std::string> office_argv(std::string_view program, const std::filesystem::path& profile_dir,
                                     const std::filesystem::path& outdir, const std::filesystem::path& input);

}  // namespace quelvo::commands
