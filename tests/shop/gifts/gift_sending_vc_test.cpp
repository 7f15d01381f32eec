// Sending a gift pack: the recipient check and name look-up, the amount
// and the wish, the designs and their panel, and the hand-off of the order.
#include "shop/gifts/gift_sending_vc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/widgets/money_text_field.h"
#include "platform/device/contacts.h"
#include "platform/foundation/text.h"
#include "platform/ui/animation.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "server/models/model_qk_order.h"
#include "tests/shop/gifts/gift_test_support.h"

namespace {

using gift_test::kRecipient;
using gift_test::kRecipientName;
using gift_test::kSender;
using platform::Value;

// Each test starts with a freshly opened form. Much of what the form does hangs on a field losing
// the keyboard, so the helpers separate filling the fields from leaving them, and count the
// look-ups the server has received.
class GiftSendingTest : public gift_test::GiftScreensTest {
 protected:
  void SetUp() override {
    GiftScreensTest::SetUp();
    // Without a working base fixture there is no navigation to open the form in, so the screen
    // stays null and the test body does not run.
    if (IsSkipped() || HasFatalFailure()) return;
    screen = open(std::make_shared<GiftSendingVC>());
  }

  // The numbers as a person left them in the two fields.
  void numbers(const std::string& first, const std::string& second) {
    // Setting the texts skips the keystrokes and moves no focus, so no check or look-up runs until
    // a field is left.
    screen->txtFeildMobile1->setText(first);
    screen->txtFeildMobile2->setText(second);
  }
  // The field loses the keyboard: a tap on the form after editing it.
  void leave(const std::shared_ptr<ui::TextField>& field) {
    // The field needs the keyboard before it can lose it: the tap on the form does nothing for a
    // field that was not being edited.
    ASSERT_TRUE(field->becomeFirstResponder());
    driver.tap("@createPaySv");
  }
  // A running total since the start of the test, so callers compare it with the sum of the
  // look-ups expected so far.
  std::size_t lookUps() { return requestsOf("UserInfoQuery").size(); }
  std::string listEntry(const char* list, const char* key) {
    return platform::stringOf(*OrinViewController::getDataList(list), key);
  }
  // Equals the view's height when the panel is away below the screen, and lies kPanelHeight above
  // that when it is shown.
  double panelTop() const { return screen->giftsView->frame().y(); }
  double viewHeight() const { return screen->view()->frame().height(); }
  std::string shownDesign() const {
    return screen->imageView->image() ? screen->imageView->image()->name() : "<none>";
  }

  std::shared_ptr<GiftSendingVC> screen;
};

// Leaving the first field while the second is empty is silent, as the person is not done yet;
// leaving the second with either one empty is reported. Then come the length and last the equality
// of the two numbers. A look-up goes out just for two equal numbers of eleven digits.
TEST_F(GiftSendingTest, RecipientIsCheckedInOrderBeforeItsNameIsAskedFor) {
  struct Case {
    const char* first;
    const char* second;
    int left;             // the field that loses the keyboard: 1 (tag 100) or 2
    const char* message;  // nullptr: none
    bool asks;
  } cases[] = {
      {"13912345678", "", 1, nullptr, false},
      {"", "13912345678", 2, "请输入收款人手机号码!", false},
      {"13912345678", "", 2, "请输入收款人手机号码!", false},
      {"1380013800", "1380013800", 2, "请输入正确的手机号！", false},
      {"13912345678", "1391234567", 1, "输入的手机号码少于11位。", false},
      {"13912345678", "13912345679", 2, "两次输入的手机号不一致！", false},
      {kRecipient, kRecipient, 1, nullptr, true},
      {kRecipient, kRecipient, 2, nullptr, true},
  };
  // The column left in the table relies on this tag being on the first field.
  ASSERT_EQ(screen->txtFeildMobile1->tag(), 100);
  std::size_t asked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second + " leaving " + std::to_string(c.left));
    letMessagesGo();
    // Cleared by hand, so a name found in one row cannot pass for the answer of the next.
    screen->labelReceiver->setText("");
    numbers(c.first, c.second);
    leave(c.left == 1 ? screen->txtFeildMobile1 : screen->txtFeildMobile2);
    // Goes through the four messages and not just the expected one, so a second message shown
    // along with the right one fails too.
    for (const char* message : {"请输入收款人手机号码!", "请输入正确的手机号！", "输入的手机号码少于11位。",
                                "两次输入的手机号不一致！"}) {
      EXPECT_EQ(shows(message), c.message && std::string(c.message) == message) << message;
    }
    if (c.asks) ++asked;
    // The total stays at 0 through the six refused rows and then rises to 1 and 2, which shows
    // that leaving either field asks.
    ASSERT_EQ(lookUps(), asked);
    EXPECT_EQ(screen->labelReceiver->text(), c.asks ? kRecipientName : "");
  }
  Value fields = requestsOf("UserInfoQuery").back()["fields"];
  EXPECT_EQ(platform::stringOf(fields, "mobileNo"), kRecipient);
  EXPECT_EQ(platform::stringOf(fields, "transType"), "01");
}

