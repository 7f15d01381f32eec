// The layer driven as a person drives it: small sample screens, the
// driver's taps, typing, selections and alert buttons, and the inspector's
// view of the result.
#include "platform/ui/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/test_environment.h"
#include "platform/foundation/text.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/control.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"

using namespace ui;

namespace {

// Shared by the `DetailScreen` objects, so the order of calls across several screens can be
// compared. The fixture empties it before each test.
std::vector<std::string> gAppearanceLog;

// A plain screen that logs its appearance calls as title and event. The title is read at the time
// of the call, so a test should give distinct titles to screens it wants to tell apart.
class DetailScreen : public ViewController {
 public:
  explicit DetailScreen(std::string title) { setTitle(std::move(title)); }
  void viewWillAppear(bool) override { gAppearanceLog.push_back(title() + ".willAppear"); }
  void viewDidAppear(bool) override { gAppearanceLog.push_back(title() + ".didAppear"); }
  void viewWillDisappear(bool) override { gAppearanceLog.push_back(title() + ".willDisappear"); }
  void viewDidDisappear(bool) override { gAppearanceLog.push_back(title() + ".didDisappear"); }
};

// A form from an interface file: the phone field takes digits only, up to
// eleven; the button asks for confirmation in an alert whose delegate
// pushes the next screen.
class SampleFormScreen : public ViewController, public TextFieldDelegate, public AlertViewDelegate {
 public:
  SampleFormScreen() : ViewController("SampleFormScreen") {
    setTitle("表单");
    // Ties the name used in the interface file to the member. The pointer is filled when the view
    // loads, so tests read `phoneField` after the screen has been shown.
    declareOutlet("phoneField", phoneField);
    declareAction("confirm", &SampleFormScreen::confirm);
  }
  void confirm() {
    // `shared_from_this` gives a pointer to the base class, and the dynamic cast crosses over to
    // the delegate interface. The screen must therefore be owned by a `shared_ptr`, as the tests
    // make it.
    auto alert = std::make_shared<AlertView>(
        "提示", "确认号码 " + phoneField->text() + "?",
        std::dynamic_pointer_cast<AlertViewDelegate>(shared_from_this()), "取消",
        std::vector<std::string>{"确定"});
    alert->show();
  }
  bool textFieldShouldChangeCharactersInRange(TextField& field, Range range,
                                              const std::string& replacement) override {
    // A deletion has an empty replacement, skips this loop and is judged by the length alone.
    for (char c : replacement) {
      if (c < '0' || c > '9') return false;
    }
    // The length after the edit: what is there, less the replaced range, plus the new text. With
    // 11 digits typed, one more gives 11 - 0 + 1 = 12 and is refused. The byte count of the
    // replacement serves as its length because the loop has let nothing but ASCII digits through.
    return platform::text::utf16Length(field.text()) - range.length + replacement.size() <= 11;
  }
  void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
    // Cancelling leaves the form where it is. The alert has one other button, so any other index
    // means confirmation.
    if (index == alert.cancelButtonIndex()) return;
    navigationController()->pushViewController(std::make_shared<DetailScreen>("已确认"), true);
  }
  std::shared_ptr<TextField> phoneField;
};

