// A card payment whose answer never came before the app ended stays in
// doubt across the restart: the next launch asks the server about it,
// which answers with the payment's first answer, and the user reads the
// outcome with its amount; the order is charged once, and the next order
// is paid as usual. So it goes too when the app's stored data was damaged
// between the two runs, as stored data gets: the user defaults cut short
// (and the session in them lost), the payment's entry in the journal with
// a byte changed, or cut short, or renamed by a tool that folds case.
// The outcome is told again until its payer has seen it: another user's
// closing it does not count. A folder or a link put in the place of an
// entry is an entry all the same (the folder one that cannot be read),
// and is never written or removed.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

namespace fs = std::filesystem;

// The card payment, once the terminal asks for the card; the host waits
// for its answer.
const std::string kDoubtCardPayment =
    "terminal swipe\n"
    "terminal keys confirm\n"
    "terminal keys 123456 confirm\n";

// The end of the run that leaves the payment in doubt: the last keys wait
// for everything but the payment the server holds and the notice over the
// screen while it is in flight, which quit leaves under way (the run
// fails if the payment was never sent).
const std::string kQuitLeavingThePaymentInFlight =
    "quit leaving \"a request is in flight\" \"a notice covers the screen (正在支付，请稍候...)\"\n";

// The outcome of the payment left in doubt, as the host prints the alert
// that tells it; the merchant's name, or its number where the name was
// lost, and the order number come after.
const std::string kDoubtOutcomeTold = "message: alert \"交易成功\": \"支付￥20.50（";
// The same, told while another user is signed in.
const std::string kDoubtOutcomeToldNamingThePayer =
    "message: alert \"交易成功\": \"付款账户138****8000的支付￥20.50（";

// Another user, whom the server knows once addAnotherUser() ran, signs in.
const std::string kOtherSignIn = "sign-in 13900139000 demo123\n";

// The line of the output from `at` on.
std::string doubtLineAt(const std::string& out, std::size_t at) {
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

// How often `text` is in `out`.
int timesIn(const std::string& out, const std::string& text) {
  int times = 0;
  for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) ++times;
  return times;
}

class PaymentInDoubtHostTest : public host_reader_test::HostReaderTest {
 protected:
  // The first run: the server holds the answer of the card payment of the
  // terminal's order while the app ends, then charges it. Answers its
  // order (empty on a failure).
  std::string leaveACardPaymentInDoubt() {
    if (!platform::boolOf(server.control({{"fault", "hang"}, {"count", 1}, {"action", "TivoxCardPay"}}), "ok")) {
      ADD_FAILURE() << "the server does not hold the payment";
      return {};
    }
    std::string first;
    const int status = host_reader_test::runHostScript(
        env,
        "terminal on\n" + host_reader_test::kSignIn + host_reader_test::kTerminalOrderUpToTheCard +
            kDoubtCardPayment + kQuitLeavingThePaymentInFlight,
        config, first);
    EXPECT_EQ(status, 0) << "the run ended with the payment in flight, as its script said\n" << first;
    EXPECT_NE(first.find("at exit: still under way: a request is in flight\n"), std::string::npos)
        << first;
    EXPECT_EQ(first.find("交易失败"), std::string::npos) << first;
    EXPECT_EQ(cardPayments().size(), 0u) << "held, not yet logged";
    server.control({{"release", true}});
    EXPECT_EQ(platform::intOf(server.control({{"waitInFlight", 0}}), "inFlight"), 0);
    const auto payments = cardPayments();
    if (payments.size() != 1) {
      ADD_FAILURE() << "the payment held is logged once answered: " << payments.size() << " card payments";
      return {};
    }
    EXPECT_EQ(platform::stringOf(payments[0], "respCode"), "0000") << "the server charged";
    return platform::stringOf(payments[0]["fields"], "orderId");
  }

