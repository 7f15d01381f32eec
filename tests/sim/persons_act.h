// What a person does at a simulated reader and the reader answers of its
// own accord (a card swiped, keys pressed on its keypad, a terminal's
// card inserted), told to the register of work in progress: while an act
// lives on a thread, each answer a simulated reader sends the phone on
// that thread is held as work under way, in the act's words, from then
// until its last frame or sample has reached the phone (or the reader
// went). The phone's own requests are held by the controller that sent
// them; an act's answer has no controller waiting for it, and the
// reader's time to answer would be a gap in the register.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/work_in_progress.h"

namespace sim {

class PersonsAct {
 public:
  explicit PersonsAct(std::string words) : words_(std::move(words)), outer_(std::exchange(current(), this)) {}
  ~PersonsAct() { current() = outer_; }
  PersonsAct(const PersonsAct&) = delete;
  PersonsAct& operator=(const PersonsAct&) = delete;

  // What holds one answer sent now on this thread: work under way in the
  // act's words during an act, else nothing.
  static platform::Work holdAnswer() {
    const PersonsAct* act = current();
    return act ? platform::Work::underWay(act->words_) : platform::Work();
  }

  // Runs `deliver` on `loop` after `delay`: a step the loop holds until it
  // ran or was dropped, in the act's words during an act.
  static void deliverAfter(const std::shared_ptr<platform::RunLoop>& loop, double delay, platform::Task deliver) {
    const PersonsAct* act = current();
    loop->performAfter(act ? platform::Delay(delay, act->words_) : platform::Delay(delay), std::move(deliver));
  }

 private:
  static const PersonsAct*& current() {
    thread_local const PersonsAct* act = nullptr;
    return act;
  }

  std::string words_;
  const PersonsAct* outer_;
};

}  // namespace sim
