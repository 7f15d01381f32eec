// The classic Bluetooth accessory transport of the first vendor's link
// layer. It stands without connecting: scanning, polling, connecting and
// the accessory session's stream work do nothing, so the controller never
// reports itself connected and the hub never sends over it. What it does
// define: its outgoing frame wrapper (into the session object's write
// buffer), its incoming unwrapper, its error and opened-session reports,
// and a name test.
//
// Outgoing frame around N payload bytes:
//   95 19 (N + 8) 1B 12 82 N payload check
// lengths modulo 256, check = (F5 - sum of the payload - 2N) mod 256. A
// payload longer than 247 bytes does not fit the one-byte frame length and
// is not sent (the hub hands over at most 100 bytes at a time).
// Incoming block: the payload is bytes 8 to the last but one; a block
// shorter than 10 bytes is error 2.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"

// What the classic controller reports to the hub. Every method is
// required; the controller sends only onBTv2OpenedSession, onBTv2Error and
// onBTv2DataReceived.
class GA_GenericBTv2ControllerDelegate {
 public:
  virtual ~GA_GenericBTv2ControllerDelegate() = default;
  virtual void onBTv2DeviceDetected() = 0;
  virtual void onBTv2OpenedSession() = 0;
  virtual void onBTv2ScanTimeout(const platform::Value& names, const platform::Value& foundDevices) = 0;
  virtual void onBTv2DeviceDisconnected() = 0;
  virtual void onBTv2DataReceived(const platform::bytes::Bytes& data) = 0;
  virtual void onBTv2Error(int code) = 0;
  virtual void onBTv2DeviceListRefresh(const platform::Value& names, const platform::Value& foundDevices) = 0;
};

class GA_GenericBTv2Controller : public std::enable_shared_from_this<GA_GenericBTv2Controller> {
 public:
  using Bytes = platform::bytes::Bytes;

  static std::shared_ptr<GA_GenericBTv2Controller> sharedInstance();
  static std::shared_ptr<GA_GenericBTv2Controller> existingInstance();
  // Drops the shared instance (stopped, its lists released).
  static void releaseSharedController();
  GA_GenericBTv2Controller() = default;
  ~GA_GenericBTv2Controller();
  GA_GenericBTv2Controller(const GA_GenericBTv2Controller&) = delete;
  GA_GenericBTv2Controller& operator=(const GA_GenericBTv2Controller&) = delete;

  // They do nothing: no accessory is ever discovered or connected.
  void addObserver_BTv2() {}
  void removeObserver_BTv2() {}
  void scanBTv2Device(const std::vector<std::string>& /*names*/,
                      const std::vector<std::string>& /*protocolStringArray*/, int /*pollingTimeout*/) {}
  void handlePollingDetectTimeout_BTv2() {}
  void pollingDetect_BTv2() {}
  void connectBTv2Device(const std::string& /*accessory*/) {}
  void scanAndConnectFirstMatch(const std::vector<std::string>& /*names*/,
                                const std::vector<std::string>& /*protocolStringArray*/,
                                int /*pollingTimeout*/) {}
  void accessoryDidConnect(const platform::Value& /*notification*/) {}
  void accessoryDidDisconnect(const platform::Value& /*notification*/) {}

  // Cancels this object's pending polling steps on the calling thread's
  // run loop.
  void stopPollingDetect_BTv2();
  // Schedules the polling time-out after pollingDetectTimeout seconds and a
  // poll after 1 s on the calling thread's run loop.
  void startPollingDetect_BTv2();
  // Stops polling, empties both lists, polling time-out back to 1, closed.
  void stopBTv2ConnectionAndReleaseResource();
  // Marks the session open and reports it (meant to follow an opened
  // session, which never happens here).
  void performSelector_onBTv2OpenedSession();
  // Cancels a pending opened-session report; 0 marks the session closed;
  // the code goes to the hub.
  void onBTv2Error(int code);
  // Unwraps a raw block: error 2 below 10 bytes; client codes 5, 7 and 13
  // get the payload, the others' data is dropped.
  void onRawBTv2DataReceived(const Bytes& data);
  // Wraps the payload in the outgoing frame and hands it to the session
  // object's writeData.
  void sendBTv2Data(const Bytes& data);
  // The outgoing frame of a payload; nothing over 247 bytes.
  static std::optional<Bytes> wrapBTv2Frame(const Bytes& payload);
  static Bytes hexStringToBytes(std::string_view text);
  // Whether the name contains one of the target names, case ignored.
  bool isAccessoryNameValid(std::string_view name) const;

  // ---- Properties ----
  std::shared_ptr<GA_GenericBTv2ControllerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<GA_GenericBTv2ControllerDelegate> delegate);
  bool isConnectedBTv2Device() const { return isConnectedBTv2Device_.load(); }
  int objClientCode() const { return objClientCode_.load(); }
  void setObjClientCode(int code) { objClientCode_.store(code); }
  std::vector<std::string> targetDeviceNameArray() const;
  void setTargetDeviceNameArray(std::vector<std::string> names);
  std::vector<std::string> targetProtocolStringArray() const;
  void setTargetProtocolStringArray(std::vector<std::string> protocols);
  int pollingDetectTimeout() const { return pollingDetectTimeout_.load(); }
  void setPollingDetectTimeout(int seconds) { pollingDetectTimeout_.store(seconds); }

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<GA_GenericBTv2ControllerDelegate> delegate_;
  std::vector<std::string> targetDeviceNameArray_;
  std::vector<std::string> targetProtocolStringArray_;
  std::atomic<bool> isConnectedBTv2Device_{false};
  std::atomic<int> objClientCode_{5};
  std::atomic<int> pollingDetectTimeout_{1};
};

// Its delegate protocol declares nothing.
class GA_EADSessionControllerDelegate {
 public:
  virtual ~GA_EADSessionControllerDelegate() = default;
};

// The accessory session's buffers. No session is ever opened: what is
// written stays in the write buffer.
class GA_EADSessionController {
 public:
  using Bytes = platform::bytes::Bytes;

  // Stream events.
  static constexpr int kStreamEventHasBytesAvailable = 2;
  static constexpr int kStreamEventHasSpaceAvailable = 4;

  static std::shared_ptr<GA_EADSessionController> sharedController();
  static void releaseSharedController();
  ~GA_EADSessionController() { closeSession(); }

  // The stream work of an open session: nothing here.
  void _writeData() {}
  void _readData() {}
  // No session is opened: false.
  bool openSession() { return false; }
  // Releases both buffers.
  void closeSession();
  // Appends to the write buffer (made on the first write).
  void writeData(const Bytes& data);
  // Takes the first `count` bytes of the read buffer; nothing when fewer
  // are there.
  std::optional<Bytes> readData(std::size_t count);
  std::size_t readBytesAvailable() const;
  // A stream event: space available writes, bytes available reads, other
  // events nothing.
  void stream(int handleEvent);

  std::shared_ptr<GA_EADSessionControllerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<GA_EADSessionControllerDelegate> delegate);
  std::string protocolString() const;
  void setProtocolString(std::string protocol);

  // ---- For tests ----
  // The bytes written so far; nothing before the first write.
  std::optional<Bytes> writtenData() const;
  // Bytes as if the accessory had sent them.
  void appendReadData(const Bytes& data);

 private:
  mutable std::mutex mutex_;
  std::string protocolString_;
  std::optional<Bytes> writeData_;
  std::optional<Bytes> readData_;
  std::weak_ptr<GA_EADSessionControllerDelegate> delegate_;
};
