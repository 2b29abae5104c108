// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/callbook/uls_generator.h"
#include "callbook/database.h"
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

using IsedImportTest = CallbookTest;

// Eighteen columns split by semicolons. The tests depend on the call sign being first and on city,
// province and postal code being fifth, sixth and seventh.
const std::string kHeader =
    "callsign;first_name;surname;address_line;city;prov_cd;postal_code;qual_a;qual_b;qual_c;qual_d;qual_e;"
    "club_name;club_name_2;club_address;club_city;club_prov_cd;club_postal_code\r\n";

// Builds one list line with the given values in the columns kHeader names for them. The values are
// joined unescaped, so a semicolon in an argument would shift every later field.
std::string ised_line(const std::string& call, const std::string& city, const std::string& prov,
                      const std::string& postal) {
  return call + ";Jean;Tremblay;1 rue Principale;" + city + ";" + prov + ";" + postal + ";A;B;;D;;;;;;;\r\n";
}

TEST_F(IsedImportTest, FieldsAreReadAndFoldedAfterTheHeader) {
  // The list opens with a UTF-8 byte order mark, which must not keep the header from being
  // recognised. The second record tests folding and cutting together: the comma and blank become
  // one blank, and the 20 characters then end inside "Ontario", leaving ONT.
  ImportSummary s = import_ised("\xEF\xBB\xBF" + kHeader +
                                ised_line("VE2ABC",
                                          "Montr\xC3\xA9"
                                          "al",
                                          "QC", "H2X 1Y4") +
                                ised_line("va3xyz", "Sault Ste. Marie, Ontario", "ON", "p6a 5k8") +
                                ised_line("VO1QQ", "St. John's", "NL", "A1C5M2"));
  // Three, not four: the header line is not counted as a record.
  EXPECT_EQ(s.records, 3);
  EXPECT_EQ(s.kept, 3);
  EXPECT_EQ(stored(db(), "VE2ABC"), "MONTREAL|QC|H2X1Y4|ISED");
  EXPECT_EQ(stored(db(), "VA3XYZ"), "SAULT STE. MARIE ONT|ON|P6A5K8|ISED");
  EXPECT_EQ(stored(db(), "VO1QQ"), "ST. JOHN'S|NL|A1C5M2|ISED");
  // stored gives an empty string for a call sign without a row, so this shows the header was not
  // taken for a station.
  EXPECT_EQ(stored(db(), "CALLSIGN"), "");
}

// Each kind of rejected line appears once, so every counter can be checked for exactly 1.
TEST_F(IsedImportTest, ShortRecordsAreSkippedAndARepeatedCallKeepsItsLastRecord) {
  ImportSummary s =
      import_ised(kHeader + ised_line("VE3AAA", "Ottawa", "ON", "K1A0B1") + "VE3BAD;only;four;fields\r\n" + "\r\n" +
                  ised_line("VE3AAA", "Kingston", "ON", "K7L 3N6") + ised_line("VE3-?", "Nowhere", "ON", "K0K0K0"));
  EXPECT_EQ(stored(db(), "VE3AAA"), "KINGSTON|ON|K7L3N6|ISED");
  EXPECT_EQ(stored(db(), "VE3BAD"), "");
  // The list also holds a blank line, yet the count is 1: only the four-field line counts as
  // short.
  EXPECT_EQ(count_of(s, "short records"), 1);
  EXPECT_EQ(count_of(s, "earlier records of a call sign listed again"), 1);
  EXPECT_EQ(count_of(s, "without a usable call sign"), 1);
  // Of the two VE3AAA records only the later survives, and the short line and the call sign with
  // "-?" are dropped, which leaves one.
  EXPECT_EQ(s.kept, 1);
}

TEST_F(IsedImportTest, NextListReplacesTheLastAndACallItNoLongerHoldsIsGone) {
  import_ised(kHeader + ised_line("VE3AAA", "Ottawa", "ON", "K1A0B1") + ised_line("VE3BBB", "Toronto", "ON", "M5V3L9"));
  // The second list still holds VE3AAA, with a new address, and leaves VE3BBB out. That makes one
  // change and one removal.
  ImportSummary s = import_ised(kHeader + ised_line("VE3AAA", "Hull", "QC", "J8X 1A1"));
  EXPECT_EQ(stored(db(), "VE3AAA"), "HULL|QC|J8X1A1|ISED");
  EXPECT_EQ(stored(db(), "VE3BBB"), "") << "ISED has no status: absence from the list is the sign a call is gone";
  EXPECT_EQ(s.changed, 1);
  EXPECT_EQ(s.removed, 1);
}

