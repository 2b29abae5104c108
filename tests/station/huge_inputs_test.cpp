// SPDX-License-Identifier: GPL-3.0-or-later
// tovrin and pelmor on inputs far larger than any station's, made as sparse
// files that cost no disk: each line is read with a bounded length, so the
// run does its work and its peak memory stays small.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/environment.h"
#include "tests/support/station.h"

namespace hl::test {
namespace {

constexpr long long kGiB = 1LL << 30;
constexpr long kMemoryCeilingKb = 64 * 1024;

// The programs' own memory: a sanitizer build holds freed memory back for
// a while, which is none of the program's.
std::map<std::string, std::string> measured_env(std::map<std::string, std::string> env) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                        "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  return env;
}

std::string parms() {
  return crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=mail\\"});
}

std::string entry(const std::string& call, const std::string& address) {
  return call + std::string(12 - call.size(), ' ') + address + " " + today_stamp();
}

// One huge line in each file tovrin reads: the run goes on as the line's
// head says, and the lines after it count as ever.
TEST(HugeInputs, TovrinReadsEachFileWithOneHugeLineInLittleMemory) {
  struct Case {
    const char* what;
    const char* file;
    std::string head;
    long long size;
    std::string tail;
    std::vector<std::string> lookup;  // what the run leaves
  };
  const std::string first = "R:941231/2300Z @:N0AAA.#A.B";
  const Case cases[] = {
      // A routing line is judged by its first characters.
      {"message without a line end",
       "mail/QX3.MSG",
       "R:941231/2300Z @:N0XYZ.#X.Y ",
       kGiB + kGiB / 2,
       "",
       {entry("N0XYZ", ".#X.Y"), entry("N0AAA", ".#A.B"), entry("N0CCC", ".#C.D")}},
      {"settings line",
       "PARMS.QX",
       "; a comment ",
       kGiB,
       "\r\n" + parms(),
       {entry("N0XYZ", ".#X.Y"), entry("N0AAA", ".#A.B"), entry("N0CCC", ".#C.D")}},
      // Message number 3 comes from the line's head: QX3.MSG is not new.
      {"state line", "LAST.HDR", " 3", kGiB, "\r\n 1000\r\n", {entry("N0AAA", ".#A.B"), entry("N0CCC", ".#C.D")}},
      {"exclusion line", "UPDATE.NOT", "N0CCC", kGiB, "", {entry("N0XYZ", ".#X.Y"), entry("N0AAA", ".#A.B")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station s;
    s.write("PARMS.QX", parms());
    s.write("HLOOKUP.QX", crlf({"N0SYS       .#HOME.X 940101"}));
    s.write("mail/QX3.MSG", crlf({"R:941231/2300Z @:N0XYZ.#X.Y"}));
    s.write("mail/QX4.MSG", crlf({first, "R:941231/2300Z @:N0CCC.#C.D"}));
    write_sparse(s.path(c.file), c.head, c.size, c.tail);
    RunResult r = run_program(TOVRIN_BINARY, {}, s.dir(), measured_env(no_callbook({{"LC_ALL", "C.UTF-8"}})));
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lookup = {"N0SYS       .#HOME.X 940101"};
    lookup.insert(lookup.end(), c.lookup.begin(), c.lookup.end());
    EXPECT_EQ(s.read("HLOOKUP.QX"), crlf(lookup));
    EXPECT_EQ(s.read("LAST.HDR"), " 4\r\n 1000\r\n");
    EXPECT_LT(r.max_rss_kb, kMemoryCeilingKb);
  }
}

// A lookup line of 300 MB is rejected and streamed whole to PELMOR.REJ;
// the lines around it are sorted as ever.
TEST(HugeInputs, PelmorRejectsAHugeLookupLineWholeInLittleMemory) {
  Station s;
  const std::string before = "K1AB        .#A 940101\r\n";
  const std::string long_start = "N0LONG .#";
  const std::string after = "\r\nN0XYZ       .#B 940101\r\n";
  const long long size = 300LL << 20;
  write_sparse(s.path("HLOOKUP.QX"), before + long_start, size, after);
  RunResult r = run_program(PELMOR_BINARY, {"A"}, s.dir(), measured_env(unset({"TEMP"})));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("HLOOKUP.QX"), crlf({"K1AB        .#A 940101", "N0XYZ       .#B 940101"}));
  EXPECT_LT(r.max_rss_kb, kMemoryCeilingKb);

  // The reject file holds the line and its line end, nothing else.
  struct stat st {};
  ASSERT_EQ(::stat(s.path("PELMOR.REJ").c_str(), &st), 0);
  const long long line = size - static_cast<long long>(before.size() + after.size());
  EXPECT_EQ(st.st_size, line + 2);
  int fd = ::open(s.path("PELMOR.REJ").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string start(long_start.size(), '?'), end(3, '?');
  EXPECT_EQ(::pread(fd, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
  EXPECT_EQ(::pread(fd, end.data(), end.size(), st.st_size - 3), 3);
  ::close(fd);
  EXPECT_EQ(start, long_start);
  EXPECT_EQ(end, std::string("\0\r\n", 3));
}

}  // namespace
}  // namespace hl::test
