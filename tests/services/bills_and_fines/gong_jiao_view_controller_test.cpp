// The utility bill in June 2025: the companies of the bill type, the
// pickers, a scanned code read by the picked company's rules (amount,
// period, and the reminder for a code that does not fit), the bill handed
// to the checkout and paid by card, and the paid bill kept by the server.
#include "services/bills_and_fines/gong_jiao_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/device/zbar_scan_view_controller.h"
#include "app/widgets/custom_picker_view.h"
#include "app/widgets/picker_shadow_view.h"
#include "checkout/request_order_view_controller.h"
#include "checkout/swipe_view_controller.h"
#include "platform/foundation/date_format.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "server/models/model_qk_order.h"
#include "tests/services/bills_and_fines/bills_and_fines_test_support.h"

namespace {

using bills_and_fines_test::kMember;
using platform::Value;

// A company record as the server sends it. The positions are text of the form "first-last",
// counted from zero with both ends included, so "12-19" covers eight digits.
Value company(const std::string& code, const std::string& name, const std::string& length, const std::string& money,
              const std::string& period) {
  return {{"code", code}, {"name", name}, {"clength", length}, {"cmoney", money}, {"cdate", period}};
}

// A code of `length` characters with the amount at 12-19 and the period
// digits from 20 on.
std::string billCode(const std::string& amount, const std::string& period, std::size_t length = 24) {
  // Six fixed digits and six sevens fill positions 0-11. With "00020580" and "2505" the code has 6
  // + 6 + 8 + 4 = 24 characters.
  std::string code = "310401" + std::string(6, '7') + amount + period;
  // Pads with zeros or cuts to the length, so asking for 23 with a four-digit period loses the
  // last digit.
  code.resize(length, '0');
  return code;
}

class GongJiaoTest : public bills_and_fines_test::BillsAndFinesTest {
 protected:
  void SetUp() override {
    BillsAndFinesTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked before the environment is used.
    if (IsSkipped() || HasFatalFailure()) return;
    toDay("2025-06-10 10:00:00");
    // C1 to C3 differ in the width of the period: four, three and six digits. C4 names positions
    // beyond its 24 characters and C5 has no numbers at all. Type "01" has one company, and "03"
    // is left out for the test of an empty type.
    seed({{"billCompanies",
           {{"04", Value::array({company("C1", "国网上海市电力公司", "24", "12-19", "20-23"),
                                 company("C2", "三位账期电力", "23", "12-19", "20-22"),
                                 company("C3", "六位账期电力", "26", "12-19", "20-25"),
                                 company("C4", "错位电力", "24", "30-40", "20-23"),
                                 company("C5", "乱码电力", "24", "a-b", "20-23")})},
            {"01", Value::array({company("W1", "城投水务", "18", "6-13", "14-17")})}}}});
  }
  // The app's clock and the server's move on to the moment.
  void toDay(const std::string& moment) {
    // Dereferenced without a check, so the moment must match the pattern exactly.
    const double target = *platform::parseDate(moment, "yyyy-MM-dd HH:mm:ss");
    env.advance(target - env.now());
    // The server is given the same time as the app, as bill periods are judged against the current
    // month.
    seed({{"clock", env.now()}});
  }
  // Clears the shared order, so what a test reads from it later was put there by its own screen.
  // Returns null when the screen did not open, which the tests assert on.
  std::shared_ptr<GongJiaoViewController> openBill() {
    auto screen = open<GongJiaoViewController>("GongJiaoViewController");
    if (screen) ModelQKOrder::clearOrder();
    return screen;
  }
  // Picks the row of the key in the list picker the field opens.
  void pick(GongJiaoViewController& screen, const std::string& field, const std::string& key) {
    driver.tap(field);
    // A failed ASSERT leaves only this helper; the calling test carries on with the field
    // unpicked.
    ASSERT_TRUE(screen.pickerShadowView) << driver.screen();
    auto panel = screen.pickerShadowView->customPickerView();
    ASSERT_TRUE(panel);
    // The rows are found by key, not by their text: the key's place in the first column is the row
    // to spin to, and "Done" then takes it over.
    const auto& keys = panel->keysArray().at(0);
    auto at = std::find(keys.begin(), keys.end(), key);
    ASSERT_NE(at, keys.end()) << key;
    ASSERT_TRUE(panel->dataPickerView()->spinTo(static_cast<int>(at - keys.begin()), 0));
    driver.tap("Done");
  }
  void scan(const std::string& code) {
    driver.tap("@accountTextField");
    // Tapping the field must have put the scanner on top. The code is handed straight to its
    // reader callback, so no camera is involved, and the idle run lets the form take in the
    // result.
    auto scanner = std::dynamic_pointer_cast<ZbarScanViewController>(nav->topViewController());
    ASSERT_TRUE(scanner) << driver.screen();
    scanner->readerViewDidReadSymbols(*scanner->readerView(), {{"CODE-128", code}}, nullptr);
    env.runUntilIdle();
  }
  // Scans the code with the company; answers "amount|period" or the alert.
  std::string read(GongJiaoViewController& screen, const std::string& code) {
    scan(code);
    if (auto alert = shownAlert()) {
      std::string text = alert->title() + "|" + alert->message();
      // The alert has to be closed before returning, because callers scan again on the same
      // screen.
      driver.alert("确定");
      return text;
    }
    return screen.amtLabel->text() + "|" + screen.dateLabel->text();
  }
};

// Opening the form is enough to send the company request for type "04".
TEST_F(GongJiaoTest, TheFormStartsWithElectricityAndAsksForItsCompanies) {
  auto screen = openBill();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "公共缴费");
  EXPECT_EQ(screen->payTypeTextField->text(), "电费");
  EXPECT_EQ(screen->accuntTypeTextField->text(), "账单号码");
  EXPECT_EQ(screen->payCompanyTextField->text(), "");
  EXPECT_EQ(lastFields("ChargeOrganizationCode"), (Value{{"bill_type", "04"}}));
  // C4 and C5 are listed too: their unusable positions matter only once a code is scanned.
  EXPECT_EQ(screen->payCompanyDic.size(), 5u);
  EXPECT_EQ(screen->payTypeTextField->tag(), GongJiaoViewController::kPayTypeTag);
  EXPECT_EQ(screen->billDateTextField->tag(), GongJiaoViewController::kBillMonthTag);
}

