// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "maint/sort_merge.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

constexpr const char* kQuestionOne = "The <D>efault <T>emporary <A>nother directory or <Q>uit ? ";
constexpr const char* kNote = "NOTE ! All files with an extension of .HLF will be altered or destroyed";

class DialogTest : public PelmorTest {
 protected:
  // Where the first write of exactly this text went; {0, 0} when none did.
  Position where(const std::string& text) const {
    for (const auto& w : screen.writes())
      if (w.text == text) return w.at;
    return {0, 0};
  }
  int times_written(const std::string& text) const {
    int n = 0;
    for (const auto& w : screen.writes()) n += w.text == text;
    return n;
  }
  void expect_quit_cleanly(int status) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(screen_row(12), "");  // the quit cleared the screen
    EXPECT_EQ(screen.cursor(), (Position{5, 1}));
    EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
  }
  void SetUp() override { write_lookup({"N0XYZ       .#ABC.XX 940101"}); }
};

TEST_F(DialogTest, DialogOneTextsStandAtTheirRowsAndColumns) {
  screen.push_keys("Q");
  expect_quit_cleanly(run_pelmor());
  EXPECT_EQ(screen.foreground(), 14);
  EXPECT_EQ(screen.background(), 9);
  EXPECT_EQ(where("Pelmor V2.13B "), (Position{2, 13}));
  EXPECT_EQ(where("  The process may be speeded up by the use of a Ram-Drive"), (Position{4, 10}));
  EXPECT_EQ(where("The output of this program will be a file called Hlookup.new"), (Position{5, 10}));
  EXPECT_EQ(where("and will appear in the directory you select, temporary files"), (Position{6, 10}));
  EXPECT_EQ(where("*.HLF will be created & sorted in this directory as well"), (Position{7, 10}));
  EXPECT_EQ(where("Make sure you copy Hlookup.new to the proper Filename.ext as"), (Position{8, 10}));
  EXPECT_EQ(where("shown for your Hlookup.qx in Parms.qx when completed"), (Position{9, 10}));
  EXPECT_EQ(where(kNote), (Position{13, 5}));
  EXPECT_EQ(where("       Do you wish to have the files created in"), (Position{15, 10}));
  EXPECT_EQ(where(kQuestionOne), (Position{16, 10}));
  EXPECT_FALSE(screen.wrote("A temporary directory"));
}

TEST_F(DialogTest, TempDirectoryIsShownAndMovesTheNoteTwoRowsDown) {
  env["TEMP"] = "/var/tmp";
  screen.push_keys("Q");
  expect_quit_cleanly(run_pelmor());
  EXPECT_EQ(where("A temporary directory has been detected in your enviornment"), (Position{12, 10}));
  EXPECT_EQ(where("This directory /var/tmp/ will be used if selected below"), (Position{13, 10}));
  EXPECT_EQ(where(kNote), (Position{15, 5}));
  EXPECT_EQ(where(kQuestionOne), (Position{18, 10}));
}

TEST_F(DialogTest, OtherKeyRedrawsDialogOneWholeOtherDialogsIgnoreIt) {
  screen.push_keys("X7Q");
  expect_quit_cleanly(run_pelmor());
  EXPECT_EQ(times_written("Pelmor V2.13B "), 3);
  EXPECT_EQ(screen.clears(), 4);  // three drawings and the quit

  VirtualScreen fresh{Position{5, 1}};
  screen = fresh;
  screen.push_keys("\rXZ\rXQ");  // dialog 2 and 3 take no notice of X and Z
  expect_quit_cleanly(run_pelmor());
  EXPECT_EQ(times_written("Pelmor V2.13B "), 1);
  EXPECT_EQ(times_written("in a Path other than the default directory ? <Y>es <N>o <Q>uit ?"), 1);
  EXPECT_EQ(times_written("             <U>pdate <T>oday <I>gnore <R>emove <Q>uit ?"), 1);
  EXPECT_EQ(screen.keys_read(), 6);
}

