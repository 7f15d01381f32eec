// The account tab: balances, the help texts, the menu and its gates, the
// unread-news mark, signing out and the mall's member address.
#include "account/centre/personal_view_controller.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/web/nv_web_view_controller.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/tab_bar_controller.h"
#include "server/global_info.h"
#include "server/models/model_message.h"
#include "server/url_encoding_additions.h"
#include "tests/account/account_test_support.h"

namespace {

using platform::Value;

constexpr const char* kCentreMember = "13800138000";

// Lower-case hexadecimal MD5, by OpenSSL.
std::string opensslMd5(const std::string& text) {
  // The buffer fits the longest digest OpenSSL has. For MD5 size comes back as 16, which gives 32
  // digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  std::string hex;
  // Two digits and the closing zero that snprintf writes. The %02x keeps a leading zero, so byte
  // 10 becomes "0a".
  char pair[3];
  for (unsigned int i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// The tests compare what the tab shows with the requests the server recorded. The same screen
// object lives on through tab changes and sign-outs, so its labels can hold one user's data when
// the next one arrives; the second user and the held answers exist to test that.
class PersonalTest : public account_test::AccountTest {
 protected:
  // Signed in with a balance, then the account tab.
  std::shared_ptr<PersonalViewController> openTab(const Value& user = Value::object(),
                                                  const Value& session = Value::object()) {
    // Amounts are in hundredths: 10050 shows as ￥100.50. Entries from the caller are written over
    // these defaults.
    Value fields = {{"mobileNo", kCentreMember}, {"balance", 10050}, {"cashBalance", 0}};
    for (const auto& [k, v] : user.items()) fields[k] = v;
    signedIn(fields, session);
    driver.tab("我的账户");
    auto screen = std::dynamic_pointer_cast<PersonalViewController>(driver.topScreen());
    EXPECT_TRUE(screen) << driver.screen();
    return screen;
  }
  // The user who signs in after the first one signs out: their number,
  // password and a balance of ￥25.00.
  static constexpr const char* kNext = "13700137000";
  static constexpr const char* kNextPassword = "next246";
  // Only adds the user at the server; signing in is left to nextUserSignsIn. Both amounts differ
  // from the first user's, so a leftover figure can be told apart.
  void addNextUser() {
    addUser({{"mobileNo", kNext}, {"password", kNextPassword}, {"balance", 2500}, {"cashBalance", 2500}});
  }
  // After a sign-out, the next user signs in on the form the tab brings up.
  void nextUserSignsIn() {
    // The assertions below return only from this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    driver.tab("我的账户");
    ASSERT_TRUE(presentedSignIn()) << driver.screen();
    driver.clear("@accountTextField");
    driver.type("@accountTextField", kNext);
    driver.type("@passwordTextField", kNextPassword);
    driver.tap("@submitBtn");
    // Waits for the form to go and not for an idle app, because one test calls this while requests
    // are still held at the server.
    ASSERT_TRUE(env.runUntil([&] { return !presentedSignIn(); })) << driver.screen();
    ASSERT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo"), kNext);
  }
  // Another tab and back: the tab appears again.
  void reappear() {
    driver.tab("0");
    driver.tab("我的账户");
  }
  // The cell of the row with the title in the first section.
  std::shared_ptr<ui::TableViewCell> rowCell(PersonalViewController& screen, const std::string& title) {
    // Rows are found by title, so a test does not depend on their position in the menu.
    const Value& rows = screen.listArray[0];
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (platform::stringOf(rows[i], "title") != title) continue;
      auto ip = ui::IndexPath::forRow(static_cast<int>(i), 0);
      // Scrolled to first, so that the row is in view when its cell is asked for.
      screen.tableView->scrollToRowAtIndexPath(ip, ui::TableViewScrollPosition::None, false);
      return screen.tableView->cellForRowAtIndexPath(ip);
    }
    ADD_FAILURE() << "no row " << title;
    return nullptr;
  }
};

TEST_F(PersonalTest, EachAppearanceRefreshesTheBalancesAndTheSession) {
  auto screen = openTab({}, {{"userIdentify", "UID0123456789"}});
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "个人中心");
  EXPECT_EQ(screen->userPhoneLabel->text(), kCentreMember);
  EXPECT_EQ(screen->userTotleAmtLabel->text(), "￥100.50");
  EXPECT_EQ(screen->userCashLabel->text(), "￥0.00");
  EXPECT_FALSE(screen->loaddingView) << "the enquiry's loading view went with its answer";
  auto enquiries = requestsOf("TivoxAcctEnquiry");
  // One appearance sends one enquiry and one user query; the counts of two further down belong to
  // the second appearance.
  ASSERT_EQ(enquiries.size(), 1u);
  EXPECT_EQ(enquiries[0]["fields"]["mobileNo"], kCentreMember);
  EXPECT_EQ(enquiries[0]["fields"]["acctType"], "00");
  EXPECT_EQ(requestsOf("UserInfoQuery").size(), 1u);

  // A refused enquiry leaves the figures and says why.
  server.control({{"user", {{"mobileNo", kCentreMember}, {"balance", 1}, {"acctStatus", "1"}}}});
  reappear();
  EXPECT_TRUE(showsHud("账户已冻结，请联系客服")) << driver.screen();
  // The server's balance is now 1, which would show as ￥0.01. The old figure staying proves that
  // nothing was taken from the refused answer.
  EXPECT_EQ(screen->userTotleAmtLabel->text(), "￥100.50");
  EXPECT_EQ(screen->userCashLabel->text(), "￥0.00");
  EXPECT_EQ(requestsOf("TivoxAcctEnquiry").size(), 2u);
  EXPECT_EQ(requestsOf("UserInfoQuery").size(), 2u);
}

TEST_F(PersonalTest, TheHelpTextsFollowTheServersVersion) {
  auto screen = openTab();
  ASSERT_TRUE(screen);
  auto defaults = platform::UserDefaults::standard();
  // The help texts are asked for when the view loads, unlike the balances, which are asked for at
  // each appearance.
  auto syncs = requestsOf("GetUserInstruction");
  ASSERT_EQ(syncs.size(), 1u) << "once per load";
  // Sent while no version is stored.
  EXPECT_EQ(syncs[0]["fields"]["instrVersion"], "0.0.0");
  EXPECT_EQ(defaults->stringForKey("HelpInfoListVersion"), "1.0.2");
  EXPECT_EQ(defaults->stringForKey("HelpInfoListPhone"), "400-820-5566");
  EXPECT_EQ(GlobalInfo::getHelpInfo("withdraw"),
            "提现到已绑定的借记卡，仅限本人名下账户。\r\n工作日当日申请，次工作日到账。")
      << "a later entry of a key wins";
  EXPECT_TRUE(GlobalInfo::getHelpInfo("realName"));

  // A new load asks after the stored version and keeps what it has.
  std::make_shared<PersonalViewController>()->view();
  // Asking a new controller for its view is enough to load it and send the request. The answer has
  // to be in before the stored values are read.
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("GetUserInstruction").back()["fields"]["instrVersion"], "1.0.2");
  EXPECT_TRUE(GlobalInfo::getHelpInfo("SeniorCer"));

