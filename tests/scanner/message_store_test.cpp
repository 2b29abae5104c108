// SPDX-License-Identifier: GPL-3.0-or-later
// Tovrin on the message stores of FBB, BPQ, BCM and JNOS: small stores of
// each kind built here, as those mailboxes lay them out.
#include "scanner/message_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "scanner/mailbox_stores.h"
#include "tests/scanner/tovrin_fixture.h"
#include "tests/support/bcm_names.h"

namespace hl::test {
namespace {

namespace fsys = std::filesystem;
using std::chrono::seconds;

// Joins lines with a bare LF after each, the last one included, as the counterpart of crlf() from
// the fixture. The FBB, BCM and JNOS stores here are written mostly with lf() and the BPQ ones
// with crlf(), so both line ends pass through the same reading code.
std::string lf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// A BCM message file: its four lines of BCM's own, then the body.
std::vector<std::string> bcm_message(const std::vector<std::string>& body) {
  // The body starts at the fifth line. EachKindOpensItsMessageAtTheFirstRoutingLine expects
  // body[0] as the first line read, so a store that passes over more or fewer than these four
  // lines fails there.
  std::vector<std::string> lines = {"ALL < N0ABC @WW $1234_N0ABC #30 %0 |B", "DB0XYZ.............",
                                    std::string(252, ' '), "a subject"};
  lines.insert(lines.end(), body.begin(), body.end());
  return lines;
}

// A JNOS area message: From line, its own Received header and another, an
// empty line, the body.
std::vector<std::string> jnos_message(long long id, const std::vector<std::string>& body) {
  // The id stands in the tab-indented line that continues the Received header, and it becomes the
  // message's number: id 101 gives "\tid AA101 ;". The empty string at the end closes the headers,
  // so without it the body's routing lines would be part of them.
  std::vector<std::string> lines = {
      "From n0abc@n0abc.ampr.org Sat Jan  2 10:00:00 2027", "Received: from n0abc by N0SYS (JNOS2.0) with SMTP",
      "\tid AA" + std::to_string(id) + " ; Sat, 02 Jan 2027 10:00:00 +0000", "Subject: test " + std::to_string(id), ""};
  lines.insert(lines.end(), body.begin(), body.end());
  return lines;
}

// Builds one mailbox store under store/ of the station, runs tovrin on it and compares HLOOKUP.QX,
// LAST.HDR, the screen and the report. A test that loops over several stores calls clear_station()
// first in each round, because files and LAST.HDR of the round before would change which messages
// count as new.
class MessageStoreTest : public TovrinRunTest {
 protected:
  // PARMS.QX for a store of kind at store/ (;TOVRIN_STORE among the lines,
  // not counted).
  void store_parms(const std::string& kind, const std::string& msg_dir = "store") {
    // msg_dir goes into MSG_DIR as given, so callers can try it with or without the closing slash,
    // or name a folder that does not exist.
    station.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", ";TOVRIN_STORE=" + kind, "H_LOOKUP_FILE=HLOOKUP.QX",
                                    "MSG_FILE=QX*.MSG", "MSG_DIR=" + msg_dir}));
    // Made even when msg_dir names another folder. A test that stores no file still has an empty
    // store/ folder.
    station.make_dir("store");
  }
  // A file of the store, changed a minute ago (well settled).
  void store_file(const std::string& name, const std::string& bytes, seconds age = seconds(60)) {
    // The age has to be set after the write, since writing gives the file the present time and a
    // fresh file counts as still being written.
    station.write("store/" + name, bytes);
    set_age("store/" + name, age);
  }
  void set_age(const std::string& name, seconds age) {
    // The name is relative to the station, not to the store: callers put "store/" in front
    // themselves, and the renumbering test uses the same helper to age LAST.HDR.
    fsys::last_write_time(station.path(name), fsys::file_time_type::clock::now() - age);
  }
  // Changed just now: a negative age is the future, which also counts as
  // still being written however slowly the run starts.
  void being_written(const std::string& name) { set_age("store/" + name, seconds(-1)); }

  // Names, bytes and times of everything in the store.
  std::map<std::string, std::pair<std::string, fsys::file_time_type>> store_snapshot() const {
    std::map<std::string, std::pair<std::string, fsys::file_time_type>> all;
    // The walk goes through subfolders but does not yield store/ itself. A file added directly
    // there shows as a new key; one added in a subfolder also changes that folder's time.
    for (const auto& e : fsys::recursive_directory_iterator(station.path("store"))) {
      std::string rel = fsys::relative(e.path(), station.path("store")).string();
      // Folders are kept with empty bytes and their own time, so that a change inside a folder is
      // seen even where the files left in it are the same.
      all[rel] = {e.is_regular_file() ? station.read("store/" + rel) : "", fsys::last_write_time(e.path())};
    }
    return all;
  }
};

TEST(StoreKindTest, SettingNamesTheKindInAnyCaseAndEmptyMeansQx) {
  // The kind is an optional so that an unknown name stays apart from the default: "LINBPQ" gives
  // nullopt, not qx. The whole value must match, letter case aside, so "FBB7" and "QX " with its
  // trailing blank are refused too.
  const struct {
    const char* value;
    std::optional<StoreKind> kind;
  } rows[] = {{"", StoreKind::qx},      {"QX", StoreKind::qx},   {"qx", StoreKind::qx},   {"FBB", StoreKind::fbb},
              {"fbb", StoreKind::fbb},  {"Bpq", StoreKind::bpq}, {"BCM", StoreKind::bcm}, {"jnos", StoreKind::jnos},
              {"LINBPQ", std::nullopt}, {"FBB7", std::nullopt},  {"QX ", std::nullopt}};
  for (const auto& row : rows) EXPECT_EQ(store_kind_named(row.value), row.kind) << "'" << row.value << "'";
}

