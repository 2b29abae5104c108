// SPDX-License-Identifier: GPL-3.0-or-later
// callbook_bench [EN_RECORDS]: the cost of an import of a weekly-sized ULS
// file (first into an empty database, then again over it) and of the 800
// lookups a full tovrin run makes, service opening included.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/callbook/uls_generator.h"
#include "callbook/importers.h"
#include "callbook/service.h"
#include "common/callsign_service.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  long long n = argc > 1 ? std::atoll(argv[1]) : 1500000;
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "callbook-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  fs::path dir = tmpl;
  std::string db = (dir / "CALLBOOK.DB").string();

  auto t = Clock::now();
  hl::bench::GeneratedUls g = hl::bench::generate_uls(dir.string(), n);
  std::printf("generate   %9lld EN records          %7.2f s\n", g.en_records, seconds_since(t));

  for (const char* pass : {"import", "re-import"}) {
    t = Clock::now();
    hl::ImportSummary s = hl::import_fcc(dir.string(), db);
    std::printf("%-10s %9lld call signs stored     %7.2f s\n", pass, s.kept, seconds_since(t));
  }
  std::printf("database   %9.1f MB\n", static_cast<double>(fs::file_size(db)) / 1e6);

  // A daily file over the full callbook: its licences are found by
  // identifier among all those held.
  fs::path daily = dir / "daily";
  fs::create_directory(daily);
  hl::bench::generate_uls(daily.string(), 5000);
  t = Clock::now();
  hl::ImportSummary d = hl::import_fcc_daily(daily.string(), db);
  std::printf("daily      %9lld licences, %lld changed  %7.2f s\n", d.licences, d.added + d.changed + d.removed, seconds_since(t));

  // As tovrin does: open the service once, then one lookup per entry, each
  // with its installation check; a few call signs are not held.
  constexpr int kLookups = 800;
  t = Clock::now();
  auto env = [&](const std::string& name) -> std::optional<std::string> {
    if (name == "CALLBOOK") return db;
    return std::nullopt;
  };
  auto service = hl::open_station_callbook(env);
  int located = 0;
  for (int i = 0; i < kLookups; ++i) {
    std::string call = i % 20 == 19 ? "Q9NONE" : hl::bench::generated_call(static_cast<long long>(i) * 1597 % (n * 9 / 10));
    if (!hl::lookup_location(call, *service, std::nullopt).empty()) ++located;
  }
  std::printf("lookups    %9d (%d located)          %7.2f ms\n", kLookups, located, seconds_since(t) * 1000);

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
