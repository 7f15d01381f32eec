/*
 * Drives DiRarIrod, the screen showing a partner's web site, from the page's side: messages go in
 * as bridge navigations, and the scripts the screen evaluates in return are run in a script engine
 * to see what the page would receive. PartnerFixture deploys a partner, opens the screen above a
 * home screen and keeps the hand-off number of each order made, so that a payment outcome can be
 * reported later and out of turn. The tests settle which pages get the user's data, how sign-in
 * and logout move the page, and when a paid order is told to it. The last fixture repeats the
 * order step against a pay server process.
 */
#include "app/web/di_rar_irod.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/screens/msg_help.h"
#include "app/shell/orin_app_delegate.h"
#include "app/web/nv_url_bridge.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/driver.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/web_view.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "server/shell_services.h"
#include "server/string_encryption.h"
#include "server/url_encoding_additions.h"
#include "tests/app/web/page_stand_in.h"
#include "tests/support/payserver_process.h"
#include "tests/support/titled_screen.h"

using platform::Value;

namespace {

// Hashed after the status and the order number in the results the tests expect, so it has to equal
// the value the screen signs with.
constexpr const char* kSalt = "qkmvrpse";
// The partner's site as the fixture deploys it.
constexpr const char* kStartPage = "https://licai.partner.example/index.php?app=mobile";
// Same origin as the start page, with the path and query replaced.
constexpr const char* kLogoutPage = "https://licai.partner.example/index.php?app=member&act=logout";
constexpr const char* kDownPage = "https://licai.partner.example/down";

// The application delegate without the launch, holding the deployment.
class DeployedDelegate : public OrinAppDelegate {
 public:
  bool applicationDidFinishLaunching(ui::Application&, const Value&) override { return true; }
};

// Packs a bridge call as the JSON text of a function name and its argument. The names are matched
// as written, including the trailing colon of those such as "makeOrder:" that take an argument.
std::string bridgeURL(const std::string& function, const Value& argument) {
  return page_stand_in::bridgeFrameURL(Value{{"function", function}, {"argument", argument}}.dump());
}

// The "+" in the email matters: it has to be escaped in the sign-in parameter, or a form reader
// would turn it into a space. There is no sex entry, which is why the identity record is expected
// to carry an empty one.
Value session(const std::string& realName = "张三") {
  return {{"mobileNo", "13800138000"}, {"token", "t"},           {"email", "a+b@mail.example"},
          {"realName", realName},      {"certPid", "110101199001011234"}, {"authenFlag", "2"}};
}

// The base is a parameter so that the same helpers serve both the plain fixture and the one with a
// pay server. Members of the base, such as env, need "this->" here because they depend on the
// template argument.
template <class Base>
class PartnerFixture : public Base {
 protected:
  std::shared_ptr<TitledScreen> home = std::make_shared<TitledScreen>("我的账户");
  std::shared_ptr<ui::NavigationController> nav;
  std::shared_ptr<DiRarIrod> page;
  ui::Driver driver;
  // Counts how often the screen asked for the login screen, which is replaced by a counter in
  // openPage.
  int signIns = 0;

  // The partner deployed with the start page (and origin) given.
  void deploy(const std::string& startPage, const std::string& origin = {}) {
    auto app = std::make_shared<DeployedDelegate>();
    app->setDeployment({.partnerStartPage = startPage, .partnerOrigin = origin});
    ui::Application::shared()->launch(app);
  }

  void openPage() {
    // A test that wants another partner calls deploy before this. The default partner is deployed
    // just when no delegate exists yet, so an earlier deployment is kept.
    if (!OrinAppDelegate::defaultDelegate()) deploy(kStartPage);
    ShellServices services;
    services.openLoginViewController = [this] { ++signIns; };
    installShellServices(services);
    // The home screen lies under the page, so leaving the partner's site has a screen to return
    // to.
    nav = ui::NavigationController::withRoot(home);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    page = std::make_shared<DiRarIrod>();
    nav->pushViewController(page, false);
    // Lets the first load finish, so that the scripts of opening the screen are already counted
    // when a test takes its starting point.
    this->env.runUntilIdle();
  }

  void send(const std::string& function, const Value& argument) {
    // The URL is just the carrier of the message. The navigation must be refused, or the web view
    // would leave the page that sent it.
    EXPECT_FALSE(page->webViewRoot->simulateNavigation(bridgeURL(function, argument),
                                                       ui::NavigationType::Other, false));
    this->env.runUntilIdle();
  }

