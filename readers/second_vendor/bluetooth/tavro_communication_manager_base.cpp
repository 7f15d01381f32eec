/*
 * Drives a Bluetooth card reader through commands written as hex strings and passes its answers to
 * a callback object. The request methods build a command and end in mySendData, which starts a
 * reply timer and hands the bytes to link_. The link calls ParseResult with an incoming frame; it
 * drops the timer, parses against a snapshot of the state and lets applyEffects notify the
 * callback or send the next print package or key page. mutex_ guards the shared fields and is
 * released before callbacks, timers and the link are called. init must run before any command.
 */
#include "readers/second_vendor/bluetooth/tavro_communication_manager_base.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/timer.h"
#include "readers/second_vendor/audio/tavro_ca_keys.h"
#include "readers/second_vendor/audio/vcom.h"
#include "readers/second_vendor/bluetooth/tavro_ble_reply.h"

using tavro::TavroCommandStrings;

namespace {

constexpr const char* kApiLogTag = "TavroBluetooth";
constexpr const char* kApiVersion = "TavroBluetooth ver 5.10 2015-02-09";
// Byte 1 is the class (02), byte 2 the sub (00) and byte 3 the timeout in seconds (04), which
// mySendData reads back out of the string.
constexpr const char* kGetKsnCommand = "000200040000";
constexpr int kCaKeyPageTimeout = 10;
constexpr double kPrintPackageDelay = 0.0002;
constexpr std::size_t kCommandBytesLimit = 4096;
constexpr const char* kCmAnswerWork = "the Tavro Bluetooth reader's controller waits for its reader's answer";
constexpr const char* kCmWaitsForCard = "the Tavro Bluetooth reader waits for a card";
constexpr const char* kCmWaitsForPin = "the Tavro Bluetooth reader waits for the PIN on its keypad";

// Two decimal digits of a number, as the master-key command writes an
// index and a length.
std::string twoDigits(long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%02ld", value);
  return text;
}

}  // namespace

std::shared_ptr<TavroCommunicationManagerBase> TavroCommunicationManagerBase::getInstance() {
  static platform::Singleton<TavroCommunicationManagerBase> s;
  return s.get([] {
    auto made = std::make_shared<TavroCommunicationManagerBase>();
    // init takes a weak pointer to the object, which works only once a shared_ptr owns it; the
    // constructor could not do this.
    made->init();
    return made;
  });
}

TavroCommunicationManagerBase::TavroCommunicationManagerBase() = default;

TavroCommunicationManagerBase::~TavroCommunicationManagerBase() {
  dropReplyTimer();
  std::shared_ptr<platform::Timer> search;
  {
    std::lock_guard lock(mutex_);
    // The timer is taken out under the lock and invalidated after it is released, as elsewhere in
    // this class.
    search = std::move(ttimer_);
  }
  if (search) search->invalidate();
}

void TavroCommunicationManagerBase::init() {
  link_ = std::make_shared<ITBluetoothController>();
  link_->open();
  std::weak_ptr<TavroCommunicationManagerBase> weak = weak_from_this();
  // The manager owns the link and the link keeps this parser, so a strong capture would tie the
  // two into a cycle. A frame that arrives after the manager is gone is answered as malformed.
  link_->setParser([weak](ByteView frame, int length, TavroResult& res) {
    auto self = weak.lock();
    return self ? self->ParseResult(frame, length, res) : int{tavro::kReplyMalformed};
  });
  myHandData_ = HandleData::getInstance();
  std::lock_guard lock(mutex_);
  // With -1, replies are parsed in the first layout and time-outs arrive as dataArrive, until
  // setDeviceKind says otherwise.
  deviceTag_ = -1;
}

void TavroCommunicationManagerBase::setDebug(int debug) {
  {
    std::lock_guard lock(mutex_);
    tavroLog1_ = debug;
  }
  link_->setDebug(debug);
}

// The kind must be set by the caller: a terminal information reply reports its kind through
// onDeviceKind but does not change deviceTag_. Setting kDeviceKindSecondLayout changes both the
// parsing and the way a time-out is told.
void TavroCommunicationManagerBase::setDeviceKind(int kind) {
  std::lock_guard lock(mutex_);
  deviceTag_ = kind;
}

int TavroCommunicationManagerBase::getDeviceKind() const {
  std::lock_guard lock(mutex_);
  return deviceTag_;
}

void TavroCommunicationManagerBase::setCommunication(std::weak_ptr<CommunicationCallBack> communication) {
  {
    std::lock_guard lock(mutex_);
    // Copied here and moved below, since the manager and the link each keep their own weak
    // reference.
    communication_ = communication;
  }
  link_->setCommunication(std::move(communication));
}

