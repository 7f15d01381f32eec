// The one register of the work the application has in progress, in the
// words a person reads ("the EMV reader's controller waits for its
// reader's answer"). It is the one answer to "is anything outstanding",
// for the app host and for the test environment alike (busyWith).
//
// Four kinds are held. Work under way ends by itself: a controller waiting
// for its reader's answer, a reader link connecting or searching where
// something can be found, an alert or a screen moving in. Work in flight is
// work under way outside the run loops (a transfer, a device exchange)
// that posts to a run loop when it completes: the test environment waits
// for it before it calls the application idle. Whoever watches the
// application (the app host) waits while either is held. A wait for a
// person ends only when someone acts: a reader waiting for a card, a PIN
// or a key, a console's alert waiting for its value. Nobody waits for it;
// it is said when the application is left with it. A person's loop is a
// long-running loop a person started and stops (a console asking its
// reader for its information again and again): nobody waits for it, nor
// for its own work, and it is said when the application is left with it.
//
// Each entry says whose it is. Work registered on a thread while a
// WorkForLoop of a running person's loop lives there (the loop's own
// request to its reader, what its controller holds for it, and what the
// run loops' tasks posted in that scope register) is the loop's;
// everything else is nobody's, whenever it began, and is waited for and
// said as any other. Once the loop stops, what it left is nobody's again.
//
// Whoever holds the work registers it, for as long as it holds it, with a
// Work it keeps; the Work ends the entry when it goes. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/run_loop.h"

namespace platform {

class Work {
 public:
  enum class Kind { UnderWay, InFlight, ForPerson, PersonsLoop };

  Work() = default;  // holds nothing
  // Work under way, said as `words`.
  static Work underWay(std::string words);
  // Outside work in flight that posts to a run loop when done.
  static Work inFlight(std::string words);
  // A wait for a person, said as `words`.
  static Work forPerson(std::string words);
  // A loop a person started and stops, said as `words`.
  static Work personsLoop(std::string words);
  ~Work() { end(); }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
  Work(Work&& other) noexcept : id_(other.id_) { other.id_ = 0; }
  Work& operator=(Work&& other) noexcept;

  // Ends the entry (once; a Work that holds nothing does nothing).
  void end();
  bool isHeld() const { return id_ != 0; }

 private:
  friend class WorkForLoop;
  explicit Work(std::uint64_t id) : id_(id) {}
  std::uint64_t id_ = 0;
};

// While it lives, the work registered on this thread belongs to `loop`, a
// person's loop (held by its Work): the loop's own request is made in its
// scope. A Work that holds nothing, or holds no loop, owns nothing: the
// work is nobody's. Scopes nest; the innermost owns.
class WorkForLoop {
 public:
  explicit WorkForLoop(const Work& loop);
  ~WorkForLoop();
  WorkForLoop(const WorkForLoop&) = delete;
  WorkForLoop& operator=(const WorkForLoop&) = delete;

  // `task`, carrying the scope it was made in: run, it is in that scope
  // again, on whichever thread. The run loops carry every task posted in a
  // scope so: what a loop's request sets going (the frame written, the
  // reader's answer handed on, the next step after it) stays the loop's.
  static Task carried(Task task);

 private:
  explicit WorkForLoop(std::uint64_t owner);
  std::uint64_t outer_;
};

// A request a reader's controller refused (it was still waiting for the
// answer to another), as the controller tells it.
struct Refusal {
  std::string request;   // the request refused, by the name its caller gave it
  std::string reason;    // the controller's words
  std::string waitsFor;  // what the controller waits for instead, when it says
};

// The refusals taken at once: the latest kept, and how many older ones
// were dropped because nobody took them in time.
struct Refusals {
  std::vector<Refusal> kept;  // oldest first
  std::size_t dropped = 0;
};

class WorkInProgress {
 public:
  // How many refusals are kept for whoever takes them; older ones go.
  static constexpr std::size_t kRefusalsKept = 16;

  // The work under way and in flight registered now, oldest first, but
  // for a running person's loop's own.
  static std::vector<std::string> underWay();
  // How many pieces of outside work in flight are nobody's now.
  static std::size_t inFlight();
  // The outside work in flight that is nobody's now, in its words, oldest
  // first.
  static std::vector<std::string> inFlightWork();

  // Who waits for the application to be idle. The app host runs on the
  // real clock: work under way ends by itself, and is waited for; a worker
  // loop that carries no work of the application's (the host's own
  // watcher) is not. The test environment's clock stands still while it
  // waits: only outside work in flight ends by itself, and every loop a
  // worker runs is driven until it has nothing to do now.
  enum class Watcher { RealClock, StillClock };
  // What keeps the application busy now, or "", as `watcher` sees it: the
  // oldest entry it waits for that is nobody's, else the run loops at work
  // (see loopsAtWork). A person's loop's own work keeps nobody busy. The
  // one rule of idleness, for the host and the tests alike: the
  // application is idle when this says nothing. It says nothing only for
  // a reading of the register and the loops that no change (changes())
  // came between, so work a task hands from a loop to the register is
  // never missed.
  static std::string busyWith(Watcher watcher = Watcher::RealClock);
  // The waits for a person now, oldest first.
  static std::vector<std::string> forPerson();
  // The persons' loops running now, oldest first.
  static std::vector<std::string> personsLoops();

  // What the run loops themselves are at, or "": the main run loop with a
  // task ready or running, else a worker thread's loop at work. A loop that
  // carries no work of the application's (RunLoop::setCarriesNoWork) is
  // skipped on the real clock.
  static std::string loopsAtWork(Watcher watcher = Watcher::RealClock);

  // A number that changes whenever the register or a run loop does
  // (a post, a task's end, an entry made or ended).
  static std::uint64_t changes();
  // Blocks the calling thread until changes() differs from `seen`, at most
  // `realSeconds` of the steady clock; answers whether it changed.
  static bool waitForChange(std::uint64_t seen, double realSeconds);

  // A controller's refusal of a request: kept for whoever watches the
  // application, who takes them. Only the latest kRefusalsKept are kept.
  static void refused(std::string request, std::string reason);
  static void refused(Refusal refusal);
  // The refusals since the last call.
  static Refusals takeRefusals();
};

// Runs `step` on `loop` after `delay` (under `target` and `selector`, so
// that the loop's cancelPrevious drops it), held as work under way said as
// `words` until it has run or was dropped: a delayed step as the run loop
// holds it (see Delay), in words of the caller's.
TaskId holdWorkFor(std::string words, TimeInterval delay, const std::shared_ptr<RunLoop>& loop, Task step,
                   const void* target = nullptr, std::string_view selector = {});

}  // namespace platform
