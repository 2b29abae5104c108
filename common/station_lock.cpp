// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/station_lock.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/errors.h"
#include "common/file_system.h"

namespace hl {

namespace {

constexpr std::chrono::milliseconds kPollInterval{100};

// Opens (creating when needed) the lock file; -1 when there is no folder we
// may create it in, see take().
int open_lock_file(const std::string& path) {
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    int err = errno;
    // An existing lock file that we may only read still carries the lock.
    if (err == EACCES || err == EROFS || err == EPERM) {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) return fd;
    }
    if (err == ENOENT || err == ENOTDIR || err == EACCES || err == EROFS || err == EPERM) return -1;
    raise_error(error_number_for_errno(err), path + ": " + std::strerror(err), path);
  }
}

}  // namespace

FlockStationLock::FlockStationLock(std::string program, std::chrono::seconds wait, std::ostream& complaints)
    : program_(std::move(program)), wait_(wait), complaints_(complaints) {}

FlockStationLock::~FlockStationLock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

std::string FlockStationLock::lock_path_for(const std::string& lookup_file) {
  std::string file = PosixFileSystem::resolve(lookup_file);
  char real[PATH_MAX];
  if (::realpath(file.c_str(), real)) file = real;
  auto [dir, name] = split_directory(file);
  return dir + kStationLockFile;
}

void FlockStationLock::take(const std::string& lookup_file) {
  if (fd_ >= 0) return;
  std::string path = lock_path_for(lookup_file);
  int fd = open_lock_file(path);
  // A folder that is missing or closed to us holds no lookup file this job
  // could replace: there is nobody to meet, and the run's own step reports
  // the missing file as before.
  if (fd < 0) return;
  const auto give_up = std::chrono::steady_clock::now() + wait_;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) {
      ::close(fd);
      raise_error(error_number_for_errno(err), path + ": " + std::strerror(err), path);
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      ::close(fd);
      complaints_ << program_ << ": " << path << ": another job holds the station lock; gave up after "
                  << wait_.count() << " s" << std::endl;
      throw StationLockRefused{};
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  fd_ = fd;
}

std::chrono::seconds station_lock_wait(const Environment& getenv) {
  auto value = getenv(kLockWaitVariable);
  if (!value || value->empty()) return kDefaultLockWait;
  char* end = nullptr;
  errno = 0;
  long long seconds = std::strtoll(value->c_str(), &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (errno != 0 || !end || *end != '\0' || seconds < 0) return kDefaultLockWait;
  // Far beyond any real job, and safe to add to a clock reading.
  constexpr long long kLongestWait = 1000000;
  return std::chrono::seconds(seconds < kLongestWait ? seconds : kLongestWait);
}

}  // namespace hl