  // The answers the page received since `from`, run in a real script engine.
  Value answers(std::size_t from) {
    std::vector<std::string> scripts;
    const auto& evaluated = page->webViewRoot->evaluatedScripts();
    for (std::size_t i = from; i < evaluated.size(); ++i) {
      // Answers are calls of functions whose names end in "Back", such as getUserInfoBack. The
      // "_jsInserted()" notice is left out by this, as it is no answer.
      if (evaluated[i].find("Back(") != std::string::npos) scripts.push_back(evaluated[i]);
    }
    // With nothing to run the result is an empty array, so callers can loop over it or compare its
    // size without a special case.
    if (scripts.empty()) return Value::array();
    auto run = page_stand_in::run(scripts);
    EXPECT_TRUE(run.ran);
    // The message is evaluated just when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    return run.answers;
  }

  std::size_t scriptCount() const { return page->webViewRoot->evaluatedScripts().size(); }

  // The signed-in user's order, as the page sends it.
  void makeOrder(const std::string& amt, const std::string& orderId) {
    send("makeOrder:",
         Value{{"username", "13800138000"}, {"amt", amt}, {"orderId", orderId}, {"appuser", "orinpay"}});
    // A failed assertion here leaves this helper but not the calling test. The hand-off number is
    // then not stored.
    ASSERT_EQ(ModelQKOrder::shareModelOrder()->orderDesc(), orderId) << "handed over";
    // An order number used again overwrites its entry, so a test that needs the earlier hand-off
    // has to copy it before ordering again.
    handOffs[orderId] = ModelQKOrder::shareModelOrder()->handOffNumber();
  }

  // The checkout tells the screen that started the order its outcome: of
  // the hand-off given, or of the latest of the page order number.
  void outcomeOf(const std::string& orderId, std::int64_t fen, const std::string& orderDesc,
                 std::uint64_t handOff, bool succeeded) {
    // orderId is the checkout's own number, such as "S1", while orderDesc is the number the page
    // gave, such as "P1". The hand-off number tells apart two orders that share the page's number.
    page->orderPaySucceed({.orderId = orderId,
                           .amount = fen,
                           .orderDesc = orderDesc,
                           .page = page,
                           .handOffNumber = handOff,
                           .succeeded = succeeded});
  }
  void outcomeOf(const std::string& orderId, std::int64_t fen, const std::string& orderDesc, bool succeeded) {
    // Looked up by the page's number, not by orderId. A number that was not ordered before yields
    // hand-off 0.
    outcomeOf(orderId, fen, orderDesc, handOffs[orderDesc], succeeded);
  }

  // The latest hand-off of each page order number, as the checkout copies it.
  std::map<std::string, std::uint64_t> handOffs;

  // The paid result the page is to hear of its order.
  static Value paidResult(const std::string& orderDesc) {
    // For "P1" the hash covers "0000P1" followed by the salt. The amount is not part of the
    // result, so a page cannot tell from it which of two orders with the same number was paid.
    return {{"status", "0000"}, {"orderid", orderDesc}, {"sign", md5("0000" + orderDesc + kSalt)}};
  }

