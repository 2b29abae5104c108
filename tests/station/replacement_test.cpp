// SPDX-License-Identifier: GPL-3.0-or-later
// The real programs replacing their files where the sysop keeps them:
// behind a link onto another file system, with the owner and group given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/environment.h"
#include "tests/support/station.h"

namespace hl {
namespace {

using test::crlf;
namespace fs = std::filesystem;

TEST(StateFileReplacement, LinkOntoAnotherFileSystemKeepsWorkingWithItsOwnerGroupAndMode) {
  test::Station station;
  struct stat here {
  }, shm{};
  ASSERT_EQ(::stat(station.dir().c_str(), &here), 0);
  // Differing device numbers are what make this test worth running. A rename cannot cross file
  // systems, so a temporary file made in the station folder could not be moved over the real file;
  // within one file system that difficulty would not show.
  if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "/dev/shm is not another file system here";
  char tmpl[] = "/dev/shm/state-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string real = std::string(tmpl) + "/LAST.HDR";
  std::ofstream(real) << " 2\r\n 1000\r\n";
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  // An ordinary user cannot give a file away, so owner and group are set and checked under root
  // only. The mode is checked in either case.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(real.c_str(), 65534, 4242), 0);
  }
  fs::create_symlink(real, station.path("LAST.HDR"));
  station.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=MAIL\\"}));
  station.write("HLOOKUP.QX", "");
  station.write("MAIL/QX7.MSG", crlf({"R:941231/2300Z @:K1NEW.#X.Y"}));

