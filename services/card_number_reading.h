// Reading a bank card's number with the remembered card reader, for a
// form that asks for one: while the reader waits for the card the swipe
// prompt is on top of the form; when the read is cancelled or fails, and
// before the outcome is handled, the form is on top again. The reader may
// report from its own thread: everything here happens on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {
class TextField;
class ViewController;
}  // namespace ui

// The outcome: the card number, or (failed) the reader's message.
using CardNumberRead = std::function<void(const std::string& text, bool failed)>;

// Starts a read for `form` (held weakly: a form gone by then hears
// nothing). Without a detected reader the facade offers the reader choice
// and `done` never runs.
void readCardNumber(const std::shared_ptr<ui::ViewController>& form, CardNumberRead done);

// A card number's digits in groups of four with one blank between groups
// ("6222 0212 3456 7890 123").
std::string cardNumberInGroups(const std::string& digits);

// The reader button at the right end of a card-number field, always shown:
// 40 x 30 points with the picture "cardSwipe.png", named "cardSwipe"; a
// tap runs `tap` (action `swipGetCardNo` of `target`).
void addCardReaderButton(ui::TextField& field, const void* target, std::function<void()> tap);
