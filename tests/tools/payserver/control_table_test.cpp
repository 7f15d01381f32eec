// The control interface's table of commands, driven in-process: each row
// answers the command that names it, and a command no row names is refused
// as the interface always refused it.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"
#include "tools/payserver/control.h"
#include "tools/payserver/model.h"
#include "tools/payserver/service.h"

namespace {

using platform::Value;

// The least command that names the row: its member with a value the row
// takes (the list, for a "get").
Value commandOf(const payserver::ControlCommand& row) {
  Value value;
  if (!row.list.empty()) {
    value = std::string(row.list);
  } else {
    switch (row.takes) {
      case payserver::ControlTakes::Text:
        value = "nobody";
        break;
      case payserver::ControlTakes::Integer:
        value = 0;
        break;
      case payserver::ControlTakes::Object:
        value = Value::object();
        break;
      case payserver::ControlTakes::Anything:
        break;  // null
    }
  }
  return Value{{std::string(row.name), value}};
}

class ControlTableTest : public ::testing::Test {
 protected:
  payserver::Model model;  // in memory
  payserver::PayService service{model, nullptr, nullptr};

  Value send(const std::string& text, int* status = nullptr) {
    payserver::HttpReply reply = service.control(text);
    EXPECT_EQ(reply.contentType, "application/json; charset=UTF-8");
    if (status) *status = reply.status;
    auto answer = platform::parseJson(reply.body);
    EXPECT_TRUE(answer && answer->is_object()) << reply.body;
    return answer ? *answer : Value();
  }
};

// No row hides behind an earlier one, and each answers its command itself
// (accepted, or refused for its value, never as unknown).
TEST_F(ControlTableTest, EveryRowAnswersTheCommandThatNamesIt) {
  const auto table = payserver::controlCommands();
  ASSERT_FALSE(table.empty());
  for (const auto& row : table) {
    const Value command = commandOf(row);
    SCOPED_TRACE(command.dump());
    EXPECT_EQ(payserver::findControlCommand(command), &row);
    int status = 0;
    const Value answer = send(command.dump(), &status);
    EXPECT_TRUE(status == 200 || status == 400) << status;
    EXPECT_TRUE(platform::member(answer, "ok")) << answer.dump();
    EXPECT_NE(platform::stringOf(answer, "error"), "unknown command");
  }
}

TEST_F(ControlTableTest, CommandsNoRowNamesAreRefusedAsBefore) {
  struct Case {
    const char* name;
    const char* command;
    const char* error;
  };
  const Case cases[] = {
      {"no member any row names", R"({"nothing": 1})", "unknown command"},
      {"an empty object", "{}", "unknown command"},
      {"a member with a value its row does not take", R"({"signIn": 5})", "unknown command"},
      {"not an object", "[1]", "the command is not a JSON object"},
      {"not JSON", "{", "the command is not a JSON object"},
      {"a list nobody keeps", R"({"get": "nothing"})",
       "get must be user, orders, log, maxInFlight, clock, signature, privateKeyUses, "
       "passwordHashIterations or peakMemory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    const Value answer = send(c.command, &status);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(answer, (Value{{"ok", false}, {"error", c.error}}));
  }
}

// A command object that names two commands is the first row's, in the
// table's order (the bank's own commands come after the services').
TEST_F(ControlTableTest, AnObjectNamingTwoCommandsIsTheFirstRowsOnly) {
  const Value answer = send(R"({"get": "giftPacks", "clock": "2001-01-01 00:00:00"})");
  EXPECT_EQ(answer, (Value{{"ok", true}, {"giftPacks", Value::array()}}));
  // The clock was left as it runs.
  EXPECT_GT(model.now(), *platform::parseDate("2001-01-02 00:00:00", "yyyy-MM-dd HH:mm:ss", "UTC"));
}

}  // namespace
