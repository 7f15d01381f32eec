/*
 * Most terminal work here takes the ready state, blocks in exchanges over the shared frame sender
 * and gives the state back, with failures going to the listener as a code and a text. Card flows
 * differ: the command only starts the flow, and the terminal stays busy until one of the flow's
 * callbacks makes it ready again. The link drives the rest: a connection opens the ready state,
 * received bytes go to the data receiver, and a disconnection ends the waiting exchange, the flow,
 * the device record and the shared instance. The display calls ask only for a connection, so they
 * also run while the terminal is busy.
 */
#include "readers/terminal/api/mpos_main.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "readers/terminal/api/data_transmit_imp.h"
#include "readers/terminal/arq/arq_emv.h"
#include "readers/terminal/arq/arq_encryption.h"
#include "readers/terminal/arq/arq_key_rel.h"
#include "readers/terminal/arq/arq_lcd.h"
#include "readers/terminal/arq/arq_misc.h"
#include "readers/terminal/arq/data_receiver.h"
#include "readers/terminal/device_about.h"
#include "readers/terminal/flog_card_impl.h"
#include "readers/terminal/tool.h"

namespace {

constexpr const char* kNotReadyText = "设备未连接或者设备处于操作中";
constexpr const char* kEchoNotReadyText = "device status errr  device not onconection or is buy";
constexpr int kMposKeyFile = 0;
constexpr int kMposKeyGroup = 0;
constexpr int kMposDesEncrypt = 0;
constexpr std::size_t kTransportKeyBytes = 8;
// The PSAM characters of the idle screen's Bluetooth name.
constexpr std::size_t kIdleNameFrom = 8;
constexpr std::size_t kIdleNameLength = 7;

// The shared instance; releaseDevice drops it.
struct MposShared {
  std::mutex mutex;
  std::shared_ptr<MposMain> instance;
  // Stays set when releaseDevice drops the instance, so the next creation adds no second reset
  // hook; the hook clears it when it runs.
  bool resetRegistered = false;
};

MposShared& mposShared() {
  static MposShared shared;
  return shared;
}

// Bytes that are not valid UTF-8 give no text, so a garbled field is held as missing.
std::optional<std::string> utf8Text(const std::optional<platform::bytes::Bytes>& bytes) {
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!platform::text::isValidUtf8(text)) return std::nullopt;
  return text;
}

std::optional<std::string> hexText(const std::optional<platform::bytes::Bytes>& bytes) {
  if (!bytes) return std::nullopt;
  return dataToHexString(*bytes);
}

// The bytes are overwritten first because clear() alone only changes the size and would leave the
// key in the buffer.
void wipe(platform::bytes::Bytes& bytes) {
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  bytes.clear();
}

void wipe(std::optional<platform::bytes::Bytes>& bytes) {
  if (bytes) wipe(*bytes);
  bytes.reset();
}

}  // namespace

// ---- Instances ----

std::shared_ptr<MposMain> MposMain::getMposMain(std::weak_ptr<MposMainListener> listener) {
  auto& shared = mposShared();
  std::shared_ptr<MposMain> instance;
  {
    // The check and the creation share one lock, so two first callers get the same instance.
    std::lock_guard lock(shared.mutex);
    if (!shared.instance) {
      shared.instance = create();
      if (!shared.resetRegistered) {
        shared.resetRegistered = true;
        platform::registerSingletonReset([] {
          auto& s = mposShared();
          // Declared before the lock and so destroyed after it: the old instance is let go when
          // the mutex is already free.
          std::shared_ptr<MposMain> old;
          std::lock_guard lock(s.mutex);
          old.swap(s.instance);
          s.resetRegistered = false;
        });
      }
    }
    instance = shared.instance;
  }
  instance->setMposMainListener(std::move(listener));
  return instance;
}

// The delegate is set here and not in the constructor, where no shared pointer to the object
// exists yet.
std::shared_ptr<MposMain> MposMain::create() {
  auto main = std::make_shared<MposMain>();
  NVBTManager::sharedBTManager()->setBtDelegate(main);
  return main;
}

MposMain::MposMain() = default;
MposMain::~MposMain() = default;