TEST_F(DialogTest, WorkDirectoryAnswerPutsTheWorkAndNewFilesInTheChosenFolder) {
  station.make_dir("tmp");
  station.make_dir("other");
  struct Row {
    const char* name;
    bool temp;
    std::string keys, typed, work_dir;
    std::string new_file;  // where HLOOKUP.NEW is on disk, in the station
  } rows[] = {
      {"D uses the current directory", true, "D", "", "", "HLOOKUP.NEW"},
      {"Enter means D", true, "\r", "", "", "HLOOKUP.NEW"},
      {"T takes TEMP with a separator added", true, "t", "", station.path("tmp") + "/", "tmp/HLOOKUP.NEW"},
      {"T without TEMP is the current directory", false, "T", "", "", "HLOOKUP.NEW"},
      {"A takes the directory as typed", true, "A", station.path("other") + "/", station.path("other") + "/",
       "other/HLOOKUP.NEW"},
      {"A adds the separator to an existing folder", true, "A", station.path("other"), station.path("other") + "/",
       "other/HLOOKUP.NEW"},
      {"A takes a closing backslash as the separator", true, "A", station.path("other") + "\\",
       station.path("other") + "\\", "other/HLOOKUP.NEW"},
  };
  for (const auto& r : rows) {
    screen = VirtualScreen{Position{5, 1}};
    env.clear();
    if (r.temp) env["TEMP"] = station.path("tmp");
    screen.push_keys(r.keys + "NIN");
    if (!r.typed.empty()) screen.push_line(r.typed);
    EXPECT_EQ(run_pelmor(), 0) << r.name;
    EXPECT_TRUE(fs.logged("open_writer " + r.work_dir + "1A.HLF")) << r.name;
    const std::string new_file = station.path(r.new_file);
    EXPECT_TRUE(posix.exists(new_file)) << r.name;
    EXPECT_FALSE(posix.exists(station.path("otherHLOOKUP.NEW"))) << r.name;
    // The closing line names the file where a shell finds it.
    EXPECT_TRUE(screen.wrote("New Hlookup file is now " + new_file + " ")) << r.name;
    posix.remove(new_file);
  }
}

TEST_F(DialogTest, AnotherDirectoryAndAnotherInputFileArePromptedBelowTheQuestion) {
  station.make_dir("work");
  station.write("OTHER.QX", hl::test::crlf({"K1ABC .#X.Y 940101"}));
  screen.push_keys("AYIN");
  screen.push_line(station.path("work") + "/");
  screen.push_line("OTHER.QX");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_EQ(where("What is the Full path & directory you wish to use ?  end with \\"), (Position{17, 10}));
  EXPECT_EQ(where(station.path("work") + "/"), (Position{18, 10}));
  EXPECT_EQ(where("Do you wish to input a Filename.ext other than Hlookup.qx or is it"), (Position{20, 10}));
  EXPECT_EQ(where("What is the Full path & Filename.ext you wish to use ? "), (Position{22, 10}));
  EXPECT_EQ(where("OTHER.QX"), (Position{23, 10}));
  EXPECT_EQ(station.read("work/HLOOKUP.NEW"), hl::test::crlf({"K1ABC .#X.Y 940101"}));
  EXPECT_TRUE(screen.wrote("Be sure to replace your present OTHER.QX file with it now !"));
  EXPECT_TRUE(screen.wrote("New Hlookup file is now " + station.path("work") + "/HLOOKUP.NEW "));
}

TEST_F(DialogTest, DateModeScreenAndConfirmations) {
  struct Row {
    std::string key;
    std::string confirmation;
  } rows[] = {
      {"U", "All previously undated files will contain todays date"},
      {"\r", "All previously undated files will contain todays date"},
      {"t", "All files will contain this date 261223"},
      {"I", "Dates ( if they exist ) will be ignored"},
      {"R", "All Veskel dates will be removed"},
  };
  for (const auto& r : rows) {
    screen = VirtualScreen{Position{5, 1}};
    screen.push_keys("\r\r" + r.key + "Q");
    expect_quit_cleanly(run_pelmor());
    EXPECT_EQ(where(r.confirmation), (Position{10, 10})) << r.key;
  }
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
  for (int i = 0; i < 16; ++i)
    if (*lines[i]) {
      EXPECT_EQ(where(lines[i]), (Position{5 + i, 1})) << lines[i];
    }
  EXPECT_EQ(std::string(lines[2]).size(), 74u);
}

