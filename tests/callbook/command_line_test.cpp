// SPDX-License-Identifier: GPL-3.0-or-later
// The callbook tool's command line and commands, in process: the words it
// takes, its help, the names it recognises, and a complete list that would
// remove most of the callbook.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bench/callbook/uls_generator.h"
#include "callbook/importers.h"
#include "callbook/tool.h"
#include "tests/callbook/callbook_fixture.h"
#include "tests/callbook/licence_records.h"
#include "tests/support/environment.h"
#include "tests/support/station.h"

namespace hl::test {
namespace {

// Checks the tool from its smallest parts up to whole runs. Tables of inputs and expected results
// drive the word parser, the daily-name test, the call clean-up and the date reader. The fixture
// at the end then runs complete commands on a station folder, keeping the exit status and both
// output streams. Those runs share one CALLBOOK.DB per test, so each import is judged against what
// the one before it left.
TEST(CallbookCommandLine, WordsGiveTheCommandOrSayWhatIsWrong) {
  // The word --force is an option only for the two complete imports, before or after the PATH. The
  // daily import counts it as a word, hence "given 2", and lookup takes it as the call itself.
  const struct {
    std::vector<std::string> words;
    const char* name;  // "" : wrong use
    const char* argument;
    bool force;
    const char* wrong;
  } rows[] = {
      {{"import-fcc", "l_amat.zip"}, "import-fcc", "l_amat.zip", false, ""},
      {{"import-fcc", "--force", "l_amat.zip"}, "import-fcc", "l_amat.zip", true, ""},
      {{"import-fcc", "l_amat.zip", "--force"}, "import-fcc", "l_amat.zip", true, ""},
      {{"import-ised", "--force", "amateur_delim.zip"}, "import-ised", "amateur_delim.zip", true, ""},
      {{"import-fcc-daily", "l_am_mon.zip"}, "import-fcc-daily", "l_am_mon.zip", false, ""},
      {{"import-fcc-daily", "--force", "l_am_mon.zip"}, "", "", false, "import-fcc-daily takes one PATH (given 2)"},
      {{"lookup", "-W1AW"}, "lookup", "-W1AW", false, ""},
      {{"lookup", "--force"}, "lookup", "--force", false, ""},
      {{"info"}, "info", "", false, ""},
      {{"info", "x"}, "", "", false, "info takes no further word (x)"},
      {{"import-fcc"}, "", "", false, "import-fcc takes one PATH"},
      {{"import-fcc", "--force"}, "", "", false, "import-fcc takes one PATH"},
      {{"lookup", "A", "B"}, "", "", false, "lookup takes one CALL (given 2)"},
      {{"export", "x"}, "", "", false, "unknown command export"},
      {{}, "", "", false, "no command given"},
  };
  for (const auto& row : rows) {
    std::string shown;
    for (const auto& w : row.words) shown += "[" + w + "]";
    // A fresh command for each row keeps a force flag or argument from an earlier row out of this
    // one.
    CallbookCommand c;
    std::string wrong;
    const bool ok = parse_callbook_command(row.words, c, wrong);
    // An empty name marks a row that must be rejected, so only the message is compared there and
    // the command's fields are left unchecked.
    EXPECT_EQ(ok, *row.name != '\0') << shown << ": " << wrong;
    if (ok) {
      EXPECT_EQ(c.name, row.name) << shown;
      EXPECT_EQ(c.argument, row.argument) << shown;
      EXPECT_EQ(c.force, row.force) << shown;
    } else {
      EXPECT_EQ(wrong, row.wrong) << shown;
    }
  }
}

TEST(CallbookCommandLine, HelpFitsEightyColumnsAndNamesEveryCommand) {
  std::istringstream in(kCallbookUsage);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    // getline drops the line end, so the limit of 80 applies to the visible text alone.
    EXPECT_LE(line.size(), 80u) << line;
  }
  EXPECT_GT(lines, 5);
  EXPECT_EQ(std::string(kCallbookUsage).back(), '\n');
  // The blank after "import-fcc" matters: without it the search would also succeed on
  // "import-fcc-daily" and prove nothing.
  for (const char* word : {"import-fcc ", "import-fcc-daily ", "import-ised ", "lookup ", "info", "--force", "--help",
                           "--version", "CALLBOOK"})
    EXPECT_NE(std::string(kCallbookUsage).find(word), std::string::npos) << word;
}

// The whole last part of the path has to match, whatever its case, with or without .zip or a
// closing slash. So "l_am_monday.zip" fails although it begins like a daily name.
TEST(CallbookCommandLine, DailyFilesAreKnownByTheirName) {
  const struct {
    const char* path;
    bool daily;
  } rows[] = {{"l_am_mon.zip", true},    {"/x/L_AM_SUN.ZIP", true},  {"dl/l_am_tue/", true},
              {"l_am_wed", true},        {"l_amat.zip", false},      {"l_amat", false},
              {"daily-copy.zip", false}, {"l_am_monday.zip", false}, {"", false}};
  for (const auto& row : rows) EXPECT_EQ(named_as_daily(row.path), row.daily) << row.path;
}

// Everything from the hyphen on is dropped, which leaves "-5" with no call at all.
TEST(CallbookCommandLine, LookupCallIsUpperCaseWithoutBlanksOrSsid) {
  const struct {
    const char* typed;
    const char* call;
  } rows[] = {{"w1aw", "W1AW"}, {" W1AW-1 ", "W1AW"}, {"ve3xyz-15", "VE3XYZ"}, {"-5", ""}, {"", ""}};
  for (const auto& row : rows) EXPECT_EQ(lookup_call(row.typed), row.call) << row.typed;
}

TEST(CallbookCommandLine, CountsLineGivesTheDayOfItsData) {
  // 55 years of 365 days plus 14 leap days reach 1 January 2025 at day 20089; 21 December is 354
  // days later, giving 20443.
  constexpr long long k20251221 = 20443;  // days since 1970
  // A result of -1 means no usable date: a part is missing, the day is out of range, or the year
  // is too early, as with 1989.
  const struct {
    const char* line;
    long long day;
  } rows[] = {// As the import keeps it: folded to upper case.
              {"FILE CREATION DATE: SUN DEC 21 12:02:37 EST 2025", k20251221},
              {"DEC 21 2025", k20251221},
              {"NO DATE HERE", -1},
              {"DEC 2025", -1},
              {"DEC 32 2025", -1},
              {"DEC 21 1989", -1}};
  for (const auto& row : rows) EXPECT_EQ(day_of_counts(row.line), row.day) << row.line;
}

// The tool in process on a station folder.
class CallbookToolRun : public ::testing::Test {
 protected:
  // Empties both streams first, so a check sees the output of the latest run only. The change of
  // folder lets tests pass relative paths such as "full".
  int run(const std::vector<std::string>& words) {
    out_.str(""), err_.str("");
    ScopedChdir here(station_.dir());
    return run_callbook_tool(words, environment_of({{"CALLBOOK", station_.path("CALLBOOK.DB")}}), out_, err_, false);
  }
  Station station_;
  std::ostringstream out_, err_;
};

TEST_F(CallbookToolRun, CompleteListThatWouldRemoveMostIsRefusedUnlessForced) {
  const std::string full = station_.path("full"), part = station_.path("part");
  station_.make_dir("full");
  station_.make_dir("part");
  bench::generate_uls(full, 2200);
  bench::generate_uls(part, 1500);  // the same licences, fewer of them
  ASSERT_EQ(run({"import-fcc", "full"}), 0) << err_.str();
  // The raw bytes of the file are kept, so a refused import must not even rewrite it with equal
  // content.
  const std::string before = station_.read("CALLBOOK.DB");
  const long long calls = stored_count(station_.path("CALLBOOK.DB"));

  EXPECT_EQ(run({"import-fcc", "part"}), kCallbookFailure);
  EXPECT_EQ(out_.str(), "");
  const std::string said = err_.str();
  // A tenth of 1960 is 196, and 624 is well above it. Changing the generator's proportions changes
  // both numbers here.
  EXPECT_NE(said.find("this list would remove 624 of the 1960 FCC licences held (more than a tenth)"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("--force"), std::string::npos) << said;
  EXPECT_NE(said.find("nothing changed"), std::string::npos) << said;
  EXPECT_EQ(station_.read("CALLBOOK.DB"), before);

  ASSERT_EQ(run({"import-fcc", "--force", "part"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("removed 624"), std::string::npos) << out_.str();
  EXPECT_LT(stored_count(station_.path("CALLBOOK.DB")), calls);
}

// With 1960 licences held up to 196 may go unasked, and the list made from 200 fewer entries has
// to stay within that.
TEST_F(CallbookToolRun, RemovingATenthOrASmallCallbookNeedsNoForce) {
  station_.make_dir("full");
  station_.make_dir("most");
  bench::generate_uls(station_.path("full"), 2200);
  bench::generate_uls(station_.path("most"), 2000);
  ASSERT_EQ(run({"import-fcc", "full"}), 0) << err_.str();
  EXPECT_EQ(run({"import-fcc", "most"}), 0) << err_.str() << "a tenth or less goes without a word";

  // Fewer than 1,000 held: any list is taken.
  std::string ised = kIsedHeader;
  // Letters and digit come from i, so no call repeats: 0 gives VE3AA0, 27 gives VE3BB0 and 700
  // gives VE3AY1.
  for (int i = 0; i < 900; ++i)
    ised +=
        ised_record("VE3" + std::string(1, 'A' + i / 26 % 26) + std::string(1, 'A' + i % 26) + std::to_string(i / 676),
                    "Kingston", "ON", "K7L 1A1");
  station_.write("amateur_delim.txt", ised);
  ASSERT_EQ(run({"import-ised", "amateur_delim.txt"}), 0) << err_.str();
  // VE3ONE ends in a letter and is none of the 900, so all of them go. The FCC licences still held
  // number well over 1,000, so the limit must count one source at a time.
  station_.write("amateur_delim.txt", kIsedHeader + ised_record("VE3ONE", "Kingston", "ON", "K7L 1A1"));
  EXPECT_EQ(run({"import-ised", "amateur_delim.txt"}), 0) << err_.str();
}

}  // namespace
}  // namespace hl::test