// A list whose rows can be selected and swiped away.
class SampleListScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  SampleListScreen() { setTitle("列表"); }
  void loadView() override {
    // The base class sets up the view that the table is added to at the end of this method.
    ViewController::loadView();
    table = std::make_shared<TableView>(Rect{0, 0, 320, 504}, TableViewStyle::Grouped);
    table->setName("table");
    // The table wants two different interfaces of this object, so the base pointer is first cast
    // to the full class and then up to each of them.
    auto self = std::dynamic_pointer_cast<SampleListScreen>(shared_from_this());
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    view()->addSubview(table);
  }
  int tableViewNumberOfRowsInSection(TableView&, int) override { return static_cast<int>(rows.size()); }
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t,
                                                                const IndexPath& path) override {
    auto cell = t.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "row");
    // The cell may come from another row and still hold its text, so the contents are set on each
    // request, not just on creation.
    cell->textLabel()->setText(rows[path.row]);
    cell->detailTextLabel()->setText("详情");
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
  }
  std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int) override { return "银行卡"; }
  void tableViewCommitEditingStyleForRowAtIndexPath(TableView& t, TableViewCellEditingStyle,
                                                    const IndexPath& path) override {
    // The data goes first, since the table's row count comes from `rows`. When the table is told
    // about the deletion, the source already answers with one row less.
    rows.erase(rows.begin() + path.row);
    t.deleteRowsAtIndexPaths({path}, TableViewRowAnimation::Fade);
  }
  std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
      TableView&, const IndexPath&) override {
    return "删除";
  }
  void tableViewDidSelectRowAtIndexPath(TableView& t, const IndexPath& path) override {
    // Clears the selection before leaving, so the row is not still marked when the person comes
    // back to the list.
    t.deselectRowAtIndexPath(path, true);
    navigationController()->pushViewController(std::make_shared<DetailScreen>(rows[path.row]), true);
  }
  // Both the contents of the list and the source of its row count. Tests read it to see that a
  // deletion reached the data.
  std::vector<std::string> rows{"工商银行", "建设银行", "招商银行"};
  std::shared_ptr<TableView> table;
};

// Gives the driver its own test world whose bundle is the fixtures folder, from which interface
// files and pictures are loaded.
class DriverTest : public ::testing::Test {
 protected:
  // Declared ahead of the driver so that the environment is built first and torn down last.
  platform::TestEnvironment env{{.bundleRoot = platform::TestEnvironment::sourceRoot() +
                                               "/tests/platform/ui/fixtures"}};
  Driver driver;

  DriverTest() { gAppearanceLog.clear(); }

  // Puts a screen into a navigation stack in a visible window. The local window pointer ends with
  // this function, so the tests count on the window staying up after `makeKeyAndVisible`. Settling
  // before the return lets them start from a screen at rest.
  std::shared_ptr<NavigationController> showInNavigation(const std::shared_ptr<ViewController>& root) {
    auto nav = NavigationController::withRoot(root);
    auto window = std::make_shared<Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    driver.settle();
    return nav;
  }
};

// A field that opens a picker instead of the keyboard: its delegate
// refuses the editing and pushes a screen.
class PickerFieldScreen : public ViewController, public TextFieldDelegate {
 public:
  PickerFieldScreen() { setTitle("选择"); }
  void loadView() override {
    ViewController::loadView();
    field = std::make_shared<TextField>(Rect{10, 10, 300, 40});
    field->setName("dayField");
    field->setPlaceholder("请选择日期");
    view()->addSubview(field);
  }
  void viewDidLoad() override {
    // Done here and not in the constructor because the field is created in `loadView`, and because
    // `shared_from_this` needs an owned object.
    field->setDelegate(std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this()));
  }
  bool textFieldShouldBeginEditing(TextField&) override {
    // The push happens inside the question itself. The tap thus has its effect although the answer
    // is no and the field does not become first responder.
    navigationController()->pushViewController(std::make_shared<DetailScreen>("日期"), true);
    return false;
  }
  std::shared_ptr<TextField> field;
};

TEST_F(DriverTest, AFieldWhoseDelegateRefusesEditingStillAnswersTheTap) {
  auto screen = std::make_shared<PickerFieldScreen>();
  auto nav = showInNavigation(screen);
  // A leading `@` addresses a view by the name set with `setName`.
  driver.tap("@dayField");
  EXPECT_EQ(nav->topViewController()->title(), "日期");
  EXPECT_FALSE(screen->field->isFirstResponder());
  // Without a delegate to ask, a field that cannot edit answers nothing.
  driver.back();
  // Both steps are needed for the case: with the delegate gone nothing is asked, and with
  // interaction off the field cannot take the tap itself.
  screen->field->setDelegate({});
  screen->field->setUserInteractionEnabled(false);
  EXPECT_THROW(driver.tap("@dayField"), DriverError);
}

