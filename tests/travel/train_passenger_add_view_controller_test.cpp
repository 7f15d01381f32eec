// The frequent passenger entry: the checks in their order, the record
// added or updated at the server, the pause before leaving (the run loop
// goes on meanwhile), and the row that shows a record.
#include "travel/common/train_passenger_add_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "server/models/model_user_info.h"
#include "tests/travel/travel_test_support.h"
#include "travel/common/train_passenger_cell.h"

namespace {

using platform::Value;
using travel_test::kMember;

// Eighteen characters, the length the entry's document check accepts; the fifteen-character number
// in the cases below fails it.
constexpr const char* kDocument = "110101199001017777";

class PassengerEntryTest : public travel_test::TravelTest {
 protected:
  // A null record opens the entry for a new passenger, any other for editing. The record has to be
  // set before the push, so that the fields are filled when the screen appears.
  std::shared_ptr<TrainPassengerAddViewController> openEntry(const Value& record = Value()) {
    auto screen = std::dynamic_pointer_cast<TrainPassengerAddViewController>(
        ui::createScreen("TrainPassengerAddViewController"));
    EXPECT_TRUE(screen) << "TrainPassengerAddViewController is not registered";
    if (!screen) return nullptr;
    if (!record.is_null()) screen->setPassengerInfo(record);
    nav->pushViewController(screen, false);
    env.runUntilIdle();
    return screen;
  }
  // Writes to whichever entry is on top of the stack, replacing the texts directly without any
  // typing or focus.
  void fill(const std::string& name, const std::string& document, const std::string& mobile) {
    auto screen = std::dynamic_pointer_cast<TrainPassengerAddViewController>(nav->topViewController());
    ASSERT_TRUE(screen);
    screen->name->setText(name);
    screen->pid->setText(document);
    screen->mobileNo->setText(mobile);
  }
  // A passenger of the member at the server; answers its CID.
  std::string keep(const Value& record) {
    // The server assigns the CID. Tests need it to edit this very record, as a record made up
    // locally would have no counterpart to update.
    auto answer = server.control({{"linkMan", record}, {"mobile", kMember}});
    EXPECT_TRUE(platform::boolOf(answer, "ok")) << answer.dump();
    return platform::stringOf(answer, "CID");
  }
};

// Empty fields are reported before malformed ones. Names of one and five characters fail and the
// four of "欧阳娜娜" pass; a Latin letter or a middle dot fails too. A wrong mobile or document number
// raises an alert, where the other checks show a short message.
TEST_F(PassengerEntryTest, TheChecksRunInTheirOrder) {
  struct Case {
    const char* name;
    const char* document;
    const char* mobile;
    const char* message;  // a short message
    const char* alert;    // or an alert "提示"
  } cases[] = {
      {"", kDocument, "13800138000", "请输入乘客姓名", ""},
      {"张三", "", "13800138000", "请输入证件号码", ""},
      {"张三", kDocument, "", "请输入手机号码", ""},
      {"张", kDocument, "13800138000", "请输入正确的姓名", ""},
      {"欧阳娜娜娜", kDocument, "13800138000", "请输入正确的姓名", ""},
      {"张A", kDocument, "13800138000", "请输入正确的姓名", ""},
      {"阿·杰", kDocument, "13800138000", "请输入正确的姓名", ""},
      {"张三", kDocument, "1380013800", "", "输入的手机号码格式错误。"},
      {"张三", kDocument, "138001380001", "", "输入的手机号码格式错误。"},
      // Eleven letters pass the mobile check; the document's length fails.
      {"欧阳娜娜", "110101199001017", "abcdefghijk", "", "输入的证件号码格式错误。"},
  };
  // One screen serves all the cases: a refused save must leave it open and usable for the next
  // attempt.
  auto screen = openEntry();
  ASSERT_TRUE(screen);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.mobile);
    fill(c.name, c.document, c.mobile);
    driver.tap("保存");
    if (*c.message) {
      EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
    } else {
      // alertText() gives the title and the message joined by "|". The alert has to be dismissed
      // before the next case can tap the save button.
      EXPECT_EQ(alertText(), std::string("提示|") + c.alert);
      driver.alert("确定");
    }
    letMessagesGo();
  }
  EXPECT_TRUE(requestsOf("SaveLinkManInfo").empty());
  EXPECT_EQ(linkMen().size(), 0u);
}

