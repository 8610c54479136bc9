#pragma once
// A path that keeps changing under the code that reads it: a background thread turns it, over and
// over, into each of a list of shapes (an ordinary file, a link to a device, a FIFO, a folder,
// nothing at all, ...) until the test is done with it.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quelvo::testing {

namespace stdfs = std::filesystem;

// One shape of the path: makes it so (the path does not exist when it is called).
struct Shape {
  const char* name;
  std::function<void(const stdfs::path&)> make;
};

inline Shape regular_file(std::string bytes) {
  return {"an ordinary file", [bytes = std::move(bytes)](const stdfs::path& p) { std::ofstream(p, std::ios::binary) << bytes; }};
}
inline Shape link_to(stdfs::path target) {
  return {"a link", [target = std::move(target)](const stdfs::path& p) {
            std::error_code ec;
            stdfs::create_symlink(target, p, ec);
          }};
}
inline Shape fifo() {
  return {"a FIFO", [](const stdfs::path& p) { ::mkfifo(p.c_str(), 0600); }};
}
inline Shape folder() {
  return {"a folder", [](const stdfs::path& p) {
            std::error_code ec;
            stdfs::create_directory(p, ec);
          }};
}
inline Shape missing() {
  return {"nothing", [](const stdfs::path&) {}};
}

// Flips `path` through `shapes` (the first one is made at once) from construction until destruction (the thread is joined there,
// also when a test fails with an exception).
class FlippingPath {
 public:
  FlippingPath(stdfs::path path, std::vector<Shape> shapes) : path_(std::move(path)), shapes_(std::move(shapes)) {
    shapes_.front().make(path_);
    thread_ = std::thread([this] {
      // Each shape is made beside the path and renamed into place, so it appears whole (a reader
      // never sees a file half written by the test itself).
      const stdfs::path staged = path_.string() + ".staged";
      for (std::size_t i = 1; !done_; ++i) {
        std::error_code ec;
        stdfs::remove_all(path_, ec);
        stdfs::remove_all(staged, ec);
        shapes_[i % shapes_.size()].make(staged);
        if (stdfs::exists(stdfs::symlink_status(staged, ec))) stdfs::rename(staged, path_, ec);
        flips_.fetch_add(1);
      }
    });
  }
  ~FlippingPath() {
    done_ = true;
    thread_.join();
  }
  FlippingPath(const FlippingPath&) = delete;
  FlippingPath& operator=(const FlippingPath&) = delete;

  std::size_t flips() const { return flips_.load(); }

 private:
  stdfs::path path_;
  std::vector<Shape> shapes_;
  std::atomic<bool> done_{false};
  std::atomic<std::size_t> flips_{0};
  std::thread thread_;
};

}  // namespace quelvo::testing
