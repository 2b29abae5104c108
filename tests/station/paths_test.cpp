// SPDX-License-Identifier: GPL-3.0-or-later
// Where tovrin looks for its folders, as a sysop writes them in PARMS.QX:
// the name as written first, then the case-blind match, and a folder named
// without its trailing separator.
#include <gtest/gtest.h>

#include "tests/support/environment.h"
#include "tests/support/station.h"

namespace hl {
namespace {

using test::crlf;

TEST(SettingsFolders, EachFolderSettingReadsTheFolderItNames) {
  struct Row {
    const char* name;
    std::vector<std::string> folders;  // message folders present, each with its own station
    std::string settings;              // the folder lines of PARMS.QX
    std::string station_read;          // the call whose message was read
    std::string state_at;              // where LAST.HDR is written
  } rows[] = {
      {"lower-case folder beside a capitalised one", {"mail", "Mail"}, "MSG_DIR=mail/", "K1MAIL", "LAST.HDR"},
      {"capitalised folder beside a lower-case one", {"mail", "Mail"}, "MSG_DIR=Mail/", "K1CAPS", "LAST.HDR"},
      {"no exact name: the case-blind match", {"mail"}, "MSG_DIR=MAIL\\", "K1MAIL", "LAST.HDR"},
      {"folder without its separator", {"MAIL"}, "MSG_DIR = MAIL", "K1BIG", "LAST.HDR"},
      {"lower-case folder without its separator", {"mail"}, "msg_dir=MAIL", "K1MAIL", "LAST.HDR"},
      {"base folder without its separator", {"mail"}, ";TOVRIN_DIR=BASE\r\nMSG_DIR=mail/", "K1MAIL", "BASE/LAST.HDR"},
      {"base folder as written beside another case",
       {"mail"},
       ";TOVRIN_DIR=base/\r\nMSG_DIR=mail/",
       "K1MAIL",
       "base/LAST.HDR"},
  };
  const std::map<std::string, std::string> call_of = {{"mail", "K1MAIL"}, {"Mail", "K1CAPS"}, {"MAIL", "K1BIG"}};
  for (const Row& row : rows) {
    test::Station st;
    st.make_dir("BASE");
    st.make_dir("base");
    st.write("PARMS.QX", row.settings + "\r\n" + crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX"}));
    for (const std::string& folder : row.folders)
      st.write(folder + "/QX3.MSG", crlf({"R:941231/2300Z @:" + call_of.at(folder) + ".#X.Y"}));
    st.write("HLOOKUP.QX", "");
    test::RunResult r = test::run_program(TOVRIN_BINARY, {}, st.dir(), test::no_callbook());
    ASSERT_EQ(r.status, 0) << row.name << "\n" << r.err;
    std::string lookup = st.read("HLOOKUP.QX");
    EXPECT_EQ(lookup.substr(0, row.station_read.size()), row.station_read) << row.name << ": " << lookup;
    EXPECT_EQ(lookup.size(), std::string("K1MAIL      .#X.Y 000000\r\n").size()) << row.name << ": " << lookup;
    EXPECT_EQ(st.read(row.state_at), " 3\r\n 1000\r\n") << row.name;
  }
}

}  // namespace
}  // namespace hl
