// The control interface's commands, as one table: each row names the
// member of the command object that asks for it ("get" with the list it
// reads), the value it takes, and what answers it. A command object is
// answered by the first row it names; an object that names none is
// "unknown command". Tests and operators seed and read the state with
// these commands (docs/stand-in-bank.md).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"
#include "tools/payserver/faults.h"
#include "tools/payserver/model.h"
#include "tools/payserver/outbox.h"
#include "tools/stand_in/http_reply.h"

namespace payserver {

using standin::HttpReply;

// What a command may read and change.
struct ControlContext {
  Model& model;
  // The zone the clients' dates and times are written in.
  const std::string& timeZone;
  // The tests' faults and the requests in flight.
  Faults& faults;
  // The text messages the bank sent.
  Outbox& outbox;
};

// The value of its member a row answers; with any other value the object
// is not this row's command (and a later row may answer it).
enum class ControlTakes { Anything, Text, Integer, Object };

struct ControlCommand {
  std::string_view name;  // the member that asks for it
  ControlTakes takes;
  // For a "get": the list it reads; empty for any (a "get" no earlier row
  // reads).
  std::string_view list;
  // The answer: `value` is the member's, `command` the whole object.
  HttpReply (*answer)(const ControlContext& bank, const platform::Value& value,
                      const platform::Value& command);
};

// Whether the command object names the row's command.
bool namesCommand(const ControlCommand& row, const platform::Value& command);

// Every control command, in the order they are tried.
std::span<const ControlCommand> controlCommands();

// The row that answers the command object; nullptr for none.
const ControlCommand* findControlCommand(const platform::Value& command);

// The instant (seconds since the epoch) as "yyyy-MM-dd HH:mm:ss" in the zone.
std::string clockText(double instant, const std::string& timeZone);

// A control answer: the JSON body with the status.
HttpReply controlReply(int status, const platform::Value& body);
// A refused command: 400 {"ok": false, "error": message}.
HttpReply controlError(const std::string& message);

}  // namespace payserver
