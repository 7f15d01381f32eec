/*
 * Turns a command API that answers by callback into blocking calls. An operation clears its
 * completion flag, sends its command and sleeps in waitFor; the callbacks fill a result record,
 * then set the flag through wait_, which wakes the sleeper. The records are guarded by mutex_,
 * while the flags are atomics changed through wait_. Since the reply has to come in while the
 * caller is blocked, the callbacks must run on another thread than the operation, or the wait can
 * only time out.
 */
#include "readers/second_vendor/driver_api/hf_manager.h"

#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/foundation/singleton.h"
#include "readers/second_vendor/audio/vcom.h"
#include "readers/second_vendor/bluetooth/tavro_communication_manager_base.h"
#include "readers/second_vendor/driver_api/a_driver_log_util.h"

namespace {

constexpr const char* kHFLogTag = "HFManager";
// The time-out bytes of the commands waited for.
constexpr int kGetKsnTimeoutByte = 4;
constexpr int kTerminalTypeTimeoutByte = 3;
constexpr int kWorkingKeyTimeoutByte = 4;
constexpr std::size_t kWorkingKeyLimit = 100;

}  // namespace

std::shared_ptr<HFManager> HFManager::getIntanceManager() {
  static platform::Singleton<HFManager> s;
  // The callback is registered after make_shared because the constructor has no shared pointer to
  // itself to give away.
  return s.get([] {
    auto made = std::make_shared<HFManager>();
    made->hfCommManager_->setCommunication(std::static_pointer_cast<CommunicationCallBack>(made));
    made->hfCommManager_->setDebug(1);
    return made;
  });
}

// Both records are made here and never replaced, so the operations and callbacks use them without
// a null check.
HFManager::HFManager()
    : hfCommManager_(TavroCommunicationManagerBase::getInstance()),
      adOpenDivceResult_(std::make_shared<ADriverOpenDivceResult>()),
      adDevInfoResult_(std::make_shared<ADriverDeviceInfoResult>()) {}

std::shared_ptr<ADriverOpenDivceResult> HFManager::adOpenDivceResult() const {
  std::lock_guard lock(mutex_);
  return adOpenDivceResult_;
}

std::shared_ptr<ADriverDeviceInfoResult> HFManager::adDevInfoResult() const {
  std::lock_guard lock(mutex_);
  return adDevInfoResult_;
}

bool HFManager::waitFor(const std::atomic<bool>& flag, int commandTimeout) {
  // A time-out byte of 4 with the grace of 5 s gives a limit of 9 s from now.
  const platform::TimeInterval limit = commandTimeout + TavroCommunicationManagerBase::kReplyGraceSeconds;
  return wait_.waitUntil(platform::now() + limit, [&flag] { return flag.load(); });
}

// ---- Operations ----

std::shared_ptr<ADriverOpenDivceResult> HFManager::openDevice(const std::string& identifier) {
  {
    // The record is reused from one open to the next, so its fields have to be emptied before the
    // link is tried.
    std::lock_guard lock(mutex_);
    // Each open reports on its own: nothing of an earlier one stays.
    adOpenDivceResult_->success = false;
    adOpenDivceResult_->ksn.clear();
    adOpenDivceResult_->errorCode.clear();
  }
  // Cleared before the request goes out; clearing it afterwards could wipe out a fast reply and
  // leave the wait to time out.
  wait_.update([this] { hasKsn_.store(false); });
  const int opened =
      hfCommManager_->openDevice(identifier, std::static_pointer_cast<CommunicationCallBack>(shared_from_this()),
                                 kOpenTimeout);
  if (opened == 0) {
    {
      std::lock_guard lock(mutex_);
      adOpenDivceResult_->success = true;
    }
    hfCommManager_->Request_GetKsn();
    // A missing serial number is only logged: success stays true, since the link is open, and ksn
    // stays empty unless a reply filled it.
    if (!waitFor(hasKsn_, kGetKsnTimeoutByte)) ADriverLogUtil::logError(kHFLogTag, "no key serial number came");
  }
  return adOpenDivceResult();
}

void HFManager::closeDevice() {
  hfCommManager_->closeDevice();
  // The close waits for the link's end itself; this only makes sure.
  wait_.waitUntil(platform::now() + 1, [this] { return !hfCommManager_->isConnected(); });
}

bool HFManager::isConnect() { return hfCommManager_->isConnected(); }

std::shared_ptr<ADriverDeviceInfoResult> HFManager::getDeviceInfo() {
  {
    std::lock_guard lock(mutex_);
    // Only success is cleared. After a time-out the other fields still hold the previous reply, so
    // success tells whether they are fresh.
    adDevInfoResult_->success = false;
  }
  wait_.update([this] { hasTerminalComplete_.store(false); });
  hfCommManager_->getTerminalType();
  waitFor(hasTerminalComplete_, kTerminalTypeTimeoutByte);
  return adDevInfoResult();
}