// The strong pointer keeps the listener alive through a call made after the lock is released; it
// is null when the listener is gone or was never set.
std::shared_ptr<MposMainListener> MposMain::mposMainListener() const {
  std::lock_guard lock(mutex_);
  return mposMainListener_.lock();
}

void MposMain::setMposMainListener(std::weak_ptr<MposMainListener> listener) {
  std::lock_guard lock(mutex_);
  mposMainListener_ = std::move(listener);
}

std::shared_ptr<const MyDevice> MposMain::device() const {
  std::lock_guard lock(mutex_);
  return mDevice_;
}

std::shared_ptr<DataTransmit> MposMain::transmit() const { return DataTransmitImp::sharedInstance(); }

// ---- State ----

void MposMain::reSetDeviceState(std::int32_t state, bool isConnection) {
  if (isConnection || state == kNotConnected) {
    deviceStatus_.store(state);
    return;
  }
  std::int32_t current = deviceStatus_.load();
  // A failed exchange reloads `current`, so a disconnection that slips in is noticed. If the state
  // drops from 2 to 0 while 1 is being set, the exchange fails, the loop sees 0 and ends, and 0
  // stays.
  while (current != kNotConnected && !deviceStatus_.compare_exchange_weak(current, state)) {
  }
}

bool MposMain::claimReady(const char* refusal) {
  std::int32_t expected = kReady;
  // Success leaves the state at 2, so the caller must set it back on every way out or leave that
  // to the flow it started.
  if (deviceStatus_.compare_exchange_strong(expected, kBusy)) return true;
  reportError(-1, refusal);
  return false;
}

bool MposMain::getConnectState() { return deviceStatus_.load() != kNotConnected; }

void MposMain::reportError(std::int32_t code, const std::string& msg) {
  if (auto listener = mposMainListener()) listener->onQkenvError(code, msg);
}

// ---- Link ----

void MposMain::startScanDevice() {
  auto link = NVBTManager::sharedBTManager();
  link->setFilterPrefixsNames(std::vector<std::string>{kNamePrefix});
  link->startScan(0);
}

void MposMain::stopScanDevice() { NVBTManager::sharedBTManager()->stopScan(); }

std::int32_t MposMain::conectionDevice(const std::shared_ptr<ble::Peripheral>& peripheral) {
  NVBTManager::sharedBTManager()->startConnectPeripheral(peripheral);
  return 1;
}

// ---- Card flows ----

std::shared_ptr<FlogCardImpl> MposMain::flowController() {
  // The sender is set at every fetch, so the flow has one before it is started, stopped or handed
  // a result.
  auto flow = FlogCardImpl::getFlotCardCtr(weak_from_this());
  flow->setDataTransmit(transmit());
  return flow;
}

std::int32_t MposMain::ensureKeyGroup(const char* secondMessage) {
  // A selection holds until the link drops: the disconnection clears the flag, and the first flow
  // after a reconnection selects the group again.
  if (selectKeyStutus_.load()) return 1;
  const std::int32_t r = selectKeyGroup();
  if (r < 0) reportError(r, secondMessage + std::to_string(r));
  return r;
}

std::int32_t MposMain::startFlow(std::int32_t transType, const std::string& cash,
                                 const std::string& transNo, const std::string& orderId,
                                 bool readCardNo) {
  auto flow = flowController();
  // A flow still running is stopped before the new one starts, as there is one controller for
  // both.
  if (flow->getFlotCardStatus()) flow->stopFlotCard(false);
  const std::int32_t r = flow->startFlotCard(transType, cash, transNo, orderId, readCardNo);
  // Started: busy until the flow reports its end.
  if (r != 1) reSetDeviceState(kReady, false);
  return r;
}

std::int32_t MposMain::getTextPan() {
  if (!claimReady(kNotReadyText)) return -1;
  const std::int32_t key = ensureKeyGroup("选择密钥错误");
  if (key < 0) {
    reSetDeviceState(kReady, false);
    return key;
  }
  // No order stands behind a plain card-number read, so the amount, transaction number and order
  // number are fillers. The number arrives later through onBankCardNo, which also frees the
  // terminal.
  return startFlow(FlogCardImpl::kPurchase, "0.0", "000000", std::string(34, '0'), true);
}

