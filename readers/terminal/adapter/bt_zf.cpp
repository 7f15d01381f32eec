/*
 * Connects the terminal API behind mposMain_ to the reader contract of BTBaseManager. Blocking
 * terminal calls are moved to the global queue, and their results return to the main thread before
 * listeners or screens hear of them. A found device is connected, initialised after a short delay
 * and then reported; only then does getKsn_ go ahead. Card reads merely start on request: their
 * results arrive later through onBackCardNo and onGetTrackData. btConnected_ is shared by these
 * threads and marks a finished initialisation, not just an open link.
 */
#include "readers/terminal/adapter/bt_zf.h"

#include <cstdio>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/thread.h"
#include "platform/ui/application.h"
#include "platform/ble/simulated_radio.h"
#include "readers/facade/reader_intents.h"
#include "readers/terminal/adapter/bt_peripheral_device.h"
#include "readers/terminal/api/mpos_main.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/ble/nv_bt_manager.h"
#include "readers/terminal/flog_card_impl.h"
#include "server/models/model_qk_order.h"

namespace {

constexpr const char* kBtzfPinMarker = "000000";
constexpr std::size_t kBtzfPsamLength = 16;
constexpr int kBtzfPsamTries = 3;
constexpr std::size_t kBtzfShortestCardNo = 9;
constexpr double kBtzfScanDelay = 0.5;
constexpr double kBtzfInitDelay = 1.0;

// Function-local statics are built on first use, so the host can be set even during the start-up
// of other files. This mutex guards the string below.
std::mutex& firmwareHostMutex() {
  static std::mutex m;
  return m;
}

std::string& firmwareHostValue() {
  static std::string host;
  return host;
}

// A work item of the adapter: off the main thread, on the global queue.
void onTerminalQueue(std::function<void()> work) {
  platform::ConcurrentQueue::global()->dispatch(std::move(work));
}

// The amount in yuan with two decimals.
std::string yuanText(std::int64_t fen) {
  // 12345 becomes "123.45" and 5 becomes "0.05". The longest 64-bit amount needs 21 characters,
  // well within the buffer.
  char text[64];
  std::snprintf(text, sizeof text, "%0.2lf", static_cast<double>(fen) / 100.0);
  return text;
}

}  // namespace

std::shared_ptr<BTZF> BTZF::sharedAudioPosInstance() {
  static platform::Singleton<BTZF> s;
  return s.get([] {
    auto adapter = std::make_shared<BTZF>();
    // weakSelf relies on shared_from_this, which works only once a shared pointer owns the object,
    // so this cannot move into the constructor.
    adapter->mposMain_ = MposMain::getMposMain(adapter->weakSelf());
    return adapter;
  });
}

void BTZF::setFirmwareHost(std::string host) {
  std::lock_guard lock(firmwareHostMutex());
  firmwareHostValue() = std::move(host);
}

std::string BTZF::firmwareHost() {
  std::lock_guard lock(firmwareHostMutex());
  return firmwareHostValue();
}

BTZF::BTZF() : BTBaseManager(kPosType) {}
BTZF::~BTZF() = default;

std::weak_ptr<BTZF> BTZF::weakSelf() {
  return std::static_pointer_cast<BTZF>(shared_from_this());
}

// ---- The adapter contract ----

void BTZF::setListener(std::weak_ptr<NVPOSDelegate> listener) {
  // Registers again because detachOnMain takes the adapter off the API; without this a listener
  // set after a detach would get no terminal events.
  mposMain_->setMposMainListener(weakSelf());
  btConnected_.store(false);
  BTBaseManager::setListener(std::move(listener));
}

void BTZF::detachAtOnce() {
  BTBaseManager::detachAtOnce();
  btConnected_.store(false);
  setIsConnected(false);
  // The exchange takes the id and leaves 0, meaning no task, in one step, so the same id is not
  // cancelled twice. Cancelling keeps a delayed initialisation from starting after the detach.
  if (const platform::TaskId init = initTask_.exchange(0)) platform::RunLoop::main()->cancel(init);
}

void BTZF::detachOnMain() {
  BTBaseManager::detachOnMain();
  // Taken away before the link is dropped; the other way round, the disconnect could still reach
  // onDeviceDisConnected, which reports failures and shows a message.
  mposMain_->setMposMainListener({});
  mposMain_->stopScanDevice();
  NVBTManager::sharedBTManager()->disconnectPeripheral();
}

bool BTZF::searchTakes(const ble::SimulatedPeripheral& peripheral) const {
  return peripheral.name().value_or("").starts_with(MposMain::kNamePrefix);
}

