// SPDX-License-Identifier: GPL-3.0-or-later
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/callbook/uls_generator.h"
#include "callbook/database.h"
#include "callbook/record_file.h"
#include "callbook/service.h"
#include "common/callsign_service.h"
#include "common/text.h"
#include "tests/callbook/callbook_fixture.h"
#include "tests/callbook/licence_records.h"
#include "tests/support/environment.h"
#include "tests/support/scripted_service.h"
#include "tests/support/station.h"

namespace hl::test {
namespace {

using bench::en_line;
using bench::hd_line;

using FccImportTest = CallbookTest;

// The HD records come in reverse order with made-up call signs, so joining by position or by call
// would lose or swap the two places. The stored text reads place, region, postal code and source,
// and the nine-digit ZIP 021011234 is cut to 02101.
TEST_F(FccImportTest, JoinsOnTheIdentifierNotTheOrderOrTheHdCallSign) {
  write_uls({en_line(11, "K1AAA", "Boston", "MA", "021011234"), en_line(12, "K1BBB", "Concord", "NH", "03301")},
            // HD lists them the other way round, and its call-sign field is not what joins.
            {hd_line(12, "XXXXX", "A", "02/03/2015"), hd_line(11, "YYYYY", "A", "02/03/2015")});
  ImportSummary s = import_fcc();
  EXPECT_EQ(s.kept, 2);
  EXPECT_EQ(stored(db(), "K1AAA"), "BOSTON|MA|02101|FCC");
  EXPECT_EQ(stored(db(), "K1BBB"), "CONCORD|NH|03301|FCC");
}

// The status must be exactly "A": the lower-case letter and the empty field are refused like the
// other codes.
TEST_F(FccImportTest, OnlyActiveLicencesAreKept) {
  const struct {
    const char* status;
    bool kept;
  } cases[] = {{"A", true},  {"C", false}, {"E", false}, {"L", false}, {"P", false},
               {"T", false}, {"X", false}, {"", false},  {"a", false}};
  std::vector<std::string> en, hd;
  // The counter is raised before use, so the nine rows get identifiers 101 to 109 and calls K101Q
  // to K109Q.
  long long id = 100;
  for (const auto& c : cases) {
    ++id;
    en.push_back(en_line(id, "K" + std::to_string(id) + "Q", "Place", "ST", "12345"));
    hd.push_back(hd_line(id, "", c.status, "01/01/2020"));
  }
  write_uls(en, hd);
  ImportSummary s = import_fcc();
  // Starting again from 100 rebuilds the same calls in the same order, which ties each stored
  // result to its row.
  id = 100;
  for (const auto& c : cases) {
    ++id;
    EXPECT_EQ(!stored(db(), "K" + std::to_string(id) + "Q").empty(), c.kept) << "status \"" << c.status << "\"";
  }
  // Nine rows less the single "A" leave eight, the empty status among them.
  EXPECT_EQ(count_of(s, "licence not active"), 8);
}

// Three rules meet here. Grants compare as dates among active licences only, so licence 3 of 2024
// is ignored because it has expired. Equal dates go to the higher identifier, even though HD lists
// licence 5 before 4. A date that cannot be read loses to one that can, even one from 1990.
TEST_F(FccImportTest, SeveralLicencesOfOneCallKeepTheLatestGrant) {
  write_uls({en_line(1, "W1NEW", "Late Year", "MA", "01001"), en_line(2, "W1NEW", "Early Year", "MA", "01002"),
             en_line(3, "W1NEW", "Expired Newest", "MA", "01003"), en_line(4, "W1TIE", "Tie Lower Id", "CT", "06001"),
             en_line(5, "W1TIE", "Tie Higher Id", "CT", "06002"), en_line(6, "W1BAD", "Bad Date", "RI", "02801"),
             en_line(7, "W1BAD", "Good Date", "RI", "02802")},
            {// 12/31/2019 sorts after 01/01/2020 as text, but is the earlier grant.
             hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "A", "12/31/2019"), hd_line(3, "", "E", "06/01/2024"),
             hd_line(5, "", "A", "03/03/2003"), hd_line(4, "", "A", "03/03/2003"), hd_line(6, "", "A", "garbage"),
             hd_line(7, "", "A", "07/04/1990")});
  ImportSummary s = import_fcc();
  EXPECT_EQ(stored(db(), "W1NEW"), "LATE YEAR|MA|01001|FCC");
  EXPECT_EQ(stored(db(), "W1TIE"), "TIE HIGHER ID|CT|06002|FCC");
  EXPECT_EQ(stored(db(), "W1BAD"), "GOOD DATE|RI|02802|FCC");
  // W1NEW, W1TIE and W1BAD have two active licences apiece; the note counts call signs, not the
  // surplus licences.
  EXPECT_EQ(note_of(s, "call signs with more than one active licence (the one granted last answers)"), 3);
}

TEST_F(FccImportTest, StoredFieldsAreFolded) {
  // The first accented letter is UTF-8 and the second a single Latin-1 byte, and both must become
  // E. The literal is split after \xE9 because b, e and c are hex digits and would otherwise be
  // read as part of the escape.
  write_uls({en_line(1, "k1abc",
                     "Saint-R\xC3\xA9mi, Qu\xE9"
                     "bec\tEast",
                     "ma", "02101-1234"),
             en_line(2, "K1LNG", "Lake Havasu City Station", "Arizona", "86403")},
            {hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "A", "01/01/2020")});
  import_fcc();
  // The tab goes, so "QUEBECEAST" has 21 characters and loses its last.
  EXPECT_EQ(stored(db(), "K1ABC"), "SAINT-REMI QUEBECEAS|MA|02101|FCC");
  // A region is cut to its first two letters, not translated, so "Arizona" becomes AR. The place
  // is cut at 20 characters.
  EXPECT_EQ(stored(db(), "K1LNG"), "LAKE HAVASU CITY STA|AR|86403|FCC");
}

