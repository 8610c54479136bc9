#include "framework/system_browser.hpp"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "framework/gobject_ptr.hpp"

namespace quelvo::framework {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  return text;
}

bool on_path(const std::string& program) {
  GCharPtr found(g_find_program_in_path(program.c_str()));
  return found != nullptr;
}

// One launch after another until one opens the URL. Owned by the pending wait of the
// launch in flight; deleted when the last wait has reported.
struct Attempt {
  std::string url;
  std::vector<std::vector<std::string>> launchers;
  std::size_t next = 0;
  std::function<void(Status)> done;
  std::string last_error = "the desktop has no program for web links";
  GObjectPtr<GCancellable> cancel;
  guint timer = 0;
  bool settled = false;

  void settle(Status status) {
    if (settled) return;
    settled = true;
    auto finish = std::move(done);
    if (finish) finish(std::move(status));
  }
};

void try_next(std::unique_ptr<Attempt> attempt);

void on_exited(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Attempt> attempt(static_cast<Attempt*>(data));
  auto process = adopt(G_SUBPROCESS(source));  // the reference g_subprocess_newv gave
  GError* raw = nullptr;
  const bool waited = g_subprocess_wait_finish(process.get(), result, &raw);
  GErrorPtr error(raw);
  if (attempt->timer) g_source_remove(attempt->timer);
  attempt->timer = 0;
  if (attempt->settled) return;  // still running when its time was up: it counted as opened
  if (!waited) {
    attempt->last_error = error ? error->message : "the program could not be watched";
    return try_next(std::move(attempt));
  }
  auto judged = judge_launch(g_subprocess_get_status(process.get()), 0);
  if (judged) return attempt->settle(ok_status());
  attempt->last_error = attempt->launchers[attempt->next - 1].front() + " " + judged.error();
  try_next(std::move(attempt));
}

gboolean on_still_running(gpointer data) {
  auto* attempt = static_cast<Attempt*>(data);
  attempt->timer = 0;
  attempt->settle(ok_status());
  g_cancellable_cancel(attempt->cancel.get());  // the wait then reports and frees the attempt
  return G_SOURCE_REMOVE;
}

void try_next(std::unique_ptr<Attempt> attempt) {
  while (attempt->next < attempt->launchers.size()) {
    const auto& argv = attempt->launchers[attempt->next++];
    std::vector<const char*> args;
    for (const auto& arg : argv) args.push_back(arg.c_str());
    args.push_back(nullptr);
    GError* raw = nullptr;
    // Browsers write their own warnings to the terminal they inherit; they are not ours to show.
    GSubprocess* process = g_subprocess_newv(
        args.data(), static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
        &raw);
    GErrorPtr error(raw);
    if (!process) {
      attempt->last_error = error ? error->message : "could not start " + argv.front();
      continue;
    }
    attempt->cancel = adopt(g_cancellable_new());
    auto* raw_attempt = attempt.get();
    raw_attempt->timer = g_timeout_add(static_cast<guint>(kLaunchWindowMs), on_still_running, raw_attempt);
    g_subprocess_wait_async(process, raw_attempt->cancel.get(), on_exited, attempt.release());
    return;
  }
  attempt->settle(Error{std::string(kNoBrowserText) + " (" + attempt->last_error + ")"});
}

void remember_pid(GDesktopAppInfo*, GPid pid, gpointer pids) { static_cast<std::vector<GPid>*>(pids)->push_back(pid); }

// Reaps a launched process whose outcome nobody waits for, whenever it ends.
void reap_when_ended(GPid pid) {
  g_child_watch_add(pid, [](GPid ended, gint, gpointer) { g_spawn_close_pid(ended); }, nullptr);
}

// Launches the desktop's default handler for the URL's scheme with its output sent to /dev/null,
// so a browser's own warnings do not land in the terminal the app was started from. The launched
// processes are left for the caller to reap (none when the handler was started over D-Bus). False
// when there is no such handler or it is not a desktop entry (the caller then lets GIO decide).
bool launch_default_detached(const std::string& url, std::vector<GPid>& pids, GError** error) {
  GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme) return false;
  GObjectPtr<GAppInfo> app(g_app_info_get_default_for_uri_scheme(scheme.get()));
  if (!app || !G_IS_DESKTOP_APP_INFO(app.get())) return false;
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return false;
  GList uris{};
  uris.data = const_cast<char*>(url.c_str());
  const gboolean launched = g_desktop_app_info_launch_uris_as_manager_with_fds(
      G_DESKTOP_APP_INFO(app.get()), &uris, nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, remember_pid, &pids,
      null_fd, null_fd, null_fd, error);
  close(null_fd);
  return launched;
}

// The default handler's process during its first moments. Owned by its child watch, which reaps
// the process however long it runs; the timer only borrows it and is gone before it is freed.
struct DefaultLaunch {
  std::function<void(Status)> done;
  gint64 started_us = g_get_monotonic_time();
  guint timer = 0;