// Answers a strong reference, so the callback object lives through the call made on it. The lock
// is gone by then, which lets the callback send a new command or change settings.
std::shared_ptr<CommunicationCallBack> TavroCommunicationManagerBase::communication() const {
  std::lock_guard lock(mutex_);
  return communication_.lock();
}

std::string TavroCommunicationManagerBase::GetSDKVerson() { return kApiVersion; }

// ---- Search and link ----

int TavroCommunicationManagerBase::searchDevices(std::weak_ptr<DeviceSearchListener> listener,
                                                 std::int64_t timeout) {
  link_->startScan({});
  // The timeout is in milliseconds and the integer division drops the fraction: 1500 gives one
  // second, while 999 or a negative value gives zero.
  const platform::TimeInterval seconds = static_cast<platform::TimeInterval>(std::max<std::int64_t>(timeout, 0) / 1000);
  std::weak_ptr<TavroCommunicationManagerBase> weak = weakSelf();
  auto timer = platform::Timer::scheduled(platform::RunLoop::main(), seconds, false, [weak](platform::Timer& fired) {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->mutex_);
      // A newer search owns the timer now.
      if (self->ttimer_.get() != &fired) return;
    }
    self->stopSearching();
  });
  std::shared_ptr<platform::Timer> previous;
  {
    std::lock_guard lock(mutex_);
    // The new timer takes the field before the old one is invalidated. If the old one is already
    // firing, its identity check fails and the new search goes on.
    previous = std::exchange(ttimer_, timer);
  }
  if (previous) previous->invalidate();
  link_->setItdeviceListener(std::move(listener));
  return 0;
}

// Serves both the expired timer and an early stop, so the listener hears discoverComplete either
// way. Clearing ttimer_ also marks the search as over for openDevice.
void TavroCommunicationManagerBase::stopSearching() {
  std::shared_ptr<platform::Timer> timer;
  {
    std::lock_guard lock(mutex_);
    timer = std::move(ttimer_);
  }
  if (timer) timer->invalidate();
  link_->stopScan();
  if (auto listener = link_->itdeviceListener()) listener->discoverComplete();
}

int TavroCommunicationManagerBase::openDevice(const std::shared_ptr<ble::Peripheral>& peripheral,
                                              std::weak_ptr<CommunicationCallBack> cb, std::int64_t timeout) {
  // A search that still runs is ended first, so its listener gets discoverComplete before the link
  // starts to open.
  if (searchTimer()) stopSearching();
  const int result = link_->openDevice(peripheral, cb, timeout);
  setCommunication(std::move(cb));
  return result;
}

int TavroCommunicationManagerBase::openDevice(const std::string& identifier,
                                              std::weak_ptr<CommunicationCallBack> cbDelegate, std::int64_t timeout) {
  // Same order as in the overload above: end the search, open, then register the callback.
  if (searchTimer()) stopSearching();
  const int result = link_->openDevice(identifier, cbDelegate, timeout);
  setCommunication(std::move(cbDelegate));
  return result;
}

void TavroCommunicationManagerBase::closeDevice() {
  // A closed link brings no answer.
  takeWork().end();
  link_->closeDevice();
}

bool TavroCommunicationManagerBase::isConnected() const { return link_->getCommState(); }

// ---- Sending ----

