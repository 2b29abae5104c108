// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs that meet at the station lock: the lock itself in process, and the
// real tovrin and pelmor binaries waiting for a lock this test holds.
#include "common/station_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "common/errors.h"
#include "tests/support/environment.h"
#include "tests/support/station.h"

namespace hl {
namespace {

using test::crlf;
using test::Station;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every file under the station folder with its bytes.
std::map<std::string, std::string> snapshot(const Station& s) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(s.dir())) {
    // fs::relative resolves links, so a link whose target exists is entered under the target's
    // path.
    std::string name = fs::relative(e.path(), s.dir()).string();
    // Folders are entered too, so an empty folder that a program creates makes two snapshots
    // differ. The mark goes to whatever does not lead to a regular file, which includes a link to
    // a missing file.
    files[name] = e.is_regular_file() ? s.read(name) : "<folder>";
  }
  return files;
}

TEST(StationLock, SecondJobGivesUpAfterTheWaitWithOneLine) {
  Station s;
  s.write("HLOOKUP.QX", "N0XYZ       .#A 940101\r\n");
  std::ostringstream first_says, second_says;
  // Two lock objects in one process can stand for two jobs: an flock belongs to the opened file
  // and not to the process, so the second object is refused as another program would be. A wait of
  // 0 s makes that refusal immediate.
  FlockStationLock first("tovrin", 0s, first_says);
  first.take(s.path("HLOOKUP.QX"));
  FlockStationLock second("pelmor", 0s, second_says);
  // A refusal has two parts: the line goes to the stream given to the constructor, and RunEnds
  // then unwinds the run.
  EXPECT_THROW(second.take(s.path("HLOOKUP.QX")), RunEnds);
  EXPECT_EQ(second_says.str(),
            "pelmor: " + s.path("HLOOKUP.LCK") + ": another job holds the station lock; gave up after 0 s\n");
  EXPECT_EQ(first_says.str(), "");
}

TEST(StationLock, WaitsForTheHolderAndTakesTheLockOnceItEnds) {
  Station s;
  s.write("HLOOKUP.QX", "");
  std::ostringstream says;
  // Held by pointer so that the thread can end the lock at a chosen moment; destroying the object
  // is what releases it.
  auto first = std::make_unique<FlockStationLock>("tovrin", 0s, says);
  first->take(s.path("HLOOKUP.QX"));
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    first.reset();
  });
  // The 30 s are only an upper limit. The lock comes free after about 300 ms, and take returns
  // without a word on the stream.
  FlockStationLock second("pelmor", 30s, says);
  EXPECT_NO_THROW(second.take(s.path("HLOOKUP.QX")));
  release.join();
  EXPECT_EQ(says.str(), "");
}

TEST(StationLock, EveryPathToTheLookupFileMeetsTheSameLock) {
  Station s;
  s.write("data/HLOOKUP.QX", "");
  fs::create_directory_symlink(s.path("data"), s.path("through"));
  fs::create_symlink(s.path("data/HLOOKUP.QX"), s.path("LINKED.QX"));
  const std::string lock = s.path("data/HLOOKUP.LCK");
  // The same file by its exact name, in another case, with a backslash, through a linked folder
  // and through a link to the file itself. If one spelling led to a lock of its own, two jobs
  // could work on the file at once.
  const std::string rows[] = {s.path("data/HLOOKUP.QX"), s.path("data/hlookup.qx"), s.path("DATA\\Hlookup.Qx"),
                              s.path("through/HLOOKUP.QX"), s.path("LINKED.QX")};
  std::ostringstream says;
  FlockStationLock holder("tovrin", 0s, says);
  holder.take(s.path("data/HLOOKUP.QX"));
  for (const std::string& row : rows) {
    // Both sides are made canonical because the lock path may keep the spelling of the row, such
    // as the linked folder. canonical throws for a file that does not exist, so holder has to have
    // taken the lock, and with it created HLOOKUP.LCK, before this loop.
    EXPECT_EQ(fs::canonical(FlockStationLock::lock_path_for(row)), fs::canonical(lock)) << row;
    FlockStationLock other("pelmor", 0s, says);
    EXPECT_THROW(other.take(row), RunEnds) << row;
  }
}