  void settle(Status status) {
    if (!done) return;
    auto finish = std::move(done);
    done = nullptr;
    finish(std::move(status));
  }
};

void on_default_ended(GPid pid, gint wait_status, gpointer data) {
  auto* launch = static_cast<DefaultLaunch*>(data);
  g_spawn_close_pid(pid);
  if (launch->timer) g_source_remove(launch->timer);
  launch->timer = 0;
  const auto elapsed_ms = static_cast<std::uint64_t>(g_get_monotonic_time() - launch->started_us) / 1000;
  auto judged = judge_launch(wait_status, elapsed_ms);
  if (judged) return launch->settle(ok_status());
  launch->settle(Error{std::string(kNoBrowserText) + " (the default browser " + judged.error() + ")"});
}

void watch_default_launch(const std::vector<GPid>& pids, std::function<void(Status)> done) {
  // One URL gives one process; any other is only reaped.
  for (std::size_t i = 1; i < pids.size(); ++i) reap_when_ended(pids[i]);
  auto launch = std::make_unique<DefaultLaunch>();
  launch->done = std::move(done);
  auto* watched = launch.get();
  watched->timer = g_timeout_add(
      static_cast<guint>(kLaunchWindowMs),
      [](gpointer data) -> gboolean {
        auto* running = static_cast<DefaultLaunch*>(data);
        running->timer = 0;
        running->settle(judge_launch(std::nullopt, kLaunchWindowMs));
        return G_SOURCE_REMOVE;
      },
      watched);
  g_child_watch_add_full(G_PRIORITY_DEFAULT, pids.front(), on_default_ended, launch.release(),
                         [](gpointer data) { std::unique_ptr<DefaultLaunch>(static_cast<DefaultLaunch*>(data)); });
}

}  // namespace

Status judge_launch(std::optional<int> wait_status, std::uint64_t elapsed_ms) {
  if (!wait_status || elapsed_ms >= kLaunchWindowMs) return ok_status();
  const int status = *wait_status;
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return ok_status();
    return Error{"ended at once with exit status " + std::to_string(WEXITSTATUS(status))};
  }
  if (WIFSIGNALED(status)) return Error{"was ended at once by signal " + std::to_string(WTERMSIG(status))};
  return Error{"ended at once with wait status " + std::to_string(status)};
}

Status check_openable_url(std::string_view url) {
  if (url.empty()) return Error{"the URL is empty"};
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
    return Error{"the URL contains spaces or control characters"};
  const std::string text(url);
  GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri) return Error{"not a valid URL"};
  const auto scheme = lower(g_uri_get_scheme(uri.get()));
  const char* host = g_uri_get_host(uri.get());
  const std::string path = g_uri_get_path(uri.get());
  if (scheme == "http" || scheme == "https") {
    if (!host || !*host) return Error{"the URL has no host"};
    return ok_status();
  }
  if (scheme == "mailto" || scheme == "tel") {
    if (path.empty() && !g_uri_get_query(uri.get())) return Error{"the URL has no address"};
    return ok_status();
  }
  return Error{"only http, https, mailto and tel URLs are opened"};
}

std::vector<std::vector<std::string>> fallback_launchers(std::string_view url, std::string_view browser_variable) {
  std::vector<std::vector<std::string>> launchers;
  launchers.push_back({"xdg-open", std::string(url)});
  std::string_view rest = browser_variable;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string command(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    gchar** parsed = nullptr;
    if (command.empty() || !g_shell_parse_argv(command.c_str(), nullptr, &parsed, nullptr)) continue;
    std::vector<std::string> argv;
    bool placed = false;
    for (gchar** part = parsed; *part; ++part) {
      std::string arg = *part;
      for (auto at = arg.find("%s"); at != std::string::npos; at = arg.find("%s", at + url.size())) {
        arg.replace(at, 2, url);
        placed = true;
      }
      argv.push_back(std::move(arg));
    }
    g_strfreev(parsed);
    if (!placed) argv.emplace_back(url);
    launchers.push_back(std::move(argv));
  }
  launchers.push_back({"x-www-browser", std::string(url)});
  return launchers;
}

void open_in_system_browser(const std::string& url, std::function<void(Status)> done) {
  GError* raw = nullptr;
  std::vector<GPid> pids;
  const bool launched = launch_default_detached(url, pids, &raw);
  if (launched && !pids.empty()) return watch_default_launch(pids, std::move(done));
  for (GPid pid : pids) reap_when_ended(pid);
  if (launched) return done(ok_status());  // started over D-Bus: nothing to watch
  if (!raw && g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) return done(ok_status());
  GErrorPtr error(raw);
  auto attempt = std::make_unique<Attempt>();
  attempt->url = url;
  attempt->done = std::move(done);
  if (error) attempt->last_error = error->message;
  const char* browser = g_getenv("BROWSER");
  for (auto& argv : fallback_launchers(url, browser ? browser : ""))
    if (on_path(argv.front())) attempt->launchers.push_back(std::move(argv));
  try_next(std::move(attempt));
}

}  // namespace quelvo::framework
