/*
 * Turns documents into PDF files by running child programs one step at a time from main loop
 * callbacks. A queued job becomes the current one in pump, which gives it a scratch folder and a
 * timer; begin then picks a client call to the running office suite or a fresh program start. The
 * end of each step leads to delivery, to one retry or to an error, and finish reports the result
 * and pumps the next job. The current job, the office suite and the mode are shared by these
 * steps, so a late callback must first check that its job or office is still the one in use.
 */
#include "commands/office_converter.hpp"

#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <utility>

#include "commands/process_group.hpp"
#include "framework/gobject_ptr.hpp"

namespace quelvo::commands {

namespace stdfs = std::filesystem;
using framework::GCharPtr;

namespace {

// The client half of a conversion: connects to the listening office suite (waiting while it
// starts), opens the document hidden and read-only with macros and link updates off, and stores
// it through the PDF export filter of its kind. Exit codes tell the converter what happened.
constexpr const char* kClientScript = R"py(
import sys, time
try:
    import uno
    from com.sun.star.beans import PropertyValue
    from com.sun.star.connection import NoConnectException
except ImportError:
    sys.exit(90)
NO_OFFICE, NOT_LOADED, NO_FILTER, OFFICE_LOST = 3, 4, 5, 6
pipe, source, target, wait = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])

def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p

local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
deadline = time.monotonic() + wait
while True:
    try:
        ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        break
    except NoConnectException:
        if time.monotonic() > deadline:
            sys.exit(NO_OFFICE)
        time.sleep(0.1)

def office_alive():
    try:
        ctx.ServiceManager.getElementNames()
        return True
    except Exception:
        return False

try:
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, (
        prop("Hidden", True), prop("ReadOnly", True), prop("UpdateDocMode", 0), prop("MacroExecutionMode", 0)))
except Exception:
    sys.exit(NOT_LOADED if office_alive() else OFFICE_LOST)
if doc is None:
    sys.exit(NOT_LOADED)
kinds = (("com.sun.star.presentation.PresentationDocument", "impress_pdf_Export"),
         ("com.sun.star.sheet.SpreadsheetDocument", "calc_pdf_Export"),
         ("com.sun.star.drawing.DrawingDocument", "draw_pdf_Export"),
         ("com.sun.star.text.WebDocument", "writer_web_pdf_Export"),
         ("com.sun.star.text.GenericTextDocument", "writer_pdf_Export"),
         ("com.sun.star.formula.FormulaProperties", "math_pdf_Export"))
status = 0
try:
    name = next((f for s, f in kinds if doc.supportsService(s)), None)
    if name is None:
        status = NO_FILTER
    else:
        doc.storeToURL(uno.systemPathToFileUrl(target), (prop("FilterName", name),))
except Exception:
    status = NOT_LOADED if office_alive() else OFFICE_LOST
try:
    doc.close(True)
except Exception:
    pass
sys.exit(status)
)py";

// Must equal the exit code the script uses when its imports fail; it is the one failure code the
// converter tells apart from the rest.
constexpr int kNoBridge = 90;
constexpr const char* kCancelled = "conversion was cancelled";
constexpr const char* kFailed = "conversion failed";

// g_filename_to_uri needs an absolute path and gives null for a relative one, which would leave
// the option without a value.
std::string profile_uri(const stdfs::path& profile_dir) {
  GCharPtr uri(g_filename_to_uri(profile_dir.c_str(), nullptr, nullptr));
  return "-env:UserInstallation=" + std::string(uri ? uri.get() : "");
}

// Whole seconds are cut, not rounded: 1500 ms reads "1 s", while 500 ms gives zero seconds and so
// reads "500 ms".
std::string limit_text(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return seconds > 0 ? std::to_string(seconds) + " s" : std::to_string(limit.count()) + " ms";
}

bool path_exists(const stdfs::path& path) {
  std::error_code ec;
  return stdfs::exists(stdfs::status(path, ec));
}

Result<stdfs::path> make_scratch(const stdfs::path& parent, const char* prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
  // string, and it is the real path afterwards.
  if (!mkdtemp(pattern.data())) return Error{g_strerror(errno)};
  return stdfs::path(pattern);
}

void remove_folder(const stdfs::path& folder) {
  std::error_code ignored;
  if (!folder.empty()) stdfs::remove_all(folder, ignored);
}

