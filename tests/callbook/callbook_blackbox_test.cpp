// The callbook from the outside: the real `callbook` and `tovrin` binaries on
// station folders, licence files written field by field, and the service's
// request and reply bytes as Tovrin's location lookup exchanges them.
#include <fcntl.h>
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

#include <gtest/gtest.h>

#include "bench/callbook/uls_generator.h"
#include "callbook/database.h"
#include "callbook/service.h"
#include "common/callsign_service.h"
#include "common/text.h"
#include "tests/support/environment.h"
#include "tests/support/scripted_service.h"
#include "tests/support/station.h"

namespace hl::test {
namespace {

// Both paths are macros that the build must define. The tests start these programs as separate
// processes and also call the library in this process.
const std::string kCallbook = CALLBOOK_BINARY;
const std::string kTovrin = TOVRIN_BINARY;
// Marks a variable that a started program must not see. clean_env sets it for CALLBOOK and SAMAPI
// when a test gives no value of its own.
const std::string kRemove = "\x01";

// ---- licence records, laid out field by field --------------------------

// Every field the importer must not read holds a decoy, so that a field
// taken one place off shows in the result.
std::string en_record(const std::string& id, const std::string& call, const std::string& city,
                      const std::string& state, const std::string& zip, std::size_t fields = 30) {
  // Field numbers count from 0: the call sign is field 4, the city 16, the state 17 and the ZIP
  // 18. The neighbours hold other text, such as a street in 15 and a post office box in 19.
  std::vector<std::string> f(fields);
  const std::vector<std::string> decoys = {"EN",         id,         "ULS" + id, "EBF",   call,     "L",
                                           "L" + id,     "Decoy Ham", "Decoy",   "Q",     "Ham",    "JR",
                                           "5550100",    "5550199",   "ham@example.org", "1 Decoy Street", city, state,
                                           zip,          "PO BOX 9",  "Attn Decoy", "000", "0000" + id, "I",
                                           "",           "",          "",        "",      "",       ""};
  // A count above the 30 prepared fields adds numbered fillers: 36 fields end in EXTRA30 to
  // EXTRA35. A smaller count cuts the record short.
  for (std::size_t i = 0; i < fields; ++i) f[i] = i < decoys.size() ? decoys[i] : "EXTRA" + std::to_string(i);
  std::string line;
  for (std::size_t i = 0; i < fields; ++i) line += (i ? "|" : "") + f[i];
  return line + "\r\n";
}

// Field 8 (expiry) and fields 42 and 43 (effective, last action) carry later
// dates than the grant, to catch the wrong date being compared.
std::string hd_record(const std::string& id, const std::string& call, const std::string& status,
                      const std::string& grant, const std::string& expiry = "12/31/2098", std::size_t fields = 51) {
  // Counted from 0 as in en_record: the identifier is field 1, the status 5 and the grant date 7.
  // Fields not set below stay empty but still get their separator. At least nine fields are
  // needed, because indexes up to 8 are written unconditionally.
  std::vector<std::string> f(fields);
  f[0] = "HD", f[1] = id, f[2] = "ULS" + id, f[3] = "EBF", f[4] = call, f[5] = status, f[6] = "HA", f[7] = grant,
  f[8] = expiry;
  // Shorter records have no such fields, so the size is checked before they are written.
  if (fields > 43) f[42] = "11/30/2097", f[43] = "10/29/2096";
  // The default of 51 fields skips this loop; 58 fields fill 51 to 57.
  for (std::size_t i = 51; i < fields; ++i) f[i] = "EXTRA";
  std::string line;
  for (std::size_t i = 0; i < fields; ++i) line += (i ? "|" : "") + f[i];
  return line + "\r\n";
}

// Adds no separators: the records bring their own line ends, and some cases depend on a record
// that is broken or has none.
std::string joined(const std::vector<std::string>& parts) {
  std::string s;
  for (const auto& p : parts) s += p;
  return s;
}

// The header names 18 columns. Counted from 0, the city is column 4, the province 5 and the postal
// code 6; ised_record must keep the same order.
const std::string kIsedHeader =
    "callsign;first_name;surname;address_line;city;prov_cd;postal_code;qual_a;qual_b;qual_c;qual_d;qual_e;"
    "club_name;club_name_2;club_address;club_city;club_prov_cd;club_postal_code\r\n";

// The club columns carry a second town, province and postal code, so an import that took its place
// from them would give CLUBTOWN instead of the expected city.
std::string ised_record(const std::string& call, const std::string& city, const std::string& prov,
                        const std::string& postal) {
  return call + ";Decoy;Ham;1 Decoy Road;" + city + ";" + prov + ";" + postal + ";A;B;;D;;Club;;2 Club Road;Clubtown;XX;X9X9X9\r\n";
}

// ---- running the tools --------------------------------------------------

// The test's own environment must not leak a callbook or an id into a run.
std::map<std::string, std::string> clean_env(std::map<std::string, std::string> env = {}) {
  // try_emplace leaves a value alone that the test passed in, so these are defaults for the two
  // variables and not overrides.
  env.try_emplace("CALLBOOK", kRemove);
  env.try_emplace("SAMAPI", kRemove);
  return env;
}

// The program starts in the station folder, so relative arguments such as "uls" and the default
// CALLBOOK.DB are found there.
RunResult run_callbook(const Station& st, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}) {
  return run_program(kCallbook, args, st.dir(), clean_env(env));
}

// What Tovrin's location lookup gets from the callbook at db_path.
std::string tovrin_location(const std::string& db_path, const std::string& call) {
  // A database that cannot be opened gives a text of its own. An empty string would look like "no
  // location" and let a case that expects none pass without a database.
  auto reader = CallbookReader::open(db_path);
  if (!reader) return "<no database>";
  // The service is given id 99h, and the lookup is given no SAMAPI value, which makes it ask on
  // that same id.
  CallbookService service(std::move(reader), 0x99);
  return lookup_location(call, service, std::nullopt);
}

// Writes the pair of files that import-fcc expects in one folder. Using a folder again replaces
// both, which the daily-file test relies on; tests that need two sets side by side name different
// folders.
void write_uls(Station& st, const std::vector<std::string>& en, const std::vector<std::string>& hd,
               const std::string& dir = "uls") {
  st.write(dir + "/EN.dat", joined(en));
  st.write(dir + "/HD.dat", joined(hd));
}

using hl::test::today_stamp;

// ---- the FCC import: field numbers, join, status, several licences ------

struct Expect {
  std::string call, location;  // location as lookup_location gives it, "" for none
};

// One row of the import table: the records of both files, then the locations that lookups must
// give after the import.
struct FccCase {
  const char* name;
  std::vector<std::string> en, hd;
  std::vector<Expect> expect;
};

// Rows are built so that a wrong rule gives a different town. For N1MANY the grants are
// 12/31/2019, 01/15/2020 and 06/30/2018: compared as text the first would win, compared by expiry
// the third (2095), compared as dates the second, which is expected. N1ORD also puts the newest
// grant first in EN and in the middle of HD, so neither file's order can stand in for the date.
TEST(CallbookBlackboxFcc, ImportFollowsTheFieldNumbersJoinStatusAndGrantRules) {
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
       {en_record("211", "N1QT", "O\"Fallon", "MO", "63366"), "EN|212|||N1QU|L|L212|Bob \"Bud|Bob||\"Smith|||||2 Q Road|Quoteville|ST|21212|||000|0000212|I||||||\r\n"},
       {hd_record("211", "N1QT", "A", "01/01/2020"), hd_record("212", "N1QU", "A", "01/01/2020")},
       {{"N1QT", "O\"FALLON MO 63366"}, {"N1QU", "QUOTEVILLE ST 21212"}}},
      {"a seven-character call sign never gets a location",
       {en_record("221", "KC1ABCD", "Seven", "ST", "22121"), en_record("222", "KC1ABC", "Six", "ST", "22122")},
       {hd_record("221", "KC1ABCD", "A", "01/01/2020"), hd_record("222", "KC1ABC", "A", "01/01/2020")},
       {{"KC1ABCD", ""}, {"KC1ABC", "SIX ST 22122"}}},
  };
  // A new station for each row keeps licences of earlier rows from answering a lookup that expects
  // nothing.
  for (const auto& c : cases) {
    Station st;
    write_uls(st, c.en, c.hd);
    RunResult r = run_callbook(st, {"import-fcc", "uls"});
    // Skipped records do not make the import fail: the row with the short record must end with
    // status 0 too.
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;
    for (const auto& e : c.expect)
      EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), e.call), e.location) << c.name << ": " << e.call;
  }
}