  test::RunResult r =
      test::run_program(TOVRIN_BINARY, {}, station.dir(), test::no_callbook({{"HLOOKUP_LOCK_WAIT", "0"}}));
  EXPECT_EQ(r.status, 0) << r.err;
  // A rename onto the name in the station folder would put a plain file in place of the link and
  // leave the real file at message 2.
  EXPECT_TRUE(fs::is_symlink(station.path("LAST.HDR")));
  // The state starts at message 2 and QX7.MSG is newer, so the first line moves to 7 while the
  // second stays at 1000. The read goes through the link.
  EXPECT_EQ(station.read("LAST.HDR"), " 7\r\n 1000\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 4242u);
  }
  EXPECT_FALSE(fs::exists(std::string(tmpl) + "/LAST.TEM"));
  EXPECT_FALSE(station.exists("LAST.TEM"));
  fs::remove_all(tmpl);
}

// A fresh folder on /dev/shm, or none when that is the disk of dir.
std::string folder_on_another_disk(const std::string& dir) {
  struct stat here {
  }, shm{};
  // The empty string stands for every reason to skip: a stat that fails, or /dev/shm on the same
  // device as dir.
  if (::stat(dir.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || shm.st_dev == here.st_dev) return "";
  char tmpl[] = "/dev/shm/lookup-XXXXXX";
  // mkdtemp fills in the name inside tmpl, and the returned string is a copy that outlives the
  // array. The folder belongs to the caller, who removes it.
  return mkdtemp(tmpl) ? tmpl : "";
}

TEST(LookupFileReplacement, LinksOntoAnotherFileSystemStayLinksToTheNewFiles) {
  const std::string input = crlf({"W1AW   .#NE.USA.NA 940101", "bad line", "K1AB   .#X.Y 941201"});
  // The bad line is gone and K1AB now stands before W1AW, so an unchanged input cannot pass for an
  // installed file.
  const std::string installed = crlf({"K1AB   .#X.Y 941201", "W1AW   .#NE.USA.NA 940101"});
  struct Row {
    const char* name;
    bool lookup_linked, backup_linked, with_backup;
  };
  const std::vector<Row> rows = {
      {"lookup file linked, no backup", true, false, false},
      {"lookup file linked, backup here", true, false, true},
      {"backup linked, lookup file here", false, true, true},
      {"both linked", true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::Station station;
    const std::string away = folder_on_another_disk(station.dir());
    if (away.empty()) GTEST_SKIP() << "/dev/shm is not another file system here";
    // Puts a file where the row wants it: in the other folder with a link to it from the station,
    // or straight in the station. The mode is set on the real file in both cases.
    auto place = [&](const char* name, bool linked, const std::string& bytes, mode_t mode) {
      const std::string real = linked ? away + "/" + name : station.path(name);
      std::ofstream(real, std::ios::binary) << bytes;
      ASSERT_EQ(::chmod(real.c_str(), mode), 0);
      if (linked) fs::create_symlink(real, station.path(name));
    };
    place("HLOOKUP.QX", row.lookup_linked, input, 0640);
    if (row.with_backup) place("HLOOKUP.OLD", row.backup_linked, "older\r\n", 0600);

    test::RunResult r =
        test::run_program(PELMOR_BINARY, {"A"}, station.dir(), test::unset({"TEMP"}, {{"HLOOKUP_LOCK_WAIT", "0"}}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fs::is_symlink(station.path("HLOOKUP.QX")), row.lookup_linked);
    EXPECT_EQ(station.read("HLOOKUP.QX"), installed);
    struct stat st {};
    ASSERT_EQ(::stat(station.path("HLOOKUP.QX").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (row.with_backup) {
      EXPECT_EQ(fs::is_symlink(station.path("HLOOKUP.OLD")), row.backup_linked);
      // The backup holds the input byte for byte, with its bad line and its old order.
      EXPECT_EQ(station.read("HLOOKUP.OLD"), input);
    } else {
      EXPECT_FALSE(station.exists("HLOOKUP.OLD"));
    }
    // Nothing but the files themselves and the lock: no temporary file on either disk.
    std::vector<std::string> here, there;
    // A directory iterator gives names in no fixed order, so both lists are sorted before they are
    // compared.
    for (const auto& e : fs::directory_iterator(station.dir())) here.push_back(e.path().filename().string());
    for (const auto& e : fs::directory_iterator(away)) there.push_back(e.path().filename().string());
    std::sort(here.begin(), here.end());
    std::sort(there.begin(), there.end());
    // The reject file stays in the station folder, the lock lies beside the real lookup file, and
    // a link is an entry here in addition to its target there. With both linked, here holds
    // HLOOKUP.OLD, HLOOKUP.QX and PELMOR.REJ, and there holds HLOOKUP.LCK, HLOOKUP.OLD and
    // HLOOKUP.QX.
    std::vector<std::string> want_here = {"PELMOR.REJ"}, want_there;
    (row.lookup_linked ? want_there : want_here).push_back("HLOOKUP.LCK");
    if (row.with_backup) want_here.push_back("HLOOKUP.OLD");
    if (row.backup_linked) want_there.push_back("HLOOKUP.OLD");
    want_here.push_back("HLOOKUP.QX");
    if (row.lookup_linked) want_there.push_back("HLOOKUP.QX");
    std::sort(want_here.begin(), want_here.end());
    std::sort(want_there.begin(), want_there.end());
    EXPECT_EQ(here, want_here);
    EXPECT_EQ(there, want_there);
    fs::remove_all(away);
  }
}

TEST(BackupReplacement, BackupMadeAsASecondNameIsThePreviousFileWithItsOwnerAndMode) {
  // No copy is made: HLOOKUP.OLD is the previous HLOOKUP.QX itself, so it
  // has that file's mode (and owner), not those of the backup it replaces.
  test::Station station;
  station.write("HLOOKUP.QX", crlf({"W1AW        .#NE.USA.NA 940101"}));
  station.write("HLOOKUP.OLD", "older\r\n");
  ASSERT_EQ(::chmod(station.path("HLOOKUP.QX").c_str(), 0640), 0);
  ASSERT_EQ(::chmod(station.path("HLOOKUP.OLD").c_str(), 0600), 0);
  struct stat previous {};
  // Taken before the run, because afterwards the name HLOOKUP.QX leads to a different file.
  ASSERT_EQ(::stat(station.path("HLOOKUP.QX").c_str(), &previous), 0);
  test::RunResult r = test::run_program(PELMOR_BINARY, {"A"}, station.dir(), {{"HLOOKUP_LOCK_WAIT", "0"}});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat old {
  }, lookup{};
  ASSERT_EQ(::stat(station.path("HLOOKUP.OLD").c_str(), &old), 0);
  ASSERT_EQ(::stat(station.path("HLOOKUP.QX").c_str(), &lookup), 0);
  EXPECT_EQ(station.read("HLOOKUP.OLD"), crlf({"W1AW        .#NE.USA.NA 940101"}));
  // The inode number is the real proof: a copy could have the same bytes, mode and owner, but not
  // the same inode on the same file system.
  EXPECT_EQ(old.st_ino, previous.st_ino);
  EXPECT_EQ(old.st_mode & 07777, 0640u);
  EXPECT_EQ(old.st_uid, previous.st_uid);
  EXPECT_EQ(lookup.st_mode & 07777, 0640u);  // the new lookup file keeps the old one's
}

}  // namespace
}  // namespace hl
