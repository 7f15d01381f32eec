/*
 * Drives the standard controls from both sides: through their setters, as code does, and through
 * their tap, spin and typing methods, as a person does. The main rule checked is that setters
 * change the state silently and that a person's action sends an event, and then only if the value
 * moved. `watch` collects those events in `seen`, while the search bar and picker tests use
 * recording delegates instead. Many tests also compare the text `inspectView` prints, which shows
 * the state as a reader of the screen would get it.
 */
#include "platform/ui/controls.h"

#include <gtest/gtest.h>

#include "platform/foundation/date_format.h"
#include "platform/ui/image.h"
#include "platform/ui/inspector.h"
#include "platform/ui/label.h"
#include "tests/support/orin_test.h"

using namespace ui;

namespace {

class ControlsTest : public OrinTest {
 protected:
  // Counts the control's value-changed events and keeps what the control
  // showed at each.
  template <class C, class Read>
  void watch(const std::shared_ptr<C>& control, Read read) {
    // The handler receives a plain `Control&`. The cast down to `C` holds because this handler is
    // registered on that one control.
    control->addTarget(this, "valueChanged", kValueChanged,
                       [this, read](Control& c) { seen.push_back(read(static_cast<C&>(c))); });
  }
  // Values read inside the handlers, in the order of the events. Other types are turned into
  // doubles by the `read` function so that one list serves the different controls.
  std::vector<double> seen;
};

TEST_F(ControlsTest, SwitchTogglesWithAnEventButNotInCode) {
  auto sw = std::make_shared<Switch>();
  watch(sw, [](Switch& s) { return s.isOn() ? 1.0 : 0.0; });

  sw->setOn(true, true);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(inspectView(*sw), "switch on\n");

  EXPECT_TRUE(sw->simulateTap());
  // The switch was turned on in code without an entry, so the single 0 comes from the tap that
  // turned it off.
  EXPECT_EQ(seen, (std::vector<double>{0}));
  EXPECT_EQ(inspectView(*sw), "switch off\n");

  sw->setEnabled(false);
  // A disabled switch refuses the toggle: it returns false, keeps its state and sends nothing.
  EXPECT_FALSE(sw->toggle());
  EXPECT_FALSE(sw->isOn());
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(inspectView(*sw), "switch off (disabled)\n");
}

TEST_F(ControlsTest, SliderClampsAndSendsOnlyWhenTheThumbMoves) {
  auto slider = std::make_shared<Slider>();
  slider->setMaximumValue(10);
  watch(slider, [](Slider& s) { return s.value(); });

  slider->setValue(42);
  EXPECT_EQ(slider->value(), 10);
  EXPECT_TRUE(seen.empty());

  EXPECT_TRUE(slider->slideTo(2.5));
  // The result tells that the slide was accepted, not that the value changed, so it is true here
  // as well.
  EXPECT_TRUE(slider->slideTo(2.5));  // no movement, no event
  EXPECT_TRUE(slider->slideTo(-3));
  // -3 is clamped to the default minimum 0, which still counts as a move from 2.5.
  EXPECT_EQ(seen, (std::vector<double>{2.5, 0}));

  // Raising the minimum above the current value pulls the value along, from 0 to 5.
  slider->setMinimumValue(5);
  EXPECT_EQ(slider->value(), 5);
  slider->setValue(5.5);
  EXPECT_EQ(inspectView(*slider), "slider 5.5\n");
}

TEST_F(ControlsTest, StepperStepsWithinItsRange) {
  auto stepper = std::make_shared<Stepper>();
  stepper->setMaximumValue(3);
  stepper->setStepValue(2);
  watch(stepper, [](Stepper& s) { return s.value(); });

  EXPECT_TRUE(stepper->increment());
  EXPECT_TRUE(stepper->increment());  // 4 is past the maximum: stops at 3
  EXPECT_FALSE(stepper->increment());
  EXPECT_TRUE(stepper->decrement());
  // The steps go 0 to 2, then 4 cut to 3, then 3 - 2 = 1. The refused step at the maximum leaves
  // no entry.
  EXPECT_EQ(seen, (std::vector<double>{2, 3, 1}));
  // 1 - 2 would be -1, so the value stops at the minimum 0. Reaching the limit by a shortened step
  // still counts as success, and the next attempt is the one that fails.
  EXPECT_TRUE(stepper->decrement());
  EXPECT_FALSE(stepper->decrement());
  EXPECT_EQ(stepper->value(), 0);
  EXPECT_EQ(inspectView(*stepper), "stepper 0\n");
}

TEST_F(ControlsTest, SegmentedControlSelectsTheTappedSegment) {
  auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"全部", "收入", "支出"});
  watch(seg, [](SegmentedControl& s) { return double(s.selectedSegmentIndex()); });
  EXPECT_EQ(seg->selectedSegmentIndex(), SegmentedControl::kNoSegment);

  seg->setSelectedSegmentIndex(0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(inspectView(*seg), "segments [全部] 收入 支出\n");

  EXPECT_TRUE(seg->tapSegment(2));
  EXPECT_TRUE(seg->tapSegment(2));  // already selected: no event
  // Valid indexes are 0 to 2, so 3 is refused and the selection stays.
  EXPECT_FALSE(seg->tapSegment(3));
  EXPECT_EQ(seen, (std::vector<double>{2}));
  EXPECT_EQ(inspectView(*seg), "segments 全部 收入 [支出]\n");

  // Selection follows the segment through inserts and removals.
  seg->insertSegmentWithTitle("转账", 0);
  // The new segment goes in ahead of the selected one, so index 2 becomes 3. Removing another one
  // ahead of it then brings it back to 2, with the same title selected throughout.
  EXPECT_EQ(seg->selectedSegmentIndex(), 3);
  seg->removeSegmentAtIndex(1);
  EXPECT_EQ(seg->selectedSegmentIndex(), 2);
  EXPECT_EQ(seg->titleForSegmentAtIndex(2), "支出");
  // Removing the selected segment itself clears the selection; no neighbour takes it over.
  seg->removeSegmentAtIndex(2);
  EXPECT_EQ(seg->selectedSegmentIndex(), SegmentedControl::kNoSegment);
  // Two titles are left, so index 1 puts the picture between them. It prints as the word `image`
  // because it has no title.
  seg->insertSegmentWithImage(Image::solidColor(Color::blackColor(), {10, 10}), 1);
  EXPECT_EQ(inspectView(*seg), "segments 转账 image 收入\n");
}

