/*
 * Keeps a bounded queue of message texts behind a mutex: noteShownMessage appends at the back and
 * drops from the front, and takeShownMessages empties it into the caller's vector.
 */
#include "platform/ui/shown_messages.h"

#include <deque>
#include <memory>
#include <mutex>

#include "platform/foundation/singleton.h"

namespace ui {

namespace {

struct ShownMessages {
  std::mutex mutex;
  std::deque<std::string> texts;
};

std::shared_ptr<ShownMessages> shownMessages() {
  static platform::Singleton<ShownMessages> s;
  return s.get([] { return std::make_shared<ShownMessages>(); });
}

}  // namespace

void noteShownMessage(std::string text) {
  if (text.empty()) return;
  auto m = shownMessages();
  if (!m) return;
  std::lock_guard lock(m->mutex);
  // Pushing before trimming keeps the newest text: with 200 held, the 201st pushes out the oldest.
  m->texts.push_back(std::move(text));
  while (m->texts.size() > kMaxShownMessages) m->texts.pop_front();
}

std::vector<std::string> takeShownMessages() {
  auto m = shownMessages();
  if (!m) return {};
  std::lock_guard lock(m->mutex);
  std::vector<std::string> out(std::make_move_iterator(m->texts.begin()), std::make_move_iterator(m->texts.end()));
  m->texts.clear();
  return out;
}

}  // namespace ui