// The same records with bare line feeds must give the same result. The lambda drops the last two
// characters and adds a line feed, so it needs a record that ends in CR LF, as both builders give.
TEST(CallbookBlackboxFcc, LineFeedOnlyFilesReadAsCrLfOnes) {
  Station st;
  auto lf = [](std::string s) { return s.substr(0, s.size() - 2) + "\n"; };
  write_uls(st, {lf(en_record("1", "N1LF", "Lf Town", "ST", "10001"))}, {lf(hd_record("1", "N1LF", "A", "01/01/2020"))});
  RunResult r = run_callbook(st, {"import-fcc", "uls"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), "N1LF"), "LF TOWN ST 10001");
}

// ---- folding into what an H-lookup line can carry -----------------------

struct FoldCase {
  // The three raw fields as they stand in EN.dat, and the one text that a lookup must build from
  // them.
  const char* name;
  std::string city, state, zip;
  std::string location;
};

// The order of the steps matters. Nineteen letters and a two-byte accented letter make 21 bytes;
// folded first they are 20 characters and the E is kept, while a cut at 20 bytes would split the
// accent. In "ABCDEFGHIJKLMNOPQRS TUV" the twentieth character is a blank, which must go after the
// cut, or two blanks would stand before the state.
TEST(CallbookBlackboxFolding, StoredTextIsPrintableUpperCaseAsciiCutToItsWidths) {
  const FoldCase cases[] = {
      {"lower case", "lower case town", "st", "12345", "LOWER CASE TOWN ST 12345"},
      {"UTF-8 accent", "Saint-R\xC3\xA9mi", "ST", "12345", "SAINT-REMI ST 12345"},
      {"Latin-1 accent", "Espa\xF1ola", "NM", "87532", "ESPANOLA NM 87532"},
      {"sharp s and ligature", "Gro\xC3\x9F \xC3\x86r\xC3\xB8", "ST", "12345", "GROSS AERO ST 12345"},
      {"more accents", "\xC3\x87\xC3\xBC\xC3\xB4\xC3\x85\xC3\xBF\xC3\x91", "ST", "12345", "CUOAYN ST 12345"},
      {"no ASCII form: dropped", "Z\xC3\xBCrich \xE2\x82\xAC", "ST", "12345", "ZURICH ST 12345"},
      {"CJK dropped", "\xE6\x9D\xB1\xE4\xBA\xAC" "City", "ST", "12345", "CITY ST 12345"},
      {"comma becomes a blank", "Paris,Texas", "TX", "75460", "PARIS TEXAS TX 75460"},
      {"tab removed", "Tab\tTown", "ST", "12345", "TABTOWN ST 12345"},
      {"bell and DEL removed", "Bell\x07ville\x7F", "ST", "12345", "BELLVILLE ST 12345"},
      {"bare CR removed", "Cr\rTown", "ST", "12345", "CRTOWN ST 12345"},
      {"place cut to 20", "Twenty Nine Palms Junction", "CA", "92277", "TWENTY NINE PALMS JU CA 92277"},
      {"place of exactly 20", "Exactly Twenty Chars", "ST", "12345", "EXACTLY TWENTY CHARS ST 12345"},
      {"folded before it is cut", std::string(19, 'a') + "\xC3\xA9xyz", "ST", "12345",
       std::string(19, 'A') + "E ST 12345"},
      {"no blank left at the cut", "ABCDEFGHIJKLMNOPQRS TUV", "ST", "12345", "ABCDEFGHIJKLMNOPQRS ST 12345"},
      {"region cut to 2", "Region Town", "Mass", "01002", "REGION TOWN MA 01002"},
      {"ZIP cut to 5", "Zip Town", "ST", "1234567", "ZIP TOWN ST 12345"},
      {"comma in the region", "Comma Town", "S,", "12345", "COMMA TOWN S 12345"},
      {"letters with a stroke", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "ST", "12345", "LODZ ST 12345"},
      {"ligature beyond Latin-1", "\xC5\x92uvre", "ST", "12345", "OEUVRE ST 12345"},
  };
  // The rows share one import, so a row is told from the others by its call sign and identifier
  // alone.
  std::vector<std::string> en, hd;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Two letters from the row index give each row its own call sign: row 0 is N1FAA and row 19 is
    // N1FAT. The name stays at five characters, within the six that can get a location.
    std::string call = "N1F" + std::string(1, static_cast<char>('A' + i / 26)) + std::string(1, static_cast<char>('A' + i % 26));
    // The identifier joins the two records of a row, so EN and HD must be given the same number.
    en.push_back(en_record(std::to_string(300 + i), call, cases[i].city, cases[i].state, cases[i].zip));
    hd.push_back(hd_record(std::to_string(300 + i), call, "A", "01/01/2020"));
  }
  Station st;
  write_uls(st, en, hd);
  RunResult r = run_callbook(st, {"import-fcc", "uls"});
  // Stops here on failure, since otherwise each row would report a wrong location for the same
  // cause.
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Must be formed exactly as in the loop above, or the row asks for another row's station.
    std::string call = "N1F" + std::string(1, static_cast<char>('A' + i / 26)) + std::string(1, static_cast<char>('A' + i % 26));
    std::string got = tovrin_location(st.path("CALLBOOK.DB"), call);
    EXPECT_EQ(got, cases[i].location) << cases[i].name;
    // Checks the character range apart from the expected text. The loop variable is unsigned
    // because a byte from 80h up could be negative as a plain char. A comma is printable but
    // barred from a location as well.
    for (unsigned char ch : got) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F && ch != ',') << cases[i].name;
  }
}

// ---- the ISED import -----------------------------------------------------

