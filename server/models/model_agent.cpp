/*
 * Holds the news platform settings in memory and the agent record in the user defaults.
 * newAgentInfo reads the settings and the stored version, sends both, and passes the record of a
 * successful answer to setAgentInfo. The addresses and the edition name therefore have to be set
 * before the first request.
 */
#include "server/models/model_agent.h"

#include <mutex>

#include "platform/foundation/guarded.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "server/models/base_request.h"

using platform::Value;

namespace {

constexpr const char* kAgentInfoKey = "AgentInfo";
constexpr const char* kNoVersion = "0.0.0";

// Each setting is created on first use, so a setter works at whatever point of start-up it is
// called, and is never destroyed. It starts as an empty string.
platform::Guarded<std::string>& newsBaseUrlSetting() {
  static auto* v = new platform::Guarded<std::string>();
  return *v;
}
platform::Guarded<std::string>& newsPagesBaseUrlSetting() {
  static auto* v = new platform::Guarded<std::string>();
  return *v;
}
platform::Guarded<std::string>& agentAppUserSetting() {
  static auto* v = new platform::Guarded<std::string>();
  return *v;
}

// Guards the stored record.
std::mutex& agentMutex() {
  static auto* m = new std::mutex();
  return *m;
}

}  // namespace

std::string ModelAgent::newsBaseUrl() { return newsBaseUrlSetting().get(); }
void ModelAgent::setNewsBaseUrl(const std::string& url) { newsBaseUrlSetting().set(url); }
std::string ModelAgent::newsPagesBaseUrl() { return newsPagesBaseUrlSetting().get(); }
void ModelAgent::setNewsPagesBaseUrl(const std::string& url) { newsPagesBaseUrlSetting().set(url); }
std::string ModelAgent::appUser() { return agentAppUserSetting().get(); }
void ModelAgent::setAppUser(const std::string& user) { agentAppUserSetting().set(user); }

void ModelAgent::newAgentInfo() {
  Value arguments = {{"appuser", appUser()}, {"verState", getAgentInfoVersion()}};
  BaseRequest::requestUrl(
      newsBaseUrl() + kAgentInfoPath, arguments, nullptr, [](const net::TransferError&) {},
      [](const std::optional<Value>& answer) {
        if (!answer) return;
        const Value* message = platform::member(*answer, "message");
        if (!message || message->is_null()) return;
        if (platform::stringOf(*message, "resultCode") != "0000") return;
        // A successful answer without a record leaves the stored one in place.
        if (const Value* info = platform::member(*answer, "newsAgentInfo")) setAgentInfo(*info);
      });
}

void ModelAgent::setAgentInfo(const Value& info) {
  if (!info.is_object()) return;
  std::lock_guard lock(agentMutex());
  auto defaults = platform::UserDefaults::standard();
  // The new record replaces the old one whole; fields missing from it are not carried over.
  defaults->setObject(kAgentInfoKey, info);
  defaults->synchronize();
}

Value ModelAgent::getAgentInfo() {
  std::lock_guard lock(agentMutex());
  Value stored = platform::UserDefaults::standard()->objectForKey(kAgentInfoKey);
  return stored.is_object() ? stored : Value::object();
}

std::string ModelAgent::getAgentInfoVersion() {
  // getAgentInfo takes and releases agentMutex itself. Calling this method with that lock held
  // would deadlock, since std::mutex is not recursive.
  Value info = getAgentInfo();
  const Value* version = platform::member(info, "verState");
  if (!version || version->is_null()) return kNoVersion;
  std::string text = platform::asString(*version);
  // An empty version counts as none, so the request carries "0.0.0" in both cases.
  return text.empty() ? kNoVersion : text;
}
