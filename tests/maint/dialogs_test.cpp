// SPDX-License-Identifier: GPL-3.0-or-later
// pelmor's four dialogs and the questions in between: what each screen shows
// where, which keys it takes, and what the answers choose. Each test reads
// the screens both as the writes that made them and as the pictures the
// sysop saw at each wait for input.
#include <gtest/gtest.h>

#include "maint/sort_merge.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

// The prompts are held as whole writes, closing blank included, because where() compares complete
// texts: without that last blank the lookup would give {0, 0}.
constexpr const char* kQuestionOne = "The <D>efault <T>emporary <A>nother directory or <Q>uit ? ";
constexpr const char* kNote = "NOTE ! All files with an extension of .HLF will be altered or destroyed";
constexpr const char* kDirectoryQuestion = "What is the Full path & directory you wish to use ?  end with \\";
constexpr const char* kInputQuestion = "Do you wish to input a Filename.ext other than Hlookup.qx or is it";
constexpr const char* kFileQuestion = "What is the Full path & Filename.ext you wish to use ? ";
// One well-formed line is enough for the tests that quit inside the dialogs, since they check that
// the file is still there and do not look at sorted output.
const std::string kLookupLine = "N0XYZ       .#ABC.XX 940101";

// Where the first write of exactly this text went; {0, 0} when none did.
Position where(const WatchedScreen& screen, const std::string& text) {
  // The earliest write wins, so a text drawn again later still reports its first position. The
  // match is on the whole text: a prompt written in two pieces, or with other padding, counts as
  // not found. {0, 0} cannot be mistaken for a hit, because rows and columns count from 1 here.
  for (const auto& w : screen.writes())
    if (w.text == text) return w.at;
  return {0, 0};
}

int times_written(const WatchedScreen& screen, const std::string& text) {
  int n = 0;
  // The comparison binds tighter than +=, so each write adds 1 when its whole text matches and 0
  // otherwise. Erasures can be counted the same way, by passing a string of blanks of the right
  // length.
  for (const auto& w : screen.writes()) n += w.text == text;
  return n;
}

// Where a run that began at start leaves the cursor: where it stood, or
// on row 25 from row 24.
Position cursor_after(Position start) { return start.row == 24 ? Position{25, start.col} : start; }

// A quit: done, the screen cleared, the cursor back and nothing left behind.
void expect_quit_cleanly(PelmorStation& b, int status, Position start = {5, 1}) {
  // A quit is a normal end with status 0, unlike input that runs out, which ends with
  // kInputEndedStatus.
  EXPECT_EQ(status, 0);
  // Row 12 is where the error trap prints its number, so an empty row 12 also tells a quit from a
  // trapped run.
  EXPECT_EQ(b.screen_row(12), "");
  EXPECT_EQ(b.screen.cursor(), cursor_after(start));
  // The whole listing is compared, so a forgotten work file or a started HLOOKUP.NEW fails here. A
  // test that puts another file in the station, such as PELMOR.REJ, cannot use this helper and has
  // to check the listing itself.
  EXPECT_EQ(b.station.files(), std::vector<std::string>{"HLOOKUP.QX"});
}

void expect_rows(const WatchedScreen::Shot& shot, const std::vector<std::string>& expected, int from = 1, int to = 25) {
  // The vector is indexed by screen row, so it needs to + 1 elements and element 0 is not looked
  // at when from is 1. EXPECT rather than ASSERT lets one run list every row that differs.
  for (int r = from; r <= to; ++r) EXPECT_EQ(shot.row(r), expected[r]) << "row " << r;
}

// The fixture is itself a station, which is why *this can be passed to expect_quit_cleanly. Tests
// that loop over a table mostly build a fresh PelmorStation for each row instead, so that writes,
// shots and unread keys do not carry over.
class Dialogs : public PelmorTest {
 protected:
  // This fills the fixture's own station only; a PelmorStation made inside a test starts without a
  // lookup file and has to write its own.
  void SetUp() override { write_lookup({kLookupLine}); }
};

// Dialog 1: work directory

std::vector<std::string> dialog1_rows(const std::string& temp) {
  // Twenty-six entries make the index equal to the row number, with entry 0 as padding. Rows not
  // set below are expected to be blank.
  std::vector<std::string> rows(26, row_with(1, ""));
  rows[2] = row_with(13, "Pelmor V2.13B ");
  rows[4] = row_with(10, "  The process may be speeded up by the use of a Ram-Drive");
  rows[5] = row_with(10, "The output of this program will be a file called Hlookup.new");
  rows[6] = row_with(10, "and will appear in the directory you select, temporary files");
  rows[7] = row_with(10, "*.HLF will be created & sorted in this directory as well");
  rows[8] = row_with(10, "Make sure you copy Hlookup.new to the proper Filename.ext as");
  rows[9] = row_with(10, "shown for your Hlookup.qx in Parms.qx when completed");
  // r is the row before the note. Without a TEMP it is 12, which puts the note on 13 and the
  // question on 15 and 16; with one it is 14, which gives 15, 17 and 18.
  int r = 12;
  if (!temp.empty()) {
    rows[12] = row_with(10, "A temporary directory has been detected in your enviornment");
    // The caller passes the directory as the screen shows it, closing separator included, not as
    // the environment holds it.
    rows[13] = row_with(10, "This directory " + temp + " will be used if selected below");
    r = 14;
  }
  rows[r + 1] = row_with(5, "NOTE ! All files with an extension of .HLF will be altered or destroyed");
  rows[r + 3] = row_with(10, "       Do you wish to have the files created in");
  rows[r + 4] = row_with(10, "The <D>efault <T>emporary <A>nother directory or <Q>uit ? ");
  return rows;
}

