// SPDX-License-Identifier: GPL-3.0-or-later
// The lock that the station's jobs meet at: tovrin and pelmor both take it
// before they change any station file and keep it to the end of the run, so
// that two jobs never work on the same H-lookup file at once.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

#include "common/process.h"
#include "common/run_ends.h"

namespace hl {

// The lock file, in the folder of the H-lookup file it guards.
inline constexpr const char* kStationLockFile = "HLOOKUP.LCK";
// How long a job waits for another one to finish, unless HLOOKUP_LOCK_WAIT
// (whole seconds, 0 = do not wait) says otherwise.
inline constexpr std::chrono::seconds kDefaultLockWait{60};
inline constexpr const char* kLockWaitVariable = "HLOOKUP_LOCK_WAIT";
// The exit status of a job that gave up waiting, having touched nothing.
inline constexpr int kStationLockBusyStatus = 92;

// StationLock::take raises RunEnds{kStationLockBusyStatus} when another job
// held the lock for the whole wait; the refusal line has been written by
// then.

class StationLock {
 public:
  virtual ~StationLock() = default;
  // Takes the lock of the station whose H-lookup file is lookup_file and
  // holds it until this object is destroyed. Raises RunEnds after the wait; a failure to open the lock file raises a
  // NumberedError.
  virtual void take(const std::string& lookup_file) = 0;
  // Lets the lock go before the end of the run (while a sysop is asked a
  // question); take() may follow again.
  virtual void release() = 0;
};

// flock(2) on the folder of the real lookup file (after following a symbolic
// link, so every path to the file meets the same lock) and on HLOOKUP.LCK in
// it. Removing or replacing HLOOKUP.LCK takes no lock away; a HLOOKUP.LCK
// that is a link to a missing file is an error. The kernel drops the lock
// when the process ends, however it ends.
class FlockStationLock : public StationLock {
 public:
  // program names the job in the refusal line written to complaints.
  FlockStationLock(std::string program, std::chrono::seconds wait, std::ostream& complaints);
  ~FlockStationLock() override;
  FlockStationLock(const FlockStationLock&) = delete;
  FlockStationLock& operator=(const FlockStationLock&) = delete;

  void take(const std::string& lookup_file) override;
  void release() override;

  // Where the lock of lookup_file lives.
  static std::string lock_path_for(const std::string& lookup_file);

 private:
  std::string program_;
  std::chrono::seconds wait_;
  std::ostream& complaints_;
  int fd_ = -1;
  int folder_fd_ = -1;
};

// The wait from HLOOKUP_LOCK_WAIT: whole seconds; unset or not a number
// gives the default.
std::chrono::seconds station_lock_wait(const Environment& getenv);

}  // namespace hl
