// The one register of the work the application has in progress, in the
// words a person reads ("the EMV reader's controller waits for its
// reader's answer").
//
// Two kinds are held. Work under way ends by itself: a request in flight,
// a controller waiting for its reader's answer, a reader link connecting
// or searching where something can be found, an alert or a screen moving
// in. Whoever watches the application (the app host) waits while any is
// held. A wait for a person ends only when someone acts: a reader waiting
// for a card, a PIN or a key, a console's alert waiting for its value.
// Nobody waits for it; it is said when the application is left with it.
//
// Whoever holds the work registers it, for as long as it holds it, with a
// Work it keeps; the Work ends the entry when it goes. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class RunLoop;

class Work {
 public:
  enum class Kind { UnderWay, ForPerson };

  Work() = default;  // holds nothing
  // Work under way, said as `words`.
  static Work underWay(std::string words);
  // A wait for a person, said as `words`.
  static Work forPerson(std::string words);
  ~Work() { end(); }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
  Work(Work&& other) noexcept : id_(other.id_) { other.id_ = 0; }
  Work& operator=(Work&& other) noexcept;

  // Ends the entry (once; a Work that holds nothing does nothing).
  void end();
  bool isHeld() const { return id_ != 0; }

 private:
  explicit Work(std::uint64_t id) : id_(id) {}
  std::uint64_t id_ = 0;
};

// A request a reader's controller refused (it was still waiting for the
// answer to another), as the controller tells it.
struct Refusal {
  std::string request;  // the request refused, by the name its caller gave it
  std::string reason;   // the controller's words
};

class WorkInProgress {
 public:
  // The work under way registered now, oldest first.
  static std::vector<std::string> underWay();
  // What keeps the application busy now, or "": the oldest work under
  // way, else the run loops' own (the main run loop with a task ready or
  // running, a worker thread at work, unless its loop carries no work of
  // the application's; see RunLoop::setCarriesNoWork).
  static std::string busyWith();
  // The waits for a person now, oldest first.
  static std::vector<std::string> forPerson();

  // A controller's refusal of a request: kept for whoever watches the
  // application, who takes them.
  static void refused(std::string request, std::string reason);
  // The refusals since the last call, oldest first.
  static std::vector<Refusal> takeRefusals();
};

}  // namespace platform