// Damage to one record must cost that record only: it is skipped under its own heading while its
// neighbours are stored. A record split by a line end is put together again, and surplus fields at
// the end do no harm.
TEST_F(FccImportTest, BrokenShortAndStrayRecordsAreHandledAndCounted) {
  std::string broken = en_line(2, "K1BRK", "Brokenville", "VT", "05001");
  // The line end takes the place of the blank before "Main", since the second piece starts one
  // character after the cut.
  std::size_t cut = broken.find(" Main St");  // a line end inside the street address
  std::string extra = en_line(4, "K1XTRA", "Extra", "NY", "10001");
  // Inserting two characters before the end puts the extra fields ahead of the CR LF, so they
  // belong to the same line.
  extra.insert(extra.size() - 2, "|more|fields");
  write_uls({"junk before the first record\r\n", en_line(1, "K1OK", "Okay", "ME", "04001"),
             broken.substr(0, cut) + "\r\n", broken.substr(cut + 1), "\r\n", "EN|3|||K1SHRT|L|too few fields\r\n",
             extra, "EN|x5|||K1NOID|L|||||||||||Noid|NY|10001||||||||||\r\n",
             en_line(6, "K1 NOHD", "Nohd", "NY", "10001"), en_line(7, "K1-B@D", "Bad Call", "NY", "10001")},
            {hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "A", "01/01/2020"), "HD|3|short\r\n",
             hd_line(4, "", "A", "01/01/2020"), hd_line(5, "", "A", "01/01/2020"), hd_line(7, "", "A", "01/01/2020")});
  ImportSummary s = import_fcc();
  EXPECT_EQ(stored(db(), "K1OK"), "OKAY|ME|04001|FCC");
  EXPECT_EQ(stored(db(), "K1BRK"), "BROKENVILLE|VT|05001|FCC");
  EXPECT_EQ(stored(db(), "K1XTRA"), "EXTRA|NY|10001|FCC");
  EXPECT_EQ(s.kept, 3);
  EXPECT_EQ(count_of(s, "short records"), 1);
  EXPECT_EQ(count_of(s, "without a numeric identifier"), 1);
  EXPECT_EQ(count_of(s, "without an HD record"), 1);
  EXPECT_EQ(count_of(s, "without a usable call sign"), 1);
  EXPECT_EQ(count_of(s, "lines that are not EN records"), 1);
  // Three stored and five skipped, one under each heading above, make eight. The stray first line
  // is among them, while the broken record counts once and the blank line not at all.
  EXPECT_EQ(s.records, 8);
  std::string text = summary_text(s);
  EXPECT_NE(text.find("8 records read, 3 call signs stored"), std::string::npos) << text;
  // Short HD records are reported apart from short EN ones; here that is the record for identifier
  // 3.
  EXPECT_NE(text.find("short HD records skipped: 1"), std::string::npos) << text;
}

// Unlike a complete list, a daily file leaves licences it does not mention alone. Licence 4 is a
// further one for K1AAA and wins by its 2024 grant, while licence 2 goes because its HD status is
// now C.
TEST_F(FccImportTest, DailyFileChangesTheLicencesItBringsAndDropsLapsedOnes) {
  write_uls({en_line(1, "K1AAA", "First", "MA", "01001"), en_line(2, "K1BBB", "Second", "MA", "01002"),
             en_line(3, "K1CCC", "Third", "MA", "01003")},
            {hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "A", "01/01/2020"), hd_line(3, "", "A", "01/01/2020")});
  import_fcc();
  // A daily file: K1AAA moved, K1BBB's licence was cancelled, K1CCC is not in it.
  write_uls({en_line(4, "K1AAA", "Moved", "NH", "03001"), en_line(2, "K1BBB", "Second", "MA", "01002")},
            {hd_line(4, "", "A", "06/01/2024"), hd_line(2, "", "C", "01/01/2020")});
  ImportSummary s = import_fcc_daily();
  EXPECT_EQ(stored(db(), "K1AAA"), "MOVED|NH|03001|FCC");
  EXPECT_EQ(stored(db(), "K1BBB"), "");
  EXPECT_EQ(stored(db(), "K1CCC"), "THIRD|MA|01003|FCC");
  EXPECT_EQ(s.removed, 1);
  // The same file again changes nothing more.
  s = import_fcc_daily();
  EXPECT_EQ(s.removed, 0);
  // This counts call signs, K1AAA and K1CCC, however many licences stand behind them.
  EXPECT_EQ(stored_count(db()), 2);
}

TEST_F(FccImportTest, LastRecordWithoutLineEndIsKeptWhenComplete) {
  std::string last = en_line(2, "K1END", "Ending", "MA", "01002");
  // Takes off the closing CR LF. The record still has all its fields, which separates this case
  // from a file cut off inside a record.
  last.resize(last.size() - 2);
  write_uls({en_line(1, "K1AAA", "First", "MA", "01001"), last},
            {hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "A", "01/01/2020")});
  EXPECT_EQ(import_fcc().kept, 2);
  EXPECT_EQ(stored(db(), "K1END"), "ENDING|MA|01002|FCC");
}

// The generator reports what it wrote, so the totals are compared with its figures instead of
// fixed numbers.
TEST_F(FccImportTest, GeneratedFileOfRealisticShapeImports) {
  station_.make_dir("uls");
  bench::GeneratedUls g = bench::generate_uls(uls_dir(), 30000);
  ImportSummary s = import_fcc();
  EXPECT_EQ(s.records, g.en_records);
  EXPECT_EQ(s.kept, g.active_calls);
  EXPECT_EQ(stored_count(db()), g.active_calls);
  // The older licences the generator adds to some calls are not active either, so they fall under
  // the same count.
  EXPECT_EQ(count_of(s, "licence not active"), g.inactive_calls + g.older_licences);
  // The region is a two-letter slice of the packed string, picked by i % 8: 12345 leaves 1, so the
  // slice starts at offset 2 and is NH.
  for (long long i : {0LL, 7LL, 10LL, 12345LL}) {
    EXPECT_EQ(stored(db(), bench::generated_call(i)),
              bench::generated_city(i) + "|" +
                  std::string("MANHCATXOHWAFLNY").substr(static_cast<std::size_t>(i % 8 * 2), 2) + "|" +
                  bench::generated_zip(i) + "|FCC")
        << i;
  }
  EXPECT_EQ(stored(db(), bench::generated_call(49)), "");  // cancelled
}

// Bad input: a clear error and the database exactly as it was.
struct BadInput {
  const char* name;
  std::string en, hd;  // "-" : the file is missing
  // Only a fragment of the error text, so the rest of the wording may change.
  std::string message;
};