TEST_F(GongJiaoTest, AScannedCodeShowsItsAmountAndPeriodByTheCompanysRules) {
  auto screen = openBill();
  ASSERT_TRUE(screen);
  pick(*screen, "@payCompanyTextField", "C1");
  EXPECT_EQ(screen->payCompanyTextField->text(), "国网上海市电力公司");
  const std::string remind = "提示|请确认您的账单是否归属于【国网上海市电力公司】！";
  // The amount counts hundredths of a yuan: "00020580" is 20580, shown as 205.80. The period
  // "2505" becomes 202505.
  EXPECT_EQ(read(*screen, billCode("00020580", "2505")), "金额：205.80元|账期：202505");
  EXPECT_EQ(screen->billAmt, 20580);
  EXPECT_EQ(screen->accountTextField->text(), billCode("00020580", "2505"));
  // The clock stands in June 2025, so a bill for July is refused although length and amount fit.
  EXPECT_EQ(read(*screen, billCode("00020580", "2507")), remind) << "July lies ahead";
  EXPECT_EQ(screen->accountTextField->text(), "") << "the reminder clears the scan";
  EXPECT_EQ(read(*screen, billCode("00020580", "2505", 23)), remind) << "one character short";
  EXPECT_EQ(read(*screen, billCode("00000000", "2505")), remind) << "nothing to pay";
  // Also 24 characters, with amount and period in their places, so the "|" at position 11 is all
  // that is wrong. The order remark joins its parts with that character.
  EXPECT_EQ(read(*screen, "31040177777|000205802505"), remind) << "a separator of the remark";

  pick(*screen, "@payCompanyTextField", "C2");
  const std::string remindC2 = "提示|请确认您的账单是否归属于【三位账期电力】！";
  // Three digits are the last digit of the year and the month: "506" is June 2025.
  EXPECT_EQ(read(*screen, billCode("00001000", "506", 23)), "金额：10.00元|账期：202506");
  EXPECT_EQ(read(*screen, billCode("00001000", "406", 23)), "金额：10.00元|账期：202406");
  // "306" would be June 2023, too far back, and "605" does not fit either 2025 or 2024.
  EXPECT_EQ(read(*screen, billCode("00001000", "306", 23)), remindC2);
  EXPECT_EQ(read(*screen, billCode("00001000", "605", 23)), remindC2);

  pick(*screen, "@payCompanyTextField", "C3");
  EXPECT_EQ(read(*screen, billCode("00001000", "202412", 26)), "金额：10.00元|账期：202412");
  // Month 13 does not exist.
  EXPECT_EQ(read(*screen, billCode("00001000", "202413", 26)), "提示|请确认您的账单是否归属于【六位账期电力】！");

  // Rules that name positions outside the code, or no positions at all.
  pick(*screen, "@payCompanyTextField", "C4");
  // Positions 30-40 lie past the last character, 23, and must lead to the reminder rather than to
  // a read outside the code.
  EXPECT_EQ(read(*screen, billCode("00020580", "2505")), "提示|请确认您的账单是否归属于【错位电力】！");
  pick(*screen, "@payCompanyTextField", "C5");
  EXPECT_EQ(read(*screen, billCode("00020580", "2505")), "提示|请确认您的账单是否归属于【乱码电力】！");
}