  // An answer without a version and with an empty phone.
  server.control({{"fault", "raw"},
                  {"body",
                   "<RLPay application=\"GetUserInstruction.Rsp\"><respCode>0000</respCode>"
                   "<respDesc>ok</respDesc><dataType>json</dataType><data>{\"resultBean\":"
                   "[{\"instrCode\":\"realName\",\"instrContent\":\"新\"},{\"instrCode\":\"x\"}],"
                   "\"summary\":{\"appPhone\":\"\"}}</data></RLPay>"}});
  // The server now returns the body above as it stands: one complete entry, one without its text,
  // no version and an empty phone.
  std::make_shared<PersonalViewController>()->view();
  env.runUntilIdle();
  EXPECT_FALSE(defaults->stringForKey("HelpInfoListVersion")) << "the version is gone";
  EXPECT_EQ(defaults->stringForKey("HelpInfoListPhone"), "400-820-5566") << "an empty phone is not kept";
  EXPECT_EQ(GlobalInfo::getHelpInfo("realName"), "新");
  EXPECT_FALSE(GlobalInfo::getHelpInfo("x")) << "an entry without its text is skipped";
  // With the stored version removed, the next load asks from "0.0.0" again, as on a first start.
  std::make_shared<PersonalViewController>()->view();
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("GetUserInstruction").back()["fields"]["instrVersion"], "0.0.0");
}