// Checks the same screen twice, as the picture at the first wait and as the list of writes. The
// picture shows what is left standing, while the writes also pin the column where a text with
// leading blanks begins.
TEST_F(Dialogs, WorkDirectoryScreenStandsAtItsRowsWithAndWithoutTemp) {
  const struct {
    const char* temp;  // "" for none
    // "/var/tmp" gains a separator and "/var/ramdrive/" already has one and must not get a second.
    // The run quits at this screen, so no file is put in either directory.
    std::string shown;
  } rows[] = {{"", ""}, {"/var/tmp", "/var/tmp/"}, {"/var/ramdrive/", "/var/ramdrive/"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.temp);
    PelmorStation b;
    b.write_lookup({kLookupLine});
    // For the row without a TEMP the variable is left unset, not set to an empty string.
    if (*row.temp) b.env["TEMP"] = row.temp;
    b.screen.push_keys("Q");
    expect_quit_cleanly(b, b.run_pelmor());
    // These two read the colours after the quit has cleared the screen; the shot further down
    // holds the colours at the time of the question.
    EXPECT_EQ(b.screen.foreground(), 14);
    EXPECT_EQ(b.screen.background(), 9);
    // ASSERT, because the next statement indexes the list and would read past its end if no wait
    // had been recorded.
    ASSERT_GE(b.screen.shots.size(), 1u);
    const auto& shot = b.screen.shots[0];
    // The question is answered by a single key; for_line is true where a typed line is awaited.
    EXPECT_FALSE(shot.for_line);
    expect_rows(shot, dialog1_rows(row.shown));
    EXPECT_EQ(shot.foreground, 14);
    EXPECT_EQ(shot.background, 9);
    EXPECT_EQ(where(b.screen, "Pelmor V2.13B "), (Position{2, 13}));
    EXPECT_EQ(where(b.screen, "  The process may be speeded up by the use of a Ram-Drive"), (Position{4, 10}));
    EXPECT_EQ(where(b.screen, "The output of this program will be a file called Hlookup.new"), (Position{5, 10}));
    EXPECT_EQ(where(b.screen, "and will appear in the directory you select, temporary files"), (Position{6, 10}));
    EXPECT_EQ(where(b.screen, "*.HLF will be created & sorted in this directory as well"), (Position{7, 10}));
    EXPECT_EQ(where(b.screen, "Make sure you copy Hlookup.new to the proper Filename.ext as"), (Position{8, 10}));
    EXPECT_EQ(where(b.screen, "shown for your Hlookup.qx in Parms.qx when completed"), (Position{9, 10}));
    // A TEMP shown moves the note and the question two rows down.
    const int shift = *row.temp ? 2 : 0;
    if (*row.temp) {
      EXPECT_EQ(where(b.screen, "A temporary directory has been detected in your enviornment"), (Position{12, 10}));
      EXPECT_EQ(where(b.screen, "This directory " + row.shown + " will be used if selected below"), (Position{13, 10}));
    } else {
      EXPECT_FALSE(b.screen.wrote("A temporary directory"));
    }
    // Worked out, the note is on row 13 or 15 and the two question lines are on 15 and 16 or on 17
    // and 18, the same rows that dialog1_rows builds.
    EXPECT_EQ(where(b.screen, kNote), (Position{13 + shift, 5}));
    EXPECT_EQ(where(b.screen, "       Do you wish to have the files created in"), (Position{15 + shift, 10}));
    EXPECT_EQ(where(b.screen, kQuestionOne), (Position{16 + shift, 10}));
  }
}

// Two wrong keys before the Q tell a full redraw from a repeated prompt: dialog 1 clears and draws
// again for each, while dialogs 2 and 3 just go on waiting.
TEST_F(Dialogs, OtherKeyRedrawsTheWorkDirectoryScreenWholeOtherDialogsIgnoreIt) {
  for (const char* keys : {"X7Q", "X?Q"}) {
    SCOPED_TRACE(keys);
    PelmorStation b;
    b.write_lookup({kLookupLine});
    b.screen.push_keys(keys);
    expect_quit_cleanly(b, b.run_pelmor());
    // One first drawing and one more for each of the two wrong keys.
    EXPECT_EQ(times_written(b.screen, "Pelmor V2.13B "), 3);
    EXPECT_EQ(b.screen.clears(), 4);  // three drawings and the quit
    // A shot is taken at each wait, here for the X, for the second wrong key and for the Q.
    ASSERT_EQ(b.screen.shots.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("shot " + std::to_string(i));
      expect_rows(b.screen.shots[i], dialog1_rows(""));
    }
    // The clears in a shot are the running total at that wait, so a difference of one means that
    // exactly one clear came between the two pictures.
    EXPECT_EQ(b.screen.shots[1].clears, b.screen.shots[0].clears + 1);
    EXPECT_EQ(b.screen.shots[2].clears, b.screen.shots[1].clears + 1);
  }
  // The first Enter answers dialog 1, then X and Z are passed over at dialog 2 until the second
  // Enter answers No; X is passed over at dialog 3 and Q ends the run.
  screen.push_keys("\rXZ\rXQ");  // dialog 2 and 3 take no notice of X and Z
  expect_quit_cleanly(*this, run_pelmor());
  EXPECT_EQ(times_written(screen, "Pelmor V2.13B "), 1);
  EXPECT_EQ(times_written(screen, "in a Path other than the default directory ? <Y>es <N>o <Q>uit ?"), 1);
  EXPECT_EQ(times_written(screen, "             <U>pdate <T>oday <I>gnore <R>emove <Q>uit ?"), 1);
  // Ignored keys are still taken from the queue, so all six characters of the string are counted.
  EXPECT_EQ(screen.keys_read(), 6);
}

