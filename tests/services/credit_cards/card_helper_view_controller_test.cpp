// The credit-card helper: the banks of the list, the opening question of
// the banks that want one and its ways (message, call, neither), the
// service menu, the carrier choice, the network that sends everything to
// one number, and banks and carriers the helper cannot use.
#include "services/credit_cards/card_helper_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/device/composers.h"
#include "platform/device/device_info.h"
#include "platform/ui/application.h"
#include "services/credit_cards/send_message_view_controller.h"
#include "tests/services/services_test_support.h"

namespace {

using device::MessageComposeResult;
using device::MessageComposeViewController;

// Most of the path runs through popups, so the helpers below read the sheet, alert or composer now
// on show. A test drives the bank list and then checks what came up.
class CardHelperTest : public services_test::ServicesTest {
 protected:
  void TearDown() override {
    // The carrier sits in the shared DeviceInfo and outlives the test, so each test puts back
    // network 00, also when it ended early at a failed ASSERT.
    device::DeviceInfo::shared()->setCarrier(device::Carrier{"中国移动", "460", "00", "cn"});
    ServicesTest::TearDown();
  }

  std::shared_ptr<CardHelperViewController> openHelper() {
    return open<CardHelperViewController>("CardHelperViewController");
  }

  // Only the network code varies between the tests; the country stays 460.
  void onNetwork(const std::string& code) {
    device::DeviceInfo::shared()->setCarrier(device::Carrier{"运营商", "460", code, "cn"});
  }

  std::shared_ptr<MessageComposeViewController> composer() const {
    // Null both when nothing is presented and when something other than a message composer is.
    return std::dynamic_pointer_cast<MessageComposeViewController>(nav->presentedViewController());
  }
  // The composer's body and number; the composer then goes.
  std::string composed() {
    auto sheet = composer();
    // A missing composer becomes a text of its own, so a failed comparison shows what happened
    // instead of ending in a null pointer.
    if (!sheet) return "<none>";
    std::string text = sheet->body() + " -> " + (sheet->recipients().empty() ? "" : sheet->recipients()[0]);
    // The composer is finished as sent and the loop run, so that it is gone before the next bank
    // is selected.
    sheet->finish(MessageComposeResult::Sent);
    env.runUntilIdle();
    return text;
  }