TEST(StoreKindTest, FbbAndBpqFileNamesGiveTheirNumber) {
  // At least six digits are needed: m_00012 with five gives nothing, m_000123 gives 123 with its
  // zeros dropped, and seven digits, as in m_1048576, are still a number. The prefix and the
  // ending must fit as well, so a .bak copy is not taken for a second message 123.
  const struct {
    const char* name;
    std::optional<long long> number;
  } rows[] = {{"m_000123.mes", 123},          {"M_000123.MES", 123},         {"m_917504.mes", 917504},
              {"m_1048576.mes", 1048576},     {"m_00012.mes", std::nullopt}, {"m_000123.mes.bak", std::nullopt},
              {"m_00012a.mes", std::nullopt}, {"dirmes.sys", std::nullopt},  {"x_000123.mes", std::nullopt}};
  for (const auto& row : rows) EXPECT_EQ(numbered_message_file(row.name), row.number) << row.name;
}

TEST(StoreKindTest, BcmTimeCodesOrderAcrossTheStartOf2026) {
  // The names sort the other way round across 2026-01-01: the year digit
  // starts again at 0 while the month digit takes its upper part.
  std::string late_2025 = bcm_file_name(2025, 12, 31, 23, 59, 58, 0);
  std::string early_2026 = bcm_file_name(2026, 1, 1, 0, 0, 2, 0);
  // The two names are pinned as literals because the other BCM tests build their files with
  // bcm_file_name(); an error in that helper shows here instead of hiding in both the stored name
  // and the expected result.
  EXPECT_EQ(late_2025, "ZCVNTT0");
  EXPECT_EQ(early_2026, "0H10000");
  EXPECT_LT(early_2026, late_2025);
  // Both names are well formed, so the optionals hold a value and can be dereferenced. The order
  // is a plain number that grows with time, which lets it be compared and kept in LAST.HDR like a
  // message number.
  EXPECT_LT(*bcm_time_order(late_2025), *bcm_time_order(early_2026));

  // An order reads as year, month, day, hour, minute, slot and running number, each after the year
  // in two digits: 2025 12 31 23 59 14 00. A slot is four seconds long, so second 58 falls in slot
  // 58 / 4 = 14, and seconds 0 to 3 in slot 0. A name with a field out of range, such as day 0 or
  // hour 24, gives no order and so is no message.
  const struct {
    const char* name;
    std::optional<long long> order;
  } rows[] = {{"ZCVNTT0", 2025123123591400LL},  // 23:59:58 is slot 14 of minute 59
              {"zcvntt0", 2025123123591400LL}, {"ZCVNTTE", 2025123123591414LL},
              {"0H10000", 2026010100000000LL}, {"0H10001", 2026010100000001LL},  // the running number within a slot
              {"1M2A5F3", 2027060210110003LL},                                   // 2027-06-02 10:11, seconds 0-3
              {"list.bcm", std::nullopt},      {"check.bcm", std::nullopt},
              {"ZCVNTT", std::nullopt},        {"ZC0NTT0", std::nullopt},  // day 0
              {"Z0VNTT0", std::nullopt},                                   // month 0
              {"ZCVOTT0", std::nullopt},                                   // hour 24
              {"ZCVNU00", std::nullopt},                                   // minute 60
              {"ZCVN_T0", std::nullopt}};
  for (const auto& row : rows) EXPECT_EQ(bcm_time_order(row.name), row.order) << row.name;
}

TEST(StoreKindTest, JnosIdIsTheNumberAfterIdAA) {
  // The number ends at the first character that is no digit, with or without a blank before the
  // semicolon, and other text may stand before "id". Another pair of letters, or AA with no digits
  // after it, gives no id.
  EXPECT_EQ(jnos_message_id("\tid AA44155 ; Tue, 21 Aug 2018 22:33:07 +0200"), 44155);
  EXPECT_EQ(jnos_message_id("\t(1.37.109.4/15.5+IOS 3.22) id AA10018; Mon, 5 Apr 93"), 10018);
  EXPECT_EQ(jnos_message_id("\tid AB44155 ; x"), std::nullopt);
  EXPECT_EQ(jnos_message_id("\tid AA ; x"), std::nullopt);
}

// The seam itself: each kind opens its message where the routing lines stand.
TEST_F(MessageStoreTest, EachKindOpensItsMessageAtTheFirstRoutingLine) {
  // The rows share this line and a closing "x", so the checks below are the same whatever the kind
  // puts in front. BPQ stands twice: once with the routing line at the top and once behind a
  // header block.
  const std::string first = routing("N0AAA.#NCA.CA.USA.NA");
  const struct {
    StoreKind kind;
    const char* file;
    std::string bytes;
  } rows[] = {
      {StoreKind::qx, "QX3.MSG", crlf({first, "x"})},
      {StoreKind::fbb, "mail3/m_000003.mes", lf({first, "x"})},
      {StoreKind::bpq, "m_000003.mes", crlf({first, "x"})},
      {StoreKind::bpq, "m_000003.mes", crlf({"MID: 3_N0AAA", "Body: 1", "", first, "x"})},
      {StoreKind::bcm, "info/ALL/0H10000", lf(bcm_message({first, "x"}))},
      {StoreKind::jnos, "ham/radio.txt", lf(jnos_message(3, {first, "x"}))},
  };
  for (const auto& row : rows) {
    // Needed because two rows use the same BPQ file name, and a file left from the row before
    // would make the count of messages wrong.
    clear_station();
    station.make_dir("store");
    store_file(row.file, row.bytes);
    auto store = make_message_store(row.kind, real, station.path("store") + "/", screen);
    // With 2 as the last message taken, message 3 of each kind is new. The BCM file is new as
    // well, as its order, 2026010100000000, is far above 2.
    NewMessages found = store->list_new({2, true, station.path("LAST.HDR"), std::chrono::system_clock::now()});
    // Stops the test here if the list is empty, since messages[0] is read next.
    ASSERT_EQ(found.messages.size(), 1u) << row.file;
    auto lines = store->open(found.messages[0]);
    ASSERT_TRUE(lines) << row.file;
    std::string line;
    ASSERT_TRUE(lines->next_line(line)) << row.file;
    EXPECT_EQ(line, first) << row.file;
    ASSERT_TRUE(lines->next_line(line)) << row.file;
    EXPECT_EQ(line, "x") << row.file;
    // The message must end after its body. The same string is passed in again; only the return
    // value counts at the end.
    EXPECT_FALSE(lines->next_line(line)) << row.file;
  }
}

