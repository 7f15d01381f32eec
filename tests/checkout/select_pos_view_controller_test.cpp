/*
 * Drives the screen on which a person picks a reader type, with fake adapters installed by type
 * number behind the shared manager. A tap on a row starts a detection, and the row shows a spinner
 * while it waits. A serial number reported by the adapter closes the chooser and saves the type; a
 * failure, or a scan screen that is left or times out, brings an alert and keeps the chooser open.
 * A test installs its adapter before it taps the row, and calls open() before it uses the row
 * helpers.
 */
#include "checkout/select_pos_view_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/shell/plist_reader.h"
#include "app/widgets/nv_activity_view.h"
#include "checkout/bt_scan_view_controller.h"
#include "platform/audio/audio_session.h"
#include "platform/foundation/work_in_progress.h"
#include "platform/ble/simulated_radio.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "readers/facade/qk_pos_manager.h"
#include "tests/checkout/reader_screens_test_support.h"
#include "tests/support/fake_reader_adapter.h"

namespace {

using platform::Value;

// Rows are looked up by deviceTag and not by position, so the tests that tap a reader do not
// depend on its place in the resource list.
class SelectPOSViewControllerTest : public ReaderScreensTest {
 protected:
  void SetUp() override {
    ReaderScreensTest::SetUp();
    // The facade is the manager shared with the screens, so a test can read from it what a
    // detection left behind, such as currentPOSType().
    facade = QKPOSManager::sharedQKPOSManager();
    // An audio reader sits in the jack (the facade did not see it plugged).
    audio::AudioSession::sharedInstance()->setRoute(audio::AudioRoute::headset());
  }

  // Opens the chooser as the checkout shows it when a reader is to be
  // chosen: in its own stack, presented over the window's root.
  void open() {
    chooser = std::dynamic_pointer_cast<SelectPOSViewController>(
        ui::createScreen("SelectPOSViewController"));
    // A failed ASSERT returns from open() only; the calling test goes on.
    ASSERT_TRUE(chooser);
    nav->presentViewController(NVNavigationController::withRoot(chooser), true);
    env.runUntilIdle();
    ASSERT_EQ(driver.topScreen(), chooser) << driver.screen();
  }
  // True for whatever the stack presents, not just for the chooser.
  bool chooserShown() const { return nav->presentedViewController() != nullptr; }

  // The row of the reader type in the chooser's table.
  ui::IndexPath rowOfType(int type) const {
    // The list is an array of sections, each an array of devices, and the first device with the
    // tag wins. An unknown type records a failure and returns a default path, so the caller still
    // runs on with some row.
    const Value& list = chooser->listArray();
    for (std::size_t s = 0; s < list.size(); ++s) {
      for (std::size_t r = 0; r < list[s].size(); ++r) {
        if (platform::intOf(list[s][r], "deviceTag") == type)
          return {static_cast<int>(s), static_cast<int>(r)};
      }
    }
    ADD_FAILURE() << "no row of type " << type;
    return {};
  }
  // The row's cell, scrolled into sight.
  std::shared_ptr<ui::TableViewCell> cellAt(const ui::IndexPath& ip) const {
    // This moves the table as a side effect. Callers allow for a null cell: spinning() and
    // checkedRows() count such a row as neither spinning nor checked.
    chooser->tableView->scrollToRowAtIndexPath(ip, ui::TableViewScrollPosition::None, false);
    return chooser->tableView->cellForRowAtIndexPath(ip);
  }
  std::shared_ptr<ui::TableViewCell> cellOfType(int type) const { return cellAt(rowOfType(type)); }
  bool spinning(int type) const {
    auto cell = cellOfType(type);
    auto spinner = cell
                       ? std::dynamic_pointer_cast<ui::ActivityIndicatorView>(cell->accessoryView())
                       : nullptr;
    // False for a missing cell, for an accessory of another kind and for an indicator that stands
    // still, so EXPECT_FALSE(spinning(...)) covers all three.
    return spinner && spinner->isAnimating();
  }
  std::string nameOfType(int type) const {
    auto ip = rowOfType(type);
    return platform::stringOf(chooser->listArray()[ip.section][ip.row], "deviceName");
  }
  int checkedRows() const {
    int n = 0;
    for (const auto& row : chooser->tableView->rowTexts()) {
      auto cell = cellAt(row.indexPath);
      if (cell && cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark) ++n;
    }
    return n;
  }

