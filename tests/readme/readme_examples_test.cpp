// The examples of the app host that the README points to are run as a
// newcomer would run them: each block of commands of docs/host.md and
// docs/consoles.md, read as it is printed, goes to the host as a script
// against a payment server with a fresh state (the demo user and friend)
// and a data directory of its own, and the server must then hold what the
// example does (a payment of the right amount above all). Then all of them
// run once more, one after the other over one data directory against one
// server, as one phone's examples, each checked by what it added. The word CODE in a block stands
// for the text-message code the server last sent: the commands before it
// are run first, the code is read from the server, and the rest follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "tests/support/device_time_zone.h"
#include "tests/support/payserver_process.h"
#include "tests/support/readme_blocks.h"
#include "tests/tools/child_process.h"

#ifndef ORIN_HOST_PATH
#error "ORIN_HOST_PATH must name the app host"
#endif

namespace {

// ---- The documents' examples ----

// A block of commands of a document (tests/support/readme_blocks.h).
using Example = readme::Block;

bool isUrlList(const Example& example) {
  return std::all_of(example.lines.begin(), example.lines.end(),
                     [](const std::string& line) { return line.find("://") != std::string::npos &&
                                                          line.find(' ') == std::string::npos; });
}

// The block that shows what scripts/run prints is output, not commands.
bool isOutput(const Example& example) { return example.lines.front().starts_with("run: "); }

// A block that starts with the "console" command works a console of the
// application's back office, which pays nothing: it must run to its end
// without a failed command.
bool isConsole(const Example& example) { return example.lines.front().starts_with("console"); }

// How long an example may take at most (real time; CTest's time-out is
// longer).
constexpr double kExampleSeconds = 240;

// ---- A phone and a payment server, as scripts/run starts them ----

// The payment server with a fresh state (the demo user and friend), on this
// machine's clock, and the host's data directory and settings; the examples
// run in it one after the other, each as a script piped into the host.
class ReadmeRun {
 public:
  // The server and the settings; false (with a failure) when they cannot be
  // made.
  bool start() {
    if (!PayServerProcess::pkiAvailable()) {
      ADD_FAILURE() << PayServerProcess::missingPkiText();
      return false;
    }
    PayServerProcess::Options options;
    options.stateFile = env.dataRoot() + "/payserver.db";
    options.clock = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The log keeps every request of all the examples run one after the other.
    options.extraArguments = {"--demo-user", "--log-size", "100000"};
    if (!server.start(options)) {
      ADD_FAILURE() << server.lastError();
      return false;
    }
    // The deployment's settings that scripts/setup writes, with this server.
    const std::string pki = PayServerProcess::pkiDir();
    std::ifstream deployment(pki + "/../server.json");
    std::stringstream text;
    text << deployment.rdbuf();
    auto settings = platform::parseJson(text.str());
    if (!settings || !settings->is_object()) {
      ADD_FAILURE() << "no deployment settings in " << pki << "/../server.json";
      return false;
    }
    for (const char* key : {"caFile", "passwordKey", "pinKey", "noCardKey"}) {
      if (auto* file = platform::member(*settings, key); file && file->is_string() &&
                                                         !file->get<std::string>().starts_with("/"))
        (*settings)[key] = pki + "/../" + file->get<std::string>();
    }
    (*settings)["endpoint"] = server.baseUrl();
    (*settings)["newsBaseUrl"] = "http://127.0.0.1:9";
    (*settings)["newsPagesBaseUrl"] = "http://127.0.0.1:9";
    std::ofstream(config) << settings->dump();
    return true;
  }

  std::string hostCommand(const std::string& more = {}) const {
    return std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " + config +
           " --resources " + platform::TestEnvironment::sourceRoot() + "/resources" + more;
  }

  // The number of "GetMobileMac" requests the server answered "0000", and
  // the number the last of them went to.
  std::pair<int, std::string> codesSent() {
    int count = 0;
    std::string mobile;
    for (const auto& entry : logOf("GetMobileMac")) {
      if (platform::stringOf(entry, "respCode") != "0000") continue;
      ++count;
      mobile = platform::stringOf(entry["fields"], "mobileNo");
    }
    return {count, mobile};
  }