TEST_F(MessageStoreTest, JnosMessageIsFoundInAnAreaRewrittenSinceItWasListed) {
  station.make_dir("store");
  auto three = jnos_message(3, {routing("N0AAA.#NCA.CA.USA.NA")});
  auto four = jnos_message(4, {routing("N0BBB.#NCA.CA.USA.NA")});
  auto five = jnos_message(5, {routing("N0CCC.#NCA.CA.USA.NA")});
  std::vector<std::string> area = three;
  area.insert(area.end(), four.begin(), four.end());
  area.insert(area.end(), five.begin(), five.end());
  store_file("a.txt", lf(area));
  auto store = make_message_store(StoreKind::jnos, real, station.path("store") + "/", screen);
  NewMessages found = store->list_new({2, true, station.path("LAST.HDR"), std::chrono::system_clock::now()});
  // The three entries are in id order, so indexes 0, 1 and 2 stand for messages 3, 4 and 5 below.
  ASSERT_EQ(found.messages.size(), 3u);
  // A user killed message 3: JNOS wrote the area anew without it, so the
  // lines listed for 4 and 5 now start other messages.
  area = four;
  area.insert(area.end(), five.begin(), five.end());
  store_file("a.txt", lf(area));
  // A message that is gone from its area gives no reader, rather than the text of whichever
  // message stands in its place.
  EXPECT_FALSE(store->open(found.messages[0]));
  for (std::size_t i : {1u, 2u}) {
    auto lines = store->open(found.messages[i]);
    ASSERT_TRUE(lines) << i;
    std::string line;
    ASSERT_TRUE(lines->next_line(line));
    EXPECT_EQ(line, routing(i == 1 ? "N0BBB.#NCA.CA.USA.NA" : "N0CCC.#NCA.CA.USA.NA")) << i;
    // Message 4 must stop in front of the From line of message 5, and 5 at the end of the file.
    EXPECT_FALSE(lines->next_line(line)) << i;
  }
}

TEST_F(MessageStoreTest, UnknownStoreNameIsRefusedOnOneLineAndTouchesNothing) {
  store_parms("Mailbox");
  // Gives the refused run an existing lookup file, so that the comparison at the end has bytes to
  // compare.
  write_lookup({entry("N0ABC", ".#OLD.USA.NA")});
  std::string before = lookup();
  // The refusal comes before LAST.HDR or TOVRIN.OUT is made, and the message shows the setting in
  // capitals, "Mailbox" as MAILBOX.
  EXPECT_EQ(run_tovrin(), kUnknownStoreStatus);
  EXPECT_EQ(errors.str(),
            "tovrin: PARMS.QX: ;TOVRIN_STORE=MAILBOX names no message store tovrin reads "
            "(QX, FBB, BPQ, BCM, JNOS)\n");
  EXPECT_FALSE(station.exists("LAST.HDR"));
  EXPECT_FALSE(station.exists("TOVRIN.OUT"));
  EXPECT_EQ(lookup(), before);
}

TEST_F(MessageStoreTest, QxNamedOrAbsentReadsTheQxFolderAlike) {
  for (const char* setting : {"", "qx", "QX"}) {
    clear_station();
    // The setting is the first line here but the second in store_parms(), so its place among the
    // lines does not matter. MSG_DIR is written with a backslash and names the folder that
    // add_message() fills.
    write_parms_with({std::string(";TOVRIN_STORE=") + setting, "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX",
                      "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"});
    add_message(5, {routing("N0ABC.#NCA.CA.USA.NA")});
    ASSERT_EQ(run_tovrin(), 0) << setting;
    EXPECT_EQ(lookup(), entry("N0ABC", ".#NCA.CA.USA.NA")) << setting;
    // LAST.HDR holds the newest message taken, 5, then the line with 1000; each number has one
    // blank in front and CR LF after it.
    EXPECT_EQ(last_hdr(), " 5\r\n 1000\r\n") << setting;
  }
}

TEST_F(MessageStoreTest, FbbMessagesInTheirTenFoldersAreReadInNumberOrderWithBothLineEnds) {
  store_parms("FBB");
  // Sets the mark between the files below: 99 is old and stays unread, while 101 to 103 are new.
  write_state(100);
  // A message lies in the folder of its number's last digit, 101 in mail1 and 99 in mail9. The
  // folders that stay empty must not disturb the run.
  for (int d = 0; d < 10; ++d) station.make_dir("store/mail" + std::to_string(d));
  // Plain text with LF, a message received compressed with CR LF, a local
  // message with no routing lines; the first met of a call wins.
  store_file("mail1/m_000101.mes", lf({routing("N0AAA.#NCA.CA.USA.NA"), "body"}));
  // N0AAA appears again with another address. Its entry keeps the one from message 101, which
  // holds only if 101 is read before 102.
  store_file("mail2/m_000102.mes", crlf({routing("N0BBB.#SFLA.FL.USA.NA"), routing("N0AAA.#LATER.USA.NA")}));
  store_file("mail3/m_000103.mes", lf({"Hello, a local note", "73 de N0SYS"}));
  store_file("mail9/m_000099.mes", lf({routing("N0OLD.#OLD.USA.NA")}));
  // An index in the root of the store, whose name does not fit m_<number>.mes, must be passed
  // over.
  store_file("dirmes.sys", std::string("\x01\x02\x03", 3));
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), entry("N0AAA", ".#NCA.CA.USA.NA") + entry("N0BBB", ".#SFLA.FL.USA.NA"));
  // Message 103 has no routing line and gives no entry, yet it counts as read and moves LAST.HDR
  // on, so later runs do not come back to it.
  EXPECT_EQ(last_hdr(), " 103\r\n 1000\r\n");
  // The figures are routing lines, messages and stations: one line in 101, two in 102 and none in
  // 103 make 3 lines from 3 messages, with 2 stations because N0AAA is there twice.
  EXPECT_EQ(screen.row(24).substr(0, 79), summary(3, 3, 2));
}