TEST_F(GongJiaoTest, BillPeriodsByTheirDigits) {
  // `month` is the current month given to billPeriod, so these cases do not depend on the clock.
  // In 2030-06 "912" is December 2029, "005" is May 2030, "007" lies ahead and "812" is two
  // calendar years back. Five digits, a month 13 and a letter among the digits give none.
  struct Case {
    const char* digits;
    const char* month;
    const char* period;  // "" for none
  } cases[] = {{"2505", "2025-06", "202505"}, {"2507", "2025-06", ""},       {"2506", "2025-06", "202506"},
               {"306", "2025-06", ""},        {"605", "2025-06", ""},        {"406", "2025-06", "202406"},
               {"506", "2025-06", "202506"},  {"912", "2030-06", "202912"},  {"007", "2030-06", ""},
               {"005", "2030-06", "203005"},  {"812", "2030-06", ""},        {"202413", "2025-06", ""},
               {"20250", "2025-06", ""},      {"2513", "2025-06", ""},       {"25a5", "2025-06", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(GongJiaoViewController::billPeriod(c.digits, c.month).value_or(""), c.period)
        << c.digits << " in " << c.month;
  }
}

TEST_F(GongJiaoTest, ScanningBeforeAnyCompanyEndsInTheReminder) {
  auto screen = openBill();
  ASSERT_TRUE(screen);
  // With no company picked the brackets for its name stay empty.
  EXPECT_EQ(read(*screen, billCode("00020580", "2505")), "提示|请确认您的账单是否归属于【】！");
}

TEST_F(GongJiaoTest, PickingABillTypeEmptiesTheCompanyAndTheScan) {
  auto screen = openBill();
  ASSERT_TRUE(screen);
  pick(*screen, "@payCompanyTextField", "C1");
  // The result is not checked here; the scan is there so that the change of type has something to
  // clear.
  read(*screen, billCode("00020580", "2505"));
  pick(*screen, "@payTypeTextField", "01");
  EXPECT_EQ(screen->payTypeTextField->text(), "水费");
  EXPECT_EQ(screen->payCompanyTextField->text(), "");
  EXPECT_EQ(screen->accountTextField->text(), "");
  EXPECT_EQ(screen->amtLabel->text(), "");
  EXPECT_EQ(lastFields("ChargeOrganizationCode"), (Value{{"bill_type", "01"}}));
  // The new type's list replaces the five electricity companies and is not merged with them.
  EXPECT_EQ(screen->payCompanyDic.size(), 1u);
  driver.tap("下一步");
  // Company and scan are both missing now, and the company is asked for first.
  EXPECT_EQ(takeMessage(), "请选择收费机构");

  // A type without companies: the server says so and the field has nothing.
  pick(*screen, "@payTypeTextField", "03");
  EXPECT_EQ(takeMessage(), "暂不支持该缴费类型");
  driver.tap("@payCompanyTextField");
  EXPECT_EQ(takeMessage(), "暂无数据");
}

TEST_F(GongJiaoTest, TheAccountTypeAndMonthArePickedToo) {
  auto screen = openBill();
  ASSERT_TRUE(screen);
  pick(*screen, "@accuntTypeTextField", "1");
  EXPECT_EQ(screen->accuntType, "1");
  EXPECT_EQ(screen->accuntTypeTextField->text(), "户号");
  driver.tap("@billDateTextField");
  ASSERT_TRUE(screen->pickerShadowView->datePickerView());
  // The wheel is not turned, so "Done" takes the month it opens on, that of the June 2025 clock.
  driver.tap("Done");
  EXPECT_EQ(screen->billDateTextField->text(), "202506");
}

TEST_F(GongJiaoTest, WithoutAScanTheNextButtonAsksForTheBill) {
  auto screen = openBill();
  ASSERT_TRUE(screen);
  pick(*screen, "@payCompanyTextField", "C1");
  driver.tap("下一步");
  EXPECT_EQ(takeMessage(), "请扫描账单条形码");
  // The form stops the payment itself; no order request has reached the server.
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
}

TEST_F(GongJiaoTest, ABillThatFitsIsPaidByCardAndKeptAsPaid) {
  auto screen = openBill();
  ASSERT_TRUE(screen);
  pick(*screen, "@payCompanyTextField", "C1");
  const std::string code = billCode("00020580", "2505");
  read(*screen, code);
  driver.tap("下一步");
  auto order = ModelQKOrder::shareModelOrder();
  EXPECT_EQ(order->orderType(), 1u);
  EXPECT_EQ(order->merchantId(), "0004000000");
  EXPECT_EQ(order->productId(), "0000000000");
  EXPECT_EQ(order->merchantName(), "公共缴费");
  EXPECT_EQ(order->mobileNo(), kMember);
  // In hundredths of a yuan, the same number as the screen's `billAmt`.
  EXPECT_EQ(order->orderAmount(), 20580);
  EXPECT_EQ(order->orderDesc(), code);
  // The remark carries the bill type, the company's code, the scanned code and the period in its
  // six-digit form. This is why a scanned "|" is refused: it would shift the parts.
  EXPECT_EQ(order->orderRemark(), "04|3|C1|" + code + "|202505|");
  EXPECT_FALSE(order->needHandsign());
  // Card is the one way to pay offered for this order.
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}}));
  ASSERT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController())) << driver.screen();

  // Installed before the checkout moves on, so the reader's answer is ready when the swipe screen
  // asks for card data.
  reader->onGetCardData([](FakeReaderAdapter& a) { a.reportState(1, "请刷卡"); });
  driver.tapBarItem("下一步");
  ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
  reader->reportCardData(checkout_test::kCardData, std::string("123456"));
  env.runUntilIdle();
  // Asks the test server and not the screen, which shows that the payment arrived and was stored
  // for this member.
  const Value bills = server.control({{"get", "paidBills"}, {"mobile", kMember}})["paidBills"];
  // Fatal on purpose, as the lines below index the first bill.
  ASSERT_EQ(bills.size(), 1u) << driver.screen();
  EXPECT_EQ(bills[0]["code"], code);
  EXPECT_EQ(bills[0]["company"], "C1");
  EXPECT_EQ(bills[0]["period"], "202505");
  EXPECT_EQ(bills[0]["amount"], 20580);
}

}  // namespace