// Each case starts from a callbook holding one licence and ends by comparing its bytes, so an
// import that wrote something before noticing the damage would be caught.
TEST_F(FccImportTest, DamagedOrMismatchedUlsFilesFailAndLeaveTheDatabaseUnchanged) {
  write_uls({en_line(1, "K1OLD", "Old", "MA", "01001")}, {hd_line(1, "", "A", "01/01/2020")});
  import_fcc();
  const std::string before = station_.read("CALLBOOK.DB");
  // The good list both adds K1NEW and changes K1OLD, so a partial import of either kind would show
  // in the database.
  const std::string good_en = en_line(2, "K1NEW", "New", "MA", "01002") + en_line(1, "K1OLD", "Changed", "MA", "01001");
  const std::string good_hd = hd_line(2, "", "A", "01/01/2020") + hd_line(1, "", "A", "01/01/2020");
  std::string garbage;
  // 7919 is odd, so the products run through all 256 byte values, zero included, before they
  // repeat.
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 256);
  // Cutting 60 bytes from the end removes the line end and the last fields too, so that record is
  // incomplete and not merely unterminated. In the case of different downloads both files are well
  // formed, but identifier 77 matches no EN record.
  const BadInput cases[] = {
      {"EN.dat truncated inside a record", good_en.substr(0, good_en.size() - 60), good_hd, "truncated"},
      {"HD.dat truncated inside a record", good_en, good_hd.substr(0, good_hd.size() - 60), "truncated"},
      {"EN.dat with commas", "EN,2,,,K1NEW,L\r\nEN,1,,,K1OLD,L\r\n", good_hd, "no EN records"},
      {"HD.dat with tabs", good_en, "HD\t2\t\t\tK1NEW\tA\r\n", "no HD records"},
      {"EN.dat binary", garbage, good_hd, "binary"},
      {"HD.dat binary", good_en, garbage, "binary"},
      {"HD.dat missing", good_en, "-", "no HD.dat"},
      {"EN.dat missing", "-", good_hd, "no EN.dat"},
      {"EN.dat empty", "", good_hd, "no EN records"},
      {"files of different downloads", good_en, hd_line(77, "", "A", "01/01/2020"), "same download"},
      {"HD.dat given as EN.dat", good_hd, good_hd, "no EN records"},
  };
  for (const auto& c : cases) {
    // Both files go before each case; otherwise a "-" row would find the file of the row before
    // and not test a missing one.
    station_.remove("uls/EN.dat");
    station_.remove("uls/HD.dat");
    if (c.en != "-") station_.write("uls/EN.dat", c.en);
    if (c.hd != "-") station_.write("uls/HD.dat", c.hd);
    try {
      import_fcc();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const CallbookError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
    EXPECT_EQ(station_.read("CALLBOOK.DB"), before) << c.name;
  }
  EXPECT_EQ(stored(db(), "K1OLD"), "OLD|MA|01001|FCC");
  // A journal left beside the database would mean a transaction had been left open or cut short.
  EXPECT_FALSE(station_.exists("CALLBOOK.DB-journal"));
}

// An existing file is overwritten only if it is a callbook. A plain text file and a valid SQLite
// database with another program's table are both turned down, each with its own message.
TEST_F(FccImportTest, DatabaseThatIsNotOursIsRefusedUnchanged) {
  write_uls({en_line(1, "K1AAA", "First", "MA", "01001")}, {hd_line(1, "", "A", "01/01/2020")});
  const struct {
    const char* name;
    std::string content;  // "" : an SQLite database of another program
    const char* message;
  } cases[] = {{"text file", "these are my notes, not a database\n", "not an SQLite database"},
               {"another program's SQLite database", "", "another program"}};
  for (const auto& c : cases) {
    station_.remove("CALLBOOK.DB");
    if (c.content.empty()) {
      sqlite3* other = nullptr;
      sqlite3_open(db().c_str(), &other);
      sqlite3_exec(other, "CREATE TABLE logbook(qso TEXT); INSERT INTO logbook VALUES('x')", nullptr, nullptr, nullptr);
      sqlite3_close(other);
    } else {
      station_.write("CALLBOOK.DB", c.content);
    }
    // Read after the file is complete and closed, so the comparison covers exactly what the import
    // found.
    const std::string before = station_.read("CALLBOOK.DB");
    try {
      import_fcc();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const CallbookError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
    EXPECT_EQ(station_.read("CALLBOOK.DB"), before) << c.name;
  }
}

// The only HD record is short, so the import has nothing to join with and throws. With no callbook
// there before, none may appear, not even an empty one.
TEST_F(FccImportTest, FailedFirstImportLeavesNoDatabaseBehind) {
  write_uls({en_line(1, "K1AAA", "First", "MA", "01001")}, {"HD|1|short\r\n"});
  EXPECT_THROW(import_fcc(), CallbookError);
  EXPECT_FALSE(station_.exists("CALLBOOK.DB"));
}

// Every licence as the database holds it, in the order of their identifiers.
std::string licences_of(const std::string& db_path) {
  sqlite3* db = nullptr;
  std::string all;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    // licence_table supplies what to select from for the opened database, so the query does not
    // depend on one fixed table. The sort by identifier makes the dump independent of storage
    // order.
    const std::string sql =
        "SELECT id, call, source, granted, place, region, postal FROM " + licence_table(db) + " ORDER BY id";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK)
      while (sqlite3_step(s) == SQLITE_ROW)
        for (int i = 0; i < 7; ++i)
          all += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i))) + (i < 6 ? "|" : "\n");
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return all;
}

// An import over an existing callbook must end in the same state as one into an empty folder. Each
// case therefore imports twice in one station and once in another, then compares the licences and
// the totals.
TEST_F(FccImportTest, ListImportedOverAnotherHoldsWhatItWouldHoldImportedAlone) {
  // The second list as the first changed: the same, licences gone at its
  // start, middle or end, one moved, one given twice out of order.
  station_.make_dir("base");
  bench::generate_uls(station_.path("base"), 1200);
  const std::string en = station_.read("base/EN.dat"), hd = station_.read("base/HD.dat");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < en.size();) {
    // Each piece keeps its CR LF, so joining the pieces gives back the file. The loop relies on
    // the text ending with one, as find would otherwise have no position to return.
    std::size_t end = en.find("\r\n", at) + 2;
    lines.push_back(en.substr(at, end - at));
    at = end;
  }
  // Leaves out the lines from "from" up to but not including "to": without(500, 560) drops 60
  // records.
  auto without = [&](std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (i < from || i >= to) out += lines[i];
    return out;
  };
  std::string moved = en;
  // The 13 characters replaced are "Springfield" and its two bars. The search starts halfway
  // through the file, so the change falls among unchanged licences.
  moved.replace(moved.find("|Springfield|", en.size() / 2), 13, "|Elsewhere|");
  // Keeps the start of the eleventh record, identifier and call included, up to its street, and
  // gives it a new town. Placed at the end, it repeats an identifier far out of order, and as the
  // later record it must win.
  const std::string again =
      en + lines[10].substr(0, lines[10].find("Main St|") + 8) + "Late Town|MA|01234|||000|1|I|||||||\r\n";
  const struct {
    const char* name;
    std::string en;
    // For removals -1 means "work it out": some of the 60 lines dropped may belong to licences
    // that were not active and so never stored, and the difference between the two licence totals
    // gives the true number.
    long long added, changed, removed;
  } cases[] = {{"the same list", en, 0, 0, 0},
               {"the first licences gone", without(0, 60), 0, 0, -1},
               {"licences gone in the middle", without(500, 560), 0, 0, -1},
               {"the last licences gone", without(lines.size() - 60, lines.size()), 0, 0, -1},
               {"one moved", moved, 0, 1, 0},
               {"one given again at the end", again, 0, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    station_.remove("CALLBOOK.DB");
    // The qualified name picks the function that takes a folder and a database, not the fixture's
    // own import_fcc without arguments.
    ImportSummary first = hl::import_fcc(station_.path("base"), db());
    station_.write("next/EN.dat", c.en);
    station_.write("next/HD.dat", hd);
    ImportSummary s = hl::import_fcc(station_.path("next"), db());
    const std::string after = licences_of(db());
    Station alone;
    alone.write("next/EN.dat", c.en);
    alone.write("next/HD.dat", hd);
    ImportSummary fresh = hl::import_fcc(alone.path("next"), alone.path("CALLBOOK.DB"));
    EXPECT_EQ(after, licences_of(alone.path("CALLBOOK.DB")));
    EXPECT_EQ(s.kept, fresh.kept);
    EXPECT_EQ(s.licences, fresh.licences);
    EXPECT_EQ(s.added, c.added);
    EXPECT_EQ(s.changed, c.changed);
    EXPECT_EQ(s.removed, c.removed < 0 ? first.licences - fresh.licences : c.removed);
  }
}