// Three answers in turn: an unknown number, an unreadable reply and a found member. Each must
// replace what the label showed before.
TEST_F(GiftSendingTest, NameAnswersFillTheLabel) {
  // The gift screens ask no trade switch: a switched-off look-up still goes.
  ModelTradeControl::setModelTradeControlData(
      {{ModelTradeControl::keyFor("UserInfoQuery", "1111111111", "1111111111"),
        {{"status", "1"}, {"reason", "系统维护中"}}},
       {ModelTradeControl::keyFor("UserInfoQuery", "0000000005", "0002000007"),
        {{"status", "1"}, {"reason", "系统维护中"}}}});
  numbers("13700137000", "13700137000");
  leave(screen->txtFeildMobile2);
  EXPECT_EQ(lookUps(), 1u);
  EXPECT_FALSE(shownAlert()) << "no trade-switch alert";
  EXPECT_EQ(screen->labelReceiver->text(), "--") << "a number the server does not know";

  letMessagesGo();
  // The reply breaks off inside the first element, so it cannot be read as an answer. It is used
  // up by one request, and the later look-ups reach the real test server again.
  server.control({{"fault", "raw"}, {"count", 1}, {"body", "<RLPay application=\"UserInfoQuery.Rsp\"><respCode>"}});
  numbers(kRecipient, kRecipient);
  leave(screen->txtFeildMobile2);
  EXPECT_TRUE(shows("网络错误，请稍后重试")) << driver.screen();
  // A failed look-up empties the label, so the dashes of the previous number do not remain.
  EXPECT_EQ(screen->labelReceiver->text(), "");

  // Every loss of focus with equal numbers asks again.
  letMessagesGo();
  leave(screen->txtFeildMobile1);
  leave(screen->txtFeildMobile2);
  // One look-up for the unknown number, one for the broken reply and two just now, though the
  // numbers did not change in between.
  EXPECT_EQ(lookUps(), 4u);
  EXPECT_EQ(screen->labelReceiver->text(), kRecipientName);
}

// Here the fields are filled by the program and never lose the keyboard, so the look-up has to be
// started by the buttons themselves. One look-up per filling shows that writing two fields does
// not ask twice.
TEST_F(GiftSendingTest, OwnNumberAndAddressBookFillBothFieldsAndLookUpAtOnce) {
  driver.tap("@btnMobile1");
  EXPECT_EQ(screen->txtFeildMobile1->text(), kSender);
  EXPECT_EQ(screen->txtFeildMobile2->text(), kSender);
  ASSERT_EQ(lookUps(), 1u);
  EXPECT_EQ(screen->labelReceiver->text(), "张三");

  driver.tap("@btnMobile2");
  auto picker = std::dynamic_pointer_cast<device::PeoplePickerNavigationController>(
      window->rootViewController()->presentedViewController());
  ASSERT_TRUE(picker) << driver.screen();
  // Address books hold numbers in many forms: the country code, the blank and the dashes are
  // removed, and 13912345678 goes into both fields.
  picker->selectPerson({"四", {}, "李", {{device::kPhoneMobileLabel, "+86 139-1234-5678"}}});
  env.runUntilIdle();
  EXPECT_EQ(screen->txtFeildMobile1->text(), kRecipient);
  EXPECT_EQ(screen->txtFeildMobile2->text(), kRecipient);
  ASSERT_EQ(lookUps(), 2u);
  EXPECT_EQ(screen->labelReceiver->text(), kRecipientName);
}