  // The chooser's failure alert is shown; the person closes it.
  void expectTheFailureAlert() {
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->message(), "设备连接失败，请选择您所使用的设备类型后重试");
    driver.alert("确定");
  }

  std::shared_ptr<QKPOSManager> facade;
  // Replaced by each open(). Holding it here keeps the controller alive after it is dismissed, so
  // a test can still read its type and check marks.
  std::shared_ptr<SelectPOSViewController> chooser;
};

TEST_F(SelectPOSViewControllerTest, ListsTheReadersOfTheDeviceTypeResourceInGroups) {
  open();
  EXPECT_EQ(chooser->title(), "请选择设备类型");
  auto back = chooser->navigationItem().leftBarButtonItem();
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->image());
  EXPECT_EQ(back->image()->name(), "back@2x");

  auto list = PlistReader::getDictionary("DeviceType", "POSLIST");
  ASSERT_TRUE(list && list->is_array());
  auto& table = *chooser->tableView;
  ASSERT_EQ(table.numberOfSections(), static_cast<int>(list->size()));
  // With two sections or more, both header texts are put to the test.
  ASSERT_GE(list->size(), 2u);
  std::vector<std::string> headers;
  for (int s = 0; s < table.numberOfSections(); ++s) {
    headers.push_back(*chooser->tableViewTitleForHeaderInSection(table, s));
  }
  // Only the first group is Bluetooth: three sections give "蓝牙设备", "音频设备", "音频设备".
  std::vector<std::string> expected(list->size(), "音频设备");
  expected[0] = "蓝牙设备";
  EXPECT_EQ(headers, expected);

  // Every row shows its name and picture, without a check mark.
  auto rows = table.rowTexts();
  // Runs on across the sections, because rowTexts() is one flat list. The comparison after the
  // loops catches rows that the table has beyond the resource.
  std::size_t i = 0;
  for (std::size_t s = 0; s < list->size(); ++s) {
    for (std::size_t r = 0; r < (*list)[s].size(); ++r, ++i) {
      const Value& device = (*list)[s][r];
      ASSERT_LT(i, rows.size());
      ui::IndexPath ip{static_cast<int>(s), static_cast<int>(r)};
      EXPECT_EQ(rows[i].indexPath, ip);
      EXPECT_EQ(rows[i].texts, std::vector<std::string>{platform::stringOf(device, "deviceName")});
      // The equality works both ways: type 23 has to be in section 0, and type 4 must not be
      // there.
      EXPECT_EQ(s == 0, platform::intOf(device, "deviceTag") > 20)
          << "the first section is the Bluetooth group";
      auto cell = cellAt(ip);
      ASSERT_TRUE(cell);
      ASSERT_TRUE(cell->imageView()->image()) << platform::stringOf(device, "deviceImage");
      EXPECT_EQ(cell->imageView()->image()->name(), platform::stringOf(device, "deviceImage"));
      EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::None);
      EXPECT_EQ(*chooser->tableViewHeightForRowAtIndexPath(table, ip), 60);
    }
  }
  EXPECT_EQ(i, rows.size());
}

TEST_F(SelectPOSViewControllerTest, ChoosingAnAudioReaderDetectsItAndASuccessClosesTheChooser) {
  auto reader = FakeReaderAdapter::install(4);
  open();
  driver.select(nameOfType(4));
  // The fake does not answer by itself here, so the waiting state can be checked before
  // reportKsn() ends it.
  EXPECT_EQ(reader->count("getKsn"), 1) << "the detection of type 4 asks the reader";
  EXPECT_TRUE(spinning(4)) << "the row waits for the reader";
  EXPECT_TRUE(chooserShown());
  EXPECT_EQ(platform::WorkInProgress::underWay(), std::vector<std::string>{"the reader is being detected"});

  reader->reportKsn("0123456789ABCDEF");
  env.runUntilIdle();
  // The detection counts as work under way only until the answer arrives.
  EXPECT_TRUE(platform::WorkInProgress::underWay().empty());
  EXPECT_EQ(chooser->devieType(), 4);
  EXPECT_EQ(checkedRows(), 1);
  EXPECT_FALSE(spinning(4));
  EXPECT_FALSE(chooserShown()) << driver.screen();
  // A success sets both the manager's current type and the saved one.
  EXPECT_EQ(facade->currentPOSType(), 4);
  EXPECT_EQ(QKPOSManager::getUserPOSType(), 4);

  // Opened again, it shows no check mark.
  open();
  // open() creates a new controller, so its choice starts at 0 although type 4 is saved by now.
  EXPECT_EQ(chooser->devieType(), 0);
  EXPECT_EQ(checkedRows(), 0);
}