TEST(CallbookBlackboxIsed, HeaderSkippedFieldsByNumberUtf8FoldedPostalCodeWithoutItsBlank) {
  // The rows are read by column number and not by the header's names. "VE9SHT;Short;Line" has
  // three columns and must be skipped without disturbing the records around it.
  Station st;
  // The literal for Montreal is split after \xA9 because a hex escape takes in further hex digits,
  // and the next letter is an a. The folding table splits its literals for the same reason.
  st.write("amateur_delim.txt",
           kIsedHeader + ised_record("VE3ABC", "Ottawa", "ON", "K1A 0B1") +
               ised_record("VA2XYZ", "Montr\xC3\xA9" "al", "QC", "h2x 1y4") +
               ised_record("VE7ABC", "Saint-Jean-sur-Richelieu", "BC", "V6B 1A1") +
               ised_record("VO1ABC", "St. John's", "NL", "A1C5M2") +
               ised_record("VE1COM", "Halifax, Dartmouth", "NS", "B3H 1A1") + "VE9SHT;Short;Line\r\n" +
               ised_record("VY1ABC", "Whitehorse", "YT", "Y1A 2B3") +
               ised_record("VE2LNG", "Trois-Rivi\xC3\xA8res", "Quebec", "G9A 1A1 extra"));
  // The cuts are the same as for FCC data: "Saint-Jean-sur-Richelieu" keeps 20 characters and
  // "Quebec" becomes QU. A postal code keeps six characters once its blank is gone, so "G9A 1A1
  // extra" gives G9A1A1.
  RunResult r = run_callbook(st, {"import-ised", "amateur_delim.txt"});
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
  for (const auto& e : expect) EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), e.call), e.location) << e.call;
  // Asks for the header's own first field, which must not be found as a station.
  RunResult header = run_callbook(st, {"lookup", "callsign"});
  EXPECT_NE(header.status, 0) << header.out;
}

// ---- the lookup command and where the database is ------------------------

TEST(CallbookBlackboxTool, LookupPrintsTheLocationTovrinWouldWriteOrSaysThereIsNone) {
  // One station that can be found, one whose licence has expired and one whose call sign is too
  // long: the last two are in the files and still must have no location.
  Station st;
  write_uls(st,
            {en_record("1", "N1LK", "Look Town", "ST", "12345"), en_record("2", "N1EXP", "Gone", "ST", "12345"),
             en_record("3", "KC1ABCD", "Seven", "ST", "12345")},
            {hd_record("1", "N1LK", "A", "01/01/2020"), hd_record("2", "N1EXP", "E", "01/01/2020"),
             hd_record("3", "KC1ABCD", "A", "01/01/2020")});
  ASSERT_EQ(run_callbook(st, {"import-fcc", "uls"}).status, 0);

  // The output is compared whole, so the location must stand alone on one line with nothing before
  // or after it. Scripts can then use it as it is.
  RunResult found = run_callbook(st, {"lookup", "N1LK"});
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.out, "LOOK TOWN ST 12345\n");
  // The command accepts lower case, although the stored call signs are upper case.
  RunResult lower = run_callbook(st, {"lookup", "n1lk"});
  EXPECT_EQ(lower.out, "LOOK TOWN ST 12345\n");
  // The two refused stations and an unknown one must look alike to a caller: a non-zero status,
  // some message on either stream, and no trace of the stored town.
  for (const char* call : {"N1EXP", "N0NONE", "KC1ABCD"}) {
    RunResult none = run_callbook(st, {"lookup", call});
    EXPECT_NE(none.status, 0) << call;
    EXPECT_EQ(none.out.find("TOWN"), std::string::npos) << call;
    EXPECT_EQ(none.out.find("SEVEN"), std::string::npos) << call;
    EXPECT_FALSE((none.out + none.err).empty()) << call;
  }
}

// Wrong use must be noticed before a database is opened for writing, so none of these calls may
// leave a CALLBOOK.DB.
TEST(CallbookBlackboxTool, WrongUseShowsTheUsageAndExitsNonZero) {
  Station st;
  // The rows are: no command, three commands without their argument, an unknown command, and a
  // lookup with one argument too many.
  const std::vector<std::vector<std::string>> uses = {
      {}, {"import-fcc"}, {"import-ised"}, {"lookup"}, {"export", "x"}, {"lookup", "N1A", "N1B"}};
  for (const auto& args : uses) {
    RunResult r = run_callbook(st, args);
    // The empty row needs its own label: there is no args[0], and size() - 1 on an empty vector
    // would wrap round to a huge number.
    std::string row = args.empty() ? "(none)" : args[0] + " with " + std::to_string(args.size() - 1) + " arguments";
    EXPECT_NE(r.status, 0) << row;
    EXPECT_NE(r.err.find("usage"), std::string::npos) << row << "\n" << r.err;
    EXPECT_FALSE(st.exists("CALLBOOK.DB")) << row;
  }
}

// The same call sign goes into two databases with different towns, so the answer shows which file
// was read.
TEST(CallbookBlackboxTool, CallbookVariableNamesTheFileElseCallbookDbInTheCurrentDirectory) {
  Station st;
  st.make_dir("cb");
  write_uls(st, {en_record("1", "N1VAR", "Var Town", "ST", "11111")}, {hd_record("1", "N1VAR", "A", "01/01/2020")},
            "var");
  write_uls(st, {en_record("2", "N1VAR", "Here Town", "ST", "22222")}, {hd_record("2", "N1VAR", "A", "01/01/2020")},
            "here");
  const std::string named = st.path("cb/MY.DB");

  // The import must follow the variable as well: it creates the named file and no CALLBOOK.DB
  // beside it.
  ASSERT_EQ(run_callbook(st, {"import-fcc", "var"}, {{"CALLBOOK", named}}).status, 0);
  EXPECT_TRUE(st.exists("cb/MY.DB"));
  EXPECT_FALSE(st.exists("CALLBOOK.DB"));
  // The named database exists by now, but without the variable it must not be found.
  EXPECT_NE(run_callbook(st, {"lookup", "N1VAR"}).status, 0) << "no CALLBOOK and no CALLBOOK.DB: no database";

  ASSERT_EQ(run_callbook(st, {"import-fcc", "here"}).status, 0);
  EXPECT_TRUE(st.exists("CALLBOOK.DB"));
  // Both databases exist from here on, and the variable alone decides between them.
  EXPECT_EQ(run_callbook(st, {"lookup", "N1VAR"}).out, "HERE TOWN ST 22222\n");
  EXPECT_EQ(run_callbook(st, {"lookup", "N1VAR"}, {{"CALLBOOK", named}}).out, "VAR TOWN ST 11111\n");
  // A name that leads nowhere is an error, although a usable CALLBOOK.DB lies in the current
  // directory.
  RunResult missing = run_callbook(st, {"lookup", "N1VAR"}, {{"CALLBOOK", st.path("cb/NONE.DB")}});
  EXPECT_NE(missing.status, 0) << "CALLBOOK names the file: no fall-back to CALLBOOK.DB";
  EXPECT_EQ(missing.out.find("HERE"), std::string::npos);

  // The same choice as Tovrin's service makes it.
  ScopedChdir in_station(st.dir());
  // The default database is looked for in the current directory, so the change of directory above
  // must last as long as this lambda is called. The service is opened anew on each call, which
  // lets the last check see that CALLBOOK.DB has gone.
  auto located = [&](const std::map<std::string, std::string>& vars) {
    auto service = open_station_callbook(environment_of(vars));
    // The id has to reach both sides: the service reads it from the environment and the lookup
    // takes it as an argument. If they differed, the lookup would get no location.
    auto samapi = vars.count("SAMAPI") ? std::optional<std::string>(vars.at("SAMAPI")) : std::nullopt;
    return lookup_location("N1VAR", *service, samapi);
  };
  EXPECT_EQ(located({}), "HERE TOWN ST 22222");
  EXPECT_EQ(located({{"CALLBOOK", named}}), "VAR TOWN ST 11111");
  EXPECT_EQ(located({{"CALLBOOK", st.path("cb/NONE.DB")}}), "");
  EXPECT_EQ(located({{"SAMAPI", "&H42"}}), "HERE TOWN ST 22222") << "the service answers on the id SAMAPI gives";
  st.remove("CALLBOOK.DB");
  // In this process a missing database is no failure: the service still exists, and its lookups
  // give an empty location.
  EXPECT_EQ(located({}), "");
}

