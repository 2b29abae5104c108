// SPDX-License-Identifier: GPL-3.0-or-later
// callbook_bench [EN_RECORDS] [RUNS]: the callbook's imports against the
// floor of a tuned SQLite bulk load of the same licences, in one run.
//
// Each run (3 by default) times, each in a child process of its own so that
// its peak resident memory is its own: the floor (the weekly-sized list read
// and joined, the licences loaded in one transaction without a journal, the
// index by call sign made after), the first import into no callbook, the
// import of the same list again, and a daily file of 5,000 records that
// really change the callbook (moved, cancelled and new licences); then the
// last daily of a week over the changes of the five before it, and the next
// complete list over them all. Then the 800 lookups a full tovrin run makes,
// over a week's dailies. Prints the medians and the ratios.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/callbook/uls_generator.h"
#include "callbook/importers.h"
#include "callbook/record_file.h"
#include "callbook/service.h"
#include "common/callsign_service.h"
#include "common/folding.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr long long kDailyRecords = 5000;
// Licences to a statement in the second floor, as the import writes them.
constexpr int kRowsToAStatement = 64;
// The FCC's daily files of a week, between two complete lists.
constexpr int kDaysOfDailies = 6;

struct Measure {
  double seconds = 0;
  double peak_mb = 0;
};

// Runs work in a child process: its wall time and peak resident memory.
Measure in_child(const std::function<void()>& work) {
  std::fflush(stdout);
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    try {
      work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "callbook_bench: %s\n", e.what());
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Measure m;
  m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  m.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "callbook_bench: a phase failed\n");
    std::exit(1);
  }
  return m;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The floor: what any callbook of these licences costs. The same join and
