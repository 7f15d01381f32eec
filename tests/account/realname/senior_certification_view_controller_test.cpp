// Senior certification: the form by the session's state, the credit-card
// number read through the reader facade (a scripted reader reporting from
// its own thread), the checks before submitting, and the state kept by
// the stand-in payment server.
#include "account/realname/senior_certification_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "account/realname/text_cell.h"
#include "checkout/swipe_view_controller.h"
#include "platform/audio/audio_session.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "readers/facade/qk_pos_manager.h"
#include "tests/account/account_test_support.h"
#include "tests/support/fake_reader_adapter.h"

namespace {

using platform::Value;

constexpr const char* kSeniorMember = "13500135000";
constexpr const char* kSeniorIdentity = "110105198001012345";
constexpr const char* kCreditCard = "6225880123456789";
// The fake is installed and then detected under this one value, so both calls in detectedSwiper()
// have to use it.
constexpr int kSwiperType = 4;

class SeniorCertificationTest : public account_test::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // A fatal assertion in the base class only returns from the base SetUp(), so it has to be
    // looked up here before the thread is started.
    if (HasFatalFailure()) return;
    reporter.start();
  }
  void TearDown() override {
    // Work already queued by the reader's reports is run while the screens still exist; then the
    // thread ends, and only after that is the base fixture taken down.
    env.runUntilIdle();
    reporter.stop();
    AccountTest::TearDown();
  }

  // Signed in as a verified user whose senior state is `vipCert` (none:
  // absent from the session), the security centre's screen pushed over the
  // account tab; the server answers the screen's first request with
  // `rawAnswer` when one is given. The server's own record has not applied.
  std::shared_ptr<SeniorCertificationViewController> openSenior(std::optional<std::string> vipCert,
                                                                const char* rawAnswer = nullptr) {
    // The server's user starts with vipCert "0" whatever the session is given below, so the two
    // can differ: with "1" or none in the session, the server still has no application.
    Value user = {{"mobileNo", kSeniorMember}, {"authenFlag", "3"}, {"realName", "孙八"},
                  {"certPid", kSeniorIdentity}, {"vipCert", "0"}};
    signedIn(user);
    driver.tab("我的账户");
    root = driver.topScreen();
    Value session = ModelUserInfo::getUserInfoDic();
    session.erase("vipCert");
    if (vipCert) session["vipCert"] = *vipCert;
    ModelUserInfo::setUserInfoDic(session);
    // Set after the sign-in and right before the push, so that the prepared answer meets the
    // request of the new screen.
    if (rawAnswer) server.control({{"fault", "raw"}, {"body", rawAnswer}});
    auto screen = std::dynamic_pointer_cast<SeniorCertificationViewController>(
        pushAccountScreen(*root, "SeniorCertificationViewController"));
    env.runUntilIdle();
    EXPECT_TRUE(screen) << driver.screen();
    return screen;
  }

  // A card swiper detected by the facade, reporting from the reader thread.
  std::shared_ptr<FakeReaderAdapter> detectedSwiper() {
    auto fake = FakeReaderAdapter::install(kSwiperType);
    // Done before detection, so the serial-number answers below already arrive from the reader
    // thread, as the later card reports do.
    fake->reportFrom(&reporter);
    fake->onGetKsn([](FakeReaderAdapter& f) { f.didGetKsn("KSN0000000000001"); });
    fake->onGetExtKsn([](FakeReaderAdapter& f) { f.didGetKsn("KSN0000000000001"); });
    audio::AudioSession::sharedInstance()->setRoute(audio::AudioRoute::headset());
    bool detected = false;
    // The callback writes to a local variable by reference. Running the loop until idle lets the
    // outcome arrive before this function returns and the variable is gone.
    QKPOSManager::sharedQKPOSManager()->startDetect(kSwiperType, [&detected](DetectOutcome outcome, int) { detected = outcome == DetectOutcome::Found; });
    env.runUntilIdle();
    EXPECT_TRUE(detected);
    // Forgets the calls made during detection, so a later count("getCardNo") counts the test's own
    // taps alone.
    fake->clearCalls();
    return fake;
  }

  // Looks in the first section only, and gives null when the cell there is not a TextCell.
  std::shared_ptr<TextCell> row(SeniorCertificationViewController& screen, int index) {
    return std::dynamic_pointer_cast<TextCell>(
        screen.tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(index, 0)));
  }
  void tapRow(SeniorCertificationViewController& screen, int section, int index) {
    // Calls the table's delegate method directly, without a touch. Note the order: forRow() takes
    // the row first and the section second, the reverse of this helper's own parameters.
    screen.tableViewDidSelectRowAtIndexPath(*screen.tableView, ui::IndexPath::forRow(index, section));
    env.runUntilIdle();
  }

  std::shared_ptr<ui::ViewController> root;
  platform::Thread reporter{"reader library"};
};

