// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/settings.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "tests/scanner/line_source.h"
#include "tests/scanner/tovrin_fixture.h"
#include "tests/support/station.h"

namespace hl {
namespace {

using test::LineSource;

TEST(ReadSettings, KeysValuesAndPrefixMatching) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // The expected values are filled by position: base directory, sign, lookup path, message
    // pattern, message directory. A row with fewer values leaves the later fields empty.
    RunSettings want;
  };
  // In the row with 59 blanks and XY the value has 61 characters. The cut to 60 drops the Y, and
  // removing the blanks then leaves X; the other order would give XY.
  const Case cases[] = {
      {"plain keys",
       {";TOVRIN_DIR=C:\\TOVRIN\\", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=C:\\MBOX\\HLOOKUP.QX", "MSG_FILE=QX*.MSG",
        "MSG_DIR=C:\\MAIL\\"},
       {"C:\\TOVRIN\\", "N0SYS", "C:\\MBOX\\HLOOKUP.QX", "QX*.MSG", "C:\\MAIL\\"}},
      {"lower case, blanks around: paths keep their case",
       {"   msg_dir = c:\\mail\\  ", "qx_sign=  n0sys"},
       {"", "N0SYS", "", "", "c:\\mail\\"}},
      {"mixed-case paths as written, sign and message pattern upper-cased",
       {";tovrin_dir=/home/Bbs/", "qx_sign=n0sys", "h_lookup_file=/home/Bbs/hlookup.qx", "msg_file=qx*.msg",
        "msg_dir=/home/Bbs/mail/"},
       {"/home/Bbs/", "N0SYS", "/home/Bbs/hlookup.qx", "QX*.MSG", "/home/Bbs/mail/"}},
      {"longer word matches its key prefix", {"MSG_DIRECTORY=/HOME/BBS/MAIL/"}, {"", "", "", "", "/HOME/BBS/MAIL/"}},
      {"MSG_FILE is tried before MSG_DIR", {"MSG_FILEX=A"}, {"", "", "", "A", ""}},
      {"no = gives the first 60 characters of the line", {"QX_SIGN N0SYS"}, {"", "QX_SIGN N0SYS", "", "", ""}},
      {"value cut to 60 characters", {"QX_SIGN=" + std::string(70, 'a')}, {"", std::string(60, 'A'), "", "", ""}},
      {"value is cut before the blanks are removed", {"QX_SIGN=" + std::string(59, ' ') + "XY"}, {"", "X", "", "", ""}},
      {"unknown and comment lines ignored", {"; comment", "OTHER=1", "QX_SIGN=K1ABC"}, {"", "K1ABC", "", "", ""}},
      {"later line of a key wins", {"QX_SIGN=A1A", "QX_SIGN=B2B"}, {"", "B2B", "", "", ""}},
      {"only the first = starts the value", {"H_LOOKUP_FILE=A=B"}, {"", "", "A=B", "", ""}},
  };
  for (const Case& c : cases) {
    LineSource src(c.lines);
    RunSettings got = read_settings(src);
    // Only these five text fields are compared, each under the row's name, so a failure tells
    // which key went wrong.
    EXPECT_EQ(got.base_dir, c.want.base_dir) << c.name;
    EXPECT_EQ(got.qx_sign, c.want.qx_sign) << c.name;
    EXPECT_EQ(got.hlookup_path, c.want.hlookup_path) << c.name;
    EXPECT_EQ(got.msg_file, c.want.msg_file) << c.name;
    EXPECT_EQ(got.msg_dir, c.want.msg_dir) << c.name;
  }
}

