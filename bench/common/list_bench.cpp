// SPDX-License-Identifier: GPL-3.0-or-later
// Lists a message folder of many files with PosixFileSystem::list and with
// a reference that asks stat(2) for every name, side by side, and prints
// the median times and their ratio.
//   list_bench [FILES] [RUNS]   (defaults 100000 files, 9 runs)
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "common/file_system.h"

namespace {

// What the listing did before it read the entries' types.
std::vector<std::string> list_with_stat(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    // The pattern is tried first, so only matching names cost a stat call, which follows symbolic
    // links to their target.
    if (name == "." || name == ".." || !hl::wildcard_match(pattern, name)) continue;
    struct stat st;
    if (::stat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  ::closedir(d);
  // readdir promises no order; the sort counts towards the reference's time.
  std::sort(names.begin(), names.end());
  return names;
}

using hl::bench::median;
using hl::bench::seconds;

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("list-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (int i = 1; i <= files; ++i) std::ofstream(dir / ("QX" + std::to_string(i) + ".MSG"));
  hl::PosixFileSystem posix;
  std::vector<double> listed, reference, ratios;
  std::size_t found = 0, found_reference = 0;
  for (int r = 0; r < runs; ++r) {
    double a = seconds([&] { found = posix.list(dir.string() + "/qx*.MSG").size(); });
    double b = seconds([&] { found_reference = list_with_stat(dir.string(), "qx*.MSG").size(); });
    listed.push_back(a);
    reference.push_back(b);
    ratios.push_back(a / b);
  }
  fs::remove_all(dir);
  if (found != found_reference) {
    std::fprintf(stderr, "list_bench: %zu names listed, the reference found %zu\n", found, found_reference);
    return 1;
  }
  std::printf("%d files, %d runs: list %.1f ms, stat per name %.1f ms, ratio %.2f (range %.2f to %.2f)\n", files, runs,
              median(listed) * 1000, median(reference) * 1000, median(ratios),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