// folding, one plain table loaded in one transaction with no journal, the
// one index lookups need made after, synced once at the commit. rows
// licences go into each insert statement.
void bulk_load_floor(const std::string& dir, const std::string& db_path, int rows = 1) {
  std::vector<std::string_view> f;
  std::string line;
  struct Grant {
    long long id;
    int granted;  // negative: not active
  };
  std::vector<Grant> grants;
  hl::RecordFile hd(dir + "/HD.dat");
  while (hd.next_line(line)) {
    if (hl::split_fields(line, '|', f, 8) < 8) continue;
    const std::string_view g = f[7];
    int granted = g.size() == 10 ? std::atoi(std::string(g.substr(6, 4)).c_str()) * 10000 +
                                       std::atoi(std::string(g.substr(0, 2)).c_str()) * 100 +
                                       std::atoi(std::string(g.substr(3, 2)).c_str())
                                 : 0;
    grants.push_back({std::atoll(std::string(f[1]).c_str()), f[5] == "A" ? granted : -1});
  }
  std::stable_sort(grants.begin(), grants.end(), [](const Grant& a, const Grant& b) { return a.id < b.id; });

  sqlite3* db = nullptr;
  sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_exec(db,
               "PRAGMA journal_mode = OFF; BEGIN;"
               "CREATE TABLE licence (call TEXT, source TEXT, id INTEGER, granted INTEGER, place TEXT, region TEXT,"
               " postal TEXT)",
               nullptr, nullptr, nullptr);
  auto prepare = [&](int n) {
    std::string sql = "INSERT INTO licence VALUES ";
    for (int i = 0; i < n; ++i) {
      sql += i ? ", (" : "(";
      for (int k = 1; k <= 6; ++k) sql += "?" + std::to_string(6 * i + k) + (k == 1 ? ", 'FCC', " : k < 6 ? ", " : ")");
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    return s;
  };
  sqlite3_stmt* insert = prepare(rows);
  sqlite3_stmt* one = prepare(1);
  struct Row {
    long long id;
    int granted;
    std::string call, place, region, zip;
  };
  std::vector<Row> waiting(rows);
  int waiting_rows = 0;
  auto write = [&](sqlite3_stmt* s, int n) {
    sqlite3_reset(s);
    for (int i = 0; i < n; ++i) {
      const Row& r = waiting[i];
      // The strings live until the step: bound without a copy.
      sqlite3_bind_text(s, 6 * i + 1, r.call.data(), static_cast<int>(r.call.size()), SQLITE_STATIC);
      sqlite3_bind_int64(s, 6 * i + 2, r.id);
      sqlite3_bind_int(s, 6 * i + 3, r.granted);
      sqlite3_bind_text(s, 6 * i + 4, r.place.data(), static_cast<int>(r.place.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 6 * i + 5, r.region.data(), static_cast<int>(r.region.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 6 * i + 6, r.zip.data(), static_cast<int>(r.zip.size()), SQLITE_STATIC);
    }
    sqlite3_step(s);
  };
  hl::RecordFile en(dir + "/EN.dat");
  while (en.next_line(line)) {
    if (hl::split_fields(line, '|', f, 19) < 19) continue;
    long long id = std::atoll(std::string(f[1]).c_str());
    auto g = std::upper_bound(grants.begin(), grants.end(), id, [](long long v, const Grant& x) { return v < x.id; });
    if (g == grants.begin() || (g - 1)->id != id || (g - 1)->granted < 0) continue;
    waiting[waiting_rows++] = {id,
                               (g - 1)->granted,
                               hl::fold_call_sign(f[4]),
                               hl::fold_place(f[16]),
                               hl::fold_region(f[17]),
                               hl::fold_zip(f[18])};
    if (waiting_rows == rows) write(insert, rows), waiting_rows = 0;
  }
  for (int i = 0; i < waiting_rows; ++i) {
    std::swap(waiting[0], waiting[i]);
    write(one, 1);
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(one);
  std::vector<Grant>().swap(grants);
  sqlite3_exec(db, "CREATE INDEX licence_call ON licence (call); COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The floor of a daily that changes its licences where they lie: as many
// pages as it brings records, spread over the callbook file, copied to a
// journal and synced, then written back in place and synced, as any
// crash-safe change in place must. The pages are written back as they
// were, so that the file is left the same.
void daily_io_floor(const std::string& db_path) {
  constexpr off_t kPage = 4096;
  int db = ::open(db_path.c_str(), O_RDWR | O_CLOEXEC);
  const std::string journal_path = db_path + "-journal";
  int journal = ::open(journal_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (db < 0 || journal < 0) throw std::runtime_error("cannot open " + db_path);
  const off_t pages = lseek(db, 0, SEEK_END) / kPage;
  const off_t step = std::max<off_t>(1, pages / kDailyRecords);
  std::vector<char> page(kPage);
  std::vector<off_t> offsets;
  for (off_t k = 0; k < kDailyRecords && k * step < pages; ++k) offsets.push_back(k * step * kPage);
  bool ok = true;
  for (off_t at : offsets)
    ok = ok && pread(db, page.data(), kPage, at) == kPage && write(journal, page.data(), kPage) == kPage;
  ok = ok && fdatasync(journal) == 0;
  for (off_t at : offsets)
    ok = ok && pread(db, page.data(), kPage, at) == kPage && pwrite(db, page.data(), kPage, at) == kPage;
  ok = ok && fdatasync(db) == 0;
  ::close(journal);
  ::close(db);
  ::unlink(journal_path.c_str());
  if (!ok) throw std::runtime_error("cannot write " + db_path);
}

}  // namespace

int main(int argc, char** argv) {
  long long n = argc > 1 ? std::atoll(argv[1]) : 1500000;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::string tmpl = (fs::temp_directory_path() / "callbook-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const fs::path dir = tmpl;
  const std::string full = (dir / "full").string(), daily = (dir / "daily").string();
  const std::string db = (dir / "CALLBOOK.DB").string(), floor_db = (dir / "floor.db").string();
  fs::create_directory(full);
  fs::create_directory(daily);
  // The other days of a week, each over other licences.
  std::vector<std::string> week;
  for (int day = 1; day < kDaysOfDailies; ++day) {
    week.push_back((dir / ("daily" + std::to_string(day))).string());
    fs::create_directory(week.back());
  }

  Measure gen = in_child([&] {
    hl::bench::generate_uls(full, n);
    hl::bench::generate_changing_daily(daily, n, kDailyRecords);
    for (int day = 1; day < kDaysOfDailies; ++day)
      hl::bench::generate_changing_daily(week[day - 1], n, kDailyRecords, day);
  });
  std::printf("generate   %lld EN records, %d dailies of %lld: %.2f s\n", n, kDaysOfDailies, kDailyRecords,
              gen.seconds);

  std::vector<double> floor_s, floor_mb, first_s, first_mb, again_s, again_mb, daily_s, daily_mb, first_ratio,
      again_ratio, daily_floor_s, daily_ratio, last_daily_s, last_daily_mb, weekly_s, weekly_mb, weekly_ratio,
      batched_s, batched_mb, batched_ratio;
  long long changed = 0;
  for (int run = 0; run < runs; ++run) {
    fs::remove(floor_db);
    fs::remove(db);
    Measure fl = in_child([&] { bulk_load_floor(full, floor_db); });
    fs::remove(floor_db + ".64");
    Measure batched = in_child([&] { bulk_load_floor(full, floor_db + ".64", kRowsToAStatement); });
    fs::remove(floor_db + ".64");
    Measure first = in_child([&] { hl::import_fcc(full, db); });
    Measure again = in_child([&] { hl::import_fcc(full, db); });
    Measure df = in_child([&] { daily_io_floor(floor_db); });
    Measure d = in_child([&] {
      hl::ImportSummary s = hl::import_fcc_daily(daily, db);
      std::FILE* out = std::fopen((daily + "/changed").c_str(), "w");
      std::fprintf(out, "%lld\n", s.added + s.changed + s.removed);
      std::fclose(out);
    });
    if (std::FILE* in = std::fopen((daily + "/changed").c_str(), "r")) {
      if (std::fscanf(in, "%lld", &changed) != 1) changed = 0;
      std::fclose(in);
    }
    // The rest of the week: the last daily over the changes of all the
    // others, then the next complete list over them all.
    for (std::size_t day = 0; day + 1 < week.size(); ++day) in_child([&] { hl::import_fcc_daily(week[day], db); });
    Measure last = in_child([&] { hl::import_fcc_daily(week.back(), db); });
    Measure weekly = in_child([&] { hl::import_fcc(full, db); });
    // Lookups over a week's dailies, below.
    in_child([&] { hl::import_fcc_daily(daily, db); });
    for (const std::string& day : week) in_child([&] { hl::import_fcc_daily(day, db); });
    last_daily_s.push_back(last.seconds), last_daily_mb.push_back(last.peak_mb);
    weekly_s.push_back(weekly.seconds), weekly_mb.push_back(weekly.peak_mb);
    weekly_ratio.push_back(weekly.seconds / first.seconds);
    floor_s.push_back(fl.seconds), floor_mb.push_back(fl.peak_mb);
    batched_s.push_back(batched.seconds), batched_mb.push_back(batched.peak_mb);
    batched_ratio.push_back(first.seconds / batched.seconds);
    first_s.push_back(first.seconds), first_mb.push_back(first.peak_mb);
    again_s.push_back(again.seconds), again_mb.push_back(again.peak_mb);
    daily_s.push_back(d.seconds), daily_mb.push_back(d.peak_mb);
    daily_floor_s.push_back(df.seconds), daily_ratio.push_back(d.seconds / df.seconds);
    first_ratio.push_back(first.seconds / fl.seconds);
    again_ratio.push_back(again.seconds / first.seconds);
  }

  std::printf("medians of %d runs              time      peak\n", runs);
  std::printf("floor (tuned bulk load)   %8.2f s  %6.1f MB\n", median(floor_s), median(floor_mb));
  std::printf("first import              %8.2f s  %6.1f MB   %.2fx the floor (goal <= 1.10x, <= 64 MB)\n",
              median(first_s), median(first_mb), median(first_ratio));
  std::printf("the floor, %d to an insert  %6.2f s  %6.1f MB   first import %.2fx this\n", kRowsToAStatement,
              median(batched_s), median(batched_mb), median(batched_ratio));
  std::printf("same list again           %8.2f s  %6.1f MB   %.2fx the first import (goal <= 1.00x)\n", median(again_s),
              median(again_mb), median(again_ratio));
  std::printf("daily, %lld licences changed %6.3f s  %6.1f MB   (goal <= 0.100 s, <= 32 MB)\n", changed,
              median(daily_s), median(daily_mb));
  std::printf(
      "daily's I/O floor         %8.3f s              %.2fx the floor (%lld pages journaled and written in place)\n",
      median(daily_floor_s), median(daily_ratio), kDailyRecords);
  std::printf("daily %d of a week         %6.3f s  %6.1f MB   (over the changes of the %d before it)\n", kDaysOfDailies,
              median(last_daily_s), median(last_daily_mb), kDaysOfDailies - 1);
  std::printf("next list over the week   %8.2f s  %6.1f MB   %.2fx the first import\n", median(weekly_s),
              median(weekly_mb), median(weekly_ratio));
  std::printf("database  %.1f MB, floor's %.1f MB\n", static_cast<double>(fs::file_size(db)) / 1e6,
              static_cast<double>(fs::file_size(floor_db)) / 1e6);

  // As tovrin does: open the service once, then one lookup per entry, each
  // with its installation check; a few call signs are not held. The
  // callbook holds a week's dailies.
  constexpr int kLookups = 800;
  auto t = Clock::now();
  auto env = [&](const std::string& name) -> std::optional<std::string> {
    if (name == "CALLBOOK") return db;
    return std::nullopt;
  };
  auto service = hl::open_station_callbook(env);
  int located = 0;
  for (int i = 0; i < kLookups; ++i) {
    std::string call =
        i % 20 == 19 ? "Q9NONE" : hl::bench::generated_call(static_cast<long long>(i) * 1597 % (n * 9 / 10));
    if (!hl::lookup_location(call, *service, std::nullopt).empty()) ++located;
  }
  std::printf("lookups   %d (%d located) %.2f ms\n", kLookups, located,
              std::chrono::duration<double>(Clock::now() - t).count() * 1000);

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