TEST_F(IsedImportTest, DamagedListFailsAndLeavesTheDatabaseUnchanged) {
  // A good import comes first, so that the failing ones have a database they could damage.
  import_ised(kHeader + ised_line("VE3OLD", "Ottawa", "ON", "K1A0B1"));
  // The whole file is kept as bytes, so the comparison below notices any rewrite, not only altered
  // rows.
  const std::string before = station_.read("CALLBOOK.DB");
  // The first case cuts this text 30 bytes after the header, which ends it at "1 rue Pri": inside
  // the address, with no line end. The binary case puts it after a damaged line, so a usable
  // record further on must not rescue the list.
  const std::string good = kHeader + ised_line("VE3NEW", "Toronto", "ON", "M5V3L9");
  const struct {
    const char* name;
    std::string text;
    // A fragment that must appear in the error text, not the whole message.
    const char* message;
  } cases[] = {
      {"truncated inside the last record", good.substr(0, kHeader.size() + 30), "truncated"},
      {"commas for semicolons",
       "callsign,first_name,surname,address_line,city,prov_cd,postal_code\r\n"
       "VE3NEW,Jean,T,1 rue,Toronto,ON,M5V3L9\r\n",
       "no records"},
      {"header only", kHeader, "no records"},
      {"empty file", "", "empty"},
      {"binary", std::string("VE3\0\x01\x02;;;;;;;;\r\n", 16) + good, "binary"},
  };
  for (const auto& c : cases) {
    try {
      import_ised(c.text);
      // Reached only if the import returns normally, which would mean a damaged list was accepted.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const CallbookError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
    // Placed after the catch so that it runs for each case, whether or not the import threw.
    EXPECT_EQ(station_.read("CALLBOOK.DB"), before) << c.name;
  }
  // This overload takes a path and a database, whereas the one-argument call above takes the
  // list's text, so only this one can be given a file that does not exist.
  EXPECT_THROW(hl::import_ised(station_.path("missing.txt"), db()), CallbookError);
}

}  // namespace
}  // namespace hl::test

// Through the real binaries on station folders.
namespace hl::test {
namespace {

using hl::test::today_stamp;

// The ISED import.

TEST(IsedImportTool, HeaderSkippedFieldsByNumberUtf8FoldedPostalCodeWithoutItsBlank) {
  Station st;
  // The last record shows both cuts: "Quebec" becomes QU, its first two letters rather than the
  // code QC, and "G9A 1A1 extra" loses its blanks and is cut to G9A1A1.
  st.write("amateur_delim.txt", kIsedHeader + ised_record("VE3ABC", "Ottawa", "ON", "K1A 0B1") +
                                    ised_record("VA2XYZ",
                                                "Montr\xC3\xA9"
                                                "al",
                                                "QC", "h2x 1y4") +
                                    ised_record("VE7ABC", "Saint-Jean-sur-Richelieu", "BC", "V6B 1A1") +
                                    ised_record("VO1ABC", "St. John's", "NL", "A1C5M2") +
                                    ised_record("VE1COM", "Halifax, Dartmouth", "NS", "B3H 1A1") +
                                    "VE9SHT;Short;Line\r\n" + ised_record("VY1ABC", "Whitehorse", "YT", "Y1A 2B3") +
                                    ised_record("VE2LNG", "Trois-Rivi\xC3\xA8res", "Quebec", "G9A 1A1 extra"));
  RunResult r = run_callbook(st, {"import-ised", "amateur_delim.txt"});
  // The list includes a three-field line, so status 0 also shows that a short record is skipped
  // without failing the import.
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Expect expect[] = {
      {"VE3ABC", "OTTAWA ON K1A0B1"},
      {"VA2XYZ", "MONTREAL QC H2X1Y4"},
      {"VE7ABC", "SAINT-JEAN-SUR-RICHE BC V6B1A1"},
      {"VO1ABC", "ST. JOHN'S NL A1C5M2"},
      {"VE1COM", "HALIFAX DARTMOUTH NS B3H1A1"},
      {"VE9SHT", ""},
      {"VY1ABC", "WHITEHORSE YT Y1A2B3"},
      {"VE2LNG", "TROIS-RIVIERES QU G9A1A1"},
  };
  // An empty location stands for a call sign that was not stored, as expected for the short VE9SHT
  // line.
  for (const auto& e : expect) EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), e.call), e.location) << e.call;
  // Asks for the header's first field as if it were a call sign. The lookup has to fail, or the
  // header was imported as a station.
  RunResult header = run_callbook(st, {"lookup", "callsign"});
  EXPECT_NE(header.status, 0) << header.out;
}

}  // namespace
}  // namespace hl::test
