// Answers in the character set they declare, over a real transfer: the
// Content-Type's charset, else the XML declaration, else UTF-8.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/encoding.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "server/global_info.h"
#include "server/py_conn.h"
#include "server/shell_services.h"
#include "tests/server/scripted_http_server.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

// Keeps one entry per finished request, nullopt included, so an answer that could not be read
// differs from a request that never finished.
class EncodedAnswerTarget : public PyConnRequestTarget {
 public:
  void requestFinished(const std::shared_ptr<net::Request>& request) override {
    answers.push_back(PyConn::parseRequest(request));
  }
  std::vector<std::optional<Value>> answers;
};

class AnswerEncodingTest : public OrinTest {
 protected:
  ScriptedHttpServer server;
  int networkErrors = 0;

  void SetUp() override {
    ShellServices s;
    // The target is ignored and only the report counted; an answer whose bytes cannot be decoded
    // arrives here as well as a failed transfer.
    s.connectdFail = [this](const std::shared_ptr<PyConnRequestTarget>&) { ++networkErrors; };
    installShellServices(s);
  }

  // Runs the loop until idle, so the answer is already parsed when the list is read. The size is
  // checked with EXPECT because ASSERT cannot be used in a function that returns a value; an empty
  // list therefore needs its own way out before front().
  std::optional<Value> fetch(const std::string& contentType, const std::string& body) {
    server.answer("/unifiedAction.do", {200, body, contentType, {}});
    auto target = std::make_shared<EncodedAnswerTarget>();
    PyConn::AsyncRequest(target, server.url("/unifiedAction.do"), {{"application", "TivoxAcctEnquiry"}});
    env.runUntilIdle();
    EXPECT_EQ(target->answers.size(), 1u);
    return target->answers.empty() ? std::nullopt : target->answers.front();
  }

  // A text that cannot be converted fails the test here and gives an empty string, so value_or
  // never touches a missing value.
  static std::string gb18030(const std::string& utf8) {
    auto bytes = platform::encoding::toGB18030(utf8);
    EXPECT_TRUE(bytes) << utf8;
    return bytes.value_or("");
  }
};

// The JSON inside data puts Chinese text through two readers: respDesc checks the XML alone,
// acctName the XML and then the JSON.
constexpr const char* kEncodedAnswer =
    "<RLPay application=\"TivoxAcctEnquiry.Rsp\"><respCode>0000</respCode>"
    "<respDesc>查询成功，余额￥12.50</respDesc><dataType>json</dataType>"
    "<data>{\"acctName\":\"张三的钱包\"}</data></RLPay>";

TEST_F(AnswerEncodingTest, ChineseTextArrivesWholeInTheDeclaredCharacterSet) {
  const std::string answer = kEncodedAnswer;
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"%s\"?>";
  auto declared = [&](const char* name) {
    std::string d = declaration;
    return d.replace(d.find("%s"), 2, name);
  };
  // The GBK case can use GB 18030 bytes because GB 18030 keeps GBK's two-byte codes, and this text
  // stays within them. In the case where header and declaration disagree, following the
  // declaration would read the bytes as UTF-8 and fail.
  struct Case {
    const char* name;
    std::string contentType;
    std::string body;
  } cases[] = {
      {"charset of the answer", "text/xml; charset=GB18030", gb18030(answer)},
      {"quoted charset", "text/xml;charset=\"gb18030\"", gb18030(answer)},
      {"declaration only", "text/xml", declared("GB18030") + gb18030(answer)},
      {"GBK in both", "text/xml; charset=GBK", declared("GBK") + gb18030(answer)},
      {"the charset wins over the declaration", "text/xml; charset=GB18030",
       declared("UTF-8") + gb18030(answer)},
      {"UTF-8 as before", "text/xml; charset=UTF-8", answer},
      {"nothing declared is UTF-8", "text/xml", answer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = fetch(c.contentType, c.body);
    // Leaves the whole test, not just this case, since the lines below dereference d.
    ASSERT_TRUE(d);
    EXPECT_EQ(platform::stringOf(*d, "application"), "TivoxAcctEnquiry");
    EXPECT_EQ(platform::stringOf(*d, "respDesc"), "查询成功，余额￥12.50");
    EXPECT_EQ(platform::stringOf(*d, "acctName"), "张三的钱包");
  }
  EXPECT_EQ(networkErrors, 0);
}

TEST_F(AnswerEncodingTest, BytesThatAreNotTheDeclaredSetAreUnreadable) {
  const std::string answer = kEncodedAnswer;
  // GB 18030 bytes called UTF-8: nothing, reported as a network error,
  // instead of a dictionary of mangled text.
  EXPECT_FALSE(fetch("text/xml; charset=UTF-8", gb18030(answer)));
  // Each test gets a fresh fixture, so the count starts at 0 and the one unreadable answer makes
  // it 1.
  EXPECT_EQ(networkErrors, 1);
  // The same through the hub's reading.
  server.answer("/unifiedAction.do", {200, gb18030(answer), "text/xml; charset=GB18030", {}});
  // The hub is given a finished request directly, without a target or the run loop, so the request
  // is built and sent here by hand.
  auto request = net::Request::create(server.url("/unifiedAction.do"));
  ASSERT_TRUE(request->startSynchronous());
  auto d = GlobalInfo::parseRequest(request);
  ASSERT_TRUE(d);
  EXPECT_EQ(platform::stringOf(*d, "respDesc"), "查询成功，余额￥12.50");
}

}  // namespace
