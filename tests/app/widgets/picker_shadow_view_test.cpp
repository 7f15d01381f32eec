#include "app/widgets/picker_shadow_view.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/widgets/picker_panel_bar.h"
#include "platform/foundation/value.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/inspector.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"
#include "tests/support/orin_test.h"

namespace {

using platform::Value;

// A screen using list pickers only.
class PickerListScreen : public CustomPickerViewDelegate {
 public:
  // One object per wheel, mapping keys to row texts. The keys are chosen so that text order (10,
  // 2, 30) differs from number order (2, 10, 30).
  Value source = Value::array({Value{{"10", "10元"}, {"2", "2元"}, {"30", "30元"}}});
  // Unset means the screen expresses no wish about order, which is a different answer from false.
  std::optional<bool> increase;
  std::optional<std::string> title;
  // Indexed by wheel. A wheel beyond the end counts as having no preselection.
  std::vector<std::optional<std::string>> preselected;

  struct Done {
    std::vector<std::string> keys;
    Value values;
  };
  // Gains one entry per report, so its size shows both a missing and a repeated callback.
  std::vector<Done> done;
  int cancelled = 0;

  Value customPickerSourceArray(CustomPickerView&) override { return source; }
  void customPickerViewKeysValues(CustomPickerView&, const std::vector<std::string>& keys,
                                  const Value& values) override {
    done.push_back({keys, values});
  }
  void customPickerViewHide(CustomPickerView&) override { ++cancelled; }
  std::optional<std::string> customPickerViewTitle(CustomPickerView&) override { return title; }
  std::optional<bool> customPickerViewItemIsIncrease(CustomPickerView&) override {
    return increase;
  }
  std::optional<std::string> customPickerViewKeyInComponent(CustomPickerView&, int c) override {
    return static_cast<std::size_t>(c) < preselected.size() ? preselected[c] : std::nullopt;
  }
};

// A screen using date pickers only.
class PickerDateScreen : public DatePickerViewViewDelegate {
 public:
  // Unset leaves that end of the date range open.
  std::optional<platform::TimeInterval> minimum, maximum;
  std::vector<platform::TimeInterval> chosen;
  // Raw pointers, kept just to compare which panel was passed; they own nothing and are not
  // followed.
  std::vector<ui::Control*> hidden;

  void datePickerViewSelectedDate(DatePickerView&, platform::TimeInterval date) override {
    chosen.push_back(date);
  }
  std::optional<platform::TimeInterval> datePickerViewMinDate(DatePickerView&) override {
    return minimum;
  }
  std::optional<platform::TimeInterval> datePickerViewMaxDate(DatePickerView&) override {
    return maximum;
  }
  void datePickerViewHide(ui::Control& panel) override { hidden.push_back(&panel); }
};

// A screen with both kinds, keeping the cover as the screens do.
class PickerFormScreen : public PickerListScreen, public PickerDateScreen {};

// Reads one wheel from top to bottom in display order. A row without a title shows up as "?" and
// does not shorten the list.
std::vector<std::string> titles(CustomPickerView& panel, int component = 0) {
  std::vector<std::string> out;
  const auto& wheel = panel.dataPickerView();
  for (int r = 0; r < wheel->numberOfRowsInComponent(component); ++r) {
    out.push_back(wheel->titleForRow(r, component).value_or("?"));
  }
  return out;
}

class PickerShadowViewTest : public OrinTest {
 protected:
  std::shared_ptr<PickerShadowView> cover =
      std::make_shared<PickerShadowView>(ui::Rect{0, 0, 320, 568});