int TavroCommunicationManagerBase::mySendData(const std::string& command) {
  // Characters 6 and 7 hold the command's timeout as a hex byte: "000200040000" gives 4 seconds,
  // to which the grace time is added. The minimum keeps substr from throwing on a string shorter
  // than six characters, which then counts as zero.
  const Bytes timeoutByte = tavro::hexToBytes(std::string_view(command).substr(std::min<std::size_t>(6, command.size()), 2));
  const int seconds = (timeoutByte.empty() ? 0 : timeoutByte[0]) + kReplyGraceSeconds;
  std::weak_ptr<TavroCommunicationManagerBase> weak = weakSelf();
  // The reply timer runs on the main run loop, whichever thread sent.
  auto timer = platform::Timer::scheduled(platform::RunLoop::main(), seconds, false, [weak](platform::Timer& fired) {
    if (auto self = weak.lock()) self->updateStatus(fired);
  });
  // The card number: the reader takes the command without a word and waits
  // for the card.
  const std::string_view commandHead = std::string_view(command).substr(0, std::min<std::size_t>(6, command.size()));
  platform::Work work = commandHead == "000300" ? platform::Work::forPerson(kCmWaitsForCard)
                                                : platform::Work::underWay(kCmAnswerWork);
  std::shared_ptr<platform::Timer> previous;
  bool debug;
  {
    std::lock_guard lock(mutex_);
    // Timer, wait time and work change together under one lock, so a reply or time-out on another
    // thread sees either the old command's set or the new one's.
    previous = std::exchange(itTimer_, timer);
    replySeconds_ = seconds;
    debug = tavroLog1_ != 0;
    // After the swap the local variable holds the previous command's work. It is ended only once
    // the new work is in place, so there is no gap between the two.
    std::swap(work_, work);
  }
  work.end();
  if (previous) previous->invalidate();
  const Bytes bytes = tavro::hexToBytes(command, kCommandBytesLimit);
  // Just the class, the sub and the size are logged; the payload can carry key material and stays
  // out. Three bytes are needed for the two indexes.
  if (debug && bytes.size() >= 3) {
    ORIN_LOG(Debug, kApiLogTag, platform::format("send class %02x sub %02x, %d bytes", bytes[1], bytes[2],
                                                 static_cast<int>(bytes.size())));
  }
  // Sent last, with the timer already registered, so that even an immediate reply finds it in
  // ParseResult and drops it. The link takes milliseconds; the cast comes first so the product is
  // computed in 64 bits.
  link_->sendTransparentData(bytes, static_cast<std::int64_t>(seconds) * 1000);
  return 0;
}

// Leaves an empty Work behind, so the piece of work handed out belongs to one caller, which ends
// it outside the lock.
platform::Work TavroCommunicationManagerBase::takeWork() {
  std::lock_guard lock(mutex_);
  return std::exchange(work_, platform::Work());
}

void TavroCommunicationManagerBase::updateStatus(platform::Timer& timer) {
  int kind;
  platform::Work timedOut;  // ends once the time-out is told
  {
    std::lock_guard lock(mutex_);
    // A reply, or a newer command, has dropped this timer.
    if (itTimer_.get() != &timer) return;
    // Cleared before the callback runs, because the callback may send another command, whose timer
    // must not be wiped afterwards.
    itTimer_.reset();
    timedOut = std::exchange(work_, platform::Work());
    kind = deviceTag_;
  }
  auto callback = communication();
  if (!callback) return;
  // The second layout hears of silence through onTimeout; other kinds get an empty result with
  // code -3.
  if (kind == tavro::kDeviceKindSecondLayout) {
    callback->onTimeout();
  } else {
    callback->dataArrive(nullptr, -3);
  }
}

// Restarts the countdown after a reply which says that the reader now waits for a person. The
// reply itself dropped the command's timer, so without this a card never presented would go
// unreported. The last command's wait time is used again.
void TavroCommunicationManagerBase::armSilenceTimer(const TavroResult& res) {
  std::weak_ptr<TavroCommunicationManagerBase> weak = weakSelf();
  // 0x84: the reader waits for the person during its EMV operation.
  platform::Work wait = platform::Work::forPerson(res.status == 0x84 ? kCmWaitsForPin : kCmWaitsForCard);
  int seconds;
  {
    std::lock_guard lock(mutex_);
    // A command sent since this reply arrived has its own timer.
    if (itTimer_) return;
    seconds = replySeconds_;
  }
  auto timer = platform::Timer::scheduled(platform::RunLoop::main(), seconds, false, [weak](platform::Timer& fired) {
    if (auto self = weak.lock()) self->silenceTimedOut(fired);
  });
  bool armed = false;
  {
    std::lock_guard lock(mutex_);
    // Checked a second time because the lock was released while the timer was made, and a command
    // sent in between has a timer of its own that must win.
    if (!itTimer_) {
      itTimer_ = timer;
      std::swap(work_, wait);
      armed = true;
    }
  }
  // Ends whichever work is left over: the one just replaced, or the new one if it was not needed.
  // An unused timer is likewise cancelled.
  wait.end();
  if (!armed) timer->invalidate();
}

// The counterpart of updateStatus for a reader that has already answered once: it calls onTimeout
// for all kinds, with no -3 result.
void TavroCommunicationManagerBase::silenceTimedOut(platform::Timer& timer) {
  platform::Work timedOut;  // ends once the time-out is told
  {
    std::lock_guard lock(mutex_);
    // An answer, or a newer command, has dropped this timer.
    if (itTimer_.get() != &timer) return;
    itTimer_.reset();
    timedOut = std::exchange(work_, platform::Work());
  }
  // The link stands and the reader took the command: it timed out.
  if (auto callback = communication()) callback->onTimeout();
}

