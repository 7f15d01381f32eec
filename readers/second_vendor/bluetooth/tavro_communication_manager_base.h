// The one object through which the application drives the Tavro Bluetooth
// LE reader (reader type 24): it searches for readers, opens and closes the
// link (ITBluetoothController), sends the command set's commands, arms a
// reply timer for each, parses each reply frame into the result record and
// reports to its one callback.
//
// Threads: commands may be sent from any thread; the reply timer and the
// search timer run on the main run loop. Replies are parsed in order on the
// link's serial background queue, where the callback hears them (the kind-5
// key serial number and card, and the end of a CA-key download, on the main
// thread). Opens and closes block their calling thread. The link state
// (modes, CA-key download, print list) is guarded.
//
// The register of work in progress: from a command sent until its answer,
// its time-out or the link's close it holds work under way ("the Tavro
// Bluetooth reader's controller waits for its reader's answer"); a card
// command the reader took (its answer 0x80 or 0x84, or the card-number
// read, which it takes without a word) is a wait for the person instead
// ("the Tavro Bluetooth reader waits for a card"), until the reader
// answers, its time passes or the link closes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/work_in_progress.h"
#include "readers/second_vendor/audio/tavro_commands.h"
#include "readers/second_vendor/audio/tavro_reply.h"
#include "readers/second_vendor/audio/transactioninfo.h"
#include "readers/second_vendor/bluetooth/communication_callback.h"
#include "readers/second_vendor/bluetooth/handle_data.h"
#include "readers/second_vendor/bluetooth/it_bluetooth_controller.h"

namespace platform {
class Timer;
}

class TavroCommunicationManagerBase : public std::enable_shared_from_this<TavroCommunicationManagerBase> {
 public:
  using ByteView = tavro::ByteView;
  using Bytes = tavro::Bytes;

  // The reply timer waits the command's time-out plus this.
  static constexpr int kReplyGraceSeconds = 5;

  // The one instance, made on first use with its own link, open.
  static std::shared_ptr<TavroCommunicationManagerBase> getInstance();
  TavroCommunicationManagerBase();
  ~TavroCommunicationManagerBase();
  // Makes and opens the link, takes HandleData's instance; reader kind -1.
  void init();

  void setDebug(int debug);
  void setDeviceKind(int kind);
  int getDeviceKind() const;
  void setCommunication(std::weak_ptr<CommunicationCallBack> communication);
  std::shared_ptr<CommunicationCallBack> communication() const;
  static std::string GetSDKVerson();

  // ---- Search and link ----
  // The link scans; the search stops after the whole seconds of the
  // milliseconds (at once below 1000), when the listener hears
  // discoverComplete. Answers 0.
  int searchDevices(std::weak_ptr<DeviceSearchListener> listener, std::int64_t timeout);
  void stopSearching();
  // Blocks until the link is open (0) or the time-out has passed (-1); the
  // callback becomes this object's.
  int openDevice(const std::shared_ptr<ble::Peripheral>& peripheral, std::weak_ptr<CommunicationCallBack> cb,
                 std::int64_t timeout);
  int openDevice(const std::string& identifier, std::weak_ptr<CommunicationCallBack> cbDelegate,
                 std::int64_t timeout);
  void closeDevice();
  // The link is open.
  bool isConnected() const;