  // The results the page's makeOrderBack received since `from`.
  Value resultsTold(std::size_t from) {
    Value results = Value::array();
    for (const Value& answer : answers(from)) {
      // A load during the test also sends a login token, which must not count as a payment result.
      if (answer["function"] == "makeOrderBack") results.push_back(answer["value"]);
    }
    return results;
  }
};

class DiRarIrodTest : public PartnerFixture<OrinTest> {
 protected:
  void SetUp() override {
    // The user is signed in before the page opens, because the token sent after the first load
    // carries the user's number.
    ModelUserInfo::setUserInfoDic(session());
    openPage();
  }
};

TEST_F(DiRarIrodTest, TokenAndSignOfTheDay) {
  // The test environment supplies the clock, which is why the day and the two hashes can be fixed
  // values. The token and the sign differ for the same number and day, so one cannot stand in for
  // the other.
  EXPECT_EQ(DiRarIrod::today(), "20240506");
  EXPECT_EQ(DiRarIrod::loginToken("13800138000", "20240506"), "b4c5b0648eb3859510f5e474679d353d");
  EXPECT_EQ(DiRarIrod::loginSign("13800138000", "20240506"), "ce0a6e994df7ce9fcecef482c157f6f7");
}

TEST_F(DiRarIrodTest, EveryFinishedLoadHandsThePartnerPageAFreshToken) {
  // The start page loaded: qkpay is injected, the page told, the token sent.
  const auto& scripts = page->webViewRoot->evaluatedScripts();
  // Gives the position of the first script containing the text, or -1 when there is none.
  auto at = [&](const std::string& text) {
    for (std::size_t i = 0; i < scripts.size(); ++i) {
      if (scripts[i].find(text) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  };
  // Without this check a missing injection would pass the next comparison, as -1 is less than any
  // position. The later two texts need no such check, because their -1 would fail the comparison.
  ASSERT_GE(at("var qkpay"), 0);
  EXPECT_LT(at("var qkpay"), at("_jsInserted()"));
  EXPECT_LT(at("_jsInserted()"), at("getUserInfoBack("));
  Value got = answers(0);
  // One load brings exactly one answer, so a token sent twice would fail here.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["value"], (Value{{"username", "13800138000"}, {"md5", "b4c5b0648eb3859510f5e474679d353d"}}));

  // The token changes at midnight.
  env.advance(14 * 3600);
  const std::size_t from = scriptCount();
  // Loading again is what brings the new token. The clock alone has moved until here, and the
  // answers are counted from this point.
  page->loadUrl();
  env.runUntilIdle();
  got = answers(from);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["value"]["md5"], DiRarIrod::loginToken("13800138000", "20240507"));
  EXPECT_NE(got[0]["value"]["md5"], "b4c5b0648eb3859510f5e474679d353d");
}

TEST_F(DiRarIrodTest, IdentityRecordGoesToThePartnersPagesOnly) {
  // Quotes, a backslash and a line break would end or break a script string if they were pasted in
  // unescaped. Running the answer in the engine shows that the name comes through whole.
  ModelUserInfo::setUserInfoDic(session("O'Brien \\ \"Jr\"\nII"));
  std::size_t from = scriptCount();
  send("getSeriorUserInfo:", Value{{"any", 1}});
  Value got = answers(from);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["function"], "getSeriorUserInfoBack");
  // The record renames fields of the session: realName becomes name, certPid becomes IdCardNo and
  // authenFlag becomes userLevel.
  EXPECT_EQ(got[0]["value"], (Value{{"mobileNo", "13800138000"},
                                    {"name", "O'Brien \\ \"Jr\"\nII"},
                                    {"sex", ""},
                                    {"email", "a+b@mail.example"},
                                    {"IdCardNo", "110101199001011234"},
                                    {"userLevel", "2"},
                                    {"appuser", "orinpay"}}));

  // Each address misses the partner's origin in another way: a foreign host, the right host
  // without TLS, the partner's host as the user name before "@", and the partner's host as the
  // beginning of a longer host name. A comparison by prefix would let the last two through.
  for (const char* other : {"https://evil.example/", "http://licai.partner.example/index.php",
                            "https://licai.partner.example@evil.example/",
                            "https://licai.partner.example.evil.example/"}) {
    from = scriptCount();
    const std::size_t loads = page->webViewRoot->loadedRequests().size();
    page->webViewRoot->simulateNavigation(other, ui::NavigationType::LinkClicked);
    env.runUntilIdle();
    // Makes sure the foreign page is really the current one. Otherwise the requests below would be
    // judged as coming from the page before it.
    ASSERT_EQ(page->webViewRoot->request().url, other);
    send("getSeriorUserInfo:", nullptr);
    send("getUserLoginStatus:", other);
    const auto& scripts = page->webViewRoot->evaluatedScripts();
    // Every script since the navigation is searched, not just the answers, so the user's number
    // would be found in whatever form it was sent.
    for (std::size_t i = from; i < scripts.size(); ++i) {
      EXPECT_EQ(scripts[i].find("13800138000"), std::string::npos) << other << ": " << scripts[i];
      EXPECT_EQ(scripts[i].find("110101199001011234"), std::string::npos) << other;
    }
    // Only the navigation itself loaded: the sign-in parameter went nowhere.
    const auto& requests = page->webViewRoot->loadedRequests();
    // Index `loads` is the navigation to the foreign page and is skipped. Whatever was requested
    // after it must have been refused, as the bridge calls are.
    for (std::size_t i = loads + 1; i < requests.size(); ++i) {
      EXPECT_FALSE(requests[i].allowed) << requests[i].request.url;
    }
  }
}

// What a page at the URL gets: the identity record, the sign-in parameter
// (a load of the URL with "_qk_login=") and the login token of the load.
struct PartnerPageGets {
  bool identity = false, signIn = false, token = false;
  // Compares all three flags, so a page that gets one item too many fails just like one that gets
  // too few.
  bool operator==(const PartnerPageGets&) const = default;
};

TEST_F(DiRarIrodTest, ThePartnersSiteIsTheDeploymentsSetting) {
  const PartnerPageGets all{true, true, true}, nothing{};
  struct Case {
    const char* startPage;
    const char* origin;
    const char* logoutPage;
    // With no origin set, it follows from the start page. The logout page is built on the origin,
    // so a trailing slash on the setting or a path such as "/m/" in the start page does not show
    // in it. Upper case in the host and an explicit port 443 still count as the same https origin,
    // while another scheme or a missing port 8080 does not.
    std::vector<std::pair<const char*, PartnerPageGets>> pages;
  } cases[] = {
      {"https://licai.partner.example/index.php?app=mobile", "",
       "https://licai.partner.example/index.php?app=member&act=logout",
       {{"https://licai.partner.example/member", all},
        {"https://LICAI.partner.example:443/m?x=1", all},
        {"http://licai.partner.example/member", nothing},
        {"https://wealth.test/member", nothing}}},
      {"http://wealth.test:8080/m/index.php?app=mobile", "http://wealth.test:8080/",
       "http://wealth.test:8080/index.php?app=member&act=logout",
       {{"http://wealth.test:8080/member", all},
        {"https://licai.partner.example/member", nothing},
        {"http://wealth.test/member", nothing},
        {"http://wealth.test:8080.evil.example/member", nothing}}},
      // A start page outside the configured origin gets nothing itself.
      {"https://www.wealth.test/start", "https://pay.wealth.test",
       "https://pay.wealth.test/index.php?app=member&act=logout",
       {{"https://www.wealth.test/start", nothing}, {"https://pay.wealth.test/member", all}}},
  };
  for (const auto& c : cases) {
    // The deployment comes first, since the screen opened next has to start at the new partner's
    // page. It replaces the one made during set-up.
    deploy(c.startPage, c.origin);
    openPage();
    EXPECT_EQ(page->rootUrl, c.startPage);
    EXPECT_EQ(page->webViewRoot->loadedRequests().at(0).request.url, c.startPage);
    EXPECT_EQ(DiRarIrod::logoutPage(), c.logoutPage);
    for (const auto& [url, expected] : c.pages) {
      // Taken before the navigation, because the login token is sent as a result of the load
      // itself.
      const std::size_t from = scriptCount();
      page->webViewRoot->simulateNavigation(url, ui::NavigationType::LinkClicked);
      env.runUntilIdle();
      ASSERT_EQ(page->webViewRoot->request().url, url);
      send("getSeriorUserInfo:", nullptr);
      send("getUserLoginStatus:", url);
      PartnerPageGets got;
      for (const auto& answer : answers(from)) {
        if (answer["function"] == "getSeriorUserInfoBack") got.identity = true;
        if (answer["function"] == "getUserInfoBack") got.token = true;
      }
      // The parameter starts the query when the URL has none and joins it otherwise. The
      // upper-case case with "?x=1" is therefore expected to continue with "&_qk_login=".
      const std::string signInPrefix = std::string(url) + (std::string(url).find('?') == std::string::npos
                                                               ? "?_qk_login="
                                                               : "&_qk_login=");
      // A prefix test on the last request. The value after the prefix is left to the test of the
      // login parameter.
      got.signIn = page->webViewRoot->loadedRequests().back().request.url.rfind(signInPrefix, 0) == 0;
      EXPECT_EQ(got, expected) << c.startPage << " at " << url << ": identity " << got.identity
                               << ", sign-in " << got.signIn << ", token " << got.token;
    }
    // The number differs from the signed-in one, which makes the screen load the logout page and
    // warn. Closing the warning brings the start page back, so each case shows both addresses.
    send("makeOrder:", Value{{"username", "13900000000"}, {"amt", "100"}, {"orderId", "P1"}});
    EXPECT_EQ(page->webViewRoot->loadedRequests().back().request.url, c.logoutPage);
    driver.alert("知道了");
    EXPECT_EQ(page->webViewRoot->loadedRequests().back().request.url, c.startPage);
  }
}

TEST_F(DiRarIrodTest, WithoutAPartnerInTheDeploymentNoPageGetsTheUsersData) {
  // Replaces the partner deployed during set-up by none. With an empty origin no page may match,
  // not even the site that was the partner before.
  deploy("");
  openPage();
  EXPECT_EQ(page->rootUrl, "");
  EXPECT_EQ(DiRarIrod::partnerOrigin(), "");
  EXPECT_EQ(DiRarIrod::logoutPage(), "");
  const std::size_t from = scriptCount();
  const std::string url = "https://licai.partner.example/member";
  page->webViewRoot->simulateNavigation(url, ui::NavigationType::LinkClicked);
  env.runUntilIdle();
  send("getSeriorUserInfo:", nullptr);
  send("getUserLoginStatus:", url);
  for (std::size_t i = from; i < page->webViewRoot->evaluatedScripts().size(); ++i) {
    EXPECT_EQ(page->webViewRoot->evaluatedScripts()[i].find("13800138000"), std::string::npos);
  }
  // Refused requests are listed as well, and the bridge calls are among the refused navigations,
  // so the last entry alone would not tell what the web view shows.
  auto lastAllowedLoad = [this] {
    std::string last;
    for (const auto& load : page->webViewRoot->loadedRequests()) {
      if (load.allowed) last = load.request.url;
    }
    return last;
  };
  EXPECT_EQ(lastAllowedLoad(), url) << "no sign-in parameter sent";
  // Another number's order still warns; there is no partner to log out of.
  send("makeOrder:", Value{{"username", "13900000000"}, {"amt", "100"}, {"orderId", "P1"}});
  // The page stays where it was: the logout address is empty, so nothing is loaded for it.
  EXPECT_EQ(lastAllowedLoad(), url);
  ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->title(), "订单异常");
}