// An empty amount and a zero are refused alike and before the confirmation. The upper limit works
// differently: it is enforced while typing, so no message is needed.
TEST_F(GiftSendingTest, AmountMustBeGivenAndStaysWithinTheLimit) {
  numbers(kRecipient, kRecipient);
  driver.tap("送礼包");
  EXPECT_TRUE(shows("请输入正确的金额!")) << driver.screen();
  letMessagesGo();
  driver.type("@txtFieldMoney", "0");
  driver.tap("@createPaySv");
  driver.tap("送礼包");
  EXPECT_TRUE(shows("请输入正确的金额!")) << driver.screen();
  // The refusal is a passing message; the confirmation alert must not have come up.
  EXPECT_FALSE(shownAlert());

  // The text is typed key by key: the first five digits make exactly 50000, which is allowed, and
  // the last 1 would make 500001.
  driver.type("@txtFieldMoney", "500001");
  EXPECT_EQ(screen->txtFieldMoney->text(), "50000") << "the keystroke beyond 50000 does not appear";
  // Typing continues after the 50000 already there. The point alone does not change the value and
  // is accepted, while the 5 would make 50000.5 and is dropped.
  driver.type("@txtFieldMoney", ".5");
  EXPECT_EQ(screen->txtFieldMoney->text(), "50000.") << "nor does one that goes beyond with the point";
}

// Input over the limit is cut, not refused as a whole: a paste of 80 letters leaves 70. The cut
// falls between characters, so the result may be one unit short, as with an emoji after 69
// letters.
TEST_F(GiftSendingTest, WishKeepsSeventyUnitsWithoutBreakingACharacter) {
  const std::string sixtyNine(69, 'a');
  struct Case {
    const char* name;
    std::string before;
    std::string added;
    bool paste;
    std::string after;
  } cases[] = {
      {"typed", std::string(70, 'a'), "b", false, std::string(70, 'a')},
      {"pasted", "", std::string(80, 'c'), true, std::string(70, 'c')},
      // An emoji is two units; the 70th unit would cut it in half.
      {"emoji typed at 70", sixtyNine, "😀", false, sixtyNine},
      {"emoji pasted over the limit", std::string(68, 'a'), "😀😀", true, std::string(68, 'a') + "😀"},
      {"Chinese typed", std::string(69, 'a'), "礼物", false, std::string(69, 'a') + "礼"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen->txtViewGiftWords->setText(c.before);
    if (c.paste) {
      ASSERT_TRUE(screen->txtViewGiftWords->becomeFirstResponder());
      // A paste arrives as one change with its full text, inserted at the end with nothing
      // replaced; the position is counted in UTF-16 units, like the limit.
      screen->txtViewGiftWords->replace({platform::text::utf16Length(c.before), 0}, c.added);
    } else {
      driver.type("@txtViewGiftWords", c.added);
    }
    const std::string& wish = screen->txtViewGiftWords->text();
    // In the fourth row 68 letters and two emoji make 72 units: the first emoji fills the text to
    // 70 and the second is left out.
    EXPECT_EQ(wish, c.after);
    // Half an emoji would leave a broken sequence, which the length check alone would not notice.
    EXPECT_TRUE(platform::text::isValidUtf8(wish));
    EXPECT_LE(platform::text::utf16Length(wish), GiftSendingVC::kWishLimit);
  }

  // Return ends the editing and breaks no line.
  screen->txtViewGiftWords->setText("祝福");
  // The return key arrives as a line break in the added text, so it must be caught before it is
  // inserted.
  driver.type("@txtViewGiftWords", "\n");
  EXPECT_EQ(screen->txtViewGiftWords->text(), "祝福");
  EXPECT_FALSE(screen->txtViewGiftWords->isFirstResponder());
}

// The order is one shared object that the checkout reads, so the form must leave it alone until
// the person agrees and then fill it completely.
TEST_F(GiftSendingTest, ConfirmationHandsTheOrderToTheCheckout) {
  auto order = ModelQKOrder::shareModelOrder();
  // Values of an imagined earlier order: they must survive 取消 and be replaced after 确定.
  order->setMerchantId("0001000001");
  order->setOrderDesc("earlier");
  numbers(kRecipient, kRecipient);
  driver.type("@txtFieldMoney", "12.5");
  driver.tap("@createPaySv");
  screen->txtViewGiftWords->setText("一点心意");
  letMessagesGo();

  driver.tap("送礼包");
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "友情提示");
  // The number and the amount are shown as they will be used: 12.5 was typed, and the question
  // names ￥12.50.
  EXPECT_EQ(alert->message(), "您确认向【13912345678】送礼【￥12.50】元吗？");
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
  EXPECT_EQ(alert->buttonTitleAtIndex(1), "确定");
  driver.alert("取消");
  EXPECT_EQ(order->merchantId(), "0001000001") << "取消 leaves the order";
  EXPECT_EQ(order->orderDesc(), "earlier");
  EXPECT_TRUE(requestsOf("RequestOrder").empty());

  driver.tap("送礼包");
  driver.alert("确定");
  EXPECT_EQ(order->orderType(), 1u);
  EXPECT_EQ(order->merchantId(), "0002000007");
  EXPECT_EQ(order->productId(), "0000000005");
  EXPECT_EQ(order->merchantName(), "免费送礼包");
  EXPECT_EQ(order->mobileNo(), kSender);
  // Kept as a whole number of hundredths: 12.50 yuan are 1250.
  EXPECT_EQ(order->orderAmount(), 1250);
  // The recipient's number travels in the description of the order, while mobileNo holds the
  // sender's.
  EXPECT_EQ(order->orderDesc(), kRecipient);
  EXPECT_EQ(order->orderRemark(), "备注");
  EXPECT_TRUE(order->needHandsign());
  // No design chosen: the starting code "9", and the wish as the field holds it.
  EXPECT_EQ(order->blesstype(), "9");
  EXPECT_EQ(order->sendWord(), "一点心意");
  // The checkout offers just the ways of paying named here, by card or from the account.
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}));
  // One request after two taps on 送礼包: the cancelled attempt sent nothing.
  ASSERT_EQ(requestsOf("RequestOrder").size(), 1u);
  EXPECT_EQ(platform::stringOf(requestsOf("RequestOrder")[0]["fields"], "orderAmt"), "1250");
  EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen())) << driver.screen();
}

