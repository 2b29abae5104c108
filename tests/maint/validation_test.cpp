// Which lines a run keeps and which it rejects: the form and call-sign tests
// seen through whole runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

using hl::test::crlf;

class ValidationTest : public PelmorTest {};

TEST_F(ValidationTest, FormAndCallSignBoundaries) {
  enum Outcome { accepted, form_reject, content_reject };
  struct Case {
    const char* name;
    std::string line;
    Outcome outcome;
  } cases[] = {
      {"dot 19 places after the first blank", "N0XYZ" + std::string(19, ' ') + ".#A", accepted},
      {"dot 20 places after the first blank", "N0XYZ" + std::string(20, ' ') + ".#A", form_reject},
      {"ten characters without a blank", "N0XYZ.#ABC", content_reject},
      {"eleven characters without a blank", "N0XYZ.#ABCD", form_reject},
      {"short line, address not after the blank", "N0X X.A", accepted},
      {"long line, address not after the blank", "N0XYZ  X.#ABC", form_reject},
      {"comma in the location", "N0XYZ  .#ABC { A,B } 940512", form_reject},
      {"tab before the address counts as non-blank", "N0XYZ \t.#ABC.XX", form_reject},
      {"exclamation mark in the call", "!0 .#ABC", accepted},
      {"stroke and dot in the call", "N0/P.X .#ABC", accepted},
      {"hyphen first", "-0 .#ABC", accepted},
      {"hyphen last of a two-character call", "0- .#ABC", content_reject},
      {"one digit is a call", "1 .#ABC", accepted},
      {"seven-character call", "N0XYZAB .#ABC", accepted},
      {"colon", "N0:Z .#ABC", content_reject},
      {"semicolon", "N0;Z .#ABC", content_reject},
      {"question mark", "N0?Z .#ABC", content_reject},
      {"at sign", "N0@Z .#ABC", content_reject},
      {"bracket after Z", "N0[Z .#ABC", content_reject},
      {"caret", "N0^Z .#ABC", content_reject},
      {"byte above 127", "N0\xC4Z .#ABC", content_reject},
      {"DEL byte", "N0\x7FZ .#ABC", content_reject},
      {"tab inside the call", "N0\tZ .#ABC", content_reject},
      {"letter O for the digit zero", "NOXYZ .#ABC", content_reject},
      {"four characters, no blank", "N0.A", content_reject},
      {"long line starting with a blank", " N0XYZ .#ABC", form_reject},
      {"short line starting with a blank", " N0 .A", content_reject},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    write_lookup({c.line});
    ASSERT_EQ(run_interactive('I'), 0);
    switch (c.outcome) {
      case accepted:
        EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf({c.line}));
        EXPECT_FALSE(station.exists("PELMOR.REJ"));
        EXPECT_TRUE(screen.tones().empty());
        break;
      case form_reject:
      case content_reject:
        EXPECT_EQ(station.read("HLOOKUP.NEW"), "");
        EXPECT_EQ(station.read("PELMOR.REJ"), crlf({c.line}));
        EXPECT_EQ(screen.tones(), std::vector<int>{c.outcome == form_reject ? 2000 : 10000});
        break;
    }
  }
}

}  // namespace
}  // namespace hl::maint::test
