// SPDX-License-Identifier: GPL-3.0-or-later
// A BPQ store of many messages with a few new: what tovrin does with the
// store in a run (list the new messages, open and read each) and a whole
// run of the tovrin binary, each against one listing of the store's folder,
// side by side; prints the median times and their ratios (the goal: at
// most 2).
//   store_bench [MESSAGES] [NEW] [RUNS]   (defaults 60000, 100, 9)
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
#include "scanner/mailbox_stores.h"

namespace {

using hl::bench::median;
using hl::bench::seconds;

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 60000;
  const int fresh = argc > 2 ? std::atoi(argv[2]) : 100;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 9;
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("store-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (int i = 1; i <= messages; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "m_%06d.mes", i);
    std::ofstream(dir / name) << "R:261011/2234Z " << i << "@GB7BEX.#38.GBR.EURO LinBPQ6.0.24\r\n"
                              << "R:261011/2231Z " << i << "@N" << i % 10 << "ABC.#NCA.CA.USA.NA\r\n"
                              << "Hello\r\n\r\nbody\r\n";
  }
  // Settled: none of them is still being written.
  auto settled = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const auto& e : fs::directory_iterator(dir)) fs::last_write_time(e.path(), settled);
  std::string store_dir = dir.string() + "/";

  hl::PosixFileSystem posix;
  // A station beside the store, for whole runs of the binary.
  fs::path station = dir.string() + "-station";
  fs::create_directories(station);
  std::ofstream(station / "PARMS.QX") << ";TOVRIN_STORE=BPQ\r\nQX_SIGN=N0SYS\r\nH_LOOKUP_FILE=HLOOKUP.QX\r\n"
                                      << "MSG_FILE=QX*.MSG\r\nMSG_DIR=" << store_dir << "\r\n";
  std::string command = "cd '" + station.string() + "' && '" TOVRIN_BINARY "' >/dev/null 2>&1";
  std::vector<double> listing, run, ratios, whole, whole_ratios;
  std::size_t listed = 0, taken = 0, lines_read = 0;
  for (int r = 0; r < runs; ++r) {
    double l = seconds([&] { listed = posix.list(store_dir + "*").size(); });
    double s = seconds([&] {
      auto store = hl::make_numbered_store(posix, store_dir, false);
      hl::NewMessages found =
          store->list_new({messages - fresh, true, store_dir + "m_000001.mes", std::chrono::system_clock::now()});
      taken = found.messages.size();
      for (const hl::StoredMessage& m : found.messages) {
        auto lines = store->open(m);
        std::string line;
        while (lines && lines->next_line(line)) ++lines_read;
      }
    });
    std::ofstream(station / "LAST.HDR") << " " << messages - fresh << "\r\n 10000\r\n";
    std::ofstream(station / "HLOOKUP.QX");
    int status = 0;
    double w = seconds([&] { status = std::system(command.c_str()); });
    if (status != 0) std::printf("tovrin ended with %d\n", status);
    listing.push_back(l);
    run.push_back(s);
    ratios.push_back(s / l);
    whole.push_back(w);
    whole_ratios.push_back(w / l);
  }
  fs::remove_all(dir);
  fs::remove_all(station);
  std::printf("BPQ store of %d messages (%zu listed), %zu new taken\n", messages, listed, taken);
  std::printf("listing the folder: %.2f ms  the run's store work: %.2f ms  ratio %.2f (goal <= 2)\n",
              median(listing) * 1e3, median(run) * 1e3, median(ratios));
  std::printf("a whole tovrin run: %.2f ms  ratio %.2f (goal <= 2)\n", median(whole) * 1e3, median(whole_ratios));
  return taken == static_cast<std::size_t>(fresh) ? 0 : 1;
}
