#pragma once
// convert_to_pdf: a local office document turned into a PDF by the office suite in headless mode,
// kept in a content-addressed cache ("convert" in the application cache directory, one file per
// input content named by the SHA-256 of its bytes plus ".pdf"), so the same bytes are converted
// once.
//
// Each conversion writes into an output folder of its own with an office profile of its own, so
// overlapping conversions (same file stem, or an office suite the user has open) never take each
// other's output; only a file the call itself produced is moved into the cache. The converter
// runs under a time limit and is killed when it passes it.
#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace quelvo::commands {

struct ConvertSettings {
  // The application cache directory (…/io.quelvo.desktop); empty when it cannot be determined.
  std::filesystem::path cache_dir;
  std::chrono::milliseconds convert_timeout{std::chrono::minutes(5)};
  std::chrono::milliseconds probe_timeout{std::chrono::seconds(60)};
};

// "<64 lowercase hex digits>.pdf" for a SHA-256 digest given in hex.
std::string converted_pdf_name(std::string_view sha256_hex);

// The file name without its last extension, as the office suite names its output;
// "out" when that is not UTF-8 text.
std::string output_stem(const std::filesystem::path& input);

// The converter's command line: program, profile, headless conversion to PDF into `outdir`.
std::vector<std::string> office_argv(std::string_view program, const std::filesystem::path& profile_dir,
                                     const std::filesystem::path& outdir, const std::filesystem::path& input);

// SHA-256 of a file's bytes in lowercase hex, read as a stream; the error is the system's text.
Result<std::string> sha256_of_file(const std::filesystem::path& path);

// "soffice" or "libreoffice", whichever answers "--version" first, or nothing.
std::optional<std::string> which_soffice(std::chrono::milliseconds probe_timeout, std::stop_token stop = {});

// Converts the file at `path` (relative to the working directory when not absolute) and returns
// the path of the cached PDF.
Result<std::string> convert_to_pdf(const std::string& path, const ConvertSettings& settings,
                                   std::stop_token stop = {});

}  // namespace quelvo::commands