TEST_F(ControlsTest, MomentarySegmentsSendEveryTapAndKeepNoSelection) {
  auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"上一页", "下一页"});
  seg->setMomentary(true);
  watch(seg, [](SegmentedControl& s) { return double(s.selectedSegmentIndex()); });

  EXPECT_TRUE(seg->tapSegment(1));
  EXPECT_TRUE(seg->tapSegment(1));
  // During the event the handler can read the tapped index, 1. The selection is gone again by the
  // time the tap returns, which is why the second tap on the same segment counts as new.
  EXPECT_EQ(seen, (std::vector<double>{1, 1}));
  EXPECT_EQ(seg->selectedSegmentIndex(), SegmentedControl::kNoSegment);
  EXPECT_EQ(inspectView(*seg), "segments 上一页 下一页\n");
}

TEST_F(ControlsTest, PageControlMovesByTheTappedHalf) {
  auto pages = std::make_shared<PageControl>();
  pages->setNumberOfPages(3);
  watch(pages, [](PageControl& p) { return double(p.currentPage()); });

  // The first page is current, so there is nothing to the left: the tap returns false and sends no
  // event.
  EXPECT_FALSE(pages->tapLeftHalf());
  EXPECT_TRUE(pages->tapRightHalf());
  // A plain tap moves forward here, from page 1 to page 2, just as a tap on the right half does.
  EXPECT_TRUE(pages->simulateTap());
  EXPECT_FALSE(pages->tapRightHalf());
  EXPECT_TRUE(pages->tapLeftHalf());
  EXPECT_EQ(seen, (std::vector<double>{1, 2, 1}));
  EXPECT_EQ(inspectView(*pages), "pages ○●○\n");

  // With a single page left, the current page 1 is out of range and falls back to 0.
  pages->setNumberOfPages(1);
  EXPECT_EQ(pages->currentPage(), 0);
  EXPECT_EQ(inspectView(*pages), "pages ●\n");
  pages->setHidesForSinglePage(true);
  EXPECT_EQ(inspectView(*pages), "");
}