TEST_F(DialogTest, PurgeDialogTextsAndTheEntryRow) {
  screen.push_keys("\r\rUY");
  screen.push_line("Q");
  expect_quit_cleanly(run_pelmor());
  EXPECT_EQ(where(" Do you wish to remove files that have not been updated since a certain date ?"), (Position{12, 1}));
  EXPECT_EQ(where("      Only files containing Veskel dates will be affected by this process"), (Position{14, 1}));
  EXPECT_EQ(where("                             <Y>es <N>o <Q>uit"), (Position{16, 1}));
  EXPECT_EQ(where("   Enter the date you wish to use, files earlier than this will be deleted"), (Position{18, 1}));
  EXPECT_EQ(where("          Use the format YRMODA as in 940512 for May 12, 1994"), (Position{19, 1}));
  EXPECT_EQ(where(std::string(70, ' ')), (Position{20, 1}));
  EXPECT_EQ(where("Q"), (Position{21, 20}));
}

TEST_F(DialogTest, ThreeRefusedPurgeDatesRingAndTheFourthEndsTheRun) {
  screen.push_keys("\r\rUY");
  for (const char* typed : {"810100", "261224", "q", ""}) screen.push_line(typed);
  expect_quit_cleanly(run_pelmor());
  EXPECT_EQ(screen.bells(), 3);
  EXPECT_EQ(times_written(std::string(60, ' ')), 3);
  EXPECT_EQ(where(std::string(60, ' ')), (Position{22, 10}));
  EXPECT_FALSE(fs.logged("open_writer"));
}

TEST_F(DialogTest, NoAtTheDeleteQuestionKeepsTheRetryCountAndEnterAccepts) {
  write_lookup({"N0XYZ .#A 940101", "K1ABC .#B 991231", "W1AW .#C 000101", "AA1AA .#D"});
  screen.push_keys("\r\rIY");
  for (const char* typed : {"810100", "261224", "q", "94 05 12"}) screen.push_line(typed);
  screen.push_keys("N");
  screen.push_line("000101XYZ");
  screen.push_keys("\r");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_EQ(where(" Delete all files before 94 05 12 <Y>es  <N>o  <Q>uit ?"), (Position{22, 10}));
  EXPECT_EQ(where(std::string(65, ' ')), (Position{22, 10}));
  EXPECT_TRUE(screen.wrote(" Delete all files before 000101XYZ <Y>es  <N>o  <Q>uit ?"));
  EXPECT_EQ(station.read("HLOOKUP.NEW"), hl::test::crlf({"AA1AA .#D", "W1AW .#C 000101"}));
  EXPECT_EQ(station.read("PELMOR.REJ"), hl::test::crlf({"N0XYZ .#A 940101", "K1ABC .#B 991231"}));
  EXPECT_TRUE(screen.wrote("Rejected because of Date"));
}

TEST_F(DialogTest, QuitAtEveryPromptAndWhenInputRunsOut) {
  station.write("PELMOR.REJ", "old\r\n");
  struct Row {
    const char* name;
    std::string keys;
    std::vector<std::string> lines;
    int status;  // a quit is done; input that ran out is not
  } rows[] = {
      {"dialog 1", "q", {}, 0},
      {"dialog 2", "DQ", {}, 0},
      {"dialog 3", "DNQ", {}, 0},
      {"dialog 4", "DNUQ", {}, 0},
      {"delete question", "DNUY", {"940512"}, 0},
      {"reject file question", "DNUNQ", {}, 0},
      {"keys run out", "DN", {}, kInputEndedStatus},
      {"lines run out", "DNUY", {}, kInputEndedStatus},
      {"keys run out at the reject file question", "DNUN", {}, kInputEndedStatus},
      {"nothing at all", "", {}, kInputEndedStatus},
  };
  for (const auto& r : rows) {
    screen = VirtualScreen{Position{5, 1}};
    screen.push_keys(r.keys);
    if (r.name == std::string("delete question")) screen.push_keys("Q");
    for (const auto& l : r.lines) screen.push_line(l);
    EXPECT_EQ(run_pelmor(), r.status) << r.name;
    EXPECT_EQ(screen.cursor(), (Position{5, 1})) << r.name;
    EXPECT_EQ(screen_row(12), "") << r.name;
    EXPECT_FALSE(station.exists("HLOOKUP.NEW")) << r.name;
    EXPECT_EQ(station.read("PELMOR.REJ"), "old\r\n") << r.name;
  }
}

