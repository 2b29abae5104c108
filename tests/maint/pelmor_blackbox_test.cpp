// pelmor as a sysop and an outside tester see it: the dialogs on the 80 by
// 25 screen, the files a run leaves, the exit status and the error report,
// checked byte for byte through the in-process entry and the real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "maint/pelmor.h"
#include "maint/session.h"
#include "tests/support/environment.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/station.h"
#include "tests/support/virtual_screen.h"

namespace hl::maint {
namespace {

using hl::test::crlf;
using hl::test::FaultyFileSystem;
using hl::test::FixedClock;
using hl::test::RunResult;
using hl::test::ScopedChdir;
using hl::test::Station;
using hl::test::VirtualScreen;

// The text is 40 characters and the blanks bring it to 60. row_with pads the remaining 20 when a
// whole row is compared.
const std::string kStatusLine = "SRV>:Pelmor V2.13B Processing Hlookup.qx" + std::string(20, ' ');

// text placed at col on an otherwise blank 80-column row.
std::string row_with(int col, const std::string& text) {
  // Columns count from 1, so col 10 puts nine blanks in front of the text. The resize both pads a
  // short row and cuts text that would run past column 80.
  std::string r = std::string(col - 1, ' ') + text;
  r.resize(80, ' ');
  return r;
}

// The reject summary is 47 characters plus 40 blanks, 87 in all, so it has to be cut before it can
// match a row. A string shorter than 79 comes back whole.
std::string first79(const std::string& s) { return s.substr(0, 79); }

// What the duplicate pass leaves of a line: no blanks at either end.
std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  // A line of blanks only has no first character to start from, and substr would throw on npos, so
  // it becomes an empty string here.
  if (b == std::string::npos) return "";
  // Both ends are inclusive positions, hence the + 1: for " AB " the first is 1 and the last is 2,
  // which gives a length of 2. Only blanks are cut; a tab stays.
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The lines sorted by bytes, each reduced as the duplicate pass writes it.
std::string sorted_crlf(std::vector<std::string> lines) {
  // Trimming comes before the sort, so that the order is that of the lines as they are finally
  // written. Duplicates are not dropped here; a test that expects some to go must leave them out
  // of its list.
  for (auto& l : lines) l = trimmed(l);
  // std::string compares its characters as unsigned bytes, so a byte such as C4 comes after the
  // letters, as BytesAbove127SortAfterLetters requires of the program.
  std::sort(lines.begin(), lines.end());
  return crlf(lines);
}

// A screen that keeps a picture of itself each time the program waits for
// a key or a typed line, so each dialog can be read as the sysop saw it.
class WatchedScreen : public VirtualScreen {
 public:
  // A Shot holds copies, not references, so what the program draws later does not change it. Two
  // shots can be compared to see what a single answer altered on the screen.
  struct Shot {
    std::vector<std::string> rows;  // rows[1..25]
    Position cursor;
    // The difference between two shots tells whether the screen was cleared between them: equal
    // counts mean that the dialog stayed as it was.
    int clears = 0;
    int foreground = 0, background = 0;
    // Tells a wait for a typed line from a wait for a single key, since both kinds go into the
    // same list in the order in which they happened.
    bool for_line = false;
    const std::string& row(int r) const { return rows[r]; }
  };
  using VirtualScreen::VirtualScreen;
  int read_key() override {
    // The picture is taken before the key is fetched, so it shows the question without the effect
    // of its answer. A wait that finds no key left is recorded as well.
    shoot(false);
    return VirtualScreen::read_key();
  }
  std::optional<std::string> read_line() override {
    shoot(true);
    return VirtualScreen::read_line();
  }
  // One entry for each wait, so an index is the number of answers asked for before it. With two
  // Enters, a date mode and a purge answer, shots[4] is the fifth wait.
  std::vector<Shot> shots;

 private:
  void shoot(bool for_line) {
    Shot s;
    // An unused entry at index 0 lets row(r) use the screen's own row numbers from 1 to 25 without
    // an offset.
    s.rows.push_back("");
    for (int r = 1; r <= 25; ++r) s.rows.push_back(row(r));
    s.cursor = cursor();
    s.clears = clears();
    s.foreground = foreground();
    s.background = background();
    s.for_line = for_line;
    shots.push_back(std::move(s));
  }
};

// The fault-injecting file system that also keeps each bucket file as the
// sort found it, and the order in which the buckets were sorted.
class WatchedFiles : public FaultyFileSystem {
 public:
  // The base class and this class both refer to the same real file system. The object does not own
  // it, so it must outlive this one; Bench declares real before fs for that reason.
  explicit WatchedFiles(FileSystem& real) : FaultyFileSystem(real), real_(real) {}
  std::string read_at(const std::string& path, long long offset, std::size_t count) override {
    // Five characters are one key character plus .HLF. This leaves out the sort test file 1A.HLF,
    // and also a bucket with a directory in front, so buckets are recorded only for runs in the
    // current directory.
    bool bucket = path.size() == 5 && wildcard_match("?.HLF", path);
    // Only the read at the start of a bucket counts, so a bucket fetched in several pieces is
    // listed once. The entry is made before the base class is called, so a read that is set to
    // fail is listed too.
    if (bucket && offset == 0) {
      sorted_buckets.push_back(path);
      // The copy is taken through the real file system, around the fault injection, and before the
      // sort gets its first bytes. It therefore shows the lines in the order in which they were
      // split.
      bucket_contents[path] = real_.read_all(path);
    }
    return FaultyFileSystem::read_at(path, offset, count);
  }
  std::vector<std::string> sorted_buckets;
  std::map<std::string, std::string> bucket_contents;

 private:
  FileSystem& real_;
};

// One pelmor run in process on a station folder of its own.
struct Bench {
  // The start position matters for the end of a run: a cursor that began on row 24 is left on row
  // 25 in the same column, and one on row 7 goes back to row 7.
  explicit Bench(Position start = {1, 1}) : screen(start) {}

  int run(const std::string& tail) {
    // The program opens names such as HLOOKUP.QX relative to the current directory, so the station
    // folder has to be current for the whole call. The current directory belongs to the process,
    // so two benches must not run at the same time.
    ScopedChdir cd(st.dir());
    // Everything the run touches comes from this bench. Settings such as env, the clock date and
    // the faults have to be in place before run is called.
    PelmorContext ctx{fs, screen, clock,
                      hl::test::environment_of(env),
                      tail, out};
    return run_pelmor(ctx);
  }
  // The letter A in the tail selects automatic mode, which asks nothing, so no keys have to be
  // queued.
  int run_auto() { return run("A"); }
  // An interactive run fed with keys, then typed lines, as the run asks.
  int run_keys(const std::string& keys, const std::vector<std::string>& lines = {}) {
    screen.push_keys(keys);
    for (const auto& l : lines) screen.push_line(l);
    return run("");
  }
  void write_lookup(const std::vector<std::string>& lines) { st.write("HLOOKUP.QX", crlf(lines)); }
  // Lists what is left of the work files, in the station folder itself or in the given folder
  // below it. An empty result means that the clean-up was complete.
  std::vector<std::string> work_files(const std::string& subdir = "") const {
    std::vector<std::string> r;
    for (const auto& f : st.files(subdir))
      if (wildcard_match("*.HLF", f)) r.push_back(f);
    return r;
  }
  // The shot taken at the n-th wait for input that shows text somewhere.
  const WatchedScreen::Shot* shot_showing(const std::string& text, int n = 0) const {
    // With n left at 0 this gives the first shot that holds the text. The result is nullptr if
    // there is none, so callers assert on it first, and it points into screen.shots, so it is
    // valid only until another shot is added.
    for (const auto& s : screen.shots)
      for (int r = 1; r <= 25; ++r)
        if (s.row(r).find(text) != std::string::npos && n-- == 0) return &s;
    return nullptr;
  }

