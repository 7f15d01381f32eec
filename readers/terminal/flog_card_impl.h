// One card transaction on the ZF200 terminal: wait for a card (magnetic
// stripe or chip), read it through the terminal's command groups, have the
// terminal encrypt the card data, take the PIN on its keypad and compute a
// MAC, and hand the protected card data to the listener. The flow shows its
// progress on the terminal's display and, after the server's answer, gives
// the online result back to the terminal's EMV kernel.
//
// Threads: start, stop, the online result and the status query run on the
// caller's thread (never the main one: they may send commands); the worker
// runs as one task on the global concurrent queue and blocks in each
// terminal command until its answer or time-out. The flags are atomic; the
// texts, buffers, kernel answer and command groups are under one lock,
// which is never held across a command or a listener call.
//
// A flow ends only by stopFlotCard: its own end (card data handed over, a
// number read in a read-only flow, an error reported) or a request from
// outside, the cardholder's cancel on the phone. A request from outside is
// honoured at every step, also while a card is being read or the PIN
// taken: the command in progress is given up at once (the terminal drops
// it when the stop's display comes), and the flow ends as a cancel. The
// flow's own stop leaves a command in progress to its answer or time-out.
// The card steps test the flow before and after every command that waits
// for the cardholder and abandon a stopped one without handing anything
// over.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/bytes.h"
#include "platform/foundation/condition.h"
#include "readers/terminal/arq/emv_records.h"
#include "readers/terminal/flot_card_listener.h"

class ArqEmvLib;
class ArqEncryption;
class ArqIcc;
class ArqLcd;
class ArqMagc;
class DataTransmit;

class FlogCardImpl : public std::enable_shared_from_this<FlogCardImpl> {
 public:
  static constexpr const char* TAG = "FlogCardImpl";

  // Transaction types.
  static constexpr std::int32_t kPreAuthorisation = 0;
  static constexpr std::int32_t kPurchase = 2;
  static constexpr std::int32_t kBalanceEnquiry = 4;
  static constexpr std::int32_t kTransfer = 5;
  // Statuses sent with onBackTransStatus.
  static constexpr std::int32_t kStatusTrackEncrypted = 2;
  static constexpr std::int32_t kStatusPinEntered = 3;
  static constexpr std::int32_t kStatusEnded = 5;
  // A stripe read whose exchange fails (the link takes no frame, as while
  // a switch to another terminal is pending, or brings no answer) is tried
  // again after a pause, at most this many times in a row; then the flow
  // ends with kLinkLostText.
  static constexpr int kLinkTries = 5;
  static constexpr double kLinkPause = 2.0;  // seconds
  static constexpr const char* kLinkLostText = "与终端通讯失败，请检查蓝牙连接后重试";
  // A PIN entry on the keypad (the stripe's, or the one a chip card's pass
  // runs) that the cardholder ended with ESC (0x8301); it ends the flow as
  // the cancel key does elsewhere. Its time-out (0x8302, -3002) ends it as
  // a failed PIN entry.
  static constexpr std::int32_t kPinEscape = -3001;

  // The shared flow, created on the first call; every call makes `listener`
  // the one that hears the flow (an expired one hears nothing).
  static std::shared_ptr<FlogCardImpl> getFlotCardCtr(std::weak_ptr<FlotCardListener> listener);
  FlogCardImpl();
  ~FlogCardImpl();
  FlogCardImpl(const FlogCardImpl&) = delete;
  FlogCardImpl& operator=(const FlogCardImpl&) = delete;

  // The frame sender the command groups are made on (the terminal API's);
  // the flow keeps it. The groups are made anew at every start (the
  // display's on first need before that).
  void setDataTransmit(std::shared_ptr<DataTransmit> transmit);

  // ---- Control ----
  // A flow is active.
  bool getFlotCardStatus() const { return transFlag.load(); }
  // Starts a flow: 1 when its worker was submitted; -1 while a flow or its
  // worker is still running (nothing changes); the kernel's negative code
  // when its initialisation fails (reported with "evm 加载error ", no
  // worker). `cash` is the amount in yuan as text, `transNO` the six-digit
  // transaction log number, `readCardNo` a read of the card number only.
  std::int32_t startFlotCard(std::int32_t transType, const std::string& cash,
                             const std::string& transNO, const std::string& orderId,
                             bool readCardNo);
  // Ends the flow: `fromOutside` for a request of the terminal API's user
  // (a cancel: the command in progress is given up), otherwise the flow's
  // own end. The buffers and texts are emptied in every case.
  void stopFlotCard(bool fromOutside);
  // The server's answer: shows `reason`; after a chip card whose kernel is
  // still there, a field 55 of `length` bytes goes to the kernel with the
  // authorisation code "00" and online result 1 on success, "05" and 0 on
  // failure.
  void sendPayResult(bool success, const std::string& reason, const std::uint8_t* filed55,
                     int length);
  // Nothing to release.
  void releaseInfo() {}