// The folder the work files and HLOOKUP.NEW go to, as the sort test's
// commands carry it and the closing message names it.
TEST_F(Dialogs, WorkDirectoryAnswerPutsTheWorkAndNewFilesInTheChosenFolder) {
  // Each row gives an answer and where it must lead. Directory names are kept in two spellings: as
  // pelmor writes them, which may end in a backslash, and as the station's disk knows them, with
  // slashes.
  struct Row {
    const char* name;
    // A leading @ stands for the station's own folder, so @tmp is absolute.
    std::string temp;  // "" for none
    // The keys answer dialogs 1 to 4 in turn: DNIN is the default directory, no other input file,
    // ignore dates and no purge. work_dir is the prefix expected in front of 1A.HLF, and typed is
    // the line that an A asks for.
    std::string keys, typed, work_dir;
    std::string new_file;  // where HLOOKUP.NEW is, in the station
    std::string shown;     // as the closing message names it; "" not looked at
  } rows[] = {
      {"D uses the current directory", "@tmp", "DNIN", "", "", "HLOOKUP.NEW", "@HLOOKUP.NEW"},
      {"Enter means D", "@tmp", "\rNIN", "", "", "HLOOKUP.NEW", "@HLOOKUP.NEW"},
      {"T takes TEMP with a separator added", "@tmp", "tNIN", "", "@tmp/", "tmp/HLOOKUP.NEW", "@tmp/HLOOKUP.NEW"},
      {"T without TEMP is the current directory", "", "TNIN", "", "", "HLOOKUP.NEW", "@HLOOKUP.NEW"},
      {"A takes the directory as typed", "@tmp", "ANIN", "@other/", "@other/", "other/HLOOKUP.NEW",
       "@other/HLOOKUP.NEW"},
      {"A adds the separator to an existing folder", "@tmp", "ANIN", "@other", "@other/", "other/HLOOKUP.NEW",
       "@other/HLOOKUP.NEW"},
      {"A takes a closing backslash as the separator", "@tmp", "ANIN", "@other\\", "@other\\", "other/HLOOKUP.NEW",
       "@other/HLOOKUP.NEW"},
      {"D without TEMP", "", "D\rIN", "", "", "HLOOKUP.NEW", ""},
      {"Enter without TEMP", "", "\r\rIN", "", "", "HLOOKUP.NEW", ""},
      {"T without TEMP", "", "T\rIN", "", "", "HLOOKUP.NEW", ""},
      {"D with a relative TEMP", "TMPW/", "D\rIN", "", "", "HLOOKUP.NEW", ""},
      {"lower-case d with a relative TEMP", "TMPW/", "d\rIN", "", "", "HLOOKUP.NEW", ""},
      {"Enter with a relative TEMP", "TMPW/", "\r\rIN", "", "", "HLOOKUP.NEW", ""},
      {"T with a relative TEMP", "TMPW/", "T\rIN", "", "TMPW/", "TMPW/HLOOKUP.NEW", "TMPW/HLOOKUP.NEW"},
      {"lower-case t with a relative TEMP", "TMPW/", "t\rIN", "", "TMPW/", "TMPW/HLOOKUP.NEW", "TMPW/HLOOKUP.NEW"},
      {"T with a relative TEMP without a separator", "TMPW", "T\rIN", "", "TMPW/", "TMPW/HLOOKUP.NEW", ""},
      {"A typed relative", "TMPW/", "A\rIN", "WORK\\", "WORK\\", "WORK/HLOOKUP.NEW", "WORK/HLOOKUP.NEW"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    PelmorStation b;
    // rfind with position 0 can match only at the start, so this is a prefix test. "@tmp/" becomes
    // the station's path of "tmp/", while "TMPW/" and the empty string pass through unchanged.
    auto in_station = [&](const std::string& s) { return s.rfind('@', 0) == 0 ? b.station.path(s.substr(1)) : s; };
    // The four folders exist in every row, so a run that picks the wrong one does not stop with a
    // missing path but shows up in the checks on where the files went.
    for (const char* folder : {"tmp", "other", "TMPW", "WORK"}) b.station.make_dir(folder);
    b.write_lookup(kSmallLookup);
    if (!r.temp.empty()) b.env["TEMP"] = in_station(r.temp);
    // Keys and typed lines wait in separate queues, so the keys can be pushed complete although
    // the directory is read after the first of them.
    b.screen.push_keys(r.keys);
    if (!r.typed.empty()) b.screen.push_line(in_station(r.typed));
    EXPECT_EQ(b.run_pelmor(), 0);
    EXPECT_TRUE(b.fs.logged("open_writer " + in_station(r.work_dir) + "1A.HLF"));
    // With dates ignored and no purge, every line of the small lookup has to come back, merely
    // sorted.
    EXPECT_EQ(b.station.read(r.new_file), sorted_crlf(kSmallLookup));
    // These are the names that result when a directory and a file name are joined without a
    // separator, as in "other" + "HLOOKUP.NEW".
    for (const char* stray : {"otherHLOOKUP.NEW", "TMPWHLOOKUP.NEW"}) EXPECT_FALSE(b.station.exists(stray)) << stray;
    const std::size_t slash = r.new_file.rfind('/');
    // Takes the folder part of new_file, for example "TMPW" from "TMPW/HLOOKUP.NEW". A name
    // without a slash gives npos and so the station's own folder. The work files must be gone from
    // there once the run is done.
    EXPECT_TRUE(b.work_files(slash == std::string::npos ? "" : r.new_file.substr(0, slash)).empty());
    // The closing line names the file where a shell finds it.
    if (!r.shown.empty()) {
      // The name shown has slashes throughout: for "@other\" the message ends in other/HLOOKUP.NEW
      // although the work files were opened with the backslash. The closing blank belongs to the
      // text.
      EXPECT_TRUE(b.screen.wrote("New Hlookup file is now " + in_station(r.shown) + " "));
    }
    // Interactive mode leaves the H-lookup file itself alone.
    EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf(kSmallLookup));
  }
}

// Dialog 2: input file