  Station st;
  WatchedScreen screen;
  FixedClock clock{{2026, 12, 23, 10, 30, 0}};  // today's stamp 261223
  // Members are built in the order of declaration, and fs takes a reference to real, so real has
  // to stay above it.
  PosixFileSystem real;
  WatchedFiles fs{real};
  std::map<std::string, std::string> env;
  std::ostringstream out;
};

// Keys that take the dialogs to processing: default work directory, the
// default input file, the date mode given, no purge.
std::string keys_for_mode(char mode) { return std::string("\r\r") + mode + "N"; }

// The lines are out of order on purpose, with N before K, so a sorted result cannot be mistaken
// for the untouched input. Both pass the line rules, so they cause no PELMOR.REJ.
const std::vector<std::string> kSmallLookup = {
    "N0XYZ       .#ABC.XX.USA.NA 940512",
    "K1AB        .#B.ST.USA.NA 950101",
};

// ---------------------------------------------------------------------------
// Start-up and automatic mode

TEST(BlackboxStartup, AnyTailHoldingTheLetterAMeansAutomaticMode) {
  // Lower case, a letter in the middle and a letter after a blank are all covered: the tail is
  // searched for the letter and is not compared as a whole.
  for (const char* tail : {"A", "a", "/A", "XAY", "b a"}) {
    SCOPED_TRACE(tail);
    Bench b;
    b.write_lookup(kSmallLookup);
    EXPECT_EQ(b.run(tail), 0);
    // The status line survives to the end only because there is no reject file; otherwise the
    // summary takes its place on row 24.
    EXPECT_EQ(b.screen.row(24), row_with(1, kStatusLine));
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(b.screen.row_trimmed(r), "") << "row " << r;
    EXPECT_EQ(b.screen.keys_read(), 0);
    // Automatic mode puts the sorted lines under the input name itself, whereas an interactive run
    // leaves them in HLOOKUP.NEW.
    EXPECT_EQ(b.st.read("HLOOKUP.QX"), sorted_crlf(kSmallLookup));
  }
}

TEST(BlackboxStartup, TailWithoutTheLetterAAsksTheDialogs) {
  for (const char* tail : {"", "B", "XYZ", "/Q"}) {
    SCOPED_TRACE(tail);
    Bench b;
    b.write_lookup(kSmallLookup);
    // The single Q answers the first question, which is enough to show that the dialogs were
    // entered, and the run ends before it writes anything.
    b.screen.push_keys("Q");
    EXPECT_EQ(b.run(tail), 0);
    ASSERT_FALSE(b.screen.shots.empty());
    // Without TEMP the question is on row 16; with TEMP the two extra lines push it down to row
    // 18.
    EXPECT_NE(b.screen.shots[0].row(16).find("The <D>efault <T>emporary <A>nother directory or <Q>uit ? "),
              std::string::npos);
    EXPECT_EQ(b.st.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
  }
}

TEST(BlackboxStartup, AutomaticModeIgnoresTempAndWorksInTheCurrentDirectory) {
  Bench b;
  b.st.make_dir("TMPW");
  b.env["TEMP"] = b.st.path("TMPW") + "/";
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_auto(), 0);
  // The log names the sort test file without a directory, which shows that TEMP was not used even
  // though it points to a folder that exists.
  EXPECT_TRUE(b.fs.logged("open_writer 1A.HLF"));
  EXPECT_EQ(b.fs.sorted_buckets, (std::vector<std::string>{"K.HLF", "N.HLF"}));
  EXPECT_TRUE(b.st.files("TMPW").empty());
  EXPECT_EQ(b.st.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
}

// ---------------------------------------------------------------------------
// Dialog 1: work directory

std::vector<std::string> dialog1_rows(const std::string& temp) {
  // Each entry starts as a blank row, so a comparison with these rows also catches stray text
  // where nothing should be. Entry 0 is unused.
  std::vector<std::string> rows(26, row_with(1, ""));
  rows[2] = row_with(13, "Pelmor V2.13B ");
  rows[4] = row_with(10, "  The process may be speeded up by the use of a Ram-Drive");
  rows[5] = row_with(10, "The output of this program will be a file called Hlookup.new");
  rows[6] = row_with(10, "and will appear in the directory you select, temporary files");
  rows[7] = row_with(10, "*.HLF will be created & sorted in this directory as well");
  rows[8] = row_with(10, "Make sure you copy Hlookup.new to the proper Filename.ext as");
  rows[9] = row_with(10, "shown for your Hlookup.qx in Parms.qx when completed");
  // r is the row above the note. Without TEMP it is 12, which puts the note on 13 and the question
  // on 15 and 16. With TEMP it becomes 14, and the same lines move to 15, 17 and 18.
  int r = 12;
  if (!temp.empty()) {
    rows[12] = row_with(10, "A temporary directory has been detected in your enviornment");
    rows[13] = row_with(10, "This directory " + temp + " will be used if selected below");
    r = 14;
  }
  rows[r + 1] = row_with(5, "NOTE ! All files with an extension of .HLF will be altered or destroyed");
  rows[r + 3] = row_with(10, "       Do you wish to have the files created in");
  rows[r + 4] = row_with(10, "The <D>efault <T>emporary <A>nother directory or <Q>uit ? ");
  return rows;
}

TEST(BlackboxDialogs, WorkDirectoryScreenWithAndWithoutTemp) {
  for (std::string temp : {std::string(""), std::string("/var/ramdrive/")}) {
    SCOPED_TRACE(temp);
    Bench b;
    if (!temp.empty()) b.env["TEMP"] = temp;
    b.screen.push_keys("Q");
    EXPECT_EQ(b.run(""), 0);
    ASSERT_GE(b.screen.shots.size(), 1u);
    const auto& shot = b.screen.shots[0];
    EXPECT_FALSE(shot.for_line);
    auto expected = dialog1_rows(temp);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(shot.row(r), expected[r]) << "row " << r;
    EXPECT_EQ(shot.foreground, 14);
    EXPECT_EQ(shot.background, 9);
  }
}

TEST(BlackboxDialogs, WrongKeyAtWorkDirectoryRedrawsTheWholeScreen) {
  Bench b;
  // Two wrong keys and then the quit make three waits, and each of them must show the full dialog.
  b.screen.push_keys("X?Q");
  EXPECT_EQ(b.run(""), 0);
  ASSERT_EQ(b.screen.shots.size(), 3u);
  auto expected = dialog1_rows("");
  for (int i = 0; i < 3; ++i)
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(b.screen.shots[i].row(r), expected[r]) << "shot " << i << " row " << r;
  // Each wrong key costs exactly one clear, so the dialog is drawn afresh. The later dialogs
  // differ: there a wrong key leaves the screen alone.
  EXPECT_EQ(b.screen.shots[1].clears, b.screen.shots[0].clears + 1);
  EXPECT_EQ(b.screen.shots[2].clears, b.screen.shots[1].clears + 1);
}

// The work directory a run used, as its sort test and its closing message show it.
TEST(BlackboxDialogs, WorkDirectoryAnswerWithRelativeTempNamesTheFolderInCommandsAndMessage) {
  struct Case {
    const char* name;
    bool temp;
    std::string keys;
    std::vector<std::string> lines;
    std::string work_dir;  // as the command lines carry it
  };
  // A relative path keeps the names in the log and in the closing message short and predictable,
  // since they carry it exactly as it was given.
  const std::string temp = "TMPW/";
  // Only T with TEMP set leads to the temporary directory. D and Enter stay in the current one
  // even when TEMP is set, and T without TEMP falls back to it.
  const std::vector<Case> cases = {
      {"D without TEMP", false, "D", {}, ""},
      {"Enter without TEMP", false, "\r", {}, ""},
      {"T without TEMP", false, "T", {}, ""},
      {"D with TEMP", true, "D", {}, ""},
      {"lower-case d with TEMP", true, "d", {}, ""},
      {"Enter with TEMP", true, "\r", {}, ""},
      {"T with TEMP", true, "T", {}, temp},
      {"lower-case t with TEMP", true, "t", {}, temp},
      {"A typed", true, "A", {"WORK\\"}, "WORK\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.st.make_dir("TMPW");
    b.st.make_dir("WORK");
    if (c.temp) b.env["TEMP"] = temp;
    b.write_lookup(kSmallLookup);
    EXPECT_EQ(b.run_keys(c.keys + "\rIN", c.lines), 0);
    EXPECT_TRUE(b.fs.logged("open_writer " + c.work_dir + "1A.HLF"));
    std::string folder = c.work_dir.empty() ? "" : c.work_dir.substr(0, c.work_dir.size() - 1);
    std::string new_path = folder.empty() ? "HLOOKUP.NEW" : folder + "/HLOOKUP.NEW";
    EXPECT_EQ(b.st.read(new_path), sorted_crlf(kSmallLookup));
    // For the current directory the message names the full folder path instead, which
    // InteractiveSummaryAndClosingMessages checks.
    if (!c.work_dir.empty()) {
      EXPECT_TRUE(b.screen.wrote("New Hlookup file is now " + c.work_dir + "HLOOKUP.NEW "));
    }
    // Interactive mode leaves the H-lookup file itself alone.
    EXPECT_EQ(b.st.read("HLOOKUP.QX"), crlf(kSmallLookup));
  }
}

TEST(BlackboxDialogs, AnotherDirectoryIsAskedBelowTheQuestion) {
  Bench b;
  b.st.make_dir("WORK");
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys("A\rIN", {"WORK\\"}), 0);
  ASSERT_GE(b.screen.shots.size(), 2u);
  // shots[0] is the directory question and shots[1] the wait for the typed path. The question
  // ended on row 16, so the request follows on 17 and the typing starts on 18.
  const auto& entry = b.screen.shots[1];
  EXPECT_TRUE(entry.for_line);
  EXPECT_EQ(entry.row(17), row_with(10, "What is the Full path & directory you wish to use ?  end with \\"));
  EXPECT_EQ(entry.cursor, (Position{18, 10}));
}

TEST(BlackboxDialogs, TempWithoutSeparatorStillPutsWorkFilesInsideIt) {
  Bench b;
  b.st.make_dir("TMPW");
  // With no separator at the end, simply joining the names would give TMPWHLOOKUP.NEW beside the
  // folder. The two checks on the result tell these outcomes apart.
  b.env["TEMP"] = "TMPW";
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys("T\rIN"), 0);
  EXPECT_EQ(b.st.read("TMPW/HLOOKUP.NEW"), sorted_crlf(kSmallLookup));
  EXPECT_FALSE(b.st.exists("TMPWHLOOKUP.NEW"));
  EXPECT_TRUE(b.work_files("TMPW").empty());
}

// ---------------------------------------------------------------------------
// Dialog 2: input file

TEST(BlackboxDialogs, InputFileQuestionContinuesOnTheSameScreen) {
  Bench b;
  b.write_lookup(kSmallLookup);
  // D goes on to the second dialog, X is the wrong key there and Enter takes the usual input file.
  // The second dialog is therefore seen in shots[1] and again in shots[2].
  EXPECT_EQ(b.run_keys("DX\rIN"), 0);
  ASSERT_GE(b.screen.shots.size(), 3u);
  const auto& d2 = b.screen.shots[1];
  auto d1 = dialog1_rows("");
  // The first 16 rows must be those of the first dialog, because the second one is written below
  // it without a clear.
  for (int r = 1; r <= 16; ++r) EXPECT_EQ(d2.row(r), d1[r]) << "row " << r;
  EXPECT_EQ(d2.row(17), row_with(1, ""));
  EXPECT_EQ(d2.row(18), row_with(10, "Do you wish to input a Filename.ext other than Hlookup.qx or is it"));
  EXPECT_EQ(d2.row(19), row_with(10, "in a Path other than the default directory ? <Y>es <N>o <Q>uit ?"));
  // A wrong key is not accepted and nothing is redrawn.
  const auto& again = b.screen.shots[2];
  EXPECT_EQ(again.clears, d2.clears);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(again.row(r), d2.row(r)) << "row " << r;
}

TEST(BlackboxDialogs, AnotherInputFileIsReadAndNamedInTheClosingMessage) {
  Bench b;
  b.st.write("DATA/MY.QX", crlf(kSmallLookup));
  EXPECT_EQ(b.run_keys("DYIN", {"DATA\\MY.QX"}), 0);
  const auto* entry = b.shot_showing("What is the Full path & Filename.ext you wish to use ? ");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->for_line);
  EXPECT_EQ(entry->row(20), row_with(10, "What is the Full path & Filename.ext you wish to use ? "));
  EXPECT_EQ(entry->cursor, (Position{21, 10}));
  // The output name does not follow the input name: DATA\MY.QX still gives HLOOKUP.NEW in the work
  // directory, and the input file is left as it was.
  EXPECT_EQ(b.st.read("HLOOKUP.NEW"), sorted_crlf(kSmallLookup));
  EXPECT_EQ(b.st.read("DATA/MY.QX"), crlf(kSmallLookup));
  // The message repeats the name as it was typed, with the backslash, and not as the file system
  // spells it.
  EXPECT_TRUE(b.screen.wrote("Be sure to replace your present DATA\\MY.QX file with it now !"));
}

// ---------------------------------------------------------------------------
// Dialog 3: date mode, and dialog 4: purge

std::vector<std::string> dialog3_rows() {
  // The date dialog starts on a cleared screen, so nothing of the first two dialogs may remain in
  // the rows left blank here.
  std::vector<std::string> rows(26, row_with(1, ""));
  rows[5] = row_with(1, "    The following date parameters only refer to dates added by the Veskel");
  rows[7] = row_with(1, "   " + std::string(71, '-'));
  rows[9] = row_with(1, "   How do you wish Pelmor to handle dates:");
  rows[11] = row_with(1, "   <U>pdate any undated files with todays date ?  < DEFAULT >");
  rows[13] = row_with(1, "   <T>odays date on each file ?");
  rows[15] = row_with(1, "   <I>gnore dates completly ?");
  rows[17] = row_with(1, "   <R>emove all dates on all files ?");
  rows[19] = row_with(1, "   <Q>uit Pelmor at this time ?");
  rows[20] = row_with(1, "             <U>pdate <T>oday <I>gnore <R>emove <Q>uit ?");
  return rows;
}

TEST(BlackboxDialogs, DateModeScreenAndWrongKeyIgnored) {
  Bench b;
  // Two Enters lead to the date dialog, X is refused there and Q ends the run. Waits 2 and 3 must
  // show the same picture with no clear between them.
  b.screen.push_keys("\r\rXQ");
  EXPECT_EQ(b.run(""), 0);
  ASSERT_EQ(b.screen.shots.size(), 4u);
  auto expected = dialog3_rows();
  for (int i : {2, 3})
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(b.screen.shots[i].row(r), expected[r]) << "shot " << i << " row " << r;
  EXPECT_EQ(b.screen.shots[3].clears, b.screen.shots[2].clears);
}

TEST(BlackboxDialogs, DateModeConfirmationAndPurgeQuestion) {
  struct Case {
    std::string key;
    std::string confirmation;
  };
  // Enter must give the same confirmation as U, and the lower-case t must work as T. The date in
  // the T text comes from the bench's fixed clock.
  for (const auto& c : std::vector<Case>{{"U", "All previously undated files will contain todays date"},
                                         {"\r", "All previously undated files will contain todays date"},
                                         {"t", "All files will contain this date 261223"},
                                         {"I", "Dates ( if they exist ) will be ignored"},
                                         {"R", "All Veskel dates will be removed"}}) {
    SCOPED_TRACE(c.key);
    Bench b;
    // X is a wrong answer to the purge question and Q leaves it, so shots 3 and 4 both show the
    // confirmation with that question.
    b.screen.push_keys("\r\r" + c.key + "XQ");
    EXPECT_EQ(b.run(""), 0);
    ASSERT_EQ(b.screen.shots.size(), 5u);
    for (int i : {3, 4}) {
      const auto& s = b.screen.shots[i];
      std::vector<std::string> expected(26, row_with(1, ""));
      expected[10] = row_with(10, c.confirmation);
      expected[12] = row_with(1, " Do you wish to remove files that have not been updated since a certain date ?");
      expected[14] = row_with(1, "      Only files containing Veskel dates will be affected by this process");
      expected[16] = row_with(1, "                             <Y>es <N>o <Q>uit");
      for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.row(r), expected[r]) << "shot " << i << " row " << r;
    }
    EXPECT_EQ(b.screen.shots[4].clears, b.screen.shots[3].clears);
    EXPECT_EQ(b.screen.foreground(), 14);
    EXPECT_EQ(b.screen.background(), 9);
  }
}