TEST_F(PassengerEntryTest, ANewPassengerIsKeptAndTheScreenLeavesASecondLater) {
  auto screen = openEntry();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "新增乘客");
  EXPECT_EQ(screen->pidType->text(), "二代身份证");
  EXPECT_FALSE(screen->pidType->isEnabled());
  EXPECT_TRUE(screen->isMale);
  EXPECT_EQ(screen->maleBtn->imageForState(ui::kStateNormal)->name(), "tick_check.png");
  driver.tap("女");
  EXPECT_FALSE(screen->isMale);
  EXPECT_EQ(screen->femaleBtn->imageForState(ui::kStateNormal)->name(), "tick_check.png");
  EXPECT_EQ(screen->maleBtn->imageForState(ui::kStateNormal)->name(), "tick.png");
  server.control({{"keepSecrets", true}});  // the log shows the identity number as sent
  fill("欧阳娜娜", kDocument, "13900139000");
  driver.tap("保存");

  auto sent = requestsOf("SaveLinkManInfo");
  ASSERT_EQ(sent.size(), 1u);
  // Two phone numbers are sent: mobileNo is the member who owns the list, linkManPhone the
  // passenger's own.
  EXPECT_EQ(sent[0]["fields"]["mobileNo"], kMember);
  EXPECT_EQ(sent[0]["fields"]["linkManName"], "欧阳娜娜");
  EXPECT_EQ(sent[0]["fields"]["linkManSex"], "女");
  EXPECT_EQ(sent[0]["fields"]["cardType"], "二代身份证");
  EXPECT_EQ(sent[0]["fields"]["cardNum"], kDocument);
  EXPECT_EQ(sent[0]["fields"]["linkManType"], "成人");
  EXPECT_EQ(sent[0]["fields"]["linkManPhone"], "13900139000");
  EXPECT_EQ(sent[0]["fields"]["sequenceNum"], "888");
  // A new passenger has no number at the server yet, so the field is left out altogether, not sent
  // empty.
  EXPECT_FALSE(platform::has(sent[0]["fields"], "linkManNum"));
  auto kept = linkMen();
  ASSERT_EQ(kept.size(), 1u) << kept.dump();
  EXPECT_EQ(platform::stringOf(kept[0], "CNAME"), "欧阳娜娜");
  EXPECT_NE(driver.screen().find("添加常用联系人成功"), std::string::npos) << driver.screen();

  // The pause is the run loop's: a timer due meanwhile fires.
  bool fired = false;
  platform::RunLoop::main()->performAfter(0.5, [&fired] { fired = true; });
  // The steps of 0.9 and 0.1 close in on the one-second pause: the screen is still there just
  // before it ends and gone when it has. The timer at 0.5 falls inside the first step.
  env.advance(0.9);
  EXPECT_TRUE(fired);
  EXPECT_EQ(nav->topViewController(), screen);
  // With touches off, a second tap on save during the pause cannot send the passenger twice.
  EXPECT_FALSE(nav->view()->isUserInteractionEnabled()) << "no touches during the pause";
  env.advance(0.1);
  env.runUntilIdle();
  EXPECT_EQ(nav->topViewController(), starter);
  // Touches are switched off on the navigation view, which outlives the entry, so leaving must
  // switch them on again or the screen below would stay dead.
  EXPECT_TRUE(nav->view()->isUserInteractionEnabled());
}

TEST_F(PassengerEntryTest, AnEditedPassengerKeepsItsSexAndIsUpdated) {
  // The screen is given a passport while the server's copy has the identity card type, so the test
  // can tell the shown text from the type that is sent.
  const Value record = {{"CNAME", "李四"},    {"SEX", "女"},          {"PIDTYPE", "护照"},
                        {"PID", kDocument},   {"MOBILENO", "13700137000"}, {"CTYPE", "成人"}};
  Value edited = record;
  edited["CID"] = keep({{"CNAME", "李四"},
                        {"SEX", "女"},
                        {"PIDTYPE", "二代身份证"},
                        {"PID", kDocument},
                        {"MOBILENO", "13700137000"},
                        {"CTYPE", "成人"}});
  auto screen = openEntry(edited);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->name->text(), "李四");
  EXPECT_EQ(screen->pidType->text(), "护照") << "a type not offered is shown";
  // The shown type is not among those offered, so the selection stays at index 0. The save below
  // accordingly sends "二代身份证", although the field reads "护照".
  EXPECT_EQ(screen->pickerSelectedIndex, 0);
  EXPECT_FALSE(screen->isMale);
  driver.clear("@name");
  driver.type("@name", "李小四");
  driver.tap("保存");
  auto sent = requestsOf("UpdateLinkManInfo");
  ASSERT_EQ(sent.size(), 1u);
  // The CID goes out as linkManNum and tells the server which passenger to change; a record being
  // edited also takes the update request instead of the save request.
  EXPECT_EQ(sent[0]["fields"]["linkManNum"], platform::stringOf(edited, "CID"));
  EXPECT_EQ(sent[0]["fields"]["linkManSex"], "女");
  EXPECT_EQ(sent[0]["fields"]["cardType"], "二代身份证");
  EXPECT_EQ(platform::stringOf(linkMen()[0], "CNAME"), "李小四");
}