// Another directory and another input file: each asked below its question,
// read, and named in the closing messages.
TEST_F(Dialogs, AnotherDirectoryAndAnotherInputFileAreAskedBelowTheirQuestions) {
  // The typed directory pushes everything after it two rows down, so the rows cover the directory
  // alone, the input file alone and both together.
  struct Row {
    const char* name;
    std::string keys;
    std::string directory;   // typed at dialog 1 ("" for none); a leading @ is the station's folder
    std::string input;       // typed at dialog 2 ("" for none)
    std::string input_file;  // where that file is in the station
    std::vector<std::string> lines;
    std::string new_file;  // in the station
    std::string shown;     // as the closing message names HLOOKUP.NEW; "" not looked at
  } rows[] = {
      {"both",
       "AYIN",
       "@work/",
       "OTHER.QX",
       "OTHER.QX",
       {"K1ABC .#X.Y 940101"},
       "work/HLOOKUP.NEW",
       "@work/HLOOKUP.NEW"},
      {"another directory", "A\rIN", "WORK\\", "", "HLOOKUP.QX", kSmallLookup, "WORK/HLOOKUP.NEW", ""},
      {"another input file", "DYIN", "", "DATA\\MY.QX", "DATA/MY.QX", kSmallLookup, "HLOOKUP.NEW", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    PelmorStation b;
    auto in_station = [&](const std::string& s) { return s.rfind('@', 0) == 0 ? b.station.path(s.substr(1)) : s; };
    b.station.make_dir("work");
    b.station.make_dir("WORK");
    // Only the file the row names is created. Where that is not HLOOKUP.QX, a run that fell back
    // on the default name would find no input and be trapped.
    b.station.write(r.input_file, crlf(r.lines));
    b.screen.push_keys(r.keys);
    // Both answers come from one queue of lines, so the directory must be pushed before the input
    // file, in the order in which the dialogs ask.
    if (!r.directory.empty()) b.screen.push_line(in_station(r.directory));
    if (!r.input.empty()) b.screen.push_line(r.input);
    EXPECT_EQ(b.run_pelmor(), 0);
    // Dialog 2 follows two rows lower after a typed directory.
    int row = 18;
    // The directory question takes row 17 and its answer row 18, where dialog 2 would otherwise
    // begin; dialog 2 therefore starts on row 20.
    if (!r.directory.empty()) {
      EXPECT_EQ(where(b.screen, kDirectoryQuestion), (Position{17, 10}));
      EXPECT_EQ(where(b.screen, in_station(r.directory)), (Position{18, 10}));
      const auto* entry = b.shot_showing(kDirectoryQuestion);
      // shot_showing gives a null pointer when no picture holds the text, so this has to stop the
      // test before entry is used.
      ASSERT_NE(entry, nullptr);
      EXPECT_TRUE(entry->for_line);
      EXPECT_EQ(entry->row(17), row_with(10, kDirectoryQuestion));
      // The cursor waits at the column where the echoed answer is then written, directly under the
      // question.
      EXPECT_EQ(entry->cursor, (Position{18, 10}));
      row = 20;
    }
    if (!r.input.empty()) {
      EXPECT_EQ(where(b.screen, kInputQuestion), (Position{row, 10}));
      // Dialog 2's own question fills row and row + 1, so the file question comes at row + 2 and
      // the entry at row + 3: 20 and 21, or 22 and 23 after a typed directory.
      EXPECT_EQ(where(b.screen, kFileQuestion), (Position{row + 2, 10}));
      EXPECT_EQ(where(b.screen, r.input), (Position{row + 3, 10}));
      const auto* entry = b.shot_showing(kFileQuestion);
      ASSERT_NE(entry, nullptr);
      EXPECT_TRUE(entry->for_line);
      EXPECT_EQ(entry->row(row + 2), row_with(10, kFileQuestion));
      EXPECT_EQ(entry->cursor, (Position{row + 3, 10}));
      // The message repeats the name as it was typed, so DATA\MY.QX keeps its backslash.
      EXPECT_TRUE(b.screen.wrote("Be sure to replace your present " + r.input + " file with it now !"));
    }
    EXPECT_EQ(b.station.read(r.new_file), sorted_crlf(r.lines));
    // The input file must come through unchanged; the sorted lines go to the new file alone.
    EXPECT_EQ(b.station.read(r.input_file), crlf(r.lines));
    if (!r.shown.empty()) {
      EXPECT_TRUE(b.screen.wrote("New Hlookup file is now " + in_station(r.shown) + " "));
    }
  }
}

// Dialog 2 is written under dialog 1 without a clear. The picture at its first wait must therefore
// still hold rows 1 to 16 of the earlier screen.
TEST_F(Dialogs, InputFileQuestionContinuesOnTheSameScreen) {
  PelmorStation b{{1, 1}};
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys("DX\rIN"), 0);
  // The shots used are number 0 at the D, 1 at the wrong key X and 2 at the Enter that follows it.
  ASSERT_GE(b.screen.shots.size(), 3u);
  const auto& d2 = b.screen.shots[1];
  auto d1 = dialog1_rows("");
  for (int r = 1; r <= 16; ++r) EXPECT_EQ(d2.row(r), d1[r]) << "row " << r;
  EXPECT_EQ(d2.row(17), row_with(1, ""));
  EXPECT_EQ(d2.row(18), row_with(10, "Do you wish to input a Filename.ext other than Hlookup.qx or is it"));
  EXPECT_EQ(d2.row(19), row_with(10, "in a Path other than the default directory ? <Y>es <N>o <Q>uit ?"));
  // A wrong key is not accepted and nothing is redrawn.
  const auto& again = b.screen.shots[2];
  // An equal count of clears excludes a redraw that would leave the same picture, which comparing
  // the rows alone could not show.
  EXPECT_EQ(again.clears, d2.clears);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(again.row(r), d2.row(r)) << "row " << r;
}

// Dialog 3: date mode, and dialog 4: purge