TEST(BlackboxDialogs, PurgeDateEntryScreen) {
  Bench b;
  b.write_lookup(kSmallLookup);
  // The waits are the work directory, the input file, the date mode, the purge question, the typed
  // date and the delete question, which makes shots[4] the entry and shots[5] the confirmation.
  EXPECT_EQ(b.run_keys("\r\rUYQ", {"940512"}), 0);
  ASSERT_EQ(b.screen.shots.size(), 6u);
  const auto& entry = b.screen.shots[4];
  EXPECT_TRUE(entry.for_line);
  EXPECT_EQ(entry.row(17), row_with(1, ""));
  EXPECT_EQ(entry.row(18), row_with(1, "   Enter the date you wish to use, files earlier than this will be deleted"));
  EXPECT_EQ(entry.row(19), row_with(1, "          Use the format YRMODA as in 940512 for May 12, 1994"));
  EXPECT_EQ(entry.row(20), row_with(1, ""));
  EXPECT_EQ(entry.cursor, (Position{21, 20}));
  const auto& ask = b.screen.shots[5];
  EXPECT_FALSE(ask.for_line);
  // The typed date is still on the screen when the delete question appears on the row below it.
  EXPECT_EQ(ask.row(21), row_with(20, "940512"));
  EXPECT_EQ(ask.row(22), row_with(10, " Delete all files before 940512 <Y>es  <N>o  <Q>uit ?"));
  EXPECT_EQ(b.st.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
}

TEST(BlackboxDialogs, PurgeDateAcceptedOrRefused) {
  struct Case {
    std::string typed;
    bool accepted;
    // Most cases run on this day. A case that gives its own day moves the upper limit, since a
    // purge date later than today is refused.
    DateTime today = {2026, 12, 23};
  };
  // Accepted dates run from 1 January 1981 to today, with 81 to 99 read as 19xx and low years as
  // 20xx. Blanks inside the number and text after it do not matter, and a fraction is rounded:
  // 940512.4 gives 12 May but 940531.5 gives day 32. 512 is read as 000512. 000229 exists because
  // 2000 was a leap year; 010229 does not.
  const std::vector<Case> cases = {
      {"810101", true},
      {"810100", false},
      {"800101", false},
      {"801231", false},
      {"261223", true},  // today
      {"261224", false},
      {"270101", false},
      {"940512XYZ", true},
      {"94 05 12", true},
      {"  940512  ", true},
      {"940512.4", true},
      {"940531.5", false},  // rounds to 940532
      {"q", false},
      {"", false},
      {"-940512", false},
      {"9999999999", false},
      {"991231", true},
      {"000101", true},
      {"000229", true},
      {"010229", false},
      {"991232", false},
      {"941301", false},
      {"512", true},  // 12 May 2000
      {"941231", true, {1994, 12, 31}},
      {"950101", false, {1994, 12, 31}},
      {"810101", true, {1999, 12, 31}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("typed '" + c.typed + "'");
    Bench b;
    // The day has to be set before the run, because the limit for the typed date depends on it.
    b.clock.set(c.today);
    b.write_lookup(kSmallLookup);
    b.screen.push_keys("\r\rUY");
    b.screen.push_line(c.typed);
    // An accepted date leads to the delete question, which reads a key. A refused one leads back
    // to the entry, which reads a line. The Q is queued where it will be asked for.
    if (c.accepted) {
      b.screen.push_keys("Q");
    } else {
      b.screen.push_line("Q");
    }
    EXPECT_EQ(b.run(""), 0);
    // The question quotes the typed text unchanged, for example with the XYZ of 940512XYZ or the
    // blanks around a date, and not the date it was read as.
    std::string question = " Delete all files before " + c.typed + " <Y>es  <N>o  <Q>uit ?";
    EXPECT_EQ(b.screen.wrote(question), c.accepted);
    EXPECT_EQ(b.screen.bells(), c.accepted ? 0 : 1);
    // Both queues must be empty at the end. This shows that the run took the expected path and did
    // not stop early or ask once more.
    EXPECT_EQ(b.screen.lines_left(), 0u);
    EXPECT_EQ(b.screen.keys_left(), 0u);
    EXPECT_EQ(b.st.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
  }
}

TEST(BlackboxDialogs, RefusedPurgeDateClearsTheRowBelowAndAsksAgain) {
  Bench b;
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys("\r\rUY", {"800101", "Q"}), 0);
  ASSERT_EQ(b.screen.shots.size(), 6u);
  // shots[4] is the first entry and shots[5] the second. The cursor must be back at row 21, column
  // 20, just as for the first try.
  const auto& again = b.screen.shots[5];
  EXPECT_TRUE(again.for_line);
  EXPECT_EQ(again.cursor, (Position{21, 20}));
  EXPECT_EQ(again.row(20), row_with(1, ""));
  EXPECT_EQ(again.row(22), row_with(1, ""));
  EXPECT_EQ(b.screen.bells(), 1);
}

TEST(BlackboxDialogs, FourthRefusedPurgeDateQuits) {
  Bench b(Position{24, 7});
  b.write_lookup(kSmallLookup);
  // A small q is refused like any other text; only the capital Q quits at this entry. The empty
  // line and the month 99 make the third and fourth refusals.
  EXPECT_EQ(b.run_keys("\r\rUY", {"1", "q", "", "999999", "940512"}), 0);
  // Three refusals ring the bell; the fourth ends the run without one.
  EXPECT_EQ(b.screen.bells(), 3);
  EXPECT_EQ(b.screen.lines_left(), 1u);  // the fifth entry is never read
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(b.screen.row_trimmed(r), "") << "row " << r;
  // The cursor began on row 24, so it is left one row lower in its own column.
  EXPECT_EQ(b.screen.cursor(), (Position{25, 7}));
  EXPECT_EQ(b.st.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
  EXPECT_EQ(b.st.read("HLOOKUP.QX"), crlf(kSmallLookup));
}

TEST(BlackboxDialogs, NoAtDeleteQuestionReturnsToTheEntryWithoutCountingARefusal) {
  // Three refusals and two answers "N": the run still goes on to the purge.
  Bench b;
  b.write_lookup({"K1AA .#B 941231", "K2AA .#B 950101"});
  b.screen.push_keys("\r\rIY");
  // Two refusals, then an accepted date answered with N, a third refusal, another N and a last
  // date confirmed with Enter. If the two N answers counted as well, there would be five and the
  // run would have quit at the fourth.
  b.screen.push_line("1");
  b.screen.push_line("2");
  b.screen.push_line("950101");
  b.screen.push_keys("N");
  b.screen.push_line("3");
  b.screen.push_line("950101");
  b.screen.push_keys("n");
  b.screen.push_line("950101");
  b.screen.push_keys("\r");
  EXPECT_EQ(b.run(""), 0);
  EXPECT_EQ(b.screen.bells(), 3);
  // After "N" the question is erased and the date is asked again.
  const auto& shots = b.screen.shots;
  auto question = std::find_if(shots.begin(), shots.end(), [](const WatchedScreen::Shot& s) {
    return s.row(22).find(" Delete all files before 950101 <Y>es  <N>o  <Q>uit ?") != std::string::npos;
  });
  ASSERT_NE(question, shots.end());
  // The iterator is advanced by one below, so there has to be a shot after the question; without
  // this check the access could go past the end.
  ASSERT_NE(question + 1, shots.end());
  EXPECT_TRUE((question + 1)->for_line);
  EXPECT_EQ((question + 1)->row(22).find("Delete"), std::string::npos);
  // A line dated exactly on the purge date stays. Only the one dated the day before, 941231, goes
  // to the reject file.
  EXPECT_EQ(b.st.read("HLOOKUP.NEW"), crlf({"K2AA .#B 950101"}));
  EXPECT_EQ(b.st.read("PELMOR.REJ"), crlf({"K1AA .#B 941231"}));
}

TEST(BlackboxDialogs, YesOrEnterAtDeleteQuestionPurges) {
  // The x stands for an unlisted key: at this question it confirms just as Y and Enter do. N goes
  // back to the entry and Q quits, as other tests show.
  for (const char* key : {"Y", "\r", "x"}) {
    SCOPED_TRACE(key);
    Bench b;
    b.write_lookup({"K1AA .#B 941231", "K2AA .#B 950101"});
    EXPECT_EQ(b.run_keys(std::string("\r\rIY") + key, {"950101"}), 0);
    EXPECT_EQ(b.st.read("HLOOKUP.NEW"), crlf({"K2AA .#B 950101"}));
    EXPECT_EQ(b.st.read("PELMOR.REJ"), crlf({"K1AA .#B 941231"}));
  }
}

TEST(BlackboxDialogs, QuitAtEveryPromptLeavesNoTrace) {
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> lines;
    int status;  // a quit is done; input that ran out is not
  };
  // The cases follow the order of the dialogs. The last four have no Q: their input simply stops
  // while a key or a line is wanted, and only the exit status tells them from a quit.
  const std::vector<Case> cases = {
      {"work directory", "Q", {}, 0},
      {"work directory lower case", "q", {}, 0},
      {"input file", "\rQ", {}, 0},
      {"date mode", "\r\rQ", {}, 0},
      {"purge", "\r\rUQ", {}, 0},
      {"purge date", "\r\rUY", {"Q"}, 0},
      {"delete question", "\r\rUYQ", {"940512"}, 0},
      {"keys run out at the input file", "\r", {}, kInputEndedStatus},
      {"keys run out at the purge", "\r\rT", {}, kInputEndedStatus},
      {"typed lines run out at the purge date", "\r\rUY", {}, kInputEndedStatus},
      {"typed lines run out at another directory", "A", {}, kInputEndedStatus},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b(Position{24, 5});
    b.write_lookup(kSmallLookup);
    // An old reject file must survive a quit too; it may be touched only after the dialogs are
    // through.
    b.st.write("PELMOR.REJ", "OLD\r\n");
    EXPECT_EQ(b.run_keys(c.keys, c.lines), c.status);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(b.screen.row_trimmed(r), "") << "row " << r;
    EXPECT_EQ(b.screen.cursor(), (Position{25, 5}));
    EXPECT_EQ(b.st.files(), (std::vector<std::string>{"HLOOKUP.QX", "PELMOR.REJ"}));
    EXPECT_EQ(b.st.read("HLOOKUP.QX"), crlf(kSmallLookup));
    EXPECT_EQ(b.st.read("PELMOR.REJ"), "OLD\r\n");
    // No file was opened for writing, so the run stopped even before the sort test made its
    // 1A.HLF.
    EXPECT_FALSE(b.fs.logged("open_writer"));
  }
}

TEST(BlackboxDialogs, CursorRowOtherThan24IsRestoredAsRead) {
  // Only row 24 is moved down by one at the end. A cursor that started elsewhere goes back to
  // exactly where it was.
  Bench b(Position{7, 30});
  b.screen.push_keys("Q");
  EXPECT_EQ(b.run(""), 0);
  EXPECT_EQ(b.screen.cursor(), (Position{7, 30}));
}

// ---------------------------------------------------------------------------
// Line validation

const std::string kKeeper = "Z9ZZ        .#OK.ST.USA.NA 941201";

TEST(BlackboxLines, FormAndCallSignTests) {
  struct Case {
    const char* name;
    std::string line;
    bool accepted;
  };
  // The position of the address dot counts from the first blank as 1: 19 blanks make it the 20th
  // character, which passes, and one more blank does not. K1A X.B has 7 characters and skips the
  // address test, while K1A X.BCDEF has 11 and fails it. The NUL case gives its length, 15,
  // because the string would otherwise end after K1.
  const std::vector<Case> cases = {
      {"no dot", "N0XYZ       #ABC 940101", false},
      {"comma in the address", "N0XYZ       .#ABC,XX 940101", false},
      {"comma in the location", "N0XYZ       .#ABC { A,B } 940101", false},
      {"longer than 10 without a blank", "N0XYZ.#ABC.XX", false},
      {"10 characters without a blank", "N0XYZ.#ABC", false},
      {"address not starting with a dot", "N0XYZ  X.#ABC 940101", false},
      {"dot as the 20th character from the blank", "N0XYZ" + std::string(19, ' ') + ".#ABC 940101", true},
      {"dot as the 21st character from the blank", "N0XYZ" + std::string(20, ' ') + ".#ABC 940101", false},
      {"short line skips the address test", "K1A X.B", true},
      {"11 characters, address without a dot", "K1A X.BCDEF", false},
      {"blanks only", "          ", false},
      {"SSID", "N0XYZ-1 .#ABC 940101", true},
      {"portable", "N0XYZ/P .#ABC 940101", true},
      {"digits only", "12345 .#ABC 940101", true},
      {"hyphen first", "-1 .#ABC 940101", true},
      {"hyphen last", "N0XYZ- .#ABC 940101", false},
      {"lower case", "n0xyz .#ABC 940101", false},
      {"colon", "N0XY:Z .#ABC 940101", false},
      {"at sign", "N0XY@Z .#ABC 940101", false},
      {"bracket", "N0XY[Z .#ABC 940101", false},
      {"tab", "N0\tXYZ .#ABC 940101", false},
      {"NUL", std::string("K1\0B .#X 940101", 15), false},
      {"code page byte", "N0X\xC4Z .#ABC 940101", false},
      {"no digit", "ABCDE .#ABC 940101", false},
      {"leading blank", " N0XYZ .#ABC 940101", false},
      {"seven characters", "N0XYZAB     .#ABC 940101", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.write_lookup({c.line, kKeeper});
    EXPECT_EQ(b.run_auto(), 0);
    if (c.accepted) {
      // An accepted line leaves no reject file at all, and so the status line stays on row 24.
      EXPECT_EQ(b.st.read("HLOOKUP.QX"), sorted_crlf({c.line, kKeeper}));
      EXPECT_FALSE(b.st.exists("PELMOR.REJ"));
      EXPECT_EQ(b.screen.row(24), row_with(1, kStatusLine));
    } else {
      EXPECT_EQ(b.st.read("HLOOKUP.QX"), crlf({kKeeper}));
      EXPECT_EQ(b.st.read("PELMOR.REJ"), crlf({c.line}));
      // The summary has replaced the status line. Only 79 columns are compared, since the
      // program's text does not fill the last one.
      EXPECT_EQ(b.screen.row(24).substr(0, 79),
                first79(" 1 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')));
    }
  }
}

TEST(BlackboxLines, SortTestAndRemovalAreShownAtRow12) {
  Bench b;
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys(keys_for_mode('I')), 0);
  std::vector<std::string> at_12_12;
  // Both texts go to the same place, so only the list of writes can show the first one. The blanks
  // at the end of the second cover what the longer first text would leave behind.
  for (const auto& w : b.screen.writes())
    if (w.at == Position{12, 12}) at_12_12.push_back(w.text);
  EXPECT_EQ(at_12_12, (std::vector<std::string>{"Checking for SORT capabilities", "Removing old Pelmor files           "}));
}

TEST(BlackboxLines, EmptyLineIsNeitherRejectedNorCounted) {
  Bench b;
  b.write_lookup({"K1AB .#X 941201", "", kKeeper});
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_FALSE(b.st.exists("PELMOR.REJ"));
  EXPECT_EQ(b.st.read("HLOOKUP.QX"), crlf({"K1AB .#X 941201", kKeeper}));
  // An empty line is dropped without a trace here: no reject file appears, so no summary replaces
  // the status line.
  EXPECT_EQ(b.screen.row(24), row_with(1, kStatusLine));
}

TEST(BlackboxLines, RejectsAreShownWithTheirTonesInInteractiveMode) {
  Bench b;
  // Each line meets another fate: no blank in the line, empty, a lower-case call sign, a date
  // before the purge date, and valid.
  b.write_lookup({"N0XYZ.#ABC.XX", "", "n0xyz .#A 940101", "K1AA .#B 891231", kKeeper});
  EXPECT_EQ(b.run_keys("\r\rIY\r", {"900101"}), 0);
  // The empty line is announced too, though neither written nor counted.
  EXPECT_EQ(b.screen.tones(), (std::vector<int>{2000, 2000, 10000, 10000}));
  EXPECT_TRUE(b.screen.wrote("Blank Line"));
  EXPECT_TRUE(b.screen.wrote("Rejected because of Date"));
  EXPECT_TRUE(b.screen.wrote("N0XYZ.#ABC.XX"));
  EXPECT_TRUE(b.screen.wrote("n0xyz .#A 940101"));
  EXPECT_EQ(b.st.read("PELMOR.REJ"), crlf({"N0XYZ.#ABC.XX", "n0xyz .#A 940101", "K1AA .#B 891231"}));
  EXPECT_EQ(b.st.read("HLOOKUP.NEW"), crlf({kKeeper}));
}

// An editor on DOS leaves a Ctrl-Z at the end of a text file: there it ends
// the file. Anywhere else it is an ordinary line, which the rules reject,
// and the lines after it are kept (tovrin appends after it).
TEST(BlackboxLines, CtrlZEndsTheLookupFileOnlyWhereNothingButLineEndsFollow) {
  struct Case {
    const char* name;
    // new_file is what the sorted output must hold and rejects what PELMOR.REJ must hold. A Ctrl-Z
    // that does not end the file has its line rejected, including any text after it on that line,
    // and the lines below it are still processed.
    std::string input, new_file, rejects;
  } cases[] = {
      {"at the end", "K1AB .#X 941201\r\n\x1a", crlf({"K1AB .#X 941201"}), ""},
      {"with line ends after it", "K1AB .#X 941201\r\n\x1a\r\n\r\n\n", crlf({"K1AB .#X 941201"}), ""},
      {"alone on a line in the middle", "K1AB .#X 941201\r\n\x1a\r\nN0XYZ .#A 940101\r\n",
       crlf({"K1AB .#X 941201", "N0XYZ .#A 940101"}), crlf({"\x1a"})},
      {"before a line's text", "K1AB .#X 941201\r\n\x1aN0XYZ .#A 940101\r\nW1AW .#C 940101\r\n",
       crlf({"K1AB .#X 941201", "W1AW .#C 940101"}), crlf({"\x1aN0XYZ .#A 940101"})},
      {"after blank lines", "K1AB .#X 941201\r\n\r\n\x1a\r\n\r\nN0XYZ .#A 940101",
       crlf({"K1AB .#X 941201", "N0XYZ .#A 940101"}), crlf({"\x1a"})},
      {"first in the file", "\x1a\r\n", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.st.write("HLOOKUP.QX", c.input);
    // The status is not checked because it differs between the cases: with the Ctrl-Z first in the
    // file no line remains, and such a run does not end with 0.
    b.run_auto();
    // When nothing is left the lookup file is not replaced, so the empty result has to be looked
    // for under HLOOKUP.NEW.
    EXPECT_EQ(b.st.read(c.new_file.empty() ? "HLOOKUP.NEW" : "HLOOKUP.QX"), c.new_file);
    EXPECT_EQ(b.st.read("PELMOR.REJ"), c.rejects);
  }
}

TEST(BlackboxLines, InputOpenFailureIsTrappedAndChangesNothing) {
  Bench b(Position{24, 1});
  b.write_lookup(kSmallLookup);
  // The number given to the fault comes back in two places, as the exit status and in the report
  // on row 12.
  b.fs.fail("read_at", "HLOOKUP.QX", 57);
  EXPECT_EQ(b.run_auto(), 57);
  EXPECT_EQ(b.screen.row(12), row_with(12, "Execution Error # 57  Device I/O error"));
  EXPECT_EQ(b.screen.row(13), row_with(1, "         Possibly the error was in opening this file HLOOKUP.QX"));
  EXPECT_EQ(b.st.read("HLOOKUP.QX"), crlf(kSmallLookup));
}

TEST(BlackboxLines, OldRejectFileIsAppendedToInAutomaticMode) {
  Bench b;
  b.st.write("PELMOR.REJ", "OLD LINE\r\n");
  // One line has a lower-case call sign and the other has no digit. Both are appended below the
  // old line in input order, and the count of 2 leaves the old line out.
  b.write_lookup({"bad .#X", "ABC .#X", kKeeper});
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_EQ(b.st.read("PELMOR.REJ"), "OLD LINE\r\n" + crlf({"bad .#X", "ABC .#X"}));
  EXPECT_EQ(b.screen.row(24).substr(0, 79),
            first79(" 2 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')));
}

TEST(BlackboxLines, OldRejectFileWithNoNewRejectsShowsZero) {
  Bench b;
  b.st.write("PELMOR.REJ", "OLD LINE\r\n");
  b.write_lookup({kKeeper});
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_EQ(b.st.read("PELMOR.REJ"), "OLD LINE\r\n");
  // The summary depends on whether the file exists and not on new rejects: an old file alone is
  // enough to show it with a count of 0.
  EXPECT_EQ(b.screen.row(24).substr(0, 79),
            first79(" 0 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')));
}

TEST(BlackboxLines, RejectFileQuestionInInteractiveMode) {
  struct Case {
    std::string key;
    std::string rejects;
  };
  const std::string old = "OLD LINE\r\n";
  // Only K, in either case, removes the old rejects. Enter and the unlisted X append just as A
  // does, so a slip of the key loses nothing.
  for (const auto& c : std::vector<Case>{{"K", crlf({"bad .#X"})},
                                         {"k", crlf({"bad .#X"})},
                                         {"A", old + crlf({"bad .#X"})},
                                         {"\r", old + crlf({"bad .#X"})},
                                         {"X", old + crlf({"bad .#X"})}}) {
    SCOPED_TRACE(c.key);
    Bench b;
    b.st.write("PELMOR.REJ", old);
    b.write_lookup({"bad .#X", kKeeper});
    // The question comes after the four usual ones, so its key is the fifth.
    EXPECT_EQ(b.run_keys(keys_for_mode('I') + c.key), 0);
    const auto* ask = b.shot_showing("Do you wish to <K>ill it <A>ppend to it <Q>uit Pelmor ?");
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(b.screen.wrote("Pelmor has located a Pelmor.rej ( Reject file ) from a previous run "));
    EXPECT_GE(b.screen.bells(), 1);
    EXPECT_EQ(b.st.read("PELMOR.REJ"), c.rejects);
    EXPECT_EQ(b.st.read("HLOOKUP.NEW"), crlf({kKeeper}));
  }
}

TEST(BlackboxLines, QuitAtRejectFileQuestion) {
  Bench b(Position{24, 1});
  b.st.write("PELMOR.REJ", "OLD LINE\r\n");
  b.write_lookup({"bad .#X", kKeeper});
  EXPECT_EQ(b.run_keys(keys_for_mode('I') + "Q"), 0);
  // A quit this late must still leave the folder clean, with no work files and no HLOOKUP.NEW, and
  // the old reject file must not be changed.
  EXPECT_EQ(b.st.files(), (std::vector<std::string>{"HLOOKUP.QX", "PELMOR.REJ"}));
  EXPECT_EQ(b.st.read("PELMOR.REJ"), "OLD LINE\r\n");
  EXPECT_EQ(b.screen.cursor(), (Position{25, 1}));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(b.screen.row_trimmed(r), "") << "row " << r;
}

TEST(BlackboxLines, NoRejectFileQuestionWithoutOldFile) {
  Bench b;
  b.write_lookup({"bad .#X", kKeeper});
  EXPECT_EQ(b.run_keys(keys_for_mode('I')), 0);
  EXPECT_FALSE(b.screen.wrote("Pelmor has located"));
  // The four keys are those of the work directory, the input file, the date mode and the purge. A
  // fifth would mean that the reject question was asked.
  EXPECT_EQ(b.screen.keys_read(), 4);
}

// ---------------------------------------------------------------------------
// Date modes and the purge

TEST(BlackboxDates, DateModesEditTheStamp) {
  struct Case {
    const char* name;
    char mode;
    std::string line;
    std::string bucket_line;  // as the bucket holds it
    DateTime today = {2026, 12, 23};
  };
  const std::string a = "N0XYZ       .#ABC.XX.USA.NA";
  const std::string loc = a + " { Somewhere }";
  // T and R act on a real stamp: a blank, then six digits that form a date, at the very end.
  // Otherwise T appends a new stamp and R changes nothing. U stamps only lines it takes as
  // undated; five digits or a month 13 count as dated, while 000000 and a tail that is no number
  // do not. R takes off the six digits and leaves two blanks.
  const std::vector<Case> cases = {
      {"U keeps a stamp", 'U', a + " 940512", a + " 940512"},
      {"T replaces a stamp", 'T', a + " 940512", a + " 261223"},
      {"R removes a stamp", 'R', a + " 940512", a + "  "},
      {"I keeps a stamp", 'I', a + " 940512", a + " 940512"},
      {"U keeps a stamp after a location", 'U', loc + " 940512", loc + " 940512"},
      {"T after a location", 'T', loc + " 940512", loc + " 261223"},
      {"R after a location", 'R', loc + " 940512", loc + "  "},
      {"U stamps an undated line", 'U', a, a + " 261223"},
      {"T stamps an undated line", 'T', a, a + " 261223"},
      {"R leaves an undated line", 'R', a, a},
      {"I leaves an undated line", 'I', a, a},
      {"U leaves five digits", 'U', "K1AB .#B 12345", "K1AB .#B 12345"},
      {"T appends after five digits", 'T', "K1AB .#B 12345", "K1AB .#B 12345 261223"},
      {"R leaves five digits", 'R', "K1AB .#B 12345", "K1AB .#B 12345"},
      {"T replaces a stamp of 2005", 'T', "K1AB .#B 051231", "K1AB .#B 261223"},
      {"R removes a stamp of 2005", 'R', "K1AB .#B 051231", "K1AB .#B  "},
      {"U keeps a stamp of 2005", 'U', "K1AB .#B 051231", "K1AB .#B 051231"},
      {"T on today's stamp adds no second one", 'T', "K1AB .#B 261223", "K1AB .#B 261223"},
      {"T appends after a month 13", 'T', "K1AB .#B 941301", "K1AB .#B 941301 261223"},
      {"R leaves a month 13", 'R', "K1AB .#B 941301", "K1AB .#B 941301"},
      {"U leaves a month 13", 'U', "K1AB .#B 941301", "K1AB .#B 941301"},
      {"T appends after digits with no blank before", 'T', "K1AB .#B.X940512", "K1AB .#B.X940512 261223"},
      {"R leaves digits with no blank before", 'R', "K1AB .#B.X940512", "K1AB .#B.X940512"},
      {"U stamps a zero stamp", 'U', "K1AB .#B 000000", "K1AB .#B 000000 261223"},
      {"U stamps a tail that is no number", 'U', "K1AB .#BA 1234", "K1AB .#BA 1234 261223"},
      {"T edits only the last six", 'T', "K1AB .#B { 940512 } 940512", "K1AB .#B { 940512 } 261223"},
      {"R edits only the last six", 'R', "K1AB .#B { 940512 } 940512", "K1AB .#B { 940512 }  "},
      {"T in 1994", 'T', "K1AB .#B 940101", "K1AB .#B 941231", {1994, 12, 31}},
      {"T across 2000", 'T', "K1AB .#B 991231", "K1AB .#B 000512", {2000, 5, 12}},
      {"U in 2000", 'U', "K1AB .#B", "K1AB .#B 000512", {2000, 5, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.clock.set(c.today);
    b.write_lookup({c.line});
    EXPECT_EQ(b.run_keys(keys_for_mode(c.mode)), 0);
    // A bucket is named after the first character of its lines, so K1AB goes to K.HLF.
    std::string bucket = std::string(1, c.line[0]) + ".HLF";
    EXPECT_EQ(b.fs.bucket_contents[bucket], crlf({c.bucket_line}));
    // The two blanks that mode R leaves are still in the bucket, and only the duplicate pass
    // removes them. That is why the two files are compared with different texts.
    EXPECT_EQ(b.st.read("HLOOKUP.NEW"), crlf({trimmed(c.bucket_line)}));
    EXPECT_EQ(b.st.read("HLOOKUP.QX"), crlf({c.line}));
    EXPECT_FALSE(b.st.exists("PELMOR.REJ"));
  }
}

TEST(BlackboxDates, ContentRejectKeepsTheEditedLine) {
  for (char mode : {'T', 'R'}) {
    SCOPED_TRACE(mode);
    Bench b;
    b.write_lookup({"n0xyz .#A 940512", kKeeper});
    EXPECT_EQ(b.run_keys(keys_for_mode(mode)), 0);
    // The date is edited before the call sign is tested, so the reject file gets the changed line:
    // with today's stamp in mode T, with two blanks in mode R.
    EXPECT_EQ(b.st.read("PELMOR.REJ"), crlf({mode == 'T' ? "n0xyz .#A 261223" : "n0xyz .#A  "}));
  }
}

TEST(BlackboxDates, PurgeRejectsLinesDatedBeforeThePurgeDate) {
  struct Case {
    const char* name;
    std::string purge;
    char mode;
    std::vector<std::string> input;
    std::vector<std::string> kept;  // as HLOOKUP.NEW holds them, sorted
    std::vector<std::string> rejected;
  };
  // The comparison has to respect the century: 991231 is the larger number but lies before 050615,
  // as 1999 comes before 2005. Lines with no valid stamp, such as 12345 or a month 13, are kept. A
  // purged line goes to the reject file before its date is edited, so modes T and R do not change
  // its stamp.
  const std::vector<Case> cases = {
      {"1990",
       "900101",
       'I',
       {"K1AA .#B 891231", "K2AA .#B 900101", "K3AA .#B", "K4AA .#B 12345", "K5AA .#B 891301"},
       {"K2AA .#B 900101", "K3AA .#B", "K4AA .#B 12345", "K5AA .#B 891301"},
       {"K1AA .#B 891231"}},
      {"2000",
       "000101",
       'I',
       {"K1AA .#B 991231", "K2AA .#B 000101", "K3AA .#B 261223", "K4AA .#B 800101"},
       {"K2AA .#B 000101", "K3AA .#B 261223"},
       {"K1AA .#B 991231", "K4AA .#B 800101"}},
      {"2005",
       "050615",
       'I',
       {"K1AA .#B 050614", "K2AA .#B 050615", "K3AA .#B 991231", "K4AA .#B 100101"},
       {"K2AA .#B 050615", "K4AA .#B 100101"},
       {"K1AA .#B 050614", "K3AA .#B 991231"}},
      {"purged lines keep their stamp in mode T",
       "900101",
       'T',
       {"K1AA .#B 891231", "K2AA .#B 900101", "K3AA .#B"},
       {"K2AA .#B 261223", "K3AA .#B 261223"},
       {"K1AA .#B 891231"}},
      {"purged lines keep their stamp in mode R",
       "900101",
       'R',
       {"K1AA .#B 891231", "K2AA .#B 900101"},
       {"K2AA .#B"},
       {"K1AA .#B 891231"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.write_lookup(c.input);
    // After the mode come Y for a purge, the typed date and a second Y that confirms the delete
    // question.
    EXPECT_EQ(b.run_keys(std::string("\r\r") + c.mode + "YY", {c.purge}), 0);
    EXPECT_EQ(b.st.read("HLOOKUP.NEW"), crlf(c.kept));
    EXPECT_EQ(b.st.read("PELMOR.REJ"), crlf(c.rejected));
    EXPECT_TRUE(b.screen.wrote("Rejected because of Date"));
  }
}

// ---------------------------------------------------------------------------
// Buckets, re-split, sort and merge

TEST(BlackboxBuckets, EachFirstCharacterHasItsBucketSortedInNameOrder) {
  Bench b;
  b.write_lookup({"N1A .#X 941201", "01A .#X 941201", "K2A .#X 941201", "91A .#X 941201", "A1A .#X 941201",
                  "N2A .#X 941201", "K1A .#X 941201"});
  EXPECT_EQ(b.run_auto(), 0);
  // Digits come before letters. The sorted buckets are joined in this order, so it also fixes the
  // order of the final file.
  EXPECT_EQ(b.fs.sorted_buckets, (std::vector<std::string>{"0.HLF", "9.HLF", "A.HLF", "K.HLF", "N.HLF"}));
  // K2A is still ahead of K1A, since the copy was taken before the sort: a bucket receives its
  // lines in input order.
  EXPECT_EQ(b.fs.bucket_contents["K.HLF"], crlf({"K2A .#X 941201", "K1A .#X 941201"}));
  EXPECT_EQ(b.fs.bucket_contents["N.HLF"], crlf({"N1A .#X 941201", "N2A .#X 941201"}));
  EXPECT_EQ(b.st.read("HLOOKUP.QX"), crlf({"01A .#X 941201", "91A .#X 941201", "A1A .#X 941201", "K1A .#X 941201",
                                           "K2A .#X 941201", "N1A .#X 941201", "N2A .#X 941201"}));
}

TEST(BlackboxBuckets, LinesOfInterleavedKeysAllReachTheirBuckets) {
  Bench b;
  // The N line between the K lines makes the program leave the K bucket and come back to it. K3A
  // must then be added behind K2A and not start the file anew.
  b.write_lookup({"K1A .#X", "K2A .#X", "N1A .#X", "K3A .#X", "K4A .#X"});
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_EQ(b.fs.bucket_contents["K.HLF"], crlf({"K1A .#X", "K2A .#X", "K3A .#X", "K4A .#X"}));
  EXPECT_EQ(b.st.read("HLOOKUP.QX"), crlf({"K1A .#X", "K2A .#X", "K3A .#X", "K4A .#X", "N1A .#X"}));
}

TEST(BlackboxBuckets, OldWorkFilesAreRemovedAndNoneIsLeft) {
  Bench b;
  // The stale files hold well-formed lines, which would turn up in the result if they were taken
  // for buckets. One name is in lower case, so the removal must not depend on the case.
  b.st.write("OLD.HLF", "K9ZZ .#STALE 941201\r\n");
  b.st.write("k.hlf", "K8ZZ .#STALE 941201\r\n");
  b.st.write("NOTES.TXT", "keep\r\n");
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_EQ(b.st.read("HLOOKUP.QX"), sorted_crlf(kSmallLookup));
  EXPECT_EQ(b.st.files(), (std::vector<std::string>{"HLOOKUP.QX", "NOTES.TXT"}));
}

// Lines of 42 bytes with CR LF under the given call prefixes in turn, the
// last line cut so that the whole comes to exactly total bytes.
std::vector<std::string> lines_totalling(long long total, const std::vector<std::string>& prefixes) {
  std::vector<std::string> lines;
  for (int n = 0; total > 0; ++n) {
    // While at least 84 bytes remain, a line takes 42 of them, so that 42 or more are left for the
    // next. The last line takes the rest: for 64000 there are 1522 lines of 42 bytes and one of
    // 76. A total below 23 would give a negative fill length.
    long long len = total >= 84 ? 40 : total - 2;
    char call[16];
    // A prefix of two characters and five digits fill the seven characters that the duplicate pass
    // compares. The running number keeps each call different, so no line is dropped as a
    // duplicate, and it supplies the digit a call sign needs.
    std::snprintf(call, sizeof call, "%s%05d", prefixes[n % prefixes.size()].c_str(), n);
    std::string c = std::string(call).substr(0, 7);
    // The fixed parts are 21 characters: 7 for the call, 5 blanks, 2 for the start of the address
    // and 7 for the date with its blank. The X characters fill up the rest of len.
    std::string line = c + "     .#" + std::string(len - 21, 'X') + " 941201";
    lines.push_back(line);
    total -= len + 2;
  }
  return lines;
}

TEST(BlackboxBuckets, BucketsJustUnderAtAndOverTheOldSplitSizeComeOutSorted) {
  for (long long size : {63999LL, 64000LL, 64001LL}) {
    SCOPED_TRACE(size);
    Bench b;
    // Both prefixes begin with K, so the lines land in a single bucket that holds all the bytes of
    // the input.
    auto lines = lines_totalling(size, {"KA", "K0"});
    std::string bytes = crlf(lines);
    // Checks the builder itself: if the size were off by one, the cases around the limit would not
    // test what they name.
    ASSERT_EQ(static_cast<long long>(bytes.size()), size);
    b.st.write("HLOOKUP.QX", bytes);
    EXPECT_EQ(b.run_auto(), 0);
    EXPECT_EQ(b.st.read("HLOOKUP.QX"), sorted_crlf(lines));
    EXPECT_TRUE(b.work_files().empty());
  }
}

TEST(BlackboxBuckets, LargeBucketOfAMarkIsSortedWhole) {
  Bench b;
  auto lines = lines_totalling(64000, {"-0", "-A"});
  b.st.write("HLOOKUP.QX", crlf(lines));
  EXPECT_EQ(b.run_auto(), 0);
  // The two prefixes differ only in the second character, and yet one bucket is listed: it was not
  // split any further.
  EXPECT_EQ(b.fs.sorted_buckets, (std::vector<std::string>{"-.HLF"}));
  EXPECT_EQ(b.st.read("HLOOKUP.QX"), sorted_crlf(lines));
}

TEST(BlackboxBuckets, LineLongerThan64000BytesGoesThrough) {
  Bench b;
  // With the parts around it the line comes to 70014 bytes. It must come out in one piece, neither
  // cut nor rejected for its length.
  std::string longline = "K1AB .#" + std::string(70000, 'L') + " 941201";
  b.write_lookup({longline, kKeeper});
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_EQ(b.st.read("HLOOKUP.QX"), crlf({longline, kKeeper}));
}

// ---------------------------------------------------------------------------
// Duplicates

TEST(BlackboxDuplicates, OnlyTheLowestOfEqualFirstSevenCharactersIsKept) {
  Bench b;
  // The seven characters reach past a short call: K1A .#B2 and K1A .#B both give K1A .#B and so
  // count as equal, while N0XYZ-1 differs from N0XYZ followed by blanks. Seven lines with four
  // different keys leave four and delete three. The lowest wins, wherever it stood in the input.
  b.write_lookup({"N0XYZ       .#DEF.XX 950101", "N0XYZ       .#ABC.XX 940101", "K1AB        .#X 950101",
                  "K1AB        .#X 940101", "K1A .#B2 940101", "K1A .#B", "N0XYZ-1     .#GHI.XX 950101"});
  EXPECT_EQ(b.run_keys(keys_for_mode('I')), 0);
  EXPECT_EQ(b.st.read("HLOOKUP.NEW"), crlf({"K1A .#B", "K1AB        .#X 940101", "N0XYZ       .#ABC.XX 940101",
                                            "N0XYZ-1     .#GHI.XX 950101"}));
  EXPECT_TRUE(b.screen.wrote("Checking duplicates "));
  EXPECT_TRUE(b.screen.wrote("Found & deleted  3  duplicates"));
}

TEST(BlackboxDuplicates, BytesAbove127SortAfterLetters) {
  Bench b;
  // Both lines share their first seven characters, so only one stays. If the bytes were compared
  // as signed values, C4 would come first and the wrong line would be kept.
  b.write_lookup({"K1AB .#\xC4 941201", "K1AB .#Z 941201"});
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_EQ(b.st.read("HLOOKUP.QX"), crlf({"K1AB .#Z 941201"}));
}

TEST(BlackboxDuplicates, NoDuplicatesSaysZero) {
  Bench b;
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys(keys_for_mode('I')), 0);
  EXPECT_TRUE(b.screen.wrote("Found & deleted  0  duplicates"));
}

// ---------------------------------------------------------------------------
// Reject summary, replacement, clean-up and the closing messages

TEST(BlackboxEnd, InteractiveSummaryAndClosingMessages) {
  Bench b;
  b.write_lookup({"bad .#X", kKeeper});
  EXPECT_EQ(b.run_keys(keys_for_mode('I')), 0);
  bool summary = false;
  // Looks through the list of writes and not at the final screen, because the closing messages
  // come after the summary and may cover it.
  for (const auto& w : b.screen.writes())
    if (w.at == Position{24, 1} &&
        w.text == first79(" 1 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')))
      summary = true;
  EXPECT_TRUE(summary);
  EXPECT_TRUE(b.screen.wrote("Final compilation is taking place"));
  std::string cwd = b.st.dir();
  EXPECT_TRUE(b.screen.wrote("Be sure to replace your present HLOOKUP.QX file with it now !"));
  bool named = false;
  // The message gives the full folder path here, so its start and its last 12 characters are
  // tested apart. The length check comes before the subtraction, which would otherwise wrap around
  // for a short text.
  for (const auto& w : b.screen.writes())
    if (w.text.rfind("New Hlookup file is now " + cwd, 0) == 0 && w.text.size() >= 12 &&
        w.text.substr(w.text.size() - 12) == "HLOOKUP.NEW ")
      named = true;
  EXPECT_TRUE(named);
  EXPECT_EQ(b.st.read("HLOOKUP.NEW"), crlf({kKeeper}));
  // The lookup file still holds the bad line: in interactive mode it is up to the user to put the
  // new file in its place, so no backup is made either.
  EXPECT_EQ(b.st.read("HLOOKUP.QX"), crlf({"bad .#X", kKeeper}));
  EXPECT_FALSE(b.st.exists("HLOOKUP.OLD"));
  EXPECT_TRUE(b.work_files().empty());
}

TEST(BlackboxEnd, NoRejectFileNoSummaryNoFinalCompilation) {
  Bench b;
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys(keys_for_mode('I')), 0);
  EXPECT_FALSE(b.screen.wrote("Rejected files have been added"));
  // The text belongs to runs that have a reject file; this one has neither old nor new rejects.
  EXPECT_FALSE(b.screen.wrote("Final compilation is taking place"));
}

TEST(BlackboxEnd, AutomaticReplacementWithAndWithoutOldBackup) {
  const std::vector<std::string> input = {"N0XYZ       .#ABC.XX 940101", "K1AB .#X 941201"};
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "with HLOOKUP.OLD" : "without HLOOKUP.OLD");
    Bench b;
    b.write_lookup(input);
    if (backup) b.st.write("HLOOKUP.OLD", "OLDEST\r\n");
    EXPECT_EQ(b.run_auto(), 0);
    EXPECT_EQ(b.st.read("HLOOKUP.QX"), sorted_crlf(input));
    // A backup is kept only where HLOOKUP.OLD existed before. Its former content is then replaced
    // by the input of this run, unsorted; otherwise the input is not kept under another name.
    if (backup) {
      EXPECT_EQ(b.st.read("HLOOKUP.OLD"), crlf(input));
      EXPECT_EQ(b.st.files(), (std::vector<std::string>{"HLOOKUP.OLD", "HLOOKUP.QX"}));
    } else {
      EXPECT_EQ(b.st.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
    }
    EXPECT_EQ(b.screen.row(24), row_with(1, kStatusLine));
    // The new file is on the disk before any name changes.
    const auto& log = b.fs.log();
    // The log is in the order of the calls, so comparing two positions shows which came first. If
    // names changed before the data was on the disk, a crash in between could leave the lookup
    // name on an incomplete file.
    auto synced = std::find(log.begin(), log.end(), "sync HLOOKUP.NEW");
    auto renamed = std::find_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("rename", 0) == 0; });
    EXPECT_NE(synced, log.end());
    EXPECT_LT(synced - log.begin(), renamed - log.begin());
  }
}

TEST(BlackboxEnd, StaleNewFileIsOverwritten) {
  for (bool automatic : {true, false}) {
    SCOPED_TRACE(automatic ? "automatic" : "interactive");
    Bench b;
    b.write_lookup(kSmallLookup);
    // The old content must be gone altogether; a run that appended to the file would leave the
    // stale line in the result.
    b.st.write("HLOOKUP.NEW", "STALE .#X 940101\r\n");
    EXPECT_EQ(automatic ? b.run_auto() : b.run_keys(keys_for_mode('I')), 0);
    EXPECT_EQ(b.st.read(automatic ? "HLOOKUP.QX" : "HLOOKUP.NEW"), sorted_crlf(kSmallLookup));
  }
}

TEST(BlackboxEnd, NothingIsReplacedWhenNewFileWouldBeWrong) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected_new;
  };
  const std::vector<Case> cases = {
      {"every line rejected", crlf({"bad .#X", "ABC .#X"}), ""},
      {"empty input", "", ""},
  };
  for (const auto& c : cases) {
    for (bool backup : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (backup ? " with backup" : ""));
      Bench b;
      b.st.write("HLOOKUP.QX", c.input);
      if (backup) b.st.write("HLOOKUP.OLD", "OLDEST\r\n");
      // Putting an empty file in place of the lookup file would lose all its entries, so the run
      // must report an error status and leave both the file and its backup alone.
      EXPECT_NE(b.run_auto(), 0);
      EXPECT_EQ(b.st.read("HLOOKUP.QX"), c.input);
      EXPECT_EQ(b.st.exists("HLOOKUP.OLD"), backup);
      if (backup) {
        EXPECT_EQ(b.st.read("HLOOKUP.OLD"), "OLDEST\r\n");
      }
      // The empty result stays under its own name, and row 24 says that it was not put in place.
      ASSERT_TRUE(b.st.exists("HLOOKUP.NEW"));
      EXPECT_EQ(b.st.read("HLOOKUP.NEW"), c.expected_new);
      EXPECT_NE(b.screen.row_trimmed(24).find("not replaced"), std::string::npos) << b.screen.row(24);
      EXPECT_TRUE(b.work_files().empty());
    }
  }
}

TEST(BlackboxEnd, FailedSyncOrRenameNeverLeavesTheLookupNameEmpty) {
  // The lines are out of order, so the old and the new content differ and the test can tell which
  // of the two it finds.
  const std::vector<std::string> input = {"N0XYZ .#A 940101", "K1AB .#X 941201"};
  struct Case {
    const char* name;
    std::function<void(FaultyFileSystem&)> fault;
  };
  const std::vector<Case> cases = {
      {"sync of the new file", [](FaultyFileSystem& f) { f.fail("sync", "HLOOKUP.NEW", 61); }},
      {"every rename", [](FaultyFileSystem& f) { f.refuse_renames(); }},
      {"second rename", [](FaultyFileSystem& f) { f.fail("rename", "", 70, 1, true); }},
      {"reading a bucket", [](FaultyFileSystem& f) { f.fail("read_at", "K.HLF", 57); }},
  };
  for (const auto& c : cases) {
    for (bool backup : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (backup ? " with backup" : ""));
      Bench b;
      b.write_lookup(input);
      if (backup) b.st.write("HLOOKUP.OLD", "OLDEST\r\n");
      c.fault(b.fs);
      // The status is only stored here, because a fault may be overcome: either the new content is
      // in place, or the old one is still there and an error is reported.
      int status = b.run_auto();
      std::string now = b.st.read("HLOOKUP.QX");
      // The rule for each fault: the lookup name holds one complete version. A missing, empty or
      // partly written file matches neither text.
      EXPECT_TRUE(now == crlf(input) || now == sorted_crlf(input)) << now;
      if (now == crlf(input)) {
        EXPECT_NE(status, 0);
        if (!backup) {
          // If the replacement did not happen, no backup may appear where there was none before.
          EXPECT_FALSE(b.st.exists("HLOOKUP.OLD"));
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Error trap

struct TrapCase {
  const char* name;
  std::function<void(Bench&)> setup;
  std::string keys;  // "" for automatic mode
  std::vector<std::string> lines;
  // Used twice by expect_trap: it is the exit status and also the number printed in the report.
  int number;
  std::string message;
  // The name as the program uses it, with the typed directory and its backslash in front where
  // there is one.
  std::string file;
};

void expect_trap(const TrapCase& c) {
  SCOPED_TRACE(c.name);
  Bench b(Position{24, 3});
  // The lines make each fault reachable: the bad one opens the reject file, and the other two fill
  // the buckets N.HLF and K.HLF.
  b.write_lookup({"bad .#X", "N0XYZ .#A 940101", "K1AB .#X 941201"});
  // The setup comes after the lookup file is written, so that a case can remove the file again.
  c.setup(b);
  // Read after the setup, so the comparison at the end is with the state the run itself found.
  std::string before = b.st.read("HLOOKUP.QX");
  int status = c.keys.empty() ? b.run_auto() : b.run_keys(c.keys, c.lines);
  EXPECT_EQ(status, c.number);
  std::string first = "Execution Error # " + std::to_string(c.number) + "  " + c.message;
  EXPECT_EQ(b.screen.row(12), row_with(12, first));
  EXPECT_EQ(b.screen.text_at(12, 12, static_cast<int>(first.size())), first);
  EXPECT_EQ(b.screen.row(13), row_with(1, "         Possibly the error was in opening this file " + c.file));
  // The rows around the report must be blank, which shows that the screen was cleared and the
  // report does not stand among old text.
  for (int r : {1, 11, 14}) EXPECT_EQ(b.screen.row_trimmed(r), "") << "row " << r;
  EXPECT_GE(b.screen.bells(), 1);
  EXPECT_EQ(b.screen.cursor(), (Position{25, 3}));
  EXPECT_EQ(b.st.read("HLOOKUP.QX"), before);
  EXPECT_FALSE(b.st.exists("ERROR.LOG"));
  EXPECT_FALSE(b.st.exists("HLOOKUP.OLD"));
}

TEST(BlackboxTrap, ReportNamesTheErrorAndTheFileThatFailed) {
  // The cases go through the stages of a run. A missing work directory is noticed at the sort
  // test, so the name is NODIR\1A.HLF and not a bucket. A number without a text of its own, such
  // as 20, is still reported, with nothing after it.
  const std::vector<TrapCase> cases = {
      {"missing input", [](Bench& b) { b.st.remove("HLOOKUP.QX"); }, "", {}, 53,
       "File NOT found   { HLOOKUP.QX }", "HLOOKUP.QX"},
      {"missing typed input", [](Bench&) {}, "\rYIN", {"NOPE.QX"}, 53, "File NOT found   { NOPE.QX }", "NOPE.QX"},
      {"sort test cannot write", [](Bench& b) { b.fs.fail("open_writer", "1A.HLF", 61); }, "", {}, 61, "Disk full",
       "1A.HLF"},
      {"work directory missing", [](Bench&) {}, "A\rIN", {"NODIR\\"}, 76, "Path not found", "NODIR\\1A.HLF"},
      {"old work file not removable",
       [](Bench& b) {
         // The file has to exist, since the program removes only work files it finds; otherwise
         // the fault on its removal would not be reached.
         b.st.write("OLD.HLF", "x\r\n");
         b.fs.fail("remove", "OLD.HLF", 70);
       },
       "", {}, 70, "Permission denied", "OLD.HLF"},
      {"unlisted number", [](Bench& b) { b.fs.fail("read_at", "HLOOKUP.QX", 20); }, "", {}, 20, "", "HLOOKUP.QX"},
      {"bucket cannot be written", [](Bench& b) { b.fs.fail("write", "N.HLF", 61); }, "", {}, 61, "Disk full",
       "N.HLF"},
      {"bucket unreadable", [](Bench& b) { b.fs.fail("read_at", "K.HLF", 57); }, "", {}, 57, "Device I/O error",
       "K.HLF"},
      {"new file cannot be made", [](Bench& b) { b.fs.fail("open_writer", "HLOOKUP.NEW", 61); }, "", {}, 61,
       "Disk full", "HLOOKUP.NEW"},
      {"reject file cannot be written", [](Bench& b) { b.fs.fail("open_writer", "PELMOR.REJ", 70); }, "", {}, 70,
       "Permission denied", "PELMOR.REJ"},
      {"work directory prefix in the name", [](Bench& b) { b.st.make_dir("WORK"); b.fs.fail("write", "N.HLF", 61); },
       "A\rIN", {"WORK\\"}, 61, "Disk full", "WORK\\N.HLF"},
  };
  for (const auto& c : cases) expect_trap(c);
}

TEST(BlackboxTrap, WorkFilesAndRejectsStayAfterTheTrap) {
  Bench b;
  b.write_lookup({"bad .#X", "N0XYZ .#A 940101", "K1AB .#X 941201"});
  // The fault strikes when the final file is opened. By then the lines are split and the rejects
  // written, and both must still be there afterwards.
  b.fs.fail("open_writer", "HLOOKUP.NEW", 61);
  EXPECT_EQ(b.run_auto(), 61);
  EXPECT_EQ(b.st.read("PELMOR.REJ"), crlf({"bad .#X"}));
  auto left = b.work_files();
  std::set<std::string> upper;
  for (auto& f : left) upper.insert(f);
  // Only these two buckets are asked for; other work files may be left as well without failing the
  // test.
  EXPECT_TRUE(upper.count("K.HLF") && upper.count("N.HLF")) << ::testing::PrintToString(left);
}

// ---------------------------------------------------------------------------
// The binary

using hl::test::today_stamp;

RunResult run_pelmor_binary(const Station& st, const std::vector<std::string>& args, const std::string& input = "",
                            std::map<std::string, std::string> env = {}) {
  // A TEMP given by the caller is kept; otherwise each run gets the same value. The map is passed
  // by value, so the caller's own copy is not changed.
  if (!env.count("TEMP")) env["TEMP"] = "\x01";
  return hl::test::run_program(PELMOR_BINARY, args, st.dir(), env, input);
}

TEST(BlackboxBinary, AutomaticRunLeavesTheFilesByteForByte) {
  Station st;
  // The K lines come to one byte less than 64000 and the N lines to exactly 64000; the two N0XYZ
  // lines are added to the N bucket on top of that.
  auto k = lines_totalling(63999, {"K0", "KA"});
  auto n = lines_totalling(64000, {"N0", "NA"});
  // Two lines with the same call, a lower-case call, an empty line, a call without a digit and a
  // line without a blank. One of the pair survives and three lines are rejected.
  std::vector<std::string> input = {"N0XYZ       .#DEF.XX 950101", "N0XYZ       .#ABC.XX 940101", "n0xyz .#A 940101",
                                    "", "ABCDE .#A 940101", "N0XYZ.#ABC.XX"};
  std::vector<std::string> all = input;
  all.insert(all.end(), k.begin(), k.end());
  all.insert(all.end(), n.begin(), n.end());
  st.write("HLOOKUP.QX", crlf(all));
  st.write("HLOOKUP.OLD", "OLDEST\r\n");
  st.write("PELMOR.REJ", "EARLIER\r\n");
  auto r = run_pelmor_binary(st, {"A"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expected = k;
  expected.insert(expected.end(), n.begin(), n.end());
  // Of the two N0XYZ lines the one with ABC is lower than the one with DEF, so it is kept although
  // it comes second.
  expected.push_back("N0XYZ       .#ABC.XX 940101");
  EXPECT_EQ(st.read("HLOOKUP.QX"), sorted_crlf(expected));
  // The backup is the complete input, with its duplicates, its bad lines and its empty line.
  EXPECT_EQ(st.read("HLOOKUP.OLD"), crlf(all));
  EXPECT_EQ(st.read("PELMOR.REJ"), "EARLIER\r\n" + crlf({"n0xyz .#A 940101", "ABCDE .#A 940101", "N0XYZ.#ABC.XX"}));
  EXPECT_EQ(st.files(), (std::vector<std::string>{"HLOOKUP.OLD", "HLOOKUP.QX", "PELMOR.REJ"}));
  EXPECT_NE(r.out.find(" 3 Rejected files have been added to PELMOR.REJ"), std::string::npos) << r.out;
}

TEST(BlackboxBinary, MissingInputIsReportedWithItsNumber) {
  Station st;
  auto r = run_pelmor_binary(st, {"A"});
  EXPECT_EQ(r.status, 53);
  // The report may come on either output of the program, so both are joined before the search.
  std::string both = r.out + r.err;
  EXPECT_NE(both.find("Execution Error # 53  File NOT found   { HLOOKUP.QX }"), std::string::npos) << both;
  EXPECT_NE(both.find("         Possibly the error was in opening this file HLOOKUP.QX"), std::string::npos) << both;
  EXPECT_TRUE(st.files().empty());
}

TEST(BlackboxBinary, ScriptedDialogsOnStandardInput) {
  Station st;
  std::vector<std::string> input = {"N0XYZ       .#ABC.XX 940101", "K1AB .#X", "K2AB .#X 12345"};
  st.write("HLOOKUP.QX", crlf(input));
  // The four keys arrive as plain bytes: two Enters, T for today's date on each line and N for no
  // purge. No line end is needed after them.
  auto r = run_pelmor_binary(st, {}, "\r\rTN");
  EXPECT_EQ(r.status, 0) << r.err;
  // The binary runs on the real clock and not on the fixed one, so the expected stamp is worked
  // out at run time.
  std::string t = today_stamp();
  EXPECT_EQ(st.read("HLOOKUP.NEW"),
            crlf({"K1AB .#X " + t, "K2AB .#X 12345 " + t, "N0XYZ       .#ABC.XX " + t}));
  EXPECT_EQ(st.read("HLOOKUP.QX"), crlf(input));
  EXPECT_EQ(st.files(), (std::vector<std::string>{"HLOOKUP.NEW", "HLOOKUP.QX"}));
}

TEST(BlackboxBinary, ScriptedRunIntoTempAndPurge) {
  Station st;
  st.make_dir("tmpw");
  std::vector<std::string> input = {"K1AA .#B 991231", "K2AA .#B 000101", "K3AA .#B"};
  st.write("HLOOKUP.QX", crlf(input));
  auto r = run_pelmor_binary(st, {}, "T\rIY000101\r\r", {{"TEMP", st.path("tmpw")}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(st.read("tmpw/HLOOKUP.NEW"), crlf({"K2AA .#B 000101", "K3AA .#B"}));
  // The reject file is written to the current directory, while the new lookup file goes to the
  // temporary one.
  EXPECT_EQ(st.read("PELMOR.REJ"), crlf({"K1AA .#B 991231"}));
  EXPECT_EQ(st.files("tmpw"), (std::vector<std::string>{"HLOOKUP.NEW"}));
}

TEST(BlackboxBinary, InputRunningOutEndsWithItsOwnStatusAndALineAndWritesNothing) {
  Station st;
  st.write("HLOOKUP.QX", crlf(kSmallLookup));
  // The input stops at the first question, at the second and at the fourth. The outcome must be
  // the same each time, with no work file left.
  for (const char* keys : {"", "\r", "\r\rU"}) {
    SCOPED_TRACE(keys);
    auto r = run_pelmor_binary(st, {}, keys);
    EXPECT_EQ(r.status, 93);
    EXPECT_EQ(r.err, "pelmor: the input ended before the questions were answered; nothing was written\n");
    EXPECT_EQ(st.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
  }
}

}  // namespace
}  // namespace hl::maint