// A daily import merges where import-fcc builds the whole set. Three stations cover the outcomes:
// one replaced, one absent from the daily files and one cancelled.
TEST(CallbookBlackboxTool, DailyFileReplacesTheLicencesItBringsAndKeepsTheOthers) {
  Station st;
  write_uls(st,
            {en_record("1", "N1RA", "First A", "ST", "11111"), en_record("2", "N1RB", "First B", "ST", "22222"),
             en_record("3", "N1RC", "First C", "ST", "33333")},
            {hd_record("1", "N1RA", "A", "01/01/2020"), hd_record("2", "N1RB", "A", "01/01/2020"),
             hd_record("3", "N1RC", "A", "01/01/2020")});
  ASSERT_EQ(run_callbook(st, {"import-fcc", "uls"}).status, 0);
  // A daily file: N1RA moved, N1RC's licence was cancelled, N1RB is not in it.
  write_uls(st, {en_record("4", "N1RA", "Second A", "ST", "44444"), en_record("3", "N1RC", "First C", "ST", "33333")},
            {hd_record("4", "N1RA", "A", "02/01/2024"), hd_record("3", "N1RC", "C", "01/01/2020")});
  // N1RC comes back under its old identifier 3 with status C, which must remove the stored
  // licence. N1RB is not mentioned and must stay.
  ASSERT_EQ(run_callbook(st, {"import-fcc-daily", "uls"}).status, 0);
  st.write("amateur_delim.txt", kIsedHeader + ised_record("VE3RE", "Kingston", "ON", "K7L 1A1"));
  // Importing the other country's file afterwards must leave the FCC licences in place, so the
  // four lookups below are made after both imports.
  ASSERT_EQ(run_callbook(st, {"import-ised", "amateur_delim.txt"}).status, 0);

  const std::string db = st.path("CALLBOOK.DB");
  EXPECT_EQ(tovrin_location(db, "N1RA"), "SECOND A ST 44444");
  EXPECT_EQ(tovrin_location(db, "N1RB"), "FIRST B ST 22222");
  EXPECT_EQ(tovrin_location(db, "N1RC"), "");
  EXPECT_EQ(tovrin_location(db, "VE3RE"), "KINGSTON ON K7L1A1");
}

