#include "commands/convert_to_pdf.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <thread>

#include "commands/lossy_utf8.hpp"
#include "framework/gobject_ptr.hpp"

namespace quelvo::commands {

namespace stdfs = std::filesystem;
using framework::adopt;
using framework::GCharPtr;
using framework::GErrorPtr;
using framework::GObjectPtr;

namespace {

// A file descriptor closed when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A scratch folder removed with everything in it when the conversion ends.
class ScratchDir {
 public:
  static Result<ScratchDir> create(const stdfs::path& parent) {
    std::string pattern = (parent / ".job-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return Error{g_strerror(errno)};
    return ScratchDir(pattern);
  }
  ScratchDir(ScratchDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ScratchDir& operator=(ScratchDir&&) = delete;
  ScratchDir(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) stdfs::remove_all(path_, ignored);
  }
  const stdfs::path& path() const { return path_; }

 private:
  explicit ScratchDir(stdfs::path path) : path_(std::move(path)) {}
  stdfs::path path_;
};

struct ChildOutcome {
  enum class Kind { Exited, Signalled, TimedOut, Stopped } kind;
  int exit_status = 0;
};

// Runs a program and waits for it, killing it when `limit` passes or `stop` is requested.
Result<ChildOutcome> run_child(const std::vector<std::string>& argv, bool quiet, std::chrono::milliseconds limit,
                               std::stop_token stop) {
  std::vector<const char*> args;
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);

  GObjectPtr<GSubprocessLauncher> launcher(adopt(g_subprocess_launcher_new(
      quiet ? GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)
            : G_SUBPROCESS_FLAGS_NONE)));
  if (quiet) g_subprocess_launcher_set_stdin_file_path(launcher.get(), "/dev/null");

  // The wait is delivered through a context of this worker's own, so the UI thread is not involved.
  framework::GMainContextPtr context(g_main_context_new());
  g_main_context_push_thread_default(context.get());
  GError* raw_error = nullptr;
  GObjectPtr<GSubprocess> child(adopt(g_subprocess_launcher_spawnv(launcher.get(), args.data(), &raw_error)));
  if (!child) {
    g_main_context_pop_thread_default(context.get());
    GErrorPtr error(raw_error);
    return Error{error ? error->message : "the program could not be started"};
  }
  bool done = false;
  g_subprocess_wait_async(
      child.get(), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
        *static_cast<bool*>(data) = true;
      },
      &done);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<ChildOutcome::Kind> killed;
  while (!done) {
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
    if (done) break;
    if (!killed && std::chrono::steady_clock::now() >= deadline) killed = ChildOutcome::Kind::TimedOut;
    else if (!killed && stop.stop_requested()) killed = ChildOutcome::Kind::Stopped;
    if (killed) g_subprocess_force_exit(child.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  g_main_context_pop_thread_default(context.get());
  if (killed) return ChildOutcome{*killed};
  if (g_subprocess_get_if_exited(child.get()))
    return ChildOutcome{ChildOutcome::Kind::Exited, g_subprocess_get_exit_status(child.get())};
  return ChildOutcome{ChildOutcome::Kind::Signalled};
}

bool path_exists(const stdfs::path& path) {
  std::error_code ec;
  return stdfs::exists(stdfs::status(path, ec));
}

std::string path_text(const stdfs::path& path) { return lossy_utf8(path.string()); }

// The office suite names its output after the input's stem; the folder is this call's own, so a
// single PDF under another name (a stem it spelled differently) is this call's output too.
stdfs::path produced_pdf(const stdfs::path& outdir, const stdfs::path& input) {
  const stdfs::path expected = outdir / (output_stem(input) + ".pdf");
  if (path_exists(expected)) return expected;
  std::error_code ec;
  stdfs::path only;
  for (const auto& entry : stdfs::directory_iterator(outdir, ec)) {
    if (entry.path().extension() != ".pdf") continue;
    if (!only.empty()) return {};
    only = entry.path();
  }
  return only;
}

std::string limit_text(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return seconds > 0 ? std::to_string(seconds) + " s" : std::to_string(limit.count()) + " ms";
}

}  // namespace

std::string converted_pdf_name(std::string_view sha256_hex) { return std::string(sha256_hex) + ".pdf"; }

std::string output_stem(const stdfs::path& input) {
  const std::string stem = input.filename().stem().string();
  return g_utf8_validate(stem.data(), static_cast<gssize>(stem.size()), nullptr) && !stem.empty() ? stem : "out";
}

std::vector<std::string> office_argv(std::string_view program, const stdfs::path& profile_dir,
                                     const stdfs::path& outdir, const stdfs::path& input) {
  GCharPtr profile_uri(g_filename_to_uri(profile_dir.c_str(), nullptr, nullptr));
  return {std::string(program),
          "-env:UserInstallation=" + std::string(profile_uri ? profile_uri.get() : ""),
          "--headless",
          "--convert-to",
          "pdf",
          "--outdir",
          path_text(outdir),
          input.string()};
}

Result<std::string> sha256_of_file(const stdfs::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Error{g_strerror(errno)};
  framework::GChecksumPtr checksum(g_checksum_new(G_CHECKSUM_SHA256));
  std::array<unsigned char, 1 << 16> buffer;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{g_strerror(errno)};
    }
    if (n == 0) break;
    g_checksum_update(checksum.get(), buffer.data(), n);
  }
  return std::string(g_checksum_get_string(checksum.get()));
}