TEST_F(ControlsTest, ActivityIndicatorShowsWhileSpinning) {
  auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  // A new indicator is not spinning and hides while stopped, so it starts out hidden.
  EXPECT_TRUE(spinner->isHidden());
  spinner->startAnimating();
  EXPECT_TRUE(spinner->isAnimating());
  EXPECT_FALSE(spinner->isHidden());
  EXPECT_EQ(inspectView(*spinner), "spinner\n");
  spinner->stopAnimating();
  EXPECT_TRUE(spinner->isHidden());

  // The setting acts at once on an indicator that has already stopped, without another start and
  // stop.
  spinner->setHidesWhenStopped(false);
  EXPECT_FALSE(spinner->isHidden());
  EXPECT_EQ(inspectView(*spinner), "");  // a still indicator says nothing
}

TEST_F(ControlsTest, ToolbarTapsItsItemsByLabel) {
  int done = 0;
  auto toolbar = std::make_shared<Toolbar>();
  auto cancel = BarButtonItem::withTitle("取消", BarButtonItemStyle::Bordered, "cancel",
                                         [](BarButtonItem&) {});
  cancel->setEnabled(false);
  toolbar->setItems({cancel, BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace),
                     BarButtonItem::withTitle("完成", BarButtonItemStyle::Done, "done",
                                              [&](BarButtonItem&) { ++done; })});

  // The flexible space takes part in the layout but leaves no trace in the printed line.
  EXPECT_EQ(inspectView(*toolbar), "toolbar [取消 (disabled)] [完成]\n");
  EXPECT_TRUE(toolbar->tapItem("完成"));
  EXPECT_EQ(done, 1);
  // A disabled item and an unknown label give the same answer, false.
  EXPECT_FALSE(toolbar->tapItem("取消"));
  EXPECT_FALSE(toolbar->tapItem("保存"));
}

TEST_F(ControlsTest, ToolbarBackgroundPicturesByPositionWithAnyAsFallback) {
  auto toolbar = std::make_shared<Toolbar>();
  auto bottom = Image::solidColor(Color::whiteColor(), {1, 1});
  auto any = Image::solidColor(Color::blackColor(), {1, 1});
  toolbar->setBackgroundImage(bottom, BarPosition::Bottom, BarMetrics::Default);
  EXPECT_EQ(toolbar->backgroundImage(BarPosition::Bottom, BarMetrics::Default), bottom);
  EXPECT_EQ(toolbar->backgroundImage(BarPosition::Top, BarMetrics::Default), nullptr);
  // The search falls back from a position to `Any`, but a picture set for the default metrics does
  // not stand in for other metrics.
  EXPECT_EQ(toolbar->backgroundImage(BarPosition::Bottom, BarMetrics::LandscapePhone), nullptr);
  toolbar->setBackgroundImage(any, BarPosition::Any, BarMetrics::Default);
  EXPECT_EQ(toolbar->backgroundImage(BarPosition::Top, BarMetrics::Default), any);
  EXPECT_EQ(toolbar->backgroundImage(BarPosition::Bottom, BarMetrics::Default), bottom);
  // A null picture removes the entry for that position, so the lookup reaches the `Any` picture
  // again.
  toolbar->setBackgroundImage(nullptr, BarPosition::Bottom, BarMetrics::Default);
  EXPECT_EQ(toolbar->backgroundImage(BarPosition::Bottom, BarMetrics::Default), any);
}

// Search bar.

class SearchRecorder : public SearchBarDelegate {
 public:
  // One line per delegate call, in order, so that a test can compare the whole conversation at
  // once.
  std::vector<std::string> calls;
  // The answer given when the bar asks whether editing may begin.
  bool allowBegin = true;
  bool digitsOnly = false;

