/*
 * Runs a server program as a child process and talks to it over HTTP. start() forks, runs the
 * binary with its standard output on a pipe and reads that pipe until the first full line gives
 * the port. It leaves the process id and the pipe for stop(), which start() calls first and again
 * when start-up fails after the fork, as does the destructor, so one object holds at most one
 * child. control() posts JSON with libcurl and needs a start that once got a port.
 */
#include "tests/support/server_process.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/value.h"

namespace {

constexpr int kStartSeconds = 15;
constexpr int kStopSeconds = 10;

std::string exitText(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

// Waits up to `seconds` for the child to end; answers whether it did.
bool waitForExit(pid_t pid, int seconds) {
  // A pidfd turns readable when its process ends, which gives the wait a time limit that waitpid
  // lacks.
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, seconds * 1000);
    close(fd);
    // On a timeout (0) or a poll error (negative) the child is not reaped here; stop() then kills
    // and reaps it.
    if (ready <= 0) return false;
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid;
}

// libcurl's write callback. It may run several times for one answer, so it appends; returning
// fewer bytes than it was given would abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

ServerProcess::ServerProcess(std::string name, std::string binary)
    : name_(std::move(name)), binary_(std::move(binary)) {}

ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::start(const std::vector<std::string>& givenArgs, const std::string& context) {
  stop();
  lastError_.clear();
  std::vector<std::string> args = givenArgs;
  args.insert(args.begin(), binary_);
  // The pointers lead into the strings of args, which must stay unchanged until exec. The array is
  // built before the fork because the child may not allocate memory.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  // Both ends close on exec, but the copy dup2 makes as standard output does not carry the flag,
  // so the program keeps just that one.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    lastError_ = name_ + ": cannot make a pipe";
    return false;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    lastError_ = name_ + ": cannot fork";
    return false;
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would come; the changed parent
    // id shows it.
    if (getppid() != parent) _exit(127);
    dup2(fds[1], STDOUT_FILENO);
    // The signal mask survives exec. A SIGTERM blocked in the test would stay blocked in the
    // server, and stop() would have to wait for its SIGKILL.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv.data());
    // Reached when execv fails; start() then reports "exited with status 127".
    _exit(127);
  }
  // With the parent's write end left open, read would never report the end of output after the
  // child died.
  close(fds[1]);
  pid_ = pid;
  stdoutFd_ = fds[0];

  // Start-up is real work of another process: wait in real time, bounded.
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
  for (;;) {
    // The line may arrive in pieces, so nothing is judged before its newline. "listening on 8080"
    // gives port 8080; text without digits after the prefix gives 0 and counts as an unexpected
    // line.
    auto newline = out.find('\n');
    if (newline != std::string::npos) {
      std::string line = out.substr(0, newline);
      const std::string prefix = "listening on ";
      if (line.starts_with(prefix)) {
        port_ = std::atoi(line.c_str() + prefix.size());
        if (port_ > 0) return true;
      }
      lastError_ = name_ + ": unexpected first line \"" + line + "\"";
      break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      lastError_ = name_ + ": no \"listening on PORT\" within " + std::to_string(kStartSeconds) + " s";
      break;
    }
    pollfd p{stdoutFd_, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // After a timeout the next round finds no time left and sets the error text.
    if (ready <= 0) continue;
    char buffer[256];
    ssize_t n = read(stdoutFd_, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    int status = 0;
    waitpid(pid_, &status, 0);
    // The child is already reaped, so stop() must not signal this process id, which may soon
    // belong to another process.
    pid_ = -1;
    lastError_ = name_ + " " + exitText(status) + " before listening (binary " + binary_ +
                 (context.empty() ? "" : ", " + context) + ")";
    break;
  }
  stop();
  return false;
}

void ServerProcess::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    if (!waitForExit(pid_, kStopSeconds)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  if (stdoutFd_ >= 0) {
    // Kept open until the child is gone: a server printing to a pipe without a reader would get
    // SIGPIPE.
    close(stdoutFd_);
    stdoutFd_ = -1;
  }
}

platform::Value ServerProcess::control(const std::string& url, const platform::Value& command,
                                       const std::string& caFile,
                                       const std::vector<std::string>& extraHeaders) const {
  static std::once_flag curlInit;
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto failure = [](const std::string& why) {
    return platform::Value{{"ok", false}, {"error", why}};
  };
  if (port_ <= 0) return failure("the server was never started");

  std::string body = command.dump();
  std::string answer;
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  for (const auto& header : extraHeaders) headers = curl_slist_append(headers, header.c_str());
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  // libcurl does not copy the body, so it must outlive the last attempt.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
  // A connection the server never took a request on is tried again:
  // refused, dropped in the handshake or while the request went out, or
  // closed unanswered, as the server does to a request that was not whole
  // by its deadline (a server starved of time under load). Nothing of the
  // command was done then; the server answers every request it takes.
  CURLcode result = curl_easy_perform(easy);
  // At most three attempts in all. A timeout is not repeated, since the server may have carried
  // out the command by then.
  for (int again = 0; again < 2 && (result == CURLE_COULDNT_CONNECT || result == CURLE_SSL_CONNECT_ERROR ||
                                    result == CURLE_SEND_ERROR || result == CURLE_GOT_NOTHING);
       ++again) {
    answer.clear();
    result = curl_easy_perform(easy);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  if (result != CURLE_OK) return failure(std::string("control: ") + curl_easy_strerror(result));
  // The HTTP status is not looked at: a JSON body is handed back whatever the status.
  auto parsed = platform::parseJson(answer);
  if (!parsed) return failure("control: the answer is not JSON: " + answer);
  return *parsed;
}
