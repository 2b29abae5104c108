// SPDX-License-Identifier: GPL-3.0-or-later
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "common/bounded_lines.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/text.h"

namespace hl {

namespace {

// what: the path as found here; name: as the caller gave it, for the report.
[[noreturn]] void raise_errno(int err, const std::string& what, const std::string& name, bool missing_is_path = false) {
  raise_error(error_number_for_errno(err, missing_is_path), what + ": " + std::strerror(err), what, name);
}

std::string with_slashes(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// ENOENT for a path whose directory is missing names the path (76), one whose
// directory exists names the file (53).
[[noreturn]] void raise_missing(int err, const std::string& resolved, const std::string& file_name) {
  bool dir_missing = false;
  if (err == ENOENT) {
    auto [dir, name] = split_directory(resolved);
    struct stat st;
    dir_missing = !dir.empty() && (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode));
  }
  raise_errno(err, resolved, file_name, dir_missing);
}

class PosixLineReader : public LineReader {
 public:
  PosixLineReader(int fd, std::string path, std::string name)
      : fd_(fd),
        path_(std::move(path)),
        name_(std::move(name)),
        lines_([this](char* into, std::size_t room) { return read(into, room); }) {}
  ~PosixLineReader() override { ::close(fd_); }

  bool next_line(std::string& line) override {
    line.clear();
    if (ended_) return false;
    std::string_view upcoming = lines_.upcoming();
    // Ctrl-Z at the start of a line ends the file.
    std::string_view got;
    if (upcoming.empty() || upcoming.front() == 26 || !lines_.next(got)) {
      ended_ = true;
      return false;
    }
    line.assign(got);
    return true;
  }

 private:
  std::size_t read(char* into, std::size_t room) {
    for (;;) {
      ssize_t n = ::read(fd_, into, room);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) raise_errno(errno, path_, name_);
      return static_cast<std::size_t>(n);
    }
  }

  int fd_;
  std::string path_;
  std::string name_;
  BoundedLines lines_;
  // Stays set once the end is reached, so bytes after a Ctrl-Z line are not handed out by later
  // calls.
  bool ended_ = false;
};

class PosixFileWriter : public FileWriter {
 public:
  PosixFileWriter(int fd, std::string path, std::string name)
      : fd_(fd), path_(std::move(path)), name_(std::move(name)) {}
  ~PosixFileWriter() override {
    if (fd_ >= 0) {
      try {
        flush();
      } catch (...) {
      }
      ::close(fd_);
    }
  }
  void write(std::string_view bytes) override {
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferSize) flush();
  }
  void sync() override {
    flush();
    if (::fsync(fd_) != 0) raise_errno(errno, path_, name_);
  }
  void close() override {
    if (fd_ < 0) return;
    flush();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) raise_errno(errno, path_, name_);
  }

 private:
  static constexpr std::size_t kBufferSize = 65536;
  void flush() {
    std::string_view rest = buffer_;
    while (!rest.empty()) {
      ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int err = errno;
        buffer_.clear();
        raise_errno(err, path_, name_);
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    buffer_.clear();
  }

  int fd_;
  std::string path_;
  std::string name_;
  std::string buffer_;
};

// Looks at the name itself without following a link, so a dangling link counts as existing.
bool lstat_exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

// The separator stays with the directory, so joining both halves gives the path back: "MAIL\A.MSG"
// splits into "MAIL\" and "A.MSG".
std::pair<std::string, std::string> split_directory(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return {std::string(), std::string(path)};
  return {std::string(path.substr(0, cut + 1)), std::string(path.substr(cut + 1))};
}