  bool searchBarShouldBeginEditing(SearchBar&) override {
    calls.push_back("shouldBegin");
    return allowBegin;
  }
  void searchBarTextDidBeginEditing(SearchBar&) override { calls.push_back("didBegin"); }
  void searchBarTextDidEndEditing(SearchBar&) override { calls.push_back("didEnd"); }
  void searchBarTextDidChange(SearchBar&, const std::string& text) override {
    calls.push_back("change " + text);
  }
  bool searchBarShouldChangeTextInRange(SearchBar&, Range r, const std::string& text) override {
    // Written as location, length and replacement, so `should 1,0 a` is an insertion of "a" at 1
    // and `should 1,2 ` with nothing after it is a deletion of two units.
    calls.push_back("should " + std::to_string(r.location) + "," + std::to_string(r.length) + " " +
                    text);
    // An empty replacement is a deletion and passes even in digits-only mode. Looking at the first
    // character is enough because the bar offers typed text one character at a time.
    return !digitsOnly || text.empty() || (text[0] >= '0' && text[0] <= '9');
  }
  void searchBarSearchButtonClicked(SearchBar&) override { calls.push_back("search"); }
  void searchBarCancelButtonClicked(SearchBar&) override { calls.push_back("cancel"); }
};

class SearchBarTest : public OrinTest {
 protected:
  std::shared_ptr<SearchBar> bar = std::make_shared<SearchBar>();
  std::shared_ptr<SearchRecorder> d = std::make_shared<SearchRecorder>();
  void SetUp() override { bar->setDelegate(d); }
};

TEST_F(SearchBarTest, TypingBeginsEditingAndOffersEachCharacter) {
  d->digitsOnly = true;
  // The result counts the characters that were accepted: "1" and "2", but not the refused "a".
  EXPECT_EQ(bar->typeText("1a2"), 2u);
  EXPECT_TRUE(bar->isEditing());
  EXPECT_TRUE(bar->isFirstResponder());
  EXPECT_EQ(bar->text(), "12");
  // The refused "a" has no `change` entry, and "2" is then offered at 1 instead of 2 because the
  // text is still one character long.
  EXPECT_EQ(d->calls,
            (std::vector<std::string>{"shouldBegin", "didBegin", "should 0,0 1", "change 1",
                                      "should 1,0 a", "should 1,0 2", "change 12"}));
}

TEST_F(SearchBarTest, DeletionOffersTheLastCharacterInUtf16Units) {
  // The second character lies outside the basic plane and takes two UTF-16 units, while the first
  // takes one. The deletions are therefore offered as 1,2 and then 0,1.
  bar->setText("北𝄞");
  ASSERT_TRUE(bar->becomeFirstResponder());
  // Becoming first responder has already logged the start of editing, which is not what this test
  // compares.
  d->calls.clear();
  EXPECT_TRUE(bar->deleteBackward());
  EXPECT_TRUE(bar->deleteBackward());
  EXPECT_FALSE(bar->deleteBackward());
  EXPECT_EQ(d->calls,
            (std::vector<std::string>{"should 1,2 ", "change 北", "should 0,1 ", "change "}));
}

TEST_F(SearchBarTest, RefusedBeginningTypesNothing) {
  d->allowBegin = false;
  EXPECT_EQ(bar->typeText("abc"), 0u);
  EXPECT_FALSE(bar->isEditing());
  EXPECT_FALSE(bar->tapSearch());  // no keyboard, no search key
  EXPECT_EQ(d->calls, (std::vector<std::string>{"shouldBegin"}));
}