TEST(StationLock, KilledHolderLeavesNoStaleLock) {
  Station s;
  s.write("HLOOKUP.QX", "");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // A real second process is needed here, since the point is what the system does with a lock
  // whose owner dies. The pipe tells the parent when the child has the lock.
  pid_t child = fork();
  if (child == 0) {
    std::ostringstream says;
    FlockStationLock held("tovrin", 0s, says);
    held.take(s.path("HLOOKUP.QX"));
    (void)!write(ready[1], "x", 1);
    // The child keeps the lock until it is killed. SIGKILL runs no destructor, so nothing in the
    // program itself can release the lock.
    pause();
    _exit(0);
  }
  char c;
  // Blocks until the child has written its byte, which it does only after take. Without this the
  // next attempt could come first and get the lock.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  std::ostringstream says;
  {
    FlockStationLock blocked("pelmor", 0s, says);
    EXPECT_THROW(blocked.take(s.path("HLOOKUP.QX")), RunEnds);
  }
  kill(child, SIGKILL);
  // Waiting for the child makes sure that its files are closed and the lock is gone; the attempt
  // below has a wait of 0 s and would not bear a delay.
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  FlockStationLock after("pelmor", 0s, says);
  EXPECT_NO_THROW(after.take(s.path("HLOOKUP.QX")));
  EXPECT_TRUE(s.exists("HLOOKUP.LCK"));  // the file stays; only the lock went
}

TEST(StationLock, MissingFolderHasNobodyToMeetAndCreatesNothing) {
  Station s;
  std::ostringstream says;
  FlockStationLock lock("tovrin", 0s, says);
  EXPECT_NO_THROW(lock.take(s.path("GONE/HLOOKUP.QX")));
  EXPECT_TRUE(s.files().empty());
  // Checked apart from the line above, because files() leaves folders out of its list.
  EXPECT_FALSE(s.exists("GONE"));
}

TEST(StationLock, WaitFromTheEnvironment) {
  struct Row {
    std::optional<std::string> value;
    // Blanks around the number are accepted. An unset, empty, negative, fractional or unreadable
    // value gives the default of 60 and not 0, so a typing error does not switch the waiting off.
    // A number that is too large is cut to 1000000.
    long long seconds;
  } rows[] = {{std::nullopt, 60}, {"", 60},    {"0", 0},   {"5", 5},    {" 7", 7},
              {"12 ", 12},        {"abc", 60}, {"-3", 60}, {"2.5", 60}, {"99999999999", 1000000}};
  for (const Row& row : rows) {
    Environment env = [&](const std::string& name) -> std::optional<std::string> {
      return name == "HLOOKUP_LOCK_WAIT" ? row.value : std::nullopt;
    };
    EXPECT_EQ(station_lock_wait(env).count(), row.seconds) << (row.value ? "'" + *row.value + "'" : "unset");
  }
}

