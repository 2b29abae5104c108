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
    RunSettings want;
  };
  const Case cases[] = {
      {"plain keys", {";TOVRIN_DIR=C:\\TOVRIN\\", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=C:\\MBOX\\HLOOKUP.QX",
                      "MSG_FILE=QX*.MSG", "MSG_DIR=C:\\MAIL\\"},
       {"C:\\TOVRIN\\", "N0SYS", "C:\\MBOX\\HLOOKUP.QX", "QX*.MSG", "C:\\MAIL\\"}},
      {"lower case, blanks around: paths keep their case", {"   msg_dir = c:\\mail\\  ", "qx_sign=  n0sys"},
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
    EXPECT_EQ(got.base_dir, c.want.base_dir) << c.name;
    EXPECT_EQ(got.qx_sign, c.want.qx_sign) << c.name;
    EXPECT_EQ(got.hlookup_path, c.want.hlookup_path) << c.name;
    EXPECT_EQ(got.msg_file, c.want.msg_file) << c.name;
    EXPECT_EQ(got.msg_dir, c.want.msg_dir) << c.name;
  }
}

TEST(ReadSettings, ReadingStopsAfterTheFourthCountedKeyLine) {
  // ;TOVRIN_DIR after four counted lines is never read.
  LineSource late({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\",
                   ";TOVRIN_DIR=C:\\TOVRIN\\"});
  RunSettings s = read_settings(late);
  EXPECT_EQ(s.base_dir, "");
  EXPECT_EQ(late.taken(), 4u);

  // Repeats count: the second QX_SIGN is the fourth line, so MSG_DIR stays empty.
  LineSource repeated({"QX_SIGN=A1A", "QX_SIGN=B2B", "H_LOOKUP_FILE=H.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"});
  s = read_settings(repeated);
  EXPECT_EQ(s.qx_sign, "B2B");
  EXPECT_EQ(s.msg_file, "QX*.MSG");
  EXPECT_EQ(s.msg_dir, "");

  // ;TOVRIN_DIR lines and unknown lines do not count.
  LineSource uncounted({";TOVRIN_DIR=X\\", ";TOVRIN_DIR=Y\\", "JUNK", "QX_SIGN=A1A", "H_LOOKUP_FILE=H.QX",
                        "MSG_FILE=F", "MSG_DIR=D\\"});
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
  EXPECT_EQ(saved_state_text(1234, 1000), " 1234\r\n 1000\r\n");
  EXPECT_EQ(saved_state_text(2, -5), " 2\r\n-5\r\n");
}

TEST(Clamps, LastMessageAndHeaderLimit) {
  struct Case {
    long long last, limit, want_last, want_limit;
  };
  const Case cases[] = {
      {0, 0, 2, 1000},      {1, 1000, 2, 1000},   {2, 1, 2, 1},        {3, 10000, 3, 10000},
      {-7, 25000, 2, 10000}, {5000, 10001, 5000, 10000}, {9, -5, 9, -5},
  };
  for (const Case& c : cases) {
    SavedState s = clamped({c.last, c.limit});
    EXPECT_EQ(s.last_message, c.want_last) << c.last << "," << c.limit;
    EXPECT_EQ(s.header_limit, c.want_limit) << c.last << "," << c.limit;
  }
}

TEST(MessageNumberRange, OnlyTheLargestWholeNumberIsTooLarge) {
  LineSource longer({"99999999999999999999999", " 1000"});
  EXPECT_TRUE(too_large_for_message_number(read_saved_state(longer).last_message));
  EXPECT_TRUE(too_large_for_message_number(parse_options("R99999999999999999999").restart_number));
  EXPECT_TRUE(too_large_for_message_number(parse_options("R9223372036854775807").restart_number));
  EXPECT_FALSE(too_large_for_message_number(parse_options("R9223372036854775806").restart_number));
  EXPECT_FALSE(too_large_for_message_number(parse_options("R-99999999999999999999").restart_number));
  EXPECT_FALSE(too_large_for_message_number(123456789012));
}

