// The EMV console's link to a simulator server: a test host on TCP port
// 9999 that answers the reader's online-processing request in place of the
// payment host. The console opens the connection when a transaction
// starts, sends the request as a record, sends it again every 5 s (five
// times at most) until an answer comes, and hands the answer's TLV to the
// reader. Every step is written on top of the console's debug log.
//
// Record, both ways: 0x02, ten bytes (0x00 when sent), the TLV data, 0x03.
//
// Runs on the main thread: the streams are scheduled on the main run loop
// and the resend is a delayed call there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/work_in_progress.h"
#include "platform/net/tcp_stream.h"

// The TLV data of the record at the front of `hex` (the upper- or lower-case
// hex text of the bytes received so far), once the record is whole: 0x02,
// ten bytes, TLV objects whose lengths add up exactly (tags of one or more
// bytes, lengths in one byte or 0x81 to 0x84 and that many bytes), then
// 0x03. The first 0x03 that stands where a tag would is the end; bytes after
// it are not looked at. Nothing while the record is cut short or cannot be
// one.
std::optional<std::string> simulatorRecordPayload(std::string_view hex);
// Whether `hex` can never become a record however many bytes follow: it
// does not begin with 0x02, or an object holds a length form that no
// record has (0x80, or more than four length bytes) or a character that is
// no hex digit.
bool simulatorRecordIsBroken(std::string_view hex);

class SimulatorServerLink : public std::enable_shared_from_this<SimulatorServerLink>,
                            public net::StreamDelegate {
 public:
  // What the link needs of the console.
  struct Console {
    virtual ~Console() = default;
    // Puts `entry` on top of the debug log (above the log so far).
    virtual void prependToDebugLog(const std::string& entry) = 0;
    // The controller's online-processing result, as hex text.
    virtual void sendOnlineProcessResult(const std::string& hex) = 0;
  };

  static constexpr int kPort = 9999;
  static constexpr double kResendInterval = 5.0;
  static constexpr int kMaxResends = 5;
  static constexpr std::size_t kReadSize = 1024;
  // An answer collected beyond this many bytes without becoming a whole
  // record is no record: no online answer comes near it.
  static constexpr std::size_t kMaxAnswerBytes = 16 * 1024;

  // Made with std::make_shared (it is its streams' delegate).
  explicit SimulatorServerLink(std::weak_ptr<Console> console);
  ~SimulatorServerLink() override;
  SimulatorServerLink(const SimulatorServerLink&) = delete;
  SimulatorServerLink& operator=(const SimulatorServerLink&) = delete;

  // The server's port (tests use a free one).
  void setPort(int port) { port_ = port; }
  int port() const { return port_; }

  // Opens a new connection to the server at `address`, closing one still
  // open from an earlier transaction.
  void startStreamSocket(const std::string& address);
  // Sends the request (hex text) as one record and schedules a resend.
  void sendStreamData(const std::string& tlvHex);
  // The delayed resend.
  void performSelector_sendStreamData();
  void handleEvent(net::Stream& stream, net::StreamEvent event) override;

  // What every EMV transaction start does: cancel a pending resend, retry
  // count 0, flag cleared, result "".
  void beginTransaction();
  // The transaction-result and batch-data callbacks.
  void cancelResend();

  // The request the console sends (and the resends repeat).
  void setTempOnlineProcessTlv(std::string tlvHex) { tempOnlineProcessTlv_ = std::move(tlvHex); }
  const std::string& tempOnlineProcessTlv() const { return tempOnlineProcessTlv_; }
  const std::string& tempOnlineProcessResult() const { return tempOnlineProcessResult_; }
  int numberOfOnlineProcessRetry() const { return numberOfOnlineProcessRetry_; }
  bool isAlreadySentOnlineProcessResult() const { return isAlreadySentOnlineProcessResult_; }
  const std::shared_ptr<net::InputStream>& iStream() const { return iStream_; }
  const std::shared_ptr<net::OutputStream>& oStream() const { return oStream_; }
  // Record bytes waiting for the output stream to take them.
  std::size_t unsentBytes() const { return unsent_.size(); }

  // The names the log shows.
  static std::string streamStatusName(int status);
  static std::string streamEventName(unsigned event);

 private:
  void log(const std::string& entry);
  // Writes what the output stream takes of the unsent bytes.
  void writeUnsent();
  void dropUnsent();
  void collect(net::InputStream& stream);
  // An answer that is no record ends the online step: the entry says so,
  // the reader gets the online result without a host answer (the online
  // step failed; the card decides), and the pair closes.
  void endWithoutRecord(const std::string& why);

  std::weak_ptr<Console> console_;
  int port_ = kPort;
  std::shared_ptr<net::InputStream> iStream_;
  std::shared_ptr<net::OutputStream> oStream_;
  std::string tempOnlineProcessTlv_;
  std::string tempOnlineProcessResult_;
  int numberOfOnlineProcessRetry_ = 0;
  bool isAlreadySentOnlineProcessResult_ = false;
  std::vector<std::uint8_t> unsent_;
  // The request sent holds the wait for its answer in the register until
  // the answer (or what is no record) is handed to the console, the
  // stream fails or ends, or a new transaction begins; the wait for a
  // resend after a failure holds nothing.
  platform::Work answerWait_;
};
