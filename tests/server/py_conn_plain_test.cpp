// The connection's plain road: synchronous calls, the asynchronous GET,
// connection objects and their settings, escaping, and the picture cache.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/encoding.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "platform/ui/image.h"
#include "server/py_conn.h"
#include "server/shell_services.h"
#include "tests/server/scripted_http_server.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

// Turns the shell's calls into names in one list, so a test can compare their order as well as
// their presence. A callback that a test does not expect shows up as an extra entry.
class PlainRoadTest : public OrinTest {
 protected:
  ScriptedHttpServer server;
  std::vector<std::string> shell;  // "stopHUD", "connectdFail", "signIn"

  void SetUp() override {
    ShellServices s;
    s.stopHUDmessage = [this] { shell.push_back("stopHUD"); };
    s.connectdFail = [this](const std::shared_ptr<PyConnRequestTarget>&) { shell.push_back("connectdFail"); };
    s.openLoginViewController = [this] { shell.push_back("signIn"); };
    installShellServices(s);
  }

  // The newest request the server recorded. With none it fails the test and returns an empty
  // record, because back() on an empty vector is undefined.
  ScriptedHttpServer::Seen lastSeen() {
    auto all = server.seen();
    EXPECT_FALSE(all.empty());
    return all.empty() ? ScriptedHttpServer::Seen{} : all.back();
  }
};

TEST_F(PlainRoadTest, SynchronousCallsSendTheirParametersAndAnswerTheText) {
  server.answer("/api", {200, "好的", "text/plain; charset=UTF-8", {}});
  // A raw space, &, =, + or % would split or change a query or form. Getting the same pairs back
  // from the server shows that they were escaped on the way out.
  const Value params = {{"name", "A B 店"}, {"q", "x&y=z+%"}};

  EXPECT_EQ(PyConn::getParam(server.url("/api"), params), "好的");
  auto get = lastSeen();
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.params, (std::multimap<std::string, std::string>{{"name", "A B 店"}, {"q", "x&y=z+%"}}));

  EXPECT_EQ(PyConn::postParam(server.url("/api"), params), "好的");
  auto post = lastSeen();
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.params, get.params) << "every parameter a form field";

  std::vector<std::string> calls;
  // The callbacks are passed in the reverse of their running order: the first runs once the answer
  // is in, the second before the transfer, and it would log "late" for a finished request. The
  // true sends the parameters as a JSON body, in which n stays a number instead of becoming text.
  auto answer = PyConn::load(
      server.url("/api"), "POST", true, {{"n", 1}, {"s", "文"}},
      [&](const std::shared_ptr<net::Request>& r) { calls.push_back("after " + std::to_string(r->status())); },
      [&](const std::shared_ptr<net::Request>& r) { calls.push_back(r->isFinished() ? "late" : "before"); });
  EXPECT_EQ(answer, "好的");
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "after 200"}));
  auto json = lastSeen();
  EXPECT_EQ(platform::parseJson(json.body), (Value{{"n", 1}, {"s", "文"}}));
  EXPECT_EQ(json.header("Content-Type"), "application/json; charset=UTF-8");
}

