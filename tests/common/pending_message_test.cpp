// SPDX-License-Identifier: GPL-3.0-or-later
// A message that announces a replacement reaches its file once and whole:
// what a run that finds its side file does in each state an earlier run
// can have left, and what a failed append leaves.
#include "common/pending_message.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/errors.h"
#include "tests/support/error_of.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/station.h"

namespace hl {
namespace {

using test::Station;

const std::string kMessage = "SP NETCOL < N0SYS\r\nR:941231/2359 @:N0ABC.#NEW.ST.USA.NA\r\n/EX\r\n";
const std::string kEarlier = "SP NETCOL < N0SYS\r\nan earlier message\r\n/EX\r\n";

// Puts a new file in the place of LOOKUP, as an install does: NEW is the
// copy that waits under its temporary name until then.
void install(Station& s) {
  s.write("NEW", "new lookup file");
  PosixFileSystem posix;
  posix.rename(s.path("NEW"), s.path("LOOKUP"));
}

TEST(PendingMessage, RunThatFindsTheSideFileSendsItOnceWholeAndOnlyAfterTheInstall) {
  struct Row {
    const char* name;
    std::optional<std::string> before;  // OUT when the message was prepared
    bool installed;
    std::function<void(Station&)> then;  // what happened to OUT before the next run
    bool sent;
    std::optional<std::string> after;
  } rows[] = {
      {"ended before the install", kEarlier, false, [](Station&) {}, false, kEarlier},
      {"ended after the install", kEarlier, true, [](Station&) {}, true, kEarlier + kMessage},
      {"first message of the file", std::nullopt, true, [](Station&) {}, true, kMessage},
      {"append cut short", kEarlier, true, [](Station& s) { s.write("OUT", kEarlier + kMessage.substr(0, 23)); }, true,
       kEarlier + kMessage},
      {"appended before the side file went", kEarlier, true, [](Station& s) { s.write("OUT", kEarlier + kMessage); },
       false, kEarlier + kMessage},
      {"file taken away since", kEarlier, true, [](Station& s) { s.remove("OUT"); }, true, kMessage},
      {"file replaced since", kEarlier, true, [](Station& s) { s.write("OUT", "other\r\n"); }, true,
       "other\r\n" + kMessage},
      {"no install, file taken away since", kEarlier, false, [](Station& s) { s.remove("OUT"); }, false, std::nullopt},
      // Another job (pelmor A, the sysop's editor) rewrote the lookup file
      // before the next run: what the message announces was never installed.
      {"no install, lookup file rewritten since", kEarlier, false,
       [](Station& s) { s.write("LOOKUP", "lookup file rewritten by another job"); }, false, kEarlier},
      {"no install, the new copy removed since", kEarlier, false, [](Station& s) { s.remove("NEW"); }, false, kEarlier},
      {"ended after the install, lookup file rewritten since", kEarlier, true,
       [](Station& s) { s.write("LOOKUP", "lookup file rewritten by another job"); }, true, kEarlier + kMessage},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Station s;
    PosixFileSystem posix;
    s.write("LOOKUP", "old lookup file");
    s.write("NEW", "new lookup file");
    if (row.before) s.write("OUT", *row.before);
    {
      PendingMessage p(posix, s.path("OUT"), s.path("PND"));
      p.prepare(kMessage, s.path("LOOKUP"), s.path("NEW"));
      EXPECT_TRUE(s.exists("PND"));
    }  // the run ends here, as if killed
    if (row.installed) install(s);
    row.then(s);

    EXPECT_EQ(PendingMessage(posix, s.path("OUT"), s.path("PND")).recover(), row.sent);
    EXPECT_FALSE(s.exists("PND"));
    EXPECT_EQ(s.exists("OUT"), row.after.has_value());
    if (row.after) {
      EXPECT_EQ(s.read("OUT"), *row.after);
    }
    // Nothing left: a second look does nothing.
    EXPECT_FALSE(PendingMessage(posix, s.path("OUT"), s.path("PND")).recover());
  }
}

TEST(PendingMessage, SideFileItsWriterDidNotFinishIsDropped) {
  const std::string whole = [] {
    Station s;
    PosixFileSystem posix;
    s.write("LOOKUP", "old");
    s.write("NEW", "new");
    PendingMessage(posix, s.path("OUT"), s.path("PND")).prepare(kMessage, s.path("LOOKUP"), s.path("NEW"));
    return s.read("PND");
  }();
  const std::size_t first = whole.find('\n') + 1;
  const std::size_t head = whole.find('\n', first) + 1;
  struct Row {
    const char* name;
    std::string side;
  } rows[] = {
      {"empty", ""},
      {"half its first line", whole.substr(0, first / 2)},
      {"first line only", whole.substr(0, first)},
      {"head lines only", whole.substr(0, head)},
      {"message cut short", whole.substr(0, whole.size() - 3)},
      {"not one of ours", "some notes\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Station s;
    PosixFileSystem posix;
    s.write("LOOKUP", "old");
    install(s);
    s.write("OUT", kEarlier);
    s.write("PND", row.side);
    EXPECT_FALSE(PendingMessage(posix, s.path("OUT"), s.path("PND")).recover());
    EXPECT_FALSE(s.exists("PND"));
    EXPECT_EQ(s.read("OUT"), kEarlier);
  }
}

TEST(PendingMessage, AppendThatFailsLeavesTheFileAsItWasAndTheMessageWaiting) {
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "file there" : "no file yet");
    Station s;
    PosixFileSystem posix;
    test::FaultyFileSystem faulty(posix);
    s.write("LOOKUP", "old");
    s.write("NEW", "new");
    if (existed) s.write("OUT", kEarlier);
    PendingMessage p(faulty, s.path("OUT"), s.path("PND"));
    p.prepare(kMessage, s.path("LOOKUP"), s.path("NEW"));
    install(s);
    faulty.disk_full_after(10);
    EXPECT_EQ(test::error_of([&] { p.send(); }), kDiskFull);
    EXPECT_EQ(s.exists("OUT"), existed);
    if (existed) {
      EXPECT_EQ(s.read("OUT"), kEarlier);
    }
    EXPECT_TRUE(s.exists("PND"));

    EXPECT_TRUE(PendingMessage(posix, s.path("OUT"), s.path("PND")).recover());
    EXPECT_EQ(s.read("OUT"), (existed ? kEarlier : "") + kMessage);
  }
}

TEST(PendingMessage, WithdrawnMessageLeavesNoSideFileAndNothingSent) {
  Station s;
  PosixFileSystem posix;
  s.write("LOOKUP", "old");
  s.write("NEW", "new");
  PendingMessage p(posix, s.path("OUT"), s.path("PND"));
  p.prepare(kMessage, s.path("LOOKUP"), s.path("NEW"));
  p.withdraw();
  p.send();
  EXPECT_FALSE(s.exists("PND"));
  EXPECT_FALSE(s.exists("OUT"));
}

}  // namespace
}  // namespace hl