  static std::shared_ptr<ui::ActionSheet> shownSheet() {
    auto sheets = ui::ActionSheet::visibleSheets();
    // Takes the last of the visible sheets as the current one, and null when none is visible.
    return sheets.empty() ? nullptr : sheets.back();
  }
  static std::vector<std::string> buttonsOf(const ui::PopupView& popup) {
    std::vector<std::string> titles;
    for (int i = 0; i < popup.numberOfButtons(); ++i) titles.push_back(popup.buttonTitleAtIndex(i));
    return titles;
  }
};

TEST_F(CardHelperTest, ABankWithoutAnOpeningOffersItsMenuAtOnce) {
  auto helper = openHelper();
  ASSERT_TRUE(helper);
  EXPECT_EQ(helper->title(), "信用卡助手");
  EXPECT_EQ(helper->helpKey, "credit_helper");
  ASSERT_EQ(helper->data.size(), 5u);
  driver.select("中国工商银行");
  auto sheet = shownSheet();
  ASSERT_TRUE(sheet) << driver.screen();
  EXPECT_EQ(sheet->title(), "工商银行信用卡服务");
  // The functions come in their menu order, with the cancel button after them.
  EXPECT_EQ(buttonsOf(*sheet),
            (std::vector<std::string>{"账单查询", "余额查询", "积分查询", "账单分期", "人工服务", "取消"}));
  driver.alert("取消");
  // Cancelling leaves no trace: no composer, and the helper is still the top screen.
  EXPECT_FALSE(composer());
  EXPECT_EQ(nav->topViewController(), helper);

  driver.select("中国工商银行");
  driver.alert("账单查询");  // one fixed part: the composer at once
  EXPECT_EQ(composed(), "ZDCX -> 95588");
  driver.select("中国工商银行");
  driver.alert("余额查询");  // an input part: the message form
  auto form = std::dynamic_pointer_cast<SendMessageViewController>(nav->topViewController());
  // A function with a part to type cannot make its text yet, so it opens the form and passes its
  // number on in the form's data.
  ASSERT_TRUE(form) << driver.screen();
  EXPECT_EQ(form->title(), "余额查询");
  EXPECT_EQ(platform::stringOf(form->data, "phone"), "95588");
}

TEST_F(CardHelperTest, AlreadyOpenedOpensTheMenuATenthOfASecondLater) {
  openHelper();
  driver.select("招商银行");
  EXPECT_EQ(alertText(), "|使用前需开通短信服务，您是否已开通？");
  ASSERT_TRUE(shownAlert());
  // The tag is how the helper's alerts are told apart, so the tests check it together with the
  // buttons.
  EXPECT_EQ(shownAlert()->tag(), CardHelperViewController::kOpenedTag);
  EXPECT_EQ(buttonsOf(*shownAlert()), (std::vector<std::string>{"已开通", "未开通"}));
  driver.alert("已开通");
  // The clock is moved to just before the limit and then onto it: at 0.09 seconds there is no
  // sheet, at 0.09 + 0.01 = 0.10 it is there.
  env.advance(0.09);
  EXPECT_FALSE(shownSheet());
  env.advance(0.01);
  ASSERT_TRUE(shownSheet());
  EXPECT_EQ(shownSheet()->title(), "招商银行信用卡服务");
}

TEST_F(CardHelperTest, TheWaysToOpenTheService) {
  onNetwork("01");  // everything sent through the menu or alert 2 goes to 95555
  openHelper();
  // Both ways: the opening message keeps its own number.
  driver.select("招商银行");
  driver.alert("未开通");
  ASSERT_TRUE(shownAlert());
  // What follows 未开通 depends on the ways the bank offers: both, message only, call only or
  // neither. Each has its own alert, except the last, which has none.
  EXPECT_EQ(shownAlert()->tag(), CardHelperViewController::kBothWaysTag);
  EXPECT_EQ(buttonsOf(*shownAlert()), (std::vector<std::string>{"短信开通", "电话开通"}));
  driver.alert("短信开通");
  EXPECT_EQ(composed(), "KTDXFW -> 1065795555");
  driver.select("招商银行");
  driver.alert("未开通");
  driver.alert("电话开通");
  // The alert has the number as its title and no message, hence nothing after the bar.
  EXPECT_EQ(alertText(), "4008205555|");
  EXPECT_EQ(buttonsOf(*shownAlert()), (std::vector<std::string>{"取消", "拨打"}));
  driver.alert("拨打");
  // A call is made by opening a tel URL, and the application's list of opened URLs shows it.
  EXPECT_EQ(ui::Application::shared()->openedExternalURLs().back(), "tel://4008205555");

  // Only the message way: its form, its number redirected.
  driver.select("中国建设银行");
  driver.alert("未开通");
  EXPECT_EQ(shownAlert()->tag(), CardHelperViewController::kMessageOnlyTag);
  EXPECT_EQ(buttonsOf(*shownAlert()), (std::vector<std::string>{"否", "发送短信开通"}));
  driver.alert("发送短信开通");
  auto form = std::dynamic_pointer_cast<SendMessageViewController>(nav->topViewController());
  ASSERT_TRUE(form) << driver.screen();
  // The redirected number is already in the form's data, so the change is made before the form
  // opens and not when the message is sent.
  EXPECT_EQ(platform::stringOf(form->data, "phone"), "95555");
  // The form covers the bank list and has to go before the next bank can be selected.
  nav->popViewController(false);
  env.runUntilIdle();

  // Only the call way: alert 1, then alert 5 titled the number.
  driver.select("中国银行");
  driver.alert("未开通");
  EXPECT_EQ(shownAlert()->tag(), CardHelperViewController::kCallOnlyTag);
  EXPECT_EQ(alertText(), "|请致电开通短信服务");
  EXPECT_EQ(buttonsOf(*shownAlert()), (std::vector<std::string>{"否", "拨打客服电话"}));
  driver.alert("拨打客服电话");
  EXPECT_EQ(alertText(), "95566|");
  // The earlier call is still in the list, so the count is compared before and after instead of
  // expecting an empty list.
  const std::size_t calls = ui::Application::shared()->openedExternalURLs().size();
  driver.alert("取消");
  EXPECT_EQ(ui::Application::shared()->openedExternalURLs().size(), calls) << "no call";

  // Neither way: nothing.
  driver.select("交通银行");
  driver.alert("未开通");
  EXPECT_FALSE(shownAlert());
  EXPECT_FALSE(shownSheet());
}

TEST_F(CardHelperTest, TheNetworkDecidesTheNumberOfTheMenusFunctions) {
  // The helper is opened once for all three cases. Network 01 gives 95555 and the following 00
  // gives 95588 again, so the network is read at each use and not kept from the opening. Without a
  // carrier the bank's own number stays.
  const struct {
    std::optional<std::string> network;
    const char* phone;
  } cases[] = {{"01", "95555"}, {"00", "95588"}, {std::nullopt, "95588"}};
  openHelper();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.network.value_or("no SIM"));
    if (c.network) {
      onNetwork(*c.network);
    } else {
      device::DeviceInfo::shared()->setCarrier(std::nullopt);
    }
    driver.select("中国工商银行");
    driver.alert("账单查询");
    EXPECT_EQ(composed(), std::string("ZDCX -> ") + c.phone);
  }
}