  // A code sent after the `used` ones, looked for again whenever the host
  // shows something (its answer to the request shows), for at most 30 s of
  // real time; "" when none comes.
  std::string nextCode(ChildProcess& host, int used) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      auto [count, mobile] = codesSent();
      if (count > used) return platform::stringOf(server.control({{"mobileMac", mobile}}), "code");
      if (std::chrono::steady_clock::now() >= end || !host.readSome(1)) return {};
    }
  }

  // Runs the commands as a script piped into the host; the word CODE is
  // the text-message code the server sent for it. Answers the exit status.
  int runScript(const std::vector<std::string>& lines) {
    ChildProcess host(hostCommand(), ChildProcess::Input::Pipe);
    int codesUsed = codesSent().first;
    for (std::string line : lines) {
      for (auto at = line.find("CODE"); at != std::string::npos; at = line.find("CODE", at)) {
        const std::string code = nextCode(host, codesUsed);
        EXPECT_FALSE(code.empty()) << "no text-message code was sent for \"" << line << "\"";
        if (code.empty()) break;
        ++codesUsed;
        line.replace(at, 4, code);
        at += code.size();
      }
      host.send(line);
    }
    host.closeInput();
    const int status = host.finish(kExampleSeconds);
    output = host.output;
    return status;
  }

  std::vector<platform::Value> orders() {
    std::vector<platform::Value> all;
    const platform::Value answer = server.control({{"get", "orders"}});
    for (const auto& order : answer["orders"]) all.push_back(order);
    return all;
  }
  std::vector<platform::Value> log() {
    std::vector<platform::Value> entries;
    const platform::Value answer = server.control({{"get", "log"}});
    for (const auto& entry : answer["log"]) entries.push_back(entry);
    return entries;
  }
  // The requests of `action` the server answered after the first `since`
  // entries of its log.
  std::vector<platform::Value> logOf(const std::string& action, std::size_t since = 0) {
    std::vector<platform::Value> entries;
    const auto all = log();
    for (std::size_t i = since; i < all.size(); ++i)
      if (platform::stringOf(all[i], "action") == action) entries.push_back(all[i]);
    return entries;
  }
  // Whether the server answered `action` with "0000" after the first
  // `since` entries of its log.
  bool answeredOk(const std::string& action, std::size_t since = 0) {
    auto entries = logOf(action, since);
    return std::any_of(entries.begin(), entries.end(),
                       [](const auto& e) { return platform::stringOf(e, "respCode") == "0000"; });
  }
  platform::Value user(const std::string& mobile) {
    return server.control({{"get", "user"}, {"mobile", mobile}})["user"];
  }

  DeviceTimeZone zone{"Asia/Shanghai"};  // the host's phone stands in Shanghai
  platform::TestEnvironment env;
  PayServerProcess server;
  std::string config = env.dataRoot() + "/server.json";
  std::string output;
};

// ---- What each example leaves at the payment server ----

// What the server held before an example ran: an example is checked by
// what it added.
struct Before {
  std::size_t logEntries = 0;
  std::set<std::string> orders;      // every order's ID
  std::set<std::string> paidOrders;  // the paid ones
  std::int64_t demoBalance = 0;
  std::size_t hotelBookings = 0;
};

struct Expected {
  // The order the example pays, in fen (0: it pays none); exactly one
  // order must be paid by it, for this amount.
  std::int64_t paidFen = 0;
  // What else the server holds afterwards.
  std::function<void(ReadmeRun&, const Example&, const Before&)> more;
};

const std::map<std::string, Expected>& expectations();

std::size_t hotelBookingsOf(ReadmeRun& run) {
  return run.server.control({{"get", "hotelBookings"}, {"mobile", "13800138000"}})["hotelBookings"].size();
}

Before before(ReadmeRun& run) {
  Before held;
  held.logEntries = run.log().size();
  for (const auto& order : run.orders()) {
    const std::string id = platform::stringOf(order, "orderId");
    held.orders.insert(id);
    if (platform::stringOf(order, "status") == "paid") held.paidOrders.insert(id);
  }
  held.demoBalance = platform::intOf(run.user("13800138000"), "balance");
  held.hotelBookings = hotelBookingsOf(run);
  return held;
}

// What the host printed after the example's last command: what a person
// sees at its end.
std::string lastScreen(const std::string& output) {
  const auto at = output.rfind("\n> ");
  return at == std::string::npos ? output : output.substr(at + 1);
}