TEST_F(DiRarIrodTest, LoginParameterJoinsThePartnerURLByItsQuery) {
  struct Case {
    const char* url;
    const char* join;
  };
  for (const Case& c : {Case{"https://licai.partner.example/member", "?_qk_login="},
                        Case{"https://licai.partner.example/member?from=app", "&_qk_login="}}) {
    // The argument names the page to open signed in. The screen answers by loading that address
    // with the parameter added, not by a script.
    send("getUserLoginStatus:", c.url);
    const std::string loaded = page->webViewRoot->loadedRequests().back().request.url;
    const std::string prefix = std::string(c.url) + c.join;
    ASSERT_EQ(loaded.rfind(prefix, 0), 0u) << loaded;
    // What follows the prefix is the whole encoded value, so the check below would also notice an
    // extra parameter joined by "&".
    const std::string value = loaded.substr(prefix.size());
    // A form reader takes "+" for a space and "&" or "#" as the value's end.
    EXPECT_EQ(value.find_first_of("+&#"), std::string::npos) << value;
    auto json = URLDecodedString(value);
    ASSERT_TRUE(json);
    auto parameter = platform::parseJson(*json);
    ASSERT_TRUE(parameter) << *json;
    // The sign equals loginSign for the same number and day. The email has to come back with its
    // "+" after decoding.
    EXPECT_EQ(*parameter, (Value{{"username", "13800138000"},
                                 {"email", "a+b@mail.example"},
                                 {"sign", "ce0a6e994df7ce9fcecef482c157f6f7"}}));
  }
}