TEST_F(PlainRoadTest, OnlyStatus200AnswersAText) {
  // A text needs status 200, bytes that decode in the declared set, and the method GET or POST.
  // The lone \xD6 begins a two-byte character that never ends, so it fails in spite of its 200;
  // PUT gives nothing although the server has a 200 ready.
  struct Case {
    const char* name;
    ScriptedHttpServer::Reply reply;
    const char* method;
    std::optional<std::string> text;
  } cases[] = {
      {"not found", {404, "没有", "text/plain", {}}, "GET", std::nullopt},
      {"server error", {500, "错", "text/plain", {}}, "POST", std::nullopt},
      {"GB 18030 text", {200, *platform::encoding::toGB18030("交易成功"), "text/plain; charset=GB18030", {}},
       "GET", "交易成功"},
      {"bytes not in their set", {200, "\xD6", "text/plain; charset=GB18030", {}}, "GET", std::nullopt},
      {"a method of neither kind", {200, "x", "text/plain", {}}, "PUT", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.answer("/t", c.reply);
    int after = 0;
    auto text = PyConn::load(server.url("/t"), c.method, false, Value::object(),
                             [&](const std::shared_ptr<net::Request>&) { ++after; }, {});
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(after, c.text ? 1 : 0) << "the second callback only with a text";
  }
  // A connection that is refused ends like a bad status, with nullopt and no exception.
  auto refused = PyConn::getParam("http://127.0.0.1:1/none", Value::object());
  EXPECT_FALSE(refused);
}

TEST_F(PlainRoadTest, SynchronousCallOnTheMainThreadLeavesItsRunLoopFree) {
  // The last true makes the server hold this answer back, which the time-out part below relies on.
  server.answer("/slow", {200, "", "text/plain", {}, true});
  server.answer("/fast", {200, "fast", "text/plain", {}});
  // An asynchronous request and a delayed task wait on the main run loop
  // while the main thread blocks in a synchronous call; both run after it.
  std::vector<std::string> events;
  // Both the request and the task are queued before the blocking call. If that call ran the main
  // loop while it waited, one of them could already be in events at the check after it.
  auto pending = net::Request::create(server.url("/fast"));
  pending->setCompletion([&](const std::shared_ptr<net::Request>&) { events.push_back("async"); });
  pending->start();
  platform::RunLoop::main()->performAfter(0, [&] { events.push_back("task"); });
  EXPECT_EQ(PyConn::getParam(server.url("/fast"), {{"k", "v"}}), "fast");
  EXPECT_TRUE(events.empty()) << "nothing ran inside the synchronous call";
  env.runUntilIdle();
  // Only the number is checked; the order of the two is left open.
  EXPECT_EQ(events.size(), 2u);

  // A call that hangs ends by its object's time-out on the process clock.
  env.setStallLimit(0.1);
  PyConn conn;
  ASSERT_TRUE(conn.setNSIntegerAttr("TimeOutSeconds", "5"));
  // Written by the caller thread and read here while it runs, so it must be atomic. The answer is
  // a plain variable and may be read only after join(). It starts as "unset", so the nullopt at
  // the end has to come from the call itself.
  std::atomic<bool> returned{false};
  std::optional<std::string> answer = "unset";
  // The call blocks its thread until the time-out, so it gets a thread of its own and this one
  // stays free to move the clock.
  std::thread caller([&] {
    answer = conn.get(server.url("/slow"), Value::object());
    returned = true;
  });
  // The clock may move only once the transfer is in flight. Moved earlier, the 4.9 seconds could
  // pass before the time-out began to count, and the call would still be waiting at join().
  ASSERT_TRUE(env.runUntil([] { return net::Client::shared()->transfersInFlight() == 1; }));
  // 4.9 seconds lie just under the limit of 5, and the 0.1 below brings the total to exactly 5.0,
  // so the call must end at the limit and not before it.
  env.advance(4.9);
  EXPECT_FALSE(returned);
  env.advance(0.1);
  caller.join();
  EXPECT_EQ(answer, std::nullopt);
}

TEST_F(PlainRoadTest, ConnectionObjectSendsItsParametersAndSettings) {
  server.answer("/obj", {200, "ok", "text/plain", {}});
  PyConn conn;
  // These serve as defaults: a parameter of the call replaces the one of the same name, and the
  // others are sent along.
  conn.setParam({{"appuser", "orin"}, {"page", "1"}});
  ASSERT_TRUE(conn.setNSStringAttr("UserAgent", "OrinClient/2.1"));
  ASSERT_TRUE(conn.setDateAttr("IfModifiedSince", "2024-05-06 10:00:00"));

  EXPECT_EQ(conn.get(server.url("/obj"), {{"page", "2"}}), "ok");
  auto get = lastSeen();
  EXPECT_EQ(get.params, (std::multimap<std::string, std::string>{{"appuser", "orin"}, {"page", "2"}}))
      << "the call's parameters over the object's";
  EXPECT_EQ(get.header("User-Agent"), "OrinClient/2.1");
  // The expected text is computed from the same parse, so the test does not depend on the zone in
  // which the setting is read. The header itself is in GMT, as HTTP dates are.
  EXPECT_EQ(get.header("If-Modified-Since"),
            platform::formatDate(*platform::parseDate("2024-05-06 10:00:00", "yyyy-MM-dd HH:mm:ss"),
                                 "EEE, dd MMM yyyy HH:mm:ss 'GMT'", "UTC"));

  // page is 1 again: the 2 of the call before was merged for that call alone and never stored in
  // the object.
  EXPECT_EQ(conn.post(server.url("/obj"), Value::object()), "ok");
  EXPECT_EQ(lastSeen().params, (std::multimap<std::string, std::string>{{"appuser", "orin"}, {"page", "1"}}));
  EXPECT_EQ(conn.load(server.url("/obj"), "GET", Value::object()), "ok");
  EXPECT_EQ(lastSeen().method, "GET");
}

TEST_F(PlainRoadTest, SettingsByNameOnlyThroughAMatchingSetter) {
  // A setting is accepted only if its name matches a setter exactly, case included, and that
  // setter takes this kind of value. Param does have a setter, but it takes a dictionary, not an
  // integer. Numbers may have spaces around them but no other characters, and a date needs its
  // time of day.
  struct Case {
    const char* kind;  // "text", "date", "integer"
    const char* attr;
    const char* value;
    bool accepted;
  } cases[] = {
      {"text", "UserAgent", "Agent/1", true},
      {"text", "userAgent", "Agent/1", false},        // no setter "setuserAgent:"
      {"text", "TimeOutSeconds", "5", false},         // an integer setting
      {"date", "IfModifiedSince", "2024-05-06 10:00:00", true},
      {"date", "IfModifiedSince", "2024-05-06", false},
      {"date", "UserAgent", "2024-05-06 10:00:00", false},
      {"integer", "TimeOutSeconds", "30", true},
      {"integer", "TimeOutSeconds", " 45 ", true},
      {"integer", "TimeOutSeconds", "30s", false},
      {"integer", "TimeOutSeconds", "", false},
      {"integer", "Param", "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.attr + " " + c.value);
    // A new object for each case, so a value left by an earlier one cannot pass for a change.
    PyConn conn;
    std::string kind = c.kind;
    bool accepted = kind == "text"   ? conn.setNSStringAttr(c.attr, c.value)
                    : kind == "date" ? conn.setDateAttr(c.attr, c.value)
                                     : conn.setNSIntegerAttr(c.attr, c.value);
    EXPECT_EQ(accepted, c.accepted);
    // A refusal must also leave the object as it was; a setter that stored the value and then
    // returned false would be caught here. This works because an untouched object has an empty
    // agent, no date and a time-out of 0, and no accepted value in the table equals those.
    bool changed = !conn.userAgent().empty() || conn.ifModifiedSince() || conn.timeOutSeconds() != 0;
    EXPECT_EQ(changed, c.accepted);
  }
  PyConn conn;
  conn.setNSIntegerAttr("TimeOutSeconds", " 45 ");
  EXPECT_EQ(conn.timeOutSeconds(), 45);
  conn.setDateAttr("IfModifiedSince", "2024-05-06 10:00:00");
  EXPECT_EQ(conn.ifModifiedSince(), platform::parseDate("2024-05-06 10:00:00", "yyyy-MM-dd HH:mm:ss"));
}

// A target of the asynchronous GET that records what reaches it.
class PlainTarget : public PyConnRequestTarget {
 public:
  // Keeps a reference, not a copy, so the list must outlive the target. The tests pass the
  // fixture's own list.
  explicit PlainTarget(std::vector<std::string>& log) : log_(log) {}
  void requestFinished(const std::shared_ptr<net::Request>& r) override {
    log_.push_back("finished " + std::to_string(r->status()));
  }
  void requestFailed(const std::shared_ptr<net::Request>&) override { log_.push_back("failed"); }
  // Each optional method is paired with such a question. All of them answer true here, so each
  // optional step can leave its mark in the log.
  bool respondsToRequestFailed() const override { return true; }
  void removeLoadding() override { log_.push_back("removeLoadding"); }
  bool respondsToRemoveLoadding() const override { return true; }
  // Giving no view does not stop the request: the log still runs on to the answer and to
  // removeLoadding.
  std::shared_ptr<ui::View> getLoaddingView(const std::string& text) override {
    log_.push_back("loading " + text);
    return nullptr;
  }
  bool respondsToGetLoaddingView() const override { return true; }
  void addAutoClearDelegate(const std::shared_ptr<net::Request>&) override { log_.push_back("autoClear"); }
  bool respondsToAddAutoClearDelegate() const override { return true; }

 private:
  std::vector<std::string>& log_;
};

// The loading view is asked for before the caller's own callback runs, and it is removed last,
// after any sign-in. A Login-Status of 0 does not keep the answer from the target: requestFinished
// comes first and only then does the shell open the login.
TEST_F(PlainRoadTest, AsynchronousGetReachesItsTargetAndHonoursLoginStatus) {
  // The target and the shell write into one log.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> expected;
  } cases[] = {
      {"plain answer", {}, {"loading 查询中", "before", "finished 200", "removeLoadding"}},
      {"signed out", {{"Login-Status", "0"}},
       {"loading 查询中", "before", "finished 200", "signIn", "removeLoadding"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.answer("/list", {200, "{}", "application/json", c.headers});
    // Emptied for each case, since the log is compared as a whole.
    shell.clear();
    auto target = std::make_shared<PlainTarget>(shell);
    PyConn::AsyncRequestGetParam(target, server.url("/list"), {{"obj_loadding", "查询中"}, {"page", "2"}},
                                 [&](const std::shared_ptr<net::Request>&) { shell.push_back("before"); });
    env.runUntilIdle();
    EXPECT_EQ(shell, c.expected);
    EXPECT_EQ(lastSeen().params, (std::multimap<std::string, std::string>{{"page", "2"}}))
        << "the loading text is no parameter";
  }

  // The auto-clear offer, and the failure road.
  shell.clear();
  // The test keeps no pointer to this target, so the pending request has to keep it alive for
  // "failed" to be logged.
  PyConn::AsyncRequestGetParam(std::make_shared<PlainTarget>(shell), "http://127.0.0.1:1/none",
                               {{"obj_isautoclear", "1"}, {"obj_loadding", "稍等"}});
  env.runUntilIdle();
  // On failure the target hears of it first, then the shell stops its HUD and reports the network
  // error, and the loading view goes last. No status is logged because no answer came.
  EXPECT_EQ(shell, (std::vector<std::string>{"loading 稍等", "autoClear", "failed", "stopHUD",
                                             "connectdFail", "removeLoadding"}));
}

TEST_F(PlainRoadTest, AddressesAndEscaping) {
  PyConn::setBaseUrl("https://pay.example:5556");
  EXPECT_EQ(PyConn::getURL("/pic/a.png"), "https://pay.example:5556/pic/a.png");
  // The pairs join with ? or, when the address already has a query, with &. Without parameters the
  // address stays as it is, with no trailing ?.
  EXPECT_EQ(PyConn::getParamParam("http://h/p", {{"a", "1 2"}, {"b", "中"}}), "http://h/p?a=1%202&b=%E4%B8%AD");
  EXPECT_EQ(PyConn::getParamParam("http://h/p?x=1", {{"a", "&"}}), "http://h/p?x=1&a=%26");
  EXPECT_EQ(PyConn::getParamParam("http://h/p", Value::object()), "http://h/p");

  PyConn conn;
  EXPECT_EQ(conn.encodeURL("aZ09-._"), "aZ09-._");
  // Even ~ is escaped, so only letters, digits, and the marks - . _ pass unchanged.
  EXPECT_EQ(conn.encodeURL(" \":/?#[]@!$&'()*+,;=<>%{}|\\^~`"),
            "%20%22%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%3C%3E%25%7B%7D%7C%5C%5E%7E%60");
  // Escaping works on UTF-8 bytes, not characters: 中 is the three bytes E4 B8 AD and becomes three
  // escapes.
  EXPECT_EQ(conn.encodeURL("中\n"), "%E4%B8%AD%0A");

  using Parts = std::vector<std::string>;
  // Splits at the first dot only, so "pay.result.ok" gives "pay" and "result.ok", and a leading
  // dot gives an empty first part. A missing key or a value that is not text gives nullopt, not an
  // empty list.
  EXPECT_EQ(PyConn::decodeDictionary({{"undefined", "pay.result.ok"}}), (Parts{"pay", "result.ok"}));
  EXPECT_EQ(PyConn::decodeDictionary({{"undefined", "plain"}}), (Parts{"plain"}));
  EXPECT_EQ(PyConn::decodeDictionary({{"undefined", ".x"}}), (Parts{"", "x"}));
  EXPECT_EQ(PyConn::decodeDictionary({{"other", "a.b"}}), std::nullopt);
  EXPECT_EQ(PyConn::decodeDictionary({{"undefined", 5}}), std::nullopt);
}

class PictureCacheTest : public PlainRoadTest {
 protected:
  std::string png;
  // This override replaces the base fixture's SetUp, so it must call it; otherwise the shell
  // callbacks would not be installed.
  void SetUp() override {
    PlainRoadTest::SetUp();
    // A real picture of 4 by 3 pixels, because bytes that do not decode are not kept.
    auto bytes = ui::Image::solidColor(ui::Color::rgb255(230, 66, 57), {4, 3})->pngData();
    png.assign(bytes.begin(), bytes.end());
    PyConn::setBaseUrl(server.url(""));
  }
  std::string stored(const std::string& relative) {
    return platform::pathJoin(platform::pathJoin(platform::documentsDirectory(), "upload"), relative);
  }
};

TEST_F(PictureCacheTest, FetchedPicturesAreKeptAndReadBack) {
  server.answer("/pics/logo.png", {200, png, "image/png", {}});
  // Nothing is kept yet, so the successful local read further down can only come from the fetches
  // between.
  EXPECT_FALSE(PyConn::imageWithLocal("/pics/logo.png", "shop"));

  // The query takes no part in the file name: "logo.png?v=3" is kept as logo.png, and a later
  // lookup without the query finds it.
  auto fetched = PyConn::imageWithRemote("/pics/logo.png?v=3", "shop");
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->pixelWidth(), 4);
  // The file holds the bytes as received, not the picture encoded anew.
  EXPECT_EQ(platform::readFile(stored("shop/logo.png")), png) << "named after the path's last component";
  ASSERT_TRUE(PyConn::imageWithRemote("/pics/logo.png", "shop", "brand.png"));
  EXPECT_TRUE(platform::fileExists(stored("shop/brand.png")));

  auto local = PyConn::imageWithLocal("/pics/logo.png", "shop");
  ASSERT_TRUE(local);
  EXPECT_EQ(local->pixels(), fetched->pixels());
  // Counted just before the combined call, so a difference of 0 or 1 tells whether it went to the
  // server. Each folder keeps its own copy: a picture held in "shop" does not serve "other".
  std::size_t requests = server.seen().size();
  EXPECT_TRUE(PyConn::imageWithRemoteAndLocal("/pics/logo.png", "shop"));
  EXPECT_EQ(server.seen().size(), requests) << "the kept picture serves";
  EXPECT_TRUE(PyConn::imageWithRemoteAndLocal("/pics/logo.png", "other"));
  EXPECT_EQ(server.seen().size(), requests + 1) << "not kept there: fetched";
  EXPECT_TRUE(platform::isDirectory(PyConn::getImagePicPath()));
}

TEST_F(PictureCacheTest, NothingIsKeptForFailuresOrNamesOutsideTheFolder) {
  server.answer("/pics/text.png", {200, "no picture", "image/png", {}});
  // The body is a good picture here, so the status alone keeps it out.
  server.answer("/pics/gone.png", {404, png, "image/png", {}});
  server.answer("/pics/ok.png", {200, png, "image/png", {}});
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  } cases[] = {
      {"/pics/text.png", "shop", ""},      // not a picture
      {"/pics/gone.png", "shop", ""},      // status 404
      {"/pics/ok.png", "..", ""},          // the folder would leave upload/
      {"/pics/ok.png", "a/b", ""},
      {"/pics/ok.png", "shop", "../x.png"},
      {"/pics/", "shop", ""},              // no file name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.folder + " " + c.file);
    EXPECT_FALSE(PyConn::imageWithRemote(c.path, c.folder, c.file));
    // Asked after the fetch on purpose: a file kept by mistake would be found now.
    EXPECT_FALSE(PyConn::imageWithLocal(c.path, c.folder, c.file));
  }
  // Of the six cases only text.png and gone.png are requested, and they are turned down by content
  // and by status. The other four are refused by their names before anything is sent.
  EXPECT_EQ(server.seen().size(), 2u) << "unsafe names send nothing";
  EXPECT_FALSE(platform::fileExists(stored("shop/text.png")));
  EXPECT_FALSE(platform::fileExists(stored("shop/gone.png")));
  // With the folder "..", upload/../ok.png would land right here, beside upload/.
  EXPECT_FALSE(platform::fileExists(platform::pathJoin(platform::documentsDirectory(), "ok.png")));
}

}  // namespace