// The real programs on a station whose lock the test holds.
class LockedStation : public ::testing::Test {
 protected:
  // The station has work waiting, so a program that got past the lock would leave traces: message
  // 101 is newer than the 100 in LAST.HDR, N0ABC has a new address in it, and K1NEW is not yet in
  // the lookup file.
  LockedStation() {
    station.write("PARMS.QX",
                  crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"}));
    station.write("LAST.HDR", " 100\r\n 1000\r\n");
    station.write("HLOOKUP.QX", crlf({"W1AW        .#NE.USA.NA 940101", "N0ABC       .#OLD.ST.USA.NA 940101"}));
    station.write("MAIL/QX101.MSG", crlf({"R:941231/2300Z @:N0ABC.#NEW.ST.USA.NA", "R:941231/2300Z @:K1NEW.#X.Y"}));
    station.write("TOVRIN.OUT", "earlier report\r\n");
  }

  // Kept out of the constructor because several tests hold the lock on a copy of the station, or
  // on none. Once taken, it lasts until the fixture is destroyed.
  void hold_lock() {
    holder = std::make_unique<FlockStationLock>("test", 0s, held_says);
    holder->take(station.path("HLOOKUP.QX"));
  }

  struct Program {
    // Has to begin with the program's six-letter name: the tests cut the first six characters out
    // of it to build the expected error line, so "pelmor A" gives "pelmor".
    const char* name;
    const char* binary;
    std::vector<std::string> args;
    std::string keys;
  };
  static std::vector<Program> programs() {
    return {{"tovrin", TOVRIN_BINARY, {"UD"}, ""},
            {"pelmor A", PELMOR_BINARY, {"A"}, ""},
            {"pelmor with its questions", PELMOR_BINARY, {}, "DNUN"}};
  }
  // wait is the text of HLOOKUP_LOCK_WAIT, in seconds.
  test::StartedProgram start(const Program& p, const std::string& wait) {
    return test::StartedProgram(
        p.binary, p.args, station.dir(),
        test::no_callbook(test::unset({"TEMP"}, {{"HLOOKUP_LOCK_WAIT", wait}, {"LC_ALL", "C.UTF-8"}})), p.keys);
  }

  // Members are destroyed in reverse order, so the lock goes first, while the stream it was given
  // and the station folder still exist.
  Station station;
  std::ostringstream held_says;
  std::unique_ptr<FlockStationLock> holder;
};

TEST_F(LockedStation, EachProgramWaitsThenRefusesHavingTouchedNothing) {
  hold_lock();
  // Taken after hold_lock, so that HLOOKUP.LCK is already part of the picture.
  const auto before = snapshot(station);
  for (const Program& p : programs()) {
    test::StartedProgram job = start(p, "2");
    // 700 ms is well inside the 2 s wait: a job still running now is waiting, while one that
    // refuses at once or ignores the lock should have ended.
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(job.running()) << p.name << " did not wait for the lock";
    test::RunResult r = job.finish();
    EXPECT_EQ(r.status, 92) << p.name << "\n" << r.err;
    std::string program = std::string(p.name).substr(0, 6);
    EXPECT_EQ(r.err, program + ": " + station.path("HLOOKUP.LCK") +
                         ": another job holds the station lock; gave up after 2 s\n")
        << p.name;
    EXPECT_EQ(snapshot(station), before) << p.name;
  }
}

TEST_F(LockedStation, EachProgramRunsNormallyOnceTheLockIsReleasedWithinTheWait) {
  for (const Program& p : programs()) {
    // The twin shows what an undisturbed run leaves behind. Each program gets two new copies, so
    // the changes of one run do not become the input of the next.
    Station twin;
    fs::copy(station.dir(), twin.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    test::RunResult plain = test::run_program(
        p.binary, p.args, twin.dir(), test::no_callbook(test::unset({"TEMP"}, {{"LC_ALL", "C.UTF-8"}})), p.keys);
    ASSERT_EQ(plain.status, 0) << p.name << "\n" << plain.err;

    Station copy;
    fs::copy(station.dir(), copy.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ostringstream says;
    auto held = std::make_unique<FlockStationLock>("test", 0s, says);
    held->take(copy.path("HLOOKUP.QX"));
    test::StartedProgram job(
        p.binary, p.args, copy.dir(),
        test::no_callbook(test::unset({"TEMP"}, {{"HLOOKUP_LOCK_WAIT", "30"}, {"LC_ALL", "C.UTF-8"}})), p.keys);
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(job.running()) << p.name << " did not wait for the lock";
    // Released after about 700 ms of a 30 s wait, so the job goes on and has to end just like the
    // run on the twin.
    held.reset();
    test::RunResult r = job.finish();
    EXPECT_EQ(r.status, 0) << p.name << "\n" << r.err;
    EXPECT_EQ(r.err, plain.err) << p.name;
    // files() compares names only; the bytes of the files that matter are compared below.
    EXPECT_EQ(copy.files(), twin.files()) << p.name;
    for (const char* name : {"HLOOKUP.QX", "LAST.HDR", "HLOOKUP.NEW", "PELMOR.REJ"})
      EXPECT_EQ(copy.read(name), twin.read(name)) << p.name << " " << name;
  }
}

// What may happen to HLOOKUP.LCK while a job holds the lock: none of it lets
// a second job in beside the first.
struct TakeAway {
  const char* name;
  std::function<void(Station&)> apply;
};
// After each of these the name HLOOKUP.LCK no longer leads to the file that the holder locked. A
// lock resting on that file alone would then let a newcomer open the new file, or create one, and
// lock it without meeting anyone.
std::vector<TakeAway> take_aways() {
  return {{"removed", [](Station& s) { s.remove("HLOOKUP.LCK"); }},
          {"replaced by another file",
           [](Station& s) {
             s.write("NEW.LCK", "");
             // The rename swaps the file behind the name in one step, so there is no moment at
             // which HLOOKUP.LCK is missing.
             fs::rename(s.path("NEW.LCK"), s.path("HLOOKUP.LCK"));
           }},
          {"replaced by a link to another file", [](Station& s) {
             s.write("elsewhere/OTHER.LCK", "");
             s.remove("HLOOKUP.LCK");
             fs::create_symlink(s.path("elsewhere/OTHER.LCK"), s.path("HLOOKUP.LCK"));
           }}};
}

TEST(StationLock, TakingTheLockFileAwayLeavesTheLockHeld) {
  for (const TakeAway& t : take_aways()) {
    Station s;
    s.write("HLOOKUP.QX", "");
    std::ostringstream says;
    FlockStationLock holder("pelmor", 0s, says);
    holder.take(s.path("HLOOKUP.QX"));
    t.apply(s);
    FlockStationLock second("tovrin", 0s, says);
    EXPECT_THROW(second.take(s.path("HLOOKUP.QX")), RunEnds) << t.name;
  }
}

TEST(StationLock, LockFileThatIsALinkToAMissingFileIsAnErrorAndCreatesNothing) {
  // Held by another job, the wait comes first and ends as any refusal.
  for (bool held : {false, true}) {
    Station s;
    s.write("HLOOKUP.QX", "");
    // Creates the folder gone, so that only the link's target is missing. Opening the link with
    // permission to create would then succeed and make X.LCK, which the last check of the loop
    // would catch.
    s.write("gone/.keep", "");
    std::ostringstream says;
    FlockStationLock holder("pelmor", 0s, says);
    if (held) holder.take(s.path("HLOOKUP.QX"));
    s.remove("HLOOKUP.LCK");
    fs::create_symlink(s.path("gone/X.LCK"), s.path("HLOOKUP.LCK"));
    FlockStationLock lock("tovrin", 0s, says);
    // The link is the same in both passes, but the outcome depends on the holder: with one, the
    // take ends in RunEnds after its wait; without one, it ends in a numbered error.
    if (held) {
      EXPECT_THROW(lock.take(s.path("HLOOKUP.QX")), RunEnds);
    } else {
      try {
        lock.take(s.path("HLOOKUP.QX"));
        // Reached only when take returns normally.
        ADD_FAILURE() << "the dangling link was taken for a lock file";
      } catch (const NumberedError& e) {
        EXPECT_EQ(e.number(), kPathFileAccessError);
        // The error names the link in the station folder, where a sysop would look, and not the
        // missing target.
        EXPECT_EQ(e.path(), s.path("HLOOKUP.LCK"));
      }
    }
    EXPECT_FALSE(s.exists("gone/X.LCK")) << held;
  }
}

TEST_F(LockedStation, NoProgramRunsBesideTheHolderOnceTheLockFileIsTakenAway) {
  for (const TakeAway& t : take_aways())
    for (const Program& p : programs()) {
      // Each pair gets a fresh copy, because apply changes the station for good.
      Station fresh;
      fs::copy(station.dir(), fresh.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      std::ostringstream says;
      FlockStationLock held("test", 0s, says);
      held.take(fresh.path("HLOOKUP.QX"));
      t.apply(fresh);
      // Taken after apply, so the exchanged or removed lock file counts as the starting state and
      // only what the program does can make a difference.
      const auto before = snapshot(fresh);
      test::StartedProgram job(p.binary, p.args, fresh.dir(),
                               {{"HLOOKUP_LOCK_WAIT", "1"},
                                {"TEMP", "\x01"},
                                {"SAMAPI", "\x01"},
                                {"CALLBOOK", "\x01"},
                                {"LC_ALL", "C.UTF-8"}},
                               p.keys);
      test::RunResult r = job.finish();
      EXPECT_EQ(r.status, 92) << t.name << ", " << p.name << "\n" << r.err;
      EXPECT_EQ(r.err, std::string(p.name).substr(0, 6) + ": " + fresh.path("HLOOKUP.LCK") +
                           ": another job holds the station lock; gave up after 1 s\n")
          << t.name << ", " << p.name;
      EXPECT_EQ(snapshot(fresh), before) << t.name << ", " << p.name;
    }
}

TEST_F(LockedStation, LockFileThatIsALinkToAMissingFileStopsEachProgramBeforeItChangesAStationFile) {
  station.remove("HLOOKUP.LCK");
  fs::create_symlink(station.path("gone/X.LCK"), station.path("HLOOKUP.LCK"));
  for (const Program& p : programs()) {
    // Taken anew for each program, since the station is shared by the whole loop and ERROR.LOG may
    // be left from the run before.
    auto before = snapshot(station);
    test::RunResult r = test::run_program(
        p.binary, p.args, station.dir(),
        {{"HLOOKUP_LOCK_WAIT", "0"}, {"TEMP", "\x01"}, {"SAMAPI", "\x01"}, {"CALLBOOK", "\x01"}, {"LC_ALL", "C.UTF-8"}},
        p.keys);
    // The exit status is the error number itself, which sets this failure apart from the 92 of a
    // lock held by another job.
    EXPECT_EQ(r.status, kPathFileAccessError) << p.name << "\n" << r.err;
    const std::string program = std::string(p.name).substr(0, 6);
    // After the error screen, the line that names the failure.
    EXPECT_TRUE(r.err.ends_with("\n" + program + ": " + station.path("HLOOKUP.LCK") + ": Path/File access error\n"))
        << p.name << "\n"
        << r.err;
    auto after = snapshot(station);
    after.erase("ERROR.LOG");  // tovrin's record of the failure
    // tovrin runs first, so its log is already in the snapshots taken before the two pelmor runs
    // and has to be dropped from this side as well.
    before.erase("ERROR.LOG");
    EXPECT_EQ(after, before) << p.name;
    EXPECT_FALSE(station.exists("gone/X.LCK")) << p.name;
  }
}

TEST_F(LockedStation, TovrinRunsWhilePelmorWaitsAtItsRejectQuestion) {
  // The same day's work without anyone waiting: tovrin, then pelmor.
  station.write("PELMOR.REJ", "earlier reject\r\n");
  const std::map<std::string, std::string> env{
      {"HLOOKUP_LOCK_WAIT", "5"}, {"TEMP", "\x01"}, {"SAMAPI", "\x01"}, {"CALLBOOK", "\x01"}, {"LC_ALL", "C.UTF-8"}};
  Station twin;
  fs::copy(station.dir(), twin.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  test::RunResult twin_tovrin = test::run_program(TOVRIN_BINARY, {"UD"}, twin.dir(), env);
  ASSERT_EQ(twin_tovrin.status, 0) << twin_tovrin.err;
  // All answers are typed ahead, with K for the reject question. That question comes up because
  // PELMOR.REJ already exists.
  test::RunResult twin_pelmor = test::run_program(PELMOR_BINARY, {}, twin.dir(), env, "DNUNK");
  ASSERT_EQ(twin_pelmor.status, 0) << twin_pelmor.err;

  // pelmor is asked first and its sysop answers only after tovrin is done.
  test::StartedProgram pelmor(PELMOR_BINARY, {}, station.dir(), env, "DNUN", true);
  // Gives pelmor time to get through DNUN and reach its reject question. From there on it should
  // hold no lock; if it did, tovrin would give up after its 5 s with status 92.
  std::this_thread::sleep_for(500ms);
  test::RunResult tovrin = test::run_program(TOVRIN_BINARY, {"UD"}, station.dir(), env);
  EXPECT_EQ(tovrin.status, 0) << tovrin.err;
  EXPECT_TRUE(pelmor.running()) << "pelmor did not wait for its answer";
  // With the answer pelmor takes the lock again and reads the lookup file as tovrin has just left
  // it. Its result therefore has to match the twin, where the two ran one after the other.
  pelmor.type("K");
  test::RunResult r = pelmor.finish();
  EXPECT_EQ(r.status, 0) << r.err;
  // The screen names the folder, which is the twin's there.
  auto here = [](std::string text, const Station& from, const Station& to) {
    // Each search starts again from the beginning of the text, so the loop ends only because the
    // folder name put in does not contain the one taken out. Two stations have different folders,
    // which ensures that.
    for (std::size_t at; (at = text.find(from.dir())) != std::string::npos;)
      text.replace(at, from.dir().size(), to.dir());
    return text;
  };
  EXPECT_EQ(here(r.out, station, twin), twin_pelmor.out);
  EXPECT_EQ(r.err, twin_pelmor.err);
  EXPECT_EQ(station.files(), twin.files());
  for (const char* name : {"HLOOKUP.QX", "HLOOKUP.NEW", "PELMOR.REJ", "LAST.HDR"})
    EXPECT_EQ(station.read(name), twin.read(name)) << name;
}

TEST_F(LockedStation, HelpAndVersionTakeNoLock) {
  // With the lock held and a wait of 0 s, a program that asked for it here would end at once with
  // status 92 and a line on standard error.
  hold_lock();
  for (const char* binary : {TOVRIN_BINARY, PELMOR_BINARY})
    for (const char* arg : {"--help", "--version"}) {
      test::RunResult r = test::run_program(binary, {arg}, station.dir(), {{"HLOOKUP_LOCK_WAIT", "0"}});
      EXPECT_EQ(r.status, 0) << binary << " " << arg << "\n" << r.err;
      EXPECT_EQ(r.err, "") << binary << " " << arg;
    }
}

TEST_F(LockedStation, LockBesideTheRealFileOfALinkedLookupFile) {
  // The lookup file lives elsewhere and the station reaches it by a link:
  // a job holding the lock there keeps pelmor away from it.
  station.write("real/HLOOKUP.QX", station.read("HLOOKUP.QX"));
  // The order matters: the contents were copied to real/ first, and the old file has to go before
  // a link can take its name.
  station.remove("HLOOKUP.QX");
  fs::create_symlink(station.path("real/HLOOKUP.QX"), station.path("HLOOKUP.QX"));
  std::ostringstream says;
  FlockStationLock held("test", 0s, says);
  // Taken by the real path, while pelmor comes through the link. They meet only if pelmor follows
  // the link before it chooses the folder of the lock file.
  held.take(station.path("real/HLOOKUP.QX"));
  const auto before = snapshot(station);
  test::RunResult r = test::run_program(PELMOR_BINARY, {"A"}, station.dir(), {{"HLOOKUP_LOCK_WAIT", "0"}});
  EXPECT_EQ(r.status, 92) << r.err;
  // The path in the message shows which lock was met: the one in real/, not one beside the link.
  EXPECT_EQ(r.err, "pelmor: " + station.path("real/HLOOKUP.LCK") +
                       ": another job holds the station lock; gave up after 0 s\n");
  EXPECT_EQ(snapshot(station), before);
}

}  // namespace
}  // namespace hl
