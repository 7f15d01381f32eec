/*
 * Runs the Bluetooth scan screen against a fake reader adapter and checks what a person sees: the
 * title, the rows and the pictures. The adapter opens the screen and is asked to scan; the devices
 * it reports come back as rows, and a picked row or a step back goes to the adapter again. Reports
 * take effect once the loops have run, so the tests call `env.runUntilIdle()` between a report and
 * the check of the list. The last test builds its screens by hand, one for each reader type.
 */
#include "checkout/bt_scan_view_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/widgets/nv_activity_view.h"
#include "platform/foundation/thread.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "tests/checkout/reader_screens_test_support.h"
#include "tests/support/fake_reader_adapter.h"

namespace {

class BTScanViewControllerTest : public ReaderScreensTest {
 protected:
  // The terminal adapter finds itself not connected: its search window
  // shows the scan screen.
  void open() {
    terminal->isBTNotConnect();
    env.runUntilIdle();
    scan = std::dynamic_pointer_cast<BTScanViewController>(driver.topScreen());
    // A fatal assertion needs a function returning void, so the screen is left in `scan` instead
    // of being returned.
    ASSERT_TRUE(scan) << driver.screen();
  }
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    // `at(0)` is the row's main text, the device name; a row without any text would throw here
    // rather than pass as an empty name.
    for (const auto& row : scan->tableView_->rowTexts()) names.push_back(row.texts.at(0));
    return names;
  }

  // Member initialisers run before SetUp, so the adapter of type 23 is already installed when the
  // base fixture starts.
  std::shared_ptr<FakeReaderAdapter> terminal = FakeReaderAdapter::install(23);
  std::shared_ptr<BTScanViewController> scan;
  std::shared_ptr<BTDevice> first = std::make_shared<FakeBTDevice>("ZF200M-0001");
  std::shared_ptr<BTDevice> second = std::make_shared<FakeBTDevice>("ZF200M-0002");
  std::shared_ptr<BTDevice> third = std::make_shared<FakeBTDevice>("ZF200M-0003");
};

TEST_F(BTScanViewControllerTest, SearchesAtOnceAndListsEachDeviceFoundOnce) {
  open();
  EXPECT_EQ(scan->posType(), 23);
  EXPECT_EQ(terminal->count("scanNewDevices"), 1);
  auto title = scan->titleView();
  ASSERT_TRUE(title);
  EXPECT_EQ(scan->navigationItem().titleView(), title);
  EXPECT_TRUE(title->actView()->isAnimating());
  EXPECT_EQ(title->textLabel()->text(), "搜索中...");
  EXPECT_TRUE(listed().empty());
  ASSERT_TRUE(scan->tableView_->tableFooterView());
  EXPECT_EQ(scan->tableView_->tableFooterView()->backgroundColor(), ui::Color::clear());

  terminal->reportDevices({first, second});
  env.runUntilIdle();
  EXPECT_EQ(listed(), (std::vector<std::string>{"ZF200M-0001", "ZF200M-0002"}));
  EXPECT_FALSE(title->actView()->isAnimating());
  EXPECT_EQ(title->textLabel()->text(), "请选择");

  // The same device in a later batch is not listed again.
  terminal->reportDevices({second, third, second});
  env.runUntilIdle();
  EXPECT_EQ(listed(), (std::vector<std::string>{"ZF200M-0001", "ZF200M-0002", "ZF200M-0003"}));
  // The screen's own list must keep the order of first appearance too: five reports in two batches
  // leave three devices.
  EXPECT_EQ(scan->listArray(), (BTDeviceList{first, second, third}));
}

TEST_F(BTScanViewControllerTest, DevicesReportedFromTheReaderThreadReachTheList) {
  platform::Thread library("reader library");
  library.start();
  // Set before the screen opens, so that both batches below come from the library's thread, with
  // no wait between them; `first` is in both and still gets one row.
  terminal->reportFrom(&library);
  open();
  terminal->reportDevices({first});
  terminal->reportDevices({first, second});
  env.runUntilIdle();
  EXPECT_EQ(listed(), (std::vector<std::string>{"ZF200M-0001", "ZF200M-0002"}));
  // `library` is local while the adapter belongs to the fixture and outlives it, so the adapter
  // must let go of the thread before it ends.
  terminal->reportFrom(nullptr);
  library.stop();
}

