// The secure keypad as a person uses it: keys tapped on the keypad that
// shows while the field has the focus.
#include "account/signin/security_password_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/control.h"
#include "platform/ui/driver.h"
#include "tests/support/orin_test.h"
#include "tests/support/titled_screen.h"

namespace {

using Field = SecurityPasswordField;

// Every button of a keypad, depth first.
void collectButtons(const std::shared_ptr<ui::View>& view, std::vector<std::shared_ptr<ui::Button>>& out) {
  // Appends to the list without clearing it and takes hidden buttons too, so callers that want
  // visible keys have to filter.
  if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) out.push_back(button);
  for (const auto& sub : view->subviews()) collectButtons(sub, out);
}

std::vector<std::string> digitOrder(const Field& field) {
  std::vector<std::string> order;
  for (const auto& view : field.numbersPad()->subviews()) {
    auto key = std::dynamic_pointer_cast<ui::Button>(view);
    // The tag keeps the digit keys and drops the others on the pad, such as the clear key. The
    // order is that of the subviews, which stands for the place of each key.
    if (key && key->tag() == Field::kCharacterKeyTag) order.push_back(key->currentTitle());
  }
  return order;
}

// Puts one field on a shown window, so its keypad is already drawn when a test begins. Keys are
// reached by title through key(), and segments, shift and confirm by tag through tapTag().
class SecurityPasswordFieldTest : public OrinTest {
 protected:
  void SetUp() override {
    registerSecurityPasswordFieldViewKind();
    screen->view()->addSubview(field);
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    // Counts the change events, so a test can tell a key that altered the text from one that did
    // not.
    field->addTarget(this, "count", ui::kEditingChanged, [this](ui::Control&) { ++changes; });
    env.runUntilIdle();
  }

  // A key of the pad showing now, by its title.
  std::shared_ptr<ui::Button> key(const std::string& title) {
    std::vector<std::shared_ptr<ui::Button>> all;
    collectButtons(field->btnSection(), all);
    for (const auto& b : all) {
      // Visibility matters because the title "清除" is on all three pads; without this test a key of
      // a hidden pad could be returned.
      if (b->currentTitle() == title && b->isVisibleInTree()) return b;
    }
    ADD_FAILURE() << "no key " << title << " shows\n" << driver.screen();
    // Gives an unattached button and not null, so that a tap on a missing key ends in the recorded
    // failure and not in a crash.
    return std::make_shared<ui::Button>();
  }
  void tap(const std::string& title) { key(title)->simulateTap(); }
  void tapTag(int tag) {
    // Searches the whole keypad, so it suits tags that occur once. The clear key has the same tag
    // on all three pads and is therefore tapped by its title.
    auto view = std::dynamic_pointer_cast<ui::Control>(field->keypad()->viewWithTag(tag));
    ASSERT_TRUE(view) << tag;
    view->simulateTap();
  }

  std::shared_ptr<TitledScreen> screen = std::make_shared<TitledScreen>("登录密码");
  std::shared_ptr<Field> field = std::make_shared<Field>(ui::Rect{10, 80, 300, 40});
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  ui::Driver driver;
  int changes = 0;
};