// A store numbers its messages from 1: a first run, with no LAST.HDR (or
// one of 0), reads them all, where QX<n>.MSG files start above 2.
TEST_F(MessageStoreTest, FirstRunOfAStoreReadsItFromItsFirstMessage) {
  for (const char* state : {"", " 0\r\n 1000\r\n"}) {
    SCOPED_TRACE(std::string("LAST.HDR ") + (*state ? "of 0" : "missing"));
    clear_station();
    store_parms("BPQ");
    if (*state) station.write("LAST.HDR", state);
    store_file("m_000001.mes", crlf({routing("N0AAA.#NCA.CA.USA.NA")}));
    store_file("m_000002.mes", crlf({routing("N0BBB.#SFLA.FL.USA.NA")}));
    store_file("m_000003.mes", crlf({routing("N0CCC.#NCA.CA.USA.NA")}));
    ASSERT_EQ(run_tovrin(), 0);
    // The entries of messages 1 and 2 are the ones that matter: a first run that began above 2, as
    // for QX files, would give N0CCC alone.
    EXPECT_EQ(lookup(), entry("N0AAA", ".#NCA.CA.USA.NA") + entry("N0BBB", ".#SFLA.FL.USA.NA") +
                            entry("N0CCC", ".#NCA.CA.USA.NA"));
    EXPECT_EQ(last_hdr(), " 3\r\n 1000\r\n");
  }
}

TEST_F(MessageStoreTest, SecondRunReadsOnlyTheNewMessagesSoAHandFixedEntryStaysFixed) {
  store_parms("BPQ");
  write_state(10);
  store_file("m_000011.mes", crlf({routing("N0AAA.#OLD.USA.NA")}));
  ASSERT_EQ(run_tovrin(), 0);
  // The first run must have taken message 11, or the rest of the test would show nothing about
  // reading it twice.
  ASSERT_EQ(lookup(), entry("N0AAA", ".#OLD.USA.NA"));
  // The sysop mends the entry; new messages bring other stations.
  write_lookup_bytes(entry("N0AAA", ".#FIXED.USA.NA", "", "941230"));
  store_file("m_000012.mes", crlf({routing("N0BBB.#NCA.CA.USA.NA")}));
  ASSERT_EQ(run_tovrin(), 0);
  // Message 11 is still in the store with the #OLD address. LAST.HDR at 11 keeps it unread, so the
  // mended address stays, and its date 941230 with it.
  EXPECT_EQ(lookup(), entry("N0AAA", ".#FIXED.USA.NA", "", "941230") + entry("N0BBB", ".#NCA.CA.USA.NA"));
  EXPECT_EQ(last_hdr(), " 12\r\n 1000\r\n");
}

TEST_F(MessageStoreTest, BpqB2HeaderBlockIsPassedOverOnlyWhenTheFirstLineIsNoRoutingLine) {
  store_parms("bpq");
  write_state(2);
  // As GB7RDG's store holds a bulletin: the B2 block, an empty line, the R: lines.
  store_file("m_000003.mes", crlf({"MID: 34310_EI2GYB", "Date: 2024/10/11 22:34", "Type: Bulletin",
                                   "From: EI2GYB@EI2GYB.DGL.IRL.EURO", "To: ASTRO@WW", "Subject: Sky", "Mbo: GB7BEX",
                                   "Body: 10026", "", "R:241011/2234Z 54227@GB7BEX.#38.GBR.EURO LinBPQ6.0.24",
                                   "R:241011/2231Z 34310@EI2GYB.DGL.IRL.EURO LinBPQ6.0.24", "body"}));
  // Not B2: its first line is a routing line, and the empty line is body.
  store_file("m_000004.mes", crlf({routing("N0CCC.#NCA.CA.USA.NA"), "", routing("N0DDD.#SFLA.FL.USA.NA")}));
  // The name goes on after .mes, so the file is no message, and N0EEE must not appear among the
  // entries.
  store_file("m_000004.mes.old", crlf({routing("N0EEE.#NCA.CA.USA.NA")}));
  store_file("WP.cfg", "x\r\n");
  ASSERT_EQ(run_tovrin(), 0);
  // Entries stand in the order their stations were first met, which puts GB7BEX before EI2GYB.
  // N0DDD shows that the empty line in message 4 was read as body and did not end the search for
  // routing lines.
  EXPECT_EQ(lookup(), entry("GB7BEX", ".#38.GBR.EURO") + entry("EI2GYB", ".DGL.IRL.EURO") +
                          entry("N0CCC", ".#NCA.CA.USA.NA") + entry("N0DDD", ".#SFLA.FL.USA.NA"));
  EXPECT_EQ(last_hdr(), " 4\r\n 1000\r\n");
}