TEST_F(DialogTest, RejectFileQuestionKillsOrAppends) {
  write_lookup({"N0XYZ .#A 940101", "bad"});
  for (const char* key : {"K", "A", "\r"}) {
    screen = VirtualScreen{Position{5, 1}};
    station.write("PELMOR.REJ", "old\r\n");
    screen.push_keys(std::string("DNIN") + key);
    EXPECT_EQ(run_pelmor(), 0) << key;
    EXPECT_TRUE(screen.wrote("Pelmor has located a Pelmor.rej ( Reject file ) from a previous run "));
    EXPECT_TRUE(screen.wrote("Do you wish to <K>ill it <A>ppend to it <Q>uit Pelmor ?"));
    // Below "Removing old Pelmor files" on row 12 and two empty lines.
    EXPECT_EQ(where("Pelmor has located a Pelmor.rej ( Reject file ) from a previous run "), (Position{15, 1})) << key;
    EXPECT_EQ(where("Do you wish to <K>ill it <A>ppend to it <Q>uit Pelmor ?"), (Position{16, 1})) << key;
    EXPECT_EQ(screen.bells(), 1) << key;
    EXPECT_EQ(station.read("PELMOR.REJ"), std::string(*key == 'K' ? "" : "old\r\n") + "bad\r\n") << key;
    EXPECT_EQ(where(" 1 Rejected files have been added to PELMOR.REJ" + std::string(32, ' ')), (Position{24, 1})) << key;
  }
}

TEST_F(DialogTest, CommandTailWithTheLetterASelectsAutomaticMode) {
  const std::string status = "SRV>:Pelmor V2.13B Processing Hlookup.qx";
  for (const char* tail : {"A", "a", "/A", "XAY"}) {
    screen = VirtualScreen{Position{5, 1}};
    write_lookup({"N0XYZ .#A 940101"});
    EXPECT_EQ(run_pelmor(tail), 0) << tail;
    EXPECT_EQ(screen.row_trimmed(24), status) << tail;
    EXPECT_EQ(screen.writes().size(), 1u) << tail;  // nothing else on the screen
    EXPECT_EQ(screen.keys_read(), 0) << tail;
  }
  for (const char* tail : {"", "B", "/X"}) {
    screen = VirtualScreen{Position{5, 1}};
    screen.push_keys("Q");
    expect_quit_cleanly(run_pelmor(tail));
    EXPECT_EQ(where("Pelmor V2.13B "), (Position{2, 13})) << tail;
  }
}

TEST_F(DialogTest, StartingOnRowTwentyFourPutsTheCursorBackOnRowTwentyFive) {
  screen = VirtualScreen{Position{24, 7}};
  screen.push_keys("Q");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_EQ(screen.cursor(), (Position{25, 7}));
}

// Dialog 1: work directory

