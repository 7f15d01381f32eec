/*
 * Keeps one process-wide register of numbered entries, and a short queue of refusals, behind a
 * mutex. A Work holds just the id of its entry: add() makes the entry, end() erases it, and both
 * announce the change once the lock is released. A thread-local owner id, set by WorkForLoop and
 * carried along in tasks, marks new entries as a person's loop's own. busyWith reads the register
 * and then the run loops, and repeats an idle reading if the change count moved meanwhile.
 */
#include "platform/foundation/work_in_progress.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/foundation/internal_scheduler.h"

namespace platform {

namespace {

struct Entry {
  Work::Kind kind;
  std::string words;
  std::uint64_t owner = 0;  // the id of the person's loop it belongs to; 0: nobody's
};

struct Register {
  std::mutex mutex;
  // Starts at 1 because id 0 stands for "holds nothing" in a Work and "nobody" in an owner. Ids
  // only go up, so an ended loop's id is not handed to a later entry.
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, Entry> entries;  // by id: oldest first
  std::deque<Refusal> refusals;
  std::size_t refusalsDropped = 0;
};

// Lives as long as the process: Works may end in static destructors.
Register& theRegister() {
  static auto* r = new Register();
  return *r;
}

// The person's loop whose scope (WorkForLoop) is innermost on this thread.
thread_local std::uint64_t tCurrentOwner = 0;

std::uint64_t add(Work::Kind kind, std::string words) {
  auto& r = theRegister();
  std::uint64_t id;
  {
    std::lock_guard lock(r.mutex);
    id = r.nextId++;
    // A person's loop is itself owned by nobody, even when it is started within another loop's
    // scope.
    r.entries.emplace(id, Entry{kind, std::move(words), kind == Work::Kind::PersonsLoop ? 0 : tCurrentOwner});
  }
  detail::notifyChange();
  return id;
}

bool isUnderWay(Work::Kind kind) { return kind == Work::Kind::UnderWay || kind == Work::Kind::InFlight; }

// Whether the entry is a running person's loop's own work (with the
// register's lock held).
bool belongsToALoop(const Register& r, const Entry& entry) {
  // The owner is looked up at each reading. Once the loop's entry is erased, whatever it left
  // counts as nobody's without being touched.
  return entry.owner != 0 && r.entries.contains(entry.owner);
}

// Whether `watcher` waits for the entry.
bool waitedFor(Work::Kind kind, WorkInProgress::Watcher watcher) {
  // On the real clock both kinds count; on the still clock only work in flight does.
  return watcher == WorkInProgress::Watcher::RealClock ? isUnderWay(kind) : kind == Work::Kind::InFlight;
}

// Does not filter by owner, so a wait for a person registered in a loop's scope is listed as well.
std::vector<std::string> wordsOf(bool (*matches)(Work::Kind)) {
  auto& r = theRegister();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> words;
  for (const auto& [id, entry] : r.entries) {
    if (matches(entry.kind)) words.push_back(entry.words);
  }
  return words;
}

}  // namespace

Work Work::underWay(std::string words) { return Work(add(Kind::UnderWay, std::move(words))); }

Work Work::inFlight(std::string words) { return Work(add(Kind::InFlight, std::move(words))); }

Work Work::forPerson(std::string words) { return Work(add(Kind::ForPerson, std::move(words))); }

Work Work::personsLoop(std::string words) { return Work(add(Kind::PersonsLoop, std::move(words))); }

// An empty Work has id 0, which is never in the register, so it sets owner 0 and hides an outer
// scope instead of inheriting it.
WorkForLoop::WorkForLoop(const Work& loop) : outer_(tCurrentOwner) {
  auto& r = theRegister();
  std::lock_guard lock(r.mutex);
  const auto found = r.entries.find(loop.id_);
  tCurrentOwner = found != r.entries.end() && found->second.kind == Work::Kind::PersonsLoop ? loop.id_ : 0;
}

// Takes the id unchecked: the loop may have stopped by the time a carried task runs, and
// belongsToALoop finds that out when the entry is read.
WorkForLoop::WorkForLoop(std::uint64_t owner) : outer_(std::exchange(tCurrentOwner, owner)) {}

// The owner is per thread, so a scope must end on the thread it began on, innermost first, for the
// right owner to come back.
WorkForLoop::~WorkForLoop() { tCurrentOwner = outer_; }

// Captures the owner's id now and sets it again around the run, then restores the running thread's
// own. An empty task is returned as it is, so callers can still see that it is empty.
Task WorkForLoop::carried(Task task) {
  const std::uint64_t owner = tCurrentOwner;
  if (owner == 0 || !task) return task;
  return [owner, task = std::move(task)] {
    const WorkForLoop scope(owner);
    task();
  };
}

Work& Work::operator=(Work&& other) noexcept {
  if (this != &other) {
    // The entry held so far ends before the other is taken over. Without the self check, moving a
    // Work onto itself would end its entry.
    end();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void Work::end() {
  if (id_ == 0) return;
  auto& r = theRegister();
  {
    std::lock_guard lock(r.mutex);
    // Clearing the id here makes a second end(), or the destructor after it, return at once with
    // no notification.
    r.entries.erase(std::exchange(id_, 0));
  }
  detail::notifyChange();
}

std::vector<std::string> WorkInProgress::underWay() {
  auto& r = theRegister();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> words;
  for (const auto& [id, entry] : r.entries) {
    if (isUnderWay(entry.kind) && !belongsToALoop(r, entry)) words.push_back(entry.words);
  }
  return words;
}

std::size_t WorkInProgress::inFlight() { return inFlightWork().size(); }

std::vector<std::string> WorkInProgress::inFlightWork() {
  auto& r = theRegister();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> words;
  for (const auto& [id, entry] : r.entries) {
    if (entry.kind == Work::Kind::InFlight && !belongsToALoop(r, entry)) words.push_back(entry.words);
  }
  return words;
}

namespace {

// The main run loop at work, or a reading of the register that never held
// still.
constexpr const char* kApplicationAtWork = "the application is at work";

// The register's lock is released before the run loops are looked at, so it is not held while the
// scheduler's is taken.
std::string busyOnce(WorkInProgress::Watcher watcher) {
  {
    auto& r = theRegister();
    std::lock_guard lock(r.mutex);
    for (const auto& [id, entry] : r.entries) {
      if (waitedFor(entry.kind, watcher) && !belongsToALoop(r, entry)) return entry.words;
    }
  }
  return WorkInProgress::loopsAtWork(watcher);
}

}  // namespace

std::string WorkInProgress::busyWith(Watcher watcher) {
  // The register and the run loops are read one after the other, and work
  // moves between them: a task that registers what it set going, then
  // ends, could be missed in both. "Idle" is answered only for a reading
  // that nothing changed during; a reading that never holds still is busy.
  constexpr int kReadings = 64;
  for (int reading = 0; reading < kReadings; ++reading) {
    // The count must be read before the state; a change during the reading then shows as a
    // difference.
    const std::uint64_t seen = changes();
    std::string busy = busyOnce(watcher);
    // A busy answer needs no confirmation; only an empty one is read again when something changed.
    if (!busy.empty() || changes() == seen) return busy;
  }
  return kApplicationAtWork;
}

std::vector<std::string> WorkInProgress::forPerson() {
  return wordsOf([](Work::Kind kind) { return kind == Work::Kind::ForPerson; });
}

std::vector<std::string> WorkInProgress::personsLoops() {
  return wordsOf([](Work::Kind kind) { return kind == Work::Kind::PersonsLoop; });
}

std::string WorkInProgress::loopsAtWork(Watcher watcher) {
  std::shared_ptr<RunLoop> main;
  {
    auto& s = detail::scheduler();
    std::lock_guard lock(s.mutex);
    // Copied under the lock, so that the loop stays alive and is asked without the scheduler's
    // lock held here.
    main = s.main;
  }
  if (main && !main->isIdle()) return kApplicationAtWork;
  for (const auto& loop : detail::liveLoops()) {
    // The main loop was found idle above; a loop that is not running is passed over even if it has
    // tasks.
    if (loop == main || !loop->isRunning() || loop->isIdle()) continue;
    if (loop->carriesNoWork() && watcher == Watcher::RealClock) continue;
    return "a worker thread (" + loop->name() + ") is at work";
  }
  return "";
}

std::uint64_t WorkInProgress::changes() { return detail::generation(); }

bool WorkInProgress::waitForChange(std::uint64_t seen, double realSeconds) {
  auto& s = detail::scheduler();
  std::unique_lock lock(s.mutex);
  // The condition is tested before any waiting, so a change made since `seen` was read returns at
  // once. A negative or NaN time becomes 0, a mere check.
  return s.changed.wait_for(lock, std::chrono::duration<double>(realSeconds > 0 ? realSeconds : 0),
                            [&] { return s.generation != seen; });
}

void WorkInProgress::refused(std::string request, std::string reason) {
  refused(Refusal{std::move(request), std::move(reason), {}});
}

void WorkInProgress::refused(Refusal refusal) {
  auto& r = theRegister();
  {
    std::lock_guard lock(r.mutex);
    r.refusals.push_back(std::move(refusal));
    // With 16 kept, the 17th refusal pushes out the first and raises the dropped count to 1.
    if (r.refusals.size() > kRefusalsKept) {
      r.refusals.pop_front();
      ++r.refusalsDropped;
    }
  }
  detail::notifyChange();
}

Refusals WorkInProgress::takeRefusals() {
  auto& r = theRegister();
  std::lock_guard lock(r.mutex);
  // List and count are taken and reset under one lock, so each refusal is handed over or counted
  // as dropped once. The moved-from items still sit in the queue until it is cleared.
  Refusals taken{{std::make_move_iterator(r.refusals.begin()), std::make_move_iterator(r.refusals.end())},
                 std::exchange(r.refusalsDropped, 0)};
  r.refusals.clear();
  return taken;
}

TaskId holdWorkFor(std::string words, TimeInterval delay, const std::shared_ptr<RunLoop>& loop, Task step,
                   const void* target, std::string_view selector) {
  // The words travel in the Delay, so the run loop does the holding and no Work is made here.
  return loop->performAfter(Delay(delay, std::move(words)), std::move(step), target, selector);
}

}  // namespace platform