TEST_F(SelectPOSViewControllerTest, AFailedDetectionSaysSoAndKeepsTheChooserOpen) {
  // The saved type differs from the one tapped, so the last check can tell a kept value from one
  // overwritten with 4 or reset.
  QKPOSManager::setUserPOSType(6);
  auto reader = FakeReaderAdapter::install(4);
  open();
  driver.select(nameOfType(4));
  // The adapter's own text is not what the person sees; the alert carries the chooser's fixed
  // message.
  reader->reportKsnFailed("获取失败");
  env.runUntilIdle();

  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "");
  EXPECT_EQ(alert->message(), "设备连接失败，请选择您所使用的设备类型后重试");
  ASSERT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
  driver.alert("确定");

  EXPECT_TRUE(chooserShown());
  EXPECT_FALSE(spinning(4));
  EXPECT_EQ(checkedRows(), 0);
  EXPECT_EQ(facade->currentPOSType(), 0);
  EXPECT_EQ(QKPOSManager::getUserPOSType(), 6) << "a failure keeps the saved type";
}

TEST_F(SelectPOSViewControllerTest,
       ABluetoothReaderShowsTheScanScreenAndLeavingItEndsTheDetection) {
  auto terminal = FakeReaderAdapter::install(23);
  // Answering the serial number request with "not connected" is what leads to the scan screen.
  terminal->onGetKsn([](FakeReaderAdapter& a) { a.isBTNotConnect(); });
  open();
  driver.select(nameOfType(23));

  auto scan = std::dynamic_pointer_cast<BTScanViewController>(driver.topScreen());
  ASSERT_TRUE(scan) << driver.screen();
  EXPECT_EQ(scan->posType(), 23);
  EXPECT_EQ(terminal->count("scanNewDevices"), 1);

  // Leaving the scan screen ends the detection: the chooser says it failed.
  driver.back();
  // Going back cancels the connection at the adapter, and that cancellation reaches the chooser as
  // a failed detection.
  EXPECT_EQ(terminal->count("posConnectCancel"), 1);
  expectTheFailureAlert();
  EXPECT_EQ(driver.topScreen(), chooser) << driver.screen();
  EXPECT_FALSE(spinning(23));
}

// The first reader never answers, so its detection is still open when the second row is tapped.
// Only one row may spin, and the detection given up must not raise the failure alert.
TEST_F(SelectPOSViewControllerTest, PickingAnotherRowMovesTheWaitToIt) {
  auto emv = FakeReaderAdapter::install(6);
  auto swiper = FakeReaderAdapter::install(4);
  open();
  driver.select(nameOfType(6));
  EXPECT_TRUE(spinning(6));
  driver.select(nameOfType(4));
  EXPECT_EQ(swiper->count("getKsn"), 1);
  EXPECT_TRUE(spinning(4));
  EXPECT_FALSE(spinning(6));
  env.runUntilIdle();
  EXPECT_FALSE(shownAlert()) << "the detection that gave way says nothing";
  EXPECT_TRUE(spinning(4));
}

