// The smaller controls: switch, slider, stepper, segmented control, page
// control, activity indicator, toolbar, search bar, picker and date
// picker. Each has the operations a person performs on it, which send the
// control's events as the platform does.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/control.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_input.h"

namespace ui {

class Switch : public Control {
 public:
  Switch();
  explicit Switch(Rect frame);

  bool isOn() const { return on_; }
  // In code: no event.
  void setOn(bool on, bool animated = false);
  const Color& onTintColor() const { return onTintColor_; }
  void setOnTintColor(const Color& c) { onTintColor_ = c; }
  const Color& thumbTintColor() const { return thumbTintColor_; }
  void setThumbTintColor(const Color& c) { thumbTintColor_ = c; }

  // A person flips the switch: it changes and sends kValueChanged.
  // Answers false when the switch takes no touches.
  bool toggle();

  std::string kind() const override { return "switch"; }
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }
  bool simulateTap() override { return toggle(); }

 private:
  bool on_ = false;
  Color onTintColor_;
  Color thumbTintColor_;
};

class Slider : public Control {
 public:
  Slider();
  explicit Slider(Rect frame);

  double value() const { return value_; }
  // In code: clamped to the range, no event.
  void setValue(double value, bool animated = false);
  double minimumValue() const { return min_; }
  void setMinimumValue(double v);
  double maximumValue() const { return max_; }
  void setMaximumValue(double v);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool c) { continuous_ = c; }
  const Color& minimumTrackTintColor() const { return minTrack_; }
  void setMinimumTrackTintColor(const Color& c) { minTrack_ = c; }
  const Color& maximumTrackTintColor() const { return maxTrack_; }
  void setMaximumTrackTintColor(const Color& c) { maxTrack_ = c; }

  // A person drags the thumb to `value` (clamped to the range): the value
  // changes and kValueChanged is sent when it moved.
  bool slideTo(double value);

  std::string kind() const override { return "slider"; }
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }

 private:
  double value_ = 0;
  double min_ = 0;
  double max_ = 1;
  bool continuous_ = true;
  Color minTrack_, maxTrack_;
};

class Stepper : public Control {
 public:
  Stepper();
  explicit Stepper(Rect frame);

  double value() const { return value_; }
  // In code: clamped to the range, no event.
  void setValue(double value);
  double minimumValue() const { return min_; }
  void setMinimumValue(double v);
  double maximumValue() const { return max_; }
  void setMaximumValue(double v);
  double stepValue() const { return step_; }
  void setStepValue(double s) {
    if (s > 0) step_ = s;
  }

  // A person taps + or -: one step within the range, with kValueChanged.
  // Answers false when the value cannot move that way.
  bool increment();
  bool decrement();

  std::string kind() const override { return "stepper"; }
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }

 private:
  bool step(double delta);

  double value_ = 0;
  double min_ = 0;
  double max_ = 100;
  double step_ = 1;
};

class SegmentedControl : public Control {
 public:
  static constexpr int kNoSegment = -1;

  SegmentedControl();
  explicit SegmentedControl(std::vector<std::string> titles);

  int numberOfSegments() const { return static_cast<int>(segments_.size()); }
  void insertSegmentWithTitle(std::string title, int index, bool animated = false);
  void insertSegmentWithImage(std::shared_ptr<const Image> image, int index, bool animated = false);
  void removeSegmentAtIndex(int index, bool animated = false);
  void removeAllSegments();
  void setTitle(std::string title, int segment);
  std::string titleForSegmentAtIndex(int segment) const;
  void setImage(std::shared_ptr<const Image> image, int segment);
  std::shared_ptr<const Image> imageForSegmentAtIndex(int segment) const;
  void setWidth(double width, int segment);
  double widthForSegmentAtIndex(int segment) const;

