// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file in one step: what the new file keeps of the old one,
// where the temporary file stands, and what each failing step leaves.
#include "common/atomic_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "common/errors.h"
#include "tests/support/error_of.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/station.h"

namespace hl {
namespace {

using test::error_of;
using test::Station;
namespace fs = std::filesystem;

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

void replace(FileSystem& files, const std::string& path, const std::string& temporary, const std::string& bytes) {
  AtomicFile f(files, path, temporary);
  f.write(bytes);
  f.commit();
}

TEST(AtomicFile, CommitPutsTheWholeNewFileInPlaceAndKeepsTheMode) {
  for (mode_t mode : {0600u, 0640u, 0664u, 0444u}) {
    Station s;
    PosixFileSystem posix;
    s.write("LAST.HDR", " 1\r\n 1000\r\n");
    ASSERT_EQ(::chmod(s.path("LAST.HDR").c_str(), mode), 0);
    AtomicFile f(posix, s.path("LAST.HDR"), "LAST.TEM");
    EXPECT_EQ(f.temporary_path(), s.path("LAST.TEM"));
    f.write(" 20\r\n");
    f.write(" 1000\r\n");
    EXPECT_EQ(f.size(), 12);
    EXPECT_EQ(s.read("LAST.HDR"), " 1\r\n 1000\r\n") << "before the commit the old file stands, mode " << mode;
    f.commit();
    EXPECT_EQ(s.read("LAST.HDR"), " 20\r\n 1000\r\n") << mode;
    EXPECT_EQ(s.files(), std::vector<std::string>{"LAST.HDR"}) << mode;
    EXPECT_EQ(stat_of(s.path("LAST.HDR")).st_mode & 07777, mode) << mode;
  }
}

TEST(AtomicFile, OwnerAndGroupAreKeptByRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file another owner";
  Station s;
  PosixFileSystem posix;
  s.write("HLOOKUP.QX", "old\r\n");
  ASSERT_EQ(::chown(s.path("HLOOKUP.QX").c_str(), 65534, 4242), 0);
  replace(posix, s.path("HLOOKUP.QX"), "HLOOKUP.TEM", "new\r\n");
  struct stat st = stat_of(s.path("HLOOKUP.QX"));
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 4242u);
}

// A sysop's job (not root) replaces a file that a mailbox daemon reads
// through its group: the group stays when the job belongs to it, and the
// replacement still works when it does not.
TEST(AtomicFile, GroupIsKeptWhenTheJobBelongsToIt) {
  if (::geteuid() != 0) {
    // Without root the test can only use the groups this process has.
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)) + 1);
    groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    gid_t other = 0;
    bool found = false;
    for (gid_t g : groups)
      if (g != ::getegid()) other = g, found = true;
    if (!found) GTEST_SKIP() << "this process belongs to no second group to give the file";
    Station s;
    PosixFileSystem posix;
    s.write("HLOOKUP.QX", "old\r\n");
    ASSERT_EQ(::chown(s.path("HLOOKUP.QX").c_str(), static_cast<uid_t>(-1), other), 0);
    replace(posix, s.path("HLOOKUP.QX"), "HLOOKUP.TEM", "new\r\n");
    EXPECT_EQ(stat_of(s.path("HLOOKUP.QX")).st_gid, other);
    return;
  }
  // As root: a child becomes an ordinary user in group 4243 with 4242 as a
  // second group, in a folder it may write.
  struct Row {
    gid_t file_group;
    gid_t expected;
  } rows[] = {{4242, 4242}, {4244, 4243}};
  for (const Row& row : rows) {
    Station s;
    ASSERT_EQ(::chmod(s.dir().c_str(), 0777), 0);
    s.write("HLOOKUP.QX", "old\r\n");
    ASSERT_EQ(::chown(s.path("HLOOKUP.QX").c_str(), 65534, row.file_group), 0);
    ASSERT_EQ(::chmod(s.path("HLOOKUP.QX").c_str(), 0640), 0);
    pid_t child = fork();
    if (child == 0) {
      gid_t second = 4242;
      if (::setgroups(1, &second) != 0 || ::setgid(4243) != 0 || ::setuid(65534) != 0) _exit(3);
      // A temporary folder under a private one (TMPDIR=/root/tmp) is out of reach.
      if (::access(s.dir().c_str(), W_OK | X_OK) != 0) _exit(5);
      try {
        PosixFileSystem posix;
        replace(posix, s.path("HLOOKUP.QX"), "HLOOKUP.TEM", "new\r\n");
      } catch (...) {
        _exit(4);
      }
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 5)
      GTEST_SKIP() << "an ordinary user cannot reach the temporary folder " << s.dir();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "file group " << row.file_group;
    struct stat st = stat_of(s.path("HLOOKUP.QX"));
    EXPECT_EQ(s.read("HLOOKUP.QX"), "new\r\n") << row.file_group;
    EXPECT_EQ(st.st_gid, row.expected) << "file group " << row.file_group;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << row.file_group;
  }
}

