/*
 * Builds a custom keypad from plain views and turns taps on it into edits of the field's text.
 * drawRect assembles the pads, the segment bar and the confirm key, stores them in the members and
 * installs the result as input view. Taps then arrive at keyClicked, which decides by the key's
 * tag, or at changeSegment, which finds the pad to show through its tag. Both work on the views of
 * the latest build, so a rebuild also brings back the digit pad and lower-case letters. Text
 * changes made by keys pass through replaceText, which notifies listeners.
 */
#include "account/signin/security_password_field.h"

#include <mutex>

#include "app/widgets/ns_array_shuffling.h"
#include "platform/foundation/text.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"

namespace {

// The sections share this area without overlapping: keys fill the top 170 points, and below them
// the segment bar takes x 0 to 250 and the confirm area x 250 to 320, down to 170 + 46 = 216.
const ui::Rect kKeypadFrame{0, 0, 320, 216};
const ui::Rect kKeyAreaFrame{0, 0, 320, 170};
const ui::Rect kConfirmAreaFrame{250, 170, 70, 46};
const ui::Rect kSegmentBarFrame{0, 170, 250, 41};
// The clear key in the row of the last digit: two keys and a gap wide.
const ui::Rect kPadClearKeyFrame{162, 114, 142, 41};
// Continues the third letter row: seven letters from x = 52 end at 52 + 7 * 31 - 4 = 265, and one
// gap of 4 gives 269. The y is that row's top, 12 + 2 * 49 = 110.
const ui::Rect kLetterClearKeyFrame{269, 110, 44.5, 39};
const ui::Rect kShiftKeyFrame{6, 110, 42, 39};

// Digit-style pads: keys of 66 x 41, 10 points apart, four to a row.
constexpr double kPadKeyWidth = 66, kPadKeyHeight = 41, kPadGap = 10, kPadLeft = 10, kPadTop = 12;
constexpr int kPadKeysPerRow = 4;
// The letter pad: keys of 27 x 39, 4 points apart, rows 10 apart.
constexpr double kLetterWidth = 27, kLetterHeight = 39, kLetterGap = 4, kLetterRowGap = 10,
                 kLetterTop = 12;

const ui::Color kKeyTitleColor = ui::Color::rgb255(76, 76, 76);
const ui::Color kKeyTitleHighlightedColor = ui::Color::rgb255(173, 173, 173);

std::vector<std::string> splitKeyTitles(std::string_view text) {
  return platform::text::split(text, ",");
}

// leftCap is the width at the left edge that stays unstretched; the wide pad keys pass 14 and the
// narrow letter keys 1. A picture that cannot be loaded gives a key without background instead of
// a crash.
std::shared_ptr<const ui::Image> keyBackground(int leftCap) {
  auto image = ui::Image::named("kb_unit_bg.png");
  return image ? image->stretchable(leftCap, 20) : nullptr;
}

}  // namespace

// Masking is set in both constructors because fields made from interface files come through this
// one, by way of the factory at the end of the file.
SecurityPasswordField::SecurityPasswordField() { setSecureTextEntry(true); }

SecurityPasswordField::SecurityPasswordField(ui::Rect frame) : ui::TextField(frame) { setSecureTextEntry(true); }

SecurityPasswordField::~SecurityPasswordField() = default;

std::shared_ptr<ui::Button> SecurityPasswordField::makeKey(ui::Rect frame, const std::string& title,
                                                            int tag, int leftCap) {
  auto key = std::make_shared<ui::Button>(frame);
  // The tag decides what keyClicked does with the key. Character keys share one tag and differ
  // only in their title, which is the very text they type.
  key->setTag(tag);
  key->setBackgroundImage(keyBackground(leftCap));
  key->setTitle(title);
  key->setTitleFont(ui::Font::system(16));
  key->setTitleColor(kKeyTitleColor);
  key->setTitleColor(kKeyTitleHighlightedColor, ui::kStateHighlighted);
  // The keypad lives as long as the field shows it; the field outlives it.
  key->addTarget(this, "keyClicked:", ui::kTouchUpInside,
                 [this](ui::Control& sender) { keyClicked(static_cast<ui::Button&>(sender)); });
  return key;
}