// Five EN lines go in and two licences come out: N1SW has expired, N1SX is a short record and N1SY
// has no HD record.
TEST(CallbookBlackboxTool, SummaryCountsKeptAndSkippedRecordsAndAPipeGetsNoProgress) {
  Station st;
  write_uls(st,
            {en_record("1", "N1SU", "Kept", "ST", "11111"), en_record("2", "N1SV", "Kept", "ST", "22222"),
             en_record("3", "N1SW", "Expired", "ST", "33333"), "EN|4|||N1SX\r\n",
             en_record("5", "N1SY", "No HD", "ST", "55555")},
            {hd_record("1", "N1SU", "A", "01/01/2020"), hd_record("2", "N1SV", "A", "01/01/2020"),
             hd_record("3", "N1SW", "E", "01/01/2020"), hd_record("4", "N1SX", "A", "01/01/2020")});
  RunResult r = run_callbook(st, {"import-fcc", "uls"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The counts are looked for with a blank on both sides, so the wording of the summary may
  // change, but a 5 inside a longer number does not count.
  EXPECT_NE(r.out.find(" 5 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 2 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("skipped"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "progress is for a terminal only";
}

// Runs 20,000 generated licences through the real program, to cover sizes that the hand-written
// records do not reach.
TEST(CallbookBlackboxTool, GeneratedFileOfRealisticSizeImports) {
  Station st;
  st.make_dir("uls");
  // The generator writes the files and returns the number of call signs that should remain; its
  // functions for single rows give the expected city and ZIP.
  bench::GeneratedUls g = bench::generate_uls(st.path("uls"), 20000);
  RunResult r = run_callbook(st, {"import-fcc", "uls"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string db = st.path("CALLBOOK.DB");
  // Samples the first and the last row and some between them.
  for (long long i : {0LL, 1LL, 9LL, 10LL, 12345LL, 19999LL}) {
    auto reader = CallbookReader::open(db);
    ASSERT_TRUE(reader);
    StationLocation loc;
    // A sampled station that is not found is passed over, because not every generated licence need
    // be active. The count below catches licences that were lost.
    if (reader->find(bench::generated_call(i), loc) == CallbookReader::Result::found) {
      EXPECT_EQ(loc.place, bench::generated_city(i)) << i;
      EXPECT_EQ(loc.postal, bench::generated_zip(i)) << i;
    }
  }
  // Counts in the table itself, through a separate read-only connection, since the reader answers
  // for one call sign at a time. DISTINCT keeps a station with several rows from counting twice.
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(h, "SELECT count(DISTINCT call) FROM licence", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(s, 0), g.active_calls);
  // The statement has to be finalized before the close, because SQLite refuses to close a
  // connection that still has one.
  sqlite3_finalize(s);
  sqlite3_close(h);
}

// ---- bad input leaves the old database as it was -------------------------

// Makes a file immutable for the scope, so that even root cannot write it.
class Immutable {
 public:
  // Removing the write permission stops ordinary users but not root, so the inode's immutable flag
  // is tried as well. Setting it needs privileges and a file system that supports it; failure is
  // no error here and is reported through holds().
  explicit Immutable(const std::string& path) : path_(path) {
    chmod(path.c_str(), 0444);
    int fd = open(path.c_str(), O_RDONLY);
    int flags = 0;
    // The present flags are read first and one bit is added, because the set call replaces the
    // whole word.
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      // Remembered so that the destructor clears the flag only if this object set it.
      set_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) close(fd);
  }
  // The flag must go before the mode is restored, since an immutable file refuses chmod. Without
  // this step the station folder could not be deleted afterwards.
  ~Immutable() {
    // Reading is still allowed on an immutable file, and a read-only descriptor is enough for the
    // flag calls.
    int fd = open(path_.c_str(), O_RDONLY);
    int flags = 0;
    if (set_ && fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) close(fd);
    chmod(path_.c_str(), 0644);
  }
  // Whether a write would now fail for this process.
  bool holds() const { return set_ || access(path_.c_str(), W_OK) != 0; }

 private:
  // Kept as a copy, because the destructor has to open the file again by name.
  std::string path_;
  bool set_ = false;
};

// A way to write faulty input into a station, and the command that reads it. Spoil runs twice for
// each row, on a station with a database and on an empty one, so it must write whatever it needs
// itself.
struct BadInput {
  const char* name;
  std::function<void(Station&)> spoil;
  std::vector<std::string> args;
};

// The new records add N1NEW and move N1OLD with a later grant. An import that stored even part of
// its input before failing would show up as a new station, a changed town or different database
// bytes.
TEST(CallbookBlackboxBadInput, ClearMessageNonZeroExitAndTheOldDatabaseUnchanged) {
  const std::string good_en = en_record("1", "N1OLD", "Good Town", "ST", "12345");
  const std::string good_hd = hd_record("1", "N1OLD", "A", "01/01/2020");
  const std::string new_en = en_record("2", "N1NEW", "New Town", "ST", "54321") +
                             en_record("3", "N1OLD", "Moved Town", "ST", "99999");
  const std::string new_hd = hd_record("2", "N1NEW", "A", "01/01/2024") + hd_record("3", "N1OLD", "A", "01/01/2024");
  std::string garbage;
  // Repeatable binary data: the first bytes are 13 and 252. Because 7919 is odd, each run of 256
  // bytes holds every byte value once, so zeros, line ends, pipes and semicolons all occur.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
  const BadInput cases[] = {
      {"missing HD.dat", [&](Station& s) { s.write("new/EN.dat", new_en); }, {"import-fcc", "new"}},
      {"missing EN.dat", [&](Station& s) { s.write("new/HD.dat", new_hd); }, {"import-fcc", "new"}},
      {"missing directory", [&](Station&) {}, {"import-fcc", "nowhere"}},
      {"EN.dat cut in the middle of a record",
       [&](Station& s) {
         // Forty characters are exactly what follows the ZIP. The last record ends after field 18
         // without a line end, so every field the import reads is there, and its early end is what
         // must be noticed.
         s.write("new/EN.dat", new_en.substr(0, new_en.size() - 40));
         s.write("new/HD.dat", new_hd);
       },
       {"import-fcc", "new"}},
      {"EN.dat cut after the fields it reads",
       [&](Station& s) {
         // This cut falls inside field 22, well after the ZIP. The import must not accept the
         // record just because the fields it needs are complete.
         s.write("new/EN.dat", new_en.substr(0, new_en.size() - 12));
         s.write("new/HD.dat", new_hd);
       },
       {"import-fcc", "new"}},
      {"HD.dat cut in the middle of a record",
       [&](Station& s) {
         s.write("new/EN.dat", new_en);
         // The last record keeps fields 0 to 12, which include its identifier, status and grant
         // date. Only its length and the absent line end show that the file was cut.
         s.write("new/HD.dat", new_hd.substr(0, new_hd.size() - 60));
       },
       {"import-fcc", "new"}},
      {"commas for pipes",
       [&](Station& s) {
         // Without a pipe each line is one single field. A file in which no record can be used
         // must be refused, not taken as an empty list of licences.
         std::string en = new_en, hd = new_hd;
         for (char& c : en) c = c == '|' ? ',' : c;
         for (char& c : hd) c = c == '|' ? ',' : c;
         s.write("new/EN.dat", en);
         s.write("new/HD.dat", hd);
       },
       {"import-fcc", "new"}},
      {"tabs for pipes",
       [&](Station& s) {
         // Only EN.dat is changed here, so a good HD.dat must not carry the import through.
         std::string en = new_en;
         for (char& c : en) c = c == '|' ? '\t' : c;
         s.write("new/EN.dat", en);
         s.write("new/HD.dat", new_hd);
       },
       {"import-fcc", "new"}},
      {"binary EN.dat",
       [&](Station& s) {
         // One file is unreadable and the other one good; the next case exchanges them, so both
         // files must be checked.
         s.write("new/EN.dat", garbage);
         s.write("new/HD.dat", new_hd);
       },
       {"import-fcc", "new"}},
      {"binary HD.dat",
       [&](Station& s) {
         s.write("new/EN.dat", new_en);
         s.write("new/HD.dat", garbage);
       },
       {"import-fcc", "new"}},
      {"binary after good records",
       [&](Station& s) {
         // The good records come first and have been read by the time the damage is met, so they
         // must not have reached the database for good.
         s.write("new/EN.dat", new_en + garbage);
         s.write("new/HD.dat", new_hd);
       },
       {"import-fcc", "new"}},
      {"ISED cut after the fields it reads",
       [&](Station& s) {
         std::string t = kIsedHeader + ised_record("VE3NEW", "Ottawa", "ON", "K1A 0B1") +
                         ised_record("VE3CUT", "Ottawa", "ON", "K1A 0B2");
         // Twelve characters take away the last two columns and the line end. The record stops
         // after its club town, with the station's own city, province and postal code complete.
         s.write("amateur_delim.txt", t.substr(0, t.size() - 12));
       },
       {"import-ised", "amateur_delim.txt"}},
      {"missing ISED file", [&](Station&) {}, {"import-ised", "amateur_delim.txt"}},
      {"ISED with commas",
       [&](Station& s) {
         // The header loses its semicolons too, so neither it nor the record has the expected
         // columns.
         std::string t = kIsedHeader + ised_record("VE3NEW", "Ottawa", "ON", "K1A 0B1");
         for (char& c : t) c = c == ';' ? ',' : c;
         s.write("amateur_delim.txt", t);
       },
       {"import-ised", "amateur_delim.txt"}},
      {"binary ISED", [&](Station& s) { s.write("amateur_delim.txt", garbage); }, {"import-ised", "amateur_delim.txt"}},
      {"ISED cut in the middle of a record",
       [&](Station& s) {
         // Cut inside the second column, after one complete record that must not be kept either.
         s.write("amateur_delim.txt", kIsedHeader + ised_record("VE3NEW", "Ottawa", "ON", "K1A 0B1") + "VE3CUT;Deco");
       },
       {"import-ised", "amateur_delim.txt"}},
  };
  // Each row starts from a good database made by the same program, then runs the faulty import
  // over it.
  for (const auto& c : cases) {
    Station st;
    write_uls(st, {good_en}, {good_hd}, "good");
    ASSERT_EQ(run_callbook(st, {"import-fcc", "good"}).status, 0) << c.name;
    // Read after the good import and before the spoiled files are written, as the byte-for-byte
    // reference.
    const std::string before = st.read("CALLBOOK.DB");
    c.spoil(st);
    RunResult r = run_callbook(st, c.args);
    EXPECT_NE(r.status, 0) << c.name << "\n" << r.out;
    // The reason must be on standard error, where a caller that discards the normal output still
    // sees it.
    EXPECT_FALSE(r.err.empty()) << c.name;
    // Compared inside EXPECT_TRUE, so that a failure prints the case name and not two binary
    // files.
    EXPECT_TRUE(st.read("CALLBOOK.DB") == before) << c.name << ": database file changed";
    // Equal bytes are not taken as enough: the old station must still be found and the new one
    // must not.
    EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), "N1OLD"), "GOOD TOWN ST 12345") << c.name;
    EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), "N1NEW"), "") << c.name;
    // A journal left behind would mean that a transaction was not finished, and the next program
    // to open the database would have to roll it back.
    EXPECT_FALSE(st.exists("CALLBOOK.DB-journal")) << c.name;

    // The same input with no database yet leaves none behind.
    Station fresh;
    // This second station has no earlier import, so a database found in it can only come from the
    // failed run.
    c.spoil(fresh);
    RunResult first = run_callbook(fresh, c.args);
    EXPECT_NE(first.status, 0) << c.name;
    EXPECT_FALSE(fresh.exists("CALLBOOK.DB")) << c.name << ": a failed first import left a database";
  }
}

