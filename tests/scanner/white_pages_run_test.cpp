// SPDX-License-Identifier: GPL-3.0-or-later
// ;TOVRIN_WP and tovrin --wp-all: WPUPDATE.OUT after a run that installed
// entries, with the places of the station's callbook, and for the whole
// lookup file; what is said when nothing can be written; and that nothing
// changes without the setting.
#include <gtest/gtest.h>

#include "callbook/database.h"
#include "common/callsign_service.h"
#include "scanner/white_pages_file.h"
#include "tests/scanner/tovrin_fixture.h"
#include "tests/scanner/white_pages_readers.h"
#include "tests/support/fake_station_lock.h"

namespace hl {
namespace {

using test::crlf;
using test::entry;
using test::route;
using test::WpRecord;

// The stamp of the day set on the clock in the fixture's constructor. This, that clock and kRouted
// have to change together.
const std::string kToday = "270102";
// Date and time come from the fixture's clock, the address from the N0SYS entry that write_station
// puts in the lookup file.
const std::string kRouted = "R:270102/1605Z @:N0SYS.#NCA.CA.USA.NA";

// Each test lays out a station with write_station, changes what its case needs, calls run, and
// then looks at the files, the report and the two text streams. The written WPUPDATE.OUT goes back
// through the neighbours' readers, so the tests check what arrives as well as the exact bytes.
class WhitePagesRunTest : public test::TovrinRunTest {
 protected:
  WhitePagesRunTest() { clock.set({2027, 1, 2, 16, 5, 0}); }

  // The settings with ;TOVRIN_WP (and others) before the four counted lines.
  void write_parms_first(const std::vector<std::string>& first) {
    // The given lines have to come first: a setting after the fourth counted line is not read, as
    // SettingIsReadBesideTheOthersButNotAfterTheFourCountedLines shows.
    std::vector<std::string> lines = first;
    for (const char* l : {"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"})
      lines.push_back(l);
    write_parms_with(lines);
  }
  // N0AAA has no postal code and VE3TOR has one with a blank inside; the expected entries show "?"
  // and "M5V3" for them. PD0LPM is absent on purpose, so its place can come only from the routing
  // line.
  void write_callbook() {
    CallbookWriter w(station.path("CALLBOOK.DB"));
    auto put = [&](const char* call, const char* place, const char* region, const char* postal) {
      Licence l;
      l.call.set(call);
      l.place.set(place);
      l.region.set(region);
      l.postal.set(postal);
      w.put("TEST", l);
    };
    put("K1ABC", "BOSTON", "MA", "02101");
    put("VE3XYZ", "OTTAWA", "ON", "K1A0B1");
    put("N0AAA", "SPRINGFIELD", "IL", "");
    put("VE3TOR", "TORONTO", "ON", "M5V 3");
    w.commit();
  }
  // A run on the station's callbook, under a lock that records its taking.
  int run(const std::string& tail = "", FileSystem* on = nullptr) {
    // Held in a local declared before the context, so the callbook outlives the run that uses it.
    std::unique_ptr<MultiplexService> callbook =
        open_station_callbook(test::environment_of({{"CALLBOOK", station.path("CALLBOOK.DB")}}));
    test::ScopedChdir here(station.dir());
    // A null file system means the fixture's own fs. The out and errors streams are not emptied
    // here, so a test that runs more than once and compares them whole has to clear them itself.
    TovrinContext ctx{{on ? *on : fs, screen, clock, test::environment_of(env), tail, out, &lock, errors}, *callbook};
    return hl::run_tovrin(ctx);
  }
  // The station every test starts from: its own entry and two others.
  void write_station(const std::vector<std::string>& first = {";TOVRIN_WP=WP @ N0NBR"}) {
    // State 9 goes with message 10 below: the message is new to the run. With state 10 the same
    // station has nothing to do.
    write_parms_first(first);
    write_state(9);
    write_callbook();
    // K1ABC has an old address and is due for a change, while N0FAR already has the address that
    // its route gives. Of the six routes below, five therefore lead to an entry in WPUPDATE.OUT.
    write_lookup({"N0SYS       .#NCA.CA.USA.NA 261201", "K1ABC       .#OLD.MA.USA.NA { BOSTON MA 02101 } 940101",
                  "N0FAR       .#FAR.AWAY 261115"});
    add_message(10, {route(":K1ABC.#NEW.MA.USA.NA"), route(":VE3XYZ.#ON.CAN.NA"), route(":N0FAR.#FAR.AWAY"),
                     route(":PD0LPM.#FR.NLD.EU [Sneek]"), route(":N0AAA.#IL.USA.NA"), route(":VE3TOR.#ON.CAN.NA")});
  }
  // The files a run leaves, by name.
  std::map<std::string, std::string> files() const {
    // Names are relative to the station's folder, so the maps of two runs can be compared
    // directly. The callbook is left out of the comparison.
    std::map<std::string, std::string> by_name;
    for (const auto& e : std::filesystem::recursive_directory_iterator(station.dir())) {
      if (!e.is_regular_file() || e.path().filename() == "CALLBOOK.DB") continue;
      std::string name = e.path().lexically_relative(station.dir()).string();
      by_name[name] = station.read(name);
    }
    return by_name;
  }