// What the server holds after each example (by its name: its heading).
const std::map<std::string, Expected>& expectations() {
  static const std::map<std::string, Expected> table = {
      {"SigningIn",
       {0,
        [](ReadmeRun& run, const Example&, const Before& held) {
          EXPECT_TRUE(run.answeredOk("UserLogin", held.logEntries)) << "the demo user signed in";
          EXPECT_NE(run.output.find("13800138000"), std::string::npos) << "the account tab shows the number";
          EXPECT_NE(lastScreen(run.output).find("screen ShopViewController"), std::string::npos)
              << "signed out, back on the first tab";
        }}},
      {"Registering",
       {0,
        [](ReadmeRun& run, const Example&, const Before& held) {
          EXPECT_TRUE(run.answeredOk("UserRegister", held.logEntries));
          EXPECT_EQ(platform::stringOf(run.user("13911112222"), "mobileNo"), "13911112222") << "the new account";
        }}},
      {"Withdrawing",
       {0,
        [](ReadmeRun& run, const Example&, const Before& held) {
          EXPECT_TRUE(run.answeredOk("TivoxCash", held.logEntries));
          EXPECT_EQ(platform::intOf(run.user("13800138000"), "balance"), held.demoBalance - 10000)
              << "100.00 yuan paid out";
          EXPECT_NE(lastScreen(run.output).find("screen PersonalViewController"), std::string::npos)
              << "the account tab shows again";
        }}},
      {"APaymentFromTheStart", {1500, {}}},
      {"ACardPaymentWithTheBluetoothTerminal", {2050, {}}},
      {"ACardPaymentWithTheAudioSwiper", {1250, {}}},
      {"ACardPaymentWithATavroAudioReader", {1500, {}}},
      {"ACardPaymentWithTheTavroBluetoothReader", {1500, {}}},
      {"ACardPaymentWithTheEMVAudioReaderOrThePINPad", {1500, {}}},
      // The flight, the hotel, the traffic fine, the utility bill.
      {"ServicesAndTravel",
       {0,
        [](ReadmeRun& run, const Example& example, const Before& held) {
          // The flights of the day the example picks on the wheel were found.
          std::string day;
          for (const auto& line : example.lines)
            if (line.starts_with("pick 20")) day = line.substr(5);
          const auto queries = run.logOf("QKAriFlightQuery", held.logEntries);
          ASSERT_EQ(queries.size(), 1u);
          EXPECT_EQ(platform::stringOf(queries[0], "respCode"), "0000");
          EXPECT_EQ(platform::stringOf(queries[0]["fields"], "date"), day);
          // The booking's order, registered for the checkout that shows.
          std::vector<platform::Value> booked;
          for (const auto& order : run.orders())
            if (!held.orders.count(platform::stringOf(order, "orderId"))) booked.push_back(order);
          EXPECT_EQ(booked.size(), 1u) << "the flight booked";
          EXPECT_NE(lastScreen(run.output).find("row \"交易名称\" \"机票支付\""), std::string::npos)
              << "the checkout of the booking";
        }}},
      {"ServicesAndTravel_2",
       {0,
        [](ReadmeRun& run, const Example&, const Before& held) {
          EXPECT_EQ(hotelBookingsOf(run), held.hotelBookings + 1) << "a room booked, without payment";
          const std::string end = lastScreen(run.output);
          EXPECT_NE(end.find("screen HotelOrderListViewController"), std::string::npos) << "the order list";
          EXPECT_NE(end.find("\"锦程大酒店\""), std::string::npos) << "the booking in the order list";
          EXPECT_EQ(end.find("预订成功"), std::string::npos) << "the notice went before the screens after it";
        }}},
      {"ServicesAndTravel_3", {20000, {}}},
      {"ServicesAndTravel_4", {20580, {}}},
      {"PaymentsWithoutAReader", {1999, {}}},
      {"AGiftPackBetweenTwoMembers",
       {880,
        [](ReadmeRun& run, const Example&, const Before& held) {
          EXPECT_TRUE(run.answeredOk("QKOpenGiftBag", held.logEntries)) << "the friend opened the pack";
        }}},
  };
  return table;
}

