#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "commands/convert_to_pdf.hpp"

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

// A scratch folder with a cache, documents and fake office suites on a PATH of their own.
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
    saved_path = getenv("PATH") ? getenv("PATH") : "";
    saved_cwd = stdfs::current_path();
    setenv("PATH", bin.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    stdfs::current_path(saved_cwd);
    std::error_code ignored;
    stdfs::remove_all(root, ignored);
  }

  // A fake office suite. `version_status` is its answer to --version; `convert` the shell
  // lines run for a conversion, with $out (the output folder), $in (the input) and $stem set.
  void fake(const std::string& name, int version_status, const std::string& convert) {
    const stdfs::path script = bin / name;
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo \"" << name << " $*\" >> '" << log.string() << "'\n"
                          << "if [ \"$1\" = --version ]; then exit " << version_status << "; fi\n"
                          << "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n"
                          << "in=\"$1\"\n"
                          << "stem=$(/usr/bin/basename \"$in\" | /bin/sed 's/\\.[^.]*$//')\n"
                          << convert << "\n";
    stdfs::permissions(script, stdfs::perms::owner_all);
  }
  void copying_fake(const std::string& name = "soffice", const std::string& before = "") {
    fake(name, 0, before + "\n{ echo '%PDF-fake'; /bin/cat \"$in\"; } > \"$out/$stem.pdf\"");
  }

  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    std::istringstream in(read_file(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  stdfs::path root, bin, log;
  ConvertSettings settings;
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

  const auto argv = office_argv("soffice", "/tmp/p q", "/tmp/out", "/docs/-rf.docx");
  const std::vector<std::string> expected = {"soffice", "-env:UserInstallation=file:///tmp/p%20q",
                                             "--headless", "--convert-to", "pdf", "--outdir", "/tmp/out",
                                             "/docs/-rf.docx"};
  EXPECT_EQ(argv, expected);
}

TEST_F(Conversion, DigestIsStreamedAndNamesTheCacheFile) {
  write_file(root / "abc.txt", "abc");
  auto digest = sha256_of_file(root / "abc.txt");
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest.value(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  auto directory = sha256_of_file(root);
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), "Is a directory");
}

TEST_F(Conversion, ConvertsIntoTheCacheOnceAndReusesIt) {
  copying_fake();
  write_file(root / "docs" / "report.docx", "first document");
  auto pdf = convert_to_pdf((root / "docs" / "report.docx").string(), settings);
  ASSERT_TRUE(pdf) << pdf.error();
  const auto digest = sha256_of_file(root / "docs" / "report.docx").value();
  EXPECT_EQ(pdf.value(), (settings.cache_dir / "convert" / (digest + ".pdf")).string());
  EXPECT_EQ(read_file(pdf.value()), "%PDF-fake\nfirst document");

  // Nothing but the cached PDF is left behind: no intermediate file, no scratch folder.
  std::vector<stdfs::path> left;
  for (const auto& entry : stdfs::directory_iterator(settings.cache_dir / "convert")) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<stdfs::path>{pdf.value()});

  // The same bytes elsewhere are a cache hit: the converter is not even probed.
  const auto lines_before = log_lines().size();
  stdfs::copy_file(root / "docs" / "report.docx", root / "copy.bin");
  auto again = convert_to_pdf((root / "copy.bin").string(), settings);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again.value(), pdf.value());
  EXPECT_EQ(log_lines().size(), lines_before);
}

TEST_F(Conversion, TheConverterGetsItsOwnProfileAndAnAbsoluteInput) {
  copying_fake();
  write_file(root / "docs" / "-rf.docx", "dash");
  ASSERT_EQ(chdir((root / "docs").c_str()), 0);
  auto pdf = convert_to_pdf("-rf.docx", settings);
  ASSERT_TRUE(pdf) << pdf.error();
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "soffice --version");
  EXPECT_NE(lines[1].find("soffice -env:UserInstallation=file://" + settings.cache_dir.string()), std::string::npos)
      << lines[1];
  EXPECT_NE(lines[1].find(" --headless --convert-to pdf --outdir "), std::string::npos) << lines[1];
  const std::string tail = " " + (root / "docs" / "-rf.docx").string();
  EXPECT_EQ(lines[1].substr(lines[1].size() - tail.size()), tail);
}