TEST_F(DiRarIrodTest, LoginStatusRequestsThatAreIgnored) {
  auto loads = [this] {
    std::vector<std::string> urls;
    for (const auto& load : page->webViewRoot->loadedRequests()) {
      if (load.allowed) urls.push_back(load.request.url);
    }
    return urls;
  };
  const auto before = loads();
  // This is the text "(null)", not a null value. The next request sends the real null, and both
  // must be ignored.
  send("getUserLoginStatus:", "(null)");
  send("getUserLoginStatus:", nullptr);
  send("getUserLoginStatus:", "https://evil.example/collect");
  send("openNewPage:", "https://licai.partner.example/other");  // no such operation here
  // The complete list is compared, not its length, so a load to a wrong address is shown in the
  // failure message.
  EXPECT_EQ(loads(), before);
  EXPECT_EQ(driver.topScreen(), page);
}

TEST_F(DiRarIrodTest, SignedOutLoginStatusReloadsTheStartPage) {
  ModelUserInfo::ClearUserInfoDic();
  const int before = signIns;
  // The requested page is not opened while nobody is signed in. The login screen is asked for
  // first, and what is loaded depends on how that ends.
  send("getUserLoginStatus:", "https://licai.partner.example/member");
  EXPECT_EQ(signIns, before + 1);
  ModelUserInfo::shareModelUserInfo()->hadLogin();  // closed without signing in
  env.runUntilIdle();
  // The user is still signed out after the login closed, so the start page is shown and not the
  // member page that was asked for.
  EXPECT_EQ(page->webViewRoot->request().url, kStartPage);
}