  // The next launch over the app's data: `launch` answers what the launch
  // tells (and signs in where it must), then the terminal's next order is
  // paid. Checks that the payment in doubt, of `order1`, was told (after
  // a notice that names it and holds `doubtTold`, when one is given) with
  // its outcome, once, before the next order; that the server charged it
  // once and was only asked about it again; that the next order was paid
  // once; and that the journal has no entry left.
  void expectSettledBeforeTheNextOrder(const std::string& order1, const std::string& launch,
                                       const std::string& doubtTold) {
    const std::size_t logged = cardPayments().size();
    std::string second;
    // A command that finds no alert to answer fails the script.
    EXPECT_EQ(host_reader_test::runHostScript(env,
                                              launch + "terminal on\n" +
                                                  host_reader_test::kTerminalOrderUpToTheCard +
                                                  kDoubtCardPayment + "alert 确定\nquit\n",
                                              config, second),
              0)
        << second;
    const std::size_t nextOrder = second.find("> order ");
    ASSERT_NE(nextOrder, std::string::npos) << second;
    std::size_t from = 0;
    if (!doubtTold.empty()) {
      // Every message shown is printed once, before the screen it came
      // over: the first notice of the payment says its outcome is not
      // known yet.
      const std::size_t doubt = second.find("message: alert \"提示\": \"");
      const std::string notice = doubtLineAt(second, doubt);
      EXPECT_NE(notice.find("订单号" + order1 + "）的结果尚未获知"), std::string::npos) << second;
      EXPECT_NE(notice.find(doubtTold), std::string::npos) << second;
      from = doubt;
    }
    const std::size_t told = second.find(kDoubtOutcomeTold, from);
    EXPECT_LT(told, nextOrder) << "told before the service pays again\n" << second;
    EXPECT_NE(doubtLineAt(second, told).find("订单号" + order1 + "）：交易成功\" [确定]"), std::string::npos)
        << second;
    EXPECT_EQ(second.find(kDoubtOutcomeTold, told + 1), std::string::npos) << "told once\n" << second;
    EXPECT_EQ(second.find("交易失败"), std::string::npos) << second;
    EXPECT_EQ(second.find("未扣款"), std::string::npos) << second;
    EXPECT_NE(second.find("alert \"交易成功\": \"交易成功\"", nextOrder), std::string::npos)
        << "the next order's\n"
        << second;

    const auto payments = cardPayments();
    int charges = 0;
    for (const auto& payment : payments) {
      if (platform::stringOf(payment["fields"], "orderId") == order1 && !platform::boolOf(payment, "repeat") &&
          platform::stringOf(payment, "respCode") == "0000")
        ++charges;
    }
    EXPECT_EQ(charges, 1) << "the first order is charged once";
    int asked = 0;
    std::vector<platform::Value> paid;
    for (std::size_t i = logged; i < payments.size(); ++i) {
      if (platform::stringOf(payments[i]["fields"], "orderId") == order1) {
        // Its secrets gone with the last run, it is only asked about.
        EXPECT_TRUE(platform::boolOf(payments[i], "repeat")) << payments[i].dump();
        EXPECT_TRUE(platform::boolOf(payments[i], "enquiry")) << payments[i].dump();
        ++asked;
      } else {
        paid.push_back(payments[i]);
      }
    }
    EXPECT_EQ(asked, 1) << "the payment in doubt is asked about once";
    ASSERT_EQ(paid.size(), 1u) << "the next order is paid once";
    EXPECT_EQ(platform::stringOf(paid[0], "respCode"), "0000") << paid[0].dump();
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(appData() + "/Library/PaymentsInDoubt", ec))
      ADD_FAILURE() << "left in the journal: " << item.path();
  }

  void addAnotherUser() {
    ASSERT_TRUE(platform::boolOf(
        server.control({{"user", {{"mobileNo", "13900139000"}, {"password", "demo123"}, {"balance", 100000}}}}),
        "ok"));
  }

  std::string appData() const { return env.dataRoot() + "/app"; }
  std::string journal() const { return appData() + "/Library/PaymentsInDoubt"; }

  // What the journal's folder holds now.
  std::vector<fs::path> journalItems() const {
    std::vector<fs::path> items;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(journal(), ec)) items.push_back(item.path());
    return items;
  }

  // The one entry the first run left; empty, with a failure, when there
  // is not exactly one.
  fs::path theEntryLeft() const {
    const auto items = journalItems();
    if (items.size() != 1 || !fs::is_regular_file(items[0])) {
      ADD_FAILURE() << "the journal holds " << items.size() << " items, not the entry of the payment in doubt";
      return {};
    }
    return items[0];
  }

  // The card payments of the order the server answered, first sendings
  // and repeats.
  std::vector<platform::Value> cardPaymentsOf(const std::string& order) {
    std::vector<platform::Value> of;
    for (const auto& payment : cardPayments()) {
      if (platform::stringOf(payment["fields"], "orderId") == order) of.push_back(payment);
    }
    return of;
  }

  // Checks that the server charged the order once, by its first sending.
  void expectChargedOnce(const std::string& order) {
    int charges = 0;
    for (const auto& payment : cardPaymentsOf(order)) {
      if (!platform::boolOf(payment, "repeat") && platform::stringOf(payment, "respCode") == "0000") ++charges;
    }
    EXPECT_EQ(charges, 1) << "the order " << order << " is charged once";
  }

  // The runs after something that is not the journal's own file was put
  // in the place of the payment's entry (a folder, a link), which no run
  // writes or removes (`kept` checks it after each run). The second run
  // answers what the launch tells (`launch`), then pays the terminal's
  // next order: the payment of `order1` is asked about once and told once
  // before that order (after a notice that holds `doubtTold`, when one is
  // given). Beside the entry the journal keeps one file of its own, which
  // says that the outcome was seen, and the third run tells nothing.
  void expectToldOnceBesideAForeignEntry(const std::string& order1, const fs::path& entry, const std::string& launch,
                                         const std::string& doubtTold,
                                         const std::function<void(const std::string& out)>& kept) {
    const std::size_t logged = cardPayments().size();
    std::string second;
    EXPECT_EQ(host_reader_test::runHostScript(env,
                                              launch + "terminal on\n" + host_reader_test::kTerminalOrderUpToTheCard +
                                                  kDoubtCardPayment + "alert 确定\nquit\n",
                                              config, second),
              0)
        << second;
    const std::size_t nextOrder = second.find("> order ");
    ASSERT_NE(nextOrder, std::string::npos) << second;
    if (!doubtTold.empty()) {
      const std::string notice = doubtLineAt(second, second.find("message: alert \"提示\": \""));
      EXPECT_NE(notice.find(doubtTold), std::string::npos) << second;
      EXPECT_NE(notice.find("订单号" + order1), std::string::npos) << second;
    }
    const std::size_t told = second.find(kDoubtOutcomeTold);
    EXPECT_LT(told, nextOrder) << "told before the service pays again\n" << second;
    EXPECT_NE(doubtLineAt(second, told).find("订单号" + order1 + "）：交易成功\" [确定]"), std::string::npos)
        << second;
    EXPECT_EQ(timesIn(second, kDoubtOutcomeTold), 1) << "told once\n" << second;
    EXPECT_EQ(second.find("交易失败"), std::string::npos) << second;
    EXPECT_EQ(second.find("未扣款"), std::string::npos) << second;
    kept(second);
    auto expectOneFileBeside = [&](const std::string& out) {
      const auto items = journalItems();
      EXPECT_EQ(items.size(), 2u) << out;
      for (const auto& item : items) {
        if (item != entry) {
          EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(item))) << item << "\n" << out;
        }
      }
    };
    expectOneFileBeside(second);

    std::string third;
    EXPECT_EQ(host_reader_test::runHostScript(env, "screen\nquit\n", config, third), 0) << third;
    EXPECT_EQ(third.find("message: alert"), std::string::npos) << "never told again\n" << third;
    kept(third);
    expectOneFileBeside(third);

    const auto asked = cardPaymentsOf(order1);
    ASSERT_EQ(asked.size(), 2u) << "asked about once";
    EXPECT_TRUE(platform::boolOf(asked[1], "enquiry")) << asked[1].dump();
    expectChargedOnce(order1);
    std::vector<platform::Value> paid;
    const auto payments = cardPayments();
    for (std::size_t i = logged; i < payments.size(); ++i) {
      if (platform::stringOf(payments[i]["fields"], "orderId") != order1) paid.push_back(payments[i]);
    }
    ASSERT_EQ(paid.size(), 1u) << "the next order is paid once";
    EXPECT_EQ(platform::stringOf(paid[0], "respCode"), "0000") << paid[0].dump();
  }
};