TEST(ReadSettings, ReadingStopsAfterTheFourthCountedKeyLine) {
  // ;TOVRIN_DIR after four counted lines is never read.
  LineSource late(
      {"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\", ";TOVRIN_DIR=C:\\TOVRIN\\"});
  RunSettings s = read_settings(late);
  EXPECT_EQ(s.base_dir, "");
  // Four lines taken means the reader stops asking for lines after the fourth counted key. It does
  // not read on and throw the rest away.
  EXPECT_EQ(late.taken(), 4u);

  // Repeats count: the second QX_SIGN is the fourth line, so MSG_DIR stays empty.
  LineSource repeated({"QX_SIGN=A1A", "QX_SIGN=B2B", "H_LOOKUP_FILE=H.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"});
  s = read_settings(repeated);
  // The four counted lines here are both QX_SIGN lines, H_LOOKUP_FILE and MSG_FILE. A repeated key
  // replaces the earlier value but still uses up a place.
  EXPECT_EQ(s.qx_sign, "B2B");
  EXPECT_EQ(s.msg_file, "QX*.MSG");
  EXPECT_EQ(s.msg_dir, "");

  // ;TOVRIN_DIR lines and unknown lines do not count.
  LineSource uncounted(
      {";TOVRIN_DIR=X\\", ";TOVRIN_DIR=Y\\", "JUNK", "QX_SIGN=A1A", "H_LOOKUP_FILE=H.QX", "MSG_FILE=F", "MSG_DIR=D\\"});
  // Seven lines are given and three do not count, so MSG_DIR is the fourth counted line and is
  // still read. Of the two base directories the later one, Y\, stays.
  s = read_settings(uncounted);
  EXPECT_EQ(s.base_dir, "Y\\");
  EXPECT_EQ(s.msg_dir, "D\\");
}

TEST(ReadSavedState, FieldsByLineOrComma) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    long long last, limit;
  };
  // A first field that is no number reads as 0 but keeps its place, so ABC followed by 900 gives 0
  // and 900. A blank ends a number here, so 12 34 gives 12, while option R reads past blanks.
  const Case cases[] = {
      {"two lines", {" 1234", " 1000"}, 1234, 1000},
      {"comma", {"1234,500"}, 1234, 500},
      {"empty file", {}, 0, 0},
      {"second missing", {" 77"}, 77, 0},
      {"first not a number", {"ABC", " 900"}, 0, 900},
      {"second ends at a blank", {" 5", " 12 34"}, 5, 12},
      {"negative", {"-4", "-3"}, -4, -3},
      {"fraction rounds", {" 9.6", " 2.4"}, 10, 2},
  };
  for (const Case& c : cases) {
    LineSource src(c.lines);
    SavedState s = read_saved_state(src);
    EXPECT_EQ(s.last_message, c.last) << c.name;
    EXPECT_EQ(s.header_limit, c.limit) << c.name;
  }
  // A number that is not negative is written with a blank in front, and a minus sign takes the
  // place of that blank. Each number ends with CR LF.
  EXPECT_EQ(saved_state_text(1234, 1000), " 1234\r\n 1000\r\n");
  EXPECT_EQ(saved_state_text(2, -5), " 2\r\n-5\r\n");
}

TEST(Clamps, LastMessageAndHeaderLimit) {
  struct Case {
    long long last, limit, want_last, want_limit;
  };
  // The last message is raised to at least 2. A limit of 0 becomes 1000 and one above 10000
  // becomes 10000, but a negative limit is left as it is: 0,0 gives 2,1000 and -7,25000 gives
  // 2,10000, while 9,-5 stays.
  const Case cases[] = {
      {0, 0, 2, 1000},       {1, 1000, 2, 1000},         {2, 1, 2, 1},   {3, 10000, 3, 10000},
      {-7, 25000, 2, 10000}, {5000, 10001, 5000, 10000}, {9, -5, 9, -5},
  };
  for (const Case& c : cases) {
    SavedState s = clamped({c.last, c.limit});
    EXPECT_EQ(s.last_message, c.want_last) << c.last << "," << c.limit;
    EXPECT_EQ(s.header_limit, c.want_limit) << c.last << "," << c.limit;
  }
}

TEST(MessageNumberRange, OnlyTheLargestWholeNumberIsTooLarge) {
  // A number with too many digits counts as too large, just like 9223372036854775807 itself. That
  // value is therefore refused even when it is typed exactly, and 9223372036854775806 is the
  // largest one accepted.
  LineSource longer({"99999999999999999999999", " 1000"});
  EXPECT_TRUE(too_large_for_message_number(read_saved_state(longer).last_message));
  EXPECT_TRUE(too_large_for_message_number(parse_options("R99999999999999999999").restart_number));
  EXPECT_TRUE(too_large_for_message_number(parse_options("R9223372036854775807").restart_number));
  EXPECT_FALSE(too_large_for_message_number(parse_options("R9223372036854775806").restart_number));
  // Too many digits after a minus sign are not too large. Such a number falls below 2, where the
  // clamp takes over.
  EXPECT_FALSE(too_large_for_message_number(parse_options("R-99999999999999999999").restart_number));
  EXPECT_FALSE(too_large_for_message_number(123456789012));
}