TEST_F(PassengerEntryTest, TheDocumentTypeSheetOffersTheOneType) {
  auto screen = openEntry();
  ASSERT_TRUE(screen);
  // The field is emptied first because it starts with the very type the sheet offers; otherwise
  // the last check would pass even if confirming did nothing.
  screen->pidType->setText("");
  driver.tap("@pidTypeBtn");
  auto sheets = ui::ActionSheet::visibleSheets();
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0]->title(), "请选择证件类型");
  EXPECT_EQ(sheets[0]->tag(), TrainPassengerAddViewController::kPidTypeSheetTag);
  ASSERT_TRUE(screen->pidTypePickView);
  EXPECT_EQ(screen->pidTypePickView->numberOfRowsInComponent(0), 1);
  driver.alert("确认");
  EXPECT_EQ(screen->pidType->text(), "二代身份证");
}

TEST_F(PassengerEntryTest, WithoutASessionSignInComesFirstAndNothingIsSentWhenItIsClosed) {
  auto screen = openEntry();
  ASSERT_TRUE(screen);
  // The session ends after the entry has opened, so it is the save itself that has to notice the
  // missing sign-in.
  ModelUserInfo::ClearUserInfoDic();
  fill("张三", kDocument, "13800138000");
  driver.tap("保存");
  EXPECT_TRUE(requestsOf("SaveLinkManInfo").empty()) << "nothing before sign-in";
  // The sign-in screen closed without signing in.
  ModelUserInfo::shareModelUserInfo()->hadLogin();
  env.runUntilIdle();
  EXPECT_TRUE(requestsOf("SaveLinkManInfo").empty());

  // Signed in, the save goes out with the member's number.
  driver.tap("保存");
  // The user data must be set before hadLogin(), since the waiting save reads the member's number
  // when it resumes. A single request at the end also shows that the save given up earlier was not
  // sent along with this one.
  ModelUserInfo::setUserInfoDic({{"mobileNo", kMember}});
  ModelUserInfo::shareModelUserInfo()->hadLogin();
  env.runUntilIdle();
  auto sent = requestsOf("SaveLinkManInfo");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["fields"]["mobileNo"], kMember);
}

// Eight stars replace the characters at positions 6 to 13 and the rest follows unchanged. Eighteen
// characters keep their last four, fifteen keep just one, and fourteen are shown unmasked, as
// nothing would be left after the stars.
TEST_F(PassengerEntryTest, ARowMasksTheMiddleOfALongDocumentNumber) {
  struct Case {
    const char* document;
    const char* shown;
  } cases[] = {
      {kDocument, "110101********7777"},
      {"110101900101777", "110101********7"},
      {"11010119900101", "11010119900101"},
  };
  for (const auto& c : cases) {
    auto cell = LayoutCell::fromLayout<TrainPassengerCell>("TrainPassengerCell");
    ASSERT_TRUE(cell);
    cell->initCellData({{"CID", "7"}, {"CNAME", "张三"}, {"PIDTYPE", "二代身份证"}, {"PID", c.document},
                        {"MOBILENO", "13800138000"}});
    EXPECT_EQ(cell->pid->text(), c.shown);
    EXPECT_EQ(cell->name->text(), "张三");
    EXPECT_EQ(cell->mobileNo->text(), "13800138000");
    EXPECT_EQ(cell->pidType->text(), "二代身份证");
    // The cell keeps the CID beside the shown texts, so that a row can be traced back to its
    // passenger at the server.
    EXPECT_EQ(cell->linkManNum, "7");
  }
}

}  // namespace
