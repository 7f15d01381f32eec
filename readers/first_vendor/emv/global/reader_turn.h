// Whose turn it is at a first vendor's EMV reader: the one small interface
// every reader core answers (the unified controller's own, the old audio
// reader's and the old PIN pad's), so that a core alone decides whether a
// request may go, and whoever asks (a console, its device-information
// loop) asks the core instead of reading its states.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <vector>

// A request a core refused, and what it waits for instead, in the
// tester's words: {"Get KSN", "Start EMV waits for the reader's answer"}.
struct ReaderRefusal {
  std::string request;
  std::string waitsFor;
  // "Get KSN is refused: Start EMV waits for the reader's answer".
  std::string words() const { return request + " is refused: " + waitsFor; }
};

// A request taken: the core waits for its answer from now on. Unless it is
// sent (sent()) before the token goes, the core lets it go again, once.
class ReaderRequestToken {
 public:
  ReaderRequestToken() = default;
  explicit ReaderRequestToken(std::function<void()> release) : release_(std::move(release)) {}
  ReaderRequestToken(ReaderRequestToken&& other) noexcept : release_(std::exchange(other.release_, nullptr)) {}
  ReaderRequestToken& operator=(ReaderRequestToken&& other) noexcept {
    if (this != &other) {
      letGo();
      release_ = std::exchange(other.release_, nullptr);
    }
    return *this;
  }
  ReaderRequestToken(const ReaderRequestToken&) = delete;
  ReaderRequestToken& operator=(const ReaderRequestToken&) = delete;
  ~ReaderRequestToken() { letGo(); }

  // The request has gone to be sent: the core keeps waiting for its answer.
  void sent() { release_ = nullptr; }
  // Whether a request is held that is not sent yet.
  bool holds() const { return static_cast<bool>(release_); }

 private:
  void letGo() {
    if (auto release = std::exchange(release_, nullptr)) release();
  }
  std::function<void()> release_;
};

// The request a core took and has not sent yet, by the serial number of
// its take: the token of an earlier take, outliving its request, lets
// nothing go. Guarded by the core's own lock.
class UnsentRequest {
 public:
  // A new take, the one unsent from now on: its serial number.
  std::uint64_t take() { return unsent_ = ++serial_; }
  // The request taken went to be sent.
  void sent() { unsent_ = 0; }
  // Whether `taken` is the request still unsent; if so it is unsent no more.
  bool letGo(std::uint64_t taken) {
    if (unsent_ == 0 || unsent_ != taken) return false;
    unsent_ = 0;
    return true;
  }

 private:
  std::uint64_t serial_ = 0;
  std::uint64_t unsent_ = 0;
};

// The token of take `taken` of `core`: unless sent, it has the core let
// that take go (`release`, which asks its UnsentRequest), if the core is
// still there.
template <class Core>
ReaderRequestToken unsentRequestToken(std::weak_ptr<Core> core, void (Core::*release)(std::uint64_t),
                                      std::uint64_t taken) {
  return ReaderRequestToken([core = std::move(core), release, taken] {
    if (auto self = core.lock()) (self.get()->*release)(taken);
  });
}

// What `takeRequest` answers: the token of the request taken, or why not.
struct ReaderTake {
  ReaderRequestToken token;
  std::optional<ReaderRefusal> refusal;
  bool taken() const { return !refusal; }
};

// While one lives (a console drives the reader), every request a core
// refuses is kept in the register of work in progress, with the request
// and what the core waits for instead.
class ReaderRefusalsHeard {
 public:
  ReaderRefusalsHeard();
  ~ReaderRefusalsHeard();
  ReaderRefusalsHeard(const ReaderRefusalsHeard&) = delete;
  ReaderRefusalsHeard& operator=(const ReaderRefusalsHeard&) = delete;
};

class ReaderTurn {
 public:
  virtual ~ReaderTurn() = default;
  // Takes a request named `title`: unless the core waits for something,
  // it waits for this request's answer from now on and the token is
  // answered; else the refusal, naming what it waits for, and nothing
  // changes. Any thread.
  virtual ReaderTake takeRequest(const std::string& title) = 0;
  // What the core waits for, in the tester's words ("Start EMV waits for
  // the reader's answer"), or "" when a request may go. Any thread.
  virtual std::string waitsFor() = 0;
  // Calls `then` on the main loop once the core is free: soon (in a task
  // of its own) when it is free now. Something else may have taken the
  // core by the time `then` runs: it takes its request (or asks again) and
  // is refused by name, never dropped.
  void whenFree(std::function<void()> then);

 protected:
  // The core may be free now: tells those waiting for it, when it is.
  void mayBeFree();
  // A refusal the core reports: kept in the register while anyone hears
  // refusals (ReaderRefusalsHeard). Answers its words.
  static std::string refused(const ReaderRefusal& refusal);

 private:
  std::mutex waitersMutex_;
  std::vector<std::function<void()>> waiters_;
};
