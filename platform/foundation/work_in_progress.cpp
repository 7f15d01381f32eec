#include "platform/foundation/work_in_progress.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/foundation/internal_scheduler.h"
#include "platform/foundation/run_loop.h"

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
  std::vector<Refusal> refusals;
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

std::vector<std::string> wordsOf(Work::Kind kind) {
  auto& r = theRegister();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> words;
  for (const auto& [id, entry] : r.entries) {
    if (entry.kind == kind) words.push_back(entry.words);
  }
  return words;
}

// What the run loops themselves are at.
std::string loopAtWork() {
  std::shared_ptr<RunLoop> main;
  {
    auto& s = detail::scheduler();
    std::lock_guard lock(s.mutex);
    main = s.main;
  }
  if (main && !main->isIdle()) return "the application is at work";
  for (const auto& loop : detail::liveLoops()) {
    if (loop == main || !loop->isRunning() || loop->carriesNoWork() || loop->isIdle()) continue;
    return "a worker thread (" + loop->name() + ") is at work";
  }
  return "";
}

}  // namespace

Work Work::underWay(std::string words) { return Work(add(Kind::UnderWay, std::move(words))); }

Work Work::forPerson(std::string words) { return Work(add(Kind::ForPerson, std::move(words))); }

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

std::vector<std::string> WorkInProgress::underWay() { return wordsOf(Work::Kind::UnderWay); }

std::string WorkInProgress::busyWith() {
  {
    auto& r = theRegister();
    std::lock_guard lock(r.mutex);
    for (const auto& [id, entry] : r.entries) {
      if (entry.kind == Work::Kind::UnderWay) return entry.words;
    }
  }
  return loopAtWork();
}

std::vector<std::string> WorkInProgress::forPerson() { return wordsOf(Work::Kind::ForPerson); }

void WorkInProgress::refused(std::string request, std::string reason) {
  auto& r = theRegister();
  {
    std::lock_guard lock(r.mutex);
    r.refusals.push_back({std::move(request), std::move(reason)});
  }
  detail::notifyChange();
}

std::vector<Refusal> WorkInProgress::takeRefusals() {
  auto& r = theRegister();
  std::lock_guard lock(r.mutex);
  return std::exchange(r.refusals, {});
}

}  // namespace platform