TEST_F(Conversion, LibreofficeIsTheSecondChoice) {
  fake("soffice", 1, "exit 9");
  copying_fake("libreoffice");
  write_file(root / "a.odt", "odt");
  auto pdf = convert_to_pdf((root / "a.odt").string(), settings);
  ASSERT_TRUE(pdf) << pdf.error();
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "soffice --version");
  EXPECT_EQ(lines[1], "libreoffice --version");
  EXPECT_EQ(lines[2].rfind("libreoffice -env:", 0), 0u);
}

TEST_F(Conversion, FailuresSayWhatWentWrong) {
  write_file(root / "doc.docx", "content");
  const std::string doc = (root / "doc.docx").string();
  struct Case {
    const char* name;
    std::string converter;  // shell lines of a fake soffice; empty for none at all
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing file", "", (root / "nope.docx").string(), "no such file: " + (root / "nope.docx").string()},
      {"a directory", "", root.string(), "Is a directory"},
      {"no office suite", "", doc, "LibreOffice (soffice) not found on PATH"},
      {"non-zero exit", "exit 3", doc, "conversion failed"},
      {"killed by a signal", "kill -9 $$", doc, "conversion failed"},
      {"exit 0 writing nothing", "exit 0", doc, "converter produced no output"},
      {"never ends", "exec /bin/sleep 1000", doc, "conversion took longer than 1 s and was stopped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the converter that never ends meets the time limit; a busy machine must not fail the rest.
    settings.convert_timeout = c.converter.find("sleep") != std::string::npos ? std::chrono::milliseconds(1s) : 60s;
    stdfs::remove(bin / "soffice");
    if (!c.converter.empty()) fake("soffice", 0, c.converter);
    auto pdf = convert_to_pdf(c.path, settings);
    ASSERT_FALSE(pdf);
    EXPECT_EQ(pdf.error(), c.error);
  }
  // The folder is made before the cache is looked up, and no scratch folder outlives a call.
  std::vector<stdfs::path> left;
  for (const auto& entry : stdfs::directory_iterator(settings.cache_dir / "convert")) left.push_back(entry.path());
  EXPECT_TRUE(left.empty());
}

TEST_F(Conversion, OverlappingFilesWithOneStemKeepTheirOwnOutput) {
  copying_fake("soffice", "/bin/sleep 0.5");
  write_file(root / "a" / "report.docx", "from folder a");
  write_file(root / "b" / "report.docx", "from folder b");
  Result<std::string> first = Error{""}, second = Error{""};
  std::thread ta([&] { first = convert_to_pdf((root / "a" / "report.docx").string(), settings); });
  std::thread tb([&] { second = convert_to_pdf((root / "b" / "report.docx").string(), settings); });
  ta.join();
  tb.join();
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(first.value(), second.value());
  EXPECT_EQ(read_file(first.value()), "%PDF-fake\nfrom folder a");
  EXPECT_EQ(read_file(second.value()), "%PDF-fake\nfrom folder b");
}

TEST_F(Conversion, RealOfficeSuiteConvertsAWordDocument) {
  setenv("PATH", saved_path.c_str(), 1);
  auto office = which_soffice(60s);
  if (!office) GTEST_SKIP() << "no office suite on PATH";
  // The fixture .docx is made by the office suite itself from plain text.
  write_file(root / "fixture" / "letter.txt", "Dear reader,\nthis page was converted.\n");
  const std::string make_docx = *office + " -env:UserInstallation=file://" + (root / "fixture-profile").string() +
                                " --headless --convert-to docx --outdir '" + (root / "fixture").string() + "' '" +
                                (root / "fixture" / "letter.txt").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make_docx.c_str()), 0);
  const stdfs::path docx = root / "fixture" / "letter.docx";
  ASSERT_TRUE(stdfs::exists(docx));

  auto pdf = convert_to_pdf(docx.string(), settings);
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_EQ(pdf.value(), (settings.cache_dir / "convert" / (sha256_of_file(docx).value() + ".pdf")).string());
  EXPECT_EQ(read_file(pdf.value()).substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace quelvo::commands
