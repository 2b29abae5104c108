// SPDX-License-Identifier: GPL-3.0-or-later
#include "callbook/licence_files.h"

#include <archive.h>
#include <archive_entry.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "callbook/database.h"
#include "common/file_system.h"

namespace hl {

namespace {

constexpr std::size_t kArchiveBlock = 1 << 16;

// A zip archive starts with a local file header, or with the end record when
// it holds nothing.
bool looks_like_zip(const std::string& path) {
  // The kind is told from the first four bytes, not from the file's extension. A file that cannot
  // be opened or is shorter than four bytes counts as no zip, so LicenceFiles::open then takes it
  // as a plain file.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char magic[4] = {};
  std::size_t n = std::fread(magic, 1, 4, f);
  std::fclose(f);
  return n == 4 && magic[0] == 'P' && magic[1] == 'K' &&
         ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6));
}

std::string base_name(const char* entry) {
  std::string s = entry ? entry : "";
  while (!s.empty() && s.back() == '/') s.pop_back();
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept:
  // "l_amat/EN.dat" gives "EN.dat", and "EN.dat" stays as it is.
  return s.substr(s.find_last_of('/') + 1);
}

// One member of an open archive, read as libarchive unpacks it; one that
// unpacks to more than largest bytes is refused.
class ArchiveMember : public ByteSource {
 public:
  // Takes over the archive handle, already placed at the wanted entry, and frees it in the
  // destructor. The caller must neither free it nor move it to another entry afterwards.
  ArchiveMember(struct archive* a, std::string name, long long largest)
      : a_(a), name_(std::move(name)), largest_(largest) {}
  ~ArchiveMember() override { archive_read_free(a_); }
  std::size_t read(char* buf, std::size_t n) override {
    la_ssize_t got = archive_read_data(a_, buf, n);
    // libarchive's status codes for trouble are negative, warnings included, so even a warning
    // while unpacking ends the read.
    if (got < 0) throw CallbookError(name_ + ": cannot unpack (" + error_text(a_) + "); nothing changed");
    unpacked_ += got;
    // Checked after the addition: a member of exactly largest_ bytes passes, one byte more is
    // refused, whatever size the archive declared.
    if (unpacked_ > largest_) throw CallbookError(too_large(name_, largest_));
    return static_cast<std::size_t>(got);
  }
  static std::string too_large(const std::string& name, long long largest) {
    return name + ": unpacks to more than " + std::to_string(largest) +
           " bytes, more than any licence file holds; refused, nothing changed";
  }
  static std::string error_text(struct archive* a) {
    const char* e = archive_error_string(a);
    return e ? e : "damaged archive";
  }

 private:
  struct archive* a_;
  std::string name_;
  long long largest_;
  long long unpacked_ = 0;
};

}  // namespace

LicenceFiles::LicenceFiles(std::string path, long long largest_member)
    : path_(std::move(path)), largest_member_(largest_member) {
  std::string real = PosixFileSystem::resolve(path_);
  struct stat st;
  if (::stat(real.c_str(), &st) != 0)
    throw CallbookError(path_ + ": cannot open (" + std::strerror(errno) + "); nothing changed");
  // When folder_ and archive_ are both false the path is a plain file; open() relies on the two
  // never being true together.
  folder_ = S_ISDIR(st.st_mode);
  archive_ = !folder_ && looks_like_zip(real);
}

std::unique_ptr<RecordFile> LicenceFiles::open(const std::string& name) const {
  std::string real = PosixFileSystem::resolve(path_);
  if (folder_) {
    std::string file = PosixFileSystem::resolve(path_ + "/" + name);
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return nullptr;
    if (S_ISDIR(st.st_mode))
      throw CallbookError(file + ": is a directory, not the licence file " + name + "; nothing changed");
    return std::make_unique<RecordFile>(file);
  }
  if (!archive_) return std::make_unique<RecordFile>(real);

  // Each call opens the archive anew and searches from its first entry, so files returned by
  // separate calls do not share a read position.
  struct archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  if (archive_read_open_filename(a, real.c_str(), kArchiveBlock) != ARCHIVE_OK) {
    // The text is copied before the free, because libarchive's error string belongs to the handle.
    std::string why = ArchiveMember::error_text(a);
    archive_read_free(a);
    throw CallbookError(path_ + ": cannot read the zip archive (" + why + "); nothing changed");
  }
  for (;;) {
    struct archive_entry* entry = nullptr;
    int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) break;
    // After ARCHIVE_WARN the entry is still usable; any other code ends the search.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
      std::string why = ArchiveMember::error_text(a);
      archive_read_free(a);
      throw CallbookError(path_ + ": cannot read the zip archive (" + why + "); nothing changed");
    }
    // The first entry that matches wins, in whatever folder of the archive it lies.
    if (strcasecmp(base_name(archive_entry_pathname(entry)).c_str(), name.c_str()) != 0 ||
        archive_entry_filetype(entry) == AE_IFDIR)
      continue;
    // 0 stands for an unknown size: it passes the check below and leaves the limit to
    // ArchiveMember's own count.
    long long size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    std::string member = path_ + ":" + name;
    // Said at once when the archive owns to it; counted as it unpacks when not.
    if (size > largest_member_) {
      archive_read_free(a);
      throw CallbookError(ArchiveMember::too_large(member, largest_member_));
    }
    return std::make_unique<RecordFile>(member, std::make_unique<ArchiveMember>(a, member, largest_member_), size);
  }
  archive_read_free(a);
  return nullptr;
}

}  // namespace hl