TEST_F(PersonalTest, ShopAndWithdrawalOpenOnlyForAVerifiedUser) {
  account_test::standIn("QKEMBViewController");
  account_test::standIn("WithdrawCardTableViewController");
  // Only "3" and "6" open the two rows. Every other status here, and an absent one, is stopped by
  // the same alert.
  struct Case {
    std::optional<std::string> authenFlag;
    bool opens;
  } cases[] = {{std::nullopt, false}, {"0", false}, {"2", false}, {"4", false}, {"3", true}, {"6", true}};
  auto screen = openTab();
  ASSERT_TRUE(screen);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authenFlag.value_or("absent"));
    Value session = ModelUserInfo::getUserInfoDic();
    if (c.authenFlag) session["authenFlag"] = *c.authenFlag;
    else session.erase("authenFlag");
    ModelUserInfo::setUserInfoDic(session);
    // The tab's refresh brings the server's status when it shows again.
    if (c.authenFlag) server.control({{"user", {{"mobileNo", kCentreMember}, {"authenFlag", *c.authenFlag}}}});
    // Popping the first row's screen makes the tab refresh before the second row is tried. The
    // server therefore has to hold the same status as the session, or the second row would be
    // judged by another one.
    for (const char* row : {"我的微店", "我要提现"}) {
      SCOPED_TRACE(row);
      driver.select(row);
      if (c.opens) {
        EXPECT_NE(driver.topScreen(), screen) << driver.screen();
        EXPECT_TRUE(driver.topScreen()->hidesBottomBarWhenPushed());
        driver.topScreen()->navigationController()->popViewController(false);
        env.runUntilIdle();
        continue;
      }
      auto alert = shownAlert();
      ASSERT_TRUE(alert) << driver.screen();
      EXPECT_EQ(alert->title(), "提示");
      EXPECT_EQ(alert->message(), "请先完成实名认证");
      // The alert has to be closed before the next row can be selected.
      driver.alert("知道了");
      EXPECT_EQ(driver.topScreen(), screen);
    }
  }
}

TEST_F(PersonalTest, TheMenuRowsAndTheUnreadNewsMark) {
  auto screen = openTab();
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->listArray.size(), 1u);
  std::vector<std::string> sels;
  for (const auto& row : screen->listArray[0]) sels.push_back(platform::stringOf(row, "sel"));
  // Each row carries the name of the operation it runs. A name the screen does not know does
  // nothing when tapped, so the menu and the screen have to agree on these.
  EXPECT_EQ(sels, (std::vector<std::string>{"showShopMemberVC", "showMyShop", "withdrawal", "showTradeList",
                                            "showMessageView", "showPrepaidCardView", "showSwipeCards",
                                            "posDeviceCheck", "showMyPoints", "showDiRarIrod",
                                            "showApplications", "securityCenter", "showMoreVC", "logout"}));
  auto cell = rowCell(*screen, "消息中心");
  ASSERT_TRUE(cell);
  EXPECT_FALSE(cell->accessoryView());
  EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);

  // One saved message, not yet read, is enough for the mark. The tab is then made to appear again
  // before its row is looked at.
  ModelMessage::shareModelMessage()->saveMsgList(Value::array(
      {Value{{"noticeCode", "00000009"}, {"type", "2"}, {"noticeTitle", "提醒"}, {"noticeContent", "内容"},
             {"effectTime", "20240506090000"}}}));
  reappear();
  // The cell is fetched again after the tab reappears, and an earlier one is not relied on.
  cell = rowCell(*screen, "消息中心");
  auto news = std::dynamic_pointer_cast<ui::ImageView>(cell->accessoryView());
  ASSERT_TRUE(news) << "the news mark while a message is unread";
  EXPECT_EQ(news->frame().size, (ui::Size{53, 25}));
  EXPECT_EQ(news->image()->name(), "news@2x.png");
  EXPECT_EQ(rowCell(*screen, "交易记录")->accessoryView(), nullptr);

  // Read, as the message centre marks them (its list held until saved).
  auto read = ModelMessage::shareModelMessage()->getMessageList(true);
  for (const auto& item : read) item->read = true;
  ModelMessage::shareModelMessage()->saveMsg();
  reappear();
  cell = rowCell(*screen, "消息中心");
  // Both are checked, since the mark takes the place of the arrow: clearing it has to bring the
  // arrow back.
  EXPECT_FALSE(cell->accessoryView());
  EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);

  // A row opens its screen.
  driver.select("安全中心");
  EXPECT_EQ(driver.topScreen()->className(), "PersonalSecViewController") << driver.screen();
  EXPECT_FALSE(tabs->isTabBarVisible()) << "the tab bar hides under pushed screens";
}

TEST_F(PersonalTest, SigningOutAsksFirstAndGoesToTheFirstTab) {
  auto screen = openTab();
  ASSERT_TRUE(screen);
  driver.select("退出登录");
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "");
  EXPECT_EQ(alert->message(), "确定要退出当前账户");
  // Cancelling comes first, to show that the question alone changes neither the session nor the
  // tab.
  driver.alert("取消");
  EXPECT_TRUE(ModelUserInfo::userDidLogin());
  EXPECT_EQ(tabs->selectedIndex(), tabs->accountIndex());

  driver.select("退出登录");
  driver.alert("确定");
  EXPECT_FALSE(ModelUserInfo::userDidLogin());
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  // Signing out ends on the first tab without a form over it. Sign-in comes up when the account
  // tab is next chosen.
  EXPECT_FALSE(presentedSignIn());
}