TEST_F(MessageStoreTest, MessageStillBeingWrittenWaitsAndLastHdrStopsBeforeIt) {
  store_parms("BPQ");
  write_state(10);
  store_file("m_000011.mes", crlf({routing("N0AAA.#NCA.CA.USA.NA")}));
  store_file("m_000012.mes", crlf({routing("N0BBB.#NCA.CA.USA.NA")}));
  store_file("m_000013.mes", crlf({routing("N0CCC.#NCA.CA.USA.NA")}));
  // Has to come after store_file(), which gives the file an age of a minute.
  being_written("m_000012.mes");
  ASSERT_EQ(run_tovrin(), 0);
  // Message 13 is settled but waits too. LAST.HDR holds a single number: with 13 in it message 12
  // would be lost, and with 11 in it a message 13 already taken would be read a second time.
  EXPECT_EQ(lookup(), entry("N0AAA", ".#NCA.CA.USA.NA"));
  EXPECT_EQ(last_hdr(), " 11\r\n 1000\r\n");
  // Thirty seconds after its last change the file counts as finished, and the next run takes 12
  // and then 13.
  set_age("store/m_000012.mes", seconds(30));
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(),
            entry("N0AAA", ".#NCA.CA.USA.NA") + entry("N0BBB", ".#NCA.CA.USA.NA") + entry("N0CCC", ".#NCA.CA.USA.NA"));
  EXPECT_EQ(last_hdr(), " 13\r\n 1000\r\n");
}

TEST_F(MessageStoreTest, RenumberedStoreTakesOnlyTheMessagesStoredAfterTheLastRun) {
  for (const char* kind : {"BPQ", "FBB"}) {
    clear_station();
    store_parms(kind);
    bool fbb = std::string(kind) == "FBB";
    auto file = [&](int n) {
      char name[32];
      // For message 3 this gives mail3/m_000003.mes in an FBB store and m_000003.mes in a BPQ one.
      // The temporary string behind c_str() lives until the whole snprintf call is done.
      std::snprintf(name, sizeof name, "%sm_%06d.mes", fbb ? ("mail" + std::to_string(n % 10) + "/").c_str() : "", n);
      return std::string(name);
    };
    // The last run took message 60010 five minutes ago; the store has since
    // renumbered from 1, and two messages came after.
    write_state(60010);
    // The file time of LAST.HDR stands for the time of the last run. Against its 300 seconds,
    // messages 1 and 2 at 3000 and 2000 are older and left alone, and 3 and 4 at 100 and 50 are
    // new. The age is set after write_state(), as writing the file would renew its time.
    set_age("LAST.HDR", seconds(300));
    write_lookup({entry("N0AAA", ".#FIXED.USA.NA", "", "941230")});
    store_file(file(1), crlf({routing("N0AAA.#OLD.USA.NA")}), seconds(3000));
    store_file(file(2), crlf({routing("N0OLD.#OLD.USA.NA")}), seconds(2000));
    store_file(file(3), crlf({routing("N0BBB.#NCA.CA.USA.NA")}), seconds(100));
    store_file(file(4), crlf({routing("N0CCC.#NCA.CA.USA.NA")}), seconds(50));
    ASSERT_EQ(run_tovrin(), 0) << kind;
    EXPECT_EQ(lookup(), entry("N0AAA", ".#FIXED.USA.NA", "", "941230") + entry("N0BBB", ".#NCA.CA.USA.NA") +
                            entry("N0CCC", ".#NCA.CA.USA.NA"))
        << kind;
    // LAST.HDR goes down from 60010 to 4, so the next run can go by numbers again.
    EXPECT_EQ(last_hdr(), " 4\r\n 1000\r\n") << kind;
    EXPECT_NE(report().find("Tovrin Hlookup update: the message store was renumbered (or its newest messages "
                            "deleted): its newest message, 4, is below LAST.HDR's 60010; took as new only the 2 "
                            "messages stored after the last run; LAST.HDR goes on from 4\r\n"),
              std::string::npos)
        << kind << report();
    EXPECT_NE(errors.str().find("the message store was renumbered"), std::string::npos) << kind;
    // The stream is shared by both rounds. Left as it is, the text of the BPQ round would satisfy
    // the check of the FBB round.
    errors.str("");
  }
}

TEST_F(MessageStoreTest, OptionRKeepsItsMeaningOnARenumberedLookingStore) {
  store_parms("BPQ");
  store_file("m_000003.mes", crlf({routing("N0AAA.#NCA.CA.USA.NA")}));
  // The newest message, 3, is below 5000, which without the option would look like a renumbered
  // store. A number given with R is taken as it stands: nothing is read, no lookup file is made
  // and 5000 is kept.
  ASSERT_EQ(run_tovrin("R5000"), 0);
  EXPECT_FALSE(station.exists("HLOOKUP.QX"));
  EXPECT_EQ(last_hdr(), " 5000\r\n 1000\r\n");
  // The 2 given here overrides the 5000 that the run before left in LAST.HDR, so message 3 is new.
  ASSERT_EQ(run_tovrin("R2"), 0);
  EXPECT_EQ(lookup(), entry("N0AAA", ".#NCA.CA.USA.NA"));
}

TEST_F(MessageStoreTest, BcmMessagesAreOrderedByTheirTimeCodeNeverByFileTime) {
  store_parms("BCM", "store/");
  std::string old_one = bcm_file_name(2025, 12, 30, 12, 0, 0, 0);
  std::string late_2025 = bcm_file_name(2025, 12, 31, 23, 59, 58, 0);
  std::string early_2026 = bcm_file_name(2026, 1, 1, 0, 0, 2, 0);
  std::string same_slot = bcm_file_name(2026, 1, 1, 0, 0, 2, 1);
  // Passes the text of the file, because the mark is a time order and not a small message number:
  // 2025123012000000 for noon on 30 December. The message of that time is at the mark and so not
  // new.
  write_state(std::to_string(*bcm_time_order(old_one)) + "\r\n 1000\r\n");
  store_file("info/ALL/" + old_one, lf(bcm_message({routing("N0OLD.#OLD.USA.NA")})));
  // Read by a user a moment ago: its file time is the newest.
  store_file("info/ALL/" + late_2025, lf(bcm_message({routing("N0AAA.#FIRST.USA.NA")})), seconds(10));
  // N0AAA comes with #SECOND here, in a file 60 seconds old against 10 for the late 2025 one.
  // Reading by file time, or by name, would take this message first and keep the wrong address.
  store_file("info/TECH/" + early_2026, lf(bcm_message({routing("N0AAA.#SECOND.USA.NA"), routing("N0BBB.#B.USA.NA")})));
  store_file("user/N0SYS/" + same_slot, lf(bcm_message({routing("N0CCC.#C.USA.NA")})));
  // Neither name gives a time order, so these files must be left out of the count of messages.
  store_file("info/ALL/list.bcm", std::string(64, '\0'));
  store_file("info/ALL/check.bcm", std::string(64, '\0'));
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), entry("N0AAA", ".#FIRST.USA.NA") + entry("N0BBB", ".#B.USA.NA") + entry("N0CCC", ".#C.USA.NA"));
  // The last two messages share a slot and differ only in the running number, so the mark ends in
  // 01: 2026010100000001.
  EXPECT_EQ(last_hdr(), " " + std::to_string(*bcm_time_order(same_slot)) + "\r\n 1000\r\n");
  // Four routing lines from three messages, with three stations, as N0AAA is met twice.
  EXPECT_EQ(screen.row(24).substr(0, 79), summary(4, 3, 3));
}