  int selectedSegmentIndex() const { return selected_; }
  // In code: no event. An index out of range selects nothing.
  void setSelectedSegmentIndex(int index);
  // Momentary: a tapped segment does not stay selected.
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool m) { momentary_ = m; }

  // A person taps segment `index`: it becomes selected and kValueChanged
  // is sent, unless it already was (a momentary control always sends,
  // then shows no selection again).
  bool tapSegment(int index);

  std::string kind() const override { return "segments"; }
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }

 private:
  struct Segment {
    std::string title;
    std::shared_ptr<const Image> image;
    double width = 0;
  };
  bool valid(int index) const { return index >= 0 && index < numberOfSegments(); }

  std::vector<Segment> segments_;
  int selected_ = kNoSegment;
  bool momentary_ = false;
};

class PageControl : public Control {
 public:
  PageControl();
  explicit PageControl(Rect frame);

  int numberOfPages() const { return pages_; }
  void setNumberOfPages(int n);
  int currentPage() const { return current_; }
  // In code: clamped to the pages, no event.
  void setCurrentPage(int page);
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool h) { hidesForSinglePage_ = h; }
  const Color& pageIndicatorTintColor() const { return indicator_; }
  void setPageIndicatorTintColor(const Color& c) { indicator_ = c; }
  const Color& currentPageIndicatorTintColor() const { return currentIndicator_; }
  void setCurrentPageIndicatorTintColor(const Color& c) { currentIndicator_ = c; }

  // A tap on the right half moves to the next page, on the left half to
  // the previous one, sending kValueChanged; at the ends nothing happens.
  bool tapRightHalf();
  bool tapLeftHalf();

  std::string kind() const override { return "pages"; }
  // "pages ○●○": nothing when a single page is hidden.
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }
  bool simulateTap() override { return tapRightHalf(); }

 private:
  bool move(int delta);

  int pages_ = 0;
  int current_ = 0;
  bool hidesForSinglePage_ = false;
  Color indicator_, currentIndicator_;
};

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);

  ActivityIndicatorStyle activityIndicatorViewStyle() const { return style_; }
  void setActivityIndicatorViewStyle(ActivityIndicatorStyle s) { style_ = s; }
  const Color& color() const { return color_; }
  void setColor(const Color& c) { color_ = c; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool h);

  // Starting shows the indicator; stopping hides it when it hides when
  // stopped.
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }

  std::string kind() const override { return "spinner"; }
  // "spinner" while it spins.
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }

 private:
  ActivityIndicatorStyle style_;
  Color color_ = Color::whiteColor();
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
};

class Toolbar : public View {
 public:
  Toolbar();
  explicit Toolbar(Rect frame);

  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle s) { barStyle_ = s; }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t) { translucent_ = t; }
  const Color& barTintColor() const { return barTintColor_; }
  void setBarTintColor(const Color& c) { barTintColor_ = c; }
  // The bar's background picture where the bar stands (top or bottom of
  // its screen) in the bar metrics; Any serves every position.
  void setBackgroundImage(std::shared_ptr<const Image> image, BarPosition position,
                          BarMetrics metrics);
  std::shared_ptr<const Image> backgroundImage(BarPosition position, BarMetrics metrics) const;

  // A person taps the item showing `label` (BarButtonItem::label); spaces
  // and disabled items take no taps.
  bool tapItem(std::string_view label);

  std::string kind() const override { return "toolbar"; }
  // "toolbar [取消] [完成]".
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }

 private:
  std::vector<std::shared_ptr<BarButtonItem>> items_;
  BarStyle barStyle_ = BarStyle::Default;
  bool translucent_ = true;
  Color barTintColor_;
  std::map<std::pair<BarPosition, BarMetrics>, std::shared_ptr<const Image>> backgroundImages_;
};

class SearchBar;