TEST_F(SeniorCertificationTest, NotAppliedShowsTheFormWithItsSubmitRowAndInertRows) {
  auto screen = openSenior("0");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "高级认证");
  EXPECT_EQ(screen->helpKey, "SeniorCer");
  // This flag goes together with the second section, which holds the submit row; the screen for an
  // application already made has one section and no such row.
  EXPECT_TRUE(screen->notAuthen);
  auto& table = *screen->tableView;
  ASSERT_EQ(screen->numberOfSectionsInTableView(table), 2);
  EXPECT_EQ(screen->tableViewNumberOfRowsInSection(table, 0), 4);
  EXPECT_EQ(screen->tableViewNumberOfRowsInSection(table, 1), 1);
  struct Row {
    const char* title;
    const char* content;
  } rows[] = {{"姓名", "孙八"}, {"手机号", kSeniorMember}, {"身份证号", kSeniorIdentity}, {"信用卡号", ""}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto cell = row(*screen, i);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "TextCellId");
    EXPECT_EQ(cell->titleLabel->text(), rows[i].title);
    EXPECT_EQ(cell->contentTextField->text(), rows[i].content);
    EXPECT_FALSE(cell->contentTextField->isEnabled());
  }
  EXPECT_EQ(row(*screen, 3)->contentTextField->placeholder(), "请刷卡获取信用卡号");
  auto submit = table.cellForRowAtIndexPath(ui::IndexPath::forRow(0, 1));
  ASSERT_TRUE(submit);
  EXPECT_EQ(submit->textLabel()->text(), "提交");
  // A session that says "0" is enough to build the form, so no query has gone out.
  EXPECT_TRUE(requestsOf("SeniorRealNameAuth").empty());

  // The swiper is ready before the first three taps. Their count of zero thus shows that the rows
  // do nothing, and the fourth tap proves that a read could have started.
  auto fake = detectedSwiper();
  for (int i = 0; i < 3; ++i) tapRow(*screen, 0, i);
  EXPECT_EQ(fake->count("getCardNo"), 0);
  EXPECT_EQ(driver.topScreen(), screen);
  tapRow(*screen, 0, 3);
  EXPECT_EQ(fake->count("getCardNo"), 1);
}

