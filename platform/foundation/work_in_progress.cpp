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
};

struct Register {
  std::mutex mutex;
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

std::uint64_t add(Work::Kind kind, std::string words) {
  auto& r = theRegister();
  std::uint64_t id;
  {
    std::lock_guard lock(r.mutex);
    id = r.nextId++;
    r.entries.emplace(id, Entry{kind, std::move(words)});
  }
  detail::notifyChange();
  return id;
}

bool isUnderWay(Work::Kind kind) { return kind == Work::Kind::UnderWay || kind == Work::Kind::InFlight; }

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

Work& Work::operator=(Work&& other) noexcept {
  if (this != &other) {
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
    r.entries.erase(std::exchange(id_, 0));
  }
  detail::notifyChange();
}

std::vector<std::string> WorkInProgress::underWay() {
  auto& r = theRegister();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> words;
  for (const auto& [id, entry] : r.entries) {
    if (entry.kind == Work::Kind::PersonsLoop) break;  // the rest is its doing
    if (isUnderWay(entry.kind)) words.push_back(entry.words);
  }
  return words;
}

std::size_t WorkInProgress::inFlight() {
  auto& r = theRegister();
  std::lock_guard lock(r.mutex);
  std::size_t count = 0;
  for (const auto& [id, entry] : r.entries) count += entry.kind == Work::Kind::InFlight;
  return count;
}

std::string WorkInProgress::busyWith(bool lookingAtRunLoops) {
  {
    auto& r = theRegister();
    std::lock_guard lock(r.mutex);
    // Entries are in the order they were made: whatever comes after the
    // first person's loop is that loop's doing, and so are the run loops'.
    for (const auto& [id, entry] : r.entries) {
      if (entry.kind == Work::Kind::PersonsLoop) return "";
      if (isUnderWay(entry.kind)) return entry.words;
    }
  }
  return lookingAtRunLoops ? loopsAtWork() : "";
}

std::vector<std::string> WorkInProgress::forPerson() {
  return wordsOf([](Work::Kind kind) { return kind == Work::Kind::ForPerson; });
}

std::vector<std::string> WorkInProgress::personsLoops() {
  return wordsOf([](Work::Kind kind) { return kind == Work::Kind::PersonsLoop; });
}

std::string WorkInProgress::loopsAtWork(bool countingEveryLoop) {
  std::shared_ptr<RunLoop> main;
  {
    auto& s = detail::scheduler();
    std::lock_guard lock(s.mutex);
    main = s.main;
  }
  if (main && !main->isIdle()) return "the application is at work";
  for (const auto& loop : detail::liveLoops()) {
    if (loop == main || !loop->isRunning() || loop->isIdle()) continue;
    if (loop->carriesNoWork() && !countingEveryLoop) continue;
    return "a worker thread (" + loop->name() + ") is at work";
  }
  return "";
}

std::uint64_t WorkInProgress::changes() { return detail::generation(); }

bool WorkInProgress::waitForChange(std::uint64_t seen, double realSeconds) {
  auto& s = detail::scheduler();
  std::unique_lock lock(s.mutex);
  return s.changed.wait_for(lock, std::chrono::duration<double>(realSeconds > 0 ? realSeconds : 0),
                            [&] { return s.generation != seen; });
}

void WorkInProgress::refused(std::string request, std::string reason) {
  auto& r = theRegister();
  {
    std::lock_guard lock(r.mutex);
    r.refusals.push_back({std::move(request), std::move(reason)});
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
  Refusals taken{{std::make_move_iterator(r.refusals.begin()), std::make_move_iterator(r.refusals.end())},
                 std::exchange(r.refusalsDropped, 0)};
  r.refusals.clear();
  return taken;
}

TaskId holdWorkFor(std::string words, TimeInterval delay, const std::shared_ptr<RunLoop>& loop, Task step,
                   const void* target, std::string_view selector) {
  // The task owns the Work: it ends when the step has run, or when the
  // task is dropped unrun (cancelled, or its loop ended).
  auto held = std::make_shared<Work>(Work::underWay(std::move(words)));
  return loop->performAfter(
      delay,
      [held, step = std::move(step)] {
        step();
        held->end();
      },
      target, selector);
}

}  // namespace platform