// The dashes appear both for a member without a name and for a number without an account, so the
// form cannot tell the two apart and does not stop either. The server decides when the order is
// requested.
TEST_F(GiftSendingTest, APackGoesWhileTheNameShowsDashes) {
  // A member who registered no real name.
  ASSERT_TRUE(platform::boolOf(server.control({{"user", {{"mobileNo", "13700137000"}}}}), "ok"));
  numbers("13700137000", "13700137000");
  leave(screen->txtFeildMobile2);
  ASSERT_EQ(screen->labelReceiver->text(), "--");
  driver.type("@txtFieldMoney", "1");
  driver.tap("@createPaySv");
  letMessagesGo();
  driver.tap("送礼包");
  driver.alert("确定");
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderDesc(), "13700137000");
  EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen())) << driver.screen();
}

// The whole detour of a mistyped number: the form lets it go, the server refuses the order, and
// the same form is corrected and sent again without entering the amount anew.
TEST_F(GiftSendingTest, APackForANumberWithoutAnAccountIsRefusedAndTheNumberCanBeCorrected) {
  driver.type("@txtFeildMobile1", "13700137000");
  driver.type("@txtFeildMobile2", "13700137000");
  driver.tap("@createPaySv");
  EXPECT_TRUE(shows("用户不存在")) << driver.screen();
  EXPECT_EQ(screen->labelReceiver->text(), "--");
  driver.type("@txtFieldMoney", "8.8");
  driver.tap("@createPaySv");
  letMessagesGo();
  driver.tap("送礼包");
  // The order is requested now, and here the server looks for the recipient's account.
  driver.alert("确定");

  // The server's refusal, over the form as it was filled.
  auto refusal = shownAlert();
  ASSERT_TRUE(refusal) << driver.screen();
  EXPECT_EQ(refusal->title(), "提示");
  EXPECT_EQ(refusal->message(), "收礼人尚未注册，无法接收礼包");
  driver.alert("确定");
  // The checkout must not open on a refusal, or the person would be asked to pay for an order that
  // does not exist.
  EXPECT_EQ(driver.topScreen(), screen) << driver.screen();
  EXPECT_EQ(screen->txtFeildMobile1->text(), "13700137000");
  // The 8.8 was given its sign and two decimals when the field was left; it stays in that form for
  // the second attempt.
  EXPECT_EQ(screen->txtFieldMoney->text(), "￥8.80");
  EXPECT_TRUE(server.control({{"get", "orders"}})["orders"].empty()) << "no order to pay";

  // The number put right, the pack goes to the checkout.
  driver.clear("@txtFeildMobile1");
  driver.type("@txtFeildMobile1", kRecipient);
  driver.clear("@txtFeildMobile2");
  driver.type("@txtFeildMobile2", kRecipient);
  driver.tap("@createPaySv");
  // Leaving the corrected field asks again, and the name takes the place of the dashes.
  EXPECT_EQ(screen->labelReceiver->text(), kRecipientName);
  letMessagesGo();
  driver.tap("送礼包");
  driver.alert("确定");
  EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen())) << driver.screen();
  const Value orders = server.control({{"get", "orders"}})["orders"];
  // One order after two confirmations: the refused attempt left none behind.
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]["orderDesc"], kRecipient);
  // The amount is read back from the formatted ￥8.80, so the sign must not disturb it: 880
  // hundredths.
  EXPECT_EQ(orders[0]["orderAmt"], 880);
  EXPECT_EQ(orders[0]["status"], "created");
  EXPECT_EQ(platform::int64Of(server.control({{"get", "user"}, {"mobile", kSender}})["user"], "balance"),
            gift_test::kSenderBalance)
      << "nothing paid";
}