std::shared_ptr<ui::View> SecurityPasswordField::makeDigitStylePad(
    int tag, const std::vector<std::string>& titles, bool hidden) {
  auto pad = std::make_shared<ui::View>(kKeyAreaFrame);
  pad->setTag(tag);
  pad->setHidden(hidden);
  pad->setBackgroundColor(ui::Color::clear());
  for (std::size_t i = 0; i < titles.size(); ++i) {
    // Keys fill the rows from left to right: index 9 gives row 2, column 1, so x = 10 + 1 * 76 =
    // 86 and y = 12 + 2 * 51 = 114.
    const int row = static_cast<int>(i) / kPadKeysPerRow;
    const int column = static_cast<int>(i) % kPadKeysPerRow;
    ui::Rect frame{kPadLeft + column * (kPadKeyWidth + kPadGap),
                   kPadTop + row * (kPadKeyHeight + kPadGap), kPadKeyWidth, kPadKeyHeight};
    pad->addSubview(makeKey(frame, titles[i], kCharacterKeyTag, 14));
  }
  // The clear key covers columns 2 and 3 of the third row, so a pad has room for ten titles; an
  // eleventh would land underneath it.
  pad->addSubview(makeKey(kPadClearKeyFrame, "清除", kClearKeyTag, 14));
  return pad;
}

std::shared_ptr<ui::View> SecurityPasswordField::makeCharactersPad() {
  auto pad = std::make_shared<ui::View>(kKeyAreaFrame);
  pad->setTag(kCharactersPadTag);
  pad->setHidden(true);
  pad->setBackgroundColor(ui::Color::clear());
  // Places one row from its own left edge; in the first row the tenth key starts at 6 + 9 * 31 =
  // 285 and ends at 312, inside the 320 points.
  auto addRow = [&](std::string_view letters, double left, int row) {
    const auto titles = splitKeyTitles(letters);
    for (std::size_t i = 0; i < titles.size(); ++i) {
      ui::Rect frame{left + static_cast<double>(i) * (kLetterWidth + kLetterGap),
                     kLetterTop + row * (kLetterHeight + kLetterRowGap), kLetterWidth, kLetterHeight};
      pad->addSubview(makeKey(frame, titles[i], kCharacterKeyTag, 1));
    }
  };
  addRow("q,w,e,r,t,y,u,i,o,p", 6, 0);
  addRow("a,s,d,f,g,h,j,k,l", 20, 1);
  // Shift shows a picture instead of a title, so it is built here and not by makeKey. Its own tag
  // also keeps it out of the relettering in keyClicked.
  auto shift = std::make_shared<ui::Button>(kShiftKeyFrame);
  shift->setTag(kShiftKeyTag);
  shift->setBackgroundImage(keyBackground(1));
  shift->setImage(ui::Image::named("shift.png"));
  shift->setImage(ui::Image::named("shift_on.png"), ui::kStateSelected);
  shift->addTarget(this, "keyClicked:", ui::kTouchUpInside,
                   [this](ui::Control& sender) { keyClicked(static_cast<ui::Button&>(sender)); });
  pad->addSubview(shift);
  addRow("z,x,c,v,b,n,m", 52, 2);
  pad->addSubview(makeKey(kLetterClearKeyFrame, "清除", kClearKeyTag, 1));
  return pad;
}

