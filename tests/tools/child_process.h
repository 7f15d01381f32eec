// Programs of tools/ run by their tests as a person or a script would:
// a command line whose output (both streams) is read as it comes, with
// its input closed, written by the test through a pipe, or typed at a
// terminal (a pseudo-terminal that does not echo).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

class ChildProcess {
 public:
  enum class Input { None, Pipe, Terminal };

  ChildProcess(const std::string& command, Input input = Input::None) {
    int out[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    int in[2] = {-1, -1};
    std::string terminal;
    if (input == Input::Terminal) {
      in[1] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      EXPECT_GE(in[1], 0);
      grantpt(in[1]);
      unlockpt(in[1]);
      terminal = ptsname(in[1]);
    } else if (input == Input::Pipe) {
      EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    }
    pid_ = fork();
    if (pid_ == 0) {
      int source = input == Input::Terminal ? open(terminal.c_str(), O_RDWR)
                   : input == Input::Pipe   ? in[0]
                                            : open("/dev/null", O_RDONLY);
      if (input == Input::Terminal) {
        termios t{};
        tcgetattr(source, &t);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(source, TCSANOW, &t);
      }
      dup2(source, STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    if (input == Input::Pipe) close(in[0]);
    input_ = in[1];
    output_ = out[0];
  }

  ~ChildProcess() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // A line to the program's input.
  void send(const std::string& line) {
    std::string text = line + "\n";
    EXPECT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Ends the program's input, as the end of a file piped in does.
  void closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  // Reads what the program writes within `seconds` (returning as soon as
  // something came); false once its output is closed.
  bool readSome(double seconds) {
    pollfd p{output_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return true;
    char buffer[4096];
    ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  // Reads until the output holds `text` (answers true), the program closes
  // its output, or `seconds` pass: a guard against a hang, generous so
  // that a loaded machine never decides a test by it.
  bool waitFor(const std::string& text, double seconds = 120) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (output.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{output_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads the rest of the output (for at most `seconds`) and answers the
  // exit status (-1 when the program did not exit by itself).
  int finish(double seconds = 120) {
    waitFor(std::string(1, '\0'), seconds);
    // Its output closed: it ends now (given a few seconds).
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 10000);
      close(fd);
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string output;

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};