TEST_F(DiRarIrodTest, AnotherNumbersOrderLogsThePartnerOutAndWarns) {
  send("makeOrder:", Value{{"username", "13900000000"}, {"amt", "100"}, {"orderId", "P1"}});
  EXPECT_EQ(page->webViewRoot->loadedRequests().back().request.url, kLogoutPage);
  auto alerts = ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "订单异常");
  // No screen is entered to hear an outcome, so the refused order was not handed to the checkout.
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->viewController(), nullptr);
  driver.alert("知道了");
  // The start page is loaded after the warning is closed. Until then the logout page has to stay
  // the last request.
  EXPECT_EQ(page->webViewRoot->loadedRequests().back().request.url, kStartPage);
}

TEST_F(DiRarIrodTest, PaymentResultOnlyAfterSuccess) {
  // The apostrophe in the order number would end a script string early if it were not escaped, and
  // it must also enter the hash unchanged.
  makeOrder("100", "P'7");
  std::size_t from = scriptCount();
  outcomeOf("S7", 100, "P'7", false);
  // The count of scripts is compared, so a refused payment may not cause any script at all, not
  // just no result.
  EXPECT_EQ(scriptCount(), from);
  outcomeOf("S7", 100, "P'7", true);
  Value got = answers(from);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["function"], "makeOrderBack");
  EXPECT_EQ(got[0]["value"], (Value{{"status", "0000"}, {"orderid", "P'7"}, {"sign", md5(std::string("0000P'7") + kSalt)}}));
}

