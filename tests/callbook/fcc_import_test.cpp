#include <gtest/gtest.h>

#include "callbook/record_file.h"
#include "tests/callbook/callbook_fixture.h"

namespace hl::test {
namespace {

using bench::en_line;
using bench::hd_line;

using FccImportTest = CallbookTest;

TEST_F(FccImportTest, JoinsOnTheIdentifierNotTheOrderOrTheHdCallSign) {
  write_uls({en_line(11, "K1AAA", "Boston", "MA", "021011234"), en_line(12, "K1BBB", "Concord", "NH", "03301")},
            // HD lists them the other way round, and its call-sign field is not what joins.
            {hd_line(12, "XXXXX", "A", "02/03/2015"), hd_line(11, "YYYYY", "A", "02/03/2015")});
  ImportSummary s = import_fcc();
  EXPECT_EQ(s.kept, 2);
  EXPECT_EQ(stored(db(), "K1AAA"), "BOSTON|MA|02101|FCC");
  EXPECT_EQ(stored(db(), "K1BBB"), "CONCORD|NH|03301|FCC");
}

TEST_F(FccImportTest, OnlyActiveLicencesAreKept) {
  const struct {
    const char* status;
    bool kept;
  } cases[] = {{"A", true}, {"C", false}, {"E", false}, {"L", false}, {"P", false}, {"T", false}, {"X", false},
               {"", false}, {"a", false}};
  std::vector<std::string> en, hd;
  long long id = 100;
  for (const auto& c : cases) {
    ++id;
    en.push_back(en_line(id, "K" + std::to_string(id) + "Q", "Place", "ST", "12345"));
    hd.push_back(hd_line(id, "", c.status, "01/01/2020"));
  }
  write_uls(en, hd);
  ImportSummary s = import_fcc();
  id = 100;
  for (const auto& c : cases) {
    ++id;
    EXPECT_EQ(!stored(db(), "K" + std::to_string(id) + "Q").empty(), c.kept) << "status \"" << c.status << "\"";
  }
  EXPECT_EQ(count_of(s, "licence not active"), 8);
}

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
  EXPECT_EQ(note_of(s, "call signs with more than one active licence (the one granted last answers)"), 3);
}

TEST_F(FccImportTest, StoredFieldsAreFolded) {
  write_uls({en_line(1, "k1abc", "Saint-R\xC3\xA9mi, Qu\xE9""bec\tEast", "ma", "02101-1234"),
             en_line(2, "K1LNG", "Lake Havasu City Station", "Arizona", "86403")},
            {hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "A", "01/01/2020")});
  import_fcc();
  // The tab goes, so "QUEBECEAST" has 21 characters and loses its last.
  EXPECT_EQ(stored(db(), "K1ABC"), "SAINT-REMI QUEBECEAS|MA|02101|FCC");
  EXPECT_EQ(stored(db(), "K1LNG"), "LAKE HAVASU CITY STA|AR|86403|FCC");
}

TEST_F(FccImportTest, BrokenShortAndStrayRecordsAreHandledAndCounted) {
  std::string broken = en_line(2, "K1BRK", "Brokenville", "VT", "05001");
  std::size_t cut = broken.find(" Main St");  // a line end inside the street address
  std::string extra = en_line(4, "K1XTRA", "Extra", "NY", "10001");
  extra.insert(extra.size() - 2, "|more|fields");
  write_uls({"junk before the first record\r\n", en_line(1, "K1OK", "Okay", "ME", "04001"),
             broken.substr(0, cut) + "\r\n", broken.substr(cut + 1), "\r\n",
             "EN|3|||K1SHRT|L|too few fields\r\n",
             extra,
             "EN|x5|||K1NOID|L|||||||||||Noid|NY|10001||||||||||\r\n", en_line(6, "K1 NOHD", "Nohd", "NY", "10001"),
             en_line(7, "K1-B@D", "Bad Call", "NY", "10001")},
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
  EXPECT_EQ(s.records, 8);
  std::string text = summary_text(s);
  EXPECT_NE(text.find("8 records read, 3 call signs stored"), std::string::npos) << text;
  EXPECT_NE(text.find("short HD records skipped: 1"), std::string::npos) << text;
}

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
  EXPECT_EQ(stored_count(db()), 2);
}

TEST_F(FccImportTest, LastRecordWithoutLineEndIsKeptWhenComplete) {
  std::string last = en_line(2, "K1END", "Ending", "MA", "01002");
  last.resize(last.size() - 2);
  write_uls({en_line(1, "K1AAA", "First", "MA", "01001"), last},
            {hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "A", "01/01/2020")});
  EXPECT_EQ(import_fcc().kept, 2);
  EXPECT_EQ(stored(db(), "K1END"), "ENDING|MA|01002|FCC");
}

TEST_F(FccImportTest, GeneratedFileOfRealisticShapeImports) {
  station_.make_dir("uls");
  bench::GeneratedUls g = bench::generate_uls(uls_dir(), 30000);
  ImportSummary s = import_fcc();
  EXPECT_EQ(s.records, g.en_records);
  EXPECT_EQ(s.kept, g.active_calls);
  EXPECT_EQ(stored_count(db()), g.active_calls);
  EXPECT_EQ(count_of(s, "licence not active"), g.inactive_calls + g.older_licences);
  for (long long i : {0LL, 7LL, 10LL, 12345LL}) {
    EXPECT_EQ(stored(db(), bench::generated_call(i)),
              bench::generated_city(i) + "|" + std::string("MANHCATXOHWAFLNY").substr(static_cast<std::size_t>(i % 8 * 2), 2) +
                  "|" + bench::generated_zip(i) + "|FCC")
        << i;
  }
  EXPECT_EQ(stored(db(), bench::generated_call(49)), "");  // cancelled
}

// Bad input: a clear error and the database exactly as it was.
struct BadInput {
  const char* name;
  std::string en, hd;  // "-" : the file is missing
  std::string message;
};

TEST_F(FccImportTest, BadInputFailsAndLeavesTheDatabaseUnchanged) {
  write_uls({en_line(1, "K1OLD", "Old", "MA", "01001")}, {hd_line(1, "", "A", "01/01/2020")});
  import_fcc();
  const std::string before = station_.read("CALLBOOK.DB");
  const std::string good_en = en_line(2, "K1NEW", "New", "MA", "01002") + en_line(1, "K1OLD", "Changed", "MA", "01001");
  const std::string good_hd = hd_line(2, "", "A", "01/01/2020") + hd_line(1, "", "A", "01/01/2020");
  std::string garbage;
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 256);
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
  EXPECT_FALSE(station_.exists("CALLBOOK.DB-journal"));
}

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

TEST_F(FccImportTest, FailedFirstImportLeavesNoDatabaseBehind) {
  write_uls({en_line(1, "K1AAA", "First", "MA", "01001")}, {"HD|1|short\r\n"});
  EXPECT_THROW(import_fcc(), CallbookError);
  EXPECT_FALSE(station_.exists("CALLBOOK.DB"));
}

TEST(RecordFile, LinesAcrossChunkBoundariesComeWhole) {
  Station st;
  std::string text;
  for (int i = 0; i < 40; ++i) text += std::string(static_cast<std::size_t>(i % 9), 'x') + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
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
    EXPECT_FALSE(f.line_ended());
    EXPECT_FALSE(f.next_line(line));
    EXPECT_EQ(f.bytes_read(), static_cast<long long>(text.size()));
  }
}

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
  EXPECT_EQ(s.licences, 3);
}

}  // namespace
}  // namespace hl::test
