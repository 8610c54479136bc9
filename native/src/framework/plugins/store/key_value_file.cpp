#include "framework/plugins/store/key_value_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "framework/bounded_json.hpp"
#include "framework/plugins/fs/file_write.hpp"
#include "framework/plugins/fs/nofollow_open.hpp"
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

// The file is opened once, without following a link on its way (store_file gave its canonical
// path) and without waiting for a FIFO's writer; what was opened must be an ordinary file, and no
// more than the limit is read from it, whatever it claims. It is written through a temporary file
// in the folder that was opened the same way, then renamed over it.
Status KeyValueFile::load() {
  int error = 0;
  auto fd = fs::open_nofollow(file_, O_RDONLY, &error);
  if (!fd && error == ENOENT) {
    entries_ = nlohmann::ordered_json::object();
    return ok_status();
  }
  if (!fd) return Error{"cannot open the store file " + file_.string()};
  struct stat info {};
  if (::fstat(fd.value().get(), &info) != 0 || !S_ISREG(info.st_mode))
    return Error{"the store file " + file_.string() + " is not an ordinary file"};
  auto text = fs::read_bounded(fd.value().get(), kMaxStoreBytes, "the store file " + file_.string() + " is too large");
  if (!text) return Error{text.error()};
  auto parsed = parse_bounded_json<nlohmann::ordered_json>(text.value());
  if (!parsed || !parsed.value().is_object())
    return Error{"the store file " + file_.string() + " does not hold a JSON object" +
                 (parsed ? std::string() : " (" + parsed.error() + ")")};
  entries_ = std::move(parsed.value());
  return ok_status();
}

Status KeyValueFile::save() const {
  const auto text = entries_.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // Never a file that load would refuse: the store on disk stays one that can be read back.
  if (text.size() > kMaxStoreBytes)
    return Error{"the store file " + file_.string() + " would be too large (at most " + std::to_string(kMaxStoreBytes) +
                 " bytes)"};
  if (auto written = fs::replace_file(file_, text); !written)
    return Error{"cannot write the store file " + file_.string() + " (" + written.error() + ")"};
  return ok_status();
}

}  // namespace quelvo::plugins::store