TEST_F(DriverTest, APanelLaidOverTheWholeStackCanBeReadAndTouched) {
  auto screen = std::make_shared<DetailScreen>("航班");
  auto nav = showInNavigation(screen);
  auto panel = std::make_shared<View>(Rect{0, 300, 320, 260});
  bool done = false;
  auto button = std::make_shared<Button>(Rect{260, 0, 60, 44});
  button->setTitle("完成");
  button->addTarget(nullptr, "done", kTouchUpInside, [&done](Control&) { done = true; });
  panel->addSubview(button);
  // The panel hangs on the navigation controller's own view, beside the top screen and not inside
  // it. A search that looked through the top screen's view alone would miss it.
  nav->view()->addSubview(panel);
  EXPECT_NE(driver.screen().find("button \"完成\""), std::string::npos) << driver.screen();
  driver.tap("完成");
  EXPECT_TRUE(done);
  // Out of sight, it is out of reach.
  panel->setHidden(true);
  EXPECT_FALSE(driver.exists("完成"));
}

// A table whose sections are headed by a button and by a cell whose
// content answers taps.
class SectionHeaderScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  void loadView() override {
    ViewController::loadView();
    table = std::make_shared<TableView>(Rect{0, 0, 320, 504});
    auto self = std::dynamic_pointer_cast<SectionHeaderScreen>(shared_from_this());
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    view()->addSubview(table);
  }
  int numberOfSectionsInTableView(TableView&) override { return 2; }
  // With no rows in either section, the headers are the one thing in this table that can be
  // touched.
  int tableViewNumberOfRowsInSection(TableView&, int) override { return 0; }
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) override {
    return std::make_shared<TableViewCell>();
  }
  std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int section) override {
    // Section 1 is headed by a bare button, which takes the tap itself. Section 0 gets the cell
    // built below.
    if (section == 1) {
      auto submit = std::make_shared<Button>(Rect{0, 0, 320, 44});
      submit->setTitle("提 交");
      submit->addTarget(nullptr, "submit", kTouchUpInside, [this](Control&) { ++submits; });
      return submit;
    }
    auto header = std::make_shared<TableViewCell>();
    auto label = std::make_shared<Label>(Rect{10, 10, 200, 20});
    label->setText("CA1501");
    header->contentView()->addSubview(label);
    // The recogniser sits on the content view while the text belongs to the label inside it. A tap
    // found by the text must therefore travel up from the label to be counted.
    header->contentView()->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(
        nullptr, "tapHeader:", [this](GestureRecognizer&) { ++headerTaps; }));
    return header;
  }
  std::shared_ptr<TableView> table;
  // Both counters are raised by handlers that capture this screen, one for the button and one for
  // the header cell.
  int submits = 0;
  int headerTaps = 0;
};

TEST_F(DriverTest, WhatSectionHeadersHoldCanBeTouched) {
  auto screen = std::make_shared<SectionHeaderScreen>();
  showInNavigation(screen);
  driver.tap("提 交");
  EXPECT_EQ(screen->submits, 1);
  driver.tap("CA1501");
  EXPECT_EQ(screen->headerTaps, 1);
}

TEST_F(DriverTest, FieldDelegateRefusesCharactersAsTheyAreTyped) {
  auto form = std::make_shared<SampleFormScreen>();
  showInNavigation(form);
  // Letters and the hyphen are refused one by one, and typing goes on after each refusal. The
  // eleven digits 13917951234 are complete before the "x", so the three nines at the end meet the
  // length limit.
  driver.type("@phoneField", "139a1795-1234x999");
  EXPECT_EQ(form->phoneField->text(), "13917951234") << "letters refused, then the twelfth digit";
  // Clearing passes the delegate too, because a deletion brings no characters it could refuse.
  driver.clear("@phoneField");
  EXPECT_EQ(form->phoneField->text(), "");
  driver.type("请输入手机号码", "138");  // found by its placeholder
  EXPECT_EQ(driver.screen(),
            "screen SampleFormScreen\n"
            "nav \"表单\"\n"
            "label \"手机号码\"\n"
            "field @phoneField \"138\"\n"
            "button \"确定\"\n");
}

