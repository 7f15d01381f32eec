// vcom: the one object through which the application drives the Tavro
// audio-jack readers. It sets up the audio session, follows the headset,
// holds the link's modes, turns each command into samples in the coding of
// its send mode and plays it, arms the command's timer, captures and
// demodulates the reply, parses it and reports to its one listener.
//
// Modes: send mode 0 (default coding) or 1 (FSK with frame MAC), receive
// mode 0 or 1, the 4k switch (the 4k coding both ways whatever the modes
// say), and the communication mode (0: FSK sending, default receiving; 1
// or 2: the 4k coding; 3: FSK both ways), which also selects EMV reply
// layouts and, in mode 2, some failure reports.
//
// Threads: commands, mode changes and the route run on the main thread,
// and so does the command timer (a command sent from another thread arms
// it on the main run loop). The queue is started on vcom's send thread,
// which also sends the print packages after the first and the CA-key pages
// after the first. Replies are demodulated and parsed on the recorder's
// thread; the dedicated reports are posted to the main thread. The link
// state is guarded, and no lock is held while a queue, the listener or the
// session is called.
//
// The register of work in progress: from a command sent until its answer
// or its time-out vcom holds work under way ("the Tavro reader's
// controller waits for its reader's answer"); a card command the reader
// took (its answer 0x80 or 0x84, or the card-number read, which it takes
// without a word) is a wait for the person instead, said as what the
// command asked of the reader ("the Tavro 17 waits for a card and the PIN
// on its keypad"), until the reader answers, its time passes, the capture
// stops (the application stopped listening) or the reader is pulled out.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/value_fwd.h"
#include "platform/foundation/work_in_progress.h"
#include "readers/second_vendor/audio/aq_player.h"
#include "readers/second_vendor/audio/aq_recorder.h"
#include "readers/second_vendor/audio/dozuzuz_state_changed_listener.h"
#include "readers/second_vendor/audio/tavro_commands.h"
#include "readers/second_vendor/audio/tavro_demodulators.h"
#include "readers/second_vendor/audio/tavro_modem.h"
#include "readers/second_vendor/audio/tavro_reply.h"
#include "readers/second_vendor/audio/transactioninfo.h"

namespace platform {
class Timer;
}

namespace audio {
class AudioSession;
}

class vcom : public AQRecorderOwner, public std::enable_shared_from_this<vcom> {
 public:
  // The one instance, made on first use: the audio session initialised
  // with the play-and-record category and activated.
  static std::shared_ptr<vcom> getInstance();
  vcom();
  ~vcom() override;
  vcom(const vcom&) = delete;
  vcom& operator=(const vcom&) = delete;

  // ---- Session and headset ----
  // Listens to route changes and tells the listener whether a headset is in.
  void open();
  // Stops capture and route-change listening; deactivates the session.
  void close();
  // 1 when the current route's name contains "HeadsetInOut".
  int hasHeadset() const;
  void MicIn();
  void MicOut();

  void setEventListener(std::weak_ptr<DOzuzuzStateChangedListener> listener);
  std::shared_ptr<DOzuzuzStateChangedListener> eventListener() const;
  // Debug lines on the console (never card data), and the last MAC in
  // the documents' "mac.plist".
  void setDebug(int debug);
  bool debugging() const;
  static std::string GetSDKVerson();

  // ---- Modes ----
  void setMode(int mode, int recvMode);
  int getSendMode() const;
  int getRecvMode() const;
  // On also sets both modes to 0.
  void setF2F4k(bool on);
  bool isF2F4k() const;
  void setCommmunicatinMode(long long mode);
  long long getCommunicationMode() const;
  // Accepted and ignored.
  void setMac(bool on);

  // ---- Capture and playback ----
  // Without a headset: onError -2 "耳机未插入" and no capture.
  void StartRec();
  void StopRec();
  void stopRecord();
  void stopPlayQueue();
  void pausePlayQueue();
  // Gives up the command waiting for its answer: its timer goes, playback
  // and capture stop, and nothing is reported for it.
  void abandonCommand();
  // Sends one command string: 0, or -1 when it was not sent (no headset:
  // dataArrive -2 unless in communication mode 2, and onError -2; a command
  // that does not fit the work area or the coding's buffer, or that is
  // shorter than its header: dataArrive -1).
  int playCmd(const std::string& command);
  // Plays the given samples as they are.
  void playVocBuf(std::span<const std::int16_t> buf, int Len);