// A number that no message can follow stops the run loudly, every time,
// until LAST.HDR is mended or R gives a number; nothing else is touched.
class TooLargeMessageNumber : public test::TovrinRunTest {
 protected:
  // Message 10 holds a call that is not in the lookup file. A run that was not refused could
  // append it, so an unchanged lookup file shows that the run stopped before the harvest.
  void SetUp() override {
    write_parms();
    write_lookup({"W1AW        .#WMA.MA 940101"});
    add_message(10, {"R:941230/1200 @:N0XYZ.#NCA.CA"});
  }
  // Runs with the given tail and expects a refusal with the overflow code. The second argument is
  // the source that the screen and the log must name, and the third is the text LAST.HDR must
  // still hold afterwards. Nothing is reset here, so calls can follow each other on one station.
  void expect_refused(const std::string& tail, const std::string& named, const std::string& state_before) {
    SCOPED_TRACE(tail);
    EXPECT_EQ(run_tovrin(tail), kOverflow);
    EXPECT_EQ(screen.row_trimmed(12), "           Execution Error # 6  Overflow");
    EXPECT_EQ(screen.row_trimmed(13), "                  Last file opened was " + named);
    EXPECT_EQ(station.read("LAST.HDR"), state_before);
    EXPECT_EQ(lookup(), "W1AW        .#WMA.MA 940101\r\n");
    // The log is searched and not compared whole, so the check still holds when an earlier refusal
    // has already left its own entry there.
    EXPECT_NE(station.read("ERROR.LOG")
                  .find("Execution error # 6\r\n12-31-1994 23:59:59\r\nOverflow\r\nLast file opened " + named + "\r\n"),
              std::string::npos)
        << station.read("ERROR.LOG");
  }
};

TEST_F(TooLargeMessageNumber, InLastHdrIsRefusedNamingIt) {
  // This text is written as it stands and must come back byte for byte: a refused run neither
  // clamps the number nor puts it in the usual form.
  const std::string state = " 99999999999999999999\r\n 1000\r\n";
  station.write("LAST.HDR", state);
  expect_refused("", "LAST.HDR", state);
  expect_refused("UD", "LAST.HDR", state);  // the next run too: never a silent stop
  // R mends it.
  EXPECT_EQ(run_tovrin("R9"), 0);
  // R9 takes the place of the unreadable number before the range is checked. Message 10 is then
  // new and becomes the last one, while the limit of 1000 still comes from the file.
  EXPECT_EQ(station.read("LAST.HDR"), " 10\r\n 1000\r\n");
  EXPECT_NE(lookup().find("N0XYZ       .#NCA.CA 941231\r\n"), std::string::npos);
}

TEST_F(TooLargeMessageNumber, AfterRIsRefusedNamingTheCommandLine) {
  write_state(9);
  expect_refused("R99999999999999999999", kCommandLineName, " 9\r\n 1000\r\n");
  // Blanks after R are passed over and the U ends the number, so the largest value is also refused
  // when other options follow it.
  expect_refused("R 9223372036854775807 UD", kCommandLineName, " 9\r\n 1000\r\n");
  // The largest number below it is a number like any other.
  EXPECT_EQ(run_tovrin("R9223372036854775806"), 0);
  // Message 10 lies below the number given, so no message raises it and it is written back as it
  // was typed.
  EXPECT_EQ(station.read("LAST.HDR"), " 9223372036854775806\r\n 1000\r\n");
}

TEST_F(TooLargeMessageNumber, MessageFileNamedBeyondTheRangeIsNoMessage) {
  // Taken as the newest, it would be written back and refused by every later run.
  write_state(9);
  // The file stands beside message 10 from SetUp and holds a proper routing line, so only its
  // number can keep it from being taken.
  station.write("MAIL/QX99999999999999999999.MSG", "R:941230/1200 @:W6XYZ.#NCA.CA\r\n");
  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(station.read("LAST.HDR"), " 10\r\n 1000\r\n");
  // The second run starts from the 10 just written. It must end normally and leave 10 in place,
  // which it could not do if the oversized number had been saved.
  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(station.read("LAST.HDR"), " 10\r\n 1000\r\n");
}