std::shared_ptr<ui::View> SecurityPasswordField::makeSegmentBar() {
  auto bar = std::make_shared<ui::View>(kSegmentBarFrame);
  bar->setBackgroundColor(ui::Color::clear());
  auto background = std::make_shared<ui::ImageView>(ui::Rect{10, 0, 225, 41});
  background->setImage(ui::Image::named("kb_mode_bg.png"));
  bar->addSubview(background);
  // The separators stand where segments meet: 10 + 75 = 85 and 85 + 75 = 160.
  for (auto [x, tag] : {std::pair{85.0, kFirstSeparatorTag}, std::pair{160.0, kSecondSeparatorTag}}) {
    auto separator = std::make_shared<ui::ImageView>(ui::Rect{x, 0, 1, 41});
    separator->setImage(ui::Image::named("kb_mode_sep.png"));
    separator->setTag(tag);
    bar->addSubview(separator);
  }
  struct Segment {
    double x;
    const char* title;
    int tag;
    const char* selectedBackground;
  };
  const Segment segments[] = {{10, "数字", kNumbersSegmentTag, "segBtnBegin.png"},
                              {85, "字母", kCharactersSegmentTag, "segBtnMid.png"},
                              {160, "符号", kSignsSegmentTag, "segBtnEnd.png"}};
  for (const auto& s : segments) {
    auto button = std::make_shared<ui::Button>(ui::Rect{s.x, 0, 75, 41});
    button->setTag(s.tag);
    button->setTitle(s.title);
    button->setTitleFont(ui::Font::system(14));
    button->setTitleColor(kKeyTitleColor);
    button->setTitleColor(kKeyTitleHighlightedColor, ui::kStateHighlighted);
    button->setBackgroundImage(ui::Image::named(s.selectedBackground), ui::kStateSelected);
    button->addTarget(this, "changeSegment:", ui::kTouchUpInside, [this](ui::Control& sender) {
      changeSegment(static_cast<ui::Button&>(sender));
    });
    bar->addSubview(button);
  }
  // Added last, so it lies above the segment buttons and covers the chosen one. It starts over the
  // digit segment, matching the pad that is visible after a build, and has no action of its own;
  // changeSegment moves and retitles it.
  auto indicator = std::make_shared<ui::Button>(ui::Rect{10, 0, 75, 41});
  indicator->setTag(kSegmentIndicatorTag);
  indicator->setBackgroundImage(ui::Image::named("change.png"));
  indicator->setTitle("数字");
  indicator->setTitleColor(kKeyTitleHighlightedColor);
  indicator->setTitleFont(ui::Font::system(14));
  bar->addSubview(indicator);
  return bar;
}

// The rect is not used: the keypad has a fixed size whatever the field's own bounds are.
void SecurityPasswordField::drawRect(ui::Rect) {
  auto keypad = std::make_shared<ui::View>(kKeypadFrame);
  keypad->setBackgroundColor(ui::Color::withPattern(ui::Image::named("kb_bg.png")));
  auto returnSection = std::make_shared<ui::View>(kConfirmAreaFrame);
  auto btnSection = std::make_shared<ui::View>(kKeyAreaFrame);
  auto segSection = makeSegmentBar();
  for (const auto& section : {returnSection, btnSection}) section->setBackgroundColor(ui::Color::clear());

  auto confirm = std::make_shared<ui::Button>(ui::Rect{0, 0, 64, 41});
  confirm->setTag(kConfirmKeyTag);
  confirm->setBackgroundImage(ui::Image::named("enter_07.png"));
  confirm->setBackgroundImage(ui::Image::named("enter_feedback_07"), ui::kStateHighlighted);
  confirm->setTitle("确定");
  confirm->setTitleFont(ui::Font::system(14));
  confirm->setTitleColor(ui::Color::whiteColor());
  confirm->setTitleColor(ui::Color::blackColor(), ui::kStateHighlighted);
  confirm->addTarget(this, "keyClicked:", ui::kTouchUpInside,
                     [this](ui::Control& sender) { keyClicked(static_cast<ui::Button&>(sender)); });
  returnSection->addSubview(confirm);

  // Only this pad starts visible. The digits are shuffled before the keys are made, so position
  // and title change together and a key types what it shows.
  auto numbers = makeDigitStylePad(kNumbersPadTag, shuffledArray(splitKeyTitles("1,2,3,4,5,6,7,8,9,0")),
                                   false);
  // The comma separates the titles in these strings, so it cannot itself be a key here. The three
  // groups make ten signs, the most the pad can hold.
  std::vector<std::string> signs;
  for (std::string_view row : {"!,@,#,%", "^,&,*,(", "),?"}) {
    for (auto& sign : splitKeyTitles(row)) signs.push_back(std::move(sign));
  }
  auto symbols = makeDigitStylePad(kSignsPadTag, signs, true);
  auto letters = makeCharactersPad();
  btnSection->addSubview(numbers);
  btnSection->addSubview(letters);
  btnSection->addSubview(symbols);

  keypad->addSubview(returnSection);
  keypad->addSubview(btnSection);
  keypad->addSubview(segSection);

  // The members are replaced together once the build is complete, so the tap handlers find pads
  // and segment bar of the same keypad.
  keypad_ = keypad;
  btnSection_ = btnSection;
  returnSection_ = returnSection;
  segSection_ = segSection;
  numbersPad_ = numbers;
  charactersPad_ = letters;
  signsPad_ = symbols;
  setInputView(keypad);
}

