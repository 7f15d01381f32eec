// The actions the server answers: one handler per action, each in its own
// file, listed in the table of registry.cpp.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tools/payserver/envelope.h"
#include "tools/payserver/model.h"
#include "tools/payserver/secrets.h"

namespace payserver {

// Answer codes and their texts.
namespace codes {
inline constexpr std::string_view kOk = "0000";
inline constexpr std::string_view kSessionExpired = "0002";  // the app signs in again
inline constexpr std::string_view kWrongPassword = "0004";
inline constexpr std::string_view kBadField = "0005";
inline constexpr std::string_view kUnknownUser = "0077";
inline constexpr std::string_view kBadInnerSignature = "0094";
inline constexpr std::string_view kBadSecret = "0095";
inline constexpr std::string_view kBadSignature = "0096";
inline constexpr std::string_view kMalformed = "0097";
inline constexpr std::string_view kUnknownAction = "0098";
}  // namespace codes

struct ActionContext {
  const Envelope& envelope;
  Model& model;
  // The signed-in user, for actions that need a session.
  std::optional<User> user;
  // Decrypted secrets by field name ("password", "newPassword").
  std::map<std::string, PasswordBlock> passwords;
  std::optional<PinBlock> pin;

  // A field's text, "" when absent.
  std::string field(std::string_view name) const;
  bool has(std::string_view name) const { return envelope.field(name) != nullptr; }
  Answer answer(std::string_view code, std::string desc) const;
};

using ActionHandler = Answer (*)(ActionContext&);

struct ActionSpec {
  std::string_view action;
  ActionHandler handler;
  bool needsSession;  // refused with kSessionExpired without a live session
};

// Nothing for an action the server does not know.
const ActionSpec* findAction(std::string_view action);

Answer userLogin(ActionContext& context);
Answer userInfoQuery(ActionContext& context);
Answer tivoxAcctEnquiry(ActionContext& context);
Answer requestOrder(ActionContext& context);

}  // namespace payserver