std::vector<std::string> dialog3_rows() {
  // As in dialog1_rows, the index is the row and entry 0 is padding. The leading blanks are part
  // of each text, since all of these lines are expected from column 1.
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

// The date-mode screen, a wrong key at it and at the purge question, and
// the confirmation each mode gets above the purge question.
TEST_F(Dialogs, DateModeScreenItsConfirmationsAndThePurgeQuestion) {
  // U and Enter must give the same confirmation, because Enter takes the default. The date in the
  // T row is the station clock's day, 23 December 2026, written as year, month and day.
  const struct {
    std::string key;
    std::string confirmation;
  } rows[] = {
      {"U", "All previously undated files will contain todays date"},
      {"\r", "All previously undated files will contain todays date"},
      {"t", "All files will contain this date 261223"},
      {"I", "Dates ( if they exist ) will be ignored"},
      {"R", "All Veskel dates will be removed"},
  };
  const char* lines[] = {
      "    The following date parameters only refer to dates added by the Veskel",
      "",
      "   -----------------------------------------------------------------------",
      "",
      "   How do you wish Pelmor to handle dates:",
      "",
      "   <U>pdate any undated files with todays date ?  < DEFAULT >",
      "",
      "   <T>odays date on each file ?",
      "",
      "   <I>gnore dates completly ?",
      "",
      "   <R>emove all dates on all files ?",
      "",
      "   <Q>uit Pelmor at this time ?",
      "             <U>pdate <T>oday <I>gnore <R>emove <Q>uit ?",
  };
  // Guards the literal against a miscounted dash: three blanks and 71 dashes make 74, which is
  // what dialog3_rows builds by calculation.
  EXPECT_EQ(std::string(lines[2]).size(), 74u);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.key);
    PelmorStation b;
    b.write_lookup({kLookupLine});
    // Two Enters pass dialogs 1 and 2, X is wrong at dialog 3, r.key picks the mode, X is wrong
    // again at the purge question and Q quits there.
    b.screen.push_keys("\r\rX" + r.key + "XQ");
    expect_quit_cleanly(b, b.run_pelmor());
    EXPECT_EQ(where(b.screen, r.confirmation), (Position{10, 10}));
    for (int i = 0; i < 16; ++i)
      if (*lines[i]) {
        // Entry i belongs on row 5 + i, so the sixteen entries end on row 20. The empty ones stand
        // for rows where nothing is written and are skipped.
        EXPECT_EQ(where(b.screen, lines[i]), (Position{5 + i, 1})) << lines[i];
      }
    // Six keys make six waits: shot 0 is dialog 1, shot 1 is dialog 2, shots 2 and 3 are the
    // date-mode screen and shots 4 and 5 the purge question.
    ASSERT_EQ(b.screen.shots.size(), 6u);
    for (int i : {2, 3}) {
      SCOPED_TRACE("shot " + std::to_string(i));
      expect_rows(b.screen.shots[i], dialog3_rows());
    }
    // The rows matched already; the equal clears show that the wrong key did not cause a redraw.
    EXPECT_EQ(b.screen.shots[3].clears, b.screen.shots[2].clears);
    // The expected picture starts out blank, so any line of the date-mode screen still standing
    // under the purge question fails the comparison.
    std::vector<std::string> purge(26, row_with(1, ""));
    purge[10] = row_with(10, r.confirmation);
    purge[12] = row_with(1, " Do you wish to remove files that have not been updated since a certain date ?");
    purge[14] = row_with(1, "      Only files containing Veskel dates will be affected by this process");
    purge[16] = row_with(1, "                             <Y>es <N>o <Q>uit");
    for (int i : {4, 5}) {
      SCOPED_TRACE("shot " + std::to_string(i));
      expect_rows(b.screen.shots[i], purge);
    }
    EXPECT_EQ(b.screen.shots[5].clears, b.screen.shots[4].clears);
    EXPECT_EQ(b.screen.foreground(), 14);
    EXPECT_EQ(b.screen.background(), 9);
  }
}

// The purge-date entry below the purge question, quit at it or answered.
TEST_F(Dialogs, PurgeDateIsAskedBelowThePurgeQuestion) {
  // A typed Q quits at the entry itself, while a date leads on to the delete question, which needs
  // a key of its own to quit.
  for (const std::string typed : {"Q", "940512"}) {
    SCOPED_TRACE(typed);
    PelmorStation b;
    b.write_lookup(kSmallLookup);
    b.screen.push_keys("\r\rUY");
    b.screen.push_line(typed);
    if (typed != "Q") b.screen.push_keys("Q");  // at the delete question
    expect_quit_cleanly(b, b.run_pelmor());
    EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf(kSmallLookup));
    EXPECT_EQ(where(b.screen, " Do you wish to remove files that have not been updated since a certain date ?"),
              (Position{12, 1}));
    EXPECT_EQ(where(b.screen, "      Only files containing Veskel dates will be affected by this process"),
              (Position{14, 1}));
    EXPECT_EQ(where(b.screen, "                             <Y>es <N>o <Q>uit"), (Position{16, 1}));
    EXPECT_EQ(where(b.screen, "   Enter the date you wish to use, files earlier than this will be deleted"),
              (Position{18, 1}));
    EXPECT_EQ(where(b.screen, "          Use the format YRMODA as in 940512 for May 12, 1994"), (Position{19, 1}));
    // Row 20 looks blank whether or not it was wiped, so only the list of writes can show that 70
    // blanks were put there.
    EXPECT_EQ(where(b.screen, std::string(70, ' ')), (Position{20, 1}));
    EXPECT_EQ(where(b.screen, typed), (Position{21, 20}));
    // Four keys and one typed line make five waits; an accepted date adds the wait at the delete
    // question.
    ASSERT_EQ(b.screen.shots.size(), typed == "Q" ? 5u : 6u);
    // Shots 0 to 3 belong to the four keys, so number 4 is the first wait for a typed line.
    const auto& entry = b.screen.shots[4];
    EXPECT_TRUE(entry.for_line);
    EXPECT_EQ(entry.row(17), row_with(1, ""));
    EXPECT_EQ(entry.row(18), row_with(1, "   Enter the date you wish to use, files earlier than this will be deleted"));
    EXPECT_EQ(entry.row(19), row_with(1, "          Use the format YRMODA as in 940512 for May 12, 1994"));
    EXPECT_EQ(entry.row(20), row_with(1, ""));
    EXPECT_EQ(entry.cursor, (Position{21, 20}));
    if (typed != "Q") {
      const auto& ask = b.screen.shots[5];
      EXPECT_FALSE(ask.for_line);
      // The answer stays on row 21 while the delete question stands below it on row 22.
      EXPECT_EQ(ask.row(21), row_with(20, typed));
      EXPECT_EQ(ask.row(22), row_with(10, " Delete all files before " + typed + " <Y>es  <N>o  <Q>uit ?"));
    }
  }
}