TEST_F(DriverTest, AlertDelegatePushesTheNextScreen) {
  auto form = std::make_shared<SampleFormScreen>();
  auto nav = showInNavigation(form);
  driver.type("@phoneField", "13800138000");
  // This is the form's own button. The alert has one with the same title, which the test presses
  // through `driver.alert` to keep the two apart.
  driver.tap("确定");
  EXPECT_NE(driver.screen().find("alert \"提示\""), std::string::npos) << driver.screen();
  EXPECT_THROW(driver.tap("@phoneField"), DriverError) << "the alert is modal";

  driver.alert("取消");
  // Cancelling pushed nothing, and the same form can ask again in the second round below.
  EXPECT_EQ(nav->topViewController(), form);

  driver.tap("确定");
  driver.alert("确定");
  EXPECT_EQ(driver.topScreen()->title(), "已确认");
  // The bar prints the back button with the title of the screen beneath, which also shows that the
  // form is still on the stack.
  EXPECT_NE(driver.screen().find("nav \"已确认\" [< 表单]"), std::string::npos) << driver.screen();
  driver.back();
  EXPECT_EQ(driver.topScreen(), form);
}

// An alert's own field is named by its placeholder before and after it
// holds text, by every act on a field; what lies under the alert stays out
// of reach, however it is named.
TEST_F(DriverTest, AnAlertsOwnFieldIsReachedByItsPlaceholderWhateverItHolds) {
  auto form = std::make_shared<SampleFormScreen>();
  showInNavigation(form);
  // Leaves text in the form's field first, so that it can later be named by its contents as well
  // as by its placeholder and name.
  driver.type("请输入手机号码", "138");
  auto alert = std::make_shared<AlertView>("金额", "", std::weak_ptr<AlertViewDelegate>{}, "取消",
                                           std::vector<std::string>{"确定"});
  alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
  auto field = alert->textFieldAtIndex(0);
  // The comma and the full stop make the placeholder a name that must be matched as it stands. The
  // tests below use both the whole of it and its first word.
  field->setPlaceholder("Amount, e.g. 12.50");
  alert->show();
  driver.settle();

  driver.type("Amount", "15");
  driver.clear("Amount");
  EXPECT_EQ(field->text(), "");
  // Typing adds to what is there. The second call still finds the field by its placeholder
  // although "2" has replaced it on the screen, giving "25".
  driver.type("Amount", "2");
  driver.type("Amount, e.g. 12.50", "5");
  EXPECT_EQ(field->text(), "25");
  EXPECT_NO_THROW(driver.pressReturn("Amount"));
  EXPECT_NO_THROW(driver.tap("Amount"));

  // Three ways to name the form's field: its placeholder, its view name and its present text.
  // Under the alert each must fail for typing, clearing and the return key alike.
  for (const char* under : {"请输入手机号码", "@phoneField", "138"}) {
    EXPECT_THROW(driver.type(under, "9"), DriverError) << under;
    EXPECT_THROW(driver.clear(under), DriverError) << under;
    EXPECT_THROW(driver.pressReturn(under), DriverError) << under;
  }
  // An error alone would not show that nothing was typed, so both fields are read once more.
  EXPECT_EQ(form->phoneField->text(), "138");
  EXPECT_EQ(field->text(), "25");
  driver.alert("取消");
}

TEST_F(DriverTest, PushAndPopThroughTheDriverKeepTheLifecycleOrder) {
  auto list = std::make_shared<SampleListScreen>();
  showInNavigation(list);
  // Drops what was logged while the list came up. The list does not log its own appearance, so the
  // entries that follow belong to the pushed screen.
  gAppearanceLog.clear();
  driver.select("建设银行");
  EXPECT_EQ(gAppearanceLog,
            (std::vector<std::string>{"建设银行.willAppear", "建设银行.didAppear"}));
  gAppearanceLog.clear();
  driver.back();
  // The driver's back step lets the pop finish, so the disappearance is complete when the log is
  // read.
  EXPECT_EQ(gAppearanceLog,
            (std::vector<std::string>{"建设银行.willDisappear", "建设银行.didDisappear"}));
  EXPECT_EQ(driver.topScreen(), list);
}