// The number the query asks of the database at db_path, -1 when it cannot be read.
long long number_in(const std::string& db_path, const char* sql) {
  sqlite3* h = nullptr;
  long long n = -1;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(h, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    n = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  sqlite3_close(h);
  return n;
}

// Reading must work on an earlier layout as it stands, and the first import that writes must move
// everything to layout 4. A daily, a complete FCC list and an ISED list each start from a freshly
// written earlier file, because any of them converts it.
TEST_F(FccImportTest, CallbooksOfTheEarlierLayoutsAreReadAndBroughtIntoThisOneByTheFirstImportThatWrites) {
  // Two licences of the FCC and two of ISED, with a note, in each layout
  // before this one.
  const struct {
    const char* name;
    // The two layouts number ISED licences differently: the first gives them all 0 and tells them
    // apart by call, the second uses negative numbers because the identifier alone is its key.
    const char* schema;
  } layouts[] = {{"licences kept by call sign, source and identifier",
                  "PRAGMA user_version = 2;"
                  "CREATE TABLE licence (call TEXT NOT NULL, source TEXT NOT NULL, id INTEGER NOT NULL,"
                  " granted INTEGER NOT NULL, place TEXT NOT NULL, region TEXT NOT NULL, postal TEXT NOT NULL,"
                  " PRIMARY KEY (call, source, id)) WITHOUT ROWID;"
                  "INSERT INTO licence VALUES ('K1AAA', 'FCC', 1, 20200101, 'FIRST', 'MA', '01001');"
                  "INSERT INTO licence VALUES ('K1BBB', 'FCC', 2, 20200101, 'SECOND', 'MA', '01002');"
                  "INSERT INTO licence VALUES ('VE3AAA', 'ISED', 0, 0, 'KINGSTON', 'ON', 'K7L1A1');"
                  "INSERT INTO licence VALUES ('VE3BBB', 'ISED', 0, 0, 'OTTAWA', 'ON', 'K1A0B1');"},
                 {"licences kept by identifier, without the dailies' changes apart",
                  "PRAGMA user_version = 3;"
                  "CREATE TABLE licence (id INTEGER PRIMARY KEY, call TEXT NOT NULL, source TEXT NOT NULL,"
                  " granted INTEGER NOT NULL, place TEXT NOT NULL, region TEXT NOT NULL, postal TEXT NOT NULL);"
                  "CREATE INDEX licence_by_call ON licence (call);"
                  "INSERT INTO licence VALUES (1, 'K1AAA', 'FCC', 20200101, 'FIRST', 'MA', '01001');"
                  "INSERT INTO licence VALUES (2, 'K1BBB', 'FCC', 20200101, 'SECOND', 'MA', '01002');"
                  "INSERT INTO licence VALUES (-1, 'VE3AAA', 'ISED', 0, 'KINGSTON', 'ON', 'K7L1A1');"
                  "INSERT INTO licence VALUES (-2, 'VE3BBB', 'ISED', 0, 'OTTAWA', 'ON', 'K1A0B1');"}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // Rebuilds the earlier callbook from nothing. It returns no value because ASSERT_EQ needs
    // that, and a failed one leaves only the lambda, not the test.
    auto write_earlier = [&] {
      station_.remove("CALLBOOK.DB");
      const std::string path = db();
      sqlite3* h = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &h), SQLITE_OK);
      const std::string sql = std::string("PRAGMA application_id = 1212957506;") + layout.schema +
                              "CREATE TABLE note (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;"
                              "INSERT INTO note VALUES ('ised.list.imported', '1700000000');";
      ASSERT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(h);
    };
    write_earlier();
    // Asked before any import, so the answer comes from the earlier tables themselves.
    EXPECT_EQ(tovrin_location(db(), "K1AAA"), "FIRST MA 01001") << "read as it is";
    EXPECT_EQ(tovrin_location(db(), "VE3BBB"), "OTTAWA ON K1A0B1");
    CallbookContents contents;
    ASSERT_TRUE(CallbookReader::open(db())->contents(contents));
    EXPECT_EQ(contents.calls, 4);
    EXPECT_EQ(contents.licences, 4);

    // A daily file: licence 2 moved, licence 5 new; the rest kept.
    write_uls({en_line(2, "K1BBB", "Moved", "MA", "01009"), en_line(5, "K1EEE", "Fifth", "MA", "01005")},
              {hd_line(2, "", "A", "01/01/2021"), hd_line(5, "", "A", "01/01/2021")});
    ImportSummary daily = import_fcc_daily();
    EXPECT_EQ(daily.changed, 1);
    EXPECT_EQ(daily.added, 1);
    // Version 4 shows that the daily rewrote the layout, and the calls checked next show that
    // licences it did not mention came along.
    EXPECT_EQ(number_in(db(), "PRAGMA user_version"), 4);
    for (const auto& [call, where] :
         std::vector<std::pair<std::string, std::string>>{{"K1AAA", "FIRST|MA|01001|FCC"},
                                                          {"K1BBB", "MOVED|MA|01009|FCC"},
                                                          {"K1EEE", "FIFTH|MA|01005|FCC"},
                                                          {"VE3AAA", "KINGSTON|ON|K7L1A1|ISED"},
                                                          {"VE3BBB", "OTTAWA|ON|K1A0B1|ISED"}})
      EXPECT_EQ(stored(db(), call), where) << call;
    EXPECT_EQ(tovrin_location(db(), "K1BBB"), "MOVED MA 01009");

    // A complete list over the earlier layout: the ISED licences and the notes stay.
    write_earlier();
    write_uls({en_line(1, "K1AAA", "First", "MA", "01001"), en_line(3, "K1CCC", "Third", "MA", "01003")},
              {hd_line(1, "", "A", "01/01/2020"), hd_line(3, "", "A", "01/01/2020")});
    ImportSummary full = import_fcc();
    // Licence 3 is new, licence 1 is the same and licence 2 is missing from the list, hence one
    // added, none changed and one removed.
    EXPECT_EQ(full.added, 1);
    EXPECT_EQ(full.changed, 0);
    EXPECT_EQ(full.removed, 1);
    EXPECT_EQ(number_in(db(), "PRAGMA user_version"), 4);
    EXPECT_EQ(stored(db(), "K1BBB"), "");
    EXPECT_EQ(stored(db(), "K1CCC"), "THIRD|MA|01003|FCC");
    EXPECT_EQ(stored(db(), "VE3AAA"), "KINGSTON|ON|K7L1A1|ISED");
    ASSERT_TRUE(CallbookReader::open(db())->contents(contents));
    ASSERT_FALSE(contents.notes.empty());
    EXPECT_EQ(contents.notes.back(), std::make_pair(std::string("ised.list.imported"), std::string("1700000000")));
    // And ISED's list again over what it left changes nothing.
    ImportSummary ised = import_ised(kIsedHeader + ised_record("VE3AAA", "Kingston", "ON", "K7L 1A1") +
                                     ised_record("VE3BBB", "Ottawa", "ON", "K1A 0B1"));
    // The file writes "K7L 1A1" and the callbook holds K7L1A1, so the codes must be compared after
    // folding; otherwise both licences would count as changed.
    EXPECT_EQ(ised.added + ised.changed + ised.removed, 0);

    // A first ISED list over the layout just before brings it into this one as well.
    write_earlier();
    // A complete ISED list removes only ISED licences: VE3BBB goes because it is not listed, while
    // K1BBB of the FCC stays.
    ised = import_ised(kIsedHeader + ised_record("VE3AAA", "Kingston", "ON", "K7L 1A1"));
    EXPECT_EQ(ised.removed, 1);
    EXPECT_EQ(number_in(db(), "PRAGMA user_version"), 4);
    EXPECT_EQ(stored(db(), "VE3BBB"), "");
    EXPECT_EQ(stored(db(), "K1BBB"), "SECOND|MA|01002|FCC");
  }
}