TEST_F(SeniorCertificationTest, AppliedOrAbsentAsksTheServerAndStays) {
  for (std::optional<std::string> state : {std::optional<std::string>("1"), std::optional<std::string>()}) {
    SCOPED_TRACE(state.value_or("absent"));
    auto screen = openSenior(state);
    ASSERT_TRUE(screen);
    // The server keeps an application made earlier.
    ASSERT_EQ(send({{"application", "VipCertificat"}, {"realName", "孙八"}, {"mobileNo", kSeniorMember},
                    {"certPid", kSeniorIdentity}, {"cardIdx", kCreditCard}})["respCode"], "0000");
    // The first screen was opened before the application reached the server. Closing it and
    // pushing a new one makes a fresh query, which now finds the application and its card.
    root->navigationController()->popToRootViewController(false);
    env.runUntilIdle();
    screen = std::dynamic_pointer_cast<SeniorCertificationViewController>(
        pushAccountScreen(*root, "SeniorCertificationViewController"));
    env.runUntilIdle();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->notAuthen);
    EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->tableView), 1);
    EXPECT_FALSE(requestsOf("SeniorRealNameAuth").empty());
    // The session was given no card number, so this text can only come from the server's answer.
    EXPECT_EQ(row(*screen, 3)->contentTextField->text(), kCreditCard) << "the card on file";
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->message(), "您已提交审核，系统将会自动处理您的认证，请耐心等待！");
    // Dismissing the notice for an application under way leaves the screen open, whereas
    // dismissing a refusal or a successful submission closes it.
    driver.alert("知道了");
    EXPECT_EQ(driver.topScreen(), screen) << "the screen stays";
    tapRow(*screen, 0, 3);
    EXPECT_EQ(driver.topScreen(), screen) << "no reaction to taps";
    root->navigationController()->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(SeniorCertificationTest, TheCardIsReadOnTheReaderThreadAndFillsTheRow) {
  auto screen = openSenior("0");
  ASSERT_TRUE(screen);
  auto fake = detectedSwiper();
  tapRow(*screen, 0, 3);
  ASSERT_EQ(fake->count("getCardNo"), 1);
  // The same state is reported twice on purpose: the first report pushes the swipe screen, and the
  // second must not push another one, which the count over the stack checks.
  fake->reportState(1, "请刷卡");
  fake->reportState(1, "请刷卡");
  env.runUntilIdle();
  auto stack = screen->navigationController()->viewControllers();
  EXPECT_EQ(std::count_if(stack.begin(), stack.end(),
                          [](const auto& s) { return std::dynamic_pointer_cast<SwipeViewController>(s) != nullptr; }),
            1)
      << driver.screen();
  EXPECT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen()));
  // The number closes the swipe screen and fills the row in one go; both are visible only after
  // the loop has handled the report from the other thread.
  fake->reportCardNo(kCreditCard);
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), screen) << driver.screen();
  EXPECT_EQ(row(*screen, 3)->contentTextField->text(), kCreditCard);

  // A failed read: its text in an alert, the row keeps the number.
  tapRow(*screen, 0, 3);
  fake->reportState(1, "请刷卡");
  env.runUntilIdle();
  fake->reportCardNoFailed("卡号数据错误，请重试");
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), screen);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "提示");
  EXPECT_EQ(alert->message(), "卡号数据错误，请重试");
  EXPECT_EQ(alert->numberOfButtons(), 1);
  driver.alert("确定");
  EXPECT_EQ(driver.topScreen(), screen) << "the screen stays";
  // The number from the first, successful read is still there, so a failure neither clears nor
  // overwrites it.
  EXPECT_EQ(row(*screen, 3)->contentTextField->text(), kCreditCard);

  // A cancelled read only comes back.
  tapRow(*screen, 0, 3);
  fake->reportState(1, "请刷卡");
  env.runUntilIdle();
  ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen()));
  // The cancellation enters through the facade, not as a report of the fake. Unlike a failed read
  // it brings no alert.
  QKPOSManager::sharedQKPOSManager()->cancelSwipeAction();
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), screen) << driver.screen();
  EXPECT_FALSE(shownAlert());
}