TEST_F(PersonalTest, AfterASignOutTheNextUserNeverSeesTheNumberOrBalancesOfTheOneBefore) {
  addNextUser();
  auto screen = openTab();
  ASSERT_TRUE(screen);
  // Makes sure the first user's balance was really on the labels; otherwise the checks that it is
  // gone would pass without proving anything.
  ASSERT_EQ(screen->userTotleAmtLabel->text(), "￥100.50");
  // Looks for the first user's number and ￥100.50 in all three labels. Their cash of ￥0.00 is not
  // looked for, as that figure would not point to one user.
  auto showsTheOneBefore = [&] {
    for (const auto& label : {screen->userPhoneLabel, screen->userTotleAmtLabel, screen->userCashLabel}) {
      if (label->text() == kCentreMember || label->text() == "￥100.50") return true;
    }
    return false;
  };

  driver.select("退出登录");
  driver.alert("确定");
  // Checked straight after the sign-out, before any answer for another user could have replaced
  // the figures.
  EXPECT_FALSE(showsTheOneBefore());

  ASSERT_NO_FATAL_FAILURE(nextUserSignsIn());

  // The tab with its answers held back a while: nothing of the one before.
  env.setStallLimit(0.2);
  // Two, because each appearance sends the balance enquiry and the user refresh; with both held,
  // only what the screen already had can show.
  server.control({{"fault", "hang"}, {"count", 2}});
  driver.tab("我的账户");
  // The same object that showed the first user, so these are the very labels that held the old
  // figures.
  ASSERT_EQ(driver.topScreen(), screen);
  EXPECT_FALSE(showsTheOneBefore());
  // Searches the whole screen, without the currency sign, for the figure in any place the labels
  // do not cover.
  EXPECT_EQ(driver.screen().find("100.50"), std::string::npos) << driver.screen();
  // Both requests have to be at the server before the release.
  ASSERT_EQ(runUntilInFlight(2), 2) << "the enquiry and the refresh are held at the server";
  server.control({{"release", true}});
  env.setStallLimit(10);  // the released answers may take their time
  env.runUntilIdle();
  EXPECT_EQ(screen->userPhoneLabel->text(), kNext);
  EXPECT_EQ(screen->userTotleAmtLabel->text(), "￥25.00");
  EXPECT_EQ(screen->userCashLabel->text(), "￥25.00");
}

// Answers can arrive in another order than they were asked for. Here the first user's are held
// until the next user's are in, so a late ￥100.50 would overwrite ￥25.00 if it were not tied to
// the user it was asked for.
TEST_F(PersonalTest, ABalanceAnswerForTheUserBeforeNeverShowsUnderTheNext) {
  addNextUser();
  auto screen = openTab();
  ASSERT_TRUE(screen);

  // The tab comes up again for the first user and its answers are held.
  env.setStallLimit(0.2);
  server.control({{"fault", "hang"}, {"count", 2}});
  reappear();
  ASSERT_EQ(runUntilInFlight(2), 2) << "the first user's enquiry and refresh are held at the server";

  // Meanwhile the first user signs out and the next signs in and sees
  // their own balance.
  screen->removeLoadding();
  // The loading view goes away only with the enquiry's answer, which is being held, so it is taken
  // down by hand before the menu is used.
  driver.select("退出登录");
  driver.alert("确定");
  ASSERT_NO_FATAL_FAILURE(nextUserSignsIn());
  driver.tab("我的账户");
  // Waits for the figure itself, as the first user's two requests are still unanswered at this
  // point.
  ASSERT_TRUE(env.runUntil([&] { return screen->userTotleAmtLabel->text() == "￥25.00"; })) << driver.screen();
  env.runUntilIdle();  // every answer of theirs is in

  // The first user's held answers arrive last.
  server.control({{"release", true}});
  env.setStallLimit(10);
  env.runUntilIdle();
  EXPECT_EQ(screen->userPhoneLabel->text(), kNext);
  EXPECT_EQ(screen->userTotleAmtLabel->text(), "￥25.00");
  EXPECT_EQ(screen->userCashLabel->text(), "￥25.00");
}