TEST(ParseOptions, LettersAnywhereInTheTail) {
  struct Case {
    const char* tail;
    bool restart;
    long long number;
    bool echo, update, keep;
  };
  // Letters count wherever they stand and in either case. DUO holds a U and a D but not UD
  // together, so update stays off while O keeps the report. In UD R 20 O the letter O ends the
  // number, which gives 20 and not 200.
  const Case cases[] = {
      {"", false, 0, false, false, false},
      {"R1500", true, 1500, false, false, false},
      {"UD R 20 O", true, 20, false, true, true},
      {"ud r 20 o", true, 20, false, true, true},
      {"R", true, 0, false, false, false},
      {"DUO", false, 0, false, false, true},
      {"S", false, 0, true, false, false},
      {"R12S", true, 12, true, false, false},
      {"XR-4", true, -4, false, false, false},
      // The number after R is decimal: "&H" does not start a hexadecimal one.
      {"R&H10", true, 0, false, false, false},
      {"R 1 5 0 0", true, 1500, false, false, false},
  };
  for (const Case& c : cases) {
    // All five results are compared in each row, so an option that switches on another by mistake
    // is noticed too.
    TovrinOptions o = parse_options(c.tail);
    EXPECT_EQ(o.restart, c.restart) << c.tail;
    EXPECT_EQ(o.restart_number, c.number) << c.tail;
    EXPECT_EQ(o.echo, c.echo) << c.tail;
    EXPECT_EQ(o.update_message, c.update) << c.tail;
    EXPECT_EQ(o.keep_report, c.keep) << c.tail;
  }
}

TEST(ExclusionList, BuiltFromUpdateNot) {
  test::Station s;
  PosixFileSystem fs;
  EXPECT_EQ(read_exclusion_list(fs, s.path("UPDATE.NOT")), "??????? ");
  // The text starts with seven question marks; each line adds a blank and itself, and one blank
  // closes the list. The blank at the end of the second line is kept, so N0XYZ is followed by two.
  s.write("UPDATE.NOT", "n0abc\r\nN0XYZ \r\n");
  EXPECT_EQ(read_exclusion_list(fs, s.path("UPDATE.NOT")), "??????? N0ABC N0XYZ  ");

  // Reading stops once the text passes 245 characters; that line is still whole.
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "K" + std::to_string(100000 + i) + "\r\n";
  s.write("UPDATE.NOT", hundred);
  std::string list = read_exclusion_list(fs, s.path("UPDATE.NOT"));
  // Each line adds 8 characters: the 30th takes the text from 239 to 247.
  EXPECT_EQ(list.size(), 7u + 30 * 8 + 1);
  // The names count from zero, so K100029 is the thirtieth line and K100030 the first one left
  // unread.
  EXPECT_NE(list.find(" K100029 "), std::string::npos);
  EXPECT_EQ(list.find("K100030"), std::string::npos);
}

TEST(ProgressText, ElevenCharacters) {
  EXPECT_EQ(message_progress_text(1234), "QX1234.MSG ");
  EXPECT_EQ(message_progress_text(2), "QX2.MSG    ");
  // QX and nine digits already fill the eleven characters, so nothing of .MSG is left. Shorter
  // numbers are filled up with blanks.
  EXPECT_EQ(message_progress_text(123456789), "QX123456789");
}

}  // namespace
}  // namespace hl