// Runs the example in `run` and checks that it does what its document says.
void runAndCheck(ReadmeRun& run, const Example& example) {
  SCOPED_TRACE(example.document + ":" + std::to_string(example.line) + " (" + example.heading + ")");
  for (const auto& line : example.lines) {
    ASSERT_EQ(line.find("..."), std::string::npos)
        << "\"" << line << "\": a block runs whole: write out the commands it continues with";
  }
  const Before held = before(run);
  const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  const int failuresBefore = result->total_part_count();

  if (isConsole(example)) {
    EXPECT_EQ(run.runScript(example.lines), 0) << run.output;
    // What a console's transaction, or a reader's answer, shows at its end.
    static const std::map<std::string, std::string> consoleShows = {
        {"ATransactionOnAReaderConsole", "======== EmvDeviceTransactionResult_Approved ========"},
        {"ATransactionOnAReaderConsole_2", "label \"Card swiped\""},
        {"ATransactionOnAReaderConsole_3", "label \"Transaction finished\""},
        {"DeviceFunctionsOnAReaderConsole", " HW Ver: DR-HW2, Track: T1,T2,T3"}};
    if (auto shows = consoleShows.find(example.name); shows != consoleShows.end()) {
      EXPECT_NE(run.output.find(shows->second), std::string::npos) << run.output;
    }
    return;
  }

  if (isUrlList(example)) {
    // Another application opens each pay URL for the signed-in user: the
    // server registers its order, of the URL's amount.
    for (const auto& url : example.lines) {
      ChildProcess host(run.hostCommand(" --open-url '" + url + "'"), ChildProcess::Input::Pipe);
      host.send("sign-in 13800138000 demo123");
      host.closeInput();
      EXPECT_EQ(host.finish(), 0) << host.output;
    }
    std::vector<std::int64_t> amounts;
    for (const auto& order : run.orders())
      if (!held.orders.count(platform::stringOf(order, "orderId")))
        amounts.push_back(order["orderAmt"].get<std::int64_t>());
    std::vector<std::int64_t> wanted;
    for (const auto& url : example.lines) {
      for (const char* key : {"orderAmt=", "total_fee="}) {
        if (auto at = url.find(key); at != std::string::npos)
          wanted.push_back(std::stoll(url.substr(at + std::char_traits<char>::length(key))));
      }
    }
    EXPECT_EQ(amounts, wanted) << "one order per URL, of its amount";
    return;
  }

  const auto expected = expectations().find(example.name);
  ASSERT_NE(expected, expectations().end())
      << "no check for the example " << example.name << ": say in expectations() what it leaves at the server";

  const int status = run.runScript(example.lines);
  EXPECT_EQ(status, 0) << run.output;
  std::vector<platform::Value> paid;
  for (const auto& order : run.orders())
    if (platform::stringOf(order, "status") == "paid" && !held.paidOrders.count(platform::stringOf(order, "orderId")))
      paid.push_back(order);
  if (expected->second.paidFen > 0) {
    EXPECT_EQ(paid.size(), 1u) << "the example pays one order";
    if (!paid.empty()) {
      EXPECT_EQ(paid[0]["orderAmt"].get<std::int64_t>(), expected->second.paidFen) << paid[0].dump();
    }
  } else {
    EXPECT_TRUE(paid.empty()) << "the example pays nothing";
  }
  if (expected->second.more) expected->second.more(run, example, held);
  if (result->total_part_count() > failuresBefore)
    ADD_FAILURE() << "the host's output:\n" << run.output << "\nthe server's log:\n"
                  << run.server.control({{"get", "log"}}).dump(1);
}

class ReadmeExampleTest : public ::testing::TestWithParam<Example> {};

// Each example from a fresh start: a payment server of its own and a data
// directory of its own.
TEST_P(ReadmeExampleTest, RunsVerbatimAndDoesWhatItSays) {
  ReadmeRun run;
  ASSERT_TRUE(run.start());
  runAndCheck(run, GetParam());
}

std::vector<Example> scriptExamples() {
  std::vector<Example> all = readme::hostBlocks(), scripts;
  for (auto& example : all)
    if (!isOutput(example)) scripts.push_back(std::move(example));
  return scripts;
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeExampleTest, ::testing::ValuesIn(scriptExamples()),
                         [](const auto& info) { return info.param.name; });

// Every document of examples is there and holds blocks: one that is gone
// or emptied fails, rather than leaving fewer examples to run.
void expectEveryDocument() {
  for (const auto& document : readme::missingDocuments())
    ADD_FAILURE() << readme::pathOf(document) << " cannot be read or holds no block of commands";
}

// The examples one after the other, as they stand in their documents, on
// one phone (one data directory) against one payment server: each does
// what it says after the others too.
TEST(ReadmeExamplesTest, RunOneAfterTheOtherOverOnePhonesData) {
  expectEveryDocument();
  ReadmeRun run;
  ASSERT_TRUE(run.start());
  for (const auto& example : scriptExamples()) runAndCheck(run, example);
}

// Every example of the documents is run; one that is new or renamed needs
// its line in expectations(), and a check that is left over names an
// example that is gone.
TEST(ReadmeExamplesTest, EveryExampleIsRunAndEveryCheckHasItsExample) {
  expectEveryDocument();
  const auto examples = scriptExamples();
  ASSERT_GE(examples.size(), 10u) << "the examples of " << readme::documentNames() << " were not found";
  for (const auto& [name, expected] : expectations()) {
    EXPECT_TRUE(std::any_of(examples.begin(), examples.end(), [&](const auto& e) { return e.name == name; }))
        << "no example " << name << " in " << readme::documentNames();
  }
}

}  // namespace
