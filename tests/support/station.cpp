// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/station.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/clock.h"
#include "tests/support/environment.h"

namespace fs = std::filesystem;

namespace hl::test {

// Gives tests a temporary folder that lives as long as its Station object, and runs programs with
// their standard streams on pipes. StartedProgram sends input through feed_input, called from the
// constructor, type and finish, while output is read only in finish. The child is reaped once, by
// running or by finish, and reaped_ and status_ carry the result between them. Smaller helpers
// make sparse files, change the current directory for a scope and find shared data.
Station::Station() {
  std::string tmpl = (fs::temp_directory_path() / "station-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = buf.data();
}

Station::~Station() {
  // The error_code forms keep a failed clean-up from throwing out of the destructor.
  std::error_code ec;
  // Read-only folders made by a test must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir_, ec);
}

void Station::write(const std::string& name, const std::string& bytes) {
  fs::path p = path(name);
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

std::string Station::read(const std::string& name) const {
  std::ifstream f(path(name), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Station::exists(const std::string& name) const { return fs::exists(path(name)); }

void Station::remove(const std::string& name) { fs::remove(path(name)); }

void Station::make_dir(const std::string& name) { fs::create_directories(path(name)); }

std::vector<std::string> Station::files(const std::string& subdir) const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(subdir.empty() ? dir_ : path(subdir)))
    if (e.is_regular_file() && e.path().filename() != "HLOOKUP.LCK") names.push_back(e.path().filename().string());
  // A directory_iterator promises no order, so sorting is what lets tests compare the list
  // directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                               const std::map<std::string, std::string>& env, const std::string& input,
                               bool more_input_follows)
    : input_(input), more_input_follows_(more_input_follows) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must drop its own copy of the input pipe's write end as well, or it would never
    // see the end of its standard input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    apply_in_child(env);
    exec_program(program, args);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // With SIGPIPE ignored, writing to a program that has closed its input fails with EPIPE, which
  // feed_input handles, instead of killing the test. This holds for the whole process, and comes
  // after the fork so that the child does not inherit it.
  signal(SIGPIPE, SIG_IGN);
  in_ = in_pipe[1];
  out_ = out_pipe[0];
  err_ = err_pipe[0];
  if (input_.empty() && !more_input_follows_) {
    close(in_);
    in_ = -1;
  } else {
    // What fits in the pipe goes now, so the program can read its keys
    // while the test watches it.
    fcntl(in_, F_SETFL, fcntl(in_, F_GETFL) | O_NONBLOCK);
    feed_input();
  }
}

StartedProgram::~StartedProgram() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    finish();
  }
}

void StartedProgram::feed_input() {
  ssize_t n = ::write(in_, input_.data() + written_, input_.size() - written_);
  if (n > 0) written_ += static_cast<std::size_t>(n);
  // A full pipe (EAGAIN) leaves in_ open and written_ where it was, for a later call to go on
  // from. Any other error gives up on the input, and once the last byte is out, closing in_ is how
  // the program learns that no more follows.
  if ((n < 0 && errno != EAGAIN) || (written_ == input_.size() && !more_input_follows_)) {
    close(in_);
    in_ = -1;
  }
}

void StartedProgram::type(const std::string& more) {
  input_ += more;
  // Loops until the program has made room for everything or in_ is closed, sleeping 10 ms between
  // tries. If in_ was closed before the call, nothing is sent.
  while (in_ >= 0 && written_ < input_.size()) {
    feed_input();
    if (written_ < input_.size()) poll(nullptr, 0, 10);
  }
}

bool StartedProgram::running() {
  if (reaped_) return false;
  int status = 0;
  struct rusage usage {};
  // A successful wait4 uses up the child's exit status, so the result and peak memory are kept
  // here for finish, which must not wait again.
  if (wait4(pid_, &status, WNOHANG, &usage) != pid_) return true;
  max_rss_kb_ = usage.ru_maxrss;
  reaped_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

RunResult StartedProgram::finish() {
  RunResult r;
  // Clearing the flag lets feed_input close the pipe after the last byte. When all was written
  // earlier, feed_input would not be called again, so the pipe is closed here.
  more_input_follows_ = false;
  if (in_ >= 0 && written_ == input_.size()) {
    close(in_);
    in_ = -1;
  }
  bool out_open = true, err_open = true;
  // All the pipes are served in one loop: reading output to its end before the errors could leave
  // the program blocked on a full error pipe, and the test waiting with it.
  while (out_open || err_open || in_ >= 0) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out_, POLLIN, 0});
    if (err_open) fds.push_back({err_, POLLIN, 0});
    if (in_ >= 0) fds.push_back({in_, POLLOUT, 0});
    if (poll(fds.data(), fds.size(), 60000) <= 0) break;
    for (auto& p : fds) {
      if (!p.revents) continue;
      if (p.fd == in_) {
        feed_input();
        continue;
      }
      char buf[4096];
      // A hang-up also sets revents; read then returns 0 and the stream counts as ended.
      ssize_t n = ::read(p.fd, buf, sizeof buf);
      std::string& target = p.fd == out_ ? r.out : r.err;
      if (n > 0) target.append(buf, static_cast<std::size_t>(n));
      else if (p.fd == out_) out_open = false;
      else err_open = false;
    }
  }
  if (in_ >= 0) close(in_);
  in_ = -1;
  close(out_);
  close(err_);
  if (!reaped_) {
    int status = 0;
    struct rusage usage {};
    wait4(pid_, &status, 0, &usage);
    max_rss_kb_ = usage.ru_maxrss;
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  r.status = status_;
  r.max_rss_kb = max_rss_kb_;
  return r;
}

void write_sparse(const std::string& path, const std::string& head, long long size, const std::string& tail) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // ftruncate sets the length without writing data, which makes the hole. The tail ends exactly at
  // size: 10 bytes in a file of 1000 go to offset 990. A tail longer than size gives a negative
  // offset, so pwrite fails and the function throws.
  bool ok = fd >= 0 && ::ftruncate(fd, size) == 0 &&
            ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
            ::pwrite(fd, tail.data(), tail.size(), size - static_cast<long long>(tail.size())) ==
                static_cast<ssize_t>(tail.size());
  if (fd >= 0) ::close(fd);
  if (!ok) throw std::runtime_error("cannot make the sparse file " + path);
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                      const std::map<std::string, std::string>& env, const std::string& input) {
  return StartedProgram(program, args, dir, env, input).finish();
}

ScopedChdir::ScopedChdir(const std::string& dir) {
  // The current directory belongs to the whole process, so other threads see the change, and
  // nested scopes must end in reverse order to restore it.
  old_ = fs::current_path().string();
  fs::current_path(dir);
}

ScopedChdir::~ScopedChdir() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

std::string today_stamp() { return yymmdd(SystemClock().now()); }

std::string realdata_dir() {
  // The shared folder stands beside the checkout; tests run from the build tree.
  for (fs::path p = fs::path(SOURCE_DIR); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    // Climbs one folder at a time and the nearest match wins: from /a/b/repo it tries
    // /a/b/shared/realdata, then /a/shared/realdata, then /shared/realdata.
    fs::path candidate = p.parent_path() / "shared" / "realdata";
    if (fs::is_directory(candidate)) return candidate.string();
  }
  return "";
}

}  // namespace hl::test
