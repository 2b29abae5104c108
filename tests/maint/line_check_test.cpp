// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "maint/buckets.h"
#include "maint/run_options.h"

namespace hl::maint {
namespace {

constexpr LineVerdict kOk = LineVerdict::accepted;
constexpr LineVerdict kForm = LineVerdict::form_reject;
constexpr LineVerdict kContent = LineVerdict::content_reject;

// Purge 0 stands for no purge date, and mode 0 for no date key at all; the tables expect both to
// leave lines alone.
RunOptions options(char mode, int purge = 0) {
  RunOptions o;
  o.date_mode = date_mode_for_key(mode);
  o.today_stamp = "261223";
  o.purge_date = purge;
  return o;
}

struct DateCase {
  const char* name;
  char mode;
  const char* line;
  const char* result;
};

TEST(DateModes, EditOnlyRealStampsAfterABlank) {
  // A stamp is six digits that make a calendar date and follow a blank. T replaces one or else
  // appends today's, so 941332, with month 13, stays and gets 261223 behind it. U also holds back
  // at digits that are no stamp, such as 12345, but not at 000000. R puts one blank in place of
  // the six digits, so two blanks end the line.
  const DateCase cases[] = {
      {"U keeps a stamp", 'U', "N0XYZ       .#ABC.XX.USA.NA 940512", "N0XYZ       .#ABC.XX.USA.NA 940512"},
      {"T replaces a stamp", 'T', "N0XYZ       .#ABC.XX.USA.NA 940512", "N0XYZ       .#ABC.XX.USA.NA 261223"},
      {"R removes a stamp", 'R', "N0XYZ       .#ABC.XX.USA.NA 940512", "N0XYZ       .#ABC.XX.USA.NA  "},
      {"I ignores", 'I', "N0XYZ       .#ABC.XX.USA.NA 940512", "N0XYZ       .#ABC.XX.USA.NA 940512"},
      {"none ignores", 0, "N0XYZ       .#ABC.XX 940512", "N0XYZ       .#ABC.XX 940512"},
      {"T after a location", 'T', "N0XYZ       .#ABC.XX { Town } 940512", "N0XYZ       .#ABC.XX { Town } 261223"},
      {"R after a location", 'R', "N0XYZ       .#ABC.XX { Town } 940512", "N0XYZ       .#ABC.XX { Town }  "},
      {"U stamps an undated line", 'U', "N0XYZ       .#ABC.XX", "N0XYZ       .#ABC.XX 261223"},
      {"T stamps an undated line", 'T', "N0XYZ       .#ABC.XX", "N0XYZ       .#ABC.XX 261223"},
      {"R leaves an undated line", 'R', "N0XYZ       .#ABC.XX", "N0XYZ       .#ABC.XX"},
      // Stamps written since 2000 are dates like any other.
      {"T replaces a 2005 stamp", 'T', "N0XYZ       .#ABC.XX 050607", "N0XYZ       .#ABC.XX 261223"},
      {"T does not double today's stamp", 'T', "N0XYZ       .#ABC.XX 261223", "N0XYZ       .#ABC.XX 261223"},
      {"R removes a 2026 stamp", 'R', "N0XYZ       .#ABC.XX 261223", "N0XYZ       .#ABC.XX  "},
      {"U keeps a 2000 stamp", 'U', "N0XYZ       .#ABC.XX 000101", "N0XYZ       .#ABC.XX 000101"},
      {"five digits are no stamp for T", 'T', "N0XYZ       .#ABC.XX 12345", "N0XYZ       .#ABC.XX 12345 261223"},
      {"five digits stop U", 'U', "N0XYZ       .#ABC.XX 12345", "N0XYZ       .#ABC.XX 12345"},
      {"five digits are no stamp for R", 'R', "N0XYZ       .#ABC.XX 12345", "N0XYZ       .#ABC.XX 12345"},
      {"no calendar date", 'T', "N0XYZ .#A 941332", "N0XYZ .#A 941332 261223"},
      {"digits without a blank before", 'T', "N0XYZ .#A.940512", "N0XYZ .#A.940512 261223"},
      {"digits without a blank stop U", 'U', "N0XYZ .#A.940512", "N0XYZ .#A.940512"},
      {"a zero stamp counts as none for U", 'U', "N0XYZ .#A 000000", "N0XYZ .#A 000000 261223"},
  };
  for (const auto& c : cases) {
    CheckedLine r = check_line(c.line, options(c.mode));
    EXPECT_EQ(r.verdict, kOk) << c.name;
    EXPECT_EQ(r.line, c.result) << c.name;
  }
}

// The lower case call sign fails, yet today's stamp has been added: the edit is not held back by a
// content reject.
TEST(DateModes, ContentRejectCarriesTheEditedLine) {
  CheckedLine r = check_line("n0xyz .#A", options('T'));
  EXPECT_EQ(r.verdict, kContent);
  EXPECT_EQ(r.line, "n0xyz .#A 261223");
}

struct PurgeCase {
  // A yymmdd number without its leading zeros: 101 is 000101, 1 January 2000. Written with the
  // zeros it would be an octal literal.
  int purge;
  const char* line;
  bool purged;
};

TEST(Purge, ComparesFullDatesAcrossTwoThousand) {
  const PurgeCase cases[] = {
      {900101, "N0XYZ .#A 891231", true},  {900101, "N0XYZ .#A 900101", false}, {900101, "N0XYZ .#A", false},
      {900101, "N0XYZ .#A 050101", false}, {101, "N0XYZ .#A 991231", true},     {101, "N0XYZ .#A 000101", false},
      {261201, "N0XYZ .#A 261130", true},  {261201, "N0XYZ .#A 991231", true},  {261201, "N0XYZ .#A 000101", true},
      {261201, "N0XYZ .#A 261201", false}, {261201, "N0XYZ .#A 12345", false},  {261201, "N0XYZ .#A.251130", false},
  };
  for (const auto& c : cases) {
    CheckedLine r = check_line(c.line, options('T', c.purge));
    std::string row = std::to_string(c.purge) + " / " + c.line;
    EXPECT_EQ(r.purged, c.purged) << row;
    EXPECT_EQ(r.verdict, c.purged ? kContent : kOk) << row;
    // A purged line goes to the reject file as read, not re-dated.
    if (c.purged) {
      EXPECT_EQ(r.line, c.line) << row;
    }
  }
}

TEST(PurgeDate, WindowAndRange) {
  const int today = 20261223;
  struct Row {
    const char* typed;
    bool refused;
  } rows[] = {
      {"810101", false},     {"810100", true},  {"801231", true},  {"940512", false}, {"94 05 12", false},
      {"940512XYZ", false},  {"991231", false}, {"000101", false}, {"261223", false}, {"261224", true},
      {"790101", true},      {"", true},        {"q", true},       {"-940512", true}, {"9405120", true},
      {"99999999999", true}, {"940229", true},  {"960229", false}, {"000000", true},
  };
  for (const auto& r : rows) EXPECT_EQ(purge_date_refused(r.typed, today), r.refused) << '"' << r.typed << '"';
  // In 1995 the year-2000 dates lie in the future.
  EXPECT_TRUE(purge_date_refused("000101", 19950101));
  EXPECT_FALSE(purge_date_refused("810101", 19991231));
}

}  // namespace
}  // namespace hl::maint
