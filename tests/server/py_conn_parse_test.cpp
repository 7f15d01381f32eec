// Reading answers of the payment server into flat dictionaries.
#include <gtest/gtest.h>

#include "platform/foundation/value.h"
#include "server/py_conn.h"
#include "server/shell_services.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

// The overload that takes a status and a text is given no request, hence no target to name. The
// fixture checks that null on each report and counts the reports, so a readable answer must leave
// failures at 0.
class PyConnParseTest : public OrinTest {
 protected:
  int failures = 0;
  void SetUp() override {
    ShellServices s;
    s.connectdFail = [this](const std::shared_ptr<PyConnRequestTarget>& target) {
      EXPECT_EQ(target, nullptr) << "a parse failure has no screen";
      ++failures;
    };
    installShellServices(s);
  }
};

// Attributes are taken first and children written over them: respCode goes from 0009 to 0000. The
// two respCode children are equal, so this accepts a repeat without settling which one wins. The
// application name loses its ".Rsp".
TEST_F(PyConnParseTest, RootAttributesChildrenAndTheActionName) {
  auto d = PyConn::parseRequest(
      200,
      R"(<?xml version="1.0" encoding="UTF-8"?>
<RLPay application="UserLogin.Rsp" respCode="0009" sessionId="s1">
  <respCode>0000</respCode>
  <respDesc>登录成功</respDesc>
  <resultBean><name>张三</name><age>30</age></resultBean>
  <respCode>0000</respCode>
</RLPay>)");
  ASSERT_TRUE(d);
  EXPECT_EQ(platform::stringOf(*d, "application"), "UserLogin");
  EXPECT_EQ(platform::stringOf(*d, "respCode"), "0000") << "a child replaces the attribute";
  EXPECT_EQ(platform::stringOf(*d, "sessionId"), "s1");
  EXPECT_EQ(platform::stringOf(*d, "respDesc"), "登录成功");
  EXPECT_EQ(platform::stringOf(*d, "resultBean"), "张三30") << "a node's string value";
  EXPECT_EQ(failures, 0);
}

// The JSON object is merged after the root's children, so respCode 0000 becomes 0011, and items
// stays an array instead of turning into text.
TEST_F(PyConnParseTest, JsonDataReplacesRootFields) {
  auto d = PyConn::parseRequest(
      200,
      R"(<RLPay application="RequestOrder.Rsp"><respCode>0000</respCode><dataType>json</dataType>)"
      R"(<data>{"orderId":"1","respCode":"0011","items":[1,2]}</data></RLPay>)");
  ASSERT_TRUE(d);
  EXPECT_EQ(platform::stringOf(*d, "orderId"), "1");
  EXPECT_EQ(platform::stringOf(*d, "respCode"), "0011");
  EXPECT_EQ((*d)["items"], Value::array({1, 2}));
  // JSON that is not an object contributes nothing.
  auto e = PyConn::parseRequest(
      200, R"(<RLPay application="X.Rsp"><respCode>0000</respCode><dataType>json</dataType><data>[1]</data></RLPay>)");
  ASSERT_TRUE(e);
  EXPECT_EQ(platform::stringOf(*e, "respCode"), "0000");
}

// The shop's XML is escaped, so the outer parse sees it as the plain text of data and a second
// parse has to open it. result and each child of body become entries named after their tags and
// holding their attributes; the second order overwrites the first, so M1 is lost.
TEST_F(PyConnParseTest, ShopDataIsReadThroughResultAndBody) {
  auto d = PyConn::parseRequest(
      200,
      "<RLPay application=\"MallOrderQuery.Rsp\"><respCode>0000</respCode><data>"
      "&lt;root&gt;&lt;result code=\"0000\" msg=\"ok\"/&gt;&lt;body&gt;"
      "&lt;order id=\"M1\" amt=\"12.5\"/&gt;&lt;order id=\"M2\" amt=\"3\"/&gt;"
      "&lt;shop name=\"小店\"/&gt;&lt;/body&gt;&lt;/root&gt;</data></RLPay>");
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)["result"], (Value{{"code", "0000"}, {"msg", "ok"}}));
  EXPECT_EQ((*d)["order"], (Value{{"id", "M2"}, {"amt", "3"}})) << "two of one name keep the last";
  EXPECT_EQ((*d)["shop"], (Value{{"name", "小店"}}));
}

// The first body is well formed and carries 0000, so the status alone turns it down. The other two
// have status 200 and fail as XML, one cut off and one empty.
TEST_F(PyConnParseTest, UnreadableAnswersGiveNothing) {
  EXPECT_FALSE(PyConn::parseRequest(500, "<RLPay><respCode>0000</respCode></RLPay>"));
  EXPECT_FALSE(PyConn::parseRequest(200, "<RLPay><respCode>"));
  EXPECT_FALSE(PyConn::parseRequest(200, ""));
  EXPECT_EQ(failures, 3) << "each went to the network-error report";
}

}  // namespace