TEST_F(SeniorCertificationTest, TheNumberIsCheckedThenSubmittedAndTheServerKeepsIt) {
  server.control({{"keepSecrets", true}});  // the log shows the identity number as sent
  auto screen = openSenior("0");
  ASSERT_TRUE(screen);
  auto fake = detectedSwiper();
  // One whole read in the order the screen expects: the tap starts it, the state report opens the
  // swipe screen, and the number closes it again. The loop runs between the reports so that the
  // swipe screen is up when the number comes.
  auto readCard = [&](const std::string& number) {
    tapRow(*screen, 0, 3);
    fake->reportState(1, "请刷卡");
    env.runUntilIdle();
    fake->reportCardNo(number);
    env.runUntilIdle();
  };
  tapRow(*screen, 1, 0);
  EXPECT_TRUE(showsHud("请刷卡获取信用卡号")) << "no card yet";
  // Lets the hint run out; otherwise the same text expected after the next tap could still be this
  // one.
  env.advance(2);
  // The limit lies between nine and ten characters: this number of nine is refused with the same
  // hint as an empty row, and the number of ten further down is sent.
  readCard("622588012");
  tapRow(*screen, 1, 0);
  EXPECT_TRUE(showsHud("请刷卡获取信用卡号")) << "9 characters";
  EXPECT_TRUE(requestsOf("VipCertificat").empty());
  env.advance(2);

  readCard("6225880123");
  tapRow(*screen, 1, 0);
  auto sent = requestsOf("VipCertificat");
  // Exactly one request in the log also shows that the two refused taps sent nothing.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["fields"]["cardIdx"], "6225880123");
  EXPECT_EQ(sent[0]["fields"]["realName"], "孙八");
  EXPECT_EQ(sent[0]["fields"]["certPid"], kSeniorIdentity);
  EXPECT_EQ(sent[0]["respCode"], "0000");
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "提示");
  EXPECT_EQ(alert->message(), "提交成功，系统将会自动处理您的认证，请耐心等待！");
  driver.alert("知道了");
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), root) << "dismissing closes the screen\n" << driver.screen();
  // The server's record moved from the "0" given at sign-in to "1", the value that makes a newly
  // opened screen show the application as under way.
  EXPECT_EQ(serverUser(kSeniorMember)["vipCert"], "1");

  Value state = send({{"application", "SeniorRealNameAuth"}, {"mobileNo", kSeniorMember}});
  EXPECT_EQ(state["seniorRealNameAuth"]["vipCert"], "1");
  EXPECT_EQ(state["seniorRealNameAuth"]["account"], "6225880123");
  EXPECT_EQ(state["message"]["resultCode"], "0000");

  // The operator decides; the query tells.
  server.control({{"user", {{"mobileNo", kSeniorMember}, {"vipCert", "2"}, {"authenFlag", "3"}}}});
  EXPECT_EQ(send({{"application", "SeniorRealNameAuth"}, {"mobileNo", kSeniorMember}})["seniorRealNameAuth"]["vipCert"],
            "2");
}

TEST_F(SeniorCertificationTest, RefusalsShowTheirTextAndCloseTheScreen) {
  struct Case {
    const char* what;
    const char* body;
    const char* shown;
  } cases[] = {
      {"query refused", "<RLPay application=\"SeniorRealNameAuth.Rsp\"><respCode>0005</respCode>"
                        "<respDesc>查询失败</respDesc></RLPay>", "查询失败"},
      {"query's own refusal",
       "<RLPay application=\"SeniorRealNameAuth.Rsp\"><respCode>0000</respCode><respDesc>ok</respDesc>"
       "<dataType>json</dataType><data>{\"message\":{\"resultCode\":\"0001x\",\"message\":\"暂无记录\"}}</data>"
       "</RLPay>",
       "暂无记录"},
  };
  // A refusal can sit on two levels. In the first case the outer respCode fails and respDesc is
  // shown; in the second the outer code is "0000", but the JSON inside data carries a resultCode
  // other than "0000", and its own message is shown instead of "ok".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // With "1" in the session the screen queries the server as soon as it opens, so the prepared
    // body reaches it without any tap.
    auto screen = openSenior("1", c.body);
    ASSERT_TRUE(screen);
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->message(), c.shown);
    driver.alert("知道了");
    env.runUntilIdle();
    EXPECT_EQ(driver.topScreen(), root);
  }
}

}  // namespace
