#include <gtest/gtest.h>

#include "maint/sort_merge.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

using hl::test::VirtualScreen;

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
  } rows[] = {
      {"D uses the current directory", true, "D", "", ""},
      {"Enter means D", true, "\r", "", ""},
      {"T takes TEMP with a separator added", true, "t", "", station.path("tmp") + "/"},
      {"T without TEMP is the current directory", false, "T", "", ""},
      {"A takes the directory as typed", true, "A", station.path("other") + "/", station.path("other") + "/"},
  };
  for (const auto& r : rows) {
    screen = VirtualScreen{Position{5, 1}};
    env.clear();
    if (r.temp) env["TEMP"] = station.path("tmp");
    screen.push_keys(r.keys + "NIN");
    if (!r.typed.empty()) screen.push_line(r.typed);
    EXPECT_EQ(run_pelmor(), 0) << r.name;
    EXPECT_TRUE(fs.logged("open_writer " + r.work_dir + "1A.HLF")) << r.name;
    std::string new_file = r.work_dir.empty() ? station.path("HLOOKUP.NEW") : r.work_dir + "HLOOKUP.NEW";
    EXPECT_TRUE(posix.exists(new_file)) << r.name;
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

}  // namespace
}  // namespace hl::maint::test