TEST_F(PersonalTest, WithoutASessionTheTabAsksForSignInOnce) {
  driver.tab("我的账户");
  ASSERT_TRUE(presentedSignIn()) << driver.screen();
  // The tap did not move the selection: the first tab stays chosen beneath the sign-in form.
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  // Closes this form, so that the one checked below can only come from the second way in.
  driver.back();

  // Shown in code without a session: the first tab, and sign-in.
  tabs->setSelectedIndex(tabs->accountIndex());
  env.runUntilIdle();
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  ASSERT_TRUE(presentedSignIn()) << driver.screen();
  // Each sign-in screen sends one such request, so two ways in make two; a form brought up twice
  // would show as a third.
  EXPECT_EQ(requestsOf("ClientUpdate2").size(), 2u) << "one sign-in screen each time";
  EXPECT_TRUE(requestsOf("TivoxAcctEnquiry").empty()) << "nothing is asked without a session";
}

TEST_F(PersonalTest, TheMembersAddressIsSignedAndKeepsTheIdentityWhole) {
  // Holds an ampersand, an equals sign and a space. Put into the address unencoded, it would split
  // off a second "act" value and make five parts instead of four.
  const std::string identity = "UID&act=logout x";
  auto screen = openTab({{"userIdentify", identity}});
  ASSERT_TRUE(screen);
  const std::string address = PersonalViewController::shopMemberAddress();
  const std::string prefix = "http://mall.orinpay.example/index.php?app=app-qkpay&act=login&info=";
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the address begins with the prefix.
  ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;
  const std::string query = address.substr(address.find('?') + 1);
  auto parts = platform::text::split(query, "&");
  ASSERT_EQ(parts.size(), 4u) << "the identity stays one value: " << address;
  // Skips the five characters of "info=" and decodes the rest, which has to give back the identity
  // unchanged.
  EXPECT_EQ(URLDecodedString(parts[2].substr(5)), identity);
  // The digest covers the identity as it is, before encoding, followed by the fixed text. It is
  // computed here with OpenSSL directly, so the app's own result is not compared with itself.
  EXPECT_EQ(parts[3], "key=" + opensslMd5(identity + "1d5c9e07b3a64f82c0e97d15a2b84c6e"));

  driver.select("商城会员");
  auto page = std::dynamic_pointer_cast<NVWebViewController>(driver.topScreen());
  ASSERT_TRUE(page) << driver.screen();
  EXPECT_EQ(page->className(), "ShopViewController");
  // The row has to open exactly the address the static function builds, signature included.
  EXPECT_EQ(page->rootUrl, address);
}

// The menu of the fixture: two sections, a row naming no operation.
class PersonalFixtureMenuTest : public PersonalTest {
 protected:
  // The fixture's resources have to be in place before the app starts and reads its menu.
  void beforeLaunch() override { useFixtureResources(); }
};

TEST_F(PersonalFixtureMenuTest, LaterSectionsShowTheLogoutHeaderOnly) {
  auto screen = openTab();
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->tableView->numberOfSections(), 2);
  EXPECT_EQ(screen->tableView->numberOfRowsInSection(0), 3);
  // The fixture's second section does have a row, but the table reports none for it, so only its
  // header with the sign-out button shows.
  EXPECT_EQ(screen->tableView->numberOfRowsInSection(1), 0);
  EXPECT_EQ(screen->tableViewViewForHeaderInSection(*screen->tableView, 0), screen->userInfoView);
  EXPECT_EQ(screen->tableViewViewForHeaderInSection(*screen->tableView, 1), screen->logOutView);
  EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*screen->tableView, 1), 100);
  EXPECT_FALSE(driver.exists("第二节的行")) << driver.screen();
  EXPECT_EQ(screen->logoutBtn->layer().cornerRadius, 2);

  // This row names no operation the screen has. The tap must leave the screen as it is, without an
  // alert or a short message.
  driver.select("未知功能");
  EXPECT_EQ(driver.topScreen(), screen);
  EXPECT_FALSE(shownAlert());
  EXPECT_FALSE(showsHud("即将推出")) << "a name the screen lacks does nothing";

  // (The driver reaches rows of a table, not controls in its headers.)
  EXPECT_NE(driver.screen().find("section\n    button \"安全退出\""), std::string::npos) << driver.screen();
  screen->logoutBtn->simulateTap();
  env.runUntilIdle();
  ASSERT_TRUE(shownAlert());
  // The button in the header asks the same question as the sign-out row of the regular menu.
  EXPECT_EQ(shownAlert()->message(), "确定要退出当前账户");
  driver.alert("取消");

  // The mall page's scheme and port stay.
  EXPECT_EQ(PersonalViewController::shopMemberAddress().rfind(
                "https://mall.orinpay.example:8443/index.php?app=app-qkpay&act=login&info=", 0),
            0u)
      << PersonalViewController::shopMemberAddress();
}

}  // namespace
