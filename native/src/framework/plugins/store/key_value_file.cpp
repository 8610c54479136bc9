#include "framework/plugins/store/key_value_file.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "framework/bounded_json.hpp"
#include "framework/plugins/fs/scope.hpp"

namespace quelvo::plugins::store {

namespace stdfs = std::filesystem;

Result<stdfs::path> store_file(const stdfs::path& data_dir, std::string_view name) {
  if (name.empty()) return Error{"the store name is empty"};
  if (name.find('\0') != std::string_view::npos) return Error{"the store name contains a NUL character"};
  const stdfs::path relative(name);
  if (relative.is_absolute()) return Error{"the store name must be relative: " + std::string(name)};
  for (const auto& part : relative)
    if (part == "." || part == ".." || part.empty())
      return Error{"the store name may not contain \".\" or \"..\": " + std::string(name)};
  const auto base = fs::canonical_form(data_dir);
  const auto file = fs::canonical_form(data_dir / relative);
  const auto inside = file.lexically_relative(base);
  if (inside.empty() || inside.begin()->string() == "..")
    return Error{"the store file would leave the data directory: " + std::string(name)};
  return file;
}

Status KeyValueFile::load() {
  std::error_code ec;
  if (!stdfs::exists(file_, ec)) {
    entries_ = nlohmann::ordered_json::object();
    return ok_status();
  }
  std::ifstream in(file_, std::ios::binary);
  if (!in) return Error{"cannot open the store file " + file_.string()};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto parsed = parse_bounded_json<nlohmann::ordered_json>(text);
  if (!parsed || !parsed.value().is_object())
    return Error{"the store file " + file_.string() + " does not hold a JSON object" +
                 (parsed ? std::string() : " (" + parsed.error() + ")")};
  entries_ = std::move(parsed.value());
  return ok_status();
}

Status KeyValueFile::save() const {
  std::error_code ec;
  stdfs::create_directories(file_.parent_path(), ec);
  if (ec) return Error{"cannot create " + file_.parent_path().string() + ": " + ec.message()};
  const auto temporary = file_.string() + ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << entries_.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out.flush();
    if (!out) {
      stdfs::remove(temporary, ec);
      return Error{"cannot write the store file " + file_.string()};
    }
  }
  stdfs::rename(temporary, file_, ec);
  if (ec) {
    stdfs::remove(temporary, ec);
    return Error{"cannot replace the store file " + file_.string()};
  }
  return ok_status();
}

}  // namespace quelvo::plugins::store
