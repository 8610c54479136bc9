#include <gtest/gtest.h>
#include <glib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "commands/convert_to_pdf.hpp"
#include "commands/office_converter.hpp"
#include "commands/process_group.hpp"
#include "framework/gobject_ptr.hpp"
#include "http_test_server.hpp"

namespace quelvo::commands {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const stdfs::path& path, const std::string& bytes) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void write_script(const stdfs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  stdfs::permissions(path, stdfs::perms::owner_all);
}

// Processes that have not ended (zombies have) whose command line holds `marker`. Process ids
// are looked up here, outside any namespace the stand-ins run in.
size_t live_processes_with(const std::string& marker) {
  size_t found = 0;
  for (const auto& entry : stdfs::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
    found += read_file(entry.path() / "cmdline").find(marker) != std::string::npos;
  }
  return found;
}

// Runs the default main context until `done` holds (bounded, so a fault fails instead of hanging).
template <typename Done>
bool iterate_until(Done done, std::chrono::seconds limit = 120s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// A scratch folder with a cache, documents and stand-in office suites on a PATH of their own.
// The stand-in `soffice` answers --version with `version_status`; started listening (--accept)
// it runs `office`, started on a document (--convert-to) it runs `one_shot`. The stand-in client
// runs `client` with $in, $out and $pipe set. Every start is logged.
class Conversion : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (stdfs::temp_directory_path() / "quelvo-convert-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    bin = root / "bin";
    stdfs::create_directories(bin);
    log = root / "converter.log";
    settings.cache_dir = root / "cache" / "io.quelvo.desktop";
    settings.office_client = bin / "client";
    saved_path = getenv("PATH") ? getenv("PATH") : "";
    saved_cwd = stdfs::current_path();
    // The stand-ins' own tools, and nothing else: the real office suite must not be found.
    const stdfs::path tools = root / "tools";
    stdfs::create_directories(tools);
    for (const char* tool : {"sh", "sleep", "cat", "sed", "basename", "touch"}) {
      framework::GCharPtr found(g_find_program_in_path(tool));
      if (found) stdfs::create_symlink(found.get(), tools / tool);
    }
    setenv("PATH", (bin.string() + ":" + tools.string()).c_str(), 1);
  }
  void TearDown() override {
    office.reset();
    setenv("PATH", saved_path.c_str(), 1);
    stdfs::current_path(saved_cwd);
    std::error_code ignored;
    stdfs::remove_all(root, ignored);
  }

  void fake(const std::string& name, int version_status, const std::string& office_lines, const std::string& one_shot) {
    write_script(bin / name, "echo \"" + name + " $*\" >> '" + log.string() + "'\n" +
                                 "if [ \"$1\" = --version ]; then exit " + std::to_string(version_status) + "; fi\n" +
                                 "case \"$*\" in *--accept=*) " + office_lines + "\n exit 0;; esac\n" +
                                 "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n" +
                                 "in=\"$1\"\nstem=$(basename \"$in\" | sed 's/\\.[^.]*$//')\n" + one_shot);
  }
  // The client half; it is started as: client -I -c <script> <pipe> <input> <output> <wait>.
  void client(const std::string& lines) {
    write_script(bin / "client", "echo \"client $4 $5\" >> '" + log.string() + "'\npipe=\"$4\"; in=\"$5\"; out=\"$6\"\n" + lines);
  }
  // An office suite that stays up, and a client that copies the input behind a PDF mark.
  void working_suite(const std::string& name = "soffice") {
    fake(name, 0, "exec sleep 1000", "{ echo '%PDF-fake'; cat \"$in\"; } > \"$out/$stem.pdf\"");
    client("{ echo '%PDF-fake'; cat \"$in\"; } > \"$out\"");
  }

  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    std::istringstream in(read_file(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  size_t count_lines(const std::string& prefix) {
    size_t n = 0;
    for (const auto& line : log_lines()) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  // The whole command: the worker half here, the office half on this thread's main loop.
  Result<std::string> convert(const std::string& path) {
    auto prepared = prepare_conversion(path, settings.cache_dir);
    if (!prepared) return Error{prepared.error()};
    if (prepared.value().cached) return path_text(prepared.value().target);
    if (!office) office.emplace(settings);
    std::optional<Result<std::string>> outcome;
    office->convert(std::move(prepared.value()), [&](Result<std::string> r) { outcome = std::move(r); });
    if (!iterate_until([&] { return outcome.has_value(); })) return Error{"no answer"};
    return *outcome;
  }

  std::vector<stdfs::path> scratch_left() {
    std::vector<stdfs::path> left;
    std::error_code ec;
    for (const auto& entry : stdfs::directory_iterator(settings.cache_dir / "convert", ec))
      if (entry.path().filename().string().rfind(".", 0) == 0) left.push_back(entry.path());
    return left;
  }

  stdfs::path root, bin, log;
  ConvertSettings settings;
  std::optional<OfficeConverter> office;
  std::string saved_path;
  stdfs::path saved_cwd;
};

TEST(ConvertNames, PureHelpers) {
  EXPECT_EQ(converted_pdf_name(std::string(64, 'a')), std::string(64, 'a') + ".pdf");
  const std::vector<std::pair<std::string, std::string>> stems = {
      {"/x/report.docx", "report"}, {"/x/archive.tar.gz", "archive.tar"}, {"/x/.hidden", ".hidden"},
      {"/x/noext", "noext"},        {"/x/caf\xc3\xa9.odt", "caf\xc3\xa9"}, {"/x/bad\xff.odt", "out"},
  };
  for (const auto& [input, stem] : stems) EXPECT_EQ(output_stem(input), stem) << input;

  EXPECT_EQ(office_argv("soffice", "/tmp/p q", "/tmp/out", "/docs/-rf.docx"),
            (std::vector<std::string>{"soffice", "-env:UserInstallation=file:///tmp/p%20q", "--headless", "--convert-to",
                                      "pdf", "--outdir", "/tmp/out", "/docs/-rf.docx"}));
  EXPECT_EQ(listening_office_argv("soffice", "/tmp/p", "quelvo-1"),
            (std::vector<std::string>{"soffice", "-env:UserInstallation=file:///tmp/p", "--headless", "--invisible",
                                      "--norestore", "--nologo", "--nodefault",
                                      "--accept=pipe,name=quelvo-1;urp;StarOffice.ComponentContext"}));
}

TEST_F(Conversion, OnlyRegularFilesAreReadAndAStopEndsTheRead) {
  write_file(root / "abc.txt", "abc");
  ASSERT_EQ(mkfifo((root / "fifo.pptx").c_str(), 0600), 0);  // no writer: a blocking open never returns
  symlink("/dev/zero", (root / "zero.pptx").c_str());
  std::stop_source stopped;
  stopped.request_stop();
  struct Case {
    const char* name;
    std::string path;
    std::stop_token stop;
    std::string expected;  // the digest, or the error
  };
  const std::vector<Case> cases = {
      {"a regular file", (root / "abc.txt").string(), {}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"a directory", root.string(), {}, "Is a directory"},
      {"a FIFO", (root / "fifo.pptx").string(), {}, "not a regular file: " + (root / "fifo.pptx").string()},
      {"a device behind a link", (root / "zero.pptx").string(), {}, "not a regular file: " + (root / "zero.pptx").string()},
      {"a stop already asked for", (root / "abc.txt").string(), stopped.get_token(), "conversion was cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto digest = sha256_of_file(c.path, c.stop);
    EXPECT_EQ(digest ? digest.value() : digest.error(), c.expected);
  }
}

TEST_F(Conversion, ConvertsIntoTheCacheWithOneOfficeSuitePerRun) {
  working_suite();
  write_file(root / "docs" / "report.docx", "first document");
  write_file(root / "docs" / "other.pptx", "second document");
  auto pdf = convert((root / "docs" / "report.docx").string());
  ASSERT_TRUE(pdf) << pdf.error();
  const auto digest = sha256_of_file(root / "docs" / "report.docx").value();
  EXPECT_EQ(pdf.value(), (settings.cache_dir / "convert" / (digest + ".pdf")).string());
  EXPECT_EQ(read_file(pdf.value()), "%PDF-fake\nfirst document");

  // A second document goes to the office suite already running: no probe, no second start.
  auto second = convert((root / "docs" / "other.pptx").string());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(read_file(second.value()), "%PDF-fake\nsecond document");
  EXPECT_EQ(count_lines("soffice --version"), 1u);
  EXPECT_EQ(count_lines("soffice -env:UserInstallation="), 1u);
  EXPECT_EQ(count_lines("client "), 2u);
  for (const auto& line : log_lines()) {
    if (line.rfind("soffice -env:", 0) == 0) {
      EXPECT_NE(line.find(" --headless --invisible --norestore"), std::string::npos) << line;
    }
  }

  // The same bytes elsewhere are a cache hit: nothing is started.
  const auto lines_before = log_lines().size();
  stdfs::copy_file(root / "docs" / "report.docx", root / "copy.bin");
  auto again = convert((root / "copy.bin").string());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again.value(), pdf.value());
  EXPECT_EQ(log_lines().size(), lines_before);

  // Only the PDFs stay: the office suite's folder goes with it.
  EXPECT_EQ(scratch_left().size(), 1u);  // the running office suite's profile
  office.reset();
  EXPECT_TRUE(scratch_left().empty());
}

// The PDF named by a digest holds the bytes of that digest, even when the file changes (or turns
// into a link elsewhere) after it was read and before the office suite gets to it.
TEST_F(Conversion, TheOfficeSuiteConvertsTheBytesThatWereHashed) {
  working_suite();
  write_file(root / "other.docx", "other bytes");
  struct Change {
    const char* what;
    std::function<void(const stdfs::path&)> apply;
  } changes[] = {
      {"rewritten in place", [&](const stdfs::path& p) { write_file(p, "written afterwards"); }},
      {"replaced by a link", [&](const stdfs::path& p) {
         stdfs::remove(p);
         stdfs::create_symlink(root / "other.docx", p);
       }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    const auto path = root / "docs" / "report.docx";
    const std::string read_bytes = std::string("read before it was ") + change.what;
    stdfs::remove(path);
    write_file(path, read_bytes);
    auto prepared = prepare_conversion(path.string(), settings.cache_dir);
    ASSERT_TRUE(prepared) << prepared.error();
    ASSERT_FALSE(prepared.value().cached);
    const auto target = prepared.value().target;
    change.apply(path);
    if (!office) office.emplace(settings);
    std::optional<Result<std::string>> outcome;
    office->convert(std::move(prepared.value()), [&](Result<std::string> r) { outcome = std::move(r); });
    ASSERT_TRUE(iterate_until([&] { return outcome.has_value(); }));
    ASSERT_TRUE(*outcome) << outcome->error();
    EXPECT_EQ(outcome->value(), target.string());
    EXPECT_EQ(read_file(target), "%PDF-fake\n" + read_bytes);
    // The job's copy goes with the job; only the running office suite's folder stays.
    EXPECT_EQ(scratch_left().size(), 1u);
  }
}

TEST_F(Conversion, WithoutTheBridgeEachJobRunsTheOfficeSuiteOnItsOwn) {
  fake("soffice", 1, "exit 9", "exit 9");
  fake("libreoffice", 0, "exit 9", "{ echo '%PDF-fake'; cat \"$in\"; } > \"$out/$stem.pdf\"");
  settings.office_client = root / "no-such-interpreter";
  write_file(root / "docs" / "-rf.docx", "dash");
  ASSERT_EQ(chdir((root / "docs").c_str()), 0);
  auto pdf = convert("-rf.docx");
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_EQ(read_file(pdf.value()), "%PDF-fake\ndash");
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "soffice --version");
  EXPECT_EQ(lines[1], "libreoffice --version");
  EXPECT_EQ(lines[2].rfind("libreoffice -env:UserInstallation=file://" + settings.cache_dir.string(), 0), 0u) << lines[2];
  const std::string tail = " --headless --convert-to pdf --outdir ";
  EXPECT_NE(lines[2].find(tail), std::string::npos) << lines[2];
  // The office suite converts the job's own copy of the bytes that were hashed, under the file's name.
  const std::string copy_prefix = " " + (settings.cache_dir / "convert" / ".input-").string();
  const auto input = lines[2].substr(lines[2].rfind(' '));
  EXPECT_EQ(input.rfind(copy_prefix, 0), 0u) << lines[2];
  EXPECT_TRUE(input.ends_with("/-rf.docx")) << lines[2];
  EXPECT_TRUE(scratch_left().empty());
}

TEST_F(Conversion, FailuresSayWhatWentWrong) {
  write_file(root / "doc.docx", "content");
  const std::string doc = (root / "doc.docx").string();
  struct Case {
    const char* name;
    std::string client;  // shell lines of the stand-in client; empty: no office suite at all
    std::string path;
    std::string error;
  };
  const std::string nul_path = std::string("/etc/passwd") + '\0' + ".pptx";
  const std::vector<Case> cases = {
      {"missing file", "", (root / "nope.docx").string(), "no such file: " + (root / "nope.docx").string()},
      {"a NUL inside the path", "", nul_path, "invalid path: it contains a NUL character"},
      {"a directory", "", root.string(), "Is a directory"},
      {"no office suite", "", doc, "LibreOffice (soffice) not found on PATH"},
      {"the document does not load", "exit 4", doc, "conversion failed"},
      {"killed by a signal", "kill -9 $$", doc, "conversion failed"},
      {"exit 0 writing nothing", "exit 0", doc, "converter produced no output"},
      {"never ends", "exec sleep 1000", doc, "conversion took longer than 1 s and was stopped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the client that never ends meets the time limit; a busy machine must not fail the rest.
    settings.convert_timeout = c.client.find("sleep") != std::string::npos ? std::chrono::milliseconds(1s) : 60s;
    office.reset();
    stdfs::remove(bin / "soffice");
    if (!c.client.empty()) {
      fake("soffice", 0, "exec sleep 1000", "exit 9");
      client(c.client);
    }
    auto pdf = convert(c.path);
    ASSERT_FALSE(pdf);
    EXPECT_EQ(pdf.error(), c.error);
  }
  office.reset();
  EXPECT_TRUE(scratch_left().empty());
}

TEST_F(Conversion, AnOfficeSuiteThatFailsToStartIsTriedOnceMore) {
  write_file(root / "doc.docx", "content");
  // The first start dies at once; the client finds nobody on the pipe and says so.
  fake("soffice", 0,
       "if [ ! -e '" + (root / "started-once").string() + "' ]; then touch '" + (root / "started-once").string() +
           "'; exit 1; fi\ntouch '" + (root / "up").string() + "'; exec sleep 1000",
       "exit 9");
  client("i=0; while [ ! -e '" + (root / "up").string() + "' ]; do i=$((i+1)); [ $i -gt 50 ] && exit 3; sleep 0.1; done\n"
         "echo '%PDF-fake' > \"$out\"");
  auto pdf = convert((root / "doc.docx").string());
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_EQ(count_lines("soffice -env:"), 2u);

  // One that never starts fails the job after the second try.
  stdfs::remove(root / "doc.docx");
  write_file(root / "doc.docx", "other content");
  office.reset();
  fake("soffice", 0, "exit 1", "exit 9");
  client("exit 3");
  auto failed = convert((root / "doc.docx").string());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "conversion failed");
  // Each start is preceded by its probe (the start itself may be killed before it logs).
  EXPECT_EQ(count_lines("soffice --version"), 4u);
}

// A stand-in that hangs with a child of its own, as an office suite stuck on a document does.
TEST_F(Conversion, AStoppedJobLeavesNoProcessAndNoFolder) {
  write_file(root / "doc.docx", "content");
  const std::string marker = "1000." + std::to_string(getpid());
  const std::string hang = "sleep " + marker + " & wait";
  struct Case {
    const char* name;
    bool by_time_limit;  // otherwise: the converter goes away (the application ends)
  };
  for (const Case c : {Case{"time limit", true}, Case{"application ends", false}}) {
    SCOPED_TRACE(c.name);
    office.reset();
    fake("soffice", 0, hang, "exit 9");
    client(hang);
    settings.convert_timeout = c.by_time_limit ? std::chrono::milliseconds(3s) : 300s;
    auto prepared = prepare_conversion((root / "doc.docx").string(), settings.cache_dir);
    ASSERT_TRUE(prepared) << prepared.error();
    office.emplace(settings);
    std::optional<Result<std::string>> outcome;
    office->convert(std::move(prepared.value()), [&](Result<std::string> r) { outcome = std::move(r); });
    // The office suite and the client are both up, each with a child of its own.
    ASSERT_TRUE(iterate_until([&] { return outcome.has_value() || live_processes_with(marker) >= 2; }, 60s));
    if (c.by_time_limit) {
      ASSERT_TRUE(iterate_until([&] { return outcome.has_value(); }));
      ASSERT_FALSE(*outcome);
      EXPECT_EQ(outcome->error(), "conversion took longer than 3 s and was stopped");
      EXPECT_TRUE(iterate_until([&] { return scratch_left().empty(); }, 10s));
    } else {
      ASSERT_FALSE(outcome.has_value());
      office.reset();
      ASSERT_TRUE(outcome.has_value());
      EXPECT_EQ(outcome->error(), "conversion was cancelled");
      EXPECT_TRUE(scratch_left().empty());
    }
    EXPECT_TRUE(iterate_until([&] { return live_processes_with(marker) == 0 && live_processes_with(bin.string()) == 0; }, 5s));
  }
}

// The real office suite: a second job reuses it, and a linked picture is never fetched.
TEST_F(Conversion, RealOfficeSuiteConvertsWithoutFetchingLinkedContent) {
  setenv("PATH", saved_path.c_str(), 1);
  settings.office_client = "/usr/bin/python3";
  framework::GCharPtr found(g_find_program_in_path("soffice"));
  if (!found) GTEST_SKIP() << "no office suite on PATH";
  if (probe_network_isolation().empty()) GTEST_SKIP() << "this system does not allow a network namespace";
  testing::HttpTestServer beacon;
  const std::string picture = beacon.url("/beacon.png");
  auto presentation = [&](const std::string& title) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
           " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
           " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
           " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
           " xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.3\""
           " office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
           "<office:body><office:presentation><draw:page draw:name=\"one\">"
           "<draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"10cm\" svg:height=\"2cm\"><draw:text-box><text:p>" +
           title +
           "</text:p></draw:text-box></draw:frame>"
           "<draw:frame svg:x=\"2cm\" svg:y=\"5cm\" svg:width=\"10cm\" svg:height=\"8cm\"><draw:image xlink:href=\"" +
           picture +
           "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>"
           "</draw:page></office:presentation></office:body></office:document>";
  };
  write_file(root / "first.fodp", presentation("First"));
  write_file(root / "second.fodp", presentation("Second"));
  for (const char* name : {"first.fodp", "second.fodp"}) {
    SCOPED_TRACE(name);
    auto pdf = convert((root / name).string());
    ASSERT_TRUE(pdf) << pdf.error();
    EXPECT_EQ(read_file(pdf.value()).substr(0, 5), "%PDF-");
  }
  EXPECT_EQ(beacon.requests(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quelvo::commands