TEST_F(BTScanViewControllerTest, PickingADeviceConnectsThatDevice) {
  std::vector<std::shared_ptr<BTDevice>> connected;
  terminal->onConnect([&](FakeReaderAdapter&, const std::shared_ptr<BTDevice>& device) {
    connected.push_back(device);
  });
  open();
  terminal->reportDevices({first, second});
  env.runUntilIdle();

  driver.select("ZF200M-0002");
  // Shared pointers compare by address: this asks for the very object behind the second row, not
  // for one with an equal name.
  EXPECT_EQ(connected, (std::vector<std::shared_ptr<BTDevice>>{second}));
  EXPECT_EQ(terminal->count("connectBT_Peripheral"), 1);
  EXPECT_FALSE(scan->tableView_->indexPathForSelectedRow()) << "the row is deselected";
}

TEST_F(BTScanViewControllerTest, LeavingTellsTheAdapterWhichClosesTheWindow) {
  open();
  // Checked first, so that the false after going back shows a window that was closed, not one that
  // was never up.
  ASSERT_TRUE(terminal->shownSearch());
  driver.back();
  EXPECT_EQ(terminal->count("posConnectCancel"), 1);
  EXPECT_FALSE(terminal->shownSearch());
  EXPECT_EQ(driver.topScreen(), home) << driver.screen();
}

TEST_F(BTScanViewControllerTest, ASearchThatFoundReadersWaitsForThePickPastItsTime) {
  open();
  terminal->reportDevices({first});
  env.advance(60);
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), scan) << driver.screen();
  EXPECT_EQ(listed(), std::vector<std::string>{"ZF200M-0001"});
  EXPECT_EQ(terminal->count("posConnectCancel"), 0);
}

TEST_F(BTScanViewControllerTest, EachReaderTypeHasItsPicture) {
  struct Case {
    int type;
    const char* picture;  // none: no picture
  } cases[] = {{21, "POS_R360"}, {23, "POS_ZF200M"}, {24, "pos_DFB"}, {22, nullptr}};
  for (const auto& c : cases) {
    auto reader = FakeReaderAdapter::install(c.type);
    auto screen = ui::createScreen("BTScanViewController");
    auto typed = std::dynamic_pointer_cast<BTScanViewController>(screen);
    ASSERT_TRUE(typed);
    // Delegate and type go in before the window shows the screen, because one scan is expected of
    // this adapter as soon as the loops have run. The delegate is passed as a weak pointer;
    // `reader` keeps the adapter alive for the pass.
    typed->setDelegate(std::weak_ptr<BTScanViewControllerDelegate>(reader));
    typed->setPosType(c.type);
    auto w = std::make_shared<ui::Window>();
    w->setRootViewController(NVNavigationController::withRoot(screen));
    w->makeKeyAndVisible();
    env.runUntilIdle();
    EXPECT_EQ(reader->count("scanNewDevices"), 1) << c.type;
    reader->reportDevices({std::make_shared<FakeBTDevice>("POS-" + std::to_string(c.type))});
    env.runUntilIdle();
    auto cell = typed->tableView_->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell) << c.type;
    EXPECT_EQ(cell->style(), ui::TableViewCellStyle::Subtitle);
    EXPECT_EQ(cell->textLabel()->text(), "POS-" + std::to_string(c.type));
    auto image = cell->imageView()->image();
    if (c.picture) {
      ASSERT_TRUE(image) << c.type;
      EXPECT_EQ(image->name(), c.picture);
    } else {
      // Type 22 comes here: its row still has its text and style, but no image at all.
      EXPECT_FALSE(image) << c.type;
    }
    // Each pass takes its window down, so the next type's screen does not come up beside this one.
    ui::Application::shared()->removeWindow(w.get());
  }
}

}  // namespace
