// SPDX-License-Identifier: GPL-3.0-or-later
// The lists as the FCC and ISED publish them: complete weekly and ISED lists
// that replace the last, daily files that change single licences by their
// identifier, the club address of ISED, and the zip archives themselves.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/callbook/callbook_fixture.h"
#include "tests/callbook/zip_file.h"

namespace hl::test {
namespace {

using bench::en_line;
using bench::hd_line;

// An AM record: field 4 the call sign, field 15 the previous call sign.
std::string am_line(long long id, const std::string& call, const std::string& previous) {
  std::string ids = std::to_string(id);
  // Counting from 0, the bars put the call sign at field 4 and the previous one at field 15:
  // fields 8 to 12 are empty, Y is 13 and S is 14. One bar more or less moves the previous call
  // off its field.
  return "AM|" + ids + "|||" + call + "|E|D|1||||||Y|S|" + previous + "|E|\r\n";
}

// There are eighteen columns, so a data row needs seventeen semicolons. Counted from 0, the
// holder's city, province and postal code are 4 to 6 and the club's are 15 to 17.
const std::string kIsedHeader =
    "callsign;first_name;surname;address_line;city;prov_cd;postal_code;qual_a;qual_b;qual_c;qual_d;qual_e;"
    "club_name;club_name_2;club_address;club_city;club_prov_cd;club_postal_code\r\n";

class PublishedListsTest : public CallbookTest {
 protected:
  // Kept apart from write_uls so that a test can change the AM records alone. A test that imports
  // twice has to write this file again when the previous call signs are to differ.
  void write_am(const std::vector<std::string>& am) { station_.write("uls/AM.dat", joined(am)); }
};

// The second list holds one licence of each kind: K1AAA unchanged, K1BBB gone, K1CCC moved, K1DDD
// new. A wrong count therefore points at one kind of change.
TEST_F(PublishedListsTest, NextWeeklyListReplacesTheLastOneAndLeavesTheIsedLicences) {
  // The HD records leave their call sign empty, so the call has to come from the EN record with
  // the same identifier.
  write_uls({en_line(1, "K1AAA", "First", "MA", "01001"), en_line(2, "K1BBB", "Second", "MA", "01002"),
             en_line(3, "K1CCC", "Third", "MA", "01003")},
            {hd_line(1, "", "A", "01/01/2020"), hd_line(2, "", "A", "01/01/2020"), hd_line(3, "", "A", "01/01/2020")});
  import_fcc();
  // Imported between the two FCC lists, so that the second one has an ISED licence it could
  // wrongly remove.
  import_ised(kIsedHeader + "VE3AAA;Jean;Roy;1 rue;Ottawa;ON;K1A 0B1;A;;;;;;;;;;\r\n");
  // The next week: K1BBB is no longer listed, K1CCC moved, K1DDD is new.
  write_uls({en_line(1, "K1AAA", "First", "MA", "01001"), en_line(3, "K1CCC", "Moved", "NH", "03001"),
             en_line(4, "K1DDD", "Fourth", "MA", "01004")},
            {hd_line(1, "", "A", "01/01/2020"), hd_line(3, "", "A", "01/01/2020"), hd_line(4, "", "A", "01/01/2024")});
  ImportSummary s = import_fcc();
  EXPECT_EQ(stored(db(), "K1AAA"), "FIRST|MA|01001|FCC");
  EXPECT_EQ(stored(db(), "K1BBB"), "") << "a call the complete list no longer holds is gone";
  EXPECT_EQ(stored(db(), "K1CCC"), "MOVED|NH|03001|FCC");
  EXPECT_EQ(stored(db(), "K1DDD"), "FOURTH|MA|01004|FCC");
  EXPECT_EQ(stored(db(), "VE3AAA"), "OTTAWA|ON|K1A0B1|ISED") << "an FCC list replaces FCC licences only";
  // One added (K1DDD), one changed (K1CCC), one removed (K1BBB). K1AAA was read again with the
  // same data and must not count as changed.
  EXPECT_EQ(std::make_tuple(s.added, s.changed, s.removed), std::make_tuple(1LL, 1LL, 1LL));
  // The same list again changes nothing.
  s = import_fcc();
  EXPECT_EQ(std::make_tuple(s.added, s.changed, s.removed), std::make_tuple(0LL, 0LL, 0LL));
  // K1AAA, K1CCC, K1DDD and VE3AAA are left.
  EXPECT_EQ(stored_count(db()), 4);
}

// Licence 10 changes its call sign while its identifier stays. Both kinds of import must drop the
// old call, although it appears in the new files only as the previous call in AM.dat.
TEST_F(PublishedListsTest, VanityChangeLeavesTheOldCallInADailyFileAndInTheNextList) {
  const struct {
    const char* name;
    bool daily;
  } rows[] = {{"daily file", true}, {"next weekly list", false}};
  for (const auto& row : rows) {
    // The second row must start without the database of the first, which already holds W1NEW and
    // would change the counts.
    station_.remove("CALLBOOK.DB");
    write_uls({en_line(10, "W1OLD", "Oldtown", "MA", "01001"), en_line(11, "W1KEEP", "Keep", "MA", "01002")},
              {hd_line(10, "W1OLD", "A", "01/01/2015"), hd_line(11, "W1KEEP", "A", "01/01/2015")});
    write_am({am_line(10, "W1OLD", ""), am_line(11, "W1KEEP", "")});
    import_fcc();
    // The same licence comes back under the vanity call; AM.dat names the old one.
    std::vector<std::string> en = {en_line(10, "W1NEW", "Oldtown", "MA", "01001")};
    std::vector<std::string> hd = {hd_line(10, "W1NEW", "A", "01/01/2015")};
    // A complete list has to repeat W1KEEP, or the import would remove it as no longer listed. The
    // daily file leaves it out, and W1KEEP must survive all the same.
    if (!row.daily)
      en.push_back(en_line(11, "W1KEEP", "Keep", "MA", "01002")),
          hd.push_back(hd_line(11, "W1KEEP", "A", "01/01/2015"));
    write_uls(en, hd);
    write_am({am_line(10, "W1NEW", "W1OLD")});
    ImportSummary s = row.daily ? import_fcc_daily() : import_fcc();
    EXPECT_EQ(stored(db(), "W1OLD"), "") << row.name;
    EXPECT_EQ(stored(db(), "W1NEW"), "OLDTOWN|MA|01001|FCC") << row.name;
    EXPECT_EQ(stored(db(), "W1KEEP"), "KEEP|MA|01002|FCC") << row.name;
    // A change of call counts as one call removed and one added, not as one changed. W1KEEP counts
    // in neither.
    EXPECT_EQ(s.removed, 1) << row.name;
    EXPECT_EQ(s.added, 1) << row.name;
  }
}

TEST_F(PublishedListsTest, DailyFileOverAReissuedCallChangesOnlyTheLicenceItBrings) {
  // W7XYZ twice: the old holder's licence expired in 2005, the new holder's granted 2023.
  write_uls({en_line(1, "W7XYZ", "Old Holder", "AZ", "85001"), en_line(2, "W7XYZ", "New Holder", "AZ", "85002")},
            {hd_line(1, "W7XYZ", "E", "03/03/1995"), hd_line(2, "W7XYZ", "A", "05/05/2023")});
  import_fcc();
  // Two licences share the call, and the active one granted in 2023 wins over the expired one. The
  // steps below mean nothing unless the new holder is stored here.
  ASSERT_EQ(stored(db(), "W7XYZ"), "NEW HOLDER|AZ|85002|FCC");
  // The daily file brings only the old holder's licence, now cancelled.
  write_uls({en_line(1, "W7XYZ", "Old Holder", "AZ", "85001")}, {hd_line(1, "W7XYZ", "C", "03/03/1995")});
  // Licence 1 is not the one that answers for W7XYZ, so cancelling it removes nothing. Matching by
  // call sign instead of identifier would delete the new holder.
  ImportSummary s = import_fcc_daily();
  EXPECT_EQ(stored(db(), "W7XYZ"), "NEW HOLDER|AZ|85002|FCC");
  EXPECT_EQ(s.removed, 0);
  // A daily with the new holder's status alone (no EN record) changes that licence.
  write_uls({}, {hd_line(2, "W7XYZ", "C", "05/05/2023")});
  // Now the identifier is that of the stored licence, so its cancellation removes the call. The
  // old holder's licence does not come back in its place.
  s = import_fcc_daily();
  EXPECT_EQ(stored(db(), "W7XYZ"), "");
  EXPECT_EQ(s.removed, 1);
}

TEST_F(PublishedListsTest, DailyFileWithAnAddressOnlyMovesTheHeldLicence) {
  write_uls({en_line(5, "N5MOV", "Before", "TX", "75001")}, {hd_line(5, "", "A", "01/01/2020")});
  import_fcc();
  // No HD records at all: licence 5 can rely on the status and grant date already held, while
  // licence 6 has nothing to rely on and is left out.
  write_uls({en_line(5, "N5MOV", "After", "TX", "75002"), en_line(6, "N5UNK", "Unknown", "TX", "75003")}, {});
  ImportSummary s = import_fcc_daily();
  EXPECT_EQ(stored(db(), "N5MOV"), "AFTER|TX|75002|FCC");
  EXPECT_EQ(stored(db(), "N5UNK"), "") << "a licence the callbook does not hold needs its HD record";
  EXPECT_EQ(s.changed, 1);
  // The text is part of the importer's own wording for a skipped record, so a change there has to
  // be made here too. The one counted is N5UNK.
  EXPECT_EQ(count_of(s, "without an HD record here or in the callbook"), 1);
}

TEST_F(PublishedListsTest, DailyFileWithEmptyFilesIsNoErrorButAnEmptyWeeklyListIs) {
  write_uls({en_line(1, "K1AAA", "First", "MA", "01001")}, {hd_line(1, "", "A", "01/01/2020")});
  import_fcc();
  // A file of no bytes and files of one or two blank lines have to be treated alike.
  for (const char* blanks : {"", "\r\n", "\r\n\r\n"}) {
    write_uls({blanks}, {blanks});
    ImportSummary s = import_fcc_daily();
    EXPECT_EQ(std::make_tuple(s.added, s.changed, s.removed), std::make_tuple(0LL, 0LL, 0LL)) << "[" << blanks << "]";
    EXPECT_EQ(stored(db(), "K1AAA"), "FIRST|MA|01001|FCC");
  }
  write_uls({}, {});
  // Taken after the daily imports, so the comparison below covers the refused weekly import alone
  // and does not ask that the dailies left the bytes as they were.
  const std::string after_dailies = station_.read("CALLBOOK.DB");
  EXPECT_THROW(import_fcc(), CallbookError) << "a complete list without records would empty the callbook";
  EXPECT_EQ(station_.read("CALLBOOK.DB"), after_dailies);
  EXPECT_EQ(stored(db(), "K1AAA"), "FIRST|MA|01001|FCC");
}

TEST_F(PublishedListsTest, IsedClubStationIsLocatedByTheClubAddressWhenItsOwnIsEmpty) {
  ImportSummary s =
      import_ised(kIsedHeader +
                  // a club station: the holder's address fields are empty
                  "VE3CLB;;;;;;;A;;;;;Radio Club;;12 Club Rd;Kingston;ON;K7L 2A1\r\n"
                  // a person who is also in a club keeps the own address
                  "VE3PER;Ann;Lee;3 Main St;Ottawa;ON;K1A 0B1;A;;;;;Radio Club;;12 Club Rd;Kingston;ON;K7L 2A1\r\n"
                  // neither: no location, but the call is known
                  "VE3NON;;;;;;;A;;;;;;;;;;\r\n");
  EXPECT_EQ(stored(db(), "VE3CLB"), "KINGSTON|ON|K7L2A1|ISED");
  EXPECT_EQ(stored(db(), "VE3PER"), "OTTAWA|ON|K1A0B1|ISED");
  // Three empty pieces and the source: the call is stored without a location. A call that is not
  // stored gives an empty string instead.
  EXPECT_EQ(stored(db(), "VE3NON"), "|||ISED");
  // Counts VE3CLB alone. VE3PER has a club address too, but it was not used.
  EXPECT_EQ(note_of(s, "club stations located by the club's address"), 1);
}

TEST_F(PublishedListsTest, PublishedZipArchivesAreReadAsTheyAre) {
  const std::string en = en_line(1, "K1ZIP", "Zipton", "MA", "01001") + en_line(2, "K1OLD", "Old", "MA", "01002");
  const std::string hd = hd_line(1, "", "A", "01/01/2020") + hd_line(2, "", "A", "01/01/2020");
  // The archive also carries a counts file and an empty CO.dat, which must not disturb the import.
  ASSERT_TRUE(write_zip(station_.path("l_amat.zip"),
                        {{"counts", "File Creation Date: Sun Dec 20 12:02:37 EST 2026\r\n     2 AM.dat\r\n"},
                         {"AM.dat", am_line(1, "K1ZIP", "") + am_line(2, "K1OLD", "")},
                         {"CO.dat", ""},
                         {"EN.dat", en},
                         {"HD.dat", hd}}));
  // This hl:: function takes the path of the source, unlike the import_fcc() of the other tests,
  // which takes no arguments.
  ImportSummary s = hl::import_fcc(station_.path("l_amat.zip"), db());
  EXPECT_EQ(s.kept, 2);
  EXPECT_EQ(stored(db(), "K1ZIP"), "ZIPTON|MA|01001|FCC");
  EXPECT_NE(s.file.find("l_amat.zip"), std::string::npos) << s.file;

  // A daily archive, its files in a folder and named in another case.
  ASSERT_TRUE(write_zip(station_.path("l_am_mon.zip"), {{"l_am_mon/en.dat", en_line(2, "K1OLD", "Old", "MA", "01002")},
                                                        {"l_am_mon/hd.dat", hd_line(2, "", "C", "01/01/2020")}}));
  // The entries must be found despite the folder before their names and the lower case. Status C
  // for licence 2 then removes K1OLD.
  s = hl::import_fcc_daily(station_.path("l_am_mon.zip"), db());
  EXPECT_EQ(stored(db(), "K1OLD"), "");
  EXPECT_EQ(s.removed, 1);

  ASSERT_TRUE(write_zip(station_.path("amateur_delim.zip"),
                        {{"amateur_delim.txt", kIsedHeader + "VA3ZIP;A;B;1 Rd;Toronto;ON;M5V 3L9;A;;;;;;;;;;\r\n"}}));
  hl::import_ised(station_.path("amateur_delim.zip"), db());
  EXPECT_EQ(stored(db(), "VA3ZIP"), "TORONTO|ON|M5V3L9|ISED");
}

TEST_F(PublishedListsTest, DamagedOrWrongArchivesAreRefusedAndChangeNothing) {
  write_uls({en_line(1, "K1AAA", "First", "MA", "01001")}, {hd_line(1, "", "A", "01/01/2020")});
  import_fcc();
  const std::string before = station_.read("CALLBOOK.DB");
  ASSERT_TRUE(write_zip(station_.path("good.zip"),
                        {{"EN.dat", std::string(4000, 'x') + "\r\n"}, {"HD.dat", hd_line(1, "", "A", "01/01/2020")}}));
  const std::string good = station_.read("good.zip");
  // A zip archive keeps its directory of entries at the end, so the first half has lost it.
  station_.write("cut.zip", good.substr(0, good.size() / 2));
  ASSERT_TRUE(write_zip(station_.path("no_hd.zip"), {{"EN.dat", en_line(1, "K1AAA", "X", "MA", "01001")}}));
  ASSERT_TRUE(write_zip(station_.path("no_ised.zip"), {{"readme.txt", "nothing here\r\n"}}));
  station_.write("EN.dat", en_line(1, "K1AAA", "X", "MA", "01001"));
  const struct {
    const char* name;
    // Held as a function so that the import runs inside the try block below, not while the table
    // is built.
    std::function<void()> import;
    const char* message;
  } cases[] = {
      {"archive cut in half", [&] { hl::import_fcc(station_.path("cut.zip"), db()); }, "cut.zip"},
      {"archive without HD.dat", [&] { hl::import_fcc(station_.path("no_hd.zip"), db()); }, "no HD.dat here"},
      {"a plain file for the FCC data", [&] { hl::import_fcc(station_.path("EN.dat"), db()); },
       "neither a folder nor a zip archive"},
      {"a plain file for a daily", [&] { hl::import_fcc_daily(station_.path("EN.dat"), db()); },
       "neither a folder nor a zip archive"},
      {"archive without amateur_delim.txt", [&] { hl::import_ised(station_.path("no_ised.zip"), db()); },
       "no amateur_delim.txt"},
  };
  for (const auto& c : cases) {
    try {
      c.import();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const CallbookError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("nothing changed"), std::string::npos) << c.name << ": " << e.what();
    }
    // The message promises that nothing changed; comparing the whole file byte for byte holds the
    // importer to it.
    EXPECT_EQ(station_.read("CALLBOOK.DB"), before) << c.name;
  }
}

TEST_F(PublishedListsTest, HdDatThatIsADirectorySaysSo) {
  station_.write("uls/EN.dat", en_line(1, "K1AAA", "First", "MA", "01001"));
  // The name exists but is no file. The error must say so, because "no HD.dat here" would send the
  // user looking for a missing file.
  station_.make_dir("uls/HD.dat");
  try {
    import_fcc();
    ADD_FAILURE() << "no error";
  } catch (const CallbookError& e) {
    EXPECT_NE(std::string(e.what()).find("HD.dat: is a directory"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("no HD.dat here"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace hl::test