// The office suite names a one-shot output after the input's stem; the folder is the job's own,
// so a single PDF under another name (a stem it spelled differently) is the job's output too.
stdfs::path produced_pdf(const stdfs::path& outdir, const stdfs::path& input) {
  const stdfs::path expected = outdir / (output_stem(input) + ".pdf");
  if (path_exists(expected)) return expected;
  std::error_code ec;
  stdfs::path only;
  for (const auto& entry : stdfs::directory_iterator(outdir, ec)) {
    if (entry.path().extension() != ".pdf") continue;
    // Two PDFs under unexpected names leave no way to tell which one belongs to the job, so
    // neither is taken.
    if (!only.empty()) return {};
    only = entry.path();
  }
  return only;
}

std::vector<std::string> joined(const std::vector<std::string>& prefix, std::vector<std::string> rest) {
  std::vector<std::string> all = prefix;
  all.insert(all.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return all;
}

// A program's answer to a quiet run, waited for synchronously (for the instant probes only).
bool answers(const std::vector<std::string>& argv) {
  // The pointers borrow the strings in argv, which must stay unchanged until the call returns; the
  // closing null ends the list.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  gint status = 0;
  const auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_sync(nullptr, args.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status, nullptr))
    return false;
  // A successful spawn says just that the program ran; its exit status decides the answer.
  return g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

std::vector<std::string> probe_network_isolation() {
  GCharPtr found(g_find_program_in_path("unshare"));
  std::string unshare = found ? found.get() : "/usr/bin/unshare";
  if (!g_file_test(unshare.c_str(), G_FILE_TEST_IS_EXECUTABLE)) return {};
  // "--pid" needs "--fork", because the new process namespace applies to children of unshare and
  // not to unshare itself. The final "--" keeps the options of the program that follows from being
  // read as options of unshare.
  std::vector<std::string> prefix = {unshare, "--user", "--map-root-user", "--net", "--pid", "--fork", "--kill-child", "--"};
  // Running unshare under its own prefix tries out the namespaces for real: the tool can be
  // installed while the system still refuses to create them.
  return answers(joined(prefix, {unshare, "--version"})) ? prefix : std::vector<std::string>{};
}

std::vector<std::string> listening_office_argv(std::string_view program, const stdfs::path& profile_dir,
                                               std::string_view pipe_name) {
  // The text after "--accept=" must agree with the address the client script resolves, or the two
  // never meet.
  return {std::string(program), profile_uri(profile_dir), "--headless", "--invisible", "--norestore",
          "--nologo",           "--nodefault",            "--accept=pipe,name=" + std::string(pipe_name) + ";urp;StarOffice.ComponentContext"};
}

std::vector<std::string> office_argv(std::string_view program, const stdfs::path& profile_dir, const stdfs::path& outdir,
                                     const stdfs::path& input) {
  return {std::string(program), profile_uri(profile_dir), "--headless", "--convert-to", "pdf", "--outdir",
          path_text(outdir),    input.string()};
}

// Holds the converter's whole state. It is shared so that timers and process callbacks can keep
// weak references and do nothing once it is gone.
struct OfficeConverter::Core : std::enable_shared_from_this<Core> {
  struct Job {
    PreparedConversion prepared;
    Done done;
    // 0 on the first try and 1 on the retry; it also numbers the one-shot profile folders.
    int attempt = 0;
    stdfs::path scratch;
    std::unique_ptr<GroupProcess> step;  // the probe, client or one-shot run going on now
    guint timer = 0;
  };
  // One running office suite, with the folder that holds its profile and the pipe name its clients
  // connect to.
  struct Office {
    std::unique_ptr<GroupProcess> process;
    stdfs::path dir;
    std::string pipe;
  };
  // Starts as Listening and changes to OneShot when the client program or its bridge is missing;
  // nothing changes it back, so later jobs skip the listening attempt.
  enum class Mode { Listening, OneShot };

  explicit Core(ConvertSettings s) : settings(std::move(s)) {}

  ConvertSettings settings;
  // No value means not probed yet; an empty list means probed and not available, so programs then
  // run without a prefix.
  std::optional<std::vector<std::string>> isolation;  // found on the first job
  Mode mode = Mode::Listening;
  std::string program;  // "soffice" or "libreoffice", found when an office suite starts
  std::unique_ptr<Office> office;
  std::unique_ptr<Job> current;
  std::deque<std::unique_ptr<Job>> queue;
  std::vector<std::pair<pid_t, stdfs::path>> leftovers;  // folders to remove once their group ended
  // Source id of the sweep, or 0 while none is scheduled; one sweep serves all leftovers.
  guint sweep_timer = 0;
  unsigned counter = 0;

  // Runs `then` on the main loop later, as long as this core and the same job still exist.
  template <typename F>
  auto guarded(F then) {
    // The job pointer is compared and never followed, so the callback may outlive its job.
    return [weak = weak_from_this(), job = current.get(), then = std::move(then)](auto&&... args) mutable {
      auto self = weak.lock();
      if (!self || self->current.get() != job || !job) return;
      then(*self, std::forward<decltype(args)>(args)...);
    };
  }

  void pump() {
    // A busy converter leaves the queue alone; finish calls this again when the current job is
    // done.
    if (current || queue.empty()) return;
    current = std::move(queue.front());
    queue.pop_front();
    auto scratch = make_scratch(current->prepared.folder, ".job-");
    // The job has neither timer nor step yet, and finish copes with both being absent.
    if (!scratch) return finish(Error{scratch.error()});
    current->scratch = scratch.value();
    // The timer source owns this heap copy of the weak reference, and its destroy function frees
    // it whether the timer fires or is removed early.
    auto ref = std::make_unique<std::weak_ptr<Core>>(weak_from_this());
    // The clock starts when the job leaves the queue, so waiting in line costs it nothing, but
    // program probes and the retry count against the same limit.
    current->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(settings.convert_timeout.count()),
        [](gpointer data) -> gboolean {
          if (auto self = static_cast<std::weak_ptr<Core>*>(data)->lock()) self->time_is_up();
          return G_SOURCE_REMOVE;
        },
        ref.release(), [](gpointer data) { std::default_delete<std::weak_ptr<Core>>()(static_cast<std::weak_ptr<Core>*>(data)); });
    begin();
  }

  void begin() {
    // This probe blocks the main loop until it ends, which is why its answer is kept.
    if (!isolation) isolation = probe_network_isolation();
    // With an office suite already running the program search is skipped. Otherwise the search
    // comes first, and its callback starts the office suite or the one-shot run.
    if (mode == Mode::Listening && office) return run_client();
    probe_program({"soffice", "libreoffice"});
  }

  // "soffice", then "libreoffice": the first to answer "--version" runs the job.
  void probe_program(std::vector<std::string> candidates) {
    // The list shrinks by one with each call, so the search ends here when no candidate has
    // answered.
    if (candidates.empty()) return finish(Error{"LibreOffice (soffice) not found on PATH"});
    const std::string name = candidates.front();
    candidates.erase(candidates.begin());
    const bool started = start_step({name, "--version"}, true, guarded([name, candidates](Core& self, ProcessEnd end) {
                 if (!end.succeeded()) return self.probe_program(candidates);
                 self.program = name;
                 if (self.mode == Mode::OneShot) return self.run_one_shot();
                 // Without an executable client there is nobody to talk to a listening office
                 // suite, so none is started.
                 if (!g_file_test(self.settings.office_client.c_str(), G_FILE_TEST_IS_EXECUTABLE)) {
                   self.mode = Mode::OneShot;
                   return self.run_one_shot();
                 }
                 // This may leave no office suite behind; run_client checks for that and takes the
                 // failure path.
                 self.start_office();
                 self.run_client();
               }));
    // Covers a program that cannot be started, while the callback covers one that starts and
    // fails. With neither name installed, the list goes from two to one to none and the job ends
    // with the error above.
    if (!started) probe_program(candidates);
  }

  // Starts the job's next program; when it cannot be started, a probe (quiet) just reports
  // false and anything else ends the job with the system's text.
  bool start_step(const std::vector<std::string>& argv, bool quiet, GroupProcess::OnEnd on_end) {
    auto started = GroupProcess::start(argv, quiet, std::move(on_end));
    if (!started) {
      // finish may already have made another job current, so a caller must not touch the current
      // job after getting false here.
      if (!quiet) finish(Error{started.error()});
      return false;
    }
    // Replacing the step destroys the previous handle and so kills what is left of its group. The
    // end callback comes through the main loop, so it cannot run before the step is stored.
    current->step = std::move(started.value());
    return true;
  }

  // The client needs no process namespace of its own: it starts nothing.
  std::vector<std::string> client_isolation() const {
    // The user and network parts and the closing "--" remain, so the client is still cut off from
    // the network. An empty prefix stays empty.
    std::vector<std::string> prefix;
    for (const auto& part : *isolation)
      if (part != "--pid" && part != "--fork" && part != "--kill-child") prefix.push_back(part);
    return prefix;
  }

  void start_office() {
    auto dir = make_scratch(current->prepared.folder, ".office-");
    if (!dir) return;  // the client finds no office and the job is retried or fails
    auto next = std::make_unique<Office>();
    next->dir = dir.value();
    // ".office-" has 8 characters, so substr(8) leaves the random ending: process 4242, counter 1
    // and folder ".office-a1B2c3" give "quelvo-office-4242-1-a1B2c3".
    next->pipe = "quelvo-office-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" +
                 next->dir.filename().string().substr(8);
    // The callback gets the address of this Office merely to recognise it later, so the object has
    // to exist before the process starts.
    auto process = GroupProcess::start(joined(*isolation, listening_office_argv(program, next->dir / "profile", next->pipe)),
                                       false, [weak = weak_from_this(), raw = next.get()](ProcessEnd) {
                                         if (auto self = weak.lock()) self->office_ended(raw);
                                       });
    // The member stays empty on failure, and the folder can go at once because no process uses it.
    if (!process) return remove_folder(next->dir);
    next->process = std::move(process.value());
    office = std::move(next);
  }

  void run_client() {
    if (!office) return office_failed();
    const stdfs::path output = current->scratch / "converted.pdf";
    // Rounding down and adding one keeps the client's wait above the job's limit: 90500 ms gives
    // 91 s. The job timer therefore ends a hopeless wait before the client does.
    const auto wait = std::chrono::duration_cast<std::chrono::seconds>(settings.convert_timeout).count() + 1;
    // "-I" makes Python ignore its environment variables and the user's own packages. With "-c"
    // the script's arguments begin at sys.argv[1], in the order pipe, source, target, wait.
    start_step(joined(client_isolation(), {settings.office_client.string(), "-I", "-c", kClientScript, office->pipe, current->prepared.input.string(),
                                   output.string(), std::to_string(wait)}),
               false, guarded([output](Core& self, ProcessEnd end) {
                 // A missing bridge would fail on a retry too, so the job moves to one-shot mode
                 // without using up its second attempt.
                 if (end.exited && end.status == kNoBridge) {
                   self.stop_office();
                   self.mode = Mode::OneShot;
                   return self.run_one_shot();
                 }
                 // Any other failure is tried once more on a fresh office suite too: one that has just
                 // come up can accept the connection yet refuse its first document.
                 if (!end.succeeded()) return self.office_failed();
                 self.deliver(path_exists(output) ? output : stdfs::path());
               }));
  }

  void run_one_shot() {
    const stdfs::path outdir = current->scratch / "out";
    // The retry gets a new profile, "profile-1" after "profile-0", so that locks or damage left by
    // the first run cannot affect it.
    const stdfs::path profile = current->scratch / ("profile-" + std::to_string(current->attempt));
    if (g_mkdir_with_parents(outdir.c_str(), 0700) != 0) return finish(Error{g_strerror(errno)});
    start_step(joined(*isolation, office_argv(program, profile, outdir, current->prepared.input)), false,
               guarded([outdir](Core& self, ProcessEnd end) {
                 if (!end.succeeded()) return self.retry_or_fail();
                 // The output folder belongs to the job but is shared by both attempts, and it is
                 // searched only after a run that succeeded.
                 self.deliver(produced_pdf(outdir, self.current->prepared.input));
               }));
  }

  // Moves the result into place and ends the job; an empty path means that the step left no PDF.
  void deliver(const stdfs::path& produced) {
    const stdfs::path& target = current->prepared.target;
    if (!produced.empty()) {
      std::error_code ec;
      // A rename puts the finished file in place in one step and replaces an older target, but it
      // fails when scratch folder and target are on different file systems.
      stdfs::rename(produced, target, ec);
      if (ec) return finish(Error{ec.message()});
    }
    // The target itself is what counts: a file already there is accepted even when this run
    // produced nothing.
    if (path_exists(target)) return finish(path_text(target));
    finish(Error{"converter produced no output"});
  }

  // The office suite died, never answered, or could not be started: once more on a fresh one.
  void office_failed() {
    // Must come before the retry, because begin would reuse an office suite that is still set.
    stop_office();
    retry_or_fail();
  }

  void retry_or_fail() {
    if (current->attempt > 0) return finish(Error{kFailed});
    ++current->attempt;
    // No folder is passed, so the process is killed but the scratch folder stays for the second
    // attempt.
    set_aside(std::move(current->step));
    begin();
  }

  void office_ended(const Office* which) {
    // An end reported for an office suite that has been stopped or replaced must not disturb the
    // present one.
    if (office.get() != which) return;
    if (current && current->step) {
      // The job was talking to it (or waiting for it to start).
      set_aside(std::move(current->step));
      return office_failed();
    }
    // The office suite ended while idle; clearing it makes the next job start a fresh one.
    stop_office();
  }

  void time_is_up() {
    // The source removes itself through its return value, so finish must not remove it as well.
    current->timer = 0;
    stop_office();  // it may be stuck on this document
    finish(Error{"conversion took longer than " + limit_text(settings.convert_timeout) + " and was stopped"});
  }

  void finish(Result<std::string> result) {
    // Taking the job out first makes its late callbacks harmless and lets `done` queue another
    // conversion, which may then start at once; the pump below finds the converter busy in that
    // case.
    auto job = std::move(current);
    if (job->timer) g_source_remove(job->timer);
    set_aside(std::move(job->step), job->scratch);
    if (job->done) job->done(std::move(result));
    pump();
  }

  void stop_office() {
    if (!office) return;
    // The member is emptied before the process is killed, so the rest of the code already sees no
    // office suite.
    auto ending = std::move(office);
    set_aside(std::move(ending->process), ending->dir);
  }

  // Kills a process group and removes `folder` once none of its processes is left.
  void set_aside(std::unique_ptr<GroupProcess> process, const stdfs::path& folder = {}) {
    // The group id must be read before the reset, which destroys the handle and kills the group.
    const pid_t group = process ? process->group() : 0;
    process.reset();
    if (folder.empty()) return;
    // Killed processes can take a moment to disappear and could still write into the folder, so it
    // is removed now only if none is left; otherwise the sweep retries every 50 ms.
    if (!group_has_live_processes(group)) return remove_folder(folder);
    leftovers.emplace_back(group, folder);
    if (sweep_timer) return;
    auto ref = std::make_unique<std::weak_ptr<Core>>(weak_from_this());
    sweep_timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, 50,
        [](gpointer data) -> gboolean {
          auto self = static_cast<std::weak_ptr<Core>*>(data)->lock();
          if (!self) return G_SOURCE_REMOVE;
          std::erase_if(self->leftovers, [](const auto& entry) {
            if (group_has_live_processes(entry.first)) return false;
            remove_folder(entry.second);
            return true;
          });
          if (!self->leftovers.empty()) return G_SOURCE_CONTINUE;
          // Cleared so that the next leftover schedules a new sweep.
          self->sweep_timer = 0;
          return G_SOURCE_REMOVE;
        },
        ref.release(), [](gpointer data) { std::default_delete<std::weak_ptr<Core>>()(static_cast<std::weak_ptr<Core>*>(data)); });
  }

  // Does its waiting here instead of leaving it to the sweep, whose weak reference would find
  // nothing once the core is gone.
  void shut_down() {
    std::vector<std::pair<pid_t, stdfs::path>> ending = std::move(leftovers);
    auto keep = [&](std::unique_ptr<GroupProcess> process, const stdfs::path& folder) {
      ending.emplace_back(process ? process->group() : 0, folder);
      process.reset();
    };
    if (sweep_timer) g_source_remove(sweep_timer);
    sweep_timer = 0;
    if (office) keep(std::move(office->process), office->dir);
    office.reset();
    // The callbacks are collected now and run last, after the processes are killed and the state
    // is cleared.
    std::vector<Done> cancelled;
    if (current) {
      if (current->timer) g_source_remove(current->timer);
      keep(std::move(current->step), current->scratch);
      cancelled.push_back(std::move(current->done));
      current.reset();
    }
    for (auto& job : queue) cancelled.push_back(std::move(job->done));
    queue.clear();
    // One second is shared by all groups: if the first takes 700 ms, the others have 300 ms left.
    // With no time left a group is still checked once, and its folder is removed either way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (const auto& [group, folder] : ending) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      wait_for_group_end(group, std::max(left, std::chrono::milliseconds(0)));
      remove_folder(folder);
    }
    for (auto& done : cancelled)
      if (done) done(Error{kCancelled});
  }
};

OfficeConverter::OfficeConverter(ConvertSettings settings) : core_(std::make_shared<Core>(std::move(settings))) {}

OfficeConverter::~OfficeConverter() { core_->shut_down(); }

// An idle converter starts the job inside this call, so an early failure, such as no scratch
// folder, runs `done` before convert returns.
void OfficeConverter::convert(PreparedConversion job, Done done) {
  auto entry = std::make_unique<Core::Job>();
  entry->prepared = std::move(job);
  entry->done = std::move(done);
  core_->queue.push_back(std::move(entry));
  core_->pump();
}

}  // namespace quelvo::commands
