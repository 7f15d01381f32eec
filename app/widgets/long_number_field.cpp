/*
 * Regroups a card number at each edit. The delegate works out the complete new text, sets it and
 * the caret on the field itself, and returns false so that the field does not apply the same edit
 * again. The field installs a fresh delegate when it enters a window and before it takes the
 * focus.
 */
#include "app/widgets/long_number_field.h"

#include <cstdint>

#include "app/widgets/field_text_color.h"
#include "platform/foundation/text.h"

namespace {

namespace text = platform::text;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string withoutBlanks(std::u16string s) {
  std::erase(s, u' ');
  return s;
}

// Groups of four separated by blanks, trimmed of everything that is not a
// digit at both ends.
std::u16string grouped(std::u16string digits) {
  // "12345678" first becomes "1234 5678 " and loses its last blank in the trimming below.
  std::u16string out;
  while (!digits.empty()) {
    const std::size_t take = std::min<std::size_t>(4, digits.size());
    out += digits.substr(0, take);
    if (take == 4) out += u' ';
    digits.erase(0, take);
  }
  std::size_t begin = 0;
  std::size_t end = out.size();
  while (begin < end && !isDigit(out[begin])) ++begin;
  while (end > begin && !isDigit(out[end - 1])) --end;
  return out.substr(begin, end - begin);
}

}  // namespace

bool LongNumberFieldDelegate::textFieldShouldChangeCharactersInRange(
    ui::TextField& field, ui::Range range, const std::string& replacement) {
  // Blanks in pasted text are dropped, so "1234 5678" is accepted; any other character that is not
  // a digit refuses the whole change.
  const std::u16string clean = withoutBlanks(text::toUtf16(replacement));
  for (char16_t c : clean) {
    if (!isDigit(c)) return false;
  }

  const std::u16string old = text::toUtf16(field.text());
  // Clamped because replace and substr throw for a position past the end of the text.
  const std::size_t location = std::min(range.location, old.size());
  const std::size_t length = std::min(range.length, old.size() - location);
  std::u16string digits = old;
  // The range counts the blanks on display, so the edit is made on the grouped text and the blanks
  // are removed afterwards.
  digits.replace(location, length, clean);
  const std::u16string out = grouped(withoutBlanks(std::move(digits)));
  // Eight groups of four with their seven blanks at most.
  if (out.size() >= 40) return false;

  // Where the caret goes, judged from the text before the change.
  const auto oldLength = static_cast<std::int64_t>(old.size());
  const auto outLength = static_cast<std::int64_t>(out.size());
  // The prefix guesses that the new digits open a group. Typing 5 after "1234" gives "1234 5",
  // which matches, so the shift is 6 - 4 = 2 and passes the new blank; typing 6 after "1234 5"
  // does not match and the shift stays 1.
  std::u16string prefix = old.substr(0, location);
  if (!replacement.empty()) prefix += u' ' + clean;
  std::int64_t shift = 1;
  if (out.compare(0, prefix.size(), prefix) == 0 && out.size() >= prefix.size()) {
    shift = outLength - oldLength;
  }
  const auto loc = static_cast<std::int64_t>(location);
  const auto prefixLength = static_cast<std::int64_t>(prefix.size());
  std::int64_t caret;
  if (!clean.empty()) {
    caret = loc + shift;
  } else if (oldLength - outLength == 2 && oldLength % 5 == 1 && oldLength == prefixLength + 1) {
    // The last digit of the last group went, and its blank with it.
    caret = loc - 1;
  } else {
    // A caret that would stand just after a blank goes in front of it: deleting the 5 of "1234 56"
    // leaves "1234 6" with the caret at 4.
    caret = prefixLength % 5 != 0 ? loc : loc - 1;
  }

  field.setText(text::fromUtf16(out));
  // Deleting at the very start gives -1 above, which becomes 0 here.
  caret = std::clamp<std::int64_t>(caret, 0, outLength);
  field.setSelectedRange({static_cast<std::size_t>(caret), 0});
  return false;
}

LongNumberField::LongNumberField() { setTextColor(fieldTextColor()); }

LongNumberField::LongNumberField(ui::Rect frame) : ui::TextField(frame) {
  setTextColor(fieldTextColor());
}

// Replaces whatever delegate the field had; filter_ keeps the new one alive.
void LongNumberField::drawRect(ui::Rect) {
  filter_ = std::make_shared<LongNumberFieldDelegate>();
  setDelegate(filter_);
}

std::string LongNumberField::numberText() const { return text::replaceAll(text(), " ", ""); }

bool LongNumberField::becomeFirstResponder() {
  // Runs before the base call so the filter is in place when editing starts; a field already
  // focused keeps its filter.
  if (!isFirstResponder()) drawRect(bounds());
  return ui::TextField::becomeFirstResponder();
}

void LongNumberField::didMoveToWindow() {
  ui::TextField::didMoveToWindow();
  if (window()) drawRect(bounds());
}