// A number that no message can follow stops the run loudly, every time,
// until LAST.HDR is mended or R gives a number; nothing else is touched.
class TooLargeMessageNumber : public test::TovrinRunTest {
 protected:
  void SetUp() override {
    write_parms();
    write_lookup({"W1AW        .#WMA.MA 940101"});
    add_message(10, {"R:941230/1200 @:N0XYZ.#NCA.CA"});
  }
  void expect_refused(const std::string& tail, const std::string& named, const std::string& state_before) {
    SCOPED_TRACE(tail);
    EXPECT_EQ(run_tovrin(tail), kOverflow);
    EXPECT_EQ(screen.row_trimmed(12), "           Execution Error # 6  Overflow");
    EXPECT_EQ(screen.row_trimmed(13), "                  Last file opened was " + named);
    EXPECT_EQ(station.read("LAST.HDR"), state_before);
    EXPECT_EQ(lookup(), "W1AW        .#WMA.MA 940101\r\n");
    EXPECT_NE(station.read("ERROR.LOG").find("Execution error # 6\r\n12-31-1994 23:59:59\r\nOverflow\r\nLast file opened " +
                                             named + "\r\n"),
              std::string::npos)
        << station.read("ERROR.LOG");
  }
};

TEST_F(TooLargeMessageNumber, InLastHdrIsRefusedNamingIt) {
  const std::string state = " 99999999999999999999\r\n 1000\r\n";
  station.write("LAST.HDR", state);
  expect_refused("", "LAST.HDR", state);
  expect_refused("UD", "LAST.HDR", state);  // the next run too: never a silent stop
  // R mends it.
  EXPECT_EQ(run_tovrin("R9"), 0);
  EXPECT_EQ(station.read("LAST.HDR"), " 10\r\n 1000\r\n");
  EXPECT_NE(lookup().find("N0XYZ       .#NCA.CA 941231\r\n"), std::string::npos);
}

TEST_F(TooLargeMessageNumber, AfterRIsRefusedNamingTheCommandLine) {
  write_state(9);
  expect_refused("R99999999999999999999", kCommandLineName, " 9\r\n 1000\r\n");
  expect_refused("R 9223372036854775807 UD", kCommandLineName, " 9\r\n 1000\r\n");
  // The largest number below it is a number like any other.
  EXPECT_EQ(run_tovrin("R9223372036854775806"), 0);
  EXPECT_EQ(station.read("LAST.HDR"), " 9223372036854775806\r\n 1000\r\n");
}

TEST_F(TooLargeMessageNumber, MessageFileNamedBeyondTheRangeIsNoMessage) {
  // Taken as the newest, it would be written back and refused by every later run.
  write_state(9);
  station.write("MAIL/QX99999999999999999999.MSG", "R:941230/1200 @:W6XYZ.#NCA.CA\r\n");
  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(station.read("LAST.HDR"), " 10\r\n 1000\r\n");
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
  s.write("UPDATE.NOT", "n0abc\r\nN0XYZ \r\n");
  EXPECT_EQ(read_exclusion_list(fs, s.path("UPDATE.NOT")), "??????? N0ABC N0XYZ  ");

  // Reading stops once the text passes 245 characters; that line is still whole.
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "K" + std::to_string(100000 + i) + "\r\n";
  s.write("UPDATE.NOT", hundred);
  std::string list = read_exclusion_list(fs, s.path("UPDATE.NOT"));
  // Each line adds 8 characters: the 30th takes the text from 239 to 247.
  EXPECT_EQ(list.size(), 7u + 30 * 8 + 1);
  EXPECT_NE(list.find(" K100029 "), std::string::npos);
  EXPECT_EQ(list.find("K100030"), std::string::npos);
}

TEST(ProgressText, ElevenCharacters) {
  EXPECT_EQ(message_progress_text(1234), "QX1234.MSG ");
  EXPECT_EQ(message_progress_text(2), "QX2.MSG    ");
  EXPECT_EQ(message_progress_text(123456789), "QX123456789");
}

}  // namespace
}  // namespace hl