  // The address is given without its call: "K1ABC" and ".#NEW.MA.USA.NA" make
  // "K1ABC.#NEW.MA.USA.NA". The name is "?" and the type "I" in every expected record.
  static WpRecord record(const std::string& call, const std::string& address, const std::string& zip,
                         const std::string& place, const std::string& stamp = kToday) {
    return {stamp, 2000 + std::stoi(stamp.substr(0, 2)), call, "I", call + address, zip, "?", place};
  }
  static void expect_every_reader_takes(const std::string& file, const std::vector<WpRecord>& want) {
    EXPECT_EQ(test::fbb_reads(file), want) << "FBB";
    EXPECT_EQ(test::bpq_reads(file), want) << "BPQ";
    // The JNOS reader makes no year, so the expectation is copied and its years set to 0 before
    // comparing.
    std::vector<WpRecord> jnos = want;
    for (WpRecord& r : jnos) r.year = 0;
    EXPECT_EQ(test::jnos_reads(file), jnos) << "JNOS";
  }

  // Shared by all runs of one test, so the names it records add up until a test resets it.
  test::FakeStationLock lock;
  std::ostringstream out;
};

TEST_F(WhitePagesRunTest, InstalledEntriesReachEveryReaderWithTheCallbooksPostalCodeAndPlace) {
  // The target is given in lower case here, and the send line is expected in capitals.
  write_station({";TOVRIN_WP=wp @ n0nbr", ";TOVRIN_PLACES=ON"});
  ASSERT_EQ(run(), 0) << errors.str();
  // The exact text matters because the readers split on blanks. Were VE3TOR's code left as "M5V
  // 3", FBB would take "M5V" as the postal code, "3" as the name and "? TORONTO ON" as the place.
  const std::string wp = station.read("WPUPDATE.OUT");
  EXPECT_EQ(wp, crlf({"SP WP @ N0NBR < N0SYS", "WP Update", kRouted,
                      "On 270102 K1ABC/I @ K1ABC.#NEW.MA.USA.NA zip 02101 ? BOSTON MA",
                      "On 270102 VE3XYZ/I @ VE3XYZ.#ON.CAN.NA zip K1A0B1 ? OTTAWA ON",
                      "On 270102 PD0LPM/I @ PD0LPM.#FR.NLD.EU zip ? ? SNEEK",
                      "On 270102 N0AAA/I @ N0AAA.#IL.USA.NA zip ? ? SPRINGFIELD IL",
                      "On 270102 VE3TOR/I @ VE3TOR.#ON.CAN.NA zip M5V3 ? TORONTO ON", "/EX"}));
  expect_every_reader_takes(
      wp,
      {record("K1ABC", ".#NEW.MA.USA.NA", "02101", "BOSTON MA"), record("VE3XYZ", ".#ON.CAN.NA", "K1A0B1", "OTTAWA ON"),
       record("PD0LPM", ".#FR.NLD.EU", "?", "SNEEK"), record("N0AAA", ".#IL.USA.NA", "?", "SPRINGFIELD IL"),
       record("VE3TOR", ".#ON.CAN.NA", "M5V3", "TORONTO ON")});
  // What the entries say is what the messages say.
  EXPECT_NE(lookup().find("K1ABC       .#NEW.MA.USA.NA { BOSTON MA 02101 } 270102"), std::string::npos);
  EXPECT_EQ(errors.str(), "");
}

TEST_F(WhitePagesRunTest, SettingAddsWpupdateOutAndChangesNoOtherFile) {
  std::map<std::string, std::string> without, with;
  // The empty string stands for the station without the setting. Everything else is the same in
  // both passes, so a difference between the two maps comes from the setting.
  for (const char* setting : {"", ";TOVRIN_WP=WP @ N0NBR"}) {
    // Without this the second pass would start from the files that the first one left.
    clear_station();
    write_station({setting});
    ASSERT_EQ(run("UD"), 0) << errors.str();
    (std::string(setting).empty() ? without : with) = files();
  }
  EXPECT_EQ(without.count("WPUPDATE.OUT"), 0u);
  ASSERT_EQ(with.count("WPUPDATE.OUT"), 1u);
  // Taken out only after the assertion that it is there, so that the maps can be compared for
  // equality.
  with.erase("WPUPDATE.OUT");
  // PARMS.QX differs by the setting alone.
  without.erase("PARMS.QX");
  with.erase("PARMS.QX");
  EXPECT_EQ(with, without);
}

TEST_F(WhitePagesRunTest, SettingIsReadBesideTheOthersButNotAfterTheFourCountedLines) {
  // The setting may stand before or among the counted lines, with blanks around its name and
  // value. Behind all four it has no effect, and an empty or blank value counts as no setting.
  const struct {
    std::vector<std::string> lines;
    bool written;
  } cases[] = {
      {{";TOVRIN_WP=WP @ N0NBR", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"},
       true},
      {{"QX_SIGN=N0SYS", ";TOVRIN_WP = WP @ N0NBR ", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"},
       true},
      {{"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\", ";TOVRIN_WP=WP @ N0NBR"},
       false},
      {{";TOVRIN_WP=", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"}, false},
      {{";TOVRIN_WP=   ", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.lines));
    clear_station();
    write_station();
    // Has to follow write_station, which writes a PARMS.QX of its own that this one replaces.
    write_parms_with(c.lines);
    ASSERT_EQ(run(), 0) << errors.str();
    EXPECT_EQ(station.exists("WPUPDATE.OUT"), c.written);
    if (c.written) {
      // The 23 characters are the 21 of the send line and its CR LF. This also shows that the
      // blanks around the value are gone.
      EXPECT_EQ(station.read("WPUPDATE.OUT").substr(0, 23), "SP WP @ N0NBR < N0SYS\r\n");
    }
  }
}

TEST_F(WhitePagesRunTest, PendingFileIsKeptAndTheNewMessagesAddedAfterIt) {
  write_station();
  // A complete message from the day before, as an earlier run would leave it when nobody has
  // collected the file yet.
  const std::string pending = crlf({"SP WP @ N0NBR < N0SYS", "WP Update", "R:270101/0000Z @:N0SYS.#NCA.CA.USA.NA",
                                    "On 270101 N0OLD/I @ N0OLD.#A.B zip ? ? ?", "/EX"});
  station.write("WPUPDATE.OUT", pending);
  ASSERT_EQ(run(), 0) << errors.str();
  const std::string wp = station.read("WPUPDATE.OUT");
  // The waiting bytes must stay unchanged at the front, since the new message is only added behind
  // them.
  ASSERT_EQ(wp.substr(0, pending.size()), pending);
  std::string complaint;
  EXPECT_EQ(test::sent_messages(wp, complaint).size(), 2u) << complaint;
  EXPECT_EQ(test::bpq_reads(wp).front().call, "N0OLD");
  // One entry from the waiting message and the five that the run installs.
  EXPECT_EQ(test::bpq_reads(wp).size(), 6u);
}

TEST_F(WhitePagesRunTest, RunThatInstallsNothingWritesNothing) {
  // Everything up to date; the lookup file not installed; a failure.
  const struct {
    // Each arrange changes the finished station or the faulty file system, and status is what the
    // run must then return. In the first case the only route repeats the address already in the
    // lookup file.
    const char* name;
    std::function<void(test::FaultyFileSystem&)> arrange;
    int status;
  } cases[] = {
      {"no entry changed",
       [this](test::FaultyFileSystem&) {
         write_lookup({"N0SYS       .#NCA.CA.USA.NA 261201", "N0FAR       .#FAR.AWAY 261115"});
         station.write("MAIL/QX10.MSG", crlf({route(":N0FAR.#FAR.AWAY")}));
       },
       0},
      {"no new message", [this](test::FaultyFileSystem&) { write_state(10); }, 0},
      {"lookup file not renamed into place", [](test::FaultyFileSystem& f) { f.refuse_renames(); }, 70},
      {"disk full while the new lookup file is written",
       [](test::FaultyFileSystem& f) { f.fail("write", "HLOOKUP.TEM", 61); }, 61},
      // Read before the reconciliation: the run stops with nothing changed.
      {"the station's own entry cannot be read",
       [](test::FaultyFileSystem& f) { f.fail("open_lines", "HLOOKUP.QX", 70); }, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_station();
    // A new one for each case, so a fault set by one does not reach the next.
    test::FaultyFileSystem faulty{real};
    write_station();
    c.arrange(faulty);
    // Read after arrange, because the first case writes a lookup file of its own.
    const std::string old_lookup = lookup();
    EXPECT_EQ(run("", &faulty), c.status) << errors.str();
    EXPECT_FALSE(station.exists("WPUPDATE.OUT"));
    // After a failure the old lookup file and the last message number 9 must both still be there;
    // a number moved on to 10 would make the next run pass over the message.
    if (c.status != 0) {
      EXPECT_EQ(lookup(), old_lookup);
      EXPECT_EQ(last_hdr(), " 9\r\n 1000\r\n");
    }
  }
}

TEST_F(WhitePagesRunTest, WithoutTheStationsOwnEntryNoFileAndTheReportAndStandardErrorSayWhy) {
  // In the last case the routing line is 133 characters: 23 up to and including the dot after
  // N0SYS, then 110 letters.
  const struct {
    const char* name;
    std::vector<std::string> lookup;
    std::string sign;
    std::string why;
  } cases[] = {
      {"no entry of QX_SIGN",
       {"N0FAR       .#FAR.AWAY 261115"},
       "N0SYS",
       "WPUPDATE.OUT not written: the H-lookup file holds no entry of N0SYS (QX_SIGN), whose address the messages' "
       "routing line needs"},
      {"no QX_SIGN",
       {"N0SYS       .#NCA.CA.USA.NA 261201"},
       "",
       "WPUPDATE.OUT not written: PARMS.QX gives no QX_SIGN, whose entry the messages' routing line needs"},
      {"entry too long for a routing line",
       {"N0SYS       ." + std::string(110, 'A') + " 261201"},
       "N0SYS",
       "WPUPDATE.OUT not written: the entry of N0SYS makes a routing line over 128 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_station();
    // The stream belongs to the fixture and would still hold the text of the case before, which
    // the exact comparison below would not allow.
    errors.str("");
    write_station();
    // Both writes replace what write_station made: first the settings with this case's sign, then
    // the lookup file.
    write_parms_with({";TOVRIN_WP=WP @ N0NBR", "QX_SIGN=" + c.sign, "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG",
                      "MSG_DIR=MAIL\\"});
    write_lookup(c.lookup);
    // The status stays 0: failing to write the messages does not fail the run that installed the
    // entries.
    ASSERT_EQ(run(), 0) << errors.str();
    EXPECT_FALSE(station.exists("WPUPDATE.OUT"));
    EXPECT_NE(report().find("\r\nTovrin WP update: " + c.why + "\r\n\r\n"), std::string::npos) << report();
    EXPECT_EQ(errors.str(), "tovrin: " + c.why + "\n");
  }
}

TEST_F(WhitePagesRunTest, OwnEntryChangedByTheRunGivesTheNewAddress) {
  write_station();
  // Takes the place of message 10 from write_station, so only these two routes are expected in the
  // output.
  add_message(10, {route(":N0SYS.#SFO.CA.USA.NA"), route(":N0AAA.#IL.USA.NA")});
  ASSERT_EQ(run(), 0) << errors.str();
  // The lookup file still had .#NCA when the run began. The routing line has to use the entry as
  // installed, .#SFO, or it would contradict the N0SYS entry just below it.
  EXPECT_EQ(station.read("WPUPDATE.OUT"),
            crlf({"SP WP @ N0NBR < N0SYS", "WP Update", "R:270102/1605Z @:N0SYS.#SFO.CA.USA.NA",
                  "On 270102 N0SYS/I @ N0SYS.#SFO.CA.USA.NA zip ? ? ?",
                  "On 270102 N0AAA/I @ N0AAA.#IL.USA.NA zip ? ? SPRINGFIELD IL", "/EX"}));
}

TEST_F(WhitePagesRunTest, EntriesTheReadersCannotTakeAreLeftOutWithALineInTheReport) {
  write_station();
  // ".#" and 34 letters are 36 characters; the six of N0LONG bring the address to 42, two over the
  // limit that FBB and BPQ share.
  const std::string long_address = ".#" + std::string(34, 'L');  // with N0LONG: 42 characters
  add_message(10, {route(":N0LONG" + long_address), route(":N0AAA.#IL.USA.NA"), route("N0ABCDE.#A.B")});
  ASSERT_EQ(run(), 0) << errors.str();
  EXPECT_EQ(station.read("WPUPDATE.OUT"), crlf({"SP WP @ N0NBR < N0SYS", "WP Update", kRouted,
                                                "On 270102 N0AAA/I @ N0AAA.#IL.USA.NA zip ? ? SPRINGFIELD IL", "/EX"}));
  // The empty last string adds a blank line to the expected text, so these two lines must close
  // their block of the report.
  EXPECT_NE(report().find(crlf({"Tovrin WP update: WPUPDATE.OUT: N0LONG left out: N0LONG" + long_address +
                                    " is 42 characters, over 40",
                                "Tovrin WP update: WPUPDATE.OUT: N0ABCDE left out: the call sign is not 3 to 6 "
                                "characters long",
                                ""})),
            std::string::npos)
      << report();
  EXPECT_EQ(errors.str(), "");
  // The lookup file takes them all the same.
  EXPECT_NE(lookup().find("N0LONG      " + long_address), std::string::npos);
}

// --wp-all: the messages of every entry, under the station lock, and no
// other file touched.
TEST_F(WhitePagesRunTest, WpAllGivesEveryEntryOfTheLookupFileAndChangesNothingElse) {
  write_station();
  // Besides plain entries the file holds one dated before 2000, one in lower case, a second K1ABC,
  // an empty line and one without a date. Four come through: the first K1ABC wins without a
  // remark, and the lower-case entry is written in capitals.
  write_lookup({"N0SYS       .#NCA.CA.USA.NA 261201", "K1ABC       .#NEW.MA.USA.NA { BOSTON MA 02101 } 261230",
                "N0OLD       .#OLD.X 991231", "pd0lpm      .#fr.nld.eu { SNEEK } 270101",
                "K1ABC       .#SECOND.COPY 270102", "", "N0UND       .#UNDATED",
                "VE3XYZ      .#ON.CAN.NA { OTTAWA ON K1A0B1 } 261001"});
  // An output file waiting for something else, there to show that this option leaves it alone.
  station.write("NETCOL.OUT", "pending\r\n");
  const std::map<std::string, std::string> before = files();
  ASSERT_EQ(run("--WP-ALL"), 0) << errors.str();
  const std::string wp = station.read("WPUPDATE.OUT");
  // The stamps are those of the entries themselves, not today's as in a normal run.
  expect_every_reader_takes(wp, {record("N0SYS", ".#NCA.CA.USA.NA", "?", "?", "261201"),
                                 record("K1ABC", ".#NEW.MA.USA.NA", "02101", "BOSTON MA", "261230"),
                                 record("PD0LPM", ".#FR.NLD.EU", "?", "SNEEK", "270101"),
                                 record("VE3XYZ", ".#ON.CAN.NA", "K1A0B1", "OTTAWA ON", "261001")});
  std::map<std::string, std::string> after = files();
  after.erase("WPUPDATE.OUT");
  EXPECT_EQ(after, before);
  // Checked before the second run below, which would add another name to the list.
  EXPECT_EQ(lock.taken, std::vector<std::string>{"HLOOKUP.QX"});
  EXPECT_EQ(out.str(), "tovrin: WPUPDATE.OUT: 1 message with 4 entries to WP @ N0NBR added\n");
  EXPECT_EQ(errors.str(),
            "tovrin: WPUPDATE.OUT: N0OLD left out: its stamp 991231 is before 2000, which BPQ would read as 2099\n"
            "tovrin: WPUPDATE.OUT: N0UND left out: the entry has no date stamp\n");
  EXPECT_EQ(screen.row(24).find("Tovrin"), std::string::npos) << "the screen is not drawn";
  // A second time adds the same messages again, after the first.
  ASSERT_EQ(run("--wp-all"), 0);
  // No entry is held back for having been sent before, so the file is exactly doubled.
  EXPECT_EQ(station.read("WPUPDATE.OUT"), wp + wp);
}

TEST_F(WhitePagesRunTest, WpAllRefusesWhatItCannotDoAndTouchesNothing) {
  // own_entry chooses whether the lookup file keeps the N0SYS entry, and err is the whole of
  // standard error. For the held lock it is empty: only the status tells of it.
  const struct {
    const char* name;
    std::string tail;
    std::vector<std::string> first;
    bool own_entry;
    int status;
    std::string err;
  } cases[] = {
      {"without ;TOVRIN_WP",
       "--wp-all",
       {},
       true,
       kWrongUseStatus,
       "tovrin: WPUPDATE.OUT not written: PARMS.QX has no ;TOVRIN_WP=<to> line (such as ;TOVRIN_WP=WP @ N0NBR)\n"},
      {"without the station's own entry",
       "--wp-all",
       {";TOVRIN_WP=WP @ N0NBR"},
       false,
       kWrongUseStatus,
       "tovrin: WPUPDATE.OUT not written: the H-lookup file holds no entry of N0SYS (QX_SIGN), whose address the "
       "messages' routing line needs\n"},
      {"with option letters",
       "--wp-all UD",
       {";TOVRIN_WP=WP @ N0NBR"},
       true,
       kWrongUseStatus,
       "tovrin: --wp-all takes no other option: UD\n" + std::string(tovrin_text().usage)},
      {"with an unknown option",
       "--wp-all --fast",
       {";TOVRIN_WP=WP @ N0NBR"},
       true,
       kWrongUseStatus,
       "tovrin: unknown option --fast\n" + std::string(tovrin_text().usage)},
      {"lock held by another job", "--wp-all", {";TOVRIN_WP=WP @ N0NBR"}, true, kStationLockBusyStatus, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_station();
    errors.str("");
    // Clears both the recorded names and the refusal of the case before; refuse is then set for
    // the busy case alone.
    lock = {};
    lock.refuse = c.status == kStationLockBusyStatus;
    write_station(c.first);
    if (!c.own_entry) write_lookup({"N0FAR       .#FAR.AWAY 261115"});
    // Taken once the case is fully set up, so the comparison below sees the run's changes only.
    const std::map<std::string, std::string> before = files();
    EXPECT_EQ(run(c.tail), c.status);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(errors.str(), c.err);
  }
}

// A disk that fills while the messages go in: WPUPDATE.OUT is as it was,
// never a message cut inside for a neighbour to import.
TEST_F(WhitePagesRunTest, WpAllOnAFullDiskLeavesWpUpdateOutAsItWas) {
  // Both starting points count: with messages waiting, the old bytes must come back; with no file,
  // not even an empty WPUPDATE.OUT may remain.
  for (bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "messages waiting already" : "no WPUPDATE.OUT yet");
    clear_station();
    errors.str("");
    write_station();
    if (earlier) station.write("WPUPDATE.OUT", "SP WP @ N0NBR < N0SYS\r\nWP Update\r\n/EX\r\n");
    const std::map<std::string, std::string> before = files();
    // Set after the station is laid out and lifted again right after the run, so that only the run
    // meets the full disk.
    fs.disk_full_after(60);
    EXPECT_EQ(run("--wp-all"), 61);
    fs.disk_full_after(-1);
    EXPECT_EQ(files(), before);
    // The 22 characters are the program's and the file's names with their colons. The reason that
    // follows is not compared.
    EXPECT_EQ(errors.str().substr(0, 22), "tovrin: WPUPDATE.OUT: ");
  }
}

TEST_F(WhitePagesRunTest, WpAllFailureNamesTheFileOnStandardErrorOnly) {
  write_station();
  // write_station made the file, so removing it leaves a station complete but for its lookup file.
  station.remove("HLOOKUP.QX");
  const std::map<std::string, std::string> before = files();
  EXPECT_EQ(run("--wp-all"), 53);
  EXPECT_EQ(files(), before) << "no ERROR.LOG, no WPUPDATE.OUT";
  // Compares just the 20 characters that name the program and the file, leaving the wording of the
  // failure free.
  EXPECT_EQ(errors.str().substr(0, 20), "tovrin: HLOOKUP.QX: ");
}

TEST_F(WhitePagesRunTest, WpAllWithHelpAnswersTheHelp) {
  write_station();
  const std::map<std::string, std::string> before = files();
  // Help wins over the other option: the run returns 0, prints the usage and writes no messages,
  // although the station is ready for them.
  EXPECT_EQ(run("--wp-all --help"), 0);
  EXPECT_EQ(out.str(), tovrin_text().usage);
  EXPECT_NE(out.str().find("--wp-all"), std::string::npos);
  EXPECT_EQ(files(), before);
}

}  // namespace
}  // namespace hl