  // ---- The terminal's display ----
  // Shows `content` on a screen of the transaction type and amount (yuan):
  // one dialog on terminals of the new version, else lines. Nothing while
  // the listener reports no connection. Always 0.
  std::int32_t transBeginShow(std::int32_t type, const std::string& content, double cash,
                              bool readCardNo);
  static std::string convertTransType(std::int32_t type);
  // The kernel's outcome: kinds 1 and 13 accepted, 2 and 14 declined;
  // another kind with a negative result ends the flow with its message.
  void showTransResult(std::int32_t kind, std::int32_t result);
  // The terminal's idle screen (new version only).
  void showMainView();

  // ---- Card data protection ----
  // A fresh chip PIN random value, kept for the card data; the result is
  // the 8-byte parameter block for it as hex text.
  std::string createIccPinKey();
  // The card sequence number as three ASCII digits: "0" before a 2-digit
  // text, "00" before a 1-digit one, "000" for any other length.
  static platform::bytes::Bytes createPanSer(const std::string& panSer);
  // The first four characters of the expiry text (all of a shorter one).
  static platform::bytes::Bytes processExpDate(const std::string& expDate);

 private:
  using Bytes = platform::bytes::Bytes;

  // ---- The worker and error reporting ----
  void processFlotCard();
  // Reports once per flow (only while it is active) and ends the flow; the
  // kernel's text of the code when no message is given.
  void backOnErr(std::int32_t code, const std::optional<std::string>& msg);
  // Waits `seconds` on the clock, or until the flow is stopped.
  void pause(double seconds);

  // ---- Card steps ----
  // The stripe step's result when the read's exchange failed.
  static constexpr std::int32_t kStepNoExchange = -1001;
  std::int32_t processMagcFlot();
  std::int32_t processDownTrans();
  std::int32_t processIccFlot(std::int32_t type, const std::string& cash);
  std::int32_t startEmv(std::int32_t mode, std::int32_t transType, const std::string& cash);
  void retEmvDeal();
  // A pass that read no card: a payment's display asks for a card again.
  void waitForNextCard();
  void readIccCardData();
  void stopEmv(std::int32_t value);

  // ---- Protection steps ----
  std::int32_t desMagcData(const std::string& cardNo, const std::array<std::uint8_t, 4>& expdate,
                           const Bytes& track2Data, const std::optional<Bytes>& track3Data);
  std::int32_t startInputPin(const std::string& cardNo, const std::array<std::uint8_t, 4>& expdate);
  std::int32_t desIccData(const std::string& iccData, const std::string& pan,
                          const std::string& panSer, const std::string& expdate);
  std::int32_t desMacData(std::int32_t type, const std::string& cardNo);
  // The parameter block of a random value: R, FF, the log number's digits.
  Bytes encryptionParameter(const std::string& random) const;
  // The listener's identity, decoded; none when it has none or it is no
  // even-length hex text.
  std::optional<Bytes> terminalIdentity();
  void appendData(std::initializer_list<platform::bytes::ByteView> parts);
  void appendMac(std::initializer_list<platform::bytes::ByteView> parts);

  // ---- What the steps share (copies taken under the lock) ----
  std::shared_ptr<FlotCardListener> listener() const;
  std::shared_ptr<DataTransmit> transmit() const;
  // Made on first need when no flow has made it yet.
  std::shared_ptr<ArqLcd> lcd();
  std::shared_ptr<ArqMagc> magc() const;
  std::shared_ptr<ArqEncryption> encryption() const;
  std::shared_ptr<ArqIcc> icc() const;
  std::shared_ptr<ArqEmvLib> emvLib() const;
  std::string cashText() const;
  double flowAmount() const;
  std::string transNo() const;
  std::string orderId() const;

  // Wakes a pause when the flow is stopped.
  platform::Condition pauseLock_;

  // ---- Flags ----
  std::atomic<bool> transFlag{false};     // a flow is active
  std::atomic<bool> myReadCardNo{false};  // read the card number only
  std::atomic<bool> onlyIccTrans{false};  // test the chip slot every turn
  std::atomic<bool> showIccAlert{false};  // the chip prompt was shown
  std::atomic<bool> selfStopFlot{false};  // stopped from outside
  std::atomic<bool> inTrade{false};       // a worker is submitted or running
  std::atomic<std::int32_t> myTransType{kPurchase};

  // ---- Under the lock ----
  mutable std::mutex lock_;
  std::optional<std::array<std::uint8_t, 8>> pin;  // the PIN block of the last pass
  std::string myTransNo;
  std::string myOrderId;
  std::string myCash = "0";
  std::string iccDesPinRandom;
  Bytes dataBuffer;
  Bytes macBuffer;
  std::shared_ptr<ArqLcd> arqLcd;
  std::shared_ptr<ArqMagc> arqMagc;
  std::shared_ptr<ArqEncryption> marqEncryTion;
  std::shared_ptr<ArqIcc> mArqIcc;
  EmvReturn mEmvReturn;
  std::shared_ptr<ArqEmvLib> mEmvLib;  // cleared after a stripe card
  std::weak_ptr<FlotCardListener> flotListener;
  std::shared_ptr<DataTransmit> transmit_;
};