// The lookup file may be a link into another folder, or onto another file
// system: the temporary file stands beside the real file, so the rename
// never crosses file systems, and the link stays a link.
TEST(AtomicFile, LinkedFileIsReplacedWhereItReallyIs) {
  struct Row {
    const char* name;
    bool other_file_system;
  } rows[] = {{"link into another folder", false}, {"link onto another file system", true}};
  for (const Row& row : rows) {
    Station s;
    std::string elsewhere = s.path("real");
    std::unique_ptr<Station> shm_keeper;
    fs::path shm_dir;
    if (row.other_file_system) {
      struct stat here = stat_of(s.dir()), shm{};
      if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == here.st_dev) {
        std::cout << "skipped row '" << row.name << "': /dev/shm is not another file system here\n";
        continue;
      }
      char tmpl[] = "/dev/shm/atomic-XXXXXX";
      ASSERT_NE(mkdtemp(tmpl), nullptr);
      shm_dir = tmpl;
      elsewhere = tmpl;
    } else {
      s.make_dir("real");
    }
    { std::ofstream(elsewhere + "/HLOOKUP.QX") << "old\r\n"; }
    ASSERT_EQ(::chmod((elsewhere + "/HLOOKUP.QX").c_str(), 0640), 0);
    fs::create_symlink(elsewhere + "/HLOOKUP.QX", s.path("HLOOKUP.QX"));
    PosixFileSystem posix;
    {
      AtomicFile f(posix, s.path("HLOOKUP.QX"), "HLOOKUP.TEM");
      EXPECT_EQ(f.temporary_path(), elsewhere + "/HLOOKUP.TEM") << row.name;
      f.write("new\r\n");
      f.commit();
    }
    EXPECT_TRUE(fs::is_symlink(s.path("HLOOKUP.QX"))) << row.name;
    EXPECT_EQ(s.read("HLOOKUP.QX"), "new\r\n") << row.name;
    EXPECT_EQ(stat_of(elsewhere + "/HLOOKUP.QX").st_mode & 07777, 0640u) << row.name;
    EXPECT_FALSE(fs::exists(elsewhere + "/HLOOKUP.TEM")) << row.name;
    EXPECT_FALSE(s.exists("HLOOKUP.TEM")) << row.name;
    if (!shm_dir.empty()) fs::remove_all(shm_dir);
  }
}

TEST(AtomicFile, FolderSyncFailureIsReportedAfterTheRename) {
  Station s;
  PosixFileSystem posix;
  test::FaultyFileSystem faulty(posix);
  s.write("LAST.HDR", "old");
  faulty.fail("sync_directory", "LAST.HDR", kDeviceIoError);
  EXPECT_EQ(error_of([&] { replace(faulty, s.path("LAST.HDR"), "LAST.TEM", "new"); }), kDeviceIoError);
  // The new name is in place but may not survive a crash: the caller hears of it.
  EXPECT_EQ(s.read("LAST.HDR"), "new");
  EXPECT_EQ(s.files(), std::vector<std::string>{"LAST.HDR"});
}

TEST(AtomicFile, FolderSyncOfTheRealFileSucceeds) {
  Station s;
  PosixFileSystem posix;
  s.write("SUB/HLOOKUP.QX", "old");
  EXPECT_EQ(error_of([&] { posix.sync_directory(s.path("SUB\\hlookup.qx")); }), 0);
  EXPECT_EQ(error_of([&] { posix.sync_directory(s.path("GONE/HLOOKUP.QX")); }), kPathNotFound);
}

