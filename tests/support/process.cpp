#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

std::vector<std::string> build_env(const ProcessOptions& o) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& k : o.unset_env) env.erase(k);
  for (const auto& [k, v] : o.set_env) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

struct Argv {
  std::vector<std::string> store;
  std::vector<char*> ptrs;
  explicit Argv(std::vector<std::string> s) : store(std::move(s)) {
    for (auto& x : store) ptrs.push_back(x.data());
    ptrs.push_back(nullptr);
  }
};

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void exec_child(const std::filesystem::path& program, Argv& argv, Argv& envp,
                             const std::filesystem::path& cwd) {
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
  execve(program.c_str(), argv.ptrs.data(), envp.ptrs.data());
  _exit(127);
}

// The parent's ends of the child's standard input, output and error; -1 once closed.
struct ParentEnds {
  int in = -1, out = -1, err = -1;
};

// Forks and execs `program` with its standard streams on pipes whose other ends `ends`
// gets. Throws std::runtime_error when a pipe or the fork fails.
pid_t start_child(const std::filesystem::path& program, const ProcessOptions& options, ParentEnds& ends) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  std::vector<std::string> args{program.string()};
  args.insert(args.end(), options.args.begin(), options.args.end());
  Argv argv(args);
  Argv envp(build_env(options));
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (options.stdout_to == "-") {
      close(1);
    } else if (!options.stdout_to.empty()) {
      int fd = open(options.stdout_to.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0) dup2(fd, 1);
    }
    exec_child(program, argv, envp, options.cwd);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  ends = {in_pipe[1], out_pipe[0], err_pipe[0]};
  return pid;
}

// Feeds the child `options.stdin_data` and collects its output and errors until it closes
// both, or kills it at `deadline`.
void exchange(pid_t pid, ParentEnds& ends, const ProcessOptions& options,
              std::chrono::steady_clock::time_point deadline, ProcessResult& result) {
  std::size_t written = 0;
  if (options.stdin_data.empty()) {
    close(ends.in);
    ends.in = -1;
  } else {
    fcntl(ends.in, F_SETFL, O_NONBLOCK);
  }
  char buf[65536];
  while (ends.out >= 0 || ends.err >= 0) {
    std::vector<pollfd> fds;
    if (ends.out >= 0) fds.push_back({ends.out, POLLIN, 0});
    if (ends.err >= 0) fds.push_back({ends.err, POLLIN, 0});
    if (ends.in >= 0) fds.push_back({ends.in, POLLOUT, 0});
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      return;
    }
    int n = poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (n < 0 && errno != EINTR) return;
    for (auto& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == ends.in) {
        ssize_t w = write(ends.in, options.stdin_data.data() + written, options.stdin_data.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if (w < 0 || written == options.stdin_data.size()) {
          close(ends.in);
          ends.in = -1;
        }
        continue;
      }
      ssize_t r = read(p.fd, buf, sizeof buf);
      if (r > 0) {
        (p.fd == ends.out ? result.out : result.err).append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        close(p.fd);
        (p.fd == ends.out ? ends.out : ends.err) = -1;
      }
    }
  }
}

}  // namespace

ProcessResult run_process(const std::filesystem::path& program, const ProcessOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  ParentEnds ends;
  const pid_t pid = start_child(program, options, ends);
  signal(SIGPIPE, SIG_IGN);
  ProcessResult result;
  exchange(pid, ends, options, start + options.timeout, result);
  for (int fd : {ends.in, ends.out, ends.err})
    if (fd >= 0) close(fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

BackgroundProcess::BackgroundProcess(const std::filesystem::path& program, const ProcessOptions& options,
                                     const std::filesystem::path& stdout_file,
                                     const std::filesystem::path& stderr_file) {
  std::vector<std::string> args{program.string()};
  args.insert(args.end(), options.args.begin(), options.args.end());
  Argv argv(args);
  Argv envp(build_env(options));
  int out = open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || err < 0 || devnull < 0) throw std::runtime_error("cannot open output files of " + program.string());
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(devnull, 0);
    dup2(out, 1);
    dup2(err, 2);
    exec_child(program, argv, envp, options.cwd);
  }
  close(out);
  close(err);
  close(devnull);
}

bool BackgroundProcess::running() {
  if (reaped_) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    reaped_ = true;
    status_ = status;
    return false;
  }
  return true;
}

std::optional<int> BackgroundProcess::stop(int sig, std::chrono::milliseconds grace) {
  if (!running()) return status_;
  kill(pid_, sig);
  auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!running()) return status_;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ <= 0) return;
  if (!stop(SIGTERM)) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

}  // namespace testsupport