TEST_F(DriverTest, TableRowsAreShownSelectedAndDeleted) {
  auto list = std::make_shared<SampleListScreen>();
  showInNavigation(list);
  std::string shown = driver.screen();
  EXPECT_NE(shown.find("section \"银行卡\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("row \"招商银行\" \"详情\" >"), std::string::npos) << shown;

  // The path is section, then row, and the swipe answers with the title of the button it uncovers.
  // The row is not removed until the next call confirms it.
  EXPECT_EQ(list->table->swipeToDelete({0, 1}), "删除");
  EXPECT_TRUE(list->table->confirmDelete({0, 1}));
  driver.settle();
  // The middle row is gone from the data as well as from the screen, so the delegate's commit
  // method did run.
  EXPECT_EQ(list->rows, (std::vector<std::string>{"工商银行", "招商银行"}));
  EXPECT_EQ(driver.screen().find("建设银行"), std::string::npos);
  EXPECT_THROW(driver.select("建设银行"), DriverError);
}

TEST_F(DriverTest, ProgressIndicatorBlocksTapsUntilHidden) {
  auto form = std::make_shared<SampleFormScreen>();
  showInNavigation(form);
  auto hud = ProgressHUD::forView(form->view());
  // The indicator lies over the form as a subview added later, and while it shows, the button
  // beneath it cannot be tapped.
  form->view()->addSubview(hud);
  hud->setLabelText("加载中...");
  hud->show(false);
  EXPECT_NE(driver.screen().find("hud \"加载中...\""), std::string::npos) << driver.screen();
  EXPECT_THROW(driver.tap("确定"), DriverError);
  hud->hide(false);
  // The same tap that failed now opens the alert, so the failure came from the indicator and not
  // from the button.
  driver.tap("确定");
  EXPECT_NE(driver.screen().find("alert"), std::string::npos);
}

TEST_F(DriverTest, MessagesShownSinceTheLastPrintComeBeforeTheScreenEvenWhenGone) {
  auto form = std::make_shared<SampleFormScreen>();
  showInNavigation(form);
  // Prints and thereby uses up the earlier messages, so that the comparison at the end starts from
  // here.
  driver.messagesAndScreen();  // what the launch showed
  auto hud = ProgressHUD::forView(form->view());
  hud->setRemoveFromSuperViewOnHide(true);
  form->view()->addSubview(hud);
  hud->setLabelText("请稍等...");
  hud->show(true);
  hud->setLabelText("请稍等...");  // the same text again is not a new message
  hud->setLabelText("短信验证码错误");
  hud->hide(true, 1.5);
  // Two seconds pass the 1.5 second delay of the hiding, so the indicator is gone before the
  // screen is read.
  env.advance(2);
  ASSERT_EQ(driver.screen().find("短信验证码错误"), std::string::npos) << "gone from the screen";
  driver.type("@phoneField", "13800138000");
  driver.tap("确定");
  driver.alert("取消");
  // An action sheet has to leave a message too. Its empty string gives no button of its own: the
  // expected line lists the two choices and the cancel button.
  auto sheet = std::make_shared<ActionSheet>("选择照片", std::weak_ptr<ActionSheetDelegate>(), "取消", "",
                                             std::vector<std::string>{"拍照", "相册"});
  sheet->showInView(form->view());
  driver.alert("拍照");

  std::string printed = driver.messagesAndScreen();
  // Takes the part ahead of the screen print. The messages stand in the order they were shown, and
  // the repeated text has a single line.
  EXPECT_EQ(printed.substr(0, printed.find("screen ")),
            "message: 请稍等...\n"
            "message: 短信验证码错误\n"
            "message: alert \"提示\": \"确认号码 13800138000?\" [取消] [确定]\n"
            "message: sheet \"选择照片\" [拍照] [相册] [取消]\n")
      << printed;
  EXPECT_EQ(driver.messagesAndScreen(), driver.screen()) << "each message is printed once";
}