std::vector<std::string> dialog1_rows(const std::string& temp) {
  std::vector<std::string> rows(26, row_with(1, ""));
  rows[2] = row_with(13, "Pelmor V2.13B ");
  rows[4] = row_with(10, "  The process may be speeded up by the use of a Ram-Drive");
  rows[5] = row_with(10, "The output of this program will be a file called Hlookup.new");
  rows[6] = row_with(10, "and will appear in the directory you select, temporary files");
  rows[7] = row_with(10, "*.HLF will be created & sorted in this directory as well");
  rows[8] = row_with(10, "Make sure you copy Hlookup.new to the proper Filename.ext as");
  rows[9] = row_with(10, "shown for your Hlookup.qx in Parms.qx when completed");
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

TEST(DialogScreens, WorkDirectoryScreenWithAndWithoutTemp) {
  for (std::string temp : {std::string(""), std::string("/var/ramdrive/")}) {
    SCOPED_TRACE(temp);
    PelmorStation b{{1, 1}};
    if (!temp.empty()) b.env["TEMP"] = temp;
    b.screen.push_keys("Q");
    EXPECT_EQ(b.run_pelmor(""), 0);
    ASSERT_GE(b.screen.shots.size(), 1u);
    const auto& shot = b.screen.shots[0];
    EXPECT_FALSE(shot.for_line);
    auto expected = dialog1_rows(temp);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(shot.row(r), expected[r]) << "row " << r;
    EXPECT_EQ(shot.foreground, 14);
    EXPECT_EQ(shot.background, 9);
  }
}

TEST(DialogScreens, WrongKeyAtWorkDirectoryRedrawsTheWholeScreen) {
  PelmorStation b{{1, 1}};
  b.screen.push_keys("X?Q");
  EXPECT_EQ(b.run_pelmor(""), 0);
  ASSERT_EQ(b.screen.shots.size(), 3u);
  auto expected = dialog1_rows("");
  for (int i = 0; i < 3; ++i)
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(b.screen.shots[i].row(r), expected[r]) << "shot " << i << " row " << r;
  EXPECT_EQ(b.screen.shots[1].clears, b.screen.shots[0].clears + 1);
  EXPECT_EQ(b.screen.shots[2].clears, b.screen.shots[1].clears + 1);
}

// The work directory a run used, as its sort test and its closing message show it.
TEST(DialogScreens, WorkDirectoryAnswerWithRelativeTempNamesTheFolderInCommandsAndMessage) {
  struct Case {
    const char* name;
    bool temp;
    std::string keys;
    std::vector<std::string> lines;
    std::string work_dir;  // as the command lines carry it
  };
  const std::string temp = "TMPW/";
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
    PelmorStation b{{1, 1}};
    b.station.make_dir("TMPW");
    b.station.make_dir("WORK");
    if (c.temp) b.env["TEMP"] = temp;
    b.write_lookup(kSmallLookup);
    EXPECT_EQ(b.run_keys(c.keys + "\rIN", c.lines), 0);
    EXPECT_TRUE(b.fs.logged("open_writer " + c.work_dir + "1A.HLF"));
    std::string folder = c.work_dir.empty() ? "" : c.work_dir.substr(0, c.work_dir.size() - 1);
    std::string new_path = folder.empty() ? "HLOOKUP.NEW" : folder + "/HLOOKUP.NEW";
    EXPECT_EQ(b.station.read(new_path), sorted_crlf(kSmallLookup));
    if (!c.work_dir.empty()) {
      EXPECT_TRUE(b.screen.wrote("New Hlookup file is now " + folder + "/HLOOKUP.NEW "));
    }
    // Interactive mode leaves the H-lookup file itself alone.
    EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf(kSmallLookup));
  }
}

TEST(DialogScreens, AnotherDirectoryIsAskedBelowTheQuestion) {
  PelmorStation b{{1, 1}};
  b.station.make_dir("WORK");
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys("A\rIN", {"WORK\\"}), 0);
  ASSERT_GE(b.screen.shots.size(), 2u);
  const auto& entry = b.screen.shots[1];
  EXPECT_TRUE(entry.for_line);
  EXPECT_EQ(entry.row(17), row_with(10, "What is the Full path & directory you wish to use ?  end with \\"));
  EXPECT_EQ(entry.cursor, (Position{18, 10}));
}

TEST(DialogScreens, TempWithoutSeparatorStillPutsWorkFilesInsideIt) {
  PelmorStation b{{1, 1}};
  b.station.make_dir("TMPW");
  b.env["TEMP"] = "TMPW";
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys("T\rIN"), 0);
  EXPECT_EQ(b.station.read("TMPW/HLOOKUP.NEW"), sorted_crlf(kSmallLookup));
  EXPECT_FALSE(b.station.exists("TMPWHLOOKUP.NEW"));
  EXPECT_TRUE(b.work_files("TMPW").empty());
}

// Dialog 2: input file

TEST(DialogScreens, InputFileQuestionContinuesOnTheSameScreen) {
  PelmorStation b{{1, 1}};
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys("DX\rIN"), 0);
  ASSERT_GE(b.screen.shots.size(), 3u);
  const auto& d2 = b.screen.shots[1];
  auto d1 = dialog1_rows("");
  for (int r = 1; r <= 16; ++r) EXPECT_EQ(d2.row(r), d1[r]) << "row " << r;
  EXPECT_EQ(d2.row(17), row_with(1, ""));
  EXPECT_EQ(d2.row(18), row_with(10, "Do you wish to input a Filename.ext other than Hlookup.qx or is it"));
  EXPECT_EQ(d2.row(19), row_with(10, "in a Path other than the default directory ? <Y>es <N>o <Q>uit ?"));
  // A wrong key is not accepted and nothing is redrawn.
  const auto& again = b.screen.shots[2];
  EXPECT_EQ(again.clears, d2.clears);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(again.row(r), d2.row(r)) << "row " << r;
}