ADriverManagerController::Result HFManager::loadKey(const std::shared_ptr<ADriverKey>& key) {
  if (!key) return nullptr;
  // Both parts are hex digit text, joined before decoding: 32 key digits and 8 check digits become
  // 20 bytes.
  const std::string text = std::string(key->keyData.begin(), key->keyData.end()) +
                           std::string(key->checkValue.begin(), key->checkValue.end());
  tavro::Bytes bytes = HexToBin(text);
  const std::string& kind = key->keyType;
  int timeoutByte = kWorkingKeyTimeoutByte;
  wait_.update([this] { hasKeyComplete_.store(false); });
  if (kind == "0") {
    hfCommManager_->Request_ReNewTMK(bytes, static_cast<int>(bytes.size()), kMasterKeyTimeout);
    // The master key gets the longer wait, 10 + 5 = 15 s, against 4 + 5 = 9 s for the other kinds.
    timeoutByte = kMasterKeyTimeout;
  } else if (kind == "1" || kind == "2" || kind == "3") {
    if (bytes.size() > kWorkingKeyLimit) bytes.resize(kWorkingKeyLimit);
    const int n = static_cast<int>(bytes.size());
    // The kind picks the argument pair that is filled: PIN is the first, MAC the second, data the
    // third. The other two pairs go out empty with length 0.
    if (kind == "1") hfCommManager_->Request_ReNewKey(0, {}, 0, {}, 0, bytes, n);
    if (kind == "2") hfCommManager_->Request_ReNewKey(0, bytes, n, {}, 0, {}, 0);
    if (kind == "3") hfCommManager_->Request_ReNewKey(0, {}, 0, bytes, n, {}, 0);
  } else {
    ADriverLogUtil::logError(kHFLogTag, "unknown key kind " + kind);
    return nullptr;
  }
  // The outcome of the wait is not returned; hasKeyComplete() tells afterwards whether the reply
  // came.
  waitFor(hasKeyComplete_, timeoutByte);
  return nullptr;
}

// ---- What the command API reports ----

void HFManager::dataArrive(const TavroResult* result, int Status) {
  if (!result) {
    ADriverLogUtil::logError(kHFLogTag, platform::format("no reply: %d", Status));
    return;
  }
  const TavroResult& r = *result;
  // Neither a null result nor an error status sets a flag, so the operation that is waiting runs
  // on to its time-out.
  if (r.status != 0) {
    ADriverLogUtil::logError(kHFLogTag, platform::format("cmd exec error:%d\n", r.status));
    return;
  }
  const int commandClass = r.command[0];
  const int sub = r.command[1];
  if (commandClass == 0x09 && sub == 0x1B) {
    {
      std::lock_guard lock(mutex_);
      auto& info = *adDevInfoResult_;
      info.success = true;
      info.ksn = HexValueHF(tavro::ByteView(r.ksn, sizeof r.ksn), r.ksnLen);
      info.initMasterKey = r.masterKeyLoaded != 0;
      info.initDataKey = r.dataKeyLoaded != 0;
      info.initPinKey = r.pinKeyLoaded != 0;
      info.initMacKey = r.macKeyLoaded != 0;
    }
    // Set after the record is filled and mutex_ released, so the woken thread finds the whole
    // reply.
    wait_.update([this] { hasTerminalComplete_.store(true); });
  } else if ((commandClass == 0x09 && sub == 0x26) || (commandClass == 0x02 && sub == 0x10)) {
    // Either command pair completes loadKey, which waits on one flag for all key kinds.
    wait_.update([this] { hasKeyComplete_.store(true); });
  } else if (commandClass == 0x02 && sub == 0x00) {
    // The key serial number as this reader kind answers it.
    {
      std::lock_guard lock(mutex_);
      adOpenDivceResult_->ksn = HexValueHF(tavro::ByteView(r.ksn, sizeof r.ksn), r.ksnLen);
    }
    wait_.update([this] { hasKsn_.store(true); });
  }
}

void HFManager::onGetKsnCompleted(const std::string& ksn) {
  {
    // This callback brings the number as text already, so it is stored as it comes, without the
    // hex conversion of dataArrive.
    std::lock_guard lock(mutex_);
    adOpenDivceResult_->ksn = ksn;
  }
  wait_.update([this] { hasKsn_.store(true); });
}

void HFManager::onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) {
  ADriverLogUtil::logInfo(kHFLogTag, "ksn and version: " + (ksnAndVersion.size() > 1 ? ksnAndVersion[1] : std::string()));
  {
    std::lock_guard lock(mutex_);
    // The first entry is the serial number and the second, the version, is only logged. An empty
    // list leaves ksn unchanged but still ends the wait.
    if (!ksnAndVersion.empty()) adOpenDivceResult_->ksn = ksnAndVersion[0];
  }
  wait_.update([this] { hasKsn_.store(true); });
}

void HFManager::onDeviceKind(int kind) { ADriverLogUtil::logInfo(kHFLogTag, platform::format("设备类型 ： %d", kind)); }

void HFManager::closeOk() { ADriverLogUtil::logInfo(kHFLogTag, "closeOk"); }

void HFManager::onErrorErrorMessage(int code, const std::string& message) {
  // Other codes leave the record alone. For -3 the message is logged as the exception text and the
  // code is kept as "-3".
  if (code != -3) return;
  ADriverLogUtil::logError(kHFLogTag, "获取ksn失败", message);
  std::lock_guard lock(mutex_);
  adOpenDivceResult_->errorCode = std::to_string(code);
}

std::string HFManager::HexValueHF(tavro::ByteView buf, int Len) { return vcom::HexValue(buf, Len); }