// Choosing a design sets three things together, the picture, the code and the wish, and sends the
// panel away. Designs 0 and 11 check both ends of the numbering.
TEST_F(GiftSendingTest, DesignsComeFromThePanel) {
  // The form starts with a design already set, which is what a pack without a choice is sent with.
  EXPECT_EQ(shownDesign(), "image9.png");
  EXPECT_EQ(screen->blessType, "9");
  const double height = viewHeight();

  EXPECT_TRUE(screen->giftsView->isHidden()) << "out of sight, out of reach";
  EXPECT_FALSE(driver.exists("@giftDesign0"));
  // Opening the form may have recorded animations of its own; they are dropped so that the first
  // one recorded belongs to the panel.
  ui::Animations::clear();
  driver.tap("选择礼包");
  EXPECT_FALSE(screen->giftsView->isHidden());
  EXPECT_EQ(panelTop(), height - GiftSendingVC::kPanelHeight);
  // The send button gives way while the panel is up and returns as soon as a design is chosen.
  EXPECT_TRUE(screen->btnSendGift->isHidden());
  EXPECT_FALSE(screen->isHide);
  // The form is moved up so that its lower part is not covered by the panel.
  EXPECT_EQ(screen->createPaySv->contentOffset().y, 150);
  ASSERT_FALSE(ui::Animations::recorded().empty());
  EXPECT_EQ(ui::Animations::recorded().front().duration, 0.5);

  driver.tap("@giftDesign0");
  EXPECT_EQ(shownDesign(), "image0.png");
  EXPECT_EQ(screen->blessType, listEntry("BlessType", "0"));
  // Wishes are numbered from 1 and designs from 0, so design 0 brings the wish "1".
  EXPECT_EQ(screen->txtViewGiftWords->text(), listEntry("GiftWords", "1"));
  EXPECT_EQ(panelTop(), height);
  EXPECT_FALSE(screen->btnSendGift->isHidden());
  // The frame has its final place as soon as the animation starts, but the panel is hidden after
  // it ends, half a second later. Hiding it earlier would cut the movement short.
  env.advance(0.5);
  EXPECT_TRUE(screen->giftsView->isHidden());

  driver.tap("选择礼包");
  driver.tap("@giftDesign11");
  EXPECT_EQ(shownDesign(), "image11.png");
  EXPECT_EQ(screen->blessType, listEntry("BlessType", "11"));
  // The last design needs a twelfth wish; a list of wishes that ended at 11 would fail here.
  EXPECT_EQ(screen->txtViewGiftWords->text(), listEntry("GiftWords", "12"));
}

// Leaving takes two steps: a drag by the finger marks the panel as to be hidden, and the next
// scroll movement after that carries it away. Scrolling that no finger started must not count,
// because opening the panel scrolls the form itself.
TEST_F(GiftSendingTest, PanelLeavesWithTheFirstScrollAfterADrag) {
  const double height = viewHeight();
  driver.tap("选择礼包");
  ASSERT_EQ(panelTop(), height - GiftSendingVC::kPanelHeight);
  env.runUntilIdle();
  EXPECT_EQ(panelTop(), height - GiftSendingVC::kPanelHeight) << "the form's own scrolling keeps it";

  // The drag's own movement comes before the finger lifts.
  screen->createPaySv->simulateDrag({0, -40}, false);
  EXPECT_TRUE(screen->isHide);
  EXPECT_FALSE(screen->btnSendGift->isHidden());
  EXPECT_EQ(panelTop(), height - GiftSendingVC::kPanelHeight);

  // The mark is set by now, so the first movement of this drag sends the panel down, whatever its
  // direction.
  screen->createPaySv->simulateDrag({0, 30}, false);
  EXPECT_EQ(panelTop(), height);
  env.advance(0.5);
  EXPECT_TRUE(screen->giftsView->isHidden());
}