  // ---- Commands ----
  void Request_GetKsn();
  void Request_GetExtKsn();
  void Request_GetRandom(int randomLength);
  void Request_VT();
  void Request_Exit();
  void Request_BatLevel();
  void Request_PrtState();
  void Request_ReTrans();
  void Request_GetCardNo(int timeout);
  void Request_GetTrackPlaintext(int timeout);
  void getTerminalType();
  void Request_ReNewVT(ByteView vendor, int vendorLen, ByteView terid, int teridLen);
  void Request_GetDes(int mode, int keyIndex, ByteView random, int randomLen, int time);
  void Request_GetPin(int mode, int keyIndex, ByteView cash, int cashLen, ByteView random, int randomLen,
                      ByteView panData, int pandDataLen, int time);
  void Request_GetMac(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen);
  void Request_CheckMac(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen);
  void Request_CheckMac2(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen,
                         ByteView mac, int maclen);
  void Request_CheckMacEx(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen,
                          ByteView mac, int maclen);
  void Get_Userinput(int mode, int timeout, int min, int max, int keyindex, ByteView random, int randomLen,
                     ByteView title, int titleLen);
  void Request_ReNewKey(int mode, ByteView PinKey, int PinKeyLen, ByteView MacKey, int MacKeyLen, ByteView DesKey,
                        int DesKeyLen);
  // Records the ExtCtrl mode (the first argument) for the card reply.
  void Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, int CtrlMode,
                              ByteView ParameterRandom, int ParameterRandomLen, ByteView cash, int cashLen,
                              ByteView appendData, int appendDataLen, int time);
  void Request_ConOper(int mode, ByteView ParameterRandom, int ParameterRandomLen, ByteView cash, int cashLen,
                       ByteView appendData, int appendDataLen, int time);
  void Request_ExtConOper(int mode, ByteView ParameterRandom, int ParameterRandomLen, ByteView cash, int cashLen,
                          ByteView appendData, int appendDataLen, int time);
  void Request_DataEnc(int keyIndex, int TimeOut, int Mode, ByteView ParameterRandom, int ParameterRandomLen,
                       ByteView data, int dataLen);
  void display(const std::string& text, int timer);
  void Request_PrtData(int package, int totalPackage, int count, ByteView data, int dataLen);
  void Request_ThroughOrders(int orders, int OrdersIndex, ByteView OrdersData, int OrdersLegth, int TimeOut);
  void UpdateTerminalParameters(int parameters, int pageNum, ByteView data, int dataLen, int time);
  void secondIssuance(int issuance, ByteView data, int dataLength, int time);
  // The EMV card command; records the EMV mode (the first argument).
  void stat_RezUzovar(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex,
                      const std::array<std::uint8_t, 4>& CtrlMode, ByteView ParameterRandom, int ParameterRandomLen,
                      ByteView cash, int cashLen, ByteView appendData, int appendDataLen, int time,
                      const Transactioninfo& Transactioninfo);
  // One terminal master key (index 0): 01 00 n, the n key bytes.
  void Request_ReNewTMK(ByteView MainKey, int MainKeyLen, int time);
  // The key count, then per key its index and its text's length, each as
  // two decimal digits, and the key text, all read as hex. With lists of
  // different counts the index list's count is used (a missing key is
  // empty).
  void Request_ReNewTMK2(const std::vector<int>& indexes, const std::vector<std::string>& MainKeys, int time);

  // ---- Printing (no Bluetooth reader of the application prints) ----
  // The receipt's lines in that many copies, as the audio readers print:
  // -1 for a line over 200 bytes, -1 and dataArrive -4 for more than 1500
  // bytes of text, else 0 (package 1 sent; the reader asks for the rest).
  int rmPrint2(const std::vector<std::string>& lines, int pCnt);
  int rmPrint3(const std::vector<std::string>& lines, int pCnt, int pakLen);
  void rmPrint(ByteView, int, int) {}
  std::vector<Bytes> printList() const;

  // ---- CA keys ----
  // Sends the next page of the CA-key download (pages 0 and 1).
  void publickeyRepair();
  // The download ended: didfinishICUpdate, and the download state cleared.
  void publickeyRepairFinished();

  // ---- Replies ----
  // Parses an accepted frame into the record and does what it asks;
  // answers the parse's result code. Every frame ends the reply timer; one
  // that says the reader waits for the card or the person times the
  // silence after it anew, as long as the command's (onTimeout when it
  // lasts).
  int ParseResult(ByteView buf, int bufLen, TavroResult& res);
  // The reply timer fired.
  void updateStatus(platform::Timer& timer);
  // Sends a command string: arms the reply timer and writes the frame.
  int mySendData(const std::string& command);

  // ---- Conversions and forwarding ----
  static Bytes HexToBin1(std::string_view hex);
  static std::string BinToHex2(ByteView buf, int off, int lenght);
  static std::string HexValue(ByteView buf, int Len);
  static void HexPrint(ByteView buf, int Len);
  static int GetEnPinData(ByteView buf, int bufLen, Bytes& pin);
  static void getEn23CiDao(ByteView buf, int bufLen, Bytes& cdbuf, int& cdbufLen, Bytes& pan, Bytes& rand,
                           int& randLen);
  void calldelegateksn(const std::string& ksn);
  void calldelegateksnAndVersion(const std::vector<std::string>& ksnAndVersion);
  // The 16 values of a decoded card: KSN, encrypted tracks, three track
  // lengths, random number, card number, PAN, expiry, holder name, MAC,
  // card type, card serial, EMV data, CVM data, the frame.
  void calldelegateICCompleted(const std::vector<std::string>& values);
  void calldelegateUser();
  // The reply buffer these read is never filled on this link: they answer
  // nothing.
  bool GetExtKsnRetData(std::span<std::uint8_t, 8> psam, std::span<std::uint8_t, 10> hardNo) const;
  std::string GetKsnRetData() const;
  void SetNullToRetData() {}

  // ---- Inspection ----
  const std::shared_ptr<ITBluetoothController>& link() const { return link_; }
  std::shared_ptr<platform::Timer> itTimer() const;
  std::shared_ptr<platform::Timer> searchTimer() const;
  int extCtrlMode() const;
  int emvMode() const;
  bool caKeyUpdate() const;

 private:
  // Sends a built command, or reports that it could not be built.
  void send(const std::optional<std::string>& command);
  void sendPrintPackage(int package);
  void applyEffects(const tavro::ReplyEffects& effects, const std::optional<int>& keyPageError);
  bool dropReplyTimer();
  void armSilenceTimer(const TavroResult& res);
  // The register's entry of the command, out of the state (it ends when
  // the caller lets it go).
  platform::Work takeWork();
  void silenceTimedOut(platform::Timer& timer);
  std::weak_ptr<TavroCommunicationManagerBase> weakSelf() { return weak_from_this(); }

  std::shared_ptr<ITBluetoothController> link_;
  std::shared_ptr<HandleData> myHandData_;

  mutable std::mutex mutex_;  // guards the fields below
  std::weak_ptr<CommunicationCallBack> communication_;
  std::shared_ptr<platform::Timer> itTimer_;
  std::shared_ptr<platform::Timer> ttimer_;
  int replySeconds_ = 0;  // the reply timer's seconds, of the command last sent
  int tavroLog1_ = 0;
  int deviceTag_ = -1;
  int extCtrlMode_ = 0;
  int emvMode_ = 0;
  bool caKeyUpdate_ = false;
  int pageCounter_ = 0;
  std::vector<Bytes> printList_;
  int copies_ = 0;
  // The register's entry of the command last sent (see above).
  platform::Work work_;
};