// Answers true if a timer was pending. Moving the pointer out empties the field, so a timer
// callback that is already under way fails its identity check and reports nothing.
bool TavroCommunicationManagerBase::dropReplyTimer() {
  std::shared_ptr<platform::Timer> timer;
  {
    std::lock_guard lock(mutex_);
    timer = std::move(itTimer_);
  }
  if (!timer) return false;
  timer->invalidate();
  return true;
}

void TavroCommunicationManagerBase::send(const std::optional<std::string>& command) {
  if (!command) {
    // Too long for the command's fields: nothing goes out.
    if (auto callback = communication()) callback->dataArrive(nullptr, -1);
    return;
  }
  mySendData(*command);
}

// ---- Commands ----

void TavroCommunicationManagerBase::Request_GetKsn() { mySendData(kGetKsnCommand); }
// The request methods return nothing; a command that could not be built reaches the caller as
// dataArrive with -1, through send.
void TavroCommunicationManagerBase::Request_GetExtKsn() { send(TavroCommandStrings::Request_GetExtKsn()); }
void TavroCommunicationManagerBase::Request_GetRandom(int randomLength) {
  send(TavroCommandStrings::Request_GetRandom(randomLength));
}
void TavroCommunicationManagerBase::Request_VT() { send(TavroCommandStrings::Request_VT()); }
void TavroCommunicationManagerBase::Request_Exit() { send(TavroCommandStrings::Request_Exit()); }
void TavroCommunicationManagerBase::Request_BatLevel() { send(TavroCommandStrings::Request_BatLevel()); }
void TavroCommunicationManagerBase::Request_PrtState() { send(TavroCommandStrings::Request_PrtState()); }
void TavroCommunicationManagerBase::Request_ReTrans() { send(TavroCommandStrings::Request_ReTrans()); }
void TavroCommunicationManagerBase::Request_GetCardNo(int timeout) {
  send(TavroCommandStrings::Request_GetCardNo(timeout));
}
void TavroCommunicationManagerBase::Request_GetTrackPlaintext(int timeout) {
  send(TavroCommandStrings::Request_GetTrackPlaintext(timeout));
}
void TavroCommunicationManagerBase::getTerminalType() { send(TavroCommandStrings::getTerminalType()); }

// The methods that go through myHandData_ only forward their arguments: the length checks and the
// string layout belong to the builder, and send deals with a missing command.
void TavroCommunicationManagerBase::Request_ReNewVT(ByteView vendor, int vendorLen, ByteView terid, int teridLen) {
  send(myHandData_->Request_ReNewVT(vendor, vendorLen, terid, teridLen));
}

void TavroCommunicationManagerBase::Request_GetDes(int mode, int keyIndex, ByteView random, int randomLen, int time) {
  send(myHandData_->Request_GetDes(mode, keyIndex, random, randomLen, time));
}

void TavroCommunicationManagerBase::Request_GetPin(int mode, int keyIndex, ByteView cash, int cashLen,
                                                   ByteView random, int randomLen, ByteView panData,
                                                   int pandDataLen, int time) {
  send(myHandData_->Request_GetPin(mode, keyIndex, cash, cashLen, random, randomLen, panData, pandDataLen, time));
}

void TavroCommunicationManagerBase::Request_GetMac(int mode, int keyIndex, ByteView random, int randomLen,
                                                   ByteView data, int dataLen) {
  send(myHandData_->Request_GetMac(mode, keyIndex, random, randomLen, data, dataLen));
}

void TavroCommunicationManagerBase::Request_CheckMac(int mode, int keyIndex, ByteView random, int randomLen,
                                                     ByteView data, int dataLen) {
  send(myHandData_->Request_CheckMac(mode, keyIndex, random, randomLen, data, dataLen));
}

void TavroCommunicationManagerBase::Request_CheckMac2(int mode, int keyIndex, ByteView random, int randomLen,
                                                      ByteView data, int dataLen, ByteView mac, int maclen) {
  send(myHandData_->Request_CheckMac2(mode, keyIndex, random, randomLen, data, dataLen, mac, maclen));
}

void TavroCommunicationManagerBase::Request_CheckMacEx(int mode, int keyIndex, ByteView random, int randomLen,
                                                       ByteView data, int dataLen, ByteView mac, int maclen) {
  send(myHandData_->Request_CheckMacEx(mode, keyIndex, random, randomLen, data, dataLen, mac, maclen));
}

void TavroCommunicationManagerBase::Get_Userinput(int mode, int timeout, int min, int max, int keyindex,
                                                  ByteView random, int randomLen, ByteView title, int titleLen) {
  send(myHandData_->Get_Userinput(mode, timeout, min, max, keyindex, random, randomLen, title, titleLen));
}