TEST_F(GiftSendingTest, PanelHoldsTwelveDesignsInTwoRows) {
  // The panel waits at 568, just below the visible part, and is 200 high.
  ASSERT_EQ(screen->giftsView->frame(), (ui::Rect{0, 568, screen->view()->frame().width(), 200}));
  const char* captions[] = {"双子", "双鱼", "处女", "天秤", "天蝎", "射手",
                            "巨蟹", "水瓶", "狮子", "白羊", "金牛", "摩羯"};
  int buttons = 0;
  // Buttons are told apart by their tag and captions by their place, so the order in which they
  // were added does not matter.
  for (const auto& sub : screen->giftsView->subviews()) {
    if (auto button = std::dynamic_pointer_cast<ui::Button>(sub)) {
      const int n = button->tag();
      // The rows have different steps, 50 above and 52 below: button 5 stands at 255, button 7 at
      // 5 + 52 = 57, and button 11 at 265.
      const ui::Rect expected = n < 6 ? ui::Rect{5.0 + 50 * n, 0, 50, 50} : ui::Rect{5.0 + 52 * (n - 6), 100, 50, 50};
      EXPECT_EQ(button->frame(), expected) << n;
      EXPECT_EQ(button->backgroundImageForState(ui::kStateNormal)->name(), "image" + std::to_string(n) + ".png");
      EXPECT_EQ(button->actionsForEvent(ui::kTouchUpInside), std::vector<std::string>{"btnClicked:"});
      ++buttons;
    } else if (auto caption = std::dynamic_pointer_cast<ui::Label>(sub)) {
      const double x = caption->frame().x();
      const bool second = caption->frame().y() == 155;
      // Turns the place back into a number: a caption at x 57 in the second row gives 52 / 52 + 6
      // = 7, whose text is 水瓶.
      const int n = second ? static_cast<int>((x - 5) / 52) + 6 : static_cast<int>((x - 5) / 50);
      EXPECT_EQ(caption->text(), captions[n]);
      EXPECT_EQ(caption->frame().size, (ui::Size{50, 30}));
      EXPECT_EQ(caption->font(), (ui::Font{11, false, "American Typewriter"}));
      EXPECT_EQ(caption->textAlignment(), ui::TextAlignment::Center);
    }
  }
  // Also guards the loop, which would check nothing in an empty panel.
  EXPECT_EQ(buttons, 12);
}

// The special layout needs both a scale of exactly 2 and a height of 568. The second and third
// rows meet one condition each and get the general layout, as does the larger screen of the last
// row.
TEST_F(GiftSendingTest, LayoutFollowsTheMainScreen) {
  struct Case {
    double scale;
    double height;
    const char* layout;
  } cases[] = {
      {2, 568, "GiftSendingVC5s"},
      {2, 480, "GiftSendingVC"},
      {1, 568, "GiftSendingVC"},
      {3, 667, "GiftSendingVC"},
  };
  // A copy, not a reference: the device is shared by the whole program and is changed in each
  // round.
  const ui::Device saved = ui::Device::current();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    // The device is set before the form is made, since the layout is picked from it then.
    ui::Device::current().screenScale = c.scale;
    ui::Device::current().screenBounds = {0, 0, 320, c.height};
    auto other = open(std::make_shared<GiftSendingVC>());
    EXPECT_EQ(other->nibName(), c.layout);
    const bool fourInch = std::string(c.layout) == "GiftSendingVC5s";
    EXPECT_EQ(other->createPaySv->contentSize(), (fourInch ? ui::Size{320, 718} : ui::Size{320, 630}));
    // In the four-inch layout the panel waits at the fixed 568; otherwise it starts at the height
    // of the view.
    EXPECT_EQ(other->giftsView->frame().y(), fourInch ? 568 : other->view()->frame().height());
    // Takes the form off again, so the next round opens on the same stack as this one.
    nav->popViewController(false);
    env.runUntilIdle();
  }
  // Put back at the end, because later tests in the same run use the same device.
  ui::Device::current() = saved;
}

}  // namespace
