#include "server/models/model_agent.h"

#include <mutex>

#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "server/models/base_request.h"

using platform::Value;

namespace {

constexpr const char* kAgentInfoKey = "AgentInfo";
constexpr const char* kNoVersion = "0.0.0";

struct Configuration {
  std::mutex mutex;
  std::string newsBaseUrl, appUser;
};

Configuration& configuration() {
  static auto* c = new Configuration();
  return *c;
}

std::string read(std::string Configuration::*field) {
  auto& c = configuration();
  std::lock_guard lock(c.mutex);
  return c.*field;
}

void write(std::string Configuration::*field, const std::string& value) {
  auto& c = configuration();
  std::lock_guard lock(c.mutex);
  c.*field = value;
}

// Guards the stored record.
std::mutex& agentMutex() {
  static auto* m = new std::mutex();
  return *m;
}

}  // namespace

std::string ModelAgent::newsBaseUrl() { return read(&Configuration::newsBaseUrl); }
void ModelAgent::setNewsBaseUrl(const std::string& url) { write(&Configuration::newsBaseUrl, url); }
std::string ModelAgent::appUser() { return read(&Configuration::appUser); }
void ModelAgent::setAppUser(const std::string& user) { write(&Configuration::appUser, user); }

void ModelAgent::newAgentInfo() {
  Value arguments = {{"appuser", appUser()}, {"verState", getAgentInfoVersion()}};
  BaseRequest::requestUrl(
      newsBaseUrl() + kAgentInfoPath, arguments, nullptr, [](const net::TransferError&) {},
      [](const std::optional<Value>& answer) {
        if (!answer) return;
        const Value* message = platform::member(*answer, "message");
        if (!message || message->is_null()) return;
        if (platform::stringOf(*message, "resultCode") != "0000") return;
        if (const Value* info = platform::member(*answer, "newsAgentInfo")) setAgentInfo(*info);
      });
}

void ModelAgent::setAgentInfo(const Value& info) {
  if (!info.is_object()) return;
  std::lock_guard lock(agentMutex());
  auto defaults = platform::UserDefaults::standard();
  defaults->setObject(kAgentInfoKey, info);
  defaults->synchronize();
}

Value ModelAgent::getAgentInfo() {
  std::lock_guard lock(agentMutex());
  Value stored = platform::UserDefaults::standard()->objectForKey(kAgentInfoKey);
  return stored.is_object() ? stored : Value::object();
}

std::string ModelAgent::getAgentInfoVersion() {
  Value info = getAgentInfo();
  const Value* version = platform::member(info, "verState");
  if (!version || version->is_null()) return kNoVersion;
  std::string text = platform::asString(*version);
  return text.empty() ? kNoVersion : text;
}