// Follows one callbook through a weekly list, two dailies, an ISED list and the weekly list again.
// Each step depends on the state left by the one before, so the order cannot be changed.
TEST_F(FccImportTest, DailiesInARowAnswerUntilTheNextCompleteListTakesTheirPlace) {
  const std::vector<std::string> weekly_en = {
      en_line(1, "K1AAA", "First", "MA", "01001"), en_line(2, "K1BBB", "Second", "MA", "01002"),
      en_line(3, "K1CCC", "Third", "MA", "01003"), en_line(4, "K1DDD", "Fourth", "MA", "01004")};
  const std::vector<std::string> weekly_hd = {hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "A", "01/01/2020"),
                                              hd_line(3, "", "A", "01/01/2020"), hd_line(4, "", "A", "01/01/2020")};
  write_uls(weekly_en, weekly_hd);
  import_fcc();
  import_ised(kIsedHeader + ised_record("VE3AAA", "Kingston", "ON", "K7L 1A1"));
  // Asks for calls that are absent as well; they show as an empty answer, so one string proves
  // both what is there and what is not.
  auto answers = [&] {
    std::string all;
    for (const char* call : {"K1AAA", "K1BBB", "K1CCC", "K1DDD", "K1EEE", "K1ZZZ", "VE3AAA", "VE3BBB"})
      all += std::string(call) + "=" + stored(db(), call) + "\n";
    return all;
  };
  auto contents = [&] {
    CallbookContents c;
    EXPECT_TRUE(CallbookReader::open(db())->contents(c));
    return std::to_string(c.calls) + " calls, " + std::to_string(c.licences) + " licences";
  };

  // First day: K1AAA moved, K1BBB cancelled, K1EEE new.
  write_uls({en_line(1, "K1AAA", "Moved", "NH", "03001"), en_line(5, "K1EEE", "Fifth", "MA", "01005")},
            {hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "C", "01/01/2020"), hd_line(5, "", "A", "06/01/2026")});
  ImportSummary s = import_fcc_daily();
  // One changed (K1AAA), one removed (K1BBB) and one added (K1EEE). An HD record with status C is
  // enough to cancel licence 2, with no EN record beside it.
  EXPECT_EQ(s.added + s.changed + s.removed, 3);
  EXPECT_EQ(answers(),
            "K1AAA=MOVED|NH|03001|FCC\nK1BBB=\nK1CCC=THIRD|MA|01003|FCC\nK1DDD=FOURTH|MA|01004|FCC\n"
            "K1EEE=FIFTH|MA|01005|FCC\nK1ZZZ=\nVE3AAA=KINGSTON|ON|K7L1A1|ISED\nVE3BBB=\n");
  EXPECT_EQ(contents(), "5 calls, 5 licences");

  // Second day, over the same licences: K1AAA moved again, K1EEE cancelled,
  // K1BBB granted again, and licence 3 given the call sign K1ZZZ.
  write_uls({en_line(1, "K1AAA", "Again", "VT", "05001"), en_line(2, "K1BBB", "Back", "MA", "01012"),
             en_line(3, "K1ZZZ", "Third", "MA", "01003")},
            {hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "A", "06/02/2026"), hd_line(3, "", "A", "01/01/2020"),
             hd_line(5, "", "C", "06/01/2026")});
  s = import_fcc_daily();
  EXPECT_EQ(s.changed, 1);  // K1AAA
  // A licence that takes another call sign counts twice: as one added under K1ZZZ and as one
  // removed under K1CCC. Licence 2 counts as added because the first daily had taken it away.
  EXPECT_EQ(s.added, 2);    // K1BBB again, K1ZZZ
  EXPECT_EQ(s.removed, 2);  // K1EEE, K1CCC
  const std::string after_dailies =
      "K1AAA=AGAIN|VT|05001|FCC\nK1BBB=BACK|MA|01012|FCC\nK1CCC=\nK1DDD=FOURTH|MA|01004|FCC\nK1EEE=\n"
      "K1ZZZ=THIRD|MA|01003|FCC\nVE3AAA=KINGSTON|ON|K7L1A1|ISED\nVE3BBB=\n";
  EXPECT_EQ(answers(), after_dailies);
  EXPECT_EQ(tovrin_location(db(), "K1ZZZ"), "THIRD MA 01003");
  // K1AAA, K1BBB, K1DDD and K1ZZZ with VE3AAA make five: two came in and two went, so the total is
  // as on the first day.
  EXPECT_EQ(contents(), "5 calls, 5 licences");
  s = import_fcc_daily();
  EXPECT_EQ(s.added + s.changed + s.removed, 0) << "the same file again";
  EXPECT_EQ(answers(), after_dailies);

  // ISED's next list leaves the dailies' changes as they are.
  import_ised(kIsedHeader + ised_record("VE3AAA", "Kingston", "ON", "K7L 1A1") +
              ised_record("VE3BBB", "Ottawa", "ON", "K1A 0B1"));
  EXPECT_EQ(stored(db(), "VE3BBB"), "OTTAWA|ON|K1A0B1|ISED");
  EXPECT_EQ(stored(db(), "K1AAA"), "AGAIN|VT|05001|FCC");

  // The weekly list again: counted against what the dailies left, and
  // holding what it would hold imported alone.
  write_uls(weekly_en, weekly_hd);
  s = import_fcc();
  // The counts compare the weekly list with the answers the dailies left, not with the weekly list
  // stored earlier, against which nothing would have changed.
  EXPECT_EQ(s.changed, 2);  // K1AAA, K1BBB
  EXPECT_EQ(s.added, 1);    // K1CCC
  EXPECT_EQ(s.removed, 1);  // K1ZZZ
  // Changes from dailies are held in this table until a complete list replaces them. As an
  // unreadable table would give -1, the 0 means it is there and empty.
  EXPECT_EQ(number_in(db(), "SELECT count(*) FROM daily_licence"), 0) << "no dailies' change held apart";
  EXPECT_EQ(
      answers(),
      "K1AAA=FIRST|MA|01001|FCC\nK1BBB=SECOND|MA|01002|FCC\nK1CCC=THIRD|MA|01003|FCC\n"
      "K1DDD=FOURTH|MA|01004|FCC\nK1EEE=\nK1ZZZ=\nVE3AAA=KINGSTON|ON|K7L1A1|ISED\nVE3BBB=OTTAWA|ON|K1A0B1|ISED\n");
  EXPECT_EQ(contents(), "6 calls, 6 licences");
}