// The reader chosen cannot be reached at all: the manager's alert says what
// is missing, and the row waits no more.
TEST_F(SelectPOSViewControllerTest, WithoutTheLinkTheAlertSaysWhatIsMissingAndTheRowWaitsNoMore) {
  struct Case {
    int type;
    std::function<void()> cutTheLink;
    const char* alert;
  };
  // Nothing restores a link after its case: the Bluetooth case runs after the audio route was
  // moved to the speaker, and must still name Bluetooth as the missing part.
  const Case cases[] = {
      {4, [] { audio::AudioSession::sharedInstance()->setRoute(audio::AudioRoute::speaker()); },
       "请插入设备"},
      {23, [] { ble::SimulatedRadio::shared()->setPowerState(ble::ManagerState::PoweredOff); },
       "请开启蓝牙开关"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto reader = FakeReaderAdapter::install(c.type);
    c.cutTheLink();
    open();
    driver.select(nameOfType(c.type));
    env.runUntilIdle();
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    // Here the text is the title and the message is empty, the reverse of the chooser's failure
    // alert, so the two cannot be confused.
    EXPECT_EQ(alert->title(), c.alert);
    EXPECT_EQ(alert->message(), "");
    EXPECT_FALSE(spinning(c.type));
    driver.alert("确定");
    EXPECT_FALSE(shownAlert()) << "no second alert";
    EXPECT_EQ(driver.topScreen(), chooser) << driver.screen();
    EXPECT_FALSE(spinning(c.type));
    // The missing link is noticed before the adapter is asked for anything.
    EXPECT_EQ(reader->count("getKsn"), 0);
    // Closes the chooser so that the next case can present a new one.
    chooser->leftAction();
    env.runUntilIdle();
  }
}

// A Bluetooth search that finds nothing ends when the adapter's search
// time has passed: the scan screen says so and goes, and the chooser says
// the detection failed. While it can find nothing it holds no work.
TEST_F(SelectPOSViewControllerTest, ABluetoothSearchThatFindsNothingEndsInItsTime) {
  struct Case {
    int type;
    double seconds;
  };
  for (const Case& c : {Case{21, 120}, Case{23, 15}, Case{24, 15}}) {
    SCOPED_TRACE(c.type);
    auto reader = FakeReaderAdapter::install(c.type);
    reader->setSearchTime(c.seconds);
    reader->onGetKsn([](FakeReaderAdapter& a) { a.isBTNotConnect(); });
    open();
    driver.select(nameOfType(c.type));
    auto scan = std::dynamic_pointer_cast<BTScanViewController>(driver.topScreen());
    ASSERT_TRUE(scan) << driver.screen();
    env.runUntilIdle();
    EXPECT_TRUE(platform::WorkInProgress::underWay().empty()) << "nothing to find";
    // Stops half a second short of the limit: with 120 seconds the clock stands at 119.5 and the
    // search goes on, and the next 0.5 ends it.
    env.advance(c.seconds - 0.5);
    env.runUntilIdle();
    EXPECT_EQ(driver.topScreen(), scan) << "still searching";
    EXPECT_EQ(scan->titleView()->textLabel()->text(), "搜索中...");
    env.advance(0.5);
    // Read before the run loop settles, because the scan screen goes away after that.
    EXPECT_EQ(scan->titleView()->textLabel()->text(), "搜索超时");
    env.runUntilIdle();
    EXPECT_EQ(reader->count("stopScanning"), 1);
    EXPECT_FALSE(reader->shownSearch());
    expectTheFailureAlert();
    EXPECT_EQ(driver.topScreen(), chooser) << driver.screen();
    EXPECT_FALSE(spinning(c.type));
    chooser->leftAction();
    env.runUntilIdle();
  }
}

TEST_F(SelectPOSViewControllerTest, AReadBeforeAnyDetectionOpensTheChooser) {
  bool answered = false;
  facade->getCardData(
      [&](const std::string&, int) { answered = true; },
      [&](const std::string&, const std::optional<std::string>&, bool) { answered = true; });
  env.runUntilIdle();
  auto shown = std::dynamic_pointer_cast<SelectPOSViewController>(driver.topScreen());
  ASSERT_TRUE(shown) << driver.screen();
  EXPECT_EQ(shown->className(), "SelectPOSViewController");
  EXPECT_EQ(shown->tableView->numberOfSections(), 3);
  EXPECT_FALSE(answered);
}

// The chooser is the root of its own stack, so back has nothing to pop there and must dismiss the
// whole presentation.
TEST_F(SelectPOSViewControllerTest, BackClosesTheChooser) {
  open();
  driver.back();
  EXPECT_FALSE(chooserShown());
  EXPECT_EQ(driver.topScreen(), home);
}

}  // namespace