std::string folder_prefix(FileSystem& fs, const std::string& value) {
  if (value.empty() || value.back() == '/' || value.back() == '\\' || !fs.directory_exists(value)) return value;
  return value + (value.find('/') != std::string::npos ? '/' : '\\');
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  // Iterative glob with one backtrack point.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  // Folds ASCII letters only; other bytes must be equal.
  auto same = [](char a, char b) {
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    return a == b;
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the star and where its match began. It first stands for nothing and grows when a
      // later mismatch comes back to it.
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // Lets the latest star swallow one more character and retries. For "*.MSG" against
      // "a.b.msg", the first dot matches but "b" does not, so the star grows until it covers
      // "a.b".
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Rebuilds the path one component at a time, with out holding the part already matched to existing
// names.
std::string PosixFileSystem::resolve(const std::string& path) {
  std::string p = with_slashes(path);
  // A path that exists as written wins at once and costs no directory scan.
  if (p.empty() || lstat_exists(p)) return p;
  std::string out;
  std::size_t i = 0;
  if (p[0] == '/') {
    out = "/";
    i = 1;
  }
  // The bound includes the end, so a path ending in "/" gets a final empty component and keeps its
  // separator.
  while (i <= p.size()) {
    std::size_t slash = p.find('/', i);
    bool last = slash == std::string::npos;
    std::string comp = p.substr(i, last ? std::string::npos : slash - i);
    std::string sep = last ? "" : "/";
    if (comp.empty() || comp == "." || comp == "..") {
      out += comp + sep;
    } else {
      std::string candidate = out + comp;
      if (!lstat_exists(candidate)) {
        std::string best;
        if (DIR* d = ::opendir(out.empty() ? "." : out.c_str())) {
          while (dirent* e = ::readdir(d)) {
            std::string_view name = e->d_name;
            // Directory order is unspecified, so the smallest match is kept to make the choice
            // repeatable. best holds a copy because the entry may be overwritten by the next
            // readdir.
            if (equals_ignoring_case(name, comp) && (best.empty() || name < best)) best = name;
          }
          ::closedir(d);
        }
        // If only "mail" exists, "MAIL\NEW\x.msg" becomes "mail/NEW/x.msg". A directory that
        // cannot be opened ends here too.
        if (best.empty()) return out + p.substr(i);  // the rest does not exist yet
        candidate = out + best;
      }
      out = candidate + sep;
    }
    if (last) break;
    i = slash + 1;
  }
  return out;
}

bool PosixFileSystem::exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(resolve(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixFileSystem::directory_exists(const std::string& path) {
  if (path.empty()) return true;
  struct stat st;
  return ::stat(resolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::unique_ptr<LineReader> PosixFileSystem::open_lines(const std::string& path) {
  std::string r = resolve(path);
  if (r.empty()) raise_error(kBadFileName, "empty file name", "", path);
  int fd = ::open(r.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) raise_missing(errno, r, path);
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    raise_errno(EISDIR, r, path);
  }
  return std::make_unique<PosixLineReader>(fd, r, path);
}

std::unique_ptr<FileWriter> PosixFileSystem::open_writer(const std::string& path, WriteMode mode) {
  std::string r = resolve(path);
  if (r.empty()) raise_error(kBadFileName, "empty file name", "", path);
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == WriteMode::append ? O_APPEND : O_TRUNC);
  int fd = ::open(r.c_str(), flags, 0666);
  if (fd < 0) raise_missing(errno, r, path);
  return std::make_unique<PosixFileWriter>(fd, r, path);
}

long long PosixFileSystem::size(const std::string& path) {
  std::string r = resolve(path);
  struct stat st;
  if (::stat(r.c_str(), &st) != 0) raise_missing(errno, r, path);
  return static_cast<long long>(st.st_size);
}

std::string PosixFileSystem::read_at(const std::string& path, long long offset, std::size_t count) {
  std::string r = resolve(path);
  int fd = ::open(r.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) raise_missing(errno, r, path);
  std::string out(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = ::pread(fd, out.data() + got, count - got, offset + static_cast<long long>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      raise_errno(err, r, path);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return out;
}

void PosixFileSystem::remove(const std::string& path) {
  std::string r = resolve(path);
  if (::unlink(r.c_str()) != 0) raise_missing(errno, r, path);
}

void PosixFileSystem::truncate(const std::string& path, long long size) {
  std::string r = resolve(path);
  if (::truncate(r.c_str(), static_cast<off_t>(size)) != 0) raise_missing(errno, r, path);
}

std::string PosixFileSystem::file_identity(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(resolve(path).c_str(), &st) != 0) return {};
  // Not the status-change time: a second name (HLOOKUP.OLD) changes it, and
  // the file is the same.
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

void PosixFileSystem::rename(const std::string& from, const std::string& to) {
  // The file a link points at is replaced, so the link keeps working.
  std::string f = resolve(from), t = real_target(to);
  struct stat st;
  // The new file keeps what the sysop gave the old one: a mailbox daemon may
  // read it through its group. Root can give both owner and group, anyone
  // else the group when a member of it; the mode comes last, as a change of
  // owner clears the set-id bits.
  if (::stat(t.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (::geteuid() == 0) (void)!::chown(f.c_str(), st.st_uid, st.st_gid);
    else (void)!::chown(f.c_str(), static_cast<uid_t>(-1), st.st_gid);
    ::chmod(f.c_str(), st.st_mode & 07777);
  }
  if (::rename(f.c_str(), t.c_str()) != 0) raise_missing(errno, f, to);
}

bool PosixFileSystem::replace_with_link(const std::string& existing, const std::string& to,
                                        const std::string& temporary_name) {
  std::string from = real_target(existing);
  std::string target = real_target(to);
  std::string temporary = split_directory(target).first + temporary_name;
  struct stat a {
  }, b{}, t{};
  const bool have_from = ::stat(from.c_str(), &a) == 0, have_target = ::stat(target.c_str(), &b) == 0;
  auto same = [](const struct stat& x, const struct stat& y) { return x.st_dev == y.st_dev && x.st_ino == y.st_ino; };
  // Already one file (a run that stopped after making the backup): a rename
  // of one name over the other would leave the second name behind.
  if (have_from && have_target && same(a, b)) return true;
  // The temporary name is removed first: it must not be a name of either file.
  while (::lstat(temporary.c_str(), &t) == 0 && ((have_from && same(t, a)) || (have_target && same(t, b))))
    temporary += '~';
  ::unlink(temporary.c_str());
  if (::link(from.c_str(), temporary.c_str()) != 0) {
    int err = errno;
    if (err == EXDEV || err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS)
      return false;
    // Unless the file itself is missing, the second name is what failed:
    // its folder is full, closed to us or not there.
    raise_missing(err, have_from ? target : from, to);
  }
  // No attributes are handed on: the second name is the same file.
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temporary.c_str());
    raise_missing(err, target, to);
  }
  return true;
}

void PosixFileSystem::sync_directory(const std::string& path) {
  auto [dir, name] = split_directory(real_target(path));
  std::string folder = dir.empty() ? "." : dir;
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) raise_errno(errno, folder, path, true);
  int result = ::fsync(dfd);
  int err = errno;
  ::close(dfd);
  // EINVAL: a file system that has no way to sync a folder; nothing to wait for.
  if (result != 0 && err != EINVAL) raise_errno(err, folder, path);
}

namespace {

// The end of the symbolic links of a resolved path that is a link: its real
// file, or for a dangling link its target, where the file will be. Nothing
// when the path is no link (or its target cannot be read).
std::optional<std::string> end_of_links(const std::string& resolved) {
  struct stat st;
  if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  char real[PATH_MAX];
  if (::realpath(resolved.c_str(), real)) return std::string(real);
  ssize_t n = ::readlink(resolved.c_str(), real, sizeof real - 1);
  if (n <= 0) return std::nullopt;
  std::string target(real, static_cast<std::size_t>(n));
  if (target[0] == '/') return target;
  return split_directory(resolved).first + target;
}

}  // namespace

std::string PosixFileSystem::real_target(const std::string& path) {
  std::string r = resolve(path);
  auto end = end_of_links(r);
  return end ? resolve(*end) : r;
}

std::string PosixFileSystem::real_path(const std::string& path) {
  auto end = end_of_links(resolve(path));
  return end ? *end : path;
}

std::vector<std::string> PosixFileSystem::list(const std::string& pattern) {
  auto [dir, name_pattern] = split_directory(pattern);
  std::string r = resolve(dir);
  DIR* d = ::opendir(r.empty() ? "." : r.c_str());
  // The folder is what a listing fails on; the pattern stands for the
  // current one.
  if (!d) raise_errno(errno, r.empty() ? "." : r, dir.empty() ? pattern : dir, true);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || !wildcard_match(name_pattern, name)) continue;
    // The entry's type saves a stat per name in a folder of many thousand
    // messages; a link, or a file system that gives no type, still asks.
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      std::string full = r + std::string(name);
      regular = ::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names.emplace_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> PosixFileSystem::list_folders(const std::string& path) {
  std::string r = resolve(path);
  std::string dir = r.empty() ? "." : r;
  DIR* d = ::opendir(dir.c_str());
  if (!d) raise_errno(errno, dir, path, true);
  if (dir.back() != '/') dir += '/';
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool folder = e->d_type == DT_DIR;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      folder = ::stat((dir + std::string(name)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (folder) names.emplace_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

FileTime PosixFileSystem::modified_time(const std::string& path) {
  std::string r = resolve(path);
  struct stat st;
  if (::stat(r.c_str(), &st) != 0) raise_missing(errno, r, path);
  auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return FileTime(std::chrono::duration_cast<FileTime::duration>(since_epoch));
}

std::string PosixFileSystem::current_directory() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) raise_errno(errno, ".", ".");
  return buf;
}

void FileSystem::truncate(const std::string& path, long long size) {
  (void)size;
  raise_error(kIllegalFunctionCall, "cannot cut a file short here", path);
}

void FileSystem::append_text(const std::string& path, std::string_view bytes) {
  auto w = open_writer(path, WriteMode::append);
  w->write(bytes);
  // Closed explicitly because the destructor would swallow a write error.
  w->close();
}

void FileSystem::write_text(const std::string& path, std::string_view bytes) {
  auto w = open_writer(path, WriteMode::truncate);
  w->write(bytes);
  w->close();
}

void FileSystem::touch(const std::string& path) { open_writer(path, WriteMode::append)->close(); }

}  // namespace hl
