/*
 * Builds a disposable directory tree for a test and points HOME and the XDG variables at it, so
 * that code which looks up the application's folders lands inside the tree. SetUp fills it with
 * sample files before the test body runs, and TearDown deletes it.
 */
#pragma once
// Plugin tests that touch files run in a fresh HOME of their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/plugins/core/services.hpp"

namespace quelvo::plugins {

namespace stdfs = std::filesystem;

// A fresh HOME with XDG cache and data directories, and the application's folders in them.
class AppDirsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run in parallel processes apart.
    root = stdfs::temp_directory_path() / ("quelvo-ops-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left.
    stdfs::remove_all(root);
    data = root / "data/io.quelvo.desktop";
    cache = root / "cache/io.quelvo.desktop";
    stdfs::create_directories(data / "notes");
    stdfs::create_directories(cache);
    stdfs::create_directories(root / "outside");
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    write(data / "notes/a.md", "line one\r\nline two\n");
    write(cache / "c.txt", "cached");
    write(root / "outside/secret.txt", "secret");
    // These two bytes are not valid UTF-8, for reads that expect text.
    write(data / "bad.txt", std::string("\xff\xfe", 2));
    // A link inside the data folder that leads out of it, for checking that a path is judged by
    // where it ends up.
    stdfs::create_directory_symlink(root / "outside", data / "out");
  }
  void TearDown() override { stdfs::remove_all(root); }
  static void write(const stdfs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string read_bytes(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  stdfs::path root, data, cache;
  PluginServices services;
};

}  // namespace quelvo::plugins