std::optional<std::string> which_soffice(std::chrono::milliseconds probe_timeout, std::stop_token stop) {
  for (const char* program : {"soffice", "libreoffice"}) {
    auto outcome = run_child({program, "--version"}, true, probe_timeout, stop);
    if (outcome && outcome.value().kind == ChildOutcome::Kind::Exited && outcome.value().exit_status == 0)
      return std::string(program);
  }
  return std::nullopt;
}

Result<std::string> convert_to_pdf(const std::string& path, const ConvertSettings& settings, std::stop_token stop) {
  const stdfs::path given(path);
  if (!path_exists(given)) return Error{"no such file: " + path};
  std::error_code ec;
  const stdfs::path input = stdfs::absolute(given, ec);
  if (ec) return Error{ec.message()};

  auto digest = QUELVO_TRY(sha256_of_file(input));

  if (settings.cache_dir.empty()) return Error{"unknown path: the cache directory could not be determined"};
  const stdfs::path folder = settings.cache_dir / "convert";
  if (g_mkdir_with_parents(folder.c_str(), 0777) != 0) return Error{g_strerror(errno)};

  const stdfs::path target = folder / converted_pdf_name(digest);
  if (path_exists(target)) return path_text(target);

  auto program = which_soffice(settings.probe_timeout, stop);
  if (!program) return Error{"LibreOffice (soffice) not found on PATH"};

  auto job = QUELVO_TRY(ScratchDir::create(folder));
  const stdfs::path outdir = job.path() / "out";
  const stdfs::path profile = job.path() / "profile";
  if (g_mkdir_with_parents(outdir.c_str(), 0700) != 0) return Error{g_strerror(errno)};

  auto outcome = QUELVO_TRY(run_child(office_argv(*program, profile, outdir, input), false, settings.convert_timeout, stop));
  switch (outcome.kind) {
    case ChildOutcome::Kind::TimedOut:
      return Error{"conversion took longer than " + limit_text(settings.convert_timeout) + " and was stopped"};
    case ChildOutcome::Kind::Stopped: return Error{"conversion was cancelled"};
    case ChildOutcome::Kind::Signalled: return Error{"conversion failed"};
    case ChildOutcome::Kind::Exited:
      if (outcome.exit_status != 0) return Error{"conversion failed"};
      break;
  }

  const stdfs::path produced = produced_pdf(outdir, input);
  if (!produced.empty()) {
    stdfs::rename(produced, target, ec);
    if (ec) return Error{ec.message()};
  }
  if (path_exists(target)) return path_text(target);
  return Error{"converter produced no output"};
}

}  // namespace quelvo::commands
