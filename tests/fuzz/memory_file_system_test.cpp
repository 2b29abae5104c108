// SPDX-License-Identifier: GPL-3.0-or-later
// The in-memory file system the fuzz targets run on reads and fails as the
// real one does, so what a target finds is what a station would meet.
#include "tests/support/memory_file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/errors.h"

namespace hl::test {
namespace {

namespace fs = std::filesystem;

// Compares the in-memory file system with PosixFileSystem by reading the same bytes through both,
// then checks error numbers, path matching and renames on the in-memory one alone. Failures are
// compared as plain numbers, taken from the NumberedError a call throws.
std::vector<std::string> lines_of(FileSystem& files, const std::string& path) {
  std::vector<std::string> lines;
  auto reader = files.open_lines(path);
  std::string line;
  while (reader->next_line(line)) lines.push_back(line);
  return lines;
}

// Gives 0 when f throws nothing; an exception of another type passes through and fails the test.
int error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const NumberedError& e) {
    return e.number();
  }
  return 0;
}

// GoogleTest builds a new fixture for each test, so each has its own folder on disk, removed when
// the test ends.
class MemoryFileSystemTest : public ::testing::Test {
 protected:
  MemoryFileSystemTest() {
    std::string t = (fs::temp_directory_path() / "memfs-XXXXXX").string();
    // mkdtemp replaces the X characters inside t itself, which is why t is a modifiable string.
    dir_ = ::mkdtemp(t.data());
  }
  ~MemoryFileSystemTest() override { fs::remove_all(dir_); }
  std::string on_disk(const std::string& name, const std::string& bytes) {
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // a reader opens it.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

TEST_F(MemoryFileSystemTest, LinesAsTheRealReaderGivesThem) {
  const char* cases[] = {"a\r\nb\n", "a\rb",     "\x1a",     "a\n\x1a rest\nb\n", "",
                         "no end",   "\r\n\r\n", "x\x1ay\n", "a\n\n\nb",          "\n\x1a"};
  PosixFileSystem real;
  for (const char* bytes : cases) {
    MemoryFileSystem memory;
    memory.put("F.TXT", bytes);
    // The real reader's result is the expected value, so a change to its line rules must be
    // matched in memory. Asking for "f.txt" after storing "F.TXT" also shows that lookup ignores
    // case.
    EXPECT_EQ(lines_of(memory, "f.txt"), lines_of(real, on_disk("F.TXT", bytes))) << testing::PrintToString(bytes);
  }
}

TEST_F(MemoryFileSystemTest, MissingFilesAndFoldersFailWithTheRealNumbers) {
  MemoryFileSystem memory;
  memory.put("MAIL\\QX1.MSG", "x");
  EXPECT_EQ(error_of([&] { memory.open_lines("NONE.TXT"); }), kFileNotFound);
  EXPECT_EQ(error_of([&] { memory.open_lines("NOPE/NONE.TXT"); }), kPathNotFound);
  EXPECT_EQ(error_of([&] { memory.list("NOPE\\*.MSG"); }), kPathNotFound);
  EXPECT_EQ(error_of([&] { memory.open_writer("NOPE/NEW.TXT", WriteMode::truncate); }), kPathNotFound);
  // Either slash and either case reach the file, and the name comes back as stored, without its
  // folder.
  EXPECT_EQ(memory.list("mail/qx*.msg"), std::vector<std::string>{"QX1.MSG"});
  memory.rename("mail/qx1.msg", "MAIL/QX2.MSG");
  EXPECT_FALSE(memory.exists("MAIL/QX1.MSG"));
  EXPECT_EQ(memory.get("mail\\qx2.msg"), "x");
  EXPECT_EQ(error_of([&] { memory.rename("MAIL/QX1.MSG", "X"); }), kFileNotFound);
}

}  // namespace
}  // namespace hl::test