void SecurityPasswordField::replaceText(std::string text) {
  setText(std::move(text));
  // Sent after the text is set, so a listener such as the strength meter of the password reset
  // screen reads the new value.
  sendActionsForControlEvents(ui::kEditingChanged);
}

void SecurityPasswordField::keyClicked(ui::Button& key) {
  switch (key.tag()) {
    case kClearKeyTag: {
      // With nothing to remove, the length minus one below would have no valid value; no change
      // event is sent either.
      if (text().empty()) return;
      replaceText(platform::text::utf16SubstringTo(text(), platform::text::utf16Length(text()) - 1));
      return;
    }
    case kConfirmKeyTag:
      resignFirstResponder();
      return;
    // Shift stays on until it is tapped again. It rewrites the titles of the letter keys, and
    // because a key types its title, the case of the input follows; the clear key has another tag
    // and keeps its label.
    case kShiftKeyTag: {
      key.setSelected(!key.isSelected());
      if (!charactersPad_) return;
      for (const auto& view : charactersPad_->subviews()) {
        auto letter = std::dynamic_pointer_cast<ui::Button>(view);
        if (letter && letter->tag() == kCharacterKeyTag)
          letter->setTitle(key.isSelected() ? platform::text::uppercase(letter->currentTitle())
                                            : platform::text::lowercase(letter->currentTitle()));
      }
      return;
    }
    // Any tag without a case above types its title, so a new special key needs its own case.
    default:
      replaceText(text() + key.currentTitle());
      return;
  }
}

void SecurityPasswordField::changeSegment(ui::Button& segment) {
  // Before the first draw there are no sections. Once both exist the three pads do too, since one
  // build sets them all, so the loop below needs no null check.
  if (!segSection_ || !btnSection_) return;
  for (int tag : {kNumbersSegmentTag, kCharactersSegmentTag, kSignsSegmentTag}) {
    if (auto button = std::dynamic_pointer_cast<ui::Button>(segSection_->viewWithTag(tag)))
      button->setSelected(false);
  }
  segment.setSelected(true);
  for (const auto& pad : {numbersPad_, charactersPad_, signsPad_}) pad->setHidden(true);
  // Segment and pad tags are exactly 100 apart: segment 202 shows pad 102. A new pad has to keep
  // this distance.
  if (auto pad = btnSection_->viewWithTag(segment.tag() - 100)) pad->setHidden(false);
  auto first = segSection_->viewWithTag(kFirstSeparatorTag);
  auto second = segSection_->viewWithTag(kSecondSeparatorTag);
  if (first && second) {
    first->setHidden(segment.tag() != kNumbersSegmentTag);
    second->setHidden(segment.tag() != kSignsSegmentTag);
  }
  if (auto indicator = std::dynamic_pointer_cast<ui::Button>(segSection_->viewWithTag(kSegmentIndicatorTag))) {
    ui::Rect frame = indicator->frame();
    frame.origin.x = segment.frame().origin.x;
    indicator->setFrame(frame);
    indicator->setTitle(segment.titleForState(ui::kStateNormal));
  }
}

bool SecurityPasswordField::becomeFirstResponder() {
  // The rebuild comes before the focus is taken, so the keypad that appears is already the new
  // one. A call while the field has the focus skips it, and the digits keep their places during
  // typing.
  if (!isFirstResponder()) drawRect(bounds());
  ui::TextField::becomeFirstResponder();
  // The flag lets the handler be added once; otherwise each new focus would add another.
  if (!resignsOnEndEditing_) {
    resignsOnEndEditing_ = true;
    addTarget(this, "resignFirstResponder", ui::kEditingDidEnd,
              [this](ui::Control&) { resignFirstResponder(); });
  }
  return true;
}

void SecurityPasswordField::didMoveToWindow() {
  ui::TextField::didMoveToWindow();
  // This also runs when the field leaves its window; no keypad is built then.
  if (window()) drawRect(bounds());
}

void registerSecurityPasswordFieldViewKind() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::registerViewKind("SecurityPasswordField",
                         [](const platform::Value&) { return std::make_shared<SecurityPasswordField>(); });
  });
}
