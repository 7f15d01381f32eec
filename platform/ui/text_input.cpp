/*
 * Edits the text of a one-line field and a multi-line view as a keyboard would, and tells their
 * delegates. Typing and deleting first take focus, then pass a range to the one method that clamps
 * it, asks the delegate, changes the text and puts the caret after the new piece. Ranges count
 * UTF-16 units although the strings hold UTF-8 bytes. The view also keeps prepended text in a
 * second, reversed buffer, so code that needs its whole text must go through text(), while its
 * length is cached.
 */
#include "platform/ui/text_input.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/foundation/text.h"
#include "platform/ui/inspector.h"

namespace ui {

namespace text = platform::text;

namespace {

// The location is cut first, so length - loc cannot wrap below zero. For length 5, {3, 10} becomes
// {3, 2} and {9, 1} becomes {5, 0}.
Range clampRange(Range r, std::size_t length) {
  std::size_t loc = std::min(r.location, length);
  return {loc, std::min(r.length, length - loc)};
}

// The range the delete key removes: the selection, or the character before
// the caret (both halves of a surrogate pair).
std::optional<Range> deletionRange(const std::string& s, Range selection) {
  if (selection.length > 0) return selection;
  if (selection.location == 0) return std::nullopt;
  std::u16string u = text::toUtf16(s);
  std::size_t loc = std::min(selection.location, u.size());
  std::size_t len = 1;
  // A low surrogate preceded by a high one is removed with it, since half a pair is not valid
  // text. With one letter, then an emoji stored as a pair, and the caret at 3, units 1 and 2 match
  // and the range is {1, 2}.
  if (loc >= 2 && (u[loc - 1] & 0xFC00) == 0xDC00 && (u[loc - 2] & 0xFC00) == 0xD800) len = 2;
  return Range{loc - len, len};
}

// What a person sees of a text: a secure entry shows a bullet for each
// character.
std::string shownText(const std::string& value, bool secure) {
  if (!secure) return value;
  std::string masked;
  // Counts UTF-16 units, so a character made of a surrogate pair shows two bullets.
  for (std::size_t i = 0; i < text::utf16Length(value); ++i) masked += "•";
  return masked;
}

// A value wins over the placeholder, and empty quotes mark that both are empty. Kind "field", name
// "user", no value and placeholder "Email" give: field @user (Email)
std::string describeText(const std::string& kind, const std::string& name, const std::string& value,
                         const std::string& placeholder, bool secure) {
  std::string line = kind;
  if (!name.empty()) line += " @" + name;
  if (!value.empty()) {
    line += " " + Inspection::quote(shownText(value, secure));
  } else if (!placeholder.empty()) {
    line += " (" + placeholder + ")";
  } else {
    line += " \"\"";
  }
  return line;
}

}  // namespace

TextField::TextField() { setBackgroundColor(Color::clear()); }

TextField::TextField(Rect frame) : TextField() { setFrame(frame); }

void TextField::setText(std::string t) {
  text_ = std::move(t);
  selection_ = {text::utf16Length(text_), 0};
}

void TextField::setSelectedRange(Range r) { selection_ = clampRange(r, text::utf16Length(text_)); }

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // Holds the field through the calls below, since a delegate or event handler may drop the last
  // other reference to it.
  auto self = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  if (!View::becomeFirstResponder()) return false;
  editing_ = true;
  if (clearsOnBeginEditing_) text_.clear();
  selection_ = {text::utf16Length(text_), 0};
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(kEditingDidBegin);
  return true;
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto self = shared_from_this();
  // A forced resign skips the delegate's veto but still sends the did-end call and event below.
  if (!isForcingResign()) {
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
  }
  View::resignFirstResponder();
  editing_ = false;
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(kEditingDidEnd);
  return true;
}

bool TextField::replace(Range range, const std::string& replacement) {
  range = clampRange(range, text::utf16Length(text_));
  auto self = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldChangeCharactersInRange(*this, range, replacement))
    return false;
  text_ = text::utf16Replace(text_, range.location, range.length, replacement);
  // Replacing {1, 2} of "abcd" by "X" gives "aXd" with the caret at 2.
  selection_ = {range.location + text::utf16Length(replacement), 0};
  sendActionsForControlEvents(kEditingChanged);
  return true;
}

std::size_t TextField::typeText(std::string_view typed) {
  if (!isFirstResponder() && !becomeFirstResponder()) return 0;
  std::size_t accepted = 0;
  // Each accepted piece moves the caret past itself, so the next one lands after it; a refused one
  // is skipped and typing goes on.
  for (const auto& ch : text::codePoints(typed)) {
    if (replace(selection_, ch)) ++accepted;
  }
  return accepted;
}

bool TextField::deleteBackward() {
  // Taking focus moves the caret to the end, so a selection set while unfocused is not the one
  // deleted.
  if (!isFirstResponder() && !becomeFirstResponder()) return false;
  auto range = deletionRange(text_, selection_);
  if (!range) return false;
  return replace(*range, "");
}