void BTZF::scanNewDevices() {
  // Only the API object is captured, so the pending scan does not hold the adapter. The main run
  // loop does the waiting and the queue does the work.
  auto api = mposMain_;
  platform::RunLoop::main()->performAfter(kBtzfScanDelay, [api] {
    onTerminalQueue([api] { api->startScanDevice(); });
  });
}

void BTZF::stopSwipe() {
  auto api = mposMain_;
  onTerminalQueue([api] { api->cancelWaitForCard(); });
}

void BTZF::stopScan_() {
  auto api = mposMain_;
  onTerminalQueue([api] { api->stopScanDevice(); });
}

void BTZF::connectBT_Peripheral(const std::shared_ptr<BTDevice>& device) {
  auto terminal = std::dynamic_pointer_cast<BTPeripheralDevice>(device);
  // Comes before the type check, so the scan ends even when the device is of another kind and no
  // connection follows.
  mposMain_->stopScanDevice();
  if (!terminal) return;
  auto api = mposMain_;
  auto peripheral = terminal->peripheral();
  onTerminalQueue([api, peripheral] { api->conectionDevice(peripheral); });
}

void BTZF::connectBT_UUID(const std::string& /*identifier*/) {}

void BTZF::print(const std::vector<std::string>& /*lines*/, int /*pCnt*/) {}

void BTZF::getKsn_() {
  if (!btConnected_.load()) {
    isBTNotConnect();
    return;
  }
  auto self = std::static_pointer_cast<BTZF>(shared_from_this());
  onTerminalQueue([self] {
    std::shared_ptr<const MyDevice> record;
    bool found = false;
    // Up to three reads, ending at the first whose psam is exactly 16 characters long. The device
    // is released only when the third read fails too, not between tries.
    for (int attempt = 1; attempt <= kBtzfPsamTries && !found; ++attempt) {
      record = self->mposMain_->getDeviceInfo();
      found = record && record->psam && record->psam->size() == kBtzfPsamLength;
      if (!found && attempt == kBtzfPsamTries) self->mposMain_->releaseDevice();
    }
    platform::performOnMain([self, record, found] {
      if (found) {
        // found implies that both the record and its psam are there, so they are dereferenced
        // without another check.
        self->didGetKsn(*record->psam);
      } else {
        self->didGetKsnFaield("获取失败");
      }
      // Independent of found: a record with an unusable psam can still ask for the update.
      if (record && record->needUpdate == 1) self->showUpdateAlert();
    });
  });
}

void BTZF::getCardNo_() {
  auto self = std::static_pointer_cast<BTZF>(shared_from_this());
  onTerminalQueue([self] {
    const std::int32_t r = self->mposMain_->getTextPan();
    platform::performOnMain([self, r] {
      // 1 means only that the read has started. The number itself comes later through
      // onBackCardNo.
      if (r == 1) {
        self->waitForCard();
      } else {
        self->didGetCardNoFaield("刷卡初始化失败，请重试");
      }
    });
  });
}

void BTZF::getCardData_() {
  auto self = std::static_pointer_cast<BTZF>(shared_from_this());
  onTerminalQueue([self] {
    // The order is read when the work item runs, not when the call is made, so it must stay in
    // place until then.
    auto order = ModelQKOrder::shareModelOrder();
    // Order type 2 is a balance enquiry; every other type is sent as a purchase.
    const std::int32_t type =
        order->orderType() == 2 ? FlogCardImpl::kBalanceEnquiry : FlogCardImpl::kPurchase;
    const std::int32_t r = self->mposMain_->startPos(order->orderId(), order->transLogo(),
                                                     yuanText(order->realAmount()), type);
    platform::performOnMain([self, r] {
      // Progress ends in both cases, before the waiting state or the failure is shown.
      readers::intents()->stopProgress();
      if (r == 1) {
        self->waitForCard();
      } else {
        self->didPOSStateTypeChange(2, "调取刷卡初始化失败" + std::to_string(r));
      }
    });
  });
}

void BTZF::paySucceed_(bool succeeded) {
  auto api = mposMain_;
  onTerminalQueue([api, succeeded] {
    // The real outcome goes to the terminal, which then declines a chip
    // transaction that the server refused.
    api->sendPayResult(succeeded, succeeded ? "交易成功，请按确认键返回" : "交易失败", {}, 0);
  });
}

void BTZF::waitForCard() { didPOSStateTypeChange(1, kWaitingText); }

// ---- Connection and initialisation ----