// The answer of a payment may come after the user left its checkout and
// ordered again from the page: the page hears of the order paid, whatever
// order is current by then, and of no order once another document replaced
// it (a link to a place in it, or to a page that failed, leaves it shown).
TEST_F(DiRarIrodTest, ThePageHearsOfItsOwnPaidOrderWhileItIsShown) {
  struct Outcome {
    int order;  // 1 or 2
    bool succeeded;
  };
  const struct {
    const char* what;
    const char* moveOnTo;  // where a link takes the page after the orders; nothing: none
    std::vector<Outcome> outcomes;
    std::vector<const char*> told;
  } cases[] = {
      {"order 1 paid while order 2 is current", nullptr, {{1, true}}, {"P1"}},
      {"order 1 refused, then order 2 paid", nullptr, {{1, false}, {2, true}}, {"P2"}},
      {"order 1 paid after a link loaded another page", "https://licai.partner.example/member", {{1, true}}, {}},
      {"order 2 paid after the page loaded again", kStartPage, {{2, true}}, {}},
      {"order 2 paid after a link to a place in the page", "https://licai.partner.example/index.php?app=mobile#buy",
       {{2, true}}, {"P2"}},
      {"order 1 paid after a link whose page failed to load", kDownPage, {{1, true}}, {"P1"}},
  };
  // Registered once for all cases, as just the last one goes to this address.
  ui::WebPages::failURL(kDownPage, {ui::kURLErrorTimedOut, ui::kURLErrorDomain, "timed out"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one screen and reuse both numbers. Each case makes fresh orders, so the
    // stored hand-offs are those of this case.
    makeOrder("100", "P1");
    makeOrder("250", "P2");
    if (c.moveOnTo) {
      // Follows the orders, so it decides whether the document that sent them is still shown when
      // the outcome arrives. A new fragment keeps the document, while loading the start page again
      // replaces it though the address is the same.
      page->webViewRoot->simulateNavigation(c.moveOnTo, ui::NavigationType::LinkClicked);
      env.runUntilIdle();
    }
    const std::size_t from = scriptCount();
    for (const Outcome& o : c.outcomes) {
      outcomeOf(o.order == 1 ? "S1" : "S2", o.order == 1 ? 100 : 250, o.order == 1 ? "P1" : "P2", o.succeeded);
    }
    // Compared as a whole, so a missing result, a second one or a result for the other order
    // fails.
    Value expected = Value::array();
    for (const char* orderDesc : c.told) expected.push_back(paidResult(orderDesc));
    EXPECT_EQ(resultsTold(from), expected);
  }
}

// The page may order its number again, as when the answer of its first
// payment was lost and that payment is still in doubt: the first order's
// outcome comes after the later order. The result names only the page's
// number, so the page hears that an earlier order was paid only while no
// later order of that number asks for another amount (its cart changed);
// a page no longer shown hears of none.
TEST_F(DiRarIrodTest, APageThatOrderedItsNumberAgainHearsOfAnEarlierPaidOrderWhileTheAmountStaysTheSame) {
  struct Outcome {
    int order;  // 1 for the first order of "R1", 2 for the second ...
    bool succeeded;
  };
  const struct {
    const char* what;
    std::vector<const char*> amounts;  // of the orders of "R1", in turn
    const char* moveOnTo;  // where a link takes the page after the orders; nothing: none
    std::vector<Outcome> outcomes;
    // Any later order with a different amount silences an earlier one, even if the latest amount
    // matches again. With 100, 250, 100 the first order is not told. With 100, 250 and both paid,
    // just the second is told, which makes 1.
    int told;  // how many times the page hears that "R1" was paid
  } cases[] = {
      {"the same again; the first paid", {"100", "100"}, nullptr, {{1, true}}, 1},
      {"the same again; the second refused, then the first paid", {"100", "100"}, nullptr,
       {{2, false}, {1, true}}, 1},
      {"another amount; the first paid", {"100", "250"}, nullptr, {{1, true}}, 0},
      {"another amount; the first paid, then the second", {"100", "250"}, nullptr, {{1, true}, {2, true}}, 1},
      {"another amount, then the first again; the first paid", {"100", "250", "100"}, nullptr, {{1, true}}, 0},
      {"the same again, then a link loaded another page; the first paid", {"100", "100"},
       "https://licai.partner.example/member", {{1, true}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint64_t> orders;
    for (const char* amt : c.amounts) {
      makeOrder(amt, "R1");
      // Copied at once, because the next order of "R1" overwrites the entry.
      orders.push_back(handOffs["R1"]);
    }
    // The two orders share the page's number and may share the amount, so the hand-off number is
    // what distinguishes them.
    ASSERT_NE(orders[0], orders[1]);
    if (c.moveOnTo) {
      page->webViewRoot->simulateNavigation(c.moveOnTo, ui::NavigationType::LinkClicked);
      env.runUntilIdle();
    }
    const std::size_t from = scriptCount();
    for (const Outcome& o : c.outcomes) {
      const std::size_t n = static_cast<std::size_t>(o.order - 1);
      // The outcome carries the amount and hand-off of the order it belongs to: in the second case
      // order 2 is reported first with orders[1], then order 1 with orders[0].
      outcomeOf("S" + std::to_string(o.order), std::stoll(c.amounts[n]), "R1", orders[n], o.succeeded);
    }
    Value expected = Value::array();
    for (int i = 0; i < c.told; ++i) expected.push_back(paidResult("R1"));
    EXPECT_EQ(resultsTold(from), expected);
  }
}

TEST_F(DiRarIrodTest, GoHomeLeavesThePartnerSite) {
  // Sent without a colon, as this call takes no argument. The screen is popped, which uncovers the
  // home screen.
  send("goHome", nullptr);
  EXPECT_EQ(driver.topScreen(), home);
}

TEST_F(DiRarIrodTest, LoadingIndicatorWhileAPageLoads) {
  for (bool fails : {false, true}) {
    const std::string url = std::string("https://licai.partner.example/p") + (fails ? "2" : "1");
    // Held before the load starts, so the load is still pending after the event loop ran and the
    // indicator can be seen. Each pass uses its own address.
    ui::WebPages::holdURL(url);
    page->loadUrl(url);
    env.runUntilIdle();
    ASSERT_TRUE(MsgHelp::defaultMsgHelp()->progressHUD());
    EXPECT_EQ(MsgHelp::defaultMsgHelp()->progressHUD()->labelText(), "加载中...");
    if (fails) {
      page->webViewRoot->failLoad({ui::kURLErrorTimedOut, ui::kURLErrorDomain, "timed out"});
    } else {
      page->webViewRoot->finishLoad();
    }
    env.runUntilIdle();
    // The indicator has to go after a failure as well as after a success, or it would stay over
    // the page.
    EXPECT_FALSE(MsgHelp::defaultMsgHelp()->progressHUD()) << fails;
  }
}

TEST_F(DiRarIrodTest, PostsAFormAndInsertsTheBridgeOnRequest) {
  page->postUrl("https://licai.partner.example/login.php", "user=13800138000&from=app");
  env.runUntilIdle();
  const auto& posted = page->webViewRoot->loadedRequests().back().request;
  EXPECT_EQ(posted.url, "https://licai.partner.example/login.php");
  EXPECT_EQ(posted.method, "POST");
  EXPECT_EQ(posted.body, "user=13800138000&from=app");

  const std::size_t from = scriptCount();
  page->insertJS();
  // The script is evaluated within the call, as the event loop is not run in between.
  ASSERT_EQ(scriptCount(), from + 1);
  const std::string& inserted = page->webViewRoot->evaluatedScripts().back();
  EXPECT_NE(inserted.find("var qkpay"), std::string::npos);
  EXPECT_NE(inserted.find("getUserLoginStatus"), std::string::npos);
}

TEST_F(DiRarIrodTest, ShownWithoutNavigationBar) {
  // The flag is the screen's wish and the second check is its effect on the navigation controller
  // after the push.
  EXPECT_TRUE(page->hideNavBar);
  EXPECT_TRUE(nav->isNavigationBarHidden());
}

class DiRarIrodOrderTest : public PartnerFixture<PayServerTest> {
 protected:
  void SetUp() override {
    PayServerTest::SetUp();
    // A skip in the base set-up returns from that function alone. Without this check the lines
    // below would go on without a server to talk to.
    if (IsSkipped()) return;
    ui::registerScreen<CheckoutStandIn>("RequestOrderViewController");
    installShellServicesOfApp();
    PyConn::setBaseUrl(server.baseUrl());
    PyConn::setSignKey("c03e7a1b92d85f46e0a4b7c21d963f58");
    server.control({{"user", {{"mobileNo", "13800138000"}, {"password", "abc123"}}}});
    auto token = server.control({{"signIn", "13800138000"}});
    Value s = session();
    // Replaces the session's fixed token by the one the server issued for this user, so that the
    // order is made under a sign-in the server knows.
    s["token"] = platform::stringOf(token, "token");
    ModelUserInfo::setUserInfoDic(s);
    openPage();
  }
};

TEST_F(DiRarIrodOrderTest, AmountIsTakenInFenAsSent) {
  // The amount is sent as text and expected as the number 100, with no conversion from yuan, which
  // would make it 10000.
  send("makeOrder:", Value{{"username", "13800138000"},
                           {"amt", "100"},
                           {"orderId", "P100"},
                           {"productNo", "F0001"},
                           {"appuser", "orinpay"}});
  EXPECT_EQ(driver.topScreen()->title(), "订单支付") << driver.screen();
  Value orders = server.control({{"get", "orders"}})["orders"];
  ASSERT_FALSE(orders.empty());
  // The last order in the server's list is the one just made.
  const Value& registered = orders.back();
  EXPECT_EQ(registered["orderAmt"], 100);
  EXPECT_EQ(registered["merchantId"], "0014000004");
  // The page's product number does not travel as the product of the order. The server gets a fixed
  // one, and "F0001" is kept in the current order's blesstype instead.
  EXPECT_EQ(registered["productId"], "0000000000");
  EXPECT_EQ(registered["orderDesc"], "P100");
  EXPECT_EQ(registered["orderRemark"], "orinpay");
  auto current = ModelQKOrder::shareModelOrder();
  EXPECT_EQ(current->blesstype(), "F0001");
  EXPECT_EQ(current->merchantName(), "商品支付");
  // The order remembers the screen that started it, which is the one the fixture's outcomes are
  // addressed to.
  EXPECT_EQ(current->viewController(), page);
}

}  // namespace