// Each step before the rename failing in turn leaves the old file and no
// temporary file: the object's end removes it.
TEST(AtomicFile, FailureBeforeTheRenameKeepsTheOldFileAndRemovesTheTemporary) {
  struct Row {
    const char* op;
    int number;
  } rows[] = {{"open_writer", kPermissionDenied},
              {"write", kDiskFull},
              {"sync", kDeviceIoError},
              {"close", kDeviceIoError},
              {"rename", kPermissionDenied}};
  for (const Row& row : rows) {
    Station s;
    PosixFileSystem posix;
    test::FaultyFileSystem faulty(posix);
    s.write("HLOOKUP.QX", "old\r\n");
    faulty.fail(row.op, "HLOOKUP.TEM", row.number);
    EXPECT_EQ(error_of([&] { replace(faulty, s.path("HLOOKUP.QX"), "HLOOKUP.TEM", "new\r\n"); }), row.number) << row.op;
    EXPECT_EQ(s.read("HLOOKUP.QX"), "old\r\n") << row.op;
    EXPECT_EQ(s.files(), std::vector<std::string>{"HLOOKUP.QX"}) << row.op;
  }
}

// A temporary name that reaches the file itself (the same name, another
// spelling, a link to a file so named, a second name of it) is not used:
// opening it would empty the file. Until the commit the old contents stand,
// and the commit leaves the file and no other.
TEST(AtomicFile, TemporaryNameThatIsTheFileItselfIsNotUsed) {
  struct Row {
    const char* name;
    std::vector<std::string> files;  // made with "old"
    std::string link, link_to;       // a symbolic link, when given
    std::string hard_link, hard_to;  // a second name, when given
    std::string path;                // what AtomicFile is given
    std::string temporary;
    std::vector<std::string> left;  // the station's files after the commit
  } rows[] = {
      {"same name", {"HLOOKUP.TEM"}, "", "", "", "", "HLOOKUP.TEM", "HLOOKUP.TEM", {"HLOOKUP.TEM"}},
      {"file in lower case", {"hlookup.tem"}, "", "", "", "", "hlookup.tem", "HLOOKUP.TEM", {"hlookup.tem"}},
      {"file in mixed case", {"Hlookup.Tem"}, "", "", "", "", "HLOOKUP.TEM", "HLOOKUP.TEM", {"Hlookup.Tem"}},
      {"short name", {"X.TEM"}, "", "", "", "", "X.TEM", "X.TEM", {"X.TEM"}},
      {"state file", {"LAST.TEM"}, "", "", "", "", "LAST.TEM", "LAST.TEM", {"LAST.TEM"}},
      {"link to a file so named",
       {"DATA/LINK.TEM"},
       "LINK.QX",
       "DATA/LINK.TEM",
       "",
       "",
       "LINK.QX",
       "LINK.TEM",
       {"LINK.QX"}},
      {"second name of the file",
       {"HLOOKUP.QX"},
       "",
       "",
       "HLOOKUP.TEM",
       "HLOOKUP.QX",
       "HLOOKUP.QX",
       "HLOOKUP.TEM",
       {"HLOOKUP.QX", "HLOOKUP.TEM"}},
      {"second name of the state file",
       {"LAST.HDR"},
       "",
       "",
       "LAST.TEM",
       "LAST.HDR",
       "LAST.HDR",
       "LAST.TEM",
       {"LAST.HDR", "LAST.TEM"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Station s;
    for (const std::string& f : row.files) s.write(f, "old");
    if (!row.link.empty()) fs::create_symlink(s.path(row.link_to), s.path(row.link));
    if (!row.hard_link.empty()) fs::create_hard_link(s.path(row.hard_to), s.path(row.hard_link));
    const std::string stored = row.link.empty() ? row.files[0] : row.link;
    PosixFileSystem posix;
    {
      AtomicFile f(posix, s.path(row.path), row.temporary);
      f.write("new");
      EXPECT_EQ(s.read(stored), "old");
      f.commit();
    }
    EXPECT_EQ(s.read(stored), "new");
    EXPECT_EQ(s.files(), row.left);
    {
      AtomicFile f(posix, s.path(row.path), row.temporary);
      f.write("lost");
    }
    EXPECT_EQ(s.read(stored), "new");
  }
}

// The second name a backup is made through is removed before it is made:
// when that name is the file to keep or the backup itself (reached through
// links), another name is taken, and both files stand.
TEST(AtomicFile, BackupLinkThroughANameOfEitherFileKeepsBoth) {
  struct Row {
    const char* name;
    std::string lookup_real, backup_real;  // where the two links point
  } rows[] = {
      {"lookup file named like the second name", "DATA/OLDCOPY.HLF", "DATA/BACKUP"},
      {"backup named like the second name", "DATA/LOOKUP", "DATA/OLDCOPY.HLF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Station s;
    s.write(row.lookup_real, "lookup\r\n");
    s.write(row.backup_real, "older\r\n");
    fs::create_symlink(s.path(row.lookup_real), s.path("HLOOKUP.QX"));
    fs::create_symlink(s.path(row.backup_real), s.path("HLOOKUP.OLD"));
    PosixFileSystem posix;
    EXPECT_TRUE(posix.replace_with_link(s.path("HLOOKUP.QX"), s.path("HLOOKUP.OLD"), "OLDCOPY.HLF"));
    EXPECT_EQ(s.read("HLOOKUP.QX"), "lookup\r\n");
    EXPECT_EQ(s.read("HLOOKUP.OLD"), "lookup\r\n");
    EXPECT_EQ(stat_of(s.path(row.lookup_real)).st_ino, stat_of(s.path(row.backup_real)).st_ino);
    EXPECT_EQ(s.files("DATA").size(), 2u);
  }
}

TEST(AtomicFile, UncommittedOrDiscardedFileLeavesTheOldOne) {
  Station s;
  PosixFileSystem posix;
  s.write("HLOOKUP.QX", "old\r\n");
  {
    AtomicFile f(posix, s.path("HLOOKUP.QX"), "HLOOKUP.TEM");
    f.write("half");
    EXPECT_TRUE(s.exists("HLOOKUP.TEM"));
  }
  EXPECT_EQ(s.files(), std::vector<std::string>{"HLOOKUP.QX"});
  {
    AtomicFile f(posix, s.path("HLOOKUP.QX"), "HLOOKUP.TEM");
    f.write("short");
    f.discard();
    EXPECT_FALSE(s.exists("HLOOKUP.TEM"));
  }
  EXPECT_EQ(s.read("HLOOKUP.QX"), "old\r\n");
  EXPECT_EQ(s.files(), std::vector<std::string>{"HLOOKUP.QX"});
}

// A file system that keeps no second names (a DOS disk, say).
class NoLinkFileSystem : public test::FaultyFileSystem {
 public:
  using FaultyFileSystem::FaultyFileSystem;
  bool replace_with_link(const std::string&, const std::string&, const std::string&) override { return false; }
};

// The position of the first log entry that holds every part, or the log's size.
std::size_t logged_at(const std::vector<std::string>& log, std::initializer_list<std::string> parts) {
  for (std::size_t i = 0; i < log.size(); ++i) {
    bool all = true;
    for (const std::string& part : parts) all = all && log[i].find(part) != std::string::npos;
    if (all) return i;
  }
  return log.size();
}

// The backup holds the file as it was before the commit: the same file
// under a second name where the file system makes one, otherwise a copy
// that is on the disk before it takes the backup's name; both before the
// new file takes the name.
TEST(AtomicFile, BackupIsTheOldFileUnderASecondNameOrASyncedCopy) {
  for (bool links : {true, false}) {
    SCOPED_TRACE(links ? "second names" : "no second names");
    Station s;
    PosixFileSystem posix;
    test::FaultyFileSystem linking(posix);
    NoLinkFileSystem copying(posix);
    test::FaultyFileSystem& files = links ? linking : copying;
    s.write("HLOOKUP.QX", "old\r\n");
    s.write("HLOOKUP.OLD", "older\r\n");
    ASSERT_EQ(::chmod(s.path("HLOOKUP.OLD").c_str(), 0600), 0);
    const ino_t previous = stat_of(s.path("HLOOKUP.QX")).st_ino;
    {
      AtomicFile f(files, s.path("HLOOKUP.QX"), "HLOOKUP.TEM");
      f.write("new\r\n");
      f.keep_backup(s.path("HLOOKUP.OLD"), "OLDCOPY.HLF");
      EXPECT_EQ(s.read("HLOOKUP.OLD"), "older\r\n") << "the backup is made at the commit";
      f.commit();
    }
    EXPECT_EQ(s.read("HLOOKUP.QX"), "new\r\n");
    EXPECT_EQ(s.read("HLOOKUP.OLD"), "old\r\n");
    EXPECT_EQ(s.files(), (std::vector<std::string>{"HLOOKUP.OLD", "HLOOKUP.QX"}));
    const auto& log = files.log();
    const std::size_t installed = logged_at(log, {"rename", "HLOOKUP.TEM"});
    EXPECT_LT(logged_at(log, {"sync_directory", "HLOOKUP.OLD"}), installed);
    if (links) {
      EXPECT_EQ(stat_of(s.path("HLOOKUP.OLD")).st_ino, previous);
      EXPECT_EQ(logged_at(log, {"open_writer", "OLDCOPY.HLF"}), log.size()) << "no copy is written";
    } else {
      // A copy has the mode of the backup it replaces.
      EXPECT_EQ(stat_of(s.path("HLOOKUP.OLD")).st_mode & 07777, 0600u);
      EXPECT_LT(logged_at(log, {"sync", "OLDCOPY.HLF"}), logged_at(log, {"rename", "OLDCOPY.HLF"}));
      EXPECT_LT(logged_at(log, {"rename", "OLDCOPY.HLF"}), installed);
    }
  }
}

// A failing step of the backup leaves the file and its backup as they
// were, no copy behind, and the report names the backup (the copy's
// writing names the copy, its reading the file read).
TEST(AtomicFile, FailingBackupStepKeepsBothFilesAndNamesTheBackup) {
  struct Row {
    const char* name;
    bool links;
    const char* op;
    const char* path_part;
    int number;
    const char* named;  // the file the error names
    bool backup_made;   // the step failed after the backup took its name
  } rows[] = {
      {"second name", true, "replace_with_link", "HLOOKUP.OLD", kPermissionDenied, "HLOOKUP.OLD", false},
      {"folder of the backup", true, "sync_directory", "HLOOKUP.OLD", kDeviceIoError, "HLOOKUP.OLD", true},
      {"making the copy", false, "open_writer", "OLDCOPY.HLF", kPermissionDenied, "HLOOKUP.OLD", false},
      {"reading the file", false, "read_at", "HLOOKUP.QX", kDeviceIoError, "HLOOKUP.QX", false},
      {"writing the copy", false, "write", "OLDCOPY.HLF", kDiskFull, "OLDCOPY.HLF", false},
      {"syncing the copy", false, "sync", "OLDCOPY.HLF", kDeviceIoError, "HLOOKUP.OLD", false},
      {"renaming the copy", false, "rename", "OLDCOPY.HLF", kPermissionDenied, "HLOOKUP.OLD", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Station s;
    PosixFileSystem posix;
    test::FaultyFileSystem linking(posix);
    NoLinkFileSystem copying(posix);
    test::FaultyFileSystem& files = row.links ? linking : copying;
    files.fail(row.op, row.path_part, row.number);
    s.write("HLOOKUP.QX", "old\r\n");
    s.write("HLOOKUP.OLD", "older\r\n");
    std::string named;
    try {
      AtomicFile f(files, s.path("HLOOKUP.QX"), "HLOOKUP.TEM");
      f.write("new\r\n");
      f.keep_backup(s.path("HLOOKUP.OLD"), "OLDCOPY.HLF");
      f.commit();
      ADD_FAILURE() << "no error";
    } catch (const NumberedError& e) {
      EXPECT_EQ(e.number(), row.number);
      named = split_directory(e.file_name()).second;
    }
    EXPECT_EQ(named, row.named);
    EXPECT_EQ(s.read("HLOOKUP.QX"), "old\r\n");
    EXPECT_EQ(s.read("HLOOKUP.OLD"), row.backup_made ? "old\r\n" : "older\r\n");
    EXPECT_EQ(s.files(), (std::vector<std::string>{"HLOOKUP.OLD", "HLOOKUP.QX"}));
  }
}

// A result left under its own name: written there, left there by anything
// but a commit, moved by the commit (copied beside the real file when that
// is on another disk, the link kept), and named when putting it in place
// fails.
TEST(AtomicFile, ResultStaysUnderItsNameUntilTheCommitMovesIt) {
  {
    SCOPED_TRACE("not committed");
    Station s;
    PosixFileSystem posix;
    s.write("HLOOKUP.QX", "old\r\n");
    s.write("HLOOKUP.NEW", "stale\r\n");
    {
      AtomicFile f(posix, s.path("HLOOKUP.QX"), AtomicFile::Result{s.path("HLOOKUP.NEW"), "NEWCOPY.HLF"});
      EXPECT_EQ(f.temporary_path(), s.path("HLOOKUP.NEW"));
      f.write("new\r\n");
      f.close();
    }
    EXPECT_EQ(s.read("HLOOKUP.NEW"), "new\r\n");
    EXPECT_EQ(s.read("HLOOKUP.QX"), "old\r\n");
    {
      AtomicFile f(posix, s.path("HLOOKUP.QX"), AtomicFile::Result{s.path("HLOOKUP.NEW"), "NEWCOPY.HLF"});
      f.write("newer\r\n");
      f.discard();
    }
    EXPECT_EQ(s.read("HLOOKUP.NEW"), "newer\r\n");
    EXPECT_EQ(s.files(), (std::vector<std::string>{"HLOOKUP.NEW", "HLOOKUP.QX"}));
  }
  struct Row {
    const char* name;
    bool other_disk;
    const char* fail_op;  // nothing fails when empty
    const char* fail_part;
    const char* named;
  } rows[] = {
      {"rename", false, "", "", ""},
      {"copy across disks", true, "", "", ""},
      {"rename refused", false, "rename", "HLOOKUP.NEW", "HLOOKUP.NEW"},
      {"copy across disks, disk full", true, "write", "NEWCOPY.HLF", "NEWCOPY.HLF"},
      {"copy across disks, rename of the copy", true, "rename", "NEWCOPY.HLF", "HLOOKUP.QX"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Station s;
    PosixFileSystem posix;
    test::FaultyFileSystem files(posix);
    std::string real = s.path("HLOOKUP.QX");
    if (row.other_disk) {
      // The link's target may not be on another disk here: the rename says
      // so whatever the disk.
      files.fail("rename", "HLOOKUP.NEW", kRenameAcrossDisks);
      s.make_dir("away");
      real = s.path("away/HLOOKUP.QX");
      fs::create_symlink(real, s.path("HLOOKUP.QX"));
    }
    std::ofstream(real, std::ios::binary) << "old\r\n";
    if (*row.fail_op) files.fail(row.fail_op, row.fail_part, kDiskFull);
    std::string named;
    bool installed = false;
    try {
      AtomicFile f(files, s.path("HLOOKUP.QX"), AtomicFile::Result{s.path("HLOOKUP.NEW"), "NEWCOPY.HLF"});
      f.write("new\r\n");
      try {
        f.commit();
      } catch (...) {
        installed = f.installed();
        throw;
      }
      installed = f.installed();
    } catch (const NumberedError& e) {
      named = split_directory(e.file_name()).second;
    }
    EXPECT_EQ(named, row.named);
    const bool done = !*row.fail_op;
    EXPECT_EQ(installed, done);
    EXPECT_EQ(s.read("HLOOKUP.QX"), done ? "new\r\n" : "old\r\n");
    EXPECT_EQ(s.exists("HLOOKUP.NEW"), !done);
    if (!done) {
      EXPECT_EQ(s.read("HLOOKUP.NEW"), "new\r\n");
    }
    EXPECT_EQ(fs::is_symlink(s.path("HLOOKUP.QX")), row.other_disk);
    if (row.other_disk) {
      EXPECT_EQ(s.files("away"), std::vector<std::string>{"HLOOKUP.QX"});
    }
  }
}

TEST(AtomicFile, MissingFileIsCreated) {
  Station s;
  PosixFileSystem posix;
  replace(posix, s.path("LAST.HDR"), "LAST.TEM", " 5\r\n");
  EXPECT_EQ(s.read("LAST.HDR"), " 5\r\n");
  EXPECT_EQ(s.files(), std::vector<std::string>{"LAST.HDR"});
}

}  // namespace
}  // namespace hl