// Every method is optional; the defaults are what the platform does
// without a delegate.
class SearchBarDelegate {
 public:
  virtual ~SearchBarDelegate() = default;
  virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
  virtual void searchBarTextDidBeginEditing(SearchBar&) {}
  virtual void searchBarTextDidEndEditing(SearchBar&) {}
  virtual void searchBarTextDidChange(SearchBar&, const std::string& /*searchText*/) {}
  // `range` in UTF-16 units of the current text; `text` empty for a deletion.
  virtual bool searchBarShouldChangeTextInRange(SearchBar&, Range, const std::string&) {
    return true;
  }
  virtual void searchBarSearchButtonClicked(SearchBar&) {}
  virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

class SearchBar : public View {
 public:
  SearchBar();
  explicit SearchBar(Rect frame);

  const std::string& text() const { return text_; }
  // In code: no delegate calls.
  void setText(std::string text) { text_ = std::move(text); }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
  const std::string& prompt() const { return prompt_; }
  void setPrompt(std::string p) { prompt_ = std::move(p); }
  bool showsCancelButton() const { return showsCancelButton_; }
  void setShowsCancelButton(bool s, bool animated = false);
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle s) { barStyle_ = s; }
  const Color& barTintColor() const { return barTintColor_; }
  void setBarTintColor(const Color& c) { barTintColor_ = c; }
  TextTraits& traits() { return traits_; }
  const TextTraits& traits() const { return traits_; }
  KeyboardType keyboardType() const { return traits_.keyboardType; }
  void setKeyboardType(KeyboardType k) { traits_.keyboardType = k; }

  std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SearchBarDelegate> d) { delegate_ = std::move(d); }

  bool isEditing() const { return editing_; }
  bool canBecomeFirstResponder() const override { return true; }
  // Asks the delegate, then begins editing (textDidBeginEditing).
  bool becomeFirstResponder() override;
  // Ends editing (textDidEndEditing).
  bool resignFirstResponder() override;

  // Typing at the end of the text, character by character: each is offered
  // to the delegate; an accepted one is added and textDidChange follows.
  // Begins editing first when needed. Answers how many were accepted.
  std::size_t typeText(std::string_view text);
  // The delete key: the last character, offered to the delegate.
  bool deleteBackward();
  // The keyboard's search key (only while editing).
  bool tapSearch();
  // The cancel button (only while it shows).
  bool tapCancel();

  std::string kind() const override { return "search"; }
  // `search "abc" (placeholder)`, with `[取消]` when the cancel button shows.
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }
  std::string visibleText() const override { return text_.empty() ? placeholder_ : text_; }
  bool simulateTap() override { return isEditing() || becomeFirstResponder(); }

 private:
  std::string text_;
  std::string placeholder_;
  std::string prompt_;
  bool showsCancelButton_ = false;
  BarStyle barStyle_ = BarStyle::Default;
  Color barTintColor_;
  TextTraits traits_;
  std::weak_ptr<SearchBarDelegate> delegate_;
  bool editing_ = false;
};

class PickerView;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual int numberOfComponentsInPickerView(PickerView&) = 0;
  virtual int pickerViewNumberOfRowsInComponent(PickerView&, int component) = 0;
};

// Every method is optional: the defaults (nothing, nullptr) mean the
// delegate does not implement it.
class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual std::optional<std::string> pickerViewTitleForRowForComponent(PickerView&, int /*row*/,
                                                                       int /*component*/) {
    return std::nullopt;
  }
  // `reusingView`: the view shown before in that component, to refill.
  virtual std::shared_ptr<View> pickerViewViewForRowForComponentReusingView(
      PickerView&, int /*row*/, int /*component*/, std::shared_ptr<View> /*reusingView*/) {
    return nullptr;
  }
  virtual void pickerViewDidSelectRowInComponent(PickerView&, int /*row*/, int /*component*/) {}
  virtual std::optional<double> pickerViewWidthForComponent(PickerView&, int /*component*/) {
    return std::nullopt;
  }
  virtual std::optional<double> pickerViewRowHeightForComponent(PickerView&, int /*component*/) {
    return std::nullopt;
  }
};

class PickerView : public View {
 public:
  static constexpr double kDefaultRowHeight = 32;

  PickerView();
  explicit PickerView(Rect frame);

