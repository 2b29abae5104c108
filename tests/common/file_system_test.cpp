// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "common/bounded_lines.h"
#include "common/errors.h"
#include "common/file_system_wrapper.h"
#include "tests/support/error_of.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/file_contents.h"
#include "tests/support/station.h"

namespace hl {
namespace {

using test::Station;

using test::error_of;

// Runs the file layer on real files in a Station's folder. The tests store files under one
// spelling, reach them through PosixFileSystem, often with other case or with backslashes, and
// check contents, stored names and error numbers. Later ones put FaultyFileSystem and
// FileSystemWrapper around the real file system and follow symbolic links. The folder must tell
// case apart, since some tests store names there that differ in nothing else.
TEST(LineReader, AcceptsCrLfAndBareLfAndStopsAtCtrlZ) {
  Station s;
  // The blank line before the 1Ah comes out as an empty string. The line that begins with 1Ah ends
  // the reading, so neither its rest nor the line after it is returned.
  s.write("T.TXT", "one\r\ntwo\nthree\r\n\r\n\x1a rest\r\nnever\r\n");
  PosixFileSystem fs;
  auto r = fs.open_lines(s.path("T.TXT"));
  std::string line;
  std::vector<std::string> got;
  while (r->next_line(line)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three", ""}));
}

// A line of the bound comes whole across the buffer; a longer one is its
// head, and the line after it follows as usual.
TEST(LineReader, LastLineWithoutEndLinesAcrossTheBufferAndLongLinesCut) {
  Station s;
  std::string longest(kLongestLine, 'x');
  // This must stay longer than kLongestLine, or the third line would come whole and the cut would
  // go untested.
  std::string longer(200000, 'y');
  s.write("T.TXT", "a\r\n" + longest + "\r\n" + longer + "\r\nend");
  PosixFileSystem fs;
  auto r = fs.open_lines(s.path("T.TXT"));
  std::string line;
  ASSERT_TRUE(r->next_line(line));
  EXPECT_EQ(line, "a");
  ASSERT_TRUE(r->next_line(line));
  EXPECT_EQ(line, longest);
  ASSERT_TRUE(r->next_line(line));
  EXPECT_EQ(line, longer.substr(0, kLongestLine));
  // The unread rest of the cut line is skipped, not handed out as a line of its own.
  ASSERT_TRUE(r->next_line(line));
  EXPECT_EQ(line, "end");
  EXPECT_FALSE(r->next_line(line));
}

// Every part of the path is matched, not just the last: MAIL finds mail, then QX12.MSG finds
// qx12.msg. Backslashes come out as slashes. For a new file the folder is still resolved, so it
// lands in the existing mail and not in a second folder MAIL.
TEST(PathResolution, ConfiguredUpperCaseFindsStoredNames) {
  Station s;
  s.write("mail/qx12.msg", "x");
  s.write("mail/Qx13.MSG", "y");
  PosixFileSystem fs;
  EXPECT_TRUE(fs.exists(s.dir() + "\\MAIL\\QX12.MSG"));
  EXPECT_EQ(test::read_all(fs, s.dir() + "/MAIL/QX13.MSG"), "y");
  EXPECT_EQ(PosixFileSystem::resolve(s.dir() + "\\MAIL\\QX12.MSG"), s.dir() + "/mail/qx12.msg");
  // A file that does not exist yet keeps the name as written.
  EXPECT_EQ(PosixFileSystem::resolve(s.dir() + "\\MAIL\\NEW.TXT"), s.dir() + "/mail/NEW.TXT");
}

// Capitals sort before small letters in byte order, so H (48h) beats h (68h) at the first byte.
// Once the exact name exists it wins over both.
TEST(PathResolution, ExactMatchWinsOtherwiseFirstInByteOrder) {
  Station s;
  s.write("hlookup.qx", "lower");
  s.write("HLookup.qx", "mixed");
  PosixFileSystem fs;
  EXPECT_EQ(test::read_all(fs, s.dir() + "/HLOOKUP.QX"), "mixed");  // "HLookup" < "hlookup"
  s.write("HLOOKUP.QX", "exact");
  EXPECT_EQ(test::read_all(fs, s.dir() + "/HLOOKUP.QX"), "exact");
}

// The pattern must match from the first character, which leaves out AQX1.MSG, and the folder
// QX99.MSG is no file. A missing folder is an error, not an empty list.
TEST(List, MatchesIgnoringCaseAndReturnsStoredNames) {
  Station s;
  s.write("QX10.MSG", "");
  s.write("qx11.msg", "");
  s.write("QX12.TXT", "");
  s.write("AQX1.MSG", "");
  s.make_dir("QX99.MSG");
  PosixFileSystem fs;
  EXPECT_EQ(fs.list(s.dir() + "/qx*.MSG"), (std::vector<std::string>{"QX10.MSG", "qx11.msg"}));
  EXPECT_EQ(error_of([&] { fs.list(s.dir() + "/NOPE/qx*.MSG"); }), kPathNotFound);
}

TEST(List, KeepsRegularFilesAndLinksToThemOnly) {
  Station s;
  s.write("QX1.MSG", "");
  s.write("real/QX2.MSG", "");
  s.make_dir("QX3.MSG");
  // A link to a regular file is listed under the link's own name, QX4.MSG; QX2.MSG itself lies in
  // a subfolder and is not.
  ASSERT_EQ(::symlink(s.path("real/QX2.MSG").c_str(), s.path("QX4.MSG").c_str()), 0);
  ASSERT_EQ(::symlink(s.path("QX3.MSG").c_str(), s.path("QX5.MSG").c_str()), 0);
  // GONE is never made, so this link leads nowhere and is left out.
  ASSERT_EQ(::symlink(s.path("GONE").c_str(), s.path("QX6.MSG").c_str()), 0);
  // A FIFO must not be listed: opening one to read can block until a writer comes.
  ASSERT_EQ(::mkfifo(s.path("QX7.MSG").c_str(), 0600), 0);
  PosixFileSystem fs;
  EXPECT_EQ(fs.list(s.dir() + "/QX*.MSG"), (std::vector<std::string>{"QX1.MSG", "QX4.MSG"}));
}

// The rule applies to each part in turn. Mail/qx1.msg takes the folder as written and matches just
// the file without case. MAIL exists in neither spelling, so Mail is taken before mail by byte
// order.
TEST(PathResolution, NameAsWrittenFirstThenTheCaseBlindMatch) {
  Station s;
  s.write("mail/QX1.MSG", "lower");
  s.write("Mail/QX1.MSG", "capital");
  s.write("only/QX1.MSG", "one");
  PosixFileSystem fs;
  const struct {
    const char* written;
    const char* reads;
  } rows[] = {
      {"mail/QX1.MSG", "lower"}, {"Mail/qx1.msg", "capital"}, {"MAIL/QX1.MSG", "capital"}, {"ONLY\\QX1.MSG", "one"}};
  for (const auto& row : rows) EXPECT_EQ(test::read_all(fs, s.path(row.written)), row.reads) << row.written;
}

// The separator added follows the value: "/" when it already holds one, otherwise a backslash.
// Values that end in a separator, are empty or name no existing folder come back unchanged.
TEST(FolderPrefix, AnExistingFolderWithoutItsSeparatorGetsOne) {
  Station s;
  s.make_dir("MAIL");
  s.make_dir("mixed/Box");
  s.write("FILE.TXT", "");
  PosixFileSystem fs;
  const std::string dir = s.dir();
  const struct {
    std::string value, prefix;
  } rows[] = {
      {"", ""},
      {"MAIL\\", "MAIL\\"},
      {"MAIL/", "MAIL/"},
      {dir + "/MAIL", dir + "/MAIL/"},
      {dir + "/mail", dir + "/mail/"},                // found case-blind, kept as written
      {dir + "\\MIXED\\BOX", dir + "\\MIXED\\BOX/"},  // the value holds a "/" already (the folder's)
      {dir + "/NONE", dir + "/NONE"},                 // no such folder: a prefix as written
      {dir + "/FILE.TXT", dir + "/FILE.TXT"},         // a file is no folder
  };
  for (const auto& row : rows) EXPECT_EQ(folder_prefix(fs, row.value), row.prefix) << row.value;
  // A relative name is looked up from the current directory, so MAIL is found as a folder only
  // while this guard holds.
  test::ScopedChdir here(dir);
  EXPECT_EQ(folder_prefix(fs, "MAIL"), "MAIL\\");
  EXPECT_EQ(folder_prefix(fs, "mixed/Box"), "mixed/Box/");
}

// The folder decides the number: a missing name in an existing folder gives 53, anything below a
// missing folder 76. Append mode would make a missing file, but it does not make the folder.
TEST(Errors, MissingFileIs53MissingDirectoryIs76) {
  Station s;
  PosixFileSystem fs;
  EXPECT_EQ(error_of([&] { fs.open_lines(s.path("NONE.TXT")); }), kFileNotFound);
  EXPECT_EQ(error_of([&] { fs.open_lines(s.path("NODIR/NONE.TXT")); }), kPathNotFound);
  EXPECT_EQ(error_of([&] { fs.open_writer(s.path("NODIR/NEW.TXT"), WriteMode::append); }), kPathNotFound);
  EXPECT_EQ(error_of([&] { fs.size(s.path("NONE.TXT")); }), kFileNotFound);
  EXPECT_EQ(error_of([&] { fs.remove(s.path("NONE.TXT")); }), kFileNotFound);
}

// The first append makes the file. A rename onto an existing name replaces it and leaves no source
// behind.
TEST(Writers, AppendKeepsTruncateEmptiesRenameReplaces) {
  Station s;
  PosixFileSystem fs;
  fs.append_text(s.path("A.TXT"), "one\r\n");
  fs.append_text(s.path("A.TXT"), "two\r\n");
  EXPECT_EQ(s.read("A.TXT"), "one\r\ntwo\r\n");
  fs.write_text(s.path("A.TXT"), "new");
  EXPECT_EQ(s.read("A.TXT"), "new");
  fs.write_text(s.path("B.TXT"), "bee");
  fs.rename(s.path("B.TXT"), s.path("A.TXT"));
  EXPECT_EQ(s.read("A.TXT"), "bee");
  EXPECT_FALSE(s.exists("B.TXT"));
  // Ten bytes are asked for from offset 1 of "bee"; the two that are left come back, and the short
  // read is no error.
  EXPECT_EQ(fs.read_at(s.path("A.TXT"), 1, 10), "ee");
}

// A bare rename(2) would put the new file in place of the link and bring its own mode along. Here
// the link has to stay, and the file it leads to takes the new contents but keeps mode 0640.
TEST(Writers, RenameKeepsThePermissionsAndTheLinkOfTheReplacedFile) {
  Station s;
  PosixFileSystem fs;
  s.write("real/HLOOKUP.QX", "old");
  ASSERT_EQ(::chmod(s.path("real/HLOOKUP.QX").c_str(), 0640), 0);
  ASSERT_EQ(::symlink(s.path("real/HLOOKUP.QX").c_str(), s.path("HLOOKUP.QX").c_str()), 0);
  s.write("HLOOKUP.TEM", "new");
  fs.rename(s.path("HLOOKUP.TEM"), s.path("HLOOKUP.QX"));
  struct stat st;
  // lstat looks at the link itself; the stat further down follows it to the file.
  ASSERT_EQ(::lstat(s.path("HLOOKUP.QX").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(s.read("real/HLOOKUP.QX"), "new");
  ASSERT_EQ(::stat(s.path("real/HLOOKUP.QX").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(FaultyFileSystem, FailsTheNamedCallAndRunsOutOfDisk) {
  Station s;
  PosixFileSystem real;
  test::FaultyFileSystem fs(real);
  // The last argument is the number of matching calls let through first: the first append works,
  // the second fails, the third works again, which leaves "13".
  fs.fail("open_writer", "B.TXT", kPermissionDenied, 1);
  fs.append_text(s.path("B.TXT"), "1");
  EXPECT_EQ(error_of([&] { fs.append_text(s.path("B.TXT"), "2"); }), kPermissionDenied);
  fs.append_text(s.path("B.TXT"), "3");
  EXPECT_EQ(s.read("B.TXT"), "13");
  // The count starts at this call, so the bytes written to B.TXT do not use it up. Four of the six
  // bytes are stored before the failure, and they stay in the file.
  fs.disk_full_after(4);
  EXPECT_EQ(error_of([&] { fs.append_text(s.path("C.TXT"), "123456"); }), kDiskFull);
  EXPECT_EQ(s.read("C.TXT"), "1234");
}

// A star may stand for nothing, as in QX.MSG, but the pattern has to cover the whole name, so a
// further .BAK fails. The dot is an ordinary character: HLF without one does not match *.HLF.
TEST(Wildcard, DosStylePatterns) {
  EXPECT_TRUE(wildcard_match("*.HLF", "a.hlf"));
  EXPECT_TRUE(wildcard_match("qx*.MSG", "QX.MSG"));
  EXPECT_FALSE(wildcard_match("qx*.MSG", "QX1.MSG.BAK"));
  EXPECT_TRUE(wildcard_match("?X*", "QX1"));
  EXPECT_FALSE(wildcard_match("*.HLF", "HLF"));
}

// A failure carries its file twice: as found here, for standard error, and
// as the caller spelt it, which the reports name (the target of a rename,
// the folder of a listing).
TEST(FailureNames, EachOperationNamesItsFileAsGivenAndAsFound) {
  Station st;
  st.make_dir("mail");
  st.write("mail/qx1.msg", "x\r\n");
  PosixFileSystem fs;
  const std::string dir = st.dir() + "/";
  // The file_name is the caller's spelling and path the resolved one, and the two may name
  // different files. Renaming the missing QX9.MSG onto QX1.MSG reports the target in file_name and
  // the source in path. For a second name, a missing source gives the same split.
  struct Row {
    const char* op;
    std::function<void()> run;
    std::string file_name;
    std::string path;
  } rows[] = {
      {"open_lines", [&] { fs.open_lines(dir + "MAIL\\QX2.MSG"); }, dir + "MAIL\\QX2.MSG", dir + "mail/QX2.MSG"},
      {"size", [&] { fs.size(dir + "MAIL\\QX2.MSG"); }, dir + "MAIL\\QX2.MSG", dir + "mail/QX2.MSG"},
      {"read_at", [&] { fs.read_at(dir + "NONE\\X", 0, 1); }, dir + "NONE\\X", dir + "NONE/X"},
      {"remove", [&] { fs.remove(dir + "Mail\\Qx3.Msg"); }, dir + "Mail\\Qx3.Msg", dir + "mail/Qx3.Msg"},
      {"open_writer", [&] { fs.open_writer(dir + "NONE\\X", WriteMode::append); }, dir + "NONE\\X", dir + "NONE/X"},
      {"rename: the target", [&] { fs.rename(dir + "MAIL\\QX9.MSG", dir + "MAIL\\QX1.MSG"); }, dir + "MAIL\\QX1.MSG",
       dir + "mail/QX9.MSG"},
      {"list: the folder", [&] { fs.list(dir + "NONE\\*.MSG"); }, dir + "NONE\\", dir + "NONE/"},
      {"second name: the missing file",
       [&] { fs.replace_with_link(dir + "MAIL\\QX8.MSG", dir + "MAIL\\QX8.OLD", "T.TMP"); }, dir + "MAIL\\QX8.OLD",
       dir + "mail/QX8.MSG"},
      {"second name: where it goes",
       [&] { fs.replace_with_link(dir + "MAIL\\QX1.MSG", dir + "NONE\\QX1.OLD", "T.TMP"); }, dir + "NONE\\QX1.OLD",
       dir + "NONE/QX1.OLD"},
      {"a label wins",
       [&] {
         // While a label lives, its text replaces the file name in the error, but path still tells
         // the real file. It goes out of scope as the error leaves the lambda.
         FileLabel label("LAST.HDR");
         fs.size(dir + "MAIL\\QX2.MSG");
       },
       "LAST.HDR", dir + "mail/QX2.MSG"},
  };
  for (const Row& row : rows) {
    try {
      row.run();
      // Reached when the operation returns without throwing, which would otherwise pass unnoticed.
      ADD_FAILURE() << row.op << ": no failure";
    } catch (const NumberedError& e) {
      EXPECT_EQ(e.file_name(), row.file_name) << row.op;
      EXPECT_EQ(e.path(), row.path) << row.op;
    }
  }
  // No label may outlive its scope, even one left by an exception; a leftover would rename later
  // failures.
  EXPECT_EQ(FileLabel::in_force(), nullptr);
}

// A wrapper that changes nothing passes every call on, making a second name
// included: a wrapper never silently stops making links.
TEST(FileSystemWrapper, PassesEveryCallOnSecondNamesIncluded) {
  Station st;
  st.write("HLOOKUP.QX", "new\r\n");
  st.write("HLOOKUP.OLD", "old\r\n");
  PosixFileSystem posix;
  FileSystemWrapper fs(posix);
  const std::string dir = st.dir() + "/";
  // The first name is the file to link, the second the name that is to lead to it, and the third a
  // temporary name.
  ASSERT_TRUE(fs.replace_with_link(dir + "HLOOKUP.QX", dir + "HLOOKUP.OLD", "OLDLINK.TMP"));
  struct stat a {
  }, b{};
  ASSERT_EQ(::stat((dir + "HLOOKUP.QX").c_str(), &a), 0);
  ASSERT_EQ(::stat((dir + "HLOOKUP.OLD").c_str(), &b), 0);
  // Equal inode numbers show that both names reach one file; a copy with the same contents would
  // have its own.
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_TRUE(fs.exists(dir + "hlookup.old"));
  EXPECT_EQ(test::read_all(fs, dir + "HLOOKUP.OLD"), "new\r\n");
  EXPECT_EQ(fs.list(dir + "*.OLD"), std::vector<std::string>{"HLOOKUP.OLD"});
  EXPECT_EQ(fs.current_directory(), posix.current_directory());
}

// The one way a link is followed: where renames, second names, folder syncs
// and the station lock go.
TEST(RealTarget, TheEndOfTheLinksOrThePathAsItStandsHere) {
  Station st;
  st.write("data/HLOOKUP.QX", "x\r\n");
  namespace fs = std::filesystem;
  fs::create_symlink(st.path("data/HLOOKUP.QX"), st.path("LINKED.QX"));
  fs::create_symlink(st.path("LINKED.QX"), st.path("CHAIN.QX"));
  // A relative link target counts from the link's own folder, so this one means data/NEW.QX below
  // the station, which does not exist yet.
  fs::create_symlink("data/NEW.QX", st.path("DANGLING.QX"));
  const std::string dir = st.dir() + "/";
  // The canonical form also resolves links above the station's folder, so it can differ from dir +
  // "data/HLOOKUP.QX". Rows that go through a link to an existing file expect this form; the
  // others keep dir as it stands.
  const std::string real = fs::canonical(st.path("data/HLOOKUP.QX")).string();
  const std::pair<std::string, std::string> rows[] = {
      {dir + "DATA\\hlookup.qx", dir + "data/HLOOKUP.QX"},  // no link: the stored spelling
      {dir + "linked.qx", real},
      {dir + "CHAIN.QX", real},
      {dir + "DANGLING.QX", dir + "data/NEW.QX"},  // where the file will be
      {dir + "DATA\\MISSING.QX", dir + "data/MISSING.QX"},
  };
  for (const auto& [path, want] : rows) EXPECT_EQ(PosixFileSystem::real_target(path), want) << path;

  // A rename onto a link to a missing file makes that file; the link stays.
  PosixFileSystem posix;
  st.write("FRESH.QX", "fresh\r\n");
  posix.rename(dir + "FRESH.QX", dir + "DANGLING.QX");
  EXPECT_TRUE(fs::is_symlink(st.path("DANGLING.QX")));
  EXPECT_EQ(st.read("data/NEW.QX"), "fresh\r\n");
}

}  // namespace
}  // namespace hl