// Two databases that an import cannot write: a file that is no database, and a good one that is
// locked against changes.
TEST(CallbookBlackboxBadInput, DatabaseThatIsNotSqliteOrIsReadOnlyIsLeftAlone) {
  Station st;
  write_uls(st, {en_record("1", "N1NEW", "New Town", "ST", "54321")}, {hd_record("1", "N1NEW", "A", "01/01/2024")});

  // A text file under the database's name must be refused and left as it is, not replaced by a new
  // database.
  const std::string text = "This is the sysop's own notes file, not a database.\r\n";
  st.write("CALLBOOK.DB", text);
  RunResult r = run_callbook(st, {"import-fcc", "uls"});
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(st.read("CALLBOOK.DB"), text);
  // A lookup must report the unusable file as an error too, and not answer as if the station were
  // merely unknown.
  RunResult look = run_callbook(st, {"lookup", "N1NEW"});
  EXPECT_NE(look.status, 0);
  EXPECT_FALSE(look.err.empty());

  // The text file has to go first, or the import below would be refused again.
  st.remove("CALLBOOK.DB");
  write_uls(st, {en_record("2", "N1OLD", "Good Town", "ST", "12345")}, {hd_record("2", "N1OLD", "A", "01/01/2020")},
            "good");
  ASSERT_EQ(run_callbook(st, {"import-fcc", "good"}).status, 0);
  const std::string before = st.read("CALLBOOK.DB");
  {
    // The inner block ends the lock before the final checks and before the station is cleaned up.
    Immutable lock(st.path("CALLBOOK.DB"));
    // Where neither the mode nor the flag stops this process, the import could write after all and
    // the checks would mean nothing.
    if (!lock.holds()) GTEST_SKIP() << "cannot make a file read-only for this user";
    // The folder "uls" still holds N1NEW from the start of the test, so this is good input that
    // fails because of the file alone.
    RunResult ro = run_callbook(st, {"import-fcc", "uls"});
    EXPECT_NE(ro.status, 0);
    EXPECT_FALSE(ro.err.empty());
    // Lookups only read: a read-only callbook still answers.
    EXPECT_EQ(run_callbook(st, {"lookup", "N1OLD"}).out, "GOOD TOWN ST 12345\n");
    EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), "N1OLD"), "GOOD TOWN ST 12345");
  }
  // Checked after the lock has gone, so it covers the lookups made in the block as well as the
  // refused import.
  EXPECT_TRUE(st.read("CALLBOOK.DB") == before);
  EXPECT_EQ(tovrin_location(st.path("CALLBOOK.DB"), "N1NEW"), "");
}

// ---- the service's request and reply bytes ------------------------------

using hl::test::request_one;
using hl::test::request_two;

// The bytes at 1-based positions from..to.
std::string field(const std::vector<std::uint8_t>& reply, std::size_t from, std::size_t to) {
  // Both ends are included: 41 to 46 gives six characters. The start must be at least 1 and the
  // end no more than the reply's size, which is not checked here.
  return std::string(reply.begin() + static_cast<long>(from - 1), reply.begin() + static_cast<long>(to));
}

// Gives each test a service on a database that the real program has filled from both countries'
// files, so the tests compare reply bytes with data that went through an import.
class CallbookBlackboxService : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two stations have a city at the full width of 20 characters and a short one, which shows
    // both how a field is filled and how it ends early.
    write_uls(st_,
              {en_record("1", "N1AAAA", "Exactly Twenty Chars", "ST", "12345"),
               en_record("2", "N1B", "Boston", "MA", "02101")},
              {hd_record("1", "N1AAAA", "A", "01/01/2020"), hd_record("2", "N1B", "A", "01/01/2020")});
    ASSERT_EQ(run_callbook(st_, {"import-fcc", "uls"}).status, 0);
    st_.write("amateur_delim.txt", kIsedHeader + ised_record("VE3ABC", "Ottawa", "ON", "K1A 0B1"));
    ASSERT_EQ(run_callbook(st_, {"import-ised", "amateur_delim.txt"}).status, 0);
    // Opened after both imports, so the service sees the Canadian station as well.
    auto reader = CallbookReader::open(st_.path("CALLBOOK.DB"));
    ASSERT_TRUE(reader);
    // The reader is handed over to the service, which answers on id 99h; the tests below put that
    // id into the high byte of AX.
    service_ = std::make_unique<CallbookService>(std::move(reader), 0x99);
  }

  // Sends one call sign query and returns the raw reply. The high byte of AX is the service id,
  // the low byte 01h the query.
  std::vector<std::uint8_t> ask(const std::string& call, Registers* out = nullptr) {
    Registers regs;
    regs.ax = 0x9901;
    auto request = request_one(call);
    // Filled with blanks beforehand, so bytes that the service does not write can be told from the
    // 00h that ends a field.
    std::vector<std::uint8_t> reply(kReplyOneSize, 0x20);
    service_->call(regs, request, reply);
    if (out) *out = regs;
    return reply;
  }

  Station st_;
  std::unique_ptr<CallbookService> service_;
};

// A check with 00h in the low byte must set it to 01h when the id is the service's own. A request
// for id 42h must not be answered that way, since another service may own it.
TEST_F(CallbookBlackboxService, InstallationCheckAnswersOnItsIdOnly) {
  Registers check;
  check.ax = 0x9900;
  service_->call(check, {}, {});
  EXPECT_EQ(check.al(), 0x01);
  EXPECT_NE(check.ah(), 0x00);

  Registers other;
  other.ax = 0x4200;
  service_->call(other, {}, {});
  EXPECT_NE(other.al(), 0x01);
}