std::int32_t MposMain::startPos(const std::string& orderId, const std::string& transLogo,
                                const std::string& cash, std::int32_t tanstype) {
  if (!claimReady(kNotReadyText)) return -1;
  const std::int32_t key = ensureKeyGroup("选择密钥错误: ");
  if (key < 0) {
    reSetDeviceState(kReady, false);
    return key;
  }
  // The terminal stays busy after a successful return; onBackDesData, onFlotError or
  // onBackCancelFLot makes it ready again.
  return startFlow(tanstype, cash, transLogo, orderId, false);
}

std::int32_t MposMain::cancelWaitForCard() {
  // No ready check here: a running flow keeps the state busy, so a claim would refuse the very
  // cancel it needs. The state changes when the flow answers with onBackCancelFLot.
  flowController()->stopFlotCard(true);
  return 1;
}

std::int32_t MposMain::sendPayResult(bool approved, const std::string& desc,
                                     const platform::bytes::Bytes& filed55, int length) {
  if (!claimReady(kNotReadyText)) return -1;
  // The length is held within the buffer: for 20 bytes, a length of 50 becomes 20 and -1 becomes
  // 0. A count of 0 is passed on with a null pointer.
  const int count = std::clamp(length, 0, static_cast<int>(filed55.size()));
  flowController()->sendPayResult(approved, desc, count > 0 ? filed55.data() : nullptr, count);
  reSetDeviceState(kReady, false);
  return 1;
}

// ---- Configuration and keys ----

std::int32_t MposMain::finishInitDevice(const std::string& terminaName, const std::string& merchId,
                                        const std::string& merchName) {
  auto listener = mposMainListener();
  if (!claimReady(kNotReadyText)) {
    if (listener) listener->onInitDeviceComplate(false);
    return -1;
  }
  const std::int32_t r = ArqEmvCommon(transmit()).emvInit(0);
  if (r >= 0) {
    reSetDeviceState(kReady, false);
    return 1;
  }
  // Of the negative results only these two end the initialisation; any other, -3 for example, goes
  // on to load the configuration.
  if (r == -1 || r == -2) {
    reportError(r, "emv初始化错误" + std::to_string(r));
    // The listener is called while the state is still busy, so a command started from inside this
    // callback is refused.
    if (listener) listener->onInitDeviceComplate(false);
    reSetDeviceState(kReady, false);
    return r;
  }
  ArqEmvFile file(transmit());
  const std::int32_t config = DeviceAbout::initEmvConfigSet(file, terminaName, merchId, merchName);
  if (config < 0) {
    reportError(config, "初始化EMV配置错误" + std::to_string(config));
    if (listener) listener->onInitDeviceComplate(false);
    reSetDeviceState(kReady, false);
    return config;
  }
  const std::int32_t aid = DeviceAbout::setEmvAid(file);
  // Only 0 counts as success for this step and the next, while the steps above fail only on a
  // negative result.
  if (aid != 0) {
    reportError(aid, "aid配置失败错误" + std::to_string(aid));
    reSetDeviceState(kReady, false);
    return aid;
  }
  const std::int32_t capk = DeviceAbout::setEmvCapk(file);
  if (capk != 0) {
    reportError(capk, "emv配置失败错误" + std::to_string(capk));
    reSetDeviceState(kReady, false);
    return capk;
  }
  reSetDeviceState(kReady, false);
  return 1;
}