TEST_F(SecurityPasswordFieldTest, AKeypadOfFiftyFiveButtonsInTheirPlaces) {
  ASSERT_TRUE(field->keypad()) << "drawn when it came on screen";
  EXPECT_EQ(field->inputView(), field->keypad());
  EXPECT_EQ(field->keypad()->frame(), (ui::Rect{0, 0, 320, 216}));
  EXPECT_EQ(field->keypad()->subviews(),
            (std::vector<std::shared_ptr<ui::View>>{field->returnSection(), field->btnSection(), field->segSection()}));
  EXPECT_EQ(field->returnSection()->frame(), (ui::Rect{250, 170, 70, 46}));
  EXPECT_EQ(field->btnSection()->frame(), (ui::Rect{0, 0, 320, 170}));
  EXPECT_EQ(field->segSection()->frame(), (ui::Rect{0, 170, 250, 41}));

  std::vector<std::shared_ptr<ui::Button>> buttons;
  collectButtons(field->keypad(), buttons);
  // Includes the buttons of the two hidden pads, since collectButtons does not look at visibility.
  EXPECT_EQ(buttons.size(), 55u);
  std::vector<std::string> digits = digitOrder(*field);
  // The digits are shuffled, so they are sorted before the comparison; this shows that each of the
  // ten is there exactly once.
  std::sort(digits.begin(), digits.end());
  EXPECT_EQ(digits, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));

  struct Place {
    const std::shared_ptr<ui::View>& pad;
    int tag;
    ui::Rect frame;
  } places[] = {
      {field->returnSection(), Field::kConfirmKeyTag, {0, 0, 64, 41}},
      {field->numbersPad(), Field::kClearKeyTag, {162, 114, 142, 41}},
      {field->signsPad(), Field::kClearKeyTag, {162, 114, 142, 41}},
      {field->charactersPad(), Field::kClearKeyTag, {269, 110, 44.5, 39}},
      {field->charactersPad(), Field::kShiftKeyTag, {6, 110, 42, 39}},
      {field->segSection(), Field::kNumbersSegmentTag, {10, 0, 75, 41}},
      {field->segSection(), Field::kCharactersSegmentTag, {85, 0, 75, 41}},
      {field->segSection(), Field::kSignsSegmentTag, {160, 0, 75, 41}},
      {field->segSection(), Field::kSegmentIndicatorTag, {10, 0, 75, 41}},
      {field->segSection(), Field::kFirstSeparatorTag, {85, 0, 1, 41}},
      {field->segSection(), Field::kSecondSeparatorTag, {160, 0, 1, 41}},
  };
  for (const auto& p : places) {
    // Looks inside the named pad and not the whole keypad, which is what keeps the three clear
    // keys apart. The frames are relative to that pad's parent view of the key.
    auto view = p.pad->viewWithTag(p.tag);
    ASSERT_TRUE(view) << p.tag;
    EXPECT_EQ(view->frame(), p.frame) << p.tag;
  }
  // Digits four to a row, 66 x 41, 10 apart from (10, 12); letters 27 x 39.
  EXPECT_EQ(key(digitOrder(*field)[5])->frame(), (ui::Rect{86, 63, 66, 41}));
  EXPECT_EQ(field->numbersPad()->tag(), Field::kNumbersPadTag);
  EXPECT_FALSE(field->numbersPad()->isHidden());
  EXPECT_TRUE(field->charactersPad()->isHidden());
  EXPECT_TRUE(field->signsPad()->isHidden());
}

TEST_F(SecurityPasswordFieldTest, EveryBuildShufflesTheDigitsAndEveryDigitReachesEveryPlace) {
  // Pairs of place and digit. Ten places times ten digits make 100 possible pairs, and a shuffle
  // that never moved some key would leave gaps.
  std::set<std::pair<std::size_t, std::string>> seen;
  std::set<std::vector<std::string>> orders;
  for (int build = 0; build < 1000; ++build) {
    // Drawing rebuilds the keypad, so calling it directly gives a new shuffle without going
    // through the focus.
    field->drawRect(field->bounds());
    auto order = digitOrder(*field);
    ASSERT_EQ(order.size(), 10u);
    orders.insert(order);
    for (std::size_t i = 0; i < order.size(); ++i) seen.insert({i, order[i]});
  }
  EXPECT_EQ(seen.size(), 100u) << "each of the ten digits at each of the ten places";
  // Ten digits have 3,628,800 orders, so 1000 independent draws should hardly ever repeat one. The
  // limit of 900 leaves ample room for chance yet fails if builds share their order.
  EXPECT_GT(orders.size(), 900u) << "builds draw their orders independently";
}