// Acceptance is seen from the outside: an accepted date brings the delete question, a refused one
// rings once and waits for another line.
TEST_F(Dialogs, PurgeDateAcceptedOrRefused) {
  struct Case {
    std::string typed;
    bool accepted;
    // Most rows run on this day; a row that needs another upper limit names its own, and the case
    // is then judged against that day.
    DateTime today = {2026, 12, 23};
  };
  // The rows pin both ends and the reading of the text. 810101 is the earliest date taken and
  // today the latest. Years 00 and up lie in the 2000s, so 000229 is valid in a leap year and
  // 010229 is not. Blanks are skipped, a tail such as XYZ is dropped, fractions are rounded and
  // missing leading zeros are filled in, which makes 512 the same as 000512. A lower-case q is
  // refused and does not quit.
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
    PelmorStation b{{1, 1}};
    // The clock has to be set before the run, since the latest date allowed depends on it.
    b.clock.set(c.today);
    b.write_lookup(kSmallLookup);
    b.screen.push_keys("\r\rUY");
    b.screen.push_line(c.typed);
    // The way out differs with the expected result: a key at the delete question after an accepted
    // date, a typed Q at the repeated entry after a refused one.
    if (c.accepted) {
      b.screen.push_keys("Q");
    } else {
      b.screen.push_line("Q");
    }
    EXPECT_EQ(b.run_pelmor(""), 0);
    std::string question = " Delete all files before " + c.typed + " <Y>es  <N>o  <Q>uit ?";
    EXPECT_EQ(b.screen.wrote(question), c.accepted);
    // The Q typed after a refusal is a quit and does not ring, so a refused row ends with exactly
    // one bell.
    EXPECT_EQ(b.screen.bells(), c.accepted ? 0 : 1);
    // With both queues empty, the answer meant for the expected prompt was really used and no
    // further prompt was passed on the way.
    EXPECT_EQ(b.screen.lines_left(), 0u);
    EXPECT_EQ(b.screen.keys_left(), 0u);
    EXPECT_EQ(b.station.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
  }
}

// Each refused purge date rings, clears the rows around the entry and asks
// again; the fourth refusal ends the run as a quit.
TEST_F(Dialogs, RefusedPurgeDatesRingAndTheFourthEndsTheRun) {
  const struct {
    const char* name;
    Position start;
    std::vector<std::string> typed;
    // Counts the refusals that ring and ask again. The fourth does neither and ends the run, so
    // four bad dates still give 3.
    int refused;
    // In the last row "999999" is the fourth refusal, so the valid 940512 behind it stays unread.
    std::size_t unread;  // entries never read
  } rows[] = {
      {"one refusal, then a quit", {1, 1}, {"800101", "Q"}, 1, 0},
      {"four refusals", {5, 1}, {"810100", "261224", "q", ""}, 3, 0},
      {"four refusals from row 24", {24, 7}, {"1", "q", "", "999999", "940512"}, 3, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    PelmorStation b(r.start);
    b.write_lookup(kSmallLookup);
    b.screen.push_keys("\r\rUY");
    for (const auto& t : r.typed) b.screen.push_line(t);
    expect_quit_cleanly(b, b.run_pelmor(), r.start);
    EXPECT_EQ(b.screen.bells(), r.refused);
    EXPECT_EQ(b.screen.lines_left(), r.unread);
    // Each repeated entry is preceded by one wipe of 60 blanks, at the place on row 22 where the
    // delete question would stand.
    EXPECT_EQ(times_written(b.screen, std::string(60, ' ')), r.refused);
    EXPECT_EQ(where(b.screen, std::string(60, ' ')), (Position{22, 10}));
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(b.screen.row_trimmed(row), "") << "row " << row;
    EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf(kSmallLookup));
    // All of this happens before the sort test, so not even 1A.HLF may have been opened for
    // writing.
    EXPECT_FALSE(b.fs.logged("open_writer"));
    // Five waits lead up to and include the first entry, and each refusal that asks again adds
    // one: three refusals give eight shots.
    ASSERT_EQ(b.screen.shots.size(), 5u + r.refused);
    // Shot 4 is the first entry, so shot 5 is the one after the first refusal. Every row of the
    // table has at least one refusal that asks again.
    const auto& again = b.screen.shots[5];
    EXPECT_TRUE(again.for_line);
    EXPECT_EQ(again.cursor, (Position{21, 20}));
    EXPECT_EQ(again.row(20), row_with(1, ""));
    EXPECT_EQ(again.row(22), row_with(1, ""));
  }
}