TEST_F(MessageStoreTest, JnosAreasAndTheirSubFoldersAreReadInIdOrder) {
  store_parms("JNOS");
  write_state(100);
  // The lambda is called on the spot to join messages into one area file. This area holds 101 and
  // 103 and the other one 99, 102 and 104, so taking the areas one after the other would not give
  // id order.
  store_file("sysop.txt", lf([] {
               auto a = jnos_message(101, {routing("N0AAA.#NCA.CA.USA.NA")});
               auto b = jnos_message(103, {routing("N0BBB.#LATER.USA.NA"), routing("N0CCC.#C.USA.NA")});
               a.insert(a.end(), b.begin(), b.end());
               return a;
             }()));
  static const char kIndex[] = "\0\1\2From x\n\tid AA999 ;\n";
  // The length is given because the first byte is NUL and would end a plain C string; the minus 1
  // drops the NUL that closes the literal. If the .ind file were read as an area, its id 999 would
  // end up in LAST.HDR.
  store_file("sysop.ind", std::string(kIndex, sizeof kIndex - 1));
  store_file("ham/radio.txt", lf([] {
               auto a = jnos_message(99, {routing("N0OLD.#OLD.USA.NA")});
               // An empty line at the start of the body, in front of the routing line, must not
               // hide that line.
               auto b = jnos_message(102, {"", routing("N0BBB.#FIRST.USA.NA")});
               // A message with no body at all gives no entry but still counts, and it is the one
               // that brings LAST.HDR to 104.
               auto c = jnos_message(104, {});
               a.insert(a.end(), b.begin(), b.end());
               a.insert(a.end(), c.begin(), c.end());
               return a;
             }()));
  ASSERT_EQ(run_tovrin(), 0);
  // N0BBB keeps #FIRST from message 102 although 103 names it as well, which shows that ids are
  // put in order across the areas and not within each file.
  EXPECT_EQ(lookup(),
            entry("N0AAA", ".#NCA.CA.USA.NA") + entry("N0BBB", ".#FIRST.USA.NA") + entry("N0CCC", ".#C.USA.NA"));
  EXPECT_EQ(last_hdr(), " 104\r\n 1000\r\n");
  EXPECT_EQ(screen.row(24).substr(0, 79), summary(4, 4, 3));
}

TEST_F(MessageStoreTest, JnosAreaHeldByItsLockWaitsForTheNextRun) {
  store_parms("JNOS");
  write_state(100);
  store_file("a.txt", lf(jnos_message(101, {routing("N0AAA.#NCA.CA.USA.NA")})));
  store_file("b.txt", lf(jnos_message(102, {routing("N0BBB.#NCA.CA.USA.NA")})));
  store_file("c.txt", lf(jnos_message(103, {routing("N0CCC.#NCA.CA.USA.NA")})));
  // The lock has the name of its area with .lck in place of .txt. It is empty and a minute old, so
  // its presence alone holds the area back.
  store_file("b.lck", "");
  ASSERT_EQ(run_tovrin(), 0);
  // The area c.txt is free, but its message 103 lies after the held 102. Taking it would leave
  // LAST.HDR no number that keeps 102 as new without reading 103 again.
  EXPECT_EQ(lookup(), entry("N0AAA", ".#NCA.CA.USA.NA"));
  EXPECT_EQ(last_hdr(), " 101\r\n 1000\r\n");
  station.remove("store/b.lck");
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(),
            entry("N0AAA", ".#NCA.CA.USA.NA") + entry("N0BBB", ".#NCA.CA.USA.NA") + entry("N0CCC", ".#NCA.CA.USA.NA"));
  EXPECT_EQ(last_hdr(), " 103\r\n 1000\r\n");
}

TEST_F(MessageStoreTest, JnosCounterThatWrappedGoesOnInItsOwnOrder) {
  store_parms("JNOS");
  // The mark lies close to the end of the counter. Id 999999980 is behind it, 999999995 is after
  // it, and 3 comes after both because the counter has started again.
  write_state(999999990);
  write_lookup({entry("N0AAA", ".#FIXED.USA.NA", "", "941230")});
  store_file("a.txt", lf([] {
               auto a = jnos_message(999999980, {routing("N0AAA.#OLD.USA.NA")});
               auto b = jnos_message(999999995, {routing("N0BBB.#FIRST.USA.NA")});
               // N0BBB is named here and in 999999995. Sorting the ids as plain numbers would put
               // 3 first and give it the address #SECOND.
               auto c = jnos_message(3, {routing("N0BBB.#SECOND.USA.NA"), routing("N0CCC.#C.USA.NA")});
               a.insert(a.end(), b.begin(), b.end());
               a.insert(a.end(), c.begin(), c.end());
               return a;
             }()));
  ASSERT_EQ(run_tovrin(), 0);
  std::string want =
      entry("N0AAA", ".#FIXED.USA.NA", "", "941230") + entry("N0BBB", ".#FIRST.USA.NA") + entry("N0CCC", ".#C.USA.NA");
  EXPECT_EQ(lookup(), want);
  EXPECT_EQ(last_hdr(), " 3\r\n 1000\r\n");
  EXPECT_NE(report().find("Tovrin Hlookup update: the message counter of the store wrapped past its end: took the "
                          "messages numbered after LAST.HDR's 999999990 in its order; LAST.HDR goes on from 3\r\n"),
            std::string::npos)
      << report();
  // The old ids are behind 3 now: nothing is read again.
  ASSERT_EQ(run_tovrin(), 0);
  // Both 999999980 and 999999995 are larger than 3 as plain numbers. The unchanged lookup file
  // shows that the second run does not take them for new messages.
  EXPECT_EQ(lookup(), want);
  EXPECT_EQ(last_hdr(), " 3\r\n 1000\r\n");
}