TEST_F(SearchBarTest, SearchAndCancelButtonsAndEndOfEditing) {
  bar->setPlaceholder("搜索");
  EXPECT_FALSE(bar->tapCancel());  // the cancel button is not shown
  bar->setShowsCancelButton(true, true);
  bar->typeText("abc");
  EXPECT_EQ(inspectView(*bar), "search \"abc\" (搜索) [取消]\n");
  d->calls.clear();

  EXPECT_TRUE(bar->tapSearch());
  EXPECT_TRUE(bar->tapCancel());
  EXPECT_TRUE(bar->resignFirstResponder());
  EXPECT_FALSE(bar->isFirstResponder());
  // Neither button ends the editing by itself; `didEnd` comes from `resignFirstResponder` alone.
  EXPECT_EQ(d->calls, (std::vector<std::string>{"search", "cancel", "didEnd"}));
  EXPECT_EQ(bar->visibleText(), "abc");
  // With no text of its own, the bar shows its placeholder as its visible text.
  bar->setText("");
  EXPECT_EQ(bar->visibleText(), "搜索");
}

// Picker.

class CityPicker : public PickerViewDataSource, public PickerViewDelegate {
 public:
  // Provinces for the first wheel with their cities for the second. The last one has no cities,
  // which gives the tests a wheel without rows.
  std::vector<std::pair<std::string, std::vector<std::string>>> provinces = {
      {"北京", {"东城区", "朝阳区"}}, {"上海", {"浦东新区"}}, {"台湾", {}}};
  std::weak_ptr<PickerView> picker;
  // Counts how often the picker asks for a number of rows, so that a test can tell cached counts
  // from fresh ones.
  int countQueries = 0;
  // Selections reported by the picker, written as component:row, so "0:2" is row 2 of the first
  // wheel.
  std::vector<std::string> selections;

  int numberOfComponentsInPickerView(PickerView&) override { return 2; }
  int pickerViewNumberOfRowsInComponent(PickerView& p, int component) override {
    ++countQueries;
    if (component == 0) return static_cast<int>(provinces.size());
    // The second wheel's count depends on what the first wheel has selected, so it goes stale when
    // the first one moves, until component 1 is reloaded.
    return static_cast<int>(cities(p).size());
  }
  std::optional<std::string> pickerViewTitleForRowForComponent(PickerView& p, int row,
                                                               int component) override {
    // The row is used as an index without a check, so it must lie within the counts given above
    // for the current province.
    return component == 0 ? provinces[static_cast<std::size_t>(row)].first
                          : cities(p)[static_cast<std::size_t>(row)];
  }
  void pickerViewDidSelectRowInComponent(PickerView& p, int row, int component) override {
    selections.push_back(std::to_string(component) + ":" + std::to_string(row));
    if (component == 0) {
      // The reload comes first so that the row is selected among the new province's cities.
      // Selecting in code does not call the delegate again, so this does not recurse.
      p.reloadComponent(1);
      p.selectRow(0, 1, true);
    }
  }

 private:
  // Refers into `provinces`, so the result must not be kept across a change to that list. The
  // first wheel needs a selected row, since -1 would be no valid index.
  const std::vector<std::string>& cities(PickerView& p) {
    return provinces[static_cast<std::size_t>(p.selectedRowInComponent(0))].second;
  }
};

TEST_F(ControlsTest, PickerSpinsAndTellsItsDelegate) {
  auto picker = std::make_shared<PickerView>();
  auto source = std::make_shared<CityPicker>();
  picker->setDataSource(source);
  picker->setDelegate(source);

  EXPECT_EQ(inspectView(*picker),
            "picker \"北京\" | \"东城区\"\n"
            "  rows [\"北京\"] \"上海\" \"台湾\"\n"
            "  rows [\"东城区\"] \"朝阳区\"\n")
      << "every row of each wheel is shown, the chosen one in brackets";
  // The arguments are row, then component: this turns the second wheel to its second city.
  EXPECT_TRUE(picker->spinTo(1, 1));
  // Cuts the output after its first line, the summary of the chosen rows, and leaves the lists of
  // rows out of the comparison.
  EXPECT_EQ(inspectView(*picker).substr(0, inspectView(*picker).find('\n') + 1), "picker \"北京\" | \"朝阳区\"\n");

  EXPECT_TRUE(picker->spinTo(2, 0));  // a province without cities
  // The delegate reloads the second wheel, finds it without rows, and its attempt to select row 0
  // has no effect, so the wheel has no selection.
  EXPECT_EQ(picker->selectedRowInComponent(1), -1);
  EXPECT_EQ(inspectView(*picker), "picker \"台湾\" | -\n  rows \"北京\" \"上海\" [\"台湾\"]\n  rows\n");
  // Both spins fail, the first for want of a row in the empty wheel and the second because there
  // is no component 2. Neither reaches the delegate.
  EXPECT_FALSE(picker->spinTo(0, 1));
  EXPECT_FALSE(picker->spinTo(0, 2));
  EXPECT_EQ(source->selections, (std::vector<std::string>{"1:1", "0:2"}));

  // In code: no delegate call; rows out of range are ignored.
  picker->selectRow(1, 0);
  // The delegate is not told about the selection above and so does not reload the second wheel.
  // Without this line that wheel would keep the previous province's count of zero.
  picker->reloadComponent(1);
  picker->selectRow(5, 1);
  EXPECT_EQ(picker->selectedRowInComponent(1), 0);
  EXPECT_EQ(source->selections.size(), 2u);
  EXPECT_EQ(inspectView(*picker).substr(0, inspectView(*picker).find('\n') + 1), "picker \"上海\" | \"浦东新区\"\n");
}