// A form whose fields live in its rows, as transfer and top-up forms lay
// them out: a text view named alike in every row (reached by the row's
// title), a named field, a radio button per seat row told apart by its
// tag, segments as the bar's title, and picture buttons as bar items
// after a space.
class RowFormScreen : public ViewController, public TableViewDataSource {
 public:
  RowFormScreen() { setTitle("转账"); }
  void loadView() override {
    ViewController::loadView();
    table = std::make_shared<TableView>(Rect{0, 0, 320, 504}, TableViewStyle::Plain);
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(
        std::dynamic_pointer_cast<RowFormScreen>(shared_from_this())));
    view()->addSubview(table);
    segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"公告", "个人消息"});
    segments->setSelectedSegmentIndex(0);
    segments->addTarget(nullptr, "changed", kValueChanged,
                        [this](Control&) { log.push_back("segment " + std::to_string(segments->selectedSegmentIndex())); });
    navigationItem().setTitleView(segments);
    // Makes a bar item around a picture button that logs `what` when tapped. The pointer is
    // captured as it is, which works because the callers pass string literals.
    auto picture = [this](const char* image, const char* what) {
      auto button = std::make_shared<Button>(Rect{0, 0, 20, 20});
      button->setImage(Image::named(image));
      button->addTarget(nullptr, what, kTouchUpInside, [this, what](Control&) { log.push_back(what); });
      return BarButtonItem::withCustomView(button);
    };
    auto space = BarButtonItem::withSystemItem(BarButtonSystemItem::FixedSpace);
    // The space comes first, so a driver that took the bar's first item would press the wrong one.
    navigationItem().setLeftBarButtonItems({space, picture("icon.png", "back")});
    navigationItem().setRightBarButtonItems({BarButtonItem::withSystemItem(BarButtonSystemItem::FixedSpace),
                                             picture("gray.png", "add")});
  }
  int tableViewNumberOfRowsInSection(TableView&, int) override { return 5; }
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, const IndexPath& path) override {
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    const char* titles[] = {"收款卡号", "确认收款卡号", "金额", "一等座", "二等座"};
    cell->textLabel()->setText(titles[path.row]);
    if (path.row < 2) {
      // The text views are kept in the screen and put into whichever cell is built, so what was
      // typed survives a reload of the table. A null entry means the row is being built for the
      // first time.
      auto& text = texts[path.row];
      if (!text) {
        text = std::make_shared<TextView>(Rect{90, 5, 200, 34});
        text->setName("rowText");
        // Starting text for the second row, so that later typing can be seen to append: "6222" and
        // "1234" make "62221234".
        if (path.row == 1) text->setText("6222");
      }
      cell->contentView()->addSubview(text);
    } else if (path.row == 2) {
      auto field = std::make_shared<TextField>(Rect{90, 5, 200, 34});
      field->setName("amountTxt");
      field->setPlaceholder("请输入金额");
      field->setText(amount);
      // This field is made anew with each cell, so its text is saved here on each edit and put
      // back when the row is built again.
      field->addTarget(nullptr, "changed", kEditingChanged, [this](Control& c) { amount = static_cast<TextField&>(c).text(); });
      cell->contentView()->addSubview(field);
    } else {
      auto radio = std::make_shared<Button>(Rect{t.bounds().width() - 45, 10, 20, 20});
      // The seat rows are 3 and 4, giving seats 0 and 1 and the tags 100000 and 100001.
      const int seat = path.row - 3;
      radio->setTag(100000 + seat);
      // The chosen seat has a different picture from the other one, which is how the printed
      // screen tells them apart.
      radio->setImage(Image::named(seat == chosenSeat ? "rgba.png" : "gray.png"));
      radio->addTarget(nullptr, "radio", kTouchDown, [this, seat](Control&) {
        chosenSeat = seat;
        // The picture is decided when a cell is built, so the table must be reloaded for the new
        // choice to show.
        table->reloadData();
      });
      cell->contentView()->addSubview(radio);
    }
    return cell;
  }
  std::shared_ptr<TableView> table;
  std::shared_ptr<SegmentedControl> segments;
  // Filled as rows 0 and 1 are built, so a test may read them once the table has been shown.
  std::shared_ptr<TextView> texts[2];
  std::string amount;
  int chosenSeat = 0;
  // What the segments and the bar's picture buttons reported, in order.
  std::vector<std::string> log;
};