  std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<PickerViewDataSource> d);
  std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PickerViewDelegate> d) { delegate_ = std::move(d); }
  bool showsSelectionIndicator() const { return showsSelectionIndicator_; }
  void setShowsSelectionIndicator(bool s) { showsSelectionIndicator_ = s; }

  // The counts are read from the data source on first use and again on
  // reload, as the platform caches them.
  int numberOfComponents() const;
  int numberOfRowsInComponent(int component) const;
  Size rowSizeForComponent(int component) const;
  void reloadAllComponents();
  void reloadComponent(int component);

  // In code: selects the row without telling the delegate; a row or
  // component out of range is ignored.
  void selectRow(int row, int component, bool animated = false);
  // The selected row, -1 when the component has no rows.
  int selectedRowInComponent(int component) const;

  // A person spins component `component` to `row`: it is selected and the
  // delegate's didSelectRow follows. Answers false when out of range.
  bool spinTo(int row, int component);

  // What the row shows: the delegate's title, or the text of the view it
  // gives; nothing when it gives neither.
  std::optional<std::string> titleForRow(int row, int component) const;
  // The view the delegate gives for the row (nullptr when it gives titles).
  std::shared_ptr<View> viewForRow(int row, int component) const;

  std::string kind() const override { return "picker"; }
  // `picker "北京" | "朝阳区"`: the selected row of each component.
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }

 private:
  struct Component {
    int rows = 0;
    int selected = 0;
    std::shared_ptr<View> shown;  // the last row view, offered for reuse
  };
  void ensureLoaded() const;
  void loadComponent(int component) const;

  std::weak_ptr<PickerViewDataSource> dataSource_;
  std::weak_ptr<PickerViewDelegate> delegate_;
  bool showsSelectionIndicator_ = false;
  mutable bool loaded_ = false;
  mutable std::vector<Component> components_;
};

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePicker : public Control {
 public:
  DatePicker();
  explicit DatePicker(Rect frame);

  DatePickerMode datePickerMode() const { return mode_; }
  void setDatePickerMode(DatePickerMode m) { mode_ = m; }
  // The chosen instant (seconds since 1970); the current time at creation.
  platform::TimeInterval date() const { return date_; }
  // In code: kept within the minimum and maximum, no event.
  void setDate(platform::TimeInterval date, bool animated = false);
  std::optional<platform::TimeInterval> minimumDate() const { return minimum_; }
  void setMinimumDate(std::optional<platform::TimeInterval> d);
  std::optional<platform::TimeInterval> maximumDate() const { return maximum_; }
  void setMaximumDate(std::optional<platform::TimeInterval> d);
  // Minutes between the choices of the minute wheel (a divisor of 60).
  int minuteInterval() const { return minuteInterval_; }
  void setMinuteInterval(int m);
  // The count-down timer's duration in seconds.
  platform::TimeInterval countDownDuration() const { return countDown_; }
  void setCountDownDuration(platform::TimeInterval d);
  // Locale and time zone identifiers; empty means the device's own.
  const std::string& locale() const { return locale_; }
  void setLocale(std::string id) { locale_ = std::move(id); }
  const std::string& timeZone() const { return timeZone_; }
  void setTimeZone(std::string id) { timeZone_ = std::move(id); }

  // A person spins the wheels to `date`: the wheels can only show whole
  // minutes on the minute interval (in modes with a time) and stay within
  // the minimum and maximum; kValueChanged is sent when the date changed.
  bool spinTo(platform::TimeInterval date);

  std::string kind() const override { return "date picker"; }
  // "date picker 2024-05-06", "date picker 10:30", "date picker 2024-05-06 10:30".
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }

 private:
  platform::TimeInterval clamp(platform::TimeInterval d) const;

  DatePickerMode mode_ = DatePickerMode::DateAndTime;
  platform::TimeInterval date_;
  std::optional<platform::TimeInterval> minimum_, maximum_;
  int minuteInterval_ = 1;
  platform::TimeInterval countDown_ = 0;
  std::string locale_;
  std::string timeZone_;
};

}  // namespace ui
