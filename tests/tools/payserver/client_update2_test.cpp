// "ClientUpdate2" of the stand-in payment server, sent through the
// application's own connection, and its control command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "server/py_conn.h"
#include "tests/support/connected_payserver.h"

namespace {

using platform::Value;

// Questions travel through the application's connection with send, while settings go to the server
// through its control command, so each ask() shows what the commands before it left behind.
class ClientUpdate2Test : public ConnectedPayServerTest {
 protected:

  Value ask() { return send({{"application", "ClientUpdate2"}, {"token", "0000"}}); }
  // Collects the updateContent of each resultBean item in the answer's order, so a test can
  // compare the notes and their order with one vector.
  static std::vector<std::string> notes(const Value& answer) {
    std::vector<std::string> out;
    for (const Value& item : answer["resultBean"])
      out.push_back(platform::stringOf(item, "updateContent"));
    return out;
  }
};

TEST_F(ClientUpdate2Test, AnnouncesTheNewestVersionWithoutASession) {
  Value answer = ask();
  ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
  EXPECT_EQ(platform::stringOf(answer, "application"), "ClientUpdate2");
  // The lines below read members of summary, so the test stops here when it is not an object.
  ASSERT_TRUE(answer["summary"].is_object()) << answer.dump();
  EXPECT_FALSE(platform::stringOf(answer["summary"], "version").empty());
  EXPECT_EQ(platform::stringOf(answer["summary"], "must"), "n");
  EXPECT_FALSE(platform::stringOf(answer["summary"], "updateUrl").empty());
  EXPECT_FALSE(notes(answer).empty());
}

TEST_F(ClientUpdate2Test, TheControlEndpointSetsWhatIsAnnounced) {
  ASSERT_TRUE(
      platform::boolOf(server.control({{"clientUpdate",
                                        {{"version", "2.10"},
                                         {"must", "y"},
                                         {"updateUrl", "https://dl.orinpay.example/app-2.10"},
                                         {"notes", {"支持电子发票", "修复闪退"}}}}}),
                       "ok"));
  Value answer = ask();
  // Comparing the JSON value itself also checks its type: "2.10" has to come back as text, since a
  // number would lose the final zero and read as 2.1.
  EXPECT_EQ(answer["summary"]["version"], "2.10");
  EXPECT_EQ(answer["summary"]["must"], "y");
  EXPECT_EQ(answer["summary"]["updateUrl"], "https://dl.orinpay.example/app-2.10");
  EXPECT_EQ(notes(answer), (std::vector<std::string>{"支持电子发票", "修复闪退"}));

  // Members left out keep their value; an empty list empties the notes.
  server.control({{"clientUpdate", {{"must", "n"}, {"notes", Value::array()}}}});
  // The last command named neither version nor updateUrl, so the version still has to be the 2.10
  // set before it.
  answer = ask();
  EXPECT_EQ(answer["summary"]["version"], "2.10");
  EXPECT_EQ(answer["summary"]["must"], "n");
  // The type is checked as well because a null also counts as empty, and the notes must come back
  // as a list.
  EXPECT_TRUE(answer["resultBean"].is_array() && answer["resultBean"].empty()) << answer.dump();

  // Each command has one value of the wrong type: a number as the version, a bare text where a
  // list belongs, and a list whose second entry is a number.
  for (const Value& bad :
       {Value{{"version", 210}}, Value{{"notes", "一行"}}, Value{{"notes", {"ok", 3}}}}) {
    EXPECT_FALSE(platform::boolOf(server.control({{"clientUpdate", bad}}), "ok")) << bad.dump();
  }
  EXPECT_EQ(ask()["summary"]["version"], "2.10") << "a refused command changes nothing";
}

}  // namespace
