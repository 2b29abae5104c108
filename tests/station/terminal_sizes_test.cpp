// SPDX-License-Identifier: GPL-3.0-or-later
// The real programs on terminals of several sizes: the summary stays on the
// screen when the shell's prompt comes back, wherever the run started.
#include <gtest/gtest.h>

#include "tests/support/environment.h"
#include "tests/support/pty.h"
#include "tests/support/station.h"
#include "tests/support/terminal_screen.h"

namespace hl {
namespace {

using test::crlf;

// Runs the tovrin and pelmor binaries on pseudo-terminals of chosen sizes, each in a fresh station
// folder. The raw output is either searched directly or replayed into a TerminalScreen of the same
// size, whose rows then show what a user would see. The tovrin tests share these station files,
// and the expected summaries depend on them: the two R: lines of the single message match "2
// headers in 1 messages".
void write_station(test::Station& st) {
  st.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=MAIL\\"}));
  st.write("HLOOKUP.QX", crlf({"N0ABC       .#OLD.ST.USA.NA 940101"}));
  st.write("MAIL/QX3.MSG", crlf({"R:941231/2300Z @:N0ABC.#NEW.ST.USA.NA", "R:941231/2300Z @:K1NEW.#X.Y"}));
}

const std::map<std::string, std::string> kQuiet = test::unset({"SAMAPI", "CALLBOOK", "TEMP"});

TEST(TerminalSizes, TovrinSummaryIsNeverOverwrittenByThePrompt) {
  // The summary is expected on the last row but one. The prompt returns to the start row, unless
  // that is the summary's own row, when it goes one lower: with 25 rows, start 5 gives prompt 5,
  // but start 24 gives prompt 25.
  struct Row {
    int rows, columns, start_row;
    int summary_row, prompt_row;
  } rows[] = {
      {25, 80, 25, 24, 25},  {25, 80, 24, 24, 25},  {25, 80, 5, 24, 5},    {24, 80, 24, 23, 24},
      {40, 120, 40, 39, 40}, {40, 120, 30, 39, 30}, {60, 100, 59, 59, 60},
  };
  for (const Row& row : rows) {
    const std::string name =
        std::to_string(row.columns) + "x" + std::to_string(row.rows) + " from row " + std::to_string(row.start_row);
    // A run changes files, so each row needs its own station to meet the same input.
    test::Station st;
    write_station(st);
    test::TerminalRun r =
        test::run_on_terminal(TOVRIN_BINARY, {}, st.dir(), row.rows, row.columns, row.start_row, kQuiet);
    ASSERT_EQ(r.status, 0) << name << "\n" << r.output;
    test::TerminalScreen screen(row.rows, row.columns);
    screen.feed(r.output);
    // Fed after the output and before the rows are read, so a prompt landing on the summary would
    // spoil the checks below.
    screen.feed("$ ");  // the shell's prompt, where the run left the cursor
    // rfind with position 0 tests for a prefix: it gives 0 only when the row starts with the text.
    EXPECT_EQ(screen.row(row.summary_row).rfind("SRV>:Tovrin ran at (", 0), 0u)
        << name << ": " << screen.row(row.summary_row);
    EXPECT_NE(screen.row(row.summary_row).find(") \xE2\x88\x9A 2 headers in 1 messages 2 files changed"),
              std::string::npos)
        << name << ": " << screen.row(row.summary_row);
    EXPECT_EQ(screen.row(row.prompt_row).rfind("$", 0), 0u) << name << ": " << screen.row(row.prompt_row);
  }
}

TEST(TerminalSizes, NarrowOrDumbTerminalGetsPlainLinesAndAsciiWithoutUtf8) {
  struct Row {
    const char* name;
    int rows, columns;
    std::map<std::string, std::string> env;
    const char* summary_part;
  } rows[] = {
      {"60 by 20", 20, 60, {}, ") \xE2\x88\x9A 2 headers in 1 messages"},
      {"dumb", 25, 80, {{"TERM", "dumb"}}, ") \xE2\x88\x9A 2 headers in 1 messages"},
      {"dumb, C locale", 25, 80, {{"TERM", "dumb"}, {"LC_ALL", "C"}}, ") v 2 headers in 1 messages"},
  };
  for (const Row& row : rows) {
    test::Station st;
    write_station(st);
    auto env = kQuiet;
    // insert keeps existing entries, so a row can add TERM or LC_ALL but cannot override a name
    // kQuiet takes away.
    env.insert(row.env.begin(), row.env.end());
    test::TerminalRun r = test::run_on_terminal(TOVRIN_BINARY, {}, st.dir(), row.rows, row.columns, 10, env);
    ASSERT_EQ(r.status, 0) << row.name;
    // Without an escape byte there can be no cursor addressing or colour sequence in the output.
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << row.name;
    EXPECT_NE(r.output.find(row.summary_part), std::string::npos) << row.name << "\n" << r.output;
  }
}

TEST(TerminalSizes, TerminalSummaryCheckMarkInTheCLocale) {
  test::Station st;
  write_station(st);
  auto env = kQuiet;
  env["LC_ALL"] = "C";
  test::TerminalRun r = test::run_on_terminal(TOVRIN_BINARY, {}, st.dir(), 25, 80, 25, env);
  test::TerminalScreen screen(25, 80);
  screen.feed(r.output);
  EXPECT_NE(screen.row(24).find(") v 2 headers in 1 messages"), std::string::npos) << screen.row(24);
  // The raw bytes are searched too, since the screen shows only what was left at the end.
  EXPECT_EQ(r.output.find("\xE2\x88\x9A"), std::string::npos);
}

TEST(TerminalSizes, PelmorStatusSitsOnTheLastRowButOne) {
  for (int height : {24, 25, 40}) {
    test::Station st;
    st.write("HLOOKUP.QX", crlf({"N0XYZ .#A 940101", "bad"}));
    test::TerminalRun r = test::run_on_terminal(PELMOR_BINARY, {"A"}, st.dir(), height, 80, height, kQuiet);
    ASSERT_EQ(r.status, 0) << height;
    test::TerminalScreen screen(height, 80);
    screen.feed(r.output);
    // The run starts on the bottom row, so for height 24 the status must be on row 23.
    EXPECT_EQ(screen.row(height - 1).rfind(" 1 Rejected files have been added to PELMOR.REJ", 0), 0u)
        << height << ": " << screen.row(height - 1);
  }
}

}  // namespace
}  // namespace hl
