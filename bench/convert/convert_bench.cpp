// Office conversion: the first and the second conversion of a run (distinct documents, so both
// miss the cache), through the converter the desktop uses (one office suite kept listening), and
// beside them the same two through an office suite started for each job, as before. Prints
// seconds and ratios.
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "commands/convert_to_pdf.hpp"
#include "commands/office_converter.hpp"

namespace stdfs = std::filesystem;
using namespace quelvo::commands;

namespace {

// The title goes in unescaped, so it must hold no angle brackets or ampersands. The run number
// makes each text differ.
std::string document(const std::string& title, int run) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
         " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\""
         " office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>"
         "<text:h>" + title + "</text:h><text:p>Run " + std::to_string(run) +
         ", a paragraph of body text to lay out.</text:p></office:text></office:body></office:document>";
}

// Seconds for one conversion, or a negative number when it failed.
double convert_once(OfficeConverter& office, const stdfs::path& input, const stdfs::path& cache) {
  const auto start = std::chrono::steady_clock::now();
  auto prepared = prepare_conversion(input.string(), cache);
  if (!prepared) return -1;
  std::optional<quelvo::Result<std::string>> outcome;
  // The callback writes to a local by reference, so this function must not return before it has
  // run; the loop below turns GLib's default main context until then. If the callback runs inside
  // convert, the loop is skipped.
  office.convert(prepared.value(), [&](quelvo::Result<std::string> r) { outcome = std::move(r); });
  while (!outcome) g_main_context_iteration(nullptr, TRUE);
  // The first star reaches the Result inside the optional, so this tests success, not arrival.
  if (!*outcome) {
    std::fprintf(stderr, "conversion failed: %s\n", outcome->error().c_str());
    return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  // mkdtemp overwrites the six X characters in place, which is why the path sits in a writable
  // string.
  std::string pattern = (stdfs::temp_directory_path() / "quelvo-convert-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const stdfs::path root = pattern;
  struct Row {
    const char* name;
    stdfs::path client;
    double first = 0, second = 0;
  };
  // The directory was just created and nothing here writes no-client into it, so the second row's
  // client path names no file.
  Row rows[] = {{"one office suite kept listening", "/usr/bin/python3"},
                {"an office suite started per job", root / "no-client"}};
  int run = 0;
  for (auto& row : rows) {
    ConvertSettings settings;
    // run is 0 for the first row and 2 for the second, giving cache-0 with documents 1 and 2, then
    // cache-2 with documents 3 and 4.
    settings.cache_dir = root / ("cache-" + std::to_string(run));
    settings.office_client = row.client;
    OfficeConverter office(settings);
    for (double* slot : {&row.first, &row.second}) {
      const stdfs::path input = root / ("doc-" + std::to_string(++run) + ".fodt");
      // The temporary stream closes at the end of the statement, so the text is in the file before
      // the conversion reads it.
      std::ofstream(input) << document("Document " + std::to_string(run), run);
      *slot = convert_once(office, input, settings.cache_dir);
    }
  }
  std::error_code ignored;
  stdfs::remove_all(root, ignored);
  for (const auto& row : rows)
    std::printf("%-34s first %6.2f s   second %6.2f s   second/first %.2f\n", row.name, row.first, row.second,
                row.first > 0 ? row.second / row.first : 0.0);
  // A failed run is stored as -1, which is also below 3, so the sign is checked before the target
  // is called met.
  std::printf("second conversion, kept listening: %.2f s (target <= 3 s: %s); against started per job: %.2fx\n",
              rows[0].second, rows[0].second > 0 && rows[0].second <= 3.0 ? "met" : "NOT met",
              rows[1].second > 0 ? rows[0].second / rows[1].second : 0.0);
  return rows[0].second > 0 && rows[1].second > 0 ? 0 : 1;
}
