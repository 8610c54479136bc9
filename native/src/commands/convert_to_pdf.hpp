#pragma once
// convert_to_pdf: a local office document turned into a PDF by the office suite in headless mode,
// kept in a content-addressed cache ("convert" in the application cache directory, one file per
// input content named by the SHA-256 of its bytes plus ".pdf"), so the same bytes are converted
// once.
//
// The call has two halves. `prepare_conversion` runs on a worker: it checks the path, reads and
// hashes the file (regular files only, in bounded reads that watch a stop request) and looks the
// digest up in the cache. A miss goes to the `OfficeConverter` (office_converter.hpp), which
// keeps one office suite listening for the application's run and converts one job at a time
// from the main loop, without a thread waiting on a child process.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/result.hpp"

namespace quelvo::commands {

struct ConvertSettings {
  // The application cache directory (…/io.quelvo.desktop); empty when it cannot be determined.
  std::filesystem::path cache_dir;
  // One job, from its start to its PDF, including an office suite's cold start.
  std::chrono::milliseconds convert_timeout{std::chrono::minutes(5)};
  // The interpreter that runs the client half of a conversion (it needs the office suite's UNO
  // bridge); when it is missing, each job runs the office suite on its own.
  std::filesystem::path office_client = "/usr/bin/python3";
};

// The conversion cache folder in the application cache directory.
std::filesystem::path conversion_folder(const std::filesystem::path& cache_dir);

// A job's copy of its input goes in a folder of its own in the conversion cache folder, named by
// this prefix and six random characters.
inline constexpr std::string_view kInputCopyPrefix = ".input-";

// "<64 lowercase hex digits>.pdf" for a SHA-256 digest given in hex.
std::string converted_pdf_name(std::string_view sha256_hex);

// The file name without its last extension, as the office suite names its output;
// "out" when that is not UTF-8 text.
std::string output_stem(const std::filesystem::path& input);

// SHA-256 of a regular file's bytes in lowercase hex, read in bounded pieces; anything else (a
// FIFO, a device) is refused before a byte is read. Ends early with "conversion was cancelled"
// once `stop` is requested. Errors are the system's text.
Result<std::string> sha256_of_file(const std::filesystem::path& path, std::stop_token stop = {});

// A folder removed with everything in it when its last owner lets it go.
struct OwnedFolder {
  std::filesystem::path path;
  explicit OwnedFolder(std::filesystem::path folder) : path(std::move(folder)) {}
  ~OwnedFolder();
  OwnedFolder(const OwnedFolder&) = delete;
  OwnedFolder& operator=(const OwnedFolder&) = delete;
};

// What the worker half found: either the cached PDF, or a job for the office suite.
struct PreparedConversion {
  // What the office suite converts: on a miss, the job's own copy of exactly the bytes the digest
  // names (the file at the given path may change after it was read), under the file's own name;
  // on a hit, the given file (absolute).
  std::filesystem::path input;
  std::filesystem::path folder;  // the cache folder "convert"
  std::filesystem::path target;  // folder / "<digest>.pdf"
  bool cached = false;           // the target exists already
  std::shared_ptr<const OwnedFolder> copy_folder;  // holds the copy; gone with the last job that holds it
};

// Checks `path` (relative to the working directory when not absolute), opens it once, hashes
// what was opened, makes the cache folder and looks the digest up; on a miss, copies the same
// opened file into a folder of the job's own in the cache folder.
Result<PreparedConversion> prepare_conversion(const std::string& path, const std::filesystem::path& cache_dir,
                                              std::stop_token stop = {});

// The text form of a path (invalid UTF-8 replaced by U+FFFD).
std::string path_text(const std::filesystem::path& path);

}  // namespace quelvo::commands