// "N" at the delete question asks for the date again without counting a
// refusal; any other key purges.
TEST_F(Dialogs, NoAtTheDeleteQuestionAsksAgainUncountedAndAnyOtherKeyPurges) {
  // Enter and the unrelated x must purge just as Y does; there is no default to No at this
  // question.
  for (const char* key : {"Y", "\r", "x"}) {
    SCOPED_TRACE(key);
    PelmorStation b;
    b.write_lookup({"K1AA .#B 941231", "K2AA .#B 950101"});
    EXPECT_EQ(b.run_keys(std::string("\r\rIY") + key, {"950101"}), 0);
    // The date given is the first one kept: with 950101 the line of that very day stays and the
    // line of 941231 goes to the reject file.
    EXPECT_EQ(b.station.read("HLOOKUP.NEW"), crlf({"K2AA .#B 950101"}));
    EXPECT_EQ(b.station.read("PELMOR.REJ"), crlf({"K1AA .#B 941231"}));
  }
  {
    SCOPED_TRACE("three refusals and a date answered No, then Enter");
    PelmorStation b;
    // The dates lie on both sides of the century and one line has none. Compared as bare numbers,
    // 940101 would be later than 000101; the purge must treat it as earlier.
    b.write_lookup({"N0XYZ .#A 940101", "K1ABC .#B 991231", "W1AW .#C 000101", "AA1AA .#D"});
    // The keys and lines interleave as follows: four keys to the entry, three refused dates, 94 05
    // 12, then N, 000101XYZ and Enter.
    b.screen.push_keys("\r\rIY");
    for (const char* typed : {"810100", "261224", "q", "94 05 12"}) b.screen.push_line(typed);
    b.screen.push_keys("N");
    b.screen.push_line("000101XYZ");
    b.screen.push_keys("\r");
    EXPECT_EQ(b.run_pelmor(), 0);
    // Three refusals use up what is allowed. Had the N counted as a fourth, the run would have
    // ended before the second date.
    EXPECT_EQ(b.screen.bells(), 3);
    EXPECT_EQ(where(b.screen, " Delete all files before 94 05 12 <Y>es  <N>o  <Q>uit ?"), (Position{22, 10}));
    // After the N the question is wiped with 65 blanks, a different length from the 60 used after
    // a refusal, so the two erasures can be told apart.
    EXPECT_EQ(where(b.screen, std::string(65, ' ')), (Position{22, 10}));
    // The question repeats the typed text, tail included, although only 000101 is used as the
    // date.
    EXPECT_TRUE(b.screen.wrote(" Delete all files before 000101XYZ <Y>es  <N>o  <Q>uit ?"));
    // The undated line survives the purge, and the line dated 000101 stays because it is not
    // earlier than the limit.
    EXPECT_EQ(b.station.read("HLOOKUP.NEW"), crlf({"AA1AA .#D", "W1AW .#C 000101"}));
    // The rejects keep the order of the input, N0XYZ before K1ABC, while the new file is sorted.
    EXPECT_EQ(b.station.read("PELMOR.REJ"), crlf({"N0XYZ .#A 940101", "K1ABC .#B 991231"}));
    EXPECT_TRUE(b.screen.wrote("Rejected because of Date"));
  }
  {
    SCOPED_TRACE("three refusals and two dates answered No");
    PelmorStation b{{1, 1}};
    b.write_lookup({"K1AA .#B 941231", "K2AA .#B 950101"});
    b.screen.push_keys("\r\rIY");
    b.screen.push_line("1");
    b.screen.push_line("2");
    b.screen.push_line("950101");
    b.screen.push_keys("N");
    // This is the third refusal, coming after an N. If the N had counted or had failed to leave
    // the count alone, this entry could end the run and the dates below would stay unread.
    b.screen.push_line("3");
    b.screen.push_line("950101");
    // The lower-case n has to work like the upper-case one.
    b.screen.push_keys("n");
    b.screen.push_line("950101");
    b.screen.push_keys("\r");
    EXPECT_EQ(b.run_pelmor(""), 0);
    EXPECT_EQ(b.screen.bells(), 3);
    // After "N" the question is erased and the date is asked again.
    const auto& shots = b.screen.shots;
    // Finds the first wait at which row 22 shows the delete question; the shot after it is the one
    // taken once the N has been handled.
    auto question = std::find_if(shots.begin(), shots.end(), [](const WatchedScreen::Shot& s) {
      return s.row(22).find(" Delete all files before 950101 <Y>es  <N>o  <Q>uit ?") != std::string::npos;
    });
    ASSERT_NE(question, shots.end());
    // The next shot must exist before it is dereferenced below.
    ASSERT_NE(question + 1, shots.end());
    EXPECT_TRUE((question + 1)->for_line);
    // Row 22 has to be wiped by the time the date is asked again, or the old question would stand
    // under the new entry.
    EXPECT_EQ((question + 1)->row(22).find("Delete"), std::string::npos);
    EXPECT_EQ(b.station.read("HLOOKUP.NEW"), crlf({"K2AA .#B 950101"}));
    EXPECT_EQ(b.station.read("PELMOR.REJ"), crlf({"K1AA .#B 941231"}));
  }
}

// Quits and the ends of input