TEST_F(PaymentInDoubtHostTest, ACardPaymentLeftInDoubtByTheLastRunIsSettledAtTheLaunch) {
  const std::string order1 = leaveACardPaymentInDoubt();
  ASSERT_FALSE(order1.empty());
  expectSettledBeforeTheNextOrder(order1, "screen\nalert 确定\n", {});
}

// How a file of the app's data is damaged between the two runs.
struct DataDamage {
  const char* what;
  // The one file in this folder of the app's data with this suffix.
  const char* folder;
  const char* suffix;
  void (*damage)(std::string& content);
  // What the second run does first: it answers the alerts of the launch,
  // and signs in again where the session was lost.
  std::string launch;
  // What the notice that names the payment at the launch says besides.
  std::string doubtTold;
};

void cutInHalf(std::string& content) { content.resize(content.size() / 2); }

// A byte in the middle of the body, after the header line.
void changeAByteOfTheBody(std::string& content) {
  const std::size_t body = content.find('\n') + 1;
  ASSERT_GT(content.size(), body) << content;
  content[body + (content.size() - body) / 2] ^= 0x01;
}

TEST_F(PaymentInDoubtHostTest, APaymentInDoubtOutlivesDataDamagedBeforeTheLaunch) {
  const std::string order1 = leaveACardPaymentInDoubt();
  ASSERT_FALSE(order1.empty());
  // The data after the first run is copied for each damage. A sign-in ends
  // the session at the server that the copies keep, so the damages that keep
  // the session come first.
  const DataDamage damages[] = {
      // The notice at the launch goes when the outcome comes: one alert
      // is left to close.
      {"a byte of the journal's entry changed", "Library/PaymentsInDoubt", ".payment", changeAByteOfTheBody,
       "alert 确定\n", "一笔支付的记录无法完整读取"},
      {"the journal's entry cut short", "Library/PaymentsInDoubt", ".payment", cutInHalf, "alert 确定\n",
       "一笔支付的记录无法完整读取"},
      {"the user defaults cut in half", "Library/Preferences", ".plist", cutInHalf,
       "alert 确定\n" + host_reader_test::kSignIn + "alert 确定\n", "请以付款账户138****8000登录"},
  };
  const std::string asLeft = env.dataRoot() + "/as-left";
  fs::copy(appData(), asLeft, fs::copy_options::recursive);
  for (const auto& c : damages) {
    SCOPED_TRACE(c.what);
    fs::remove_all(appData());
    fs::copy(asLeft, appData(), fs::copy_options::recursive);
    std::vector<std::string> files;
    for (const auto& item : fs::directory_iterator(appData() + "/" + c.folder)) {
      if (item.path().string().ends_with(c.suffix)) files.push_back(item.path().string());
    }
    ASSERT_EQ(files.size(), 1u) << c.folder;
    std::string content;
    {
      std::ifstream in(files[0], std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string before = content;
    c.damage(content);
    ASSERT_NE(content, before);
    std::ofstream(files[0], std::ios::binary | std::ios::trunc) << content;
    expectSettledBeforeTheNextOrder(order1, c.launch, c.doubtTold);
  }
}

// The payment's entry copied between two runs (a file tool's copy beside
// it): the next run asks about the payment once and tells its outcome
// once, and no run after it tells it again.
TEST_F(PaymentInDoubtHostTest, AnEntryCopiedBetweenTwoRunsIsToldInOneRunOnly) {
  const std::string order1 = leaveACardPaymentInDoubt();
  ASSERT_FALSE(order1.empty());
  const std::string journal = appData() + "/Library/PaymentsInDoubt";
  std::vector<fs::path> entries;
  for (const auto& item : fs::directory_iterator(journal)) entries.push_back(item.path());
  ASSERT_EQ(entries.size(), 1u);
  fs::copy_file(entries[0], fs::path(journal) / ("copy of " + entries[0].filename().string()));
  expectSettledBeforeTheNextOrder(order1, "screen\nalert 确定\n", {});

  std::string third;
  EXPECT_EQ(host_reader_test::runHostScript(env, "screen\nquit\n", config, third), 0) << third;
  EXPECT_EQ(third.find("交易成功"), std::string::npos) << "told in one run only\n" << third;
}

// The member's outcome closed by another user does not count as seen:
// it stays in the journal and is told again once the member signs in.
// The outcome is learnt at the launch after the payment went in doubt,
// with the member's session; another user signs in while its alert is up,
// and it is told again to that user, naming the member (nobody closes it
// in that run); from then on the launch has the other user signed in.
TEST_F(PaymentInDoubtHostTest, TheMembersOutcomeClosedByAnotherUserIsToldAgainAtTheMembersSignIn) {
  ASSERT_NO_FATAL_FAILURE(addAnotherUser());
  const std::string order1 = leaveACardPaymentInDoubt();
  ASSERT_FALSE(order1.empty());
  const std::string& toTheMember = kDoubtOutcomeTold;
  const std::string& namingTheMember = kDoubtOutcomeToldNamingThePayer;
  const std::string closing = "订单号" + order1 + "）：交易成功\" [确定]";

  std::string second;
  EXPECT_EQ(host_reader_test::runHostScript(env, kOtherSignIn + "quit\n", config, second), 0) << second;
  EXPECT_EQ(timesIn(second, toTheMember), 1) << second;
  EXPECT_NE(doubtLineAt(second, second.find(toTheMember)).find(closing), std::string::npos) << second;
  const std::size_t otherSignIn = second.find("> " + kOtherSignIn);
  ASSERT_NE(otherSignIn, std::string::npos) << second;
  EXPECT_LT(second.find(toTheMember), otherSignIn) << "told to the member at the launch\n" << second;
  EXPECT_EQ(timesIn(second, namingTheMember), 1) << second;
  EXPECT_GT(second.find(namingTheMember), otherSignIn) << "told again to the other user, naming the member\n"
                                                       << second;
  const auto asked = cardPaymentsOf(order1);
  ASSERT_EQ(asked.size(), 2u) << "asked about once, at the launch";
  EXPECT_TRUE(platform::boolOf(asked[1], "enquiry")) << asked[1].dump();
  EXPECT_EQ(platform::stringOf(asked[1], "session"), "13800138000") << "under the member's session";
  EXPECT_EQ(journalItems().size(), 1u) << "not seen yet";

  // Each launch now has the other user signed in.
  std::string third;
  EXPECT_EQ(host_reader_test::runHostScript(env, "alert 确定\nquit\n", config, third), 0) << third;
  EXPECT_EQ(timesIn(third, namingTheMember), 1) << third;
  EXPECT_NE(doubtLineAt(third, third.find(namingTheMember)).find(closing), std::string::npos) << third;
  EXPECT_EQ(timesIn(third, toTheMember), 0) << third;
  EXPECT_EQ(journalItems().size(), 1u) << "closed by another user: not seen by its payer";

  std::string fourth;
  EXPECT_EQ(host_reader_test::runHostScript(
                env, "alert 确定\n" + host_reader_test::kSignIn + "alert 确定\nquit\n", config, fourth),
            0)
      << fourth;
  const std::size_t signIn = fourth.find("> " + host_reader_test::kSignIn);
  ASSERT_NE(signIn, std::string::npos) << fourth;
  EXPECT_LT(fourth.find(namingTheMember), signIn) << "told at the launch, naming the member\n" << fourth;
  EXPECT_EQ(timesIn(fourth, namingTheMember), 1) << fourth;
  const std::size_t told = fourth.find(toTheMember, signIn);
  EXPECT_NE(doubtLineAt(fourth, told).find(closing), std::string::npos) << "told at the member's sign-in\n"
                                                                         << fourth;
  EXPECT_EQ(timesIn(fourth, toTheMember), 1) << fourth;
  EXPECT_TRUE(journalItems().empty()) << "seen by its payer";

  std::string fifth;
  EXPECT_EQ(host_reader_test::runHostScript(env, "screen\nquit\n", config, fifth), 0) << fifth;
  EXPECT_EQ(fifth.find("交易成功"), std::string::npos) << "never told again\n" << fifth;
  for (const std::string& out : {second, third, fourth, fifth}) {
    EXPECT_EQ(out.find("交易失败"), std::string::npos) << out;
    EXPECT_EQ(out.find("未扣款"), std::string::npos) << out;
  }
  EXPECT_EQ(cardPaymentsOf(order1).size(), 2u) << "asked about once in all";
  expectChargedOnce(order1);
}

// The member's outcome told at the launch, its alert still up when
// another user signs in (a sign-in finishing just after the alert came,
// say), and closed then: closed by another user, it does not count as
// seen, and the next launch tells it again, naming the member.
TEST_F(PaymentInDoubtHostTest, TheMembersOutcomeClosedAfterAnotherUserSignedInIsToldAgain) {
  ASSERT_NO_FATAL_FAILURE(addAnotherUser());
  const std::string order1 = leaveACardPaymentInDoubt();
  ASSERT_FALSE(order1.empty());
  std::string second;
  EXPECT_EQ(host_reader_test::runHostScript(env, kOtherSignIn + "alert 确定\nquit\n", config, second), 0) << second;
  const std::size_t signIn = second.find("> " + kOtherSignIn);
  ASSERT_NE(signIn, std::string::npos) << second;
  EXPECT_LT(second.find(kDoubtOutcomeTold), signIn) << "told to the member at the launch\n" << second;
  ASSERT_EQ(journalItems().size(), 1u) << "closed by another user: not seen by its payer\n" << second;

  std::string third;
  EXPECT_EQ(host_reader_test::runHostScript(env, "alert 确定\nquit\n", config, third), 0) << third;
  EXPECT_EQ(timesIn(third, kDoubtOutcomeToldNamingThePayer), 1) << third;
  EXPECT_EQ(journalItems().size(), 1u);
  EXPECT_EQ(cardPaymentsOf(order1).size(), 2u) << "asked about once, at the first launch";
  expectChargedOnce(order1);
}

// A folder with the entry's name, holding a note, put in the entry's
// place after the run that left the payment in doubt: it is an entry that
// cannot be read, known by its name. The launch tells so, asks about the
// payment and tells its outcome before the service's next order is paid;
// no run writes or removes the folder or what it holds, and no run tells
// the payment again.
TEST_F(PaymentInDoubtHostTest, AFolderInPlaceOfAnEntryIsNeverRemoved) {
  const std::string order1 = leaveACardPaymentInDoubt();
  ASSERT_FALSE(order1.empty());
  const fs::path entry = theEntryLeft();
  ASSERT_FALSE(entry.empty());
  ASSERT_TRUE(fs::remove(entry));
  ASSERT_TRUE(fs::create_directory(entry));
  const fs::path note = entry / "note.txt";
  const std::string noted = "kept by the user\n";
  std::ofstream(note) << noted;
  // The notice at the launch goes when the outcome comes: one alert is
  // left to close.
  expectToldOnceBesideAForeignEntry(order1, entry, "alert 确定\n", "一笔支付的记录无法完整读取", [&](const std::string& out) {
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(entry))) << out;
    std::ifstream in(note);
    const std::string content(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(content, noted) << out;
  });
}

// The entry renamed to all lower case between two runs (by a tool that
// folds case): its body says what it is, and the next launch asks about
// it as the card payment it was.
TEST_F(PaymentInDoubtHostTest, AnEntryRenamedToLowerCaseIsAskedAboutAsACardPayment) {
  const std::string order1 = leaveACardPaymentInDoubt();
  ASSERT_FALSE(order1.empty());
  const fs::path entry = theEntryLeft();
  ASSERT_FALSE(entry.empty());
  std::string lower = entry.filename().string();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_NE(lower, entry.filename().string());
  fs::rename(entry, entry.parent_path() / lower);
  // The request asked about it is a card payment's (the server's card
  // payments), told as paid once, and the entry goes.
  expectSettledBeforeTheNextOrder(order1, "screen\nalert 确定\n", {});
}

// The server refuses the launch's request about the payment itself (its
// signature, as after the signing key changed; an action it does not
// know), before it looks at the payment: the run tells that the outcome
// is not known yet and why, never that the payment failed or that nothing
// was charged, and keeps it; the run after it, the server answering about
// the payment, tells it once.
TEST_F(PaymentInDoubtHostTest, ARefusalOfTheLaunchsRequestLeavesThePaymentInDoubt) {
  struct Case {
    const char* code;
    const char* said;
  } cases[] = {{"0096", "签名校验失败"}, {"0098", "不支持的交易: TivoxCardPay"}};
  const std::string order1 = leaveACardPaymentInDoubt();
  ASSERT_FALSE(order1.empty());
  const std::string asLeft = env.dataRoot() + "/as-left";
  fs::copy(appData(), asLeft, fs::copy_options::recursive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    fs::remove_all(appData());
    fs::copy(asLeft, appData(), fs::copy_options::recursive);
    const std::string refusal = std::string(R"(<RLPay application="TivoxCardPay.Rsp"><respCode>)") + c.code +
                                "</respCode><respDesc>" + c.said + "</respDesc></RLPay>";
    ASSERT_TRUE(platform::boolOf(
        server.control({{"fault", "raw"}, {"body", refusal}, {"count", 1}, {"action", "TivoxCardPay"}}), "ok"));
    std::string refused;
    EXPECT_EQ(host_reader_test::runHostScript(env, "alert 确定\nquit\n", config, refused), 0) << refused;
    const std::size_t notice = refused.find("message: alert \"提示\": \"");
    EXPECT_NE(doubtLineAt(refused, notice).find("订单号" + order1 + "）的结果尚未获知：银行未受理本次查询（" + c.said + "）"),
              std::string::npos)
        << refused;
    for (const char* untrue : {"交易失败", "未扣款", "交易成功"}) EXPECT_EQ(refused.find(untrue), std::string::npos) << refused;
    EXPECT_EQ(journalItems().size(), 1u) << "still in doubt";
    expectSettledBeforeTheNextOrder(order1, "screen\nalert 确定\n", {});
  }
}

// Three runs over one data folder: the first leaves a charged card payment
// in doubt; in the second every answer about it carries no code ("系统
// 繁忙，请稍后再试"), by its numbering too: the user reads what numbers it and
// the hotline, never "交易失败", and it is kept; the third, the server
// answering about it, tells "交易成功" once.
TEST_F(PaymentInDoubtHostTest, AnswersWithoutACodeNeverTellAChargedPaymentFailedAcrossRuns) {
  const std::string order1 = leaveACardPaymentInDoubt();
  ASSERT_FALSE(order1.empty());
  const std::string noCode =
      R"(<RLPay application="TivoxCardPay.Rsp"><respDesc>系统繁忙，请稍后再试</respDesc></RLPay>)";
  ASSERT_TRUE(platform::boolOf(
      server.control({{"fault", "raw"}, {"body", noCode}, {"count", 2}, {"action", "TivoxCardPay"}}), "ok"));
  std::string second;
  EXPECT_EQ(host_reader_test::runHostScript(env, "alert 确定\nquit\n", config, second), 0) << second;
  const std::size_t notice = second.find("message: alert \"提示\": \"");
  const std::string told = doubtLineAt(second, notice);
  EXPECT_NE(told.find("订单号" + order1 + "，交易流水号"), std::string::npos) << second;
  EXPECT_NE(told.find("的结果无法查询获知：银行的答复未说明该笔支付的结果。请致电客服"), std::string::npos) << second;
  for (const char* untrue : {"交易失败", "未扣款", "交易成功"}) EXPECT_EQ(second.find(untrue), std::string::npos) << second;
  EXPECT_EQ(journalItems().size(), 1u) << "still in doubt";
  expectSettledBeforeTheNextOrder(order1, "screen\nalert 确定\n", {});
  expectChargedOnce(order1);
}

// The entry moved out of the journal's folder between two runs by a file
// tool that leaves a link in its place: the payment it leads to is asked
// about and told once, and the link and the file it leads to are left as
// they were.
TEST_F(PaymentInDoubtHostTest, ALinkInPlaceOfAnEntryIsFollowedAndNeverWritten) {
  const std::string order1 = leaveACardPaymentInDoubt();
  ASSERT_FALSE(order1.empty());
  const fs::path entry = theEntryLeft();
  ASSERT_FALSE(entry.empty());
  const fs::path aside = fs::path(env.dataRoot()) / "moved aside.payment";
  fs::rename(entry, aside);
  fs::create_symlink(aside, entry);
  std::string moved;
  {
    std::ifstream in(aside, std::ios::binary);
    moved.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(moved.empty());
  expectToldOnceBesideAForeignEntry(order1, entry, "screen\nalert 确定\n", {}, [&](const std::string& out) {
    EXPECT_TRUE(fs::is_symlink(entry)) << out;
    EXPECT_EQ(fs::read_symlink(entry), aside) << out;
    std::ifstream in(aside, std::ios::binary);
    const std::string content(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(content, moved) << out;
  });
}

}  // namespace
