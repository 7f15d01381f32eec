/*
 * Fetches the list of home pictures, completes each with its address and keeps the result in the
 * user defaults. A good answer passes through newAdsArray into setADList and then to the callback,
 * while oldADsArray serves the stored list without a request. The list has its own lock and the
 * version status sits in a separate guarded string.
 */
#include "server/models/model_ad.h"

#include <mutex>

#include "platform/foundation/format.h"
#include "platform/foundation/guarded.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "server/models/base_request.h"
#include "server/models/model_agent.h"

using platform::Value;

namespace {

constexpr const char* kADListKey = "ADList";

platform::Guarded<std::string>& adVersionStatus() {
  static auto* v = new platform::Guarded<std::string>();
  return *v;
}

// Guards the stored list.
std::mutex& adListMutex() {
  static auto* m = new std::mutex();
  return *m;
}

}  // namespace

void ModelAD::newAdsArray(ADsCallback callback) {
  std::string base = ModelAgent::newsBaseUrl();
  Value arguments = {{"appuser", ModelAgent::appUser()}};
  // The handler keeps its own copy of base, so the picture addresses name the platform that was
  // asked even if the setting changes before the answer.
  BaseRequest::requestUrl(
      base + kHomePicPath, arguments, nullptr, [](const net::TransferError&) {},
      [base, callback = std::move(callback)](const std::optional<Value>& answer) {
        if (!answer) return;
        const Value* message = platform::member(*answer, "message");
        if (!message || platform::stringOf(*message, "resultCode") != "0000") return;
        const Value* pictures = platform::member(*answer, "newsPictures");
        if (!pictures || !pictures->is_array()) return;
        Value ads = Value::array();
        for (const Value& picture : *pictures) {
          if (!picture.is_object()) continue;
          // The answer is read-only here, so each picture is copied before its address is added.
          // An id of "12" gives base followed by "/newsManagePlatform/showHomePic?id=12".
          Value ad = picture;
          ad["IMAGE_URL"] = base + platform::format(kPicturePath, platform::stringOf(picture, "id"));
          ads.push_back(std::move(ad));
        }
        adVersionStatus().set(platform::stringOf(*answer, "versionstatus"));
        // An answer with an empty array also replaces the stored list and reaches the callback.
        setADList(ads);
        if (callback) callback(ads);
      });
}

void ModelAD::oldADsArray(const ADsCallback& callback) {
  Value ads = getADList();
  // The lock was released when getADList returned, so the callback may itself call setADList.
  if (callback && !ads.empty()) callback(ads);
}

void ModelAD::setADList(const Value& list) {
  if (!list.is_array()) return;
  std::lock_guard lock(adListMutex());
  auto defaults = platform::UserDefaults::standard();
  defaults->setObject(kADListKey, list);
  defaults->synchronize();
}

Value ModelAD::getADList() {
  std::lock_guard lock(adListMutex());
  Value stored = platform::UserDefaults::standard()->objectForKey(kADListKey);
  return stored.is_array() ? stored : Value::array();
}

std::string ModelAD::versionstatus() { return adVersionStatus().get(); }
