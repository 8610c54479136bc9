// Build-time tool: packs the web build into the executable's asset table.
//   quelvo-asset-packer <dist dir> <output dir> [brotli quality]
// Writes <output dir>/embedded_assets.bin and <output dir>/embedded_assets.cpp.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "asset_pack.hpp"

namespace {

// Leaves an unchanged file alone so that an identical rebuild recompiles nothing.
bool write_if_changed(const std::filesystem::path& path, std::string_view content) {
  {
    // The inner scope closes the reader before the same path is opened for writing. A file that
    // cannot be opened, such as one not yet created, goes straight to the write.
    std::ifstream in(path, std::ios::binary);
    if (in) {
      const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == content) return true;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

// Returns the exit status, so main can report and leave in one statement.
int fail(const std::string& message) {
  std::cerr << "asset packer: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // argc counts the program name, so 3 means no quality was given and 4 means it was.
  if (argc < 3 || argc > 4) return fail("usage: quelvo-asset-packer <dist dir> <output dir> [brotli quality]");
  const std::filesystem::path dist = argv[1];
  const std::filesystem::path out_dir = argv[2];
  const int quality = argc == 4 ? std::atoi(argv[3]) : 11;
  if (quality < 0 || quality > 11) return fail("brotli quality must be 0 to 11");

  auto packed = quelvo::packer::pack_directory(dist, quality);
  if (auto* error = std::get_if<quelvo::packer::PackError>(&packed)) return fail(error->message);
  const auto& table = std::get<quelvo::packer::PackedTable>(packed);

  std::error_code ec;
  // The error code overload does not throw on failure; a directory that could not be made shows up
  // as a failed write below.
  std::filesystem::create_directories(out_dir, ec);
  // The generated source refers to the blob by this path, so it is made absolute to keep it
  // independent of the directory the compiler runs in.
  const auto blob_path = std::filesystem::absolute(out_dir / "embedded_assets.bin");
  auto source = quelvo::packer::table_source(table, blob_path);
  if (auto* error = std::get_if<quelvo::packer::PackError>(&source)) return fail(error->message);

  const auto blob = quelvo::packer::table_blob(table);
  // The blob goes first: if it cannot be written, the existing source file is left as it was.
  if (!write_if_changed(blob_path, std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()))) {
    return fail("cannot write " + blob_path.string());
  }
  if (!write_if_changed(out_dir / "embedded_assets.cpp", std::get<std::string>(source))) {
    return fail("cannot write " + (out_dir / "embedded_assets.cpp").string());
  }
  std::size_t raw = 0;
  // Sums uncompressed sizes for the report, so files of 300 and 700 bytes count as 1000 against
  // the blob size.
  for (const auto& file : table.files) raw += file.size;
  std::cout << "packed " << table.files.size() << " web files: " << raw << " bytes into " << blob.size() << "\n";
  return 0;
}