std::int32_t MposMain::resetMasterKey(const std::string& masterKeyHex,
                                      const platform::bytes::Bytes& transportKey) {
  if (!claimReady(kNotReadyText)) return -1;
  // A key of the wrong length is refused before anything is sent, so the key group on the terminal
  // is not touched.
  if (transportKey.size() != kTransportKeyBytes) {
    reportError(-2, "密钥加密失败" + std::to_string(-2));
    reSetDeviceState(kReady, false);
    return -2;
  }
  ArqMisc(transmit()).setDate(Tool::getDate());
  ArqKeyRel keys(transmit());
  // The old group is cleared before the new key is prepared; a failure in the steps below does not
  // bring it back.
  keys.clearSpeKeyGroupFid(kMposKeyFile, kMposKeyGroup);

  std::optional<platform::bytes::Bytes> masterKey = stringToHexData(masterKeyHex);
  std::optional<platform::bytes::Bytes> key = transportKey;
  std::optional<platform::bytes::Bytes> encrypted;
  const std::int32_t r = ArqEncryption(transmit()).desOperationMode(kMposDesEncrypt, key, masterKey, encrypted);
  // Both copies are wiped before the result is looked at, so the failure path does not keep them
  // either. The caller's own key and text are left as they are.
  wipe(masterKey);
  wipe(key);
  if (r < 0) {
    wipe(encrypted);
    // The listener gets the fixed code -1 with the real one in the text, while the caller gets the
    // real one: a result of -5 is reported as -1 and returned as -5.
    reportError(-1, "密钥加密失败" + std::to_string(r));
    reSetDeviceState(kReady, false);
    return r;
  }
  const std::int32_t imported =
      keys.importMainKeyGroupFid(kMposKeyFile, kMposKeyGroup, encrypted, std::nullopt, std::nullopt);
  wipe(encrypted);
  if (imported < 0) {
    reportError(-1, "导入主密钥失败" + std::to_string(imported));
    reSetDeviceState(kReady, false);
    return imported;
  }
  // Makes the loaded key the current one and spares the next flow the selection. A failure is
  // reported by selectKeyGroup but does not change the result, since the import has already
  // succeeded.
  selectKeyGroup();
  reSetDeviceState(kReady, false);
  return 1;
}

std::optional<platform::bytes::Bytes> MposMain::readTransportKey(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream content;
  content << in.rdbuf();
  std::string text = platform::text::trim(content.str());
  // Exactly 16 hex digits pass. A "0x" prefix is refused even at the right length, because "x" is
  // not a hex digit.
  const bool hex = text.size() == 2 * kTransportKeyBytes &&
                   std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
  std::optional<platform::bytes::Bytes> key;
  if (hex) key = stringToHexData(text);
  std::fill(text.begin(), text.end(), '\0');
  return key;
}

// Claims nothing itself, because getTextPan, startPos and resetMasterKey call it with the terminal
// already taken. The flag is set only on success, so after a failed first selection the next flow
// tries again.
std::int32_t MposMain::selectKeyGroup() {
  const std::int32_t r = ArqKeyRel(transmit()).setCurKeyGroupFid(kMposKeyFile, kMposKeyGroup);
  if (r < 0) {
    reportError(r, "选择密钥错误: " + std::to_string(r));
    return r;
  }
  selectKeyStutus_.store(true);
  return 1;
}

std::int32_t MposMain::sendNullContent(int timeOut) {
  if (!claimReady(kEchoNotReadyText)) return -1;
  const std::int32_t r = ArqMisc(transmit()).echoWithOutPermissionTimeout(timeOut);
  reSetDeviceState(kReady, false);
  return r;
}

// ---- The device record ----

std::int32_t MposMain::initDevice() {
  ArqMisc misc(transmit());
  misc.setDate(Tool::getDate());
  std::optional<platform::bytes::Bytes> item1, item3, item2, item4, item6, version;
  const std::pair<int, std::optional<platform::bytes::Bytes>*> items[] = {
      {1, &item1}, {3, &item3}, {2, &item2}, {4, &item4}, {6, &item6}};
  for (const auto& [index, buffer] : items) {
    const std::int32_t r = misc.getSystemInfoIndex(index, *buffer);
    // The first failure returns before a record is made, so one held earlier stays in place.
    if (r < 0) return r;
  }
  const std::int32_t r = misc.getRdpVer(version);
  if (r < 0) return r;
  // The record is filled completely before it is stored under the lock, and it is const from then
  // on, so readers on other threads can use it without locking.
  auto record = std::make_shared<MyDevice>();
  record->myAppVersion = utf8Text(version);
  record->psam = utf8Text(item6);
  record->mySoftVersion = hexText(item1);
  record->termid = utf8Text(item2);
  record->screenLight = hexText(item4);
  record->hardVersion = hexText(item3);
  record->needUpdate = MyDevice::needUpdateFor(record->myAppVersion);
  std::lock_guard lock(mutex_);
  mDevice_ = std::move(record);
  return 1;
}