void BTZF::initMyDevice() {
  auto self = std::static_pointer_cast<BTZF>(shared_from_this());
  onTerminalQueue([self] {
    self->mposMain_->sendNullContent(kEchoTimeOut);
    const std::int32_t r = self->mposMain_->finishInitDevice(kTerminalName, kMerchantId, kMerchantName);
    // Here only a negative result is a failure, unlike the == 1 test of the card calls.
    // btConnected_ then stays false, so getKsn_ keeps answering that nothing is connected.
    if (r < 0) {
      platform::performOnMain([self] { self->didGetKsnFaield("设备初始化失败"); }, true);
      return;
    }
    bool expected = false;
    // Only the caller that turns false into true reports the connection, so a repeated
    // initialisation does not announce it twice. setListener, detachAtOnce and a disconnect set it
    // back to false.
    if (self->btConnected_.compare_exchange_strong(expected, true)) {
      platform::performOnMain([self] { self->isBTConnected(); }, true);
    }
  });
}

void BTZF::onDeviceConnected() {
  // A weak pointer, so the pending task does not keep the adapter alive. The task clears its own
  // id once it runs, leaving detachAtOnce nothing stale to cancel.
  std::weak_ptr<BTZF> weak = weakSelf();
  initTask_.store(platform::RunLoop::main()->performAfter(kBtzfInitDelay, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->initTask_.store(0);
    self->initMyDevice();
  }));
}

void BTZF::onDeviceDisConnected() {
  auto self = std::static_pointer_cast<BTZF>(shared_from_this());
  platform::performOnMain([self] {
    // The state is reset before the failures are reported, so a listener that reacts at once
    // already sees the link as gone. All three requests are failed, whichever was running.
    self->setIsConnected(false);
    self->btConnected_.store(false);
    self->didGetCardDataFaield(kDisconnectedText);
    self->didGetCardNoFaield(kDisconnectedText);
    self->didGetKsnFaield(kDisconnectedText);
    auto intents = readers::intents();
    intents->stopProgress();
    intents->tell(kDisconnectedText, "");
  }, true);
}

void BTZF::onFindDevice(const std::shared_ptr<ble::Peripheral>& peripheral) {
  if (peripheral) didFineNewDevices({std::make_shared<BTPeripheralDevice>(peripheral)});
}

void BTZF::onQkenvError(std::int32_t code, const std::string& msg) {
  didPOSStateTypeChange(2, msg + std::to_string(code));
}

void BTZF::onGetTrackData(const std::string& data, const std::string& /*bankNo*/) {
  didGetCardData(data, std::optional<std::string>(kBtzfPinMarker));
}

void BTZF::onBackCardNo(const std::string& cardNo) {
  auto self = std::static_pointer_cast<BTZF>(shared_from_this());
  platform::performOnMain([self, cardNo] {
    // Nine characters pass, eight are reported as a failed read.
    if (cardNo.size() >= kBtzfShortestCardNo) {
      self->didGetCardNo(cardNo);
    } else {
      self->didGetCardNoFaield("获取卡号失败，请重试");
    }
  }, true);
}

void BTZF::onInitDeviceComplate(bool /*success*/) { platform::performOnMain([] {}); }

void BTZF::onBackCancelFLot() { didPOSStateTypeChange(2, "已取消"); }

// ---- The scan screen ----

void BTZF::posConnectCancel() {
  stopScan_();
  closeSearchWindow();
}

// getKsn_ depends on btConnected_, which initMyDevice sets before it announces the connection.
void BTZF::posDidConnect() {
  stopScan_();
  getKsn_();
  closeSearchWindow();
}

// ---- The firmware update ----

void BTZF::showUpdateAlert() {
  auto alert = std::make_shared<ui::AlertView>("固件更新", "您的固件需要更新，请点击“确定”下载更新程序",
                                               weakSelf(), "取消", std::vector<std::string>{"确定"});
  alert->show();
}

void BTZF::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
  // The button is matched by its title, so this text must stay the same as the one given in
  // showUpdateAlert; the order of the buttons does not matter.
  if (alert.buttonTitleAtIndex(buttonIndex) != "确定") return;
  const std::string host = firmwareHost();
  if (host.empty()) {
    Log::e("BTZF", "no firmware host is configured");
    return;
  }
  // The vendor's page is opened over HTTPS only.
  ui::Application::shared()->openURL("https://" + host + kUpdatePath);
}

void registerTerminalAdapter() {
  // Hands over a factory, so the adapter is built when the factory is called, not by the
  // registration itself.
  registerReaderAdapter(BTZF::kPosType, [] { return BTZF::sharedAudioPosInstance(); });
}