// The settings file and the exclusion list seen through whole runs.
namespace hl::test {
namespace {

// SetUp gives the usual settings in the shared station. Tests of the settings themselves replace
// PARMS.QX there or build a station of their own for each row.
class SettingsRunTest : public TovrinRunTest {
 protected:
  // A station with the usual settings and its message folder.
  void SetUp() override { write_parms(); }
};

TEST_F(SettingsRunTest, SettingsFileLinesAreMatchedByKeyPrefixAndCountedToFour) {
  struct Case {
    const char* name;
    std::string parms;
    std::string lookup_file;  // where the harvested entry lands
    std::string call;         // N0MAIL from MAIL\, N0HERE from the current directory
    std::string sign;
    std::string state_dir;  // folder of LAST.HDR ("" current)
  } cases[] = {
      {"plain keys", default_parms(), "HLOOKUP.QX", "N0MAIL", "N0SYS", ""},
      {"lower-case keys and values, blanks around",
       crlf({"  qx_sign = n0low ", "h_lookup_file=hlookup.qx", "msg_file=qx*.msg", "msg_dir = mail\\ "}), "hlookup.qx",
       "N0MAIL", "N0LOW", ""},
      {"longer word beginning with the key",
       crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIRECTORY=MAIL\\"}), "HLOOKUP.QX", "N0MAIL", "N0SYS",
       ""},
      {"second QX_SIGN wins and reading stops after the fourth key line",
       crlf({"QX_SIGN=N0ONE", "QX_SIGN=N0TWO", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"}),
       "HLOOKUP.QX", "N0HERE", "N0TWO", ""},
      {"base directory first",
       crlf({";TOVRIN_DIR=BASE\\", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"}),
       "HLOOKUP.QX", "N0MAIL", "N0SYS", "BASE/"},
      {"base directory after four key lines is never read",
       crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\", ";TOVRIN_DIR=BASE\\"}),
       "HLOOKUP.QX", "N0MAIL", "N0SYS", ""},
      {"value after the first equals sign", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=A=B.QX", "MSG_DIR=MAIL\\"}), "A=B.QX",
       "N0MAIL", "N0SYS", ""},
      {"key line without equals sign gives the line itself",
       crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE HL.QX", "MSG_DIR=MAIL\\"}), "H_LOOKUP_FILE HL.QX", "N0MAIL", "N0SYS", ""},
      {"value cut to 60 characters",
       crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=" + std::string(58, 'H') + ".QXEXTRA", "MSG_DIR=MAIL\\"}),
       std::string(58, 'H') + ".Q", "N0MAIL", "N0SYS", ""},
      {"other lines ignored",
       crlf({"; a comment", "SIGN=N0BAD", "QX_SIGN=N0SYS", "", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=MAIL\\"}),
       "HLOOKUP.QX", "N0MAIL", "N0SYS", ""},
      {"bare line feeds", "QX_SIGN=N0SYS\nH_LOOKUP_FILE=HLOOKUP.QX\nMSG_DIR=MAIL\\\n", "HLOOKUP.QX", "N0MAIL", "N0SYS",
       ""},
      {"Ctrl-Z ends the file", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "\x1a", "MSG_DIR=MAIL\\"}),
       "HLOOKUP.QX", "N0HERE", "N0SYS", ""},
      {"forward slash separates too", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=MAIL/"}),
       "HLOOKUP.QX", "N0MAIL", "N0SYS", ""},
  };
  // Each row builds a fresh station, so a lookup file or LAST.HDR from one row cannot reach the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", c.parms);
    // BASE exists in every row, also where it must not be used, so a LAST.HDR missing from it is
    // not due to a missing folder.
    st.make_dir("BASE");
    // Both folders hold a message 3 with a different call, so the harvested call tells which
    // folder was scanned. Without LAST.HDR the run starts from 2, which makes 3 new. Rows that
    // give no MSG_FILE still find QX3.MSG.
    st.write("MAIL/QX3.MSG", crlf({routing("N0MAIL.#MAIL.X")}));
    st.write("QX3.MSG", crlf({routing("N0HERE.#HERE.X")}));
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{{real, s, clock, [](const std::string&) { return std::optional<std::string>(); }, ""}, absent};
    ASSERT_EQ(hl::run_tovrin(ctx), 0);
    std::string address = c.call == "N0MAIL" ? ".#MAIL.X" : ".#HERE.X";
    // The whole file is compared, so it must hold this one entry and nothing from the other
    // folder. In the row with 58 letters H the cut at 60 leaves .Q of the ending, and that
    // shortened name is the file to read.
    EXPECT_EQ(st.read(c.lookup_file), entry(c.call, address));
    EXPECT_EQ(st.read("TOVRIN.OUT"),
              report_header(c.sign) + compared_block(1, 1) +
                  crlf({"Hlookup file appended with " + pad(c.call, 12) + address + " " + kStamp, ""}));
    EXPECT_EQ(st.read(c.state_dir + "LAST.HDR"), " 3\r\n 1000\r\n");
    // LAST.HDR must be in one place only: in BASE when the base directory was read, otherwise in
    // the current directory.
    EXPECT_FALSE(st.exists(c.state_dir.empty() ? "BASE/LAST.HDR" : "LAST.HDR"));
  }
}

TEST_F(SettingsRunTest, ConfiguredPathsMatchStoredNamesWhateverTheirCase) {
  station.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=data\\hlookup.qx", "MSG_DIR=mbox\\mail\\"}));
  // The stored names differ in case from the settings both in the folders and in the file names,
  // so each part of a path has to be matched without regard to case.
  station.write("Data/HLookup.Qx", entry("N0OLD", ".#OLD.X", "", "940101"));
  station.write("Mbox/Mail/qx3.msg", crlf({routing("N0NEW.#NEW.X")}));
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(station.read("Data/HLookup.Qx"), entry("N0OLD", ".#OLD.X", "", "940101") + entry("N0NEW", ".#NEW.X"));
  // A second file such as hlookup.qx beside the stored one would mean that the run made a new file
  // instead of appending to the one it had.
  EXPECT_EQ(station.files("Data"), std::vector<std::string>{"HLookup.Qx"});
}

TEST_F(SettingsRunTest, ExclusionListIsAPlainSubstringTestOfItsFirstLines) {
  std::string many;
  // The names run from N0AAAX to N0AAZX and go on with N0ABAX. The 35th is N0ABIX and the 36th
  // N0ABJX, so the last row of the table has one call on each side of the limit.
  for (int i = 1; i <= 40; ++i)
    many += "N0A" + std::string(1, char('A' + (i - 1) / 26)) + char('A' + (i - 1) % 26) + "X\r\n";
  // Each of these 6-character lines adds 7: the 35th takes the list past
  // 245 characters and is the last one read.
  struct Case {
    const char* name;
    // An empty optional means no file at all, which is a different case from an empty file.
    std::optional<std::string> update_not;
    std::vector<std::string> calls;  // one routing line each, in order
    std::vector<std::string> kept;   // upper case, as appended
  } cases[] = {
      {"no file", std::nullopt, {"N0ABC", "N0XYZ"}, {"N0ABC", "N0XYZ"}},
      {"two lines", crlf({"N0ABC", "N0XYZ"}), {"N0ABC", "N0XYZ", "N0DEF"}, {"N0DEF"}},
      {"part of a longer call", crlf({"N0XYZ"}), {"N0XY", "N0XYZA"}, {"N0XYZA"}},
      {"lines are upper-cased", crlf({"n0abc"}), {"N0ABC", "N0DEF"}, {"N0DEF"}},
      {"a lower-case routing call is not excluded", crlf({"N0ABC"}), {"n0abc"}, {"N0ABC"}},
      {"empty file", "", {"N0ABC"}, {"N0ABC"}},
      {"reading stops past 245 characters", many, {"N0ABIX", "N0ABJX", "N0AAAX"}, {"N0ABJX"}},
  };
  // A call is dropped when its text is found anywhere in the list. N0XY is part of N0XYZ and goes,
  // N0XYZA is not and stays. The call is compared as written, so n0abc does not match N0ABC in the
  // list and is appended in capitals.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", default_parms());
    if (c.update_not) st.write("UPDATE.NOT", *c.update_not);
    std::vector<std::string> lines;
    for (const auto& call : c.calls) lines.push_back(routing(call + ".#NCA.CA"));
    st.write("MAIL/QX3.MSG", crlf(lines));
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{{real, s, clock, [](const std::string&) { return std::optional<std::string>(); }, ""}, absent};
    ASSERT_EQ(hl::run_tovrin(ctx), 0);
    std::string expected;
    for (const auto& call : c.kept) expected += entry(call, ".#NCA.CA");
    EXPECT_EQ(st.read("HLOOKUP.QX"), expected);
  }
}

TEST_F(SettingsRunTest, ExclusionListIsReadFromTheBaseDirectory) {
  station.write("PARMS.QX",
                crlf({";TOVRIN_DIR=BASE\\", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=MAIL\\"}));
  station.write("BASE/UPDATE.NOT", crlf({"N0AA"}));
  // Each folder excludes a different call. If the list came from the current directory, N0AA would
  // be appended and N0BB left out.
  station.write("UPDATE.NOT", crlf({"N0BB"}));
  add_message(3, {routing("N0AA.#A.B"), routing("N0BB.#A.B")});
  ASSERT_EQ(run_tovrin(), 0);
  // The lookup file and the message folder are still found from the current directory. The base
  // directory applies here to UPDATE.NOT and LAST.HDR.
  EXPECT_EQ(lookup(), entry("N0BB", ".#A.B"));
  EXPECT_EQ(station.read("BASE/LAST.HDR"), " 3\r\n 1000\r\n");
}

// Each value is cut to 60 characters before its blanks are removed; a key
// line without "=" is its own value. The report header left by a run that
// the error trap ended shows the sign as read. The trap also puts a cursor
// found on the status row back on row 25.
TEST_F(SettingsRunTest, SettingsValueIsCutToSixtyCharactersBeforeItsBlanksAreRemoved) {
  struct Case {
    const char* name;
    std::string line;
    std::string sign;
  };
  // In the first row 55 blanks and N0SYS make exactly 60 characters, so EXTRA is cut off before
  // the blanks are removed.
  const Case cases[] = {
      {"blanks fill the sixty", "QX_SIGN=" + std::string(55, ' ') + "N0SYSEXTRA", "N0SYS"},
      {"no equals sign", "QX_SIGN N0SYS", "QX_SIGN N0SYS"},
      {"lower case with blanks", "   qx_sign =  n0sys  ", "N0SYS"},
      {"longer word, long value", "QX_SIGNATURE=" + std::string(70, 'a'), std::string(60, 'A')},
      {"equals sign in the value", "QX_SIGN=N0=SYS", "N0=SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run leaves a report behind, so the station is emptied before the next row, and the
    // settings are then written again in full.
    clear_station();
    screen = VirtualScreen{{24, 7}};
    // The message folder does not exist, so the run ends with error 76 after the report header has
    // been written. That header is where the sign can be read.
    station.write("PARMS.QX", crlf({c.line, "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=NOWHERE\\"}));

    EXPECT_EQ(run_tovrin(), 76);
    EXPECT_EQ(station.read("TOVRIN.OUT"),
              report_header(c.sign) + run_failed_line("error 76 Path not found", "NOWHERE\\"));
    EXPECT_EQ(screen.cursor(), (Position{25, 7}));
  }
}

// The list is read while it holds at most 245 characters: seven question
// marks and 34 six-letter lines make 245, so the 35th line is still read
// and the 36th is not.
TEST_F(SettingsRunTest, ExclusionListTakesTheLineThatPassesTwoHundredFortyFiveAndNoMore) {
  write_parms();
  write_state(9);
  std::vector<std::string> excluded, routes;
  for (int i = 0; i < 36; ++i) {
    // Three letters, three digits and the closing zero need seven of the eight bytes.
    char call[8];
    std::snprintf(call, sizeof call, "k1a%03d", i);
    excluded.push_back(call);
    // The routes carry the calls in capitals because the list is made upper case when it is read
    // and the comparison minds the case. The file itself keeps them in lower case.
    std::string upper = call;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    routes.push_back(route(":" + upper + ".#X.Y"));
  }
  station.write("UPDATE.NOT", crlf(excluded));
  add_message(10, routes);

  EXPECT_EQ(run_tovrin(), 0);
  // The calls count from 0, so K1A035 is the 36th line, the first one not read, and the only call
  // that is not excluded.
  EXPECT_EQ(lookup(), crlf({"K1A035      .#X.Y 941231"}));
  // The first count is 36, so the excluded calls are counted too. The summary fills 79 columns,
  // and the last column of the row is left out of the comparison.
  EXPECT_EQ(screen.row(24).substr(0, 79), summary(36, 1, 1));
}

}  // namespace
}  // namespace hl::test