TEST_F(MessageStoreTest, StoreIsOnlyReadNeverWrittenOrLocked) {
  const struct {
    const char* kind;
    const char* file;
    std::string bytes;
  } rows[] = {{"FBB", "mail3/m_000003.mes", lf({routing("N0AAA.#NCA.CA.USA.NA")})},
              {"BPQ", "m_000003.mes", crlf({routing("N0AAA.#NCA.CA.USA.NA")})},
              {"BCM", "info/ALL/0H10000", lf(bcm_message({routing("N0AAA.#NCA.CA.USA.NA")}))},
              {"JNOS", "ham.txt", lf(jnos_message(3, {routing("N0AAA.#NCA.CA.USA.NA")}))}};
  for (const auto& row : rows) {
    clear_station();
    // Made anew in each round, so faults set for one kind do not carry over. The station's own
    // files are written straight to disk; only the run goes through this layer.
    FaultyFileSystem guarded{real};
    store_parms(row.kind);
    store_file(row.file, row.bytes);
    // Any writer, removal or rename in the store ends the run.
    for (const char* op : {"open_writer", "remove", "rename"}) guarded.fail(op, "store", 75, 0, true);
    // Comes after the files are stored, as nothing can be added to the folder by an ordinary user
    // once its write permission is gone.
    fsys::permissions(station.path("store"), fsys::perms::owner_write | fsys::perms::group_write,
                      fsys::perm_options::remove);
    auto before = store_snapshot();
    EXPECT_EQ(run_on(guarded), 0) << row.kind;
    EXPECT_EQ(lookup(), entry("N0AAA", ".#NCA.CA.USA.NA")) << row.kind;
    // Compares names, bytes and file times, so a file rewritten with the same bytes would be
    // noticed too.
    EXPECT_EQ(store_snapshot(), before) << row.kind;
    // Gives back the write permission so that the folder can be emptied when the station is next
    // cleared or removed.
    fsys::permissions(station.path("store"), fsys::perms::owner_write, fsys::perm_options::add);
  }
}

TEST_F(MessageStoreTest, MissingStoreFolderIsAPathNotFound) {
  for (const char* kind : {"FBB", "BPQ", "BCM", "JNOS"}) {
    clear_station();
    // The folder store/ is still made, but MSG_DIR points elsewhere, so the run has to fail on the
    // path it was given.
    store_parms(kind, "nowhere/");
    EXPECT_EQ(run_tovrin(), 76) << kind;
  }
}

TEST_F(MessageStoreTest, RealB2MessagesOfABpqStoreGiveTheRoutingLinesAfterTheirHeaderBlock) {
  std::string dir = realdata_dir();
  // The real messages may not be at hand where the tests run; the test is then skipped and not
  // failed.
  if (dir.empty()) GTEST_SKIP() << "no real data here";
  store_parms("BPQ");
  write_state(2);
  // 072 is a message file as GB7RDG's store holds it, 022 a bulletin read
  // from the same store; both were kept with LF, BPQ writes CR LF.
  int n = 3;
  for (const char* name : {"022.txt", "072.txt"}) {
    std::ifstream f(fsys::path(dir) / "messages" / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << f.rdbuf();
    std::string text = bytes.str(), with_cr;
    // Puts a CR in front of each LF, so the bytes have the line ends BPQ writes.
    for (char c : text) with_cr += c == '\n' ? std::string("\r\n") : std::string(1, c);
    char file[32];
    // The names follow the order of the list: 022.txt becomes message 3 and 072.txt message 4,
    // both above the mark of 2. The order of the entries below depends on it.
    std::snprintf(file, sizeof file, "m_%06d.mes", n++);
    store_file(file, with_cr);
  }
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), entry("GB7BEX", ".#38.GBR.EURO") + entry("EI2GYB", ".DGL.IRL.EURO") +
                          entry("GB7NDH", ".#74.GBR.EURO") + entry("MM0MQN", ".#72.GBR.EURO"));
}