  // Opens a list panel through the usual steps. The delegate goes in before the type, because
  // setting the type builds the panel and its rows come from the delegate. Type 0 is the list
  // picker and animation type 1 brings the panel up from the bottom edge. The cover does not own
  // the delegate, so the caller must keep the screen alive.
  template <class Screen>
  std::shared_ptr<CustomPickerView> openList(const std::shared_ptr<Screen>& screen) {
    cover->setDelegate(screen);
    cover->setPickerType(0);
    cover->setAnimationType(1);
    cover->showContentView(true);
    return cover->customPickerView();
  }
};

TEST_F(PickerShadowViewTest, KeysAreOrderedByTheirNumbers) {
  struct Case {
    std::optional<bool> increase;
    std::vector<std::string> shown;
  } cases[] = {
      {std::nullopt, {"2元", "10元", "30元"}},
      {true, {"2元", "10元", "30元"}},
      {false, {"30元", "10元", "2元"}},
  };
  for (const auto& c : cases) {
    auto screen = std::make_shared<PickerListScreen>();
    screen->increase = c.increase;
    auto panel = openList(screen);
    ASSERT_TRUE(panel);
    EXPECT_EQ(titles(*panel), c.shown);
  }
}

TEST_F(PickerShadowViewTest, DoneReportsTheChosenKeysAndValues) {
  // A preselection that matches no key, or is empty, falls back to the first row after sorting,
  // which is key "2", and not to the first entry in the source.
  struct Case {
    const char* name;
    std::optional<std::string> preselected;
    int spinTo;  // -1: the wheel is not touched
    std::string key, value;
  } cases[] = {
      {"preselected", "10", -1, "10", "10元"},
      {"unknown preselection", "20", -1, "2", "2元"},
      {"empty preselection", "", -1, "2", "2元"},
      {"none", std::nullopt, -1, "2", "2元"},
      {"spun", "10", 2, "30", "30元"},
  };
  for (const auto& c : cases) {
    auto screen = std::make_shared<PickerListScreen>();
    screen->preselected = {c.preselected};
    auto panel = openList(screen);
    if (c.spinTo >= 0) {
      ASSERT_TRUE(panel->dataPickerView()->spinTo(c.spinTo, 0));
    }
    // In the sorted order 2, 10, 30 the key "10" sits in row 1. For a spun wheel the row is spinTo
    // itself: row 2 gives key "30" although "10" was preselected.
    EXPECT_EQ(panel->dataPickerView()->selectedRowInComponent(0),
              c.spinTo >= 0 ? c.spinTo : (c.key == "10" ? 1 : 0))
        << c.name;
    ASSERT_TRUE(panel->navigationBar()->tapItem("Done")) << c.name;
    ASSERT_EQ(screen->done.size(), 1u) << c.name;
    EXPECT_EQ(screen->done[0].keys, std::vector<std::string>{c.key}) << c.name;
    EXPECT_EQ(screen->done[0].values, Value::array({c.value})) << c.name;
    // The panel does not hide itself.
    EXPECT_EQ(cover->alpha(), 1) << c.name;
  }
}

TEST_F(PickerShadowViewTest, SeveralWheelsAndDictionaryValues) {
  auto screen = std::make_shared<PickerListScreen>();
  // A row value may be an object. The wheel shows its "name", while Done hands back the whole
  // object, including "code".
  const Value beijing = {{"name", "北京"}, {"code", "110000"}};
  const Value shanghai = {{"name", "上海"}, {"code", "310000"}};
  screen->source = Value::array(
      {Value{{"2", beijing}, {"1", shanghai}}, Value{{"5", "五星"}, {"3", "三星"}, {"4", "四星"}}});
  // The first wheel has no preselection and starts at row 0, key "1"; the second starts at key
  // "4", which is row 1 of 3, 4, 5.
  screen->preselected = {std::nullopt, std::string("4")};
  auto panel = openList(screen);
  EXPECT_EQ(titles(*panel, 0), (std::vector<std::string>{"上海", "北京"}));
  EXPECT_EQ(titles(*panel, 1), (std::vector<std::string>{"三星", "四星", "五星"}));
  const std::string shown = ui::inspectView(*panel->dataPickerView());
  // Just the first line of the inspection is compared, with its line break: it gives the selected
  // row of each wheel.
  EXPECT_EQ(shown.substr(0, shown.find('\n') + 1), "picker \"上海\" | \"四星\"\n");

  // Moves the first wheel to row 1, key "2". The second wheel was not touched and must still
  // report "4".
  ASSERT_TRUE(panel->dataPickerView()->spinTo(1, 0));
  panel->rightItemAction();
  ASSERT_EQ(screen->done.size(), 1u);
  EXPECT_EQ(screen->done[0].keys, (std::vector<std::string>{"2", "4"}));
  EXPECT_EQ(screen->done[0].values, Value::array({beijing, "四星"}));
}

TEST_F(PickerShadowViewTest, DoneOnAnEmptyWheelReportsNothing) {
  auto screen = std::make_shared<PickerListScreen>();
  // The second wheel has no rows and so no choice. One such wheel holds back the whole report,
  // even though the first wheel has a valid row.
  screen->source = Value::array({Value{{"1", "一"}}, Value::object()});
  auto panel = openList(screen);
  panel->rightItemAction();
  EXPECT_TRUE(screen->done.empty());
}

TEST_F(PickerShadowViewTest, TitleAndCancel) {
  auto screen = std::make_shared<PickerListScreen>();
  screen->title = "选择金额";
  auto panel = openList(screen);
  // The panel rests on the bottom edge of the cover: 568 - 260 = 308. Its 260 points are the 44 of
  // the bar plus the 216 of the wheel.
  EXPECT_EQ(panel->frame(), (ui::Rect{0, 308, 320, 260}));
  EXPECT_EQ(panel->dataPickerView()->frame(), (ui::Rect{0, 44, 320, 216}));
  EXPECT_TRUE(panel->dataPickerView()->showsSelectionIndicator());
  EXPECT_EQ(ui::inspectView(*panel->navigationBar()),
            "label \"选择金额\"\nbutton \"Cancel\"\nbutton \"Done\"\n");
  // The Cancel item is installed 10 points further left.
  EXPECT_EQ(panel->titleItem().leftBarButtonItem()->imageInsets(), (ui::EdgeInsets{0, -10, 0, 0}));
  ASSERT_TRUE(panel->navigationBar()->tapItem("Cancel"));
  EXPECT_EQ(screen->cancelled, 1);
  // Cancel and Done are separate callbacks; cancelling must not also report a choice.
  EXPECT_TRUE(screen->done.empty());
}

TEST_F(PickerShadowViewTest, ThePanelSlidesOnATallCover) {
  // The record is shared by the process, so it is emptied here to make the count of five below
  // cover this test's steps alone.
  ui::Animations::clear();
  auto screen = std::make_shared<PickerListScreen>();
  cover->setDelegate(screen);
  cover->setPickerType(0);
  auto panel = cover->customPickerView();
  EXPECT_EQ(panel->superview(), cover);
  EXPECT_EQ(cover->contentView(), panel);
  // Before it is first shown, the panel waits just below the cover, with its top at the cover's
  // height of 568.
  EXPECT_EQ(cover->contentFrame(), (ui::Rect{0, 568, 320, 260}));

  // Type 1 moves between 308 and 568, below the cover. Type 0 moves between 0 and -260, the
  // panel's height above the top. Type 5 shows the panel at 0, like type 0. The cover's alpha
  // follows showing and hiding, whatever the type.
  struct Step {
    long type;
    bool show;
    double y, alpha;
  } steps[] = {
      {1, true, 308, 1}, {1, false, 568, 0}, {0, true, 0, 1}, {0, false, -260, 0}, {5, true, 0, 1},
  };
  for (const auto& s : steps) {
    cover->setAnimationType(s.type);
    cover->showContentView(s.show);
    // The frame has its final value as soon as the call returns; the clock has not moved yet.
    EXPECT_EQ(panel->frame().y(), s.y) << s.type << s.show;
    EXPECT_EQ(cover->alpha(), s.alpha) << s.type << s.show;
  }
  const auto recorded = ui::Animations::recorded();
  ASSERT_EQ(recorded.size(), 5u);
  for (const auto& r : recorded) EXPECT_EQ(r.duration, 0.3);
  // The animations started above are let run, and after their 0.3 seconds none may be left
  // waiting.
  env.runUntilIdle();
  env.advance(0.3);
  EXPECT_EQ(ui::Animations::pending(), 0u);
}

TEST_F(PickerShadowViewTest, StartPositionsAndTheCoversLook) {
  auto plain = std::make_shared<BaseCoverView>(ui::Rect{0, 0, 320, 480});
  EXPECT_EQ(plain->backgroundColor(), ui::Color::rgba(100 / 255.0, 100 / 255.0, 100 / 255.0, 0.65));
  EXPECT_EQ(plain->alpha(), 1);
  // The panel starts at y 100, a position none of the animation types below produces, so a panel
  // that was not moved is noticed.
  auto panel = std::make_shared<ui::View>(ui::Rect{10, 100, 300, 200});
  plain->addSubview(panel);
  plain->setContentView(panel);
  // Type 1 places the panel at the cover's height, 480; type 0 at minus its own height, -200; type
  // 2 at 0. Its x and size stay as they were.
  const struct {
    long type;
    double y;
  } cases[] = {{1, 480}, {0, -200}, {2, 0}};
  for (const auto& c : cases) {
    plain->setAnimationType(c.type);
    EXPECT_EQ(panel->frame(), (ui::Rect{10, c.y, 300, 200})) << c.type;
  }
  // Holding the same view again keeps the first frame.
  plain->setContentView(panel);
  // The last type left the panel at y 0, so the 100 here shows that the remembered frame was not
  // read again from the moved panel.
  EXPECT_EQ(plain->contentFrame(), (ui::Rect{10, 100, 300, 200}));

  // The panel moved to a position of the caller's, over 0.3 s.
  ui::Animations::clear();
  // A half-faded cover makes it visible if moving the panel also changed the alpha.
  plain->setAlpha(0.5);
  plain->setContentViewPositionY(150);
  EXPECT_EQ(panel->frame(), (ui::Rect{10, 150, 300, 200}));
  EXPECT_EQ(plain->alpha(), 0.5);
  ASSERT_EQ(ui::Animations::recorded().size(), 1u);
  EXPECT_EQ(ui::Animations::recorded()[0].duration, 0.3);
  auto empty = std::make_shared<BaseCoverView>(ui::Rect{0, 0, 320, 480});
  empty->setContentViewPositionY(150);  // no panel: nothing
  // Still the one animation from the first cover: without a panel none is even started.
  EXPECT_EQ(ui::Animations::recorded().size(), 1u);
}

TEST_F(PickerShadowViewTest, ShowingEndsEditingInsideTheCover) {
  auto field = std::make_shared<ui::TextField>(ui::Rect{0, 0, 100, 30});
  cover->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  // No picker type is set, so the cover has no panel yet. Editing must end all the same, or the
  // keyboard would stay up.
  cover->showContentView(true);
  EXPECT_FALSE(field->isFirstResponder());
}

// Decides who hears about a tap beside the panel. A delegate that handles date pickers is told
// through the date callback, even when the panel on show is a list. A delegate for lists alone
// gets no cancel call. The cover hides in all three cases.
TEST_F(PickerShadowViewTest, TouchingTheDimmedAreaHides) {
  struct Case {
    const char* name;
    long type;
    bool dateProtocol;
  } cases[] = {{"date panel", 1, true},
               {"list panel, list screen", 0, false},
               {"list panel, screen with both", 0, true}};
  for (const auto& c : cases) {
    // A new cover per case, so that no panel or delegate is carried over from the case before.
    cover = std::make_shared<PickerShadowView>(ui::Rect{0, 0, 320, 568});
    auto list = std::make_shared<PickerListScreen>();
    auto both = std::make_shared<PickerFormScreen>();
    if (c.dateProtocol)
      cover->setDelegate(both);
    else
      cover->setDelegate(list);
    cover->setPickerType(c.type);
    cover->setAnimationType(1);
    cover->showContentView(true);
    ASSERT_TRUE(cover->simulateTap()) << c.name;
    EXPECT_EQ(cover->alpha(), 0) << c.name;
    // Hiding with animation type 1 puts the panel back below the cover, at y 568.
    EXPECT_EQ(cover->contentView()->frame().y(), 568) << c.name;
    if (c.dateProtocol) {
      ASSERT_EQ(both->hidden.size(), 1u) << c.name;
      // The panel is passed by identity, so the delegate can tell which one was dismissed.
      EXPECT_EQ(both->hidden[0], cover->contentView().get()) << c.name;
      // The screen also implements the list callbacks, so a tap reported through both routes would
      // be counted here.
      EXPECT_EQ(both->cancelled, 0) << c.name;
    } else {
      EXPECT_EQ(list->cancelled, 0) << c.name;
    }
  }
}

TEST_F(PickerShadowViewTest, DatePanels) {
  // One day ahead of the test clock, in seconds.
  const platform::TimeInterval tomorrow = env.now() + 86400;
  auto screen = std::make_shared<PickerDateScreen>();
  screen->minimum = tomorrow;
  cover->setDelegate(screen);
  cover->setPickerType(1);
  auto panel = cover->datePickerView();
  ASSERT_TRUE(panel);
  // The list and date accessors exclude each other: a date type leaves the list one empty.
  EXPECT_FALSE(cover->customPickerView());
  EXPECT_EQ(panel->frame(), (ui::Rect{0, 568, 320, 260}));
  const auto& wheel = panel->datePickerView_();
  EXPECT_EQ(wheel->frame(), (ui::Rect{0, 44, 320, 216}));
  EXPECT_EQ(wheel->datePickerMode(), ui::DatePickerMode::Date);
  EXPECT_EQ(wheel->minimumDate(), tomorrow);
  // The delegate gave no maximum, and the wheel keeps it unset instead of filling in a default.
  EXPECT_FALSE(wheel->maximumDate());
  EXPECT_EQ(ui::inspectView(*panel->navigationBar()),
            "label \"时间\"\nbutton \"Cancel\"\nbutton \"Done\"\n");
  // The plain left item: no inset.
  EXPECT_EQ(panel->titleItem().leftBarButtonItem()->imageInsets(), (ui::EdgeInsets{}));

  // No earlier date can be chosen.
  wheel->spinTo(env.now() - 86400 * 3);
  ASSERT_TRUE(panel->navigationBar()->tapItem("Done"));
  // Three days ago lies before the minimum, so the wheel stops at tomorrow and Done reports that
  // date.
  EXPECT_EQ(screen->chosen, std::vector<platform::TimeInterval>{tomorrow});
  ASSERT_TRUE(panel->navigationBar()->tapItem("Cancel"));
  // Unlike the list panel's Cancel, this one passes the panel itself to the delegate.
  EXPECT_EQ(screen->hidden, std::vector<ui::Control*>{panel.get()});

  // Changing the type builds a new panel. The test still holds the old one, which is why its
  // superview can be checked afterwards.
  cover->setPickerType(2);
  EXPECT_EQ(cover->datePickerView()->datePickerView_()->datePickerMode(),
            ui::DatePickerMode::DateAndTime);
  // The previous panel went with it.
  EXPECT_FALSE(panel->superview());
  EXPECT_EQ(cover->subviews().size(), 1u);
}

TEST_F(PickerShadowViewTest, OtherTypesBuildNothing) {
  auto screen = std::make_shared<PickerFormScreen>();
  cover->setDelegate(screen);
  cover->setPickerType(0);
  auto panel = cover->contentView();
  // An unknown type is stored and can be read back, but the panel already built stays in place,
  // with no second one added.
  cover->setPickerType(7);
  EXPECT_EQ(cover->pickerType(), 7);
  EXPECT_EQ(cover->contentView(), panel);
  EXPECT_EQ(cover->subviews().size(), 1u);
}

TEST_F(PickerShadowViewTest, DelegatesAreNotOwned) {
  auto screen = std::make_shared<PickerListScreen>();
  auto panel = openList(screen);
  // Drops the last owner, so the cover's link to the delegate must become empty instead of keeping
  // the screen alive.
  screen.reset();
  EXPECT_FALSE(cover->listDelegate());
  panel->rightItemAction();  // nobody to tell; nothing happens
  // The tap is still handled, because hiding does not depend on having a delegate.
  EXPECT_TRUE(cover->simulateTap());
}

// Runs the whole path inside a window, with the driver finding the buttons by their visible text,
// where the other tests call the panel directly.
TEST_F(PickerShadowViewTest, APersonPicksOnAScreen) {
  auto window = std::make_shared<ui::Window>();
  auto screen = std::make_shared<ui::ViewController>();
  window->setRootViewController(screen);
  window->makeKeyAndVisible();
  auto form = std::make_shared<PickerFormScreen>();
  cover = std::make_shared<PickerShadowView>(screen->view()->bounds());
  screen->view()->addSubview(cover);
  openList(form);

  ui::Driver driver;
  EXPECT_NE(driver.screen().find("picker \"2元\""), std::string::npos) << driver.screen();
  // Row 2 of the sorted rows 2, 10, 30 is key "30".
  cover->customPickerView()->dataPickerView()->spinTo(2, 0);
  driver.tap("Done");
  ASSERT_EQ(form->done.size(), 1u);
  EXPECT_EQ(form->done[0].keys, std::vector<std::string>{"30"});
  // Possible after Done because Done leaves the panel on screen; closing it is left to the
  // delegate.
  driver.tap("Cancel");
  EXPECT_EQ(form->cancelled, 1);
}

}  // namespace