void TavroCommunicationManagerBase::Request_ReNewKey(int mode, ByteView PinKey, int PinKeyLen, ByteView MacKey,
                                                     int MacKeyLen, ByteView DesKey, int DesKeyLen) {
  send(myHandData_->Request_ReNewKey(mode, PinKey, PinKeyLen, MacKey, MacKeyLen, DesKey, DesKeyLen));
}

void TavroCommunicationManagerBase::Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex,
                                                           int MACKeyIndex, int CtrlMode, ByteView ParameterRandom,
                                                           int ParameterRandomLen, ByteView cash, int cashLen,
                                                           ByteView appendData, int appendDataLen, int time) {
  {
    std::lock_guard lock(mutex_);
    // Stored before the command goes out, since ParseResult hands the mode to the parser and the
    // reply may come at once on another thread.
    extCtrlMode_ = mode;
  }
  send(myHandData_->Request_ExtCtrlConOper(mode, PINKeyIndex, DESKeyInex, MACKeyIndex, CtrlMode, ParameterRandom,
                                           ParameterRandomLen, cash, cashLen, appendData, appendDataLen, time));
}

void TavroCommunicationManagerBase::Request_ConOper(int mode, ByteView ParameterRandom, int ParameterRandomLen,
                                                    ByteView cash, int cashLen, ByteView appendData,
                                                    int appendDataLen, int time) {
  send(myHandData_->Request_ConOper(mode, ParameterRandom, ParameterRandomLen, cash, cashLen, appendData,
                                    appendDataLen, time));
}

void TavroCommunicationManagerBase::Request_ExtConOper(int mode, ByteView ParameterRandom, int ParameterRandomLen,
                                                       ByteView cash, int cashLen, ByteView appendData,
                                                       int appendDataLen, int time) {
  send(myHandData_->Request_ExtConOper(mode, ParameterRandom, ParameterRandomLen, cash, cashLen, appendData,
                                       appendDataLen, time));
}

void TavroCommunicationManagerBase::Request_DataEnc(int keyIndex, int TimeOut, int Mode, ByteView ParameterRandom,
                                                    int ParameterRandomLen, ByteView data, int dataLen) {
  send(myHandData_->Request_DataEnc(keyIndex, TimeOut, Mode, ParameterRandom, ParameterRandomLen, data, dataLen));
}

void TavroCommunicationManagerBase::display(const std::string& text, int timer) {
  send(myHandData_->display(text, timer));
}

// package counts from 1, and count is the number of copies. rmPrint2 sends the first package
// through here and sendPrintPackage the later ones.
void TavroCommunicationManagerBase::Request_PrtData(int package, int totalPackage, int count, ByteView data,
                                                    int dataLen) {
  send(TavroCommandStrings::Request_PrtData(package, totalPackage, count, data, dataLen));
}

void TavroCommunicationManagerBase::Request_ThroughOrders(int orders, int OrdersIndex, ByteView OrdersData,
                                                          int OrdersLegth, int TimeOut) {
  send(TavroCommandStrings::Request_ThroughOrders(orders, OrdersIndex, OrdersData, OrdersLegth, TimeOut));
}

// Also carries the CA-key pages. Its replies are then read differently, depending on whether
// caKeyUpdate_ is set when they arrive.
void TavroCommunicationManagerBase::UpdateTerminalParameters(int parameters, int pageNum, ByteView data,
                                                             int dataLen, int time) {
  send(TavroCommandStrings::UpdateTerminalParameters(parameters, pageNum, data, dataLen, time));
}

void TavroCommunicationManagerBase::secondIssuance(int issuance, ByteView data, int dataLength, int time) {
  send(TavroCommandStrings::secondIssuance(issuance, data, dataLength, time));
}

void TavroCommunicationManagerBase::stat_RezUzovar(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex,
                                                   const std::array<std::uint8_t, 4>& CtrlMode,
                                                   ByteView ParameterRandom, int ParameterRandomLen, ByteView cash,
                                                   int cashLen, ByteView appendData, int appendDataLen, int time,
                                                   const Transactioninfo& transactioninfo) {
  {
    std::lock_guard lock(mutex_);
    // Kept for the reply in the same way as extCtrlMode_, and likewise set before sending.
    emvMode_ = mode;
  }
  // The current time is passed in as an argument, so the command depends on the platform clock at
  // the moment of the call.
  send(TavroCommandStrings::stat_RezUzovar(mode, PINKeyIndex, DESKeyInex, MACKeyIndex, CtrlMode, ParameterRandom,
                                           ParameterRandomLen, cash, cashLen, appendData, appendDataLen, time,
                                           transactioninfo, platform::now()));
}

