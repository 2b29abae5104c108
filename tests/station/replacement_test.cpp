// The real tovrin replacing its state file where the sysop keeps it: behind
// a link onto another file system, with the owner and group it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/station.h"

namespace hl {
namespace {

using test::crlf;
namespace fs = std::filesystem;

TEST(StateFileReplacement, LinkOntoAnotherFileSystemKeepsWorkingWithItsOwnerGroupAndMode) {
  test::Station station;
  struct stat here {}, shm {};
  ASSERT_EQ(::stat(station.dir().c_str(), &here), 0);
  if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "/dev/shm is not another file system here";
  char tmpl[] = "/dev/shm/state-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string real = std::string(tmpl) + "/LAST.HDR";
  std::ofstream(real) << " 2\r\n 1000\r\n";
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(real.c_str(), 65534, 4242), 0);
  }
  fs::create_symlink(real, station.path("LAST.HDR"));
  station.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=MAIL\\"}));
  station.write("HLOOKUP.QX", "");
  station.write("MAIL/QX7.MSG", crlf({"R:941231/2300Z @:K1NEW.#X.Y"}));

  test::RunResult r = test::run_program(TOVRIN_BINARY, {}, station.dir(),
                                        {{"SAMAPI", "\x01"}, {"CALLBOOK", "\x01"}, {"HLOOKUP_LOCK_WAIT", "0"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(station.path("LAST.HDR")));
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

}  // namespace
}  // namespace hl