bool TextField::pressReturn() {
  auto self = shared_from_this();
  bool verdict = true;
  if (auto d = delegate()) verdict = d->textFieldShouldReturn(*this);
  if (verdict) sendActionsForControlEvents(kEditingDidEndOnExit);
  return verdict;
}

bool TextField::pressClear() {
  auto self = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return false;
  // This path does not go through replace(), so the delegate is asked only about clearing, not
  // about a change of characters.
  text_.clear();
  selection_ = {};
  sendActionsForControlEvents(kEditingChanged);
  return true;
}

void TextField::describe(Inspection& out) const {
  std::string line = describeText("field", name(), text_, placeholder_, traits_.secureTextEntry);
  if (!isEnabled()) line += " (disabled)";
  out.line(line);
}

std::string TextField::visibleText() const {
  return text_.empty() ? placeholder_ : shownText(text_, traits_.secureTextEntry);
}

bool TextField::simulateTap() {
  if (!isEnabled() || !isUserInteractionEnabled()) return false;
  View::simulateTap();
  return becomeFirstResponder();
}

TextView::TextView() = default;

TextView::TextView(Rect frame) : TextView() { setFrame(frame); }

const std::string& TextView::text() const {
  if (reversedPrefix_.empty()) return text_;
  // With text "e" and first "cd", then "ab" prepended, the buffer holds "dcba"; turned around it
  // is "abcd", and adding the old text gives "abcde".
  std::reverse(reversedPrefix_.begin(), reversedPrefix_.end());
  reversedPrefix_ += text_;
  text_.swap(reversedPrefix_);
  // Swapping with an empty string frees the old buffer, which clear() would normally keep as
  // capacity.
  std::string().swap(reversedPrefix_);
  return text_;
}

void TextView::setText(std::string t) {
  text_ = std::move(t);
  // Pieces still pending belong to the old text; if they stayed, the next text() would put them
  // before the new one.
  std::string().swap(reversedPrefix_);
  utf16Length_ = text::utf16Length(text_);
  selection_ = {utf16Length_, 0};
}

void TextView::prependText(std::string_view piece) {
  const std::size_t at = reversedPrefix_.size();
  // Growing by four: a page of the room is touched only when written, so
  // the copies of growth touch a third of the text, not all of it again.
  if (reversedPrefix_.capacity() - at < piece.size()) reversedPrefix_.reserve(4 * (at + piece.size()));
  reversedPrefix_.resize(at + piece.size());
  std::reverse_copy(piece.begin(), piece.end(), reversedPrefix_.begin() + static_cast<std::ptrdiff_t>(at));
  // A log line is mostly ASCII, one unit a byte.
  const bool ascii = std::all_of(piece.begin(), piece.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // "é" is two bytes but one unit, so such pieces need a real count. The sum relies on each piece
  // holding whole UTF-8 characters.
  utf16Length_ += ascii ? piece.size() : text::utf16Length(piece);
  selection_ = {utf16Length_, 0};
}

void TextView::setSelectedRange(Range r) { selection_ = clampRange(r, utf16Length_); }

void TextView::scrollRangeToVisible(Range r) { scrolled_ = clampRange(r, utf16Length_); }

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto self = shared_from_this();
  if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
  if (!View::becomeFirstResponder()) return false;
  editing_ = true;
  selection_ = {utf16Length_, 0};
  if (auto d = delegate()) d->textViewDidBeginEditing(*this);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto self = shared_from_this();
  if (!isForcingResign()) {
    if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this)) return false;
  }
  View::resignFirstResponder();
  editing_ = false;
  if (auto d = delegate()) d->textViewDidEndEditing(*this);
  return true;
}

bool TextView::offer(Range range, const std::string& replacement) {
  range = clampRange(range, utf16Length_);
  auto self = shared_from_this();
  if (auto d = delegate(); d && !d->textViewShouldChangeTextInRange(*this, range, replacement))
    return false;
  // text() joins the pending pieces first, so text_ alone is the whole text afterwards and the
  // next line may measure it directly.
  text_ = text::utf16Replace(text(), range.location, range.length, replacement);
  utf16Length_ = text::utf16Length(text_);
  selection_ = {range.location + text::utf16Length(replacement), 0};
  if (auto d = delegate()) d->textViewDidChange(*this);
  return true;
}

std::size_t TextView::typeText(std::string_view typed) {
  if (!isFirstResponder() && !becomeFirstResponder()) return 0;
  std::size_t accepted = 0;
  for (const auto& ch : text::codePoints(typed)) {
    if (offer(selection_, ch)) ++accepted;
  }
  return accepted;
}

bool TextView::deleteBackward() {
  if (!isFirstResponder() && !becomeFirstResponder()) return false;
  auto range = deletionRange(text(), selection_);
  if (!range) return false;
  return offer(*range, "");
}

void TextView::describe(Inspection& out) const {
  out.line(describeText("text", name(), text(), "", false));
}

bool TextView::simulateTap() {
  if (!isUserInteractionEnabled()) return false;
  View::simulateTap();
  // A read-only view still runs its recognizers but answers false.
  return editable_ ? becomeFirstResponder() : false;
}

}  // namespace ui