TEST_F(ControlsTest, PickerKeepsItsCountsUntilReloaded) {
  auto picker = std::make_shared<PickerView>();
  auto source = std::make_shared<CityPicker>();
  picker->setDataSource(source);
  picker->setDelegate(source);
  picker->selectRow(2, 0);
  // Taken after the selection, so that counts the picker has fetched up to here do not show up as
  // new queries.
  int queries = source->countQueries;

  source->provinces.pop_back();
  // The source is down to two provinces, but the picker still answers 3 from its stored count and
  // does not ask again.
  EXPECT_EQ(picker->numberOfRowsInComponent(0), 3);
  EXPECT_EQ(source->countQueries, queries);
  picker->reloadAllComponents();
  EXPECT_EQ(picker->numberOfRowsInComponent(0), 2);
  EXPECT_EQ(picker->selectedRowInComponent(0), 1);  // the wheel stops at the last row
}

// Supplies its rows as labels instead of titles. The picker hands back an earlier view when it has
// one, and the text printed for a row is read from the label.
class LabelRows : public PickerViewDataSource, public PickerViewDelegate {
 public:
  // The view offered for reuse at each request, null when there was none.
  std::vector<std::shared_ptr<View>> reused;

  int numberOfComponentsInPickerView(PickerView&) override { return 1; }
  int pickerViewNumberOfRowsInComponent(PickerView&, int) override { return 12; }
  std::shared_ptr<View> pickerViewViewForRowForComponentReusingView(
      PickerView&, int row, int, std::shared_ptr<View> reusing) override {
    reused.push_back(reusing);
    // A null view gives a null label here, so the first request and a view of another type both
    // lead to a new label.
    auto label = std::dynamic_pointer_cast<Label>(reusing);
    if (!label) label = std::make_shared<Label>();
    // Set on reused labels too, since they still carry another row's text. Rows count from 0 and
    // months from 1, so row 4 reads "5月".
    label->setText(std::to_string(row + 1) + "月");
    return label;
  }
  std::optional<double> pickerViewRowHeightForComponent(PickerView&, int) override { return 40; }
};

TEST_F(ControlsTest, PickerRowViewsAreReusedAndRead) {
  auto picker = std::make_shared<PickerView>(Rect{0, 0, 300, 216});
  auto rows = std::make_shared<LabelRows>();
  picker->setDataSource(rows);
  picker->setDelegate(rows);

  picker->selectRow(4, 0);
  EXPECT_EQ(inspectView(*picker),
            "picker \"5月\"\n"
            "  rows \"1月\" \"2月\" \"3月\" \"4月\" [\"5月\"] \"6月\" \"7月\" \"8月\" \"9月\" \"10月\" \"11月\" \"12月\"\n");
  picker->selectRow(11, 0);
  EXPECT_EQ(inspectView(*picker).substr(0, inspectView(*picker).find('\n') + 1), "picker \"12月\"\n");
  ASSERT_GE(rows->reused.size(), 2u);
  EXPECT_EQ(rows->reused[0], nullptr) << "the first row view is made";
  for (std::size_t i = 1; i < rows->reused.size(); ++i) EXPECT_NE(rows->reused[i], nullptr) << "then reused: " << i;
  // The width is the picker's own, as there is one component, and the height is the 40 given by
  // the delegate.
  EXPECT_EQ(picker->rowSizeForComponent(0), (Size{300, 40}));
}