std::shared_ptr<const MyDevice> MposMain::getDeviceInfo() {
  if (auto held = device()) return held;
  if (!claimReady(kNotReadyText)) return nullptr;
  const std::int32_t r = initDevice();
  reSetDeviceState(kReady, false);
  if (r < 0) {
    // The code is reported with its sign turned: a result of -3 reaches the listener as 3, with -3
    // in the text.
    reportError(-r, "设备初始化失败=" + std::to_string(r));
    return nullptr;
  }
  // Fetched again under the lock; if a disconnection has cleared the record meanwhile, the result
  // is null.
  return device();
}

bool MposMain::isNewVersion() {
  // Reads a missing record without claiming the terminal, so it can also be asked while a command
  // or flow holds it. An unreadable record or version counts as not new.
  if (!device() && initDevice() < 0) return false;
  auto record = device();
  if (!record || !record->myAppVersion) return false;
  return Tool::comPareVersion(record->myAppVersion, "1.5.8");
}

std::optional<std::string> MposMain::getFlotDeviceInfo() {
  // The read gets a second try: the last initDevice call runs only when the first one failed.
  if (!device() && initDevice() < 0 && initDevice() < 0) return std::nullopt;
  auto record = device();
  if (!record) return std::nullopt;
  // The terminal number comes first, then the PSAM number, with a missing part taken as empty:
  // "12" and "345" give "12345", and "12" alone gives "12".
  return record->termid.value_or("") + record->psam.value_or("");
}

// ---- The display ----

std::int32_t MposMain::lcdString(int x, int y, const std::string& content) {
  if (!getConnectState()) return -1;
  ArqLcd lcd(transmit());
  lcd.lcdClear();
  return lcd.lcdString(x, y, content);
}

std::int32_t MposMain::setCreenLight(int value) {
  if (!getConnectState()) return 0;
  return ArqLcd(transmit()).lcdReverse(value);
}

std::int32_t MposMain::showMainView() {
  if (!getConnectState()) return 0;
  ArqLcd lcd(transmit());
  if (isNewVersion()) {
    lcd.lcdShowDesk();
    return 0;
  }
  lcd.lcdClear();
  lcd.lcdString(0, 10, "欢迎使用澄石云付");
  // isNewVersion has already tried to read the record, so this is a second try; if it fails too,
  // the screen keeps only the welcome line.
  if (!device()) {
    const std::int32_t r = initDevice();
    if (r < 0) return r;
  }
  auto record = device();
  const std::string psam = record && record->psam ? *record->psam : std::string();
  // A short PSAM number shows what it has from that position.
  const std::string name =
      psam.size() > kIdleNameFrom ? psam.substr(kIdleNameFrom, kIdleNameLength) : std::string();
  // The PSAM number "0123456789ABCDEF" gives "ZF200M-89ABCDE"; one of 8 characters or fewer leaves
  // nothing after the dash.
  lcd.lcdString(0, 27, "蓝牙名:ZF200M-" + name);
  return lcd.lcdString(0, 41, Tool::formatDate());
}

// ---- Release ----

void MposMain::releaseDevice() {
  // Holds the shared instance to the end of the method. Being declared before the last lock, it is
  // released after that lock, so a destructor it triggers does not run under the mutex.
  std::shared_ptr<MposMain> shared;
  {
    auto& s = mposShared();
    std::lock_guard lock(s.mutex);
    shared = s.instance;
  }
  auto flow = FlogCardImpl::getFlotCardCtr(std::weak_ptr<MposMain>(shared));
  if (flow->getFlotCardStatus()) flow->stopFlotCard(false);
  flow->releaseInfo();
  NVBTManager::sharedBTManager()->disconnectPeripheral();
  reSetDeviceState(kNotConnected, false);
  {
    std::lock_guard lock(mutex_);
    mDevice_.reset();
  }
  auto& s = mposShared();
  std::lock_guard lock(s.mutex);
  // The next getMposMain makes a new instance, which takes over as the link's delegate.
  s.instance.reset();
}

