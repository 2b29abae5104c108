// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces both programs' mains share: the saved cursor, the row-12 error
// screen, the exit status of a failure and the trap around a run.
#include "common/program_shell.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>

#include "common/errors.h"
#include "common/process.h"
#include "common/program_run.h"
#include "tests/support/fake_station_lock.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/virtual_screen.h"

namespace hl {
namespace {

using test::VirtualScreen;

// Only the row can change, and only from 24: {24, 7} is saved as {25, 7}, while {25, 1} stays {25,
// 1} and is not pushed on to a row 26.
TEST(SavedCursor, StatusRowIsSavedAsTheRowBelowItAndOtherRowsAsTheyAre) {
  const struct {
    Position at, saved;
  } cases[] = {
      {{24, 7}, {25, 7}}, {{25, 1}, {25, 1}}, {{23, 80}, {23, 80}}, {{1, 1}, {1, 1}}, {{12, 40}, {12, 40}},
  };
  for (const auto& c : cases) {
    VirtualScreen screen(c.at);
    EXPECT_EQ(save_cursor(screen), c.saved) << "row " << c.at.row << " column " << c.at.col;
  }
}

TEST(ErrorScreen, FirstLineAtRowTwelveColumnTwelveThenEachLineBelow) {
  VirtualScreen screen({5, 5});
  // Text put on the screen beforehand shows that the error screen clears: row 3 has to come back
  // empty below.
  screen.write_at(3, 1, "left over");
  show_error_screen(screen, 53, "PARMS.QX", {"  second", "third"});
  EXPECT_EQ(screen.clears(), 1);
  EXPECT_EQ(screen.error_reports(), 1);
  EXPECT_EQ(screen.row_trimmed(3), "");
  // Eleven blanks put the first letter in column 12. The further lines get no such indent: they
  // start in column 1 and keep their own leading blanks, as "  second" does.
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 53  File NOT found   { PARMS.QX }");
  EXPECT_EQ(screen.row_trimmed(13), "  second");
  EXPECT_EQ(screen.row_trimmed(14), "third");
  // Three lines fill rows 12 to 14, so the cursor is left at the start of row 15, clear of the
  // text.
  EXPECT_EQ(screen.cursor(), (Position{15, 1}));
}

TEST(ErrorScreen, NumberWithoutMessageEndsAfterItsTwoBlanks) {
  VirtualScreen screen;
  show_error_screen(screen, 20, "X", {});
  // The untrimmed row is compared because the two blanks after the number are part of what is
  // expected: 11 blanks and the 22 characters of the text make 33.
  EXPECT_EQ(screen.row(12).substr(0, 33), std::string(11, ' ') + "Execution Error # 20  ");
  EXPECT_EQ(screen.row_trimmed(13), "");
}

// The name before the message is chosen in order: the failed path, then the reported file, then
// none, in which case its colon goes too. The text of number 53 repeats the chosen name, so with
// both given it shows LAST.HDR and not PARMS.QX. A number without a message, such as 20, is shown
// as the number itself.
TEST(ErrorLine, TheFailedPathOrElseTheReportedFileAndTheMessageOrTheNumber) {
  const struct {
    const char* failed_path;
    const char* file;
    int number;
    std::string line;
  } cases[] = {
      {"", "PARMS.QX", 53, "tovrin: PARMS.QX: File NOT found   { PARMS.QX }\n"},
      {"", "MAIL\\QX3.MSG", 61, "tovrin: MAIL\\QX3.MSG: Disk full\n"},
      {"mail/qx3.msg", "MAIL\\QX3.MSG", 61, "tovrin: mail/qx3.msg: Disk full\n"},
      {"LAST.HDR", "PARMS.QX", 70, "tovrin: LAST.HDR: Permission denied\n"},
      {"LAST.HDR", "PARMS.QX", 53, "tovrin: LAST.HDR: File NOT found   { LAST.HDR }\n"},
      {"NOWHERE", "", 76, "tovrin: NOWHERE: Path not found\n"},
      {"", "", 76, "tovrin: Path not found\n"},
      {"", "X", 20, "tovrin: X: Execution error # 20\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_line("tovrin", c.failed_path, c.file, c.number), c.line) << c.failed_path << " " << c.number;
}

// Numbers 1 to 255 pass unchanged and everything outside that range becomes 255. A POSIX exit
// status keeps only the low eight bits, so 256 or 512 handed on as they are would reach the shell
// as 0, which means success, and 70000 would arrive as 112.
TEST(FailureStatus, EveryErrorNumberIsItsOwnStatusAndNoFailureReadsAsSuccess) {
  const struct {
    int number, status;
  } cases[] = {
      {1, 1},   {5, 5},     {7, 7},     {51, 51},   {53, 53}, {61, 61},  {76, 76},
      {88, 88}, {255, 255}, {256, 255}, {512, 255}, {0, 255}, {-1, 255}, {70000, 255},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_status(c.number), c.status) << "number " << c.number;
}

TEST(ErrorTrap, EachKindOfFailureReachesTheTrapWithItsNumber) {
  const struct {
    const char* row;
    std::function<int()> body;
    int number;
    std::string path;
    std::string file_name;
  } cases[] = {
      {"numbered",
       [] {
         // raise_error leaves by an exception, so the return after it is never reached; it is
         // there to give the lambda its int result. The bodies further down that only throw spell
         // out the type instead.
         raise_error(61);
         return 0;
       },
       61, "", ""},
      {"numbered with its path",
       [] {
         raise_error(70, "why", "mail/qx3.msg", "MAIL\\QX3.MSG");
         return 0;
       },
       70, "mail/qx3.msg", "MAIL\\QX3.MSG"},
      {"numbered in a label's scope",
       [] {
         // The label is a local of the body and is gone once the exception has left it, so its
         // name has to travel with the failure to reach the trap.
         FileLabel label("LAST.HDR");
         raise_error(6);
         return 0;
       },
       6, "", "LAST.HDR"},
      {"the innermost label names the file",
       [] {
         // The inner label wins over the outer one and also over the file name passed to
         // raise_error itself, so neither LAST.HDR nor PARMS.QX is reported.
         FileLabel outer("LAST.HDR");
         FileLabel inner("<command line>");
         raise_error(6, "", "", "PARMS.QX");
         return 0;
       },
       6, "", "<command line>"},
      {"out of memory", []() -> int { throw std::bad_alloc(); }, kOutOfMemory, "", ""},
      {"anything else", []() -> int { throw std::logic_error("x"); }, kInternalError, "", ""},
      {"not even an exception", []() -> int { throw 3; }, kInternalError, "", ""},
  };
  for (const auto& c : cases) {
    int trapped = 0;
    // Both start as a word that no case expects, so an expected empty string can only come from
    // the trap having run.
    std::string path = "none", file_name = "none";
    // The trap's own result becomes the status of the run: number 61 has to come back as 161.
    int status = run_with_error_trap(c.body, [&](const Failure& f) {
      trapped = f.number;
      path = f.failed_path;
      file_name = f.file_name;
      return 100 + f.number;
    });
    EXPECT_EQ(trapped, c.number) << c.row;
    EXPECT_EQ(path, c.path) << c.row;
    EXPECT_EQ(file_name, c.file_name) << c.row;
    EXPECT_EQ(status, 100 + c.number) << c.row;
  }
}

TEST(ErrorTrap, RunThatEndsNormallyKeepsItsStatusAndNeverTraps) {
  bool trapped = false;
  EXPECT_EQ(run_with_error_trap([] { return 90; }, [&](const Failure&) { return trapped = true, 1; }), 90);
  EXPECT_FALSE(trapped);
  // A run ended early (a refused lock, a quit) gives its status past the trap.
  for (int status : {0, 92, 93}) {
    // RunEnds is thrown like a failure but must be told apart from one before the catch for
    // unknown exceptions, which would turn it into kInternalError. A status of 0 has to pass this
    // way as well.
    EXPECT_EQ(
        run_with_error_trap([&]() -> int { throw RunEnds{status}; }, [&](const Failure&) { return trapped = true, 1; }),
        status);
    EXPECT_FALSE(trapped) << status;
  }
}

// One run of a program: the arguments answered before anything is drawn or
// the body runs, the cursor saved for the body, the lock's refusal ending
// the run with the screen put right.
TEST(ProgramRun, ArgumentsAreAnsweredWithoutWorkingAndARealRunGetsTheSavedCursor) {
  const ProgramText text{"prog", "Prog V1", "Usage: prog\n"};
  struct Row {
    const char* tail;
    int status;
    bool body_runs;
    std::string out, err;
  } rows[] = {
      {"--help", 0, false, "Usage: prog\n", ""},
      {"-x", kWrongUseStatus, false, "", "prog: unknown option -x\nUsage: prog\n"},
      {"UD", 7, true, "", ""},
  };
  for (const Row& row : rows) {
    test::MemoryFileSystem fs;
    // Row 24 is used so that the body can be seen to get the saved position, {25, 3}, and not the
    // raw cursor.
    VirtualScreen screen({24, 3});
    test::FixedClock clock;
    std::ostringstream out, err;
    ProgramContext ctx{fs, screen, clock, [](const std::string&) { return std::nullopt; }, row.tail, out, nullptr, err};
    bool ran = false;
    Position given{0, 0};
    int status = run_program(
        text, ctx,
        [&](const Position& saved) {
          ran = true;
          given = saved;
          return 7;
        },
        [](const Failure&) { return 1; });
    EXPECT_EQ(status, row.status) << row.tail;
    EXPECT_EQ(ran, row.body_runs) << row.tail;
    // When the body did not run, the position still holds its starting {0, 0} and says nothing.
    if (ran) {
      EXPECT_EQ(given, (Position{25, 3})) << row.tail;
    }
    EXPECT_EQ(out.str(), row.out) << row.tail;
    EXPECT_EQ(err.str(), row.err) << row.tail;
    // This holds for the real run too: its body draws nothing, so a write here could only come
    // from run_program itself.
    EXPECT_TRUE(screen.writes().empty()) << row.tail;
  }
}

TEST(ProgramRun, RefusedLockPutsTheScreenRightAndEndsTheRunWithItsStatus) {
  for (bool refuse : {false, true}) {
    test::MemoryFileSystem fs;
    VirtualScreen screen({5, 1});
    test::FixedClock clock;
    std::ostringstream out;
    test::FakeStationLock lock;
    lock.refuse = refuse;
    ProgramContext ctx{fs, screen, clock, [](const std::string&) { return std::nullopt; }, "", out, &lock};
    bool put_right = false;
    int status = run_program(
        ProgramText{"prog", "", ""}, ctx,
        [&](const Position& saved) {
          // The cursor is moved off its start so that putting it back shows: a refusal ends at {5,
          // 1}, a granted lock leaves {10, 10}.
          screen.move_to(10, 10);
          // On refusal this call does not return to the body. The run then ends with
          // kStationLockBusyStatus, neither the body's 0 nor the trap's 1, and the callback runs
          // in that case only.
          take_station_lock(ctx, "DATA\\HLOOKUP.QX", saved, [&] { put_right = true; });
          return 0;
        },
        [](const Failure&) { return 1; });
    EXPECT_EQ(lock.taken, std::vector<std::string>{"DATA\\HLOOKUP.QX"}) << refuse;
    EXPECT_EQ(status, refuse ? kStationLockBusyStatus : 0) << refuse;
    EXPECT_EQ(put_right, refuse);
    EXPECT_EQ(screen.cursor(), refuse ? (Position{5, 1}) : (Position{10, 10})) << refuse;
  }
}

// The one reading of a wait from the environment: whole seconds with blanks
// around them, capped; anything else leaves the caller's default.
TEST(EnvironmentWait, WholeSecondsWithBlanksCappedOtherwiseNothing) {
  // Blanks are spaces and tabs; a newline is not one. Signs are refused even in "+5" and "-0",
  // while a plain 0 is a real value, distinct from unset. The cap applies to numbers that can be
  // read: 999 gives 100, but twenty nines, too large for 64 bits, give nothing.
  struct Row {
    std::optional<std::string> value;
    std::optional<long long> seconds;
  } rows[] = {{std::nullopt, std::nullopt},
              {"", std::nullopt},
              {"0", 0},
              {" 7", 7},
              {"12 \t", 12},
              {"abc", std::nullopt},
              {"-3", std::nullopt},
              {"2.5", std::nullopt},
              {"999", 100},
              {"99999999999999999999", std::nullopt},
              {"+5", std::nullopt},
              {"-0", std::nullopt},
              {"\t4\t", 4},
              {"\n5", std::nullopt},
              {" \t ", std::nullopt},
              {"1 2", std::nullopt},
              {"0x10", std::nullopt}};
  for (const Row& row : rows) {
    // Answers to the one name only, so a lookup under any other name would find nothing and fail
    // the rows that expect a number.
    Environment env = [&](const std::string& name) -> std::optional<std::string> {
      return name == "SOME_WAIT" ? row.value : std::nullopt;
    };
    auto got = seconds_from_environment(env, "SOME_WAIT", std::chrono::seconds(100));
    EXPECT_EQ(got.has_value(), row.seconds.has_value()) << (row.value ? *row.value : "unset");
    // EXPECT_EQ lets the test go on after a mismatch, so both are checked again before either is
    // dereferenced.
    if (got && row.seconds) {
      EXPECT_EQ(got->count(), *row.seconds) << *row.value;
    }
  }
}

// A program's own long option is its to answer, in any case; help and
// version win over it, and a mistyped one is still an unknown option.
TEST(ArgumentUse, OwnOptionIsTheProgramsAndNoOtherWordIs) {
  // A wrong option beats the program's own: "--check -x" is wrong use, not the check. The own
  // option counts wherever it stands among plain words, as in "UD --check O", and plain words
  // alone mean a normal run.
  const struct {
    const char* tail;
    ArgumentUse use;
  } rows[] = {
      {"--check", ArgumentUse::own_option},        {"--CHECK", ArgumentUse::own_option},
      {"UD --check O", ArgumentUse::own_option},   {"--check --help", ArgumentUse::help},
      {"--version --check", ArgumentUse::version}, {"--chek", ArgumentUse::wrong_use},
      {"--check -x", ArgumentUse::wrong_use},      {"UD O", ArgumentUse::run},
  };
  for (const auto& r : rows) EXPECT_EQ(argument_use(r.tail, "--check"), r.use) << r.tail;
  // Without an own option the word is unknown.
  EXPECT_EQ(argument_use("--check"), ArgumentUse::wrong_use);
}

}  // namespace
}  // namespace hl