// Positions count from 1. The city has 21 bytes, 121 to 141, for 20 characters and the closing
// 00h: "EXACTLY TWENTY CHARS" uses them all, while BOSTON takes six, its 00h one, and 14 blanks
// stay as the caller put them.
TEST_F(CallbookBlackboxService, ReplyOneCarriesEchoAndFieldsEndedBy00h) {
  const std::string nul(1, '\0');
  auto full = ask("N1AAAA");
  EXPECT_EQ(field(full, 41, 46), "N1AAAA");
  EXPECT_EQ(field(full, 121, 141), "EXACTLY TWENTY CHARS" + nul);
  EXPECT_EQ(field(full, 142, 144), "ST" + nul);
  EXPECT_EQ(field(full, 145, 150), "12345" + nul);

  auto shorter = ask("N1B");
  EXPECT_EQ(hl::trim_blanks(field(shorter, 41, 46)), "N1B");
  EXPECT_EQ(field(shorter, 121, 141), "BOSTON" + nul + std::string(14, ' '));
  EXPECT_EQ(field(shorter, 142, 144), "MA" + nul);
  EXPECT_EQ(field(shorter, 145, 150), "02101" + nul);

  // A Canadian postal code has six characters, so its 00h stands at 151, one byte later than after
  // a five-digit ZIP.
  auto canadian = ask("VE3ABC");
  EXPECT_EQ(field(canadian, 41, 46), "VE3ABC");
  EXPECT_EQ(field(canadian, 121, 141), "OTTAWA" + nul + std::string(14, ' '));
  EXPECT_EQ(field(canadian, 142, 144), "ON" + nul);
  EXPECT_EQ(field(canadian, 145, 151), "K1A0B1" + nul);

  // Asked with the blanks the update pass may leave after the call sign.
  EXPECT_EQ(field(ask("N1B    "), 142, 144), "MA" + nul);
}

// The echo is how a caller sees that it was answered. Two call signs are near misses for the
// stored N1AAAA: N1AAAAB has it as its first six characters, and N1AAA is its beginning. Neither
// may match.
TEST_F(CallbookBlackboxService, UnknownAndSevenCharacterCallSignsGetAnEchoThatDiffers) {
  for (const char* call : {"N0NONE", "N1AAAAB", "N1AAA", "ZZ9ZZZ"}) {
    auto reply = ask(call);
    EXPECT_NE(hl::trim_blanks(field(reply, 41, 46)), call) << call;
    EXPECT_EQ(lookup_location(call, *service_, std::nullopt), "") << call;
  }
}

// The second kind of query uses the same function number with another request. The reply buffer
// starts with blanks, and its first byte must not become 00h.
TEST_F(CallbookBlackboxService, PostalCodeQueryIsLeftUnanswered) {
  Registers regs;
  regs.ax = 0x9901;
  auto request = request_two("02101");
  std::vector<std::uint8_t> reply(kReplyTwoSize, 0x20);
  service_->call(regs, request, reply);
  EXPECT_NE(reply[0], 0x00);
}

// The complete path that Tovrin uses: the lookup builds the request, the service fills the reply,
// and the fields are joined by single blanks. Trailing blanks after the call sign must make no
// difference.
TEST_F(CallbookBlackboxService, LookupLocationGivesPlaceRegionAndPostalCode) {
  EXPECT_EQ(lookup_location("N1AAAA", *service_, std::nullopt), "EXACTLY TWENTY CHARS ST 12345");
  EXPECT_EQ(lookup_location("N1B", *service_, std::nullopt), "BOSTON MA 02101");
  EXPECT_EQ(lookup_location("N1B    ", *service_, std::nullopt), "BOSTON MA 02101");
  EXPECT_EQ(lookup_location("VE3ABC", *service_, std::nullopt), "OTTAWA ON K1A0B1");
  EXPECT_EQ(lookup_location("N1B", *service_, std::string("&H42")), "") << "service on 99h, asked on 42h";
}

// ---- Tovrin with a callbook, end to end ----------------------------------

// A station with one new message naming stations to append, one to change,
// one the callbook does not know, a Canadian one and a seven-character one.
struct TovrinStation {
  // Builds a station whose next run has exactly one message to read. W1AW stands in the lookup
  // file but in no routing line, so its entry must come through unchanged.
  TovrinStation() {
    st.write("PARMS.QX", crlf({"QX_SIGN = N0SYS", "H_LOOKUP_FILE = HLOOKUP.QX", "MSG_FILE = MAIL\\QX*.MSG",
                               "MSG_DIR = MAIL\\"}));
    // The stored message number is 2, so QX3.MSG counts as new. The second number is the header
    // limit.
    st.write("LAST.HDR", crlf({" 2", " 1000"}));
    st.write("HLOOKUP.QX",
             crlf({"N1CHG       .#OLD.ST.USA.NA { OLD PLACE } 940101", "W1AW        .#WMA.MA.USA.NOAM 940215"}));
    // The routing lines use both ways of naming a station, "@:CALL" and a number before "@CALL".
    // Their order matters, because new entries are appended in the order in which they are met
    // here.
    st.write("MAIL/QX3.MSG",
             crlf({"R:941230/2215Z @:N1NEW.#NEW.ST.USA.NA #:4711", "R:941230/2150Z 18734@N1CHG.#NEWER.ST.USA.NA",
                   "R:941230/2140Z @:N1NONE.#X.ST.USA.NA", "R:941230/2130Z @:VE3ABC.#ON.CAN.NOAM",
                   "R:941230/2120Z 77@KC1ABCD.#A.ST.USA.NA", "From: N0SYS", "To: ALL", "", "Text."}));
  }

  // The variable sends both imports to the named file, so a test can prepare a database that
  // Tovrin does not find by default. A failed ASSERT leaves this function but not the test that
  // called it.
  void import_callbook(const std::string& db_name) {
    write_uls(st,
              {en_record("1", "N1NEW", "Place", "ST", "12345"), en_record("2", "N1CHG", "Changed Town", "ST", "54321"),
               en_record("3", "KC1ABCD", "Seven", "ST", "77777")},
              {hd_record("1", "N1NEW", "A", "01/01/2020"), hd_record("2", "N1CHG", "A", "01/01/2020"),
               hd_record("3", "KC1ABCD", "A", "01/01/2020")});
    st.write("amateur_delim.txt", kIsedHeader + ised_record("VE3ABC", "Ottawa", "ON", "K1A 0B1"));
    const std::map<std::string, std::string> env = {{"CALLBOOK", st.path(db_name)}};
    ASSERT_EQ(run_callbook(st, {"import-fcc", "uls"}, env).status, 0);
    ASSERT_EQ(run_callbook(st, {"import-ised", "amateur_delim.txt"}, env).status, 0);
  }

  // Starts the real program without options. The date is noted first, because the entries written
  // by the run carry it.
  RunResult run_tovrin(const std::map<std::string, std::string>& env = {}) {
    stamp = today_stamp();
    RunResult r = run_program(kTovrin, {}, st.dir(), clean_env(env));
    // If the dates differ, the entries may carry either one. The stamp is emptied, and the tests
    // take that as the sign to skip.
    if (today_stamp() != stamp) stamp.clear();  // the date turned during the run
    return r;
  }

  // The old entries keep their places, with N1CHG rewritten on its own line, and the new ones
  // follow in message order. N1NONE is unknown to the callbook and KC1ABCD has seven characters,
  // so both are written without a location.
  std::string expected_with_locations() const {
    return crlf({"N1CHG       .#NEWER.ST.USA.NA { CHANGED TOWN ST 54321 } " + stamp,
                 "W1AW        .#WMA.MA.USA.NOAM 940215", "N1NEW       .#NEW.ST.USA.NA { PLACE ST 12345 } " + stamp,
                 "N1NONE      .#X.ST.USA.NA " + stamp, "VE3ABC      .#ON.CAN.NOAM { OTTAWA ON K1A0B1 } " + stamp,
                 "KC1ABCD     .#A.ST.USA.NA " + stamp});
  }