void MposMain::onBluteethError(const std::string& text) {
  // State 0 is set before the waiting exchange is ended: the command that wakes up then tries to
  // return to ready, and the state rule turns that down.
  reSetDeviceState(kNotConnected, false);
  DataReceiver::sharedInstance()->onArqFinishService();
  reportError(-101, text);
}

std::string MposMain::cardDataString(const std::string& hex, std::int32_t type) {
  // Type 1 with 32 hex characters, which are 16 bytes, gives "FA00", "0010" and the hex. Every
  // type other than 1 gets "FB00".
  const std::string kind = type == 1 ? "FA00" : "FB00";
  return kind + Tool::formatLenth(static_cast<int>(hex.size() / 2), 4) + hex;
}

// ---- Link events ----

unsigned MposMain::implementedCallbacks() const {
  // Names the link events overridden below; the mask and the overrides must be changed together.
  return kStopScan | kFindPeripheral | kDidConnectPeripheral | kDidDisconnectPeripheral | kReceiveData;
}

void MposMain::nvBTManagerStopScan() {
  if (auto listener = mposMainListener()) listener->onFinishFindDevice();
}

void MposMain::nvBTManagerFindPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral) {
  if (auto listener = mposMainListener()) listener->onFindDevice(peripheral);
}

void MposMain::nvBTManagerDidConnectPeripheral(const std::shared_ptr<ble::Peripheral>& /*peripheral*/) {
  // The true is needed because a plain change cannot leave state 0. It comes before the listener
  // call, so the listener already finds the terminal ready.
  reSetDeviceState(kReady, true);
  if (auto listener = mposMainListener()) listener->onDeviceConnected();
}

void MposMain::nvBTManagerDidDisconnectPeripheral(
    const std::shared_ptr<ble::Peripheral>& /*peripheral*/) {
  selectKeyStutus_.store(false);
  // A waiting exchange ends and a half-gathered answer is dropped, in
  // whatever state the link ended.
  DataReceiver::sharedInstance()->onArqFinishService();
  auto flow = flowController();
  if (flow->getFlotCardStatus()) flow->stopFlotCard(false);
  reSetDeviceState(kNotConnected, false);
  releaseDevice();
  {
    std::lock_guard lock(mutex_);
    mDevice_.reset();
  }
  // Told last, so the listener finds state 0, no device record and no shared instance left from
  // this connection.
  if (auto listener = mposMainListener()) listener->onDeviceDisConnected();
}

void MposMain::nvBTManagerReceiveData(const platform::bytes::Bytes& data) {
  DataReceiver::sharedInstance()->onArqDataReceived(data);
}

// ---- Card-flow results ----

void MposMain::onFlotError(std::int32_t code, const std::string& msg) {
  // Ready comes before the report, so the listener can start the next command in answer to it; the
  // other callbacks that end a flow keep this order.
  reSetDeviceState(kReady, false);
  reportError(code, msg);
}

void MposMain::onBackDesData(const std::string& data, const std::string& cardNo, std::int32_t type) {
  reSetDeviceState(kReady, false);
  if (auto listener = mposMainListener()) listener->onGetTrackData(cardDataString(data, type), cardNo);
}

void MposMain::onBankCardNo(const std::string& cardNo, bool onlyReadCard) {
  // A card read for a payment goes on to its card data, or to an error
  // that must still reach whoever waits for it.
  if (!onlyReadCard) return;
  reSetDeviceState(kReady, false);
  if (auto listener = mposMainListener()) listener->onBackCardNo(cardNo);
}

void MposMain::onBackTransStatus(std::int32_t status) {
  // A status is only passed on: the flow is still under way, so the terminal stays busy.
  if (auto listener = mposMainListener()) listener->onTransStatusChange(status);
}

void MposMain::onBackCancelFLot() {
  // Completes what cancelWaitForCard only asked for: from here a new command is accepted.
  reSetDeviceState(kReady, false);
  if (auto listener = mposMainListener()) listener->onBackCancelFLot();
}
