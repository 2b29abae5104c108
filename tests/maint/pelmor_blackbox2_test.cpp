// The real binary driven from a script that stops short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/station.h"

namespace hl::maint::test {
namespace {

using hl::test::crlf;

TEST(Blackbox2Binary, ScriptEndingAtTheRejectFileQuestionEndsWithItsOwnStatusAndWritesNothing) {
  hl::test::Station st;
  st.write("HLOOKUP.QX", crlf({"N0XYZ  .#A 940101", "bad line."}));
  st.write("PELMOR.REJ", crlf({"old reject"}));
  st.write("OLD.HLF", "stale\r\n");
  // The keys answer in lower case: d for the default work directory, n for the usual input file, i
  // to ignore dates and n for no purge. The question about the old PELMOR.REJ then finds no input
  // left.
  auto r = hl::test::run_program(PELMOR_BINARY, {}, st.dir(), {{"TEMP", "\x01"}}, "dnin");
  EXPECT_EQ(r.status, 93);
  EXPECT_EQ(r.err, "pelmor: the input ended before the questions were answered; nothing was written\n");
  // The old work files were already removed; the reject file is as it was.
  EXPECT_EQ(st.files(), (std::vector<std::string>{"HLOOKUP.QX", "PELMOR.REJ"}));
  EXPECT_EQ(st.read("PELMOR.REJ"), crlf({"old reject"}));
  EXPECT_EQ(st.read("HLOOKUP.QX"), crlf({"N0XYZ  .#A 940101", "bad line."}));
}

TEST(Blackbox2Binary, TypedDirectoryWithABackslashHoldsTheWorkFiles) {
  hl::test::Station st;
  st.make_dir("ram");
  st.write("HLOOKUP.QX", crlf({"W1AW  .#B 940101", "N0XYZ  .#A 940101"}));
  auto r = hl::test::run_program(PELMOR_BINARY, {}, st.dir(), {{"TEMP", "\x01"}}, "Aram\\\nNIN");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(st.read("ram/HLOOKUP.NEW"), crlf({"N0XYZ  .#A 940101", "W1AW  .#B 940101"}));
  EXPECT_EQ(st.files("ram"), std::vector<std::string>{"HLOOKUP.NEW"});
  EXPECT_EQ(st.files(), std::vector<std::string>{"HLOOKUP.QX"});
  // The message keeps the backslash as typed, while the test reads the same file as
  // ram/HLOOKUP.NEW.
  EXPECT_NE(r.out.find("New Hlookup file is now ram\\HLOOKUP.NEW"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace hl::maint::test