// The real binary on a BPQ store: files compared byte for byte.
TEST(StoreBinary, TovrinReadsABpqStoreAndRefusesAnUnknownStore) {
  Station s;
  const std::map<std::string, std::string> env = test::no_callbook({{"LC_ALL", "C.UTF-8"}});
  s.write("PARMS.QX", crlf({";TOVRIN_STORE=bpq", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG",
                            "MSG_DIR=linbpq/Mail"}));
  s.write("LAST.HDR", " 10\r\n 1000\r\n");
  s.write("HLOOKUP.QX", entry("N0AAA", ".#OLD.USA.NA", "", "940101"));
  // Message 10 is at the mark. If it were read, N0AAA would be met with the address #TAKEN, so the
  // unchanged first entry shows that it was not.
  s.write("linbpq/Mail/m_000010.mes", crlf({routing("N0AAA.#TAKEN.USA.NA")}));
  s.write("linbpq/Mail/m_000011.mes", crlf({"MID: 11_N0BBB", "Body: 4", "", routing("N0BBB.#NCA.CA.USA.NA")}));
  // Files written just now would count as still being written and wait for a later run, so both
  // are set a minute back.
  for (const char* name : {"linbpq/Mail/m_000010.mes", "linbpq/Mail/m_000011.mes"})
    fsys::last_write_time(s.path(name), fsys::file_time_type::clock::now() - seconds(60));
  RunResult r = run_program(TOVRIN_BINARY, {}, s.dir(), env);
  ASSERT_EQ(r.status, 0) << r.err;
  // The last entry ends with a six-character date and CR LF, so the date starts 8 bytes before the
  // end of the file. It is taken from the file itself because it depends on the day of the run.
  std::string stamp = s.read("HLOOKUP.QX").substr(s.read("HLOOKUP.QX").size() - 8, 6);
  EXPECT_EQ(s.read("HLOOKUP.QX"),
            entry("N0AAA", ".#OLD.USA.NA", "", "940101") + entry("N0BBB", ".#NCA.CA.USA.NA", "", stamp));
  EXPECT_EQ(s.read("LAST.HDR"), " 11\r\n 1000\r\n");
  EXPECT_EQ(r.err, "");

  s.write("PARMS.QX", crlf({";TOVRIN_STORE=linbpq", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG",
                            "MSG_DIR=linbpq/Mail"}));
  // The first run may have left these files. They are removed so that finding them later can only
  // mean the refused run made them.
  for (const char* name : {"LAST.HDR", "TOVRIN.OUT", "HLOOKUP.LCK"})
    if (s.exists(name)) s.remove(name);
  std::map<std::string, std::string> before;
  for (const std::string& name : s.files()) before[name] = s.read(name);
  r = run_program(TOVRIN_BINARY, {}, s.dir(), env);
  EXPECT_EQ(r.status, kUnknownStoreStatus);
  EXPECT_EQ(r.err,
            "tovrin: PARMS.QX: ;TOVRIN_STORE=LINBPQ names no message store tovrin reads "
            "(QX, FBB, BPQ, BCM, JNOS)\n");
  std::map<std::string, std::string> after;
  for (const std::string& name : s.files()) after[name] = s.read(name);
  // Comparing both maps catches a file added, removed or changed anywhere in the station, not just
  // the ones named above.
  EXPECT_EQ(after, before);
  EXPECT_FALSE(s.exists("HLOOKUP.LCK"));
}

// The real binary run as a user who may only read the store: as root, the
// station is given to nobody and the store stays root's; otherwise the
// store is made read-only.
TEST(StoreBinary, TovrinRunsAsAUserWhoMayOnlyReadTheStore) {
  Station s;
  const std::map<std::string, std::string> env = test::no_callbook({{"LC_ALL", "C.UTF-8"}});
  s.write("PARMS.QX", crlf({";TOVRIN_STORE=FBB", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG",
                            "MSG_DIR=fbb/mail/"}));
  s.write("LAST.HDR", " 10\r\n 1000\r\n");
  s.write("fbb/mail/mail1/m_000011.mes", lf({routing("N0AAA.#NCA.CA.USA.NA")}));
  // The folder mail1 is there already from the message written into it; this adds the other nine.
  for (int d = 0; d < 10; ++d) s.make_dir("fbb/mail/mail" + std::to_string(d));
  fsys::last_write_time(s.path("fbb/mail/mail1/m_000011.mes"), fsys::file_time_type::clock::now() - seconds(60));
  std::vector<std::pair<std::string, std::string>> before;
  for (const auto& e : fsys::recursive_directory_iterator(s.path("fbb")))
    before.emplace_back(e.path().string(), e.is_regular_file() ? s.read(fsys::relative(e.path(), s.dir())) : "");
  RunResult r;
  if (::geteuid() == 0) {
    const uid_t nobody = 65534;
    // The empty name is the station folder itself. Its new owner can create HLOOKUP.QX and replace
    // LAST.HDR in it, while the store below is not handed over and stays root's.
    for (const char* name : {"", "PARMS.QX", "LAST.HDR"}) ASSERT_EQ(::chown(s.path(name).c_str(), nobody, nobody), 0);
    fsys::permissions(s.path("fbb"), fsys::perms::others_write | fsys::perms::group_write, fsys::perm_options::remove);
    // Changing user and group and dropping the extra groups is what makes the permissions count,
    // since root could write to the store whatever they say.
    r = run_program("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", TOVRIN_BINARY}, s.dir(),
                    env);
  } else {
    for (const auto& e : fsys::recursive_directory_iterator(s.path("fbb")))
      fsys::permissions(e.path(), fsys::perms::owner_write | fsys::perms::group_write | fsys::perms::others_write,
                        fsys::perm_options::remove);
    r = run_program(TOVRIN_BINARY, {}, s.dir(), env);
  }
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The call is padded to 12 characters, the address takes 15 and one blank follows, 28 in all.
  // The date behind them changes from day to day and is left out.
  EXPECT_EQ(s.read("HLOOKUP.QX").substr(0, 28), "N0AAA       .#NCA.CA.USA.NA ");
  EXPECT_EQ(s.read("LAST.HDR"), " 11\r\n 1000\r\n");
  std::vector<std::pair<std::string, std::string>> after;
  for (const auto& e : fsys::recursive_directory_iterator(s.path("fbb")))
    after.emplace_back(e.path().string(), e.is_regular_file() ? s.read(fsys::relative(e.path(), s.dir())) : "");
  EXPECT_EQ(after, before);
  // So that the station can be removed again.
  fsys::permissions(s.path("fbb"), fsys::perms::owner_all, fsys::perm_options::add);
  // The folder fbb was opened first, because the entries inside it can be reached and later
  // removed only through it.
  for (const auto& e : fsys::recursive_directory_iterator(s.path("fbb")))
    fsys::permissions(e.path(), fsys::perms::owner_write, fsys::perm_options::add);
}

}  // namespace
}  // namespace hl::test