TEST_F(Dialogs, QuitAtEveryPromptAndInputRunningOutLeaveNoTrace) {
  // A row stops the run at one prompt, either by a quit or because the queue that prompt reads
  // from is empty. Both ways must leave the same empty screen and unchanged files, and only the
  // status tells them apart.
  struct Row {
    const char* name;
    // Typed lines come from the other queue: in DNUYQ the date is read after the Y, and the Q then
    // answers the delete question.
    std::string keys;
    std::vector<std::string> lines;
    int status;                       // a quit is done; input that ran out is not
    bool at_the_reject_file = false;  // past the sort test, whose work file is gone again
  } rows[] = {
      {"dialog 1", "q", {}, 0},
      {"dialog 1 upper case", "Q", {}, 0},
      {"dialog 2", "DQ", {}, 0},
      {"dialog 2 after Enter", "\rQ", {}, 0},
      {"dialog 3", "DNQ", {}, 0},
      {"dialog 3 after Enter", "\r\rQ", {}, 0},
      {"dialog 4", "DNUQ", {}, 0},
      {"dialog 4 after Enter", "\r\rUQ", {}, 0},
      {"purge date", "\r\rUY", {"Q"}, 0},
      {"delete question", "DNUYQ", {"940512"}, 0},
      {"delete question after Enter", "\r\rUYQ", {"940512"}, 0},
      {"reject file question", "DNUNQ", {}, 0, true},
      {"keys run out", "DN", {}, kInputEndedStatus},
      {"keys run out at the input file", "\r", {}, kInputEndedStatus},
      {"keys run out at the purge", "\r\rT", {}, kInputEndedStatus},
      {"lines run out", "DNUY", {}, kInputEndedStatus},
      {"typed lines run out at another directory", "A", {}, kInputEndedStatus},
      {"keys run out at the reject file question", "DNUN", {}, kInputEndedStatus, true},
      {"nothing at all", "", {}, kInputEndedStatus},
  };
  for (const auto& r : rows) {
    // Both starting rows are run because the cursor comes back differently: {5, 1} stays, {24, 5}
    // becomes {25, 5}.
    for (Position start : {Position{5, 1}, Position{24, 5}}) {
      SCOPED_TRACE(std::string(r.name) + (start.row == 24 ? ", from row 24" : ""));
      PelmorStation b(start);
      b.write_lookup(kSmallLookup);
      // The old reject file is what brings up the reject file question, and its contents show that
      // leaving there neither removes nor extends it.
      b.station.write("PELMOR.REJ", "OLD\r\n");
      EXPECT_EQ(b.run_keys(r.keys, r.lines), r.status);
      for (int row = 1; row <= 25; ++row) EXPECT_EQ(b.screen.row_trimmed(row), "") << "row " << row;
      EXPECT_EQ(b.screen.cursor(), cursor_after(start));
      EXPECT_EQ(b.station.files(), (std::vector<std::string>{"HLOOKUP.QX", "PELMOR.REJ"}));
      EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf(kSmallLookup));
      EXPECT_EQ(b.station.read("PELMOR.REJ"), "OLD\r\n");
      // Compared for equality, so it works both ways: rows that stop in the dialogs must not have
      // opened a file for writing, and rows that reach the reject file question must have run the
      // sort test.
      EXPECT_EQ(b.fs.logged("open_writer"), r.at_the_reject_file);
    }
  }
}

TEST_F(Dialogs, RejectFileQuestionKillsOrAppends) {
  // "bad" is not a valid lookup line and becomes the one reject that this run adds.
  write_lookup({"N0XYZ .#A 940101", "bad"});
  for (const char* key : {"K", "A", "\r"}) {
    // A new screen drops the writes, bells and keys of the round before. The station's disk is
    // kept, so the reject file has to be put back on the next line.
    screen = VirtualScreen{Position{5, 1}};
    station.write("PELMOR.REJ", "old\r\n");
    // The fifth key answers the reject file question, which comes after the four dialogs.
    screen.push_keys(std::string("DNIN") + key);
    EXPECT_EQ(run_pelmor(), 0) << key;
    EXPECT_TRUE(screen.wrote("Pelmor has located a Pelmor.rej ( Reject file ) from a previous run "));
    EXPECT_TRUE(screen.wrote("Do you wish to <K>ill it <A>ppend to it <Q>uit Pelmor ?"));
    // Below "Removing old Pelmor files" on row 12 and two empty lines.
    EXPECT_EQ(where(screen, "Pelmor has located a Pelmor.rej ( Reject file ) from a previous run "), (Position{15, 1}))
        << key;
    EXPECT_EQ(where(screen, "Do you wish to <K>ill it <A>ppend to it <Q>uit Pelmor ?"), (Position{16, 1})) << key;
    EXPECT_EQ(screen.bells(), 1) << key;
    // K leaves only the new reject. A and Enter both keep the old line in front of it, so Enter
    // means append.
    EXPECT_EQ(station.read("PELMOR.REJ"), std::string(*key == 'K' ? "" : "old\r\n") + "bad\r\n") << key;
    // The 32 blanks fill the message up to 79 characters, one short of the 80 columns of the row.
    EXPECT_EQ(where(screen, " 1 Rejected files have been added to PELMOR.REJ" + std::string(32, ' ')),
              (Position{24, 1}))
        << key;
  }
}

TEST_F(Dialogs, CommandTailWithTheLetterASelectsAutomaticMode) {
  const std::string status = "SRV>:Pelmor V2.13B Processing Hlookup.qx";
  // The letter counts in either case and anywhere in the tail, even between other letters.
  for (const char* tail : {"A", "a", "/A", "XAY"}) {
    screen = VirtualScreen{Position{5, 1}};
    write_lookup({"N0XYZ .#A 940101"});
    EXPECT_EQ(run_pelmor(tail), 0) << tail;
    EXPECT_EQ(screen.row_trimmed(24), status) << tail;
    // The status line is the run's single write, which also means that no dialog was drawn.
    EXPECT_EQ(screen.writes().size(), 1u) << tail;  // nothing else on the screen
    // No keys were pushed, so a prompt would have ended the run with kInputEndedStatus and not
    // with 0.
    EXPECT_EQ(screen.keys_read(), 0) << tail;
  }
  for (const char* tail : {"", "B", "/X"}) {
    screen = VirtualScreen{Position{5, 1}};
    screen.push_keys("Q");
    // This looks at the same station the automatic runs used, so they too must have left
    // HLOOKUP.QX as the one file there.
    expect_quit_cleanly(*this, run_pelmor(tail));
    EXPECT_EQ(where(screen, "Pelmor V2.13B "), (Position{2, 13})) << tail;
  }
}

TEST_F(Dialogs, CursorGoesBackWhereTheRunFoundItOrOnRowTwentyFiveFromRowTwentyFour) {
  // The expected positions are written out and not taken from cursor_after, so the rule that the
  // other tests rely on is checked here independently.
  const struct { Position start, back; } rows[] = {{{24, 7}, {25, 7}}, {{7, 30}, {7, 30}}};
  for (const auto& r : rows) {
    PelmorStation b(r.start);
    b.write_lookup({kLookupLine});
    b.screen.push_keys("Q");
    EXPECT_EQ(b.run_pelmor(), 0);
    EXPECT_EQ(b.screen.cursor(), r.back) << "from row " << r.start.row;
  }
}

}  // namespace
}  // namespace hl::maint::test