TEST_F(SecurityPasswordFieldTest, KeysTypeClearAndChangeCaseWithOneEventPerKey) {
  ASSERT_TRUE(field->becomeFirstResponder());
  // Kept for the last check of the test, which compares it with the keypad in use after all the
  // typing.
  auto digits = field->keypad();
  tapTag(Field::kCharactersSegmentTag);
  tap("a");
  tapTag(Field::kShiftKeyTag);
  EXPECT_EQ(key("B")->currentTitle(), "B") << "the letters show upper case";
  tap("B");
  EXPECT_EQ(field->text(), "aB");
  tapTag(Field::kShiftKeyTag);
  EXPECT_EQ(field->text(), "aB") << "shift changes the titles only";
  EXPECT_EQ(key("q")->currentTitle(), "q");
  // The two letters count; the change of segment and both shifts do not.
  EXPECT_EQ(changes, 2);

  tapTag(Field::kSignsSegmentTag);
  tap("&");
  EXPECT_EQ(field->text(), "aB&");
  tap("清除");
  EXPECT_EQ(field->text(), "aB") << "one character, also a symbol";
  // The symbol and its clearing add one event each to the 2 from before.
  EXPECT_EQ(changes, 4);

  tapTag(Field::kNumbersSegmentTag);
  tap("7");
  EXPECT_EQ(field->text(), "aB7");
  for (int i = 0; i < 3; ++i) tap("清除");
  EXPECT_EQ(field->text(), "");
  tap("清除");
  EXPECT_EQ(field->text(), "") << "nothing to clear";
  // From 4, the "7" makes 5 and three clearings make 8. The fourth clearing finds an empty field
  // and adds nothing.
  EXPECT_EQ(changes, 8) << "no event without a change";
  EXPECT_EQ(field->keypad(), digits) << "no rebuild while editing";
}

TEST_F(SecurityPasswordFieldTest, SegmentsShowTheirPadSeparatorsAndIndicatorWithoutReshuffling) {
  ASSERT_TRUE(field->becomeFirstResponder());
  const auto order = digitOrder(*field);
  // The first separator is expected with the digits, the second with the symbols, and neither with
  // the letters. The digits come last because they show at the start: by then the pads have
  // changed twice, so their row tests a real switch back.
  struct Case {
    int segment;
    const char* title;
    const std::shared_ptr<ui::View>& pad;
    bool first;
    bool second;
  } cases[] = {
      {Field::kCharactersSegmentTag, "字母", field->charactersPad(), false, false},
      {Field::kSignsSegmentTag, "符号", field->signsPad(), false, true},
      {Field::kNumbersSegmentTag, "数字", field->numbersPad(), true, false},
  };
  auto seg = field->segSection();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    tapTag(c.segment);
    for (const auto& pad : {field->numbersPad(), field->charactersPad(), field->signsPad()})
      EXPECT_EQ(pad->isHidden(), pad != c.pad);
    EXPECT_EQ(seg->viewWithTag(Field::kFirstSeparatorTag)->isHidden(), !c.first);
    EXPECT_EQ(seg->viewWithTag(Field::kSecondSeparatorTag)->isHidden(), !c.second);
    auto indicator = std::static_pointer_cast<ui::Button>(seg->viewWithTag(Field::kSegmentIndicatorTag));
    EXPECT_EQ(indicator->currentTitle(), c.title);
    // The indicator moves to the left edge of the chosen segment: x = 85 for letters, 160 for
    // symbols and 10 for digits.
    EXPECT_EQ(indicator->frame().x(), seg->viewWithTag(c.segment)->frame().x());
    for (int other : {Field::kNumbersSegmentTag, Field::kCharactersSegmentTag, Field::kSignsSegmentTag})
      EXPECT_EQ(std::static_pointer_cast<ui::Button>(seg->viewWithTag(other))->isSelected(), other == c.segment);
  }
  // Going through all three segments must not rebuild the digits, or the keys would change places
  // in the middle of a password.
  EXPECT_EQ(digitOrder(*field), order);
}

TEST_F(SecurityPasswordFieldTest, ConfirmEndsEditingAndTheNextFocusBuildsAnew) {
  ASSERT_TRUE(field->becomeFirstResponder());
  // The digits are shuffled, so the test taps whichever comes first and remembers what was typed.
  tap(digitOrder(*field)[0]);
  const std::string typed = field->text();
  // Holding the old keypad keeps its address in use, so the inequality below really means that a
  // new one was built.
  auto first = field->keypad();
  tapTag(Field::kConfirmKeyTag);
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(field->text(), typed);

  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_NE(field->keypad(), first) << "a new keypad";
  EXPECT_EQ(field->text(), typed) << "the text stays across builds";
  EXPECT_FALSE(field->charactersPad()->isVisibleInTree());
  // Searches the driver's text of the screen, which shows that the keypad is really up as a
  // keyboard and not merely assigned to the field.
  EXPECT_NE(driver.screen().find("keyboard:"), std::string::npos) << "the keypad is the field's keyboard";
}

}  // namespace