// The names in the station folder, but for those of the lists.
std::vector<std::string> station_files(const Station& st) {
  std::vector<std::string> names;
  if (DIR* d = opendir(st.dir().c_str())) {
    while (const dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != ".." && name != "uls" && name != "amateur_delim.txt") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// An import fills a new file beside the callbook and holds a lock on it while it works. A later
// import may remove such a file only when the name fits this callbook, it is a regular file and
// nobody holds its lock.
TEST_F(FccImportTest, NewFilesThatKilledImportsLeftAreRemovedByTheNextAndNothingElse) {
  write_uls({en_line(1, "K1AAA", "First", "MA", "01001")}, {hd_line(1, "", "A", "01/01/2020")});
  import_fcc();
  // An import killed while it filled its new file: the kernel lets go of
  // its lock, the file stays.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child starts a build and stores one licence, then ends through _exit, which runs no
  // destructors. The build therefore gets no chance to tidy up, just as if it had been killed.
  if (child == 0) {
    CallbookBuild killed(db(), "FCC");
    Licence l;
    l.id = 7;
    l.call.set("K1KIL");
    killed.put(l);
    _exit(9);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The two names are CALLBOOK.DB and the file the child left; without this check the clean-up
  // below might have nothing to do.
  ASSERT_EQ(station_files(station_).size(), 2u) << "the killed import's file is there";
  // One of an earlier version, never locked; one of an import still at work
  // (it holds its lock); and names and things that are not such files.
  station_.write(".CALLBOOK.DB.new-4000000-0", std::string(4096, 'x'));
  station_.write(".CALLBOOK.DB.new-4000001-3", "at work");
  // The lock belongs to this open file, not to the process, so it also holds off the import that
  // runs later in this same process through its own open.
  int at_work = open(station_.path(".CALLBOOK.DB.new-4000001-3").c_str(), O_RDONLY);
  ASSERT_GE(at_work, 0);
  ASSERT_EQ(flock(at_work, LOCK_EX), 0);
  station_.write(".OTHER.DB.new-4000002-0", "another callbook's");
  station_.write("CALLBOOK.DB.new-4000003-0", "no dot");
  station_.write("kept", "a link's target");
  // The name fits but it is a link, so neither the link nor the file it points to may be touched.
  // The folder made next tests the same for a directory.
  ASSERT_EQ(symlink("kept", station_.path(".CALLBOOK.DB.new-4000004-0").c_str()), 0);
  station_.make_dir(".CALLBOOK.DB.new-4000005-0");

  write_uls({en_line(1, "K1AAA", "Moved", "MA", "01001")}, {hd_line(1, "", "A", "01/01/2020")});
  // The second round takes the other way in: a daily with no callbook has to create one, and it
  // must clear leftovers too.
  for (bool complete : {true, false}) {
    SCOPED_TRACE(complete ? "a complete list" : "a daily over no callbook");
    if (!complete) {
      station_.remove("CALLBOOK.DB");
      station_.write(".CALLBOOK.DB.new-4000000-0", "left again");
    }
    ImportSummary s = complete ? import_fcc() : import_fcc_daily();
    EXPECT_EQ(s.licences, 1);
    EXPECT_EQ(stored(db(), "K1AAA"), "MOVED|MA|01001|FCC");
    // Seven names remain in byte order, dots before capitals before small letters. The child's
    // file and the one ending in 4000000-0 are gone.
    EXPECT_EQ(station_files(station_),
              (std::vector<std::string>{".CALLBOOK.DB.new-4000001-3", ".CALLBOOK.DB.new-4000004-0",
                                        ".CALLBOOK.DB.new-4000005-0", ".OTHER.DB.new-4000002-0", "CALLBOOK.DB",
                                        "CALLBOOK.DB.new-4000003-0", "kept"}));
  }
  EXPECT_EQ(station_.read(".CALLBOOK.DB.new-4000001-3"), "at work");
  EXPECT_EQ(station_.read("kept"), "a link's target");
  // Closing lets go of the lock, so it has to wait until both imports and the checks are done.
  close(at_work);
}

// Reads one text with chunks from 1 to 4096 bytes. The small sizes put line ends at every position
// in a chunk, and with 1 the CR and LF always arrive in separate reads.
TEST(RecordFile, LinesAcrossChunkBoundariesComeWhole) {
  Station st;
  std::string text;
  // Line lengths vary and the endings alternate: 10 gives "x10" with LF alone, 11 gives "xx11"
  // with CR LF.
  for (int i = 0; i < 40; ++i)
    text += std::string(static_cast<std::size_t>(i % 9), 'x') + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
  text += "last";
  st.write("f.txt", text);
  for (std::size_t chunk : {1u, 2u, 3u, 7u, 64u, 4096u}) {
    RecordFile f(st.path("f.txt"), chunk);
    std::string line;
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(f.next_line(line)) << "chunk " << chunk << " line " << i;
      EXPECT_EQ(line, std::string(static_cast<std::size_t>(i % 9), 'x') + std::to_string(i)) << "chunk " << chunk;
      EXPECT_TRUE(f.line_ended());
    }
    ASSERT_TRUE(f.next_line(line));
    EXPECT_EQ(line, "last");
    // The last line has no end, and line_ended is how a caller can tell it from a whole one; the
    // text itself is still delivered.
    EXPECT_FALSE(f.line_ended());
    EXPECT_FALSE(f.next_line(line));
    // The count includes the line ends that next_line strips, so it reaches the full size of the
    // file.
    EXPECT_EQ(f.bytes_read(), static_cast<long long>(text.size()));
  }
}

// The later record replaces the earlier one completely, in both files. Licence 3 moves from K1OLD
// to K1REN, and its HD status goes from C to A, so it is stored under the new call only.
TEST_F(FccImportTest, IdentifierGivenTwiceKeepsItsLaterRecord) {
  write_uls({en_line(1, "K1ONE", "Early", "MA", "01001"), en_line(2, "K1TWO", "Two", "MA", "01002"),
             en_line(1, "K1ONE", "Late", "MA", "01003"), en_line(3, "K1OLD", "Renamed", "MA", "01004"),
             en_line(3, "K1REN", "Renamed", "MA", "01004")},
            {hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "A", "01/01/2020"), hd_line(3, "", "C", "01/01/2020"),
             hd_line(3, "", "A", "01/01/2021")});
  ImportSummary s = import_fcc();
  EXPECT_EQ(stored(db(), "K1ONE"), "LATE|MA|01003|FCC");
  EXPECT_EQ(stored(db(), "K1OLD"), "") << "one licence answers for one call sign only";
  EXPECT_EQ(stored(db(), "K1REN"), "RENAMED|MA|01004|FCC") << "and its later HD record stands too";
  // Five EN records carry three identifiers, and a repeat does not add a licence.
  EXPECT_EQ(s.licences, 3);
}

// Licences in the order of their identifiers go into the callbook many to a
// statement; a list of any length, whose order breaks anywhere, holds the
// same as one written licence by licence, over no callbook and over its own.
TEST_F(FccImportTest, ListsOfAnyLengthOutOfOrderAnywhereKeepEveryLicenceAndTheLaterOfATwice) {
  // Three letters count in base 26, so calls stay distinct: 1 gives K1AAB and 200 gives K1AHS.
  auto call_of = [](int k) {
    return std::string("K1") + char('A' + k / 676) + char('A' + k / 26 % 26) + char('A' + k % 26);
  };
  // The lengths sit just below, at and just above 64 and 128, so an error in filling or finishing
  // a group of licences would show as one lost or doubled.
  for (int n : {1, 2, 63, 64, 65, 127, 128, 129, 130, 200}) {
    // With 0 or 1 nothing is repeated inside the list. The final n repeats two records: for n = 64
    // identifier 63 comes again before 64, and identifier 1 comes again at the very end.
    for (int twice : {0, 1, 2, 63, 64, 65, 127, 128, 129, 130, n}) {
      if (twice > n) continue;
      // Identifiers 1..n; at position twice the one before is given again.
      std::vector<std::string> en, hd;
      for (int k = 1; k <= n; ++k) {
        if (k == twice && k > 1) en.push_back(en_line(k - 1, call_of(k - 1), "Later", "MA", "02000"));
        en.push_back(en_line(k, call_of(k), "Town " + std::to_string(k), "MA", "01000"));
        hd.push_back(hd_line(k, "", "A", "01/01/2020"));
      }
      if (twice == n) en.push_back(en_line(1, call_of(1), "Later", "MA", "02000"));  // the first again, at the end
      write_uls(en, hd);
      // Removing the callbook makes the first round start from nothing; the second then imports
      // the same list over its own result.
      std::remove(db().c_str());
      for (int round : {1, 2}) {
        ImportSummary s = import_fcc();
        SCOPED_TRACE("n " + std::to_string(n) + ", again at " + std::to_string(twice) + ", import " +
                     std::to_string(round));
        EXPECT_EQ(s.licences, n);
        EXPECT_EQ(stored_count(db()), n);
        for (int k = 1; k <= n; ++k) {
          // Works out which calls must show the repeated record: the one before position twice,
          // and the first one when it was given again at the end. All others keep their own town.
          const bool later = (twice > 1 && k == twice - 1) || (twice == n && k == 1);
          ASSERT_EQ(stored(db(), call_of(k)),
                    later ? "LATER|MA|02000|FCC" : "TOWN " + std::to_string(k) + "|MA|01000|FCC");
        }
      }
    }
  }
}

}  // namespace
}  // namespace hl::test