TEST_F(CardHelperTest, EveryCarrierButtonSendsItsCarriersFunction) {
  openHelper();
  // One function with three numbers: the carrier tapped in the question decides, and the text RGFW
  // is the same for each.
  const struct {
    const char* carrier;
    const char* phone;
  } cases[] = {{"中国移动", "1065795588"}, {"中国联通", "1065595588"}, {"中国电信", "1065995588"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.carrier);
    driver.select("中国工商银行");
    driver.alert("人工服务");
    ASSERT_TRUE(shownAlert()) << driver.screen();
    EXPECT_EQ(shownAlert()->title(), "请选择通信运营商");
    EXPECT_EQ(shownAlert()->tag(), CardHelperViewController::kCarrierTag);
    // With three carriers the cancel index is 2, the last one. That button must still send its
    // carrier's message, which the third case checks.
    EXPECT_EQ(shownAlert()->cancelButtonIndex(), 2) << "the last carrier is the cancel button";
    driver.alert(c.carrier);
    EXPECT_EQ(composed(), std::string("RGFW -> ") + c.phone);
  }
}

TEST_F(CardHelperTest, AMissingBankFileAndACarrierListOfOneDoNothing) {
  // The replaced list has two banks: one names a file that is not there, the other has a function
  // with a single carrier.
  order_entry_test::useBundleWith(env, {{"BankList.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
<dict><key>name</key><string>无文件银行</string><key>plist</key><string>NoSuchBank</string></dict>
<dict><key>name</key><string>测试银行</string><key>plist</key><string>OneCarrierBank</string></dict>
</array></plist>)"},
                                       {"OneCarrierBank.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>prompt</key><string>测试</string><key>functions</key><array>
<dict><key>name</key><string>客服</string><key>carrier</key><array>
<dict><key>name</key><string>中国移动</string><key>phone</key><string>10086</string></dict></array></dict>
</array></dict></plist>)"}});
  // Opened after the bundle is replaced, so that the list on the screen is the one made here.
  openHelper();
  driver.select("无文件银行");
  ASSERT_TRUE(shownSheet());
  // Without the bank's file there are no functions, and the menu still opens with the cancel
  // button alone.
  EXPECT_EQ(buttonsOf(*shownSheet()), std::vector<std::string>{"取消"});
  driver.alert("取消");
  driver.select("测试银行");
  driver.alert("客服");
  // A carrier list of one entry leads neither to the question nor to a message, although the entry
  // has a number.
  EXPECT_FALSE(shownAlert());
  EXPECT_FALSE(composer());
}

}  // namespace