  std::string expected_without_locations() const {
    // The changed entry keeps the location it had.
    return crlf({"N1CHG       .#NEWER.ST.USA.NA { OLD PLACE } " + stamp, "W1AW        .#WMA.MA.USA.NOAM 940215",
                 "N1NEW       .#NEW.ST.USA.NA " + stamp, "N1NONE      .#X.ST.USA.NA " + stamp,
                 "VE3ABC      .#ON.CAN.NOAM " + stamp, "KC1ABCD     .#A.ST.USA.NA " + stamp});
  }

  Station st;
  // Set by run_tovrin. The two expected texts are built from it, so they are right only after a
  // run.
  std::string stamp;
};

// The default case: no variable is set, and the database lies in the station folder under its
// usual name.
TEST(CallbookBlackboxTovrin, CallbookDbInTheStationGivesAppendedAndChangedEntriesTheirLocation) {
  TovrinStation t;
  t.import_callbook("CALLBOOK.DB");
  RunResult r = t.run_tovrin();
  if (t.stamp.empty()) GTEST_SKIP() << "midnight passed during the run";
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(t.st.read("HLOOKUP.QX"), t.expected_with_locations());
  // The report must show the appended entry with its location, exactly as it went into the lookup
  // file.
  EXPECT_NE(t.st.read("TOVRIN.OUT").find("N1NEW       .#NEW.ST.USA.NA { PLACE ST 12345 } " + t.stamp),
            std::string::npos);
  EXPECT_FALSE(t.st.exists("ERROR.LOG"));
}

// Two databases know N1NEW under different towns, so the lookup file shows which one the run used.
TEST(CallbookBlackboxTovrin, CallbookVariableWinsOverCallbookDb) {
  TovrinStation t;
  t.import_callbook("elsewhere.db");
  // A CALLBOOK.DB in the station that knows other places.
  write_uls(t.st, {en_record("9", "N1NEW", "Wrong Town", "ST", "99999")},
            {hd_record("9", "N1NEW", "A", "01/01/2020")}, "wrong");
  // Imported without the variable, so this one becomes the CALLBOOK.DB of the station.
  ASSERT_EQ(run_callbook(t.st, {"import-fcc", "wrong"}).status, 0);
  RunResult r = t.run_tovrin({{"CALLBOOK", t.st.path("elsewhere.db")}});
  if (t.stamp.empty()) GTEST_SKIP() << "midnight passed during the run";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.st.read("HLOOKUP.QX"), t.expected_with_locations());
}

// 66 and &H42 are the same id in decimal and hexadecimal. With "0" and "junk" the run must give
// the same locations as well, so the service and the lookup have to settle on one id whatever the
// variable holds.
TEST(CallbookBlackboxTovrin, ServiceAnswersOnTheIdSamapiNames) {
  for (const char* samapi : {"66", "&H42", "0", "junk"}) {
    TovrinStation t;
    t.import_callbook("CALLBOOK.DB");
    RunResult r = t.run_tovrin({{"SAMAPI", samapi}});
    if (t.stamp.empty()) GTEST_SKIP() << "midnight passed during the run";
    EXPECT_EQ(r.status, 0) << samapi;
    EXPECT_EQ(t.st.read("HLOOKUP.QX"), t.expected_with_locations()) << samapi;
  }
}

// A callbook is an extra: whatever is wrong with it, the run must end with status 0, update the
// addresses and leave out new locations.
TEST(CallbookBlackboxTovrin, NoOrBrokenDatabaseMeansNoLocationsAndTheRunGoesOn) {
  struct Broken {
    const char* name;
    std::function<void(Station&)> make;
    std::map<std::string, std::string> env;
  };
  // A sound SQLite file with a foreign table: it opens without an error, so the fault shows only
  // when the callbook's own table is asked for.
  auto sqlite_without_callbook = [](Station& s) {
    sqlite3* h = nullptr;
    sqlite3_open(s.path("CALLBOOK.DB").c_str(), &h);
    sqlite3_exec(h, "CREATE TABLE notes(text); INSERT INTO notes VALUES('hello');", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  };
  const Broken cases[] = {
      {"no database at all", [](Station&) {}, {}},
      {"CALLBOOK names a missing file", [](Station&) {}, {{"CALLBOOK", "/nonexistent/CALLBOOK.DB"}}},
      {"text file", [](Station& s) { s.write("CALLBOOK.DB", "not a database\r\n"); }, {}},
      {"empty file", [](Station& s) { s.write("CALLBOOK.DB", ""); }, {}},
      {"SQLite without a callbook", sqlite_without_callbook, {}},
      {"a folder", [](Station& s) { s.make_dir("CALLBOOK.DB"); }, {}},
      {"damaged inside",
       [](Station& s) {
         // The first 4096 bytes stay as they are, so the file still begins like a SQLite database.
         // What follows is overwritten with a changing pattern: A5h, then A4h and so on.
         std::string db = s.read("good.db");
         ASSERT_GT(db.size(), 4096u);
         for (std::size_t i = 4096; i < db.size(); ++i) db[i] = static_cast<char>(0xA5 ^ (i & 0xFF));
         s.write("CALLBOOK.DB", db);
       },
       {}},
  };
  for (const auto& c : cases) {
    TovrinStation t;
    // The good database gets a name that Tovrin does not look for. It serves as material for the
    // damaged case and cannot supply locations in the others.
    t.import_callbook("good.db");
    c.make(t.st);
    RunResult r = t.run_tovrin(c.env);
    if (t.stamp.empty()) GTEST_SKIP() << "midnight passed during the run";
    EXPECT_EQ(r.status, 0) << c.name;
    // N1CHG gets its new address but keeps OLD PLACE: a location that could not be looked up must
    // not erase the one already there.
    EXPECT_EQ(t.st.read("HLOOKUP.QX"), t.expected_without_locations()) << c.name;
    EXPECT_FALSE(t.st.exists("ERROR.LOG")) << c.name;
    // Without a callbook nothing is said; one that is there but cannot be
    // read is named once on standard error and in the report.
    const std::string said = "the callbook could not be read (busy or failed)";
    // (A folder where CALLBOOK.DB would be is no callbook either.)
    const bool absent = std::string(c.name) == "no database at all" || std::string(c.name) == "a folder";
    EXPECT_EQ(r.out.find(said), std::string::npos) << c.name;
    // The two sides are compared as booleans, so one line demands the message for an unreadable
    // callbook and forbids it for an absent one.
    EXPECT_EQ(r.err.find(said) != std::string::npos, !absent) << c.name;
    if (!absent) {
      // The first and the last place where the text is found are the same only if it occurs once,
      // although several stations were looked up in the run.
      EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << c.name << ": said once";
    }
    EXPECT_EQ(t.st.read("TOVRIN.OUT").find(said) != std::string::npos, !absent) << c.name;
    // Matches the upper-case name as in CALLBOOK.DB, but not the lower-case word in the expected
    // message: the output must not mention the file or the variable.
    EXPECT_EQ((r.out + r.err).find("ALLBOOK"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace hl::test