TEST(DialogScreens, AnotherInputFileIsReadAndNamedInTheClosingMessage) {
  PelmorStation b{{1, 1}};
  b.station.write("DATA/MY.QX", crlf(kSmallLookup));
  EXPECT_EQ(b.run_keys("DYIN", {"DATA\\MY.QX"}), 0);
  const auto* entry = b.shot_showing("What is the Full path & Filename.ext you wish to use ? ");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->for_line);
  EXPECT_EQ(entry->row(20), row_with(10, "What is the Full path & Filename.ext you wish to use ? "));
  EXPECT_EQ(entry->cursor, (Position{21, 10}));
  EXPECT_EQ(b.station.read("HLOOKUP.NEW"), sorted_crlf(kSmallLookup));
  EXPECT_EQ(b.station.read("DATA/MY.QX"), crlf(kSmallLookup));
  EXPECT_TRUE(b.screen.wrote("Be sure to replace your present DATA\\MY.QX file with it now !"));
}

// Dialog 3: date mode, and dialog 4: purge

std::vector<std::string> dialog3_rows() {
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

TEST(DialogScreens, DateModeScreenAndWrongKeyIgnored) {
  PelmorStation b{{1, 1}};
  b.screen.push_keys("\r\rXQ");
  EXPECT_EQ(b.run_pelmor(""), 0);
  ASSERT_EQ(b.screen.shots.size(), 4u);
  auto expected = dialog3_rows();
  for (int i : {2, 3})
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(b.screen.shots[i].row(r), expected[r]) << "shot " << i << " row " << r;
  EXPECT_EQ(b.screen.shots[3].clears, b.screen.shots[2].clears);
}

TEST(DialogScreens, DateModeConfirmationAndPurgeQuestion) {
  struct Case {
    std::string key;
    std::string confirmation;
  };
  for (const auto& c : std::vector<Case>{{"U", "All previously undated files will contain todays date"},
                                         {"\r", "All previously undated files will contain todays date"},
                                         {"t", "All files will contain this date 261223"},
                                         {"I", "Dates ( if they exist ) will be ignored"},
                                         {"R", "All Veskel dates will be removed"}}) {
    SCOPED_TRACE(c.key);
    PelmorStation b{{1, 1}};
    b.screen.push_keys("\r\r" + c.key + "XQ");
    EXPECT_EQ(b.run_pelmor(""), 0);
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

TEST(DialogScreens, PurgeDateEntryScreen) {
  PelmorStation b{{1, 1}};
  b.write_lookup(kSmallLookup);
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
  EXPECT_EQ(ask.row(21), row_with(20, "940512"));
  EXPECT_EQ(ask.row(22), row_with(10, " Delete all files before 940512 <Y>es  <N>o  <Q>uit ?"));
  EXPECT_EQ(b.station.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
}

TEST(DialogScreens, PurgeDateAcceptedOrRefused) {
  struct Case {
    std::string typed;
    bool accepted;
    DateTime today = {2026, 12, 23};
  };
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
    b.clock.set(c.today);
    b.write_lookup(kSmallLookup);
    b.screen.push_keys("\r\rUY");
    b.screen.push_line(c.typed);
    if (c.accepted) {
      b.screen.push_keys("Q");
    } else {
      b.screen.push_line("Q");
    }
    EXPECT_EQ(b.run_pelmor(""), 0);
    std::string question = " Delete all files before " + c.typed + " <Y>es  <N>o  <Q>uit ?";
    EXPECT_EQ(b.screen.wrote(question), c.accepted);
    EXPECT_EQ(b.screen.bells(), c.accepted ? 0 : 1);
    EXPECT_EQ(b.screen.lines_left(), 0u);
    EXPECT_EQ(b.screen.keys_left(), 0u);
    EXPECT_EQ(b.station.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
  }
}

TEST(DialogScreens, RefusedPurgeDateClearsTheRowBelowAndAsksAgain) {
  PelmorStation b{{1, 1}};
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys("\r\rUY", {"800101", "Q"}), 0);
  ASSERT_EQ(b.screen.shots.size(), 6u);
  const auto& again = b.screen.shots[5];
  EXPECT_TRUE(again.for_line);
  EXPECT_EQ(again.cursor, (Position{21, 20}));
  EXPECT_EQ(again.row(20), row_with(1, ""));
  EXPECT_EQ(again.row(22), row_with(1, ""));
  EXPECT_EQ(b.screen.bells(), 1);
}

TEST(DialogScreens, FourthRefusedPurgeDateQuits) {
  PelmorStation b(Position{24, 7});
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys("\r\rUY", {"1", "q", "", "999999", "940512"}), 0);
  EXPECT_EQ(b.screen.bells(), 3);
  EXPECT_EQ(b.screen.lines_left(), 1u);  // the fifth entry is never read
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(b.screen.row_trimmed(r), "") << "row " << r;
  EXPECT_EQ(b.screen.cursor(), (Position{25, 7}));
  EXPECT_EQ(b.station.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
  EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf(kSmallLookup));
}

TEST(DialogScreens, NoAtDeleteQuestionReturnsToTheEntryWithoutCountingARefusal) {
  // Three refusals and two answers "N": the run still goes on to the purge.
  PelmorStation b{{1, 1}};
  b.write_lookup({"K1AA .#B 941231", "K2AA .#B 950101"});
  b.screen.push_keys("\r\rIY");
  b.screen.push_line("1");
  b.screen.push_line("2");
  b.screen.push_line("950101");
  b.screen.push_keys("N");
  b.screen.push_line("3");
  b.screen.push_line("950101");
  b.screen.push_keys("n");
  b.screen.push_line("950101");
  b.screen.push_keys("\r");
  EXPECT_EQ(b.run_pelmor(""), 0);
  EXPECT_EQ(b.screen.bells(), 3);
  // After "N" the question is erased and the date is asked again.
  const auto& shots = b.screen.shots;
  auto question = std::find_if(shots.begin(), shots.end(), [](const WatchedScreen::Shot& s) {
    return s.row(22).find(" Delete all files before 950101 <Y>es  <N>o  <Q>uit ?") != std::string::npos;
  });
  ASSERT_NE(question, shots.end());
  ASSERT_NE(question + 1, shots.end());
  EXPECT_TRUE((question + 1)->for_line);
  EXPECT_EQ((question + 1)->row(22).find("Delete"), std::string::npos);
  EXPECT_EQ(b.station.read("HLOOKUP.NEW"), crlf({"K2AA .#B 950101"}));
  EXPECT_EQ(b.station.read("PELMOR.REJ"), crlf({"K1AA .#B 941231"}));
}

TEST(DialogScreens, YesOrEnterAtDeleteQuestionPurges) {
  for (const char* key : {"Y", "\r", "x"}) {
    SCOPED_TRACE(key);
    PelmorStation b{{1, 1}};
    b.write_lookup({"K1AA .#B 941231", "K2AA .#B 950101"});
    EXPECT_EQ(b.run_keys(std::string("\r\rIY") + key, {"950101"}), 0);
    EXPECT_EQ(b.station.read("HLOOKUP.NEW"), crlf({"K2AA .#B 950101"}));
    EXPECT_EQ(b.station.read("PELMOR.REJ"), crlf({"K1AA .#B 941231"}));
  }
}

TEST(DialogScreens, QuitAtEveryPromptLeavesNoTrace) {
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> lines;
    int status;  // a quit is done; input that ran out is not
  };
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
    PelmorStation b(Position{24, 5});
    b.write_lookup(kSmallLookup);
    b.station.write("PELMOR.REJ", "OLD\r\n");
    EXPECT_EQ(b.run_keys(c.keys, c.lines), c.status);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(b.screen.row_trimmed(r), "") << "row " << r;
    EXPECT_EQ(b.screen.cursor(), (Position{25, 5}));
    EXPECT_EQ(b.station.files(), (std::vector<std::string>{"HLOOKUP.QX", "PELMOR.REJ"}));
    EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf(kSmallLookup));
    EXPECT_EQ(b.station.read("PELMOR.REJ"), "OLD\r\n");
    EXPECT_FALSE(b.fs.logged("open_writer"));
  }
}

TEST(DialogScreens, CursorRowOtherThan24IsRestoredAsRead) {
  PelmorStation b(Position{7, 30});
  b.screen.push_keys("Q");
  EXPECT_EQ(b.run_pelmor(""), 0);
  EXPECT_EQ(b.screen.cursor(), (Position{7, 30}));
}

}  // namespace
}  // namespace hl::maint::test