void TavroCommunicationManagerBase::Request_ReNewTMK(ByteView MainKey, int MainKeyLen, int time) {
  tavro::CommandData data;
  data.byte(0x01).byte(0x00).block(MainKey, MainKeyLen);
  auto command = tavro::commandString(tavro::kClassTerminal, 0x26, time, data);
  // The command, never its key.
  ORIN_LOG(Info, kApiLogTag, platform::format("Request_ReNewTMK: %d key bytes", std::max(MainKeyLen, 0)));
  send(command);
}

void TavroCommunicationManagerBase::Request_ReNewTMK2(const std::vector<int>& indexes,
                                                      const std::vector<std::string>& MainKeys, int time) {
  // A mismatch is logged but does not stop the command. An index without a key goes out with
  // length 00 and no key, and keys beyond the last index are ignored.
  if (indexes.size() != MainKeys.size()) ORIN_LOG(Warning, kApiLogTag, "索引和数据个数不对应！");
  std::string text;
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const std::string key = i < MainKeys.size() ? MainKeys[i] : std::string();
    // Each entry is index, key length in hex digits, then the key, all as text. Index 1 with a
    // 32-digit key starts "0132", which hexToBytes turns into the bytes 01 32, so the decimal
    // digits are kept as they stand.
    text += twoDigits(indexes[i]) + twoDigits(static_cast<long>(key.size())) + key;
  }
  const Bytes keys = tavro::hexToBytes(text);
  tavro::CommandData data;
  // The entry count comes first, ahead of the packed entries.
  data.byte(static_cast<int>(indexes.size())).bytes(keys);
  ORIN_LOG(Info, kApiLogTag, platform::format("Request_ReNewTMK2: %d keys", static_cast<int>(indexes.size())));
  send(tavro::commandString(tavro::kClassTerminal, 0x26, time, data));
}

// ---- Printing ----

int TavroCommunicationManagerBase::rmPrint2(const std::vector<std::string>& lines, int pCnt) {
  tavro::PrintPackages print = tavro::printPackages(lines);
  // A refused line is told by the return value alone, while text that is too long also reaches the
  // callback as -4.
  if (print.lineRefused) return -1;
  if (print.textTooLong) {
    if (auto callback = communication()) callback->dataArrive(nullptr, -4);
    return -1;
  }
  const int total = static_cast<int>(print.packages.size());
  // Copied before the list is moved into printList_, which leaves print.packages unusable for the
  // send below.
  const Bytes first = print.packages.front();
  {
    std::lock_guard lock(mutex_);
    // The list and the copy count must be stored before package 1 goes out, because the reply to
    // it leads to sendPrintPackage, which reads both.
    printList_ = std::move(print.packages);
    copies_ = pCnt;
  }
  Request_PrtData(1, total, pCnt, first, static_cast<int>(first.size()));
  return 0;
}

// The last argument is ignored; the call is the same as rmPrint2.
int TavroCommunicationManagerBase::rmPrint3(const std::vector<std::string>& lines, int pCnt, int) {
  return rmPrint2(lines, pCnt);
}

std::vector<tavro::Bytes> TavroCommunicationManagerBase::printList() const {
  std::lock_guard lock(mutex_);
  return printList_;
}

void TavroCommunicationManagerBase::sendPrintPackage(int package) {
  Bytes data;
  int total;
  int copies;
  {
    std::lock_guard lock(mutex_);
    // Packages count from 1, so for a list of three, 1 to 3 are sent and a request for 4 ends the
    // printing quietly.
    if (package < 1 || package > static_cast<int>(printList_.size())) return;
    // The package is copied under the lock because another rmPrint2 may replace the list while
    // this one is being sent.
    data = printList_[static_cast<std::size_t>(package - 1)];
    total = static_cast<int>(printList_.size());
    copies = copies_;
  }
  Request_PrtData(package, total, copies, data, static_cast<int>(data.size()));
}

// ---- CA keys ----

void TavroCommunicationManagerBase::publickeyRepair() {
  int page;
  {
    std::lock_guard lock(mutex_);
    // Set before the page is sent, so that its reply is read as a step of the download and not as
    // ordinary terminal parameters.
    caKeyUpdate_ = true;
    page = pageCounter_;
    if (page > 1) return;
    ++pageCounter_;
  }
  const Bytes record = tavro::caKeyPage(page);
  UpdateTerminalParameters(0, page, record, static_cast<int>(record.size()), kCaKeyPageTimeout);
}

