// The transceiver of the terminal's commands: it gathers the parameters of
// a request, builds the request package (type, id, data length in packed
// BCD, data), and afterwards holds the response package and answers
// questions about it.
//
// A command fills and reads it on its own thread; the frame service stores
// the response into it on the receiving thread, under the service's lock
// and only while the command waits in its exchange.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class ArqTransceiver {
 public:
  static constexpr const char* TAG = "ArqTransceiver";
  static constexpr int kMaxData = 1024;             // request (and response) data
  static constexpr int kBufferSize = 4 + kMaxData;  // type, id, length, data
  static constexpr int kDefaultTimeOut = 3000;      // milliseconds

  ArqTransceiver();
  virtual ~ArqTransceiver();
  ArqTransceiver(const ArqTransceiver&) = delete;
  ArqTransceiver& operator=(const ArqTransceiver&) = delete;

  // ---- The request's parameters ----
  // The low 8 bits of the value.
  void write(int value);
  void appendParameter(std::uint8_t byte);
  // `count` bytes of packed BCD, the most significant digit first.
  void appendParameterDec2Bcd(std::int64_t value, int count);
  void appendParameter(const std::uint8_t* bytes, int length);
  const std::vector<std::uint8_t>& toByteArray() const { return bytes_; }

  // Milliseconds the exchange waits for the response; a negative value is
  // ignored, no argument restores 3,000.
  void setArqTimeOut(int milliseconds);
  void setArqTimeOut();
  int getArqTimeOut() const { return timeOut_; }

  // The request waits for the person at the terminal (a card, a key, the
  // PIN), said as `words` ("the terminal waits for its PIN"); the exchange
  // registers that wait instead of work under way. For the next exchange
  // only.
  void setPersonWait(std::string words);
  // The words set for the next exchange, taken ("" for none).
  std::string takePersonWait();

  void setReceiveFlag(bool received) { received_.store(received); }
  bool getReceiveFlag() const { return received_.load(); }

  // ---- The response (all answer "none" while the flag is clear) ----
  // The payload's length after the two-byte response code; 0 without one.
  int getFrameDataLen() const;
  // The response code as a signed 16-bit number (0x8301 is negative); -1
  // without a response.
  int getFrameRespond() const;
  // -3000 - nn for a response code 0x83nn, -5000 - nn for 0x50nn, else 0.
  int check83TypeRespond() const;
  int check50TypeRespond() const;
  // Copies `count` payload bytes from payload position `index`: the count,
  // -1 without a response, -2 when the destination is too small or the
  // bytes lie outside the payload.
  int getFrameData(std::uint8_t* destination, int destinationSize, int index, int count) const;

  std::uint8_t* getTransceiverBuffer() { return buffer_.data(); }
  int getCurrentCmdType() const { return currentType_; }
  int getCurrentCmdId() const { return currentId_; }

  // Finds the first whole, valid frame in the bytes (either header order)
  // and stores its package in the buffer: the package's length, or -1.
  int receiveframe(const std::uint8_t* bytes, int length);

  // The request package in the buffer, its length in `outLength`; none
  // when the parameters exceed 1,024 bytes. The parameters are used up
  // either way.
  virtual std::uint8_t* buildSendPackage(std::uint8_t type, std::uint8_t id, int* outLength) = 0;

  // ---- For the frame service ----
  // Where a search for a frame stopped.
  struct FrameSearch {
    int end = 0;       // the frame found ends before this byte
    int keepFrom = 0;  // none found: the first start byte whose frame may
                       // still complete with more bytes (else the length)
  };
  // The frame parser itself: the package of the first valid frame into
  // `package`; its length, or -1. Every start byte is tried in turn: a
  // frame that proves bad (headers, length, checksum or end byte) is given
  // up and the search resumes at the byte after its start byte. A frame
  // may declare at most `maxData` data bytes.
  static int parseFrame(const std::uint8_t* bytes, int length, std::vector<std::uint8_t>& package,
                        FrameSearch* search = nullptr, int maxData = kMaxData);
  // Takes the package as the response when it answers the current command,
  // holds as many data bytes as it declares, and no response is held yet;
  // then the receive flag is set.
  bool acceptResponse(const std::vector<std::uint8_t>& package);

 protected:
  // The data length held in buffer bytes 2 and 3.
  int packageDataLength() const;

  std::array<std::uint8_t, kBufferSize> buffer_{};
  std::atomic<bool> received_{false};
  mutable std::mutex personWaitMutex_;
  std::string personWait_;
  int timeOut_ = kDefaultTimeOut;
  std::vector<std::uint8_t> bytes_;
  int currentType_ = 0;
  int currentId_ = 0;
};

class ArqSimpleTransceiver : public ArqTransceiver {
 public:
  static constexpr const char* TAG = "ArqSimpleTransceiver";
  std::uint8_t* buildSendPackage(std::uint8_t type, std::uint8_t id, int* outLength) override;
};