  // ---- Commands (the layouts are TavroCommandStrings'); each answers
  // playCmd's result ----
  int Request_GetKsn();
  int f2f_getksn();
  int Request_GetRandom(int randomLength);
  int startDetector(int mode, tavro::ByteView random, int randomLen, tavro::ByteView data, int datalen, int time);
  int f2f_getMiWenCiKa(int mode, int tiemout, int randLen, tavro::ByteView rand, int fjLen, tavro::ByteView fjData);
  int Request_DataEnc(int keyIndex, int TimeOut, int Mode, tavro::ByteView ParameterRandom, int ParameterRandomLen,
                      tavro::ByteView data, int dataLen);
  int Request_GetPin(int mode, int keyIndex, tavro::ByteView cash, int cashLen, tavro::ByteView random,
                     int randomLen, tavro::ByteView panData, int pandDataLen, int time);
  int Request_GetMac(int mode, int keyIndex, tavro::ByteView random, int randomLen, tavro::ByteView data,
                     int dataLen);
  int Request_CheckMac(int mode, int keyIndex, tavro::ByteView random, int randomLen, tavro::ByteView data,
                       int dataLen);
  int Request_CheckMac2(int mode, int keyIndex, tavro::ByteView random, int randomLen, tavro::ByteView data,
                        int dataLen, tavro::ByteView mac, int maclen);
  int Request_CheckMacEx(int mode, int keyIndex, tavro::ByteView random, int randomLen, tavro::ByteView data,
                         int dataLen, tavro::ByteView mac, int maclen);
  int Request_GetDes(int mode, int keyIndex, tavro::ByteView random, int randomLen, int time);
  int Request_ConOper(int mode, tavro::ByteView ParameterRandom, int ParameterRandomLen, tavro::ByteView cash,
                      int cashLen, tavro::ByteView appendData, int appendDataLen, int time);
  int Request_ReNewKey(int mode, tavro::ByteView PinKey, int PinKeyLen, tavro::ByteView MacKey, int MacKeyLen,
                       tavro::ByteView DesKey, int DesKeyLen);
  int Request_ReNewVT(tavro::ByteView vendor, int vendorLen, tavro::ByteView terid, int teridLen);
  int Request_VT();
  int Request_GetExtKsn();
  int Get_Userinput(int mode, int timeout, int min, int max, int keyindex, tavro::ByteView random, int randomLen,
                    tavro::ByteView title, int titleLen);
  int Request_ExtConOper(int mode, tavro::ByteView ParameterRandom, int ParameterRandomLen, tavro::ByteView cash,
                         int cashLen, tavro::ByteView appendData, int appendDataLen, int time);
  int Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, int CtrlMode,
                             tavro::ByteView ParameterRandom, int ParameterRandomLen, tavro::ByteView cash,
                             int cashLen, tavro::ByteView appendData, int appendDataLen, int time);
  int stat_RezUzovar(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex,
                     const std::array<std::uint8_t, 4>& CtrlMode, tavro::ByteView ParameterRandom,
                     int ParameterRandomLen, tavro::ByteView cash, int cashLen, tavro::ByteView appendData,
                     int appendDataLen, int time, const Transactioninfo& transactioninfo);
  int Request_ThroughOrders(int orders, int OrdersIndex, tavro::ByteView OrdersData, int OrdersLegth, int TimeOut);
  int Request_GetCardNo(int timeout);
  int Request_GetTrackPlaintext(int timeout);
  int Request_Exit();
  int Request_BatLevel();
  int Request_ReTrans();
  int getTerminalType();
  int UpdateTerminalParameters(int parameters, int pageNum, tavro::ByteView data, int dataLen, int time);
  int secondIssuance(int issuance, tavro::ByteView data, int dataLength, int time);
  int Request_PrtState();
  int Request_PrtData(int package, int totalPackage, int count, tavro::ByteView data, int dataLen);
  int cashboxControl(int timeout);
  // Shows the text on the reader for `timer` seconds.
  int display(const std::string& text, int timer);

  // ---- Printing ----
  // Prints the lines in `pCnt` copies: each line in GB 18030 becomes an
  // entry (a format byte from the low nibbles of its first two bytes, the
  // length of the rest, the rest); entries are packed into packages that
  // close beyond 200 bytes; package 1 is sent, the reader asks for the
  // others. -1 for a line over 200 bytes or text that is not UTF-8; -1 and
  // dataArrive -4 for more than 1500 bytes of text; -1 when package 1 could
  // not be sent; else 0.
  int rmPrint2(const std::vector<std::string>& lines, int pCnt);
  // The same; the package length is not used.
  int rmPrint3(const std::vector<std::string>& lines, int pCnt, int pakLen);
  // The packages of the last print.
  std::vector<tavro::Bytes> printList() const;

  // ---- CA keys ----
  // Sends the next page of the CA-key download (pages 0 and 1).
  void publickeyRepair();

  // ---- Volume: the application music player's, 0 to 100 ----
  void setVloumn(int volume);
  int getVloumn() const;

  // ---- Replies ----
  // Parses an accepted reply frame into `res` and does what it asks
  // (listener reports, capture, the next package or page); answers the
  // parse's result code.
  int ParseResult(tavro::ByteView buf, int bufLen, TavroResult& res);
  // The PSAM number (8 bytes at frame offset 9) and the hardware serial
  // number (10 bytes at offset 17) of the last reply; nothing is copied (and
  // the answer is false) when that frame is shorter.
  bool GetExtKsnRetData(std::span<std::uint8_t, 8> psam, std::span<std::uint8_t, 10> hardNo) const;
  // Hex text of the last reply.
  std::string GetKsnRetData() const;
  // Zeroes the first 32 bytes of the last reply.
  void SetNullToRetData();
  tavro::Bytes retdata() const;
  int retdatalen() const;
  // The data of a reply frame of 9 bytes or more (as far as it is there);
  // answers its count, 0 for a shorter frame.
  static int GetEnPinData(tavro::ByteView buf, int bufLen, tavro::Bytes& pin);
  // A reply's data, the 8 bytes after it and, when the frame is longer than
  // the data and 18 bytes, the random number after those (its length byte
  // first); what the frame does not hold stays out.
  static void getEn23CiDao(tavro::ByteView buf, int bufLen, tavro::Bytes& cdbuf, int& cdbufLen, tavro::Bytes& pan,
                           tavro::Bytes& rand, int& randLen);
  static std::string HexValue(tavro::ByteView buf, int Len);
  static void HexPrint(tavro::ByteView buf, int Len);

  // The command timer now armed, if any.
  std::shared_ptr<platform::Timer> itTimer() const;
  // The samples of the command last played.
  AQPlayer::Samples mbuf() const;

  // ---- Receive path: a captured buffer (the recorder's thread) ----
  void receive(std::span<const std::int16_t> samples) override;

 private:
  struct LinkState {
    int debug = 0;
    bool headset = false;
    int routeChanges = 0;
    bool interrupted = false;
    bool fourK = false;
    long long communicationMode = 0;
    bool getKsnFlag = false;
    int commandTimeout = 0;  // seconds, of the command last sent
    int controlMode = 0;
    int extCtrlMode = 0;
    int emvMode = 0;
    int randomLength = 0;
    std::optional<std::array<std::uint8_t, 4>> expectedMac;
    bool caKeyUpdate = false;
    int pageCounter = 0;
    std::vector<tavro::Bytes> printList;
    int copies = 0;
    std::shared_ptr<platform::Timer> timer;
    tavro::Bytes retdata;
    AQPlayer::Samples mbuf;
    // What the reader waits for once it took the command last sent ("a
    // card"), and whether it waits for that from the start.
    std::string personWait;
    bool personFromStart = false;
    // The reader as it said what it is (the extended key serial number's
    // hardware serial), for the words of a wait.
    std::string readerName = "the reader";
    // The register's entry of the command last sent (see above).
    platform::Work work;
  };

  // A headset is in the jack now.
  bool headsetIn() const;
  void initAudioSession();
  void routeChanged(std::int32_t reason);
  // Sends a built command, or reports it could not be built.
  int send(const std::optional<std::string>& command);
  void notSent();
  void commandTimedOut(platform::Timer& timer);
  // The reader took the command and waits: its silence is timed anew
  // (onTimeout when it lasts), unless a newer command has a timer.
  void armSilenceTimer(const TavroResult& res);
  void silenceTimedOut(platform::Timer& timer);
  // Drops the command timer; answers whether one was armed.
  bool invalidateTimer();
  // The register's entry of the command, out of the state (it ends when
  // the caller lets it go).
  platform::Work takeWork();
  // What the reader waits for with the command (class and sub-command),
  // and whether from the start; "" for a command answered at once.
  static std::pair<std::string, bool> personWaitOf(std::string_view command);
  void handleFrame(const tavro::Bytes& frame, tavro::Coding coding);
  void applyEffects(const tavro::ReplyEffects& effects);
  void sendPrintPackage(int package);
  void storeMac(const std::string& macHex);
  // Runs the call with the listener on the main thread, later.
  void onMain(std::function<void(DOzuzuzStateChangedListener&)> call);
  tavro::Modulator& modulator(tavro::Coding coding);
  tavro::Coding sendCoding() const;

  // The session this object set up (kept for its listener's removal).
  const std::shared_ptr<audio::AudioSession> session_;
  mutable std::mutex mutex_;  // guards state_
  LinkState state_;
  mutable std::mutex listenerMutex_;
  std::weak_ptr<DOzuzuzStateChangedListener> listener_;
  std::mutex modemMutex_;  // the modulators, shared by the sending threads
  tavro::Modulator defaultModulator_{tavro::Coding::Default};
  tavro::Modulator fourKModulator_{tavro::Coding::FourK};
  tavro::Modulator fskModulator_{tavro::Coding::Fsk};
  std::mutex receiveMutex_;  // the demodulators, one capture at a time
  tavro::DefaultDemodulator defaultDemodulator_;
  tavro::FourKDemodulator fourKDemodulator_;
  tavro::FskDemodulator fskDemodulator_;
  // The register's entry of a reply coming in on the line while capture
  // runs, until it has been handled (guarded by receiveMutex_).
  platform::Work replyComingIn_;
  // Last: gone first, so that no queue callback outlives what it uses.
  std::unique_ptr<AQPlayer> player_;
  std::unique_ptr<AQRecorder> recorder_;
};