void TavroCommunicationManagerBase::publickeyRepairFinished() {
  {
    std::lock_guard lock(mutex_);
    // Both fields are reset before the callback is told, so it may start a new download from page
    // 0 at once, and other parameter replies are read normally again.
    caKeyUpdate_ = false;
    pageCounter_ = 0;
  }
  auto callback = communication();
  // This notification is optional, so the callback is asked whether it takes it.
  if (callback && callback->respondsToDidfinishICUpdate()) callback->didfinishICUpdate();
}

// ---- Replies ----

int TavroCommunicationManagerBase::ParseResult(ByteView buf, int bufLen, TavroResult& res) {
  // Dropped before anything is parsed, so that a time-out can't be reported for a command whose
  // answer is being handled.
  dropReplyTimer();
  // The answer came; the callback hears it on this queue, which is at work
  // meanwhile.
  takeWork().end();
  // The stated length is held within the buffer: a negative one gives an empty frame, and one that
  // is too large gives the whole buffer.
  const ByteView frame = buf.first(std::min(buf.size(), static_cast<std::size_t>(std::max(bufLen, 0))));
  tavro::BluetoothReplyLink state;
  {
    // The parser works on a copy of the state, so the lock is not held while it runs and a setting
    // changed meanwhile affects only later frames.
    std::lock_guard lock(mutex_);
    state.deviceKind = deviceTag_;
    state.extCtrlMode = extCtrlMode_;
    state.emvMode = emvMode_;
    state.caKeyUpdate = caKeyUpdate_;
    state.printPackages = static_cast<int>(printList_.size());
  }
  // Read from the HandleData instance that builds the MAC-check commands, so the reply is compared
  // with what that object holds now.
  state.expectedMac = myHandData_->expectedMac();
  tavro::ReplyEffects effects;
  std::optional<int> keyPageError;
  const int code = tavro::parseBluetoothReply(frame, state, res, effects, &keyPageError);
  applyEffects(effects, keyPageError);
  // Armed after the effects are applied: if a callback has already sent a new command, that
  // command's timer is found in place and no silence timer is started.
  if (tavro::readerWaits(code, res)) armSilenceTimer(res);
  return code;
}

void TavroCommunicationManagerBase::applyEffects(const tavro::ReplyEffects& e, const std::optional<int>& keyPageError) {
  std::weak_ptr<TavroCommunicationManagerBase> weak = weakSelf();
  if (e.ksn) {
    // The value is copied into the task because the effects are local to ParseResult and may be
    // gone before the main thread gets to it.
    platform::performOnMain([weak, ksn = *e.ksn] {
      if (auto self = weak.lock()) self->calldelegateksn(ksn);
    });
  }
  if (e.ksnAndVersion) {
    platform::performOnMain([weak, list = *e.ksnAndVersion] {
      if (auto self = weak.lock()) self->calldelegateksnAndVersion(list);
    });
  }
  if (e.decoded) {
    const tavro::DecodedCard& c = *e.decoded;
    // The order is a contract with calldelegateICCompleted, which reads these sixteen strings by
    // index. A value added or moved here must be changed there too. Numbers travel as decimal text
    // and are converted back.
    std::vector<std::string> values{c.ksn,
                                    c.encTracks,
                                    std::to_string(c.track1Length),
                                    std::to_string(c.track2Length),
                                    std::to_string(c.track3Length),
                                    c.randomNumber,
                                    c.cardNumber,
                                    c.pan,
                                    c.expiryDate,
                                    c.cardHolderName,
                                    c.mac,
                                    std::to_string(c.cardType),
                                    c.cardserial,
                                    c.emvDataInfo,
                                    c.cvmData,
                                    c.qtPlayReadBuf};
    platform::performOnMain(
        [weak, values] {
          if (auto self = weak.lock()) self->calldelegateICCompleted(values);
        },
        true);
  }
  auto callback = communication();
  // These three callbacks run directly on the thread that called ParseResult, unlike the card and
  // KSN results, which are passed to the main thread.
  if (e.deviceKind && callback) callback->onDeviceKind(*e.deviceKind);
  if (e.loadParam && callback) callback->onLoadParam(*e.loadParam);
  if (e.icResponse && callback) callback->onICResponse(e.icResponse->result, e.icResponse->script, e.icResponse->data);
  // A refused key page is only logged; the callback is not told through this path.
  if (keyPageError) ORIN_LOG(Warning, kApiLogTag, platform::format("ic更新出错error = %d", *keyPageError));
  if (e.keyUpdateFinished) {
    platform::performOnMain(
        [weak] {
          if (auto self = weak.lock()) self->publickeyRepairFinished();
        },
        true);
  }
  if (e.nextKeyPage) {
    // The next page is sent from the global queue and not from within the parse, so ParseResult
    // can return to the link first.
    platform::ConcurrentQueue::global()->dispatch([weak] {
      if (auto self = weak.lock()) self->publickeyRepair();
    });
  }
  if (e.printPackage) {
    // The delay is in seconds, 0.2 milliseconds, and the next package is then sent from the main
    // run loop.
    platform::RunLoop::main()->performAfter(kPrintPackageDelay, [weak, package = *e.printPackage] {
      if (auto self = weak.lock()) self->sendPrintPackage(package);
    });
  }
}

