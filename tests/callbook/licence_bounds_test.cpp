// SPDX-License-Identifier: GPL-3.0-or-later
// The limits on what a licence file may hold: a record longer than any
// layout allows is a bad record, skipped and counted; an archive member that
// unpacks past the bound is refused; and a huge line costs no memory.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "callbook/licence_files.h"
#include "callbook/record_file.h"
#include "tests/callbook/callbook_fixture.h"
#include "tests/callbook/zip_file.h"

namespace hl::test {
namespace {

using bench::en_line;
using bench::hd_line;

const std::string kTooLong = "over-long (more than 65536 bytes) records";

// An EN record of the licence id whose line, without its CR LF, is length bytes.
std::string en_line_of_length(long long id, const std::string& call, std::size_t length) {
  std::string line = en_line(id, call, "", "MA", "01001");
  std::size_t at = line.find("|MA|");
  line.insert(at, std::string(length - (line.size() - 2), 'C'));
  return line;
}

// Writes one member whose bytes come from piece repeated count times, then
// tail; declared: its size stands in the archive before its data.
bool write_zip_streamed(const std::string& path, const std::string& name, const std::string& head,
                        const std::string& piece, long long count, const std::string& tail, bool declared,
                        const std::vector<std::pair<std::string, std::string>>& others = {}) {
  struct archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  auto put = [&](const std::string& bytes) {
    ok = ok && archive_write_data(a, bytes.data(), bytes.size()) == static_cast<la_ssize_t>(bytes.size());
  };
  struct archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, name.c_str());
  if (declared) archive_entry_set_size(e, static_cast<la_int64_t>(head.size() + piece.size() * count + tail.size()));
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0644);
  ok = ok && archive_write_header(a, e) == ARCHIVE_OK;
  archive_entry_free(e);
  put(head);
  for (long long i = 0; i < count && ok; ++i) put(piece);
  put(tail);
  for (const auto& [other, bytes] : others) {
    struct archive_entry* o = archive_entry_new();
    archive_entry_set_pathname(o, other.c_str());
    archive_entry_set_size(o, static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(o, AE_IFREG);
    archive_entry_set_perm(o, 0644);
    ok = ok && archive_write_header(a, o) == ARCHIVE_OK;
    archive_entry_free(o);
    put(bytes);
  }
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

class LicenceBoundsTest : public CallbookTest {};

TEST_F(LicenceBoundsTest, OverLongRecordsAreSkippedAndCountedTheirNeighboursKept) {
  const std::string k1 = en_line(1, "K1AAA", "First", "MA", "01001");
  const std::string k2 = en_line(2, "K1BBB", "Second", "MA", "01002");
  std::string joined_past_bound = "EN|9|||K1XXX|L|L9|";
  for (int i = 0; i < 70; ++i) joined_past_bound += std::string(1000, 'y') + "\r\n";
  const struct {
    const char* name;
    std::string middle;
    long long skipped;
    long long kept;
  } cases[] = {
      {"a record of the bound is read", en_line_of_length(3, "K1CCC", kLongestLicenceLine), 0, 3},
      {"a line one byte longer is skipped", en_line_of_length(3, "K1CCC", kLongestLicenceLine + 1), 1, 2},
      {"a huge line is skipped", "EN|3|" + std::string(3 * kLongestLicenceLine, 'x') + "\r\n", 1, 2},
      {"a record joined over lines past the bound is skipped", joined_past_bound, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    station_.remove("CALLBOOK.DB");
    write_uls({k1, c.middle, k2}, {hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "A", "01/01/2020"),
                                   hd_line(3, "", "A", "01/01/2020")});
    ImportSummary s = import_fcc();
    EXPECT_EQ(count_of(s, kTooLong), c.skipped) << summary_text(s);
    EXPECT_EQ(s.kept, c.kept) << summary_text(s);
    EXPECT_EQ(stored(db(), "K1AAA"), "FIRST|MA|01001|FCC");
    EXPECT_EQ(stored(db(), "K1BBB"), "SECOND|MA|01002|FCC");
  }

  station_.remove("CALLBOOK.DB");
  write_uls({k1, k2}, {hd_line(1, "", "A", "01/01/2020"), "HD|7|" + std::string(kLongestLicenceLine, 'h') + "\r\n",
                       hd_line(2, "", "A", "01/01/2020")});
  ImportSummary s = import_fcc();
  EXPECT_EQ(note_of(s, "over-long (more than 65536 bytes) HD records skipped"), 1) << summary_text(s);
  EXPECT_EQ(s.kept, 2);

  const std::string header = "callsign;first_name;surname;address_line;city;prov_cd;postal_code\r\n";
  s = import_ised(header + "VE3AAA;A;B;1 Rd;Ottawa;ON;K1A 0B1\r\n" + "VE3BBB;" + std::string(kLongestLicenceLine, 'z') +
                  "\r\n" + "VE3CCC;A;B;2 Rd;Toronto;ON;M5V 3L9\r\n");
  EXPECT_EQ(count_of(s, kTooLong), 1) << summary_text(s);
  EXPECT_EQ(stored(db(), "VE3CCC"), "TORONTO|ON|M5V3L9|ISED");
}

// A member whose size is past the bound is refused with a word that says
// why; one whose archive says less than it unpacks to is refused too.
TEST_F(LicenceBoundsTest, MemberThatUnpacksPastTheBoundIsRefused) {
  const std::string line = std::string(100, 'x') + "\r\n";
  const long long lines = 10000;
  const std::string zip = station_.path("l_amat.zip");
  ASSERT_TRUE(write_zip_streamed(zip, "EN.dat", "", line, lines, "", true));
  // Within the bound it is read as ever.
  {
    LicenceFiles large(zip, static_cast<long long>(line.size()) * lines);
    std::unique_ptr<RecordFile> member = large.open("EN.dat");
    ASSERT_NE(member, nullptr);
    std::string text;
    long long read = 0;
    while (member->next_line(text)) ++read;
    EXPECT_EQ(read, lines);
  }
  for (bool lying : {false, true}) {
    SCOPED_TRACE(lying ? "size said smaller" : "size declared");
    if (lying) {
      // Every record of the member's size (local header, central directory)
      // says 100 bytes.
      std::string bytes = station_.read("l_amat.zip");
      const auto size = static_cast<std::uint32_t>(line.size() * lines);
      const std::string real{static_cast<char>(size), static_cast<char>(size >> 8), static_cast<char>(size >> 16),
                             static_cast<char>(size >> 24)};
      int patched = 0;
      for (std::size_t at = 0; (at = bytes.find(real, at)) != std::string::npos; at += 4, ++patched)
        bytes.replace(at, 4, std::string("\x64\0\0\0", 4));
      ASSERT_GE(patched, 2);
      station_.write("l_amat.zip", bytes);
    }
    LicenceFiles small(zip, 4000);
    try {
      std::unique_ptr<RecordFile> member = small.open("EN.dat");
      std::string text;
      while (member && member->next_line(text)) {
      }
      ADD_FAILURE() << "no error";
    } catch (const CallbookError& e) {
      // A size said smaller is the unpacker's to find.
      const char* why = lying ? "EN.dat: cannot unpack" : "EN.dat: unpacks to more than 4000 bytes";
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("nothing changed"), std::string::npos) << e.what();
    }
  }
}

// A small archive whose EN.dat holds one line of 256 MB: the import
// skips it as a bad record and keeps the rest, in little memory.
TEST_F(LicenceBoundsTest, HugeLineInAnArchiveCostsNoMemory) {
  const std::string zip = station_.path("l_amat.zip");
  const std::string k1 = en_line(1, "K1AAA", "First", "MA", "01001");
  ASSERT_TRUE(write_zip_streamed(zip, "EN.dat", k1 + "EN|3|", std::string(1 << 20, 'x'), 256,
                                 "\r\n" + en_line(2, "K1BBB", "Second", "MA", "01002"), false,
                                 {{"HD.dat", hd_line(1, "", "A", "01/01/2020") + hd_line(2, "", "A", "01/01/2020")}}));
  std::map<std::string, std::string> env = {{"CALLBOOK", db()}};
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The program's own memory: a sanitizer build holds freed memory back.
  env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  RunResult r = run_program(CALLBOOK_BINARY, {"import-fcc", zip}, station_.dir(), env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("skipped 1: " + kTooLong), std::string::npos) << r.out;
  EXPECT_EQ(stored(db(), "K1BBB"), "SECOND|MA|01002|FCC");
  EXPECT_LT(r.max_rss_kb, 64 * 1024);
}

}  // namespace
}  // namespace hl::test