TEST_F(DriverTest, WhatRowsHoldIsPrintedWithItsNamesAndReachedByThem) {
  auto form = std::make_shared<RowFormScreen>();
  showInNavigation(std::make_shared<DetailScreen>("首页"))->pushViewController(form, false);
  driver.settle();
  std::string shown = driver.screen();
  // Each piece includes its line breaks and indentation, so a match also shows which row a field
  // or button is printed under.
  for (const char* line : {"[image icon.png] | [image gray.png]\n  segments [公告] 个人消息\n",
                           "row \"收款卡号\"\n    text @rowText \"\"\n",
                           "row \"确认收款卡号\"\n    text @rowText \"6222\"\n",
                           "row \"金额\" \"请输入金额\"\n    field @amountTxt (请输入金额)\n",
                           "row \"一等座\"\n    button image rgba.png #100000\n",
                           "row \"二等座\"\n    button image gray.png #100001\n"}) {
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
  }

  // A field in a row by the row's title; its title is also part of another row's.
  driver.type("收款卡号", "6222");
  // This row's title contains the whole of the other row's title, so the two texts read below tell
  // whether each call found its own row.
  driver.type("确认收款卡号", "1234");
  EXPECT_EQ(form->texts[0]->text(), "6222");
  EXPECT_EQ(form->texts[1]->text(), "62221234");
  driver.clear("确认收款卡号");
  EXPECT_EQ(form->texts[1]->text(), "") << "a text view is emptied like a field";
  driver.type("@amountTxt", "12");
  // The same field reached two ways, first by its name and now by its row's title. The second text
  // is added to the first, giving "12.5".
  driver.type("金额", ".5");
  EXPECT_EQ(form->amount, "12.5");
  EXPECT_THROW(driver.type("一等座", "1"), DriverError) << "a row without a field";

  // A leading `#` addresses a view by its tag, which is what tells two buttons without titles
  // apart.
  driver.tap("#100001");
  EXPECT_EQ(form->chosenSeat, 1) << "the radio button of the second seat row";
  EXPECT_NE(driver.screen().find("button image rgba.png #100001"), std::string::npos) << driver.screen();

  driver.tap("个人消息");
  EXPECT_EQ(form->segments->selectedSegmentIndex(), 1);
  // A picture item answers to the bare file name, and in the next line to the form in which the
  // screen prints it.
  driver.tapBarItem("gray.png");
  driver.tapBarItem("image icon.png");
  EXPECT_EQ(form->log, (std::vector<std::string>{"segment 1", "add", "back"}))
      << "each picture item by its own picture, not the first item of the bar";
}

TEST_F(DriverTest, TabsAndErrorsNameWhatIsOnScreen) {
  auto home = std::make_shared<DetailScreen>("首页");
  auto account = std::make_shared<DetailScreen>("我的账户");
  auto tabs = std::make_shared<TabBarController>();
  // Each tab has its own navigation stack, so the screen on top is looked for through two levels
  // of containers.
  auto homeNav = NavigationController::withRoot(home);
  auto accountNav = NavigationController::withRoot(account);
  homeNav->tabBarItem()->setTitle("首页");
  accountNav->tabBarItem()->setTitle("我的账户");
  tabs->setViewControllers({homeNav, accountNav});
  auto window = std::make_shared<Window>();
  window->setRootViewController(tabs);
  window->makeKeyAndVisible();
  EXPECT_NE(driver.screen().find("tabs: [首页] 我的账户"), std::string::npos) << driver.screen();
  driver.tab("我的账户");
  EXPECT_EQ(driver.topScreen(), account);
  // A tab can be named by its position, counted from 0, as well as by its title.
  driver.tab("0");
  EXPECT_EQ(driver.topScreen(), home);
  try {
    driver.tap("不存在");
    // Reached when the tap throws nothing. Without it the test would pass even if the missing name
    // were silently ignored.
    FAIL() << "no error";
  } catch (const DriverError& e) {
    // The error carries the printed screen, so a failing test shows what could have been tapped
    // instead.
    EXPECT_NE(std::string(e.what()).find("screen DetailScreen"), std::string::npos) << e.what();
  }
}

}  // namespace