// ---- Conversions and forwarding ----

tavro::Bytes TavroCommunicationManagerBase::HexToBin1(std::string_view hex) {
  return tavro::hexToBytes(hex, kCommandBytesLimit);
}

std::string TavroCommunicationManagerBase::BinToHex2(ByteView buf, int off, int lenght) {
  // Checked before the casts, since a negative offset or length would turn into a huge unsigned
  // value.
  if (off < 0 || lenght <= 0) return {};
  return ITBluetoothController::BinToHex(buf, static_cast<std::size_t>(off), static_cast<std::size_t>(lenght));
}

std::string TavroCommunicationManagerBase::HexValue(ByteView buf, int Len) { return vcom::HexValue(buf, Len); }

void TavroCommunicationManagerBase::HexPrint(ByteView buf, int Len) { (void)HexValue(buf, Len); }

int TavroCommunicationManagerBase::GetEnPinData(ByteView buf, int bufLen, Bytes& pin) {
  return HandleData::GetEnPinData(buf, bufLen, pin);
}

void TavroCommunicationManagerBase::getEn23CiDao(ByteView buf, int bufLen, Bytes& cdbuf, int& cdbufLen, Bytes& pan,
                                                 Bytes& rand, int& randLen) {
  vcom::getEn23CiDao(buf, bufLen, cdbuf, cdbufLen, pan, rand, randLen);
}

void TavroCommunicationManagerBase::calldelegateksn(const std::string& ksn) {
  if (auto callback = communication()) callback->onGetKsnCompleted(ksn);
}

void TavroCommunicationManagerBase::calldelegateksnAndVersion(const std::vector<std::string>& ksnAndVersion) {
  if (auto callback = communication()) callback->onGetKsnAndVersionCompleted(ksnAndVersion);
}

void TavroCommunicationManagerBase::calldelegateICCompleted(const std::vector<std::string>& v) {
  // The highest index read below is 15, so a shorter list is dropped whole.
  if (v.size() < 16) return;
  auto callback = communication();
  if (!callback) return;
  auto upper = [](std::string text) {
    // The character is taken as unsigned because toupper is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
  };
  // Text that holds no number gives 0.
  auto number = [](const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); };
  // The arguments do not follow the list's order: v[15] comes right after v[10], ahead of the card
  // type in v[11]. Only the KSN, the tracks, the random number and the PAN are put in upper case.
  callback->onDecodeCompleted("d", upper(v[0]), upper(v[1]), number(v[2]), number(v[3]), number(v[4]), upper(v[5]),
                              v[6], upper(v[7]), v[8], v[9], v[10], v[15], number(v[11]), v[12], v[13], v[14]);
}

void TavroCommunicationManagerBase::calldelegateUser() {
  if (auto callback = communication()) callback->EmvOperationWaitiing();
}

bool TavroCommunicationManagerBase::GetExtKsnRetData(std::span<std::uint8_t, 8>, std::span<std::uint8_t, 10>) const {
  return false;
}

std::string TavroCommunicationManagerBase::GetKsnRetData() const { return {}; }

// ---- Inspection ----

std::shared_ptr<platform::Timer> TavroCommunicationManagerBase::itTimer() const {
  std::lock_guard lock(mutex_);
  return itTimer_;
}

// openDevice takes a non-null timer as the sign that a search is still running.
std::shared_ptr<platform::Timer> TavroCommunicationManagerBase::searchTimer() const {
  std::lock_guard lock(mutex_);
  return ttimer_;
}

// The mode of the last Request_ExtCtrlConOper call, whether or not its command could be built.
int TavroCommunicationManagerBase::extCtrlMode() const {
  std::lock_guard lock(mutex_);
  return extCtrlMode_;
}

int TavroCommunicationManagerBase::emvMode() const {
  std::lock_guard lock(mutex_);
  return emvMode_;
}

bool TavroCommunicationManagerBase::caKeyUpdate() const {
  std::lock_guard lock(mutex_);
  return caKeyUpdate_;
}