// Through the real binaries on station folders.
namespace hl::test {
namespace {

using hl::test::today_stamp;

// The FCC import: field numbers, join, status, several licences.

struct FccCase {
  const char* name;
  std::vector<std::string> en, hd;
  // An empty location in this list means the call must have no answer.
  std::vector<Expect> expect;
};

TEST(FccImportTool, ImportFollowsTheFieldNumbersJoinStatusAndGrantRules) {
  // The expected text is place, region and code joined by blanks. In the N1MANY row the winner was
  // granted on 01/15/2020: as text 12/31/2019 would come later, and the expiry in 2095 of the
  // oldest one must not count. In the last row KC1ABCD gets no location although its licence is
  // active, while the six-character KC1ABC does.
  const FccCase cases[] = {
      {"fields 4, 16, 17 and 18; ZIP cut to five digits",
       {en_record("101", "N1AAA", "Example City", "ST", "123456789")},
       {hd_record("101", "N1AAA", "A", "06/01/2022")},
       {{"N1AAA", "EXAMPLE CITY ST 12345"}}},
      {"ZIP+4 with a hyphen and a leading zero",
       {en_record("102", "N1AAB", "Boston", "MA", "02101-1234")},
       {hd_record("102", "N1AAB", "A", "06/01/2022")},
       {{"N1AAB", "BOSTON MA 02101"}}},
      {"HD joined on the identifier, in another order than EN",
       {en_record("111", "N1JA", "Town A", "ST", "11111"), en_record("112", "N1JB", "Town B", "ST", "22222"),
        en_record("113", "N1JC", "Town C", "ST", "33333")},
       {hd_record("113", "N1JC", "A", "01/01/2020"), hd_record("111", "N1JA", "E", "01/01/2020"),
        hd_record("112", "N1JB", "A", "01/01/2020")},
       {{"N1JA", ""}, {"N1JB", "TOWN B ST 22222"}, {"N1JC", "TOWN C ST 33333"}}},
      {"the identifier decides, not the call sign that HD repeats",
       {en_record("121", "N1ID", "Id Town", "ST", "12121")},
       {hd_record("121", "N9OLD", "A", "01/01/2020")},
       {{"N1ID", "ID TOWN ST 12121"}, {"N9OLD", ""}}},
      {"only status A is kept",
       {en_record("131", "N1SE", "E Town", "ST", "13131"), en_record("132", "N1SC", "C Town", "ST", "13132"),
        en_record("133", "N1ST", "T Town", "ST", "13133"), en_record("134", "N1SX", "X Town", "ST", "13134"),
        en_record("135", "N1SN", "No Status", "ST", "13135"), en_record("136", "N1SA", "A Town", "ST", "13136")},
       {hd_record("131", "N1SE", "E", "01/01/2020"), hd_record("132", "N1SC", "C", "01/01/2020"),
        hd_record("133", "N1ST", "T", "01/01/2020"), hd_record("134", "N1SX", "X", "01/01/2020"),
        hd_record("135", "N1SN", "", "01/01/2020"), hd_record("136", "N1SA", "A", "01/01/2020")},
       {{"N1SE", ""}, {"N1SC", ""}, {"N1ST", ""}, {"N1SX", ""}, {"N1SN", ""}, {"N1SA", "A TOWN ST 13136"}}},
      {"EN without HD has no licence; HD without EN brings nothing",
       {en_record("141", "N1NOHD", "Lonely", "ST", "14141"), en_record("143", "N1HAS", "Joined", "ST", "14143")},
       {hd_record("142", "N1NOEN", "A", "01/01/2020"), hd_record("143", "N1HAS", "A", "01/01/2020")},
       {{"N1NOHD", ""}, {"N1NOEN", ""}, {"N1HAS", "JOINED ST 14143"}}},
      {"several active licences: the latest grant wins, compared as a date",
       {en_record("151", "N1MANY", "Older", "ST", "15151"), en_record("152", "N1MANY", "Newest", "ST", "15152"),
        en_record("153", "N1MANY", "Oldest", "ST", "15153")},
       {hd_record("151", "N1MANY", "A", "12/31/2019", "12/31/2029"),
        hd_record("152", "N1MANY", "A", "01/15/2020", "01/15/2021"),
        hd_record("153", "N1MANY", "A", "06/30/2018", "06/30/2095")},
       {{"N1MANY", "NEWEST ST 15152"}}},
      {"the latest grant wins whatever the file order",
       {en_record("163", "N1ORD", "Newest", "ST", "16163"), en_record("161", "N1ORD", "Old", "ST", "16161"),
        en_record("162", "N1ORD", "Older", "ST", "16162")},
       {hd_record("162", "N1ORD", "A", "05/01/1999"), hd_record("163", "N1ORD", "A", "04/01/2000"),
        hd_record("161", "N1ORD", "A", "11/30/1999")},
       {{"N1ORD", "NEWEST ST 16163"}}},
      {"a newer licence that is not active loses to the active one",
       {en_record("171", "N1ACT", "Active", "ST", "17171"), en_record("172", "N1ACT", "Expired", "ST", "17172")},
       {hd_record("171", "N1ACT", "A", "01/01/2015"), hd_record("172", "N1ACT", "E", "01/01/2023")},
       {{"N1ACT", "ACTIVE ST 17171"}}},
      {"extra trailing fields are ignored",
       {en_record("181", "N1XTR", "Extra Town", "ST", "18181", 36)},
       {hd_record("181", "N1XTR", "A", "01/01/2020", "01/01/2030", 58)},
       {{"N1XTR", "EXTRA TOWN ST 18181"}}},
      {"a short record is skipped; its neighbours are kept",
       {en_record("191", "N1PRE", "Before", "ST", "19191"), "EN|192|||N1SHT|L|L192|Short\r\n",
        en_record("193", "N1POST", "After", "ST", "19193")},
       {hd_record("191", "N1PRE", "A", "01/01/2020"), hd_record("192", "N1SHT", "A", "01/01/2020"),
        hd_record("193", "N1POST", "A", "01/01/2020")},
       {{"N1PRE", "BEFORE ST 19191"}, {"N1SHT", ""}, {"N1POST", "AFTER ST 19193"}}},
      {"records broken over two lines are joined",
       {"EN|201|||N1BRK|L|L201|Jane\r\nDoe|Jane||Doe|||||1 Broken Road|Broken Town|ST|20201|||000|0000201|I||||||\r\n",
        en_record("202", "N1NXT", "Next Town", "ST", "20202")},
       {"HD|201|||N1BRK|A|HA|01/01/2020|01/01/2030||||||||||||||\r\n|||||||||||||||||||||||||||||||\r\n",
        hd_record("202", "N1NXT", "A", "01/01/2020")},
       {{"N1BRK", "BROKEN TOWN ST 20201"}, {"N1NXT", "NEXT TOWN ST 20202"}}},
      {"a quote is an ordinary character",
       {en_record("211", "N1QT", "O\"Fallon", "MO", "63366"),
        "EN|212|||N1QU|L|L212|Bob \"Bud|Bob||\"Smith|||||2 Q Road|Quoteville|ST|21212|||000|0000212|I||||||\r\n"},
       {hd_record("211", "N1QT", "A", "01/01/2020"), hd_record("212", "N1QU", "A", "01/01/2020")},
       {{"N1QT", "O\"FALLON MO 63366"}, {"N1QU", "QUOTEVILLE ST 21212"}}},
      {"a seven-character call sign never gets a location",
       {en_record("221", "KC1ABCD", "Seven", "ST", "22121"), en_record("222", "KC1ABC", "Six", "ST", "22122")},
       {hd_record("221", "KC1ABCD", "A", "01/01/2020"), hd_record("222", "KC1ABC", "A", "01/01/2020")},
       {{"KC1ABCD", ""}, {"KC1ABC", "SIX ST 22122"}}},
  };
  for (const auto& c : cases) {
    // Each case gets its own station, so no licence from an earlier row can answer for a later
    // one.
    Station st;
    write_uls(st, c.en, c.hd);
    // The path is relative to the station folder, where write_uls has just put the two files.
    RunResult r = run_callbook(st, {"import-fcc", "uls"});
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;
    for (const auto& e : c.expect)
      EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), e.call), e.location) << c.name << ": " << e.call;
  }
}

TEST(FccImportTool, LineFeedOnlyFilesReadAsCrLfOnes) {
  Station st;
  // Swaps the closing CR LF for a single LF. It cuts two characters without looking, so the record
  // passed in must end in CR LF.
  auto lf = [](const std::string& s) { return s.substr(0, s.size() - 2) + "\n"; };
  write_uls(st, {lf(en_record("1", "N1LF", "Lf Town", "ST", "10001"))},
            {lf(hd_record("1", "N1LF", "A", "01/01/2020"))});
  RunResult r = run_callbook(st, {"import-fcc", "uls"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), "N1LF"), "LF TOWN ST 10001");
}

}  // namespace
}  // namespace hl::test