TEST_F(ControlsTest, PickerWithoutDataSourceIsEmpty) {
  auto picker = std::make_shared<PickerView>();
  EXPECT_EQ(picker->numberOfComponents(), 0);
  // There is no component 0 to ask about, and the answer is -1, the same as for a wheel without
  // rows.
  EXPECT_EQ(picker->selectedRowInComponent(0), -1);
  EXPECT_FALSE(picker->spinTo(0, 0));
  EXPECT_EQ(inspectView(*picker), "picker\n");
}

// Date picker.

TEST_F(ControlsTest, DatePickerShowsItsModeInItsTimeZone) {
  auto picker = std::make_shared<DatePicker>();
  picker->setTimeZone("Asia/Shanghai");
  EXPECT_EQ(picker->date(), env.now());

  struct Case {
    DatePickerMode mode;
    const char* shown;
  } cases[] = {
      {DatePickerMode::Date, "date picker 2024-05-06\n"},
      {DatePickerMode::Time, "date picker 10:00\n"},
      {DatePickerMode::DateAndTime, "date picker 2024-05-06 10:00\n"},
  };
  for (const auto& c : cases) {
    picker->setDatePickerMode(c.mode);
    EXPECT_EQ(inspectView(*picker), c.shown);
  }
  // The picker is still in the last mode of the table. Changing the zone leaves the moment alone
  // and moves only what is shown: 10:00 in Shanghai is 02:00 UTC.
  picker->setTimeZone("UTC");
  EXPECT_EQ(inspectView(*picker), "date picker 2024-05-06 02:00\n");

  picker->setDatePickerMode(DatePickerMode::CountDownTimer);
  // 90 * 60 is 5400 seconds, shown as one hour and thirty minutes.
  picker->setCountDownDuration(90 * 60);
  EXPECT_EQ(inspectView(*picker), "date picker 1:30\n");
}

TEST_F(ControlsTest, DatePickerSpinsToWholeMinutesWithinItsLimits) {
  auto picker = std::make_shared<DatePicker>();
  picker->setTimeZone("Asia/Shanghai");
  picker->setMinuteInterval(15);
  picker->setMaximumDate(env.now() + 86400);
  watch(picker, [](DatePicker& p) { return p.date(); });

  const double start = env.now();
  EXPECT_TRUE(picker->spinTo(start + 37 * 60 + 12.5));  // 10:37:12.5 shows 10:30
  // Minutes are rounded down to the 15-minute step and the seconds dropped: 37 becomes 30, where
  // rounding to the nearest would give 45 from 38 on.
  EXPECT_EQ(picker->date(), start + 30 * 60);
  EXPECT_TRUE(picker->spinTo(start + 44 * 60));  // still 10:30: no event
  EXPECT_TRUE(picker->spinTo(start + 5 * 86400));
  // The spin of five days is cut to the maximum one day ahead. The slide to 10:44 left the date at
  // 10:30 and so has no entry.
  EXPECT_EQ(seen, (std::vector<double>{start + 30 * 60, start + 86400}));

  // The limits hold in code too, and moving them moves the date.
  picker->setDate(start - 86400);
  EXPECT_EQ(picker->date(), start - 86400);
  picker->setMinimumDate(start);
  EXPECT_EQ(picker->date(), start);
  picker->setMinuteInterval(7);  // not a divisor of 60: ignored
  EXPECT_EQ(picker->minuteInterval(), 15);
  // None of the changes made in code since then sent an event, not even the one caused by moving
  // the minimum.
  EXPECT_EQ(seen.size(), 2u);

  picker->setEnabled(false);
  EXPECT_FALSE(picker->spinTo(start + 3600));
}

}  // namespace
