// A simulator server for the EMV console's online-processing step: a TCP
// server on 127.0.0.1 that reads records (0x02, ten bytes, TLV objects,
// 0x03) and answers each with a chosen TLV in the same frame, ten 0x00
// bytes in the middle. A record whose data is no proper TLV (a test
// request like AA BB CC) ends at its first 0x03. It runs on a thread of its own and waits on the one
// clock, so that a late answer comes after virtual seconds in tests and
// real ones in the app host.
//
// Faults on cue: no answer, a late answer, an answer written in pieces,
// bytes after the frame, a slow reader that takes a few bytes per read, a
// connection closed early. It keeps every record it received.
//
// Its record reader and writer are its own: it shares no code with the
// console's link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/clock.h"

namespace sim {

class OnlineSimulator {
 public:
  using Bytes = std::vector<std::uint8_t>;

  static constexpr int kDefaultPort = 9999;
  static constexpr std::string_view kApprove = "8A023030";
  static constexpr std::string_view kDecline = "8A023035";

  // Port 0 takes a free port (read it with port() once started).
  explicit OnlineSimulator(int port = kDefaultPort);
  ~OnlineSimulator();  // stops
  OnlineSimulator(const OnlineSimulator&) = delete;
  OnlineSimulator& operator=(const OnlineSimulator&) = delete;

  // Listens and serves; false when the port cannot be had.
  bool start();
  // Closes every connection and the listener; joins the thread.
  void stop();
  bool isRunning() const;
  int port() const;

  // The answer: the TLV as hex text (kApprove unless told otherwise).
  // Takes effect at the next record, like every setting below.
  void setAnswerTlv(std::string hex);
  // Answers with these bytes as they are in place of the frame (an answer
  // that is no proper record); nothing: the frame again.
  void setRawAnswer(std::optional<Bytes> bytes);
  // Records are received and kept but never answered.
  void setNoAnswer(bool noAnswer);
  // The answer leaves this many seconds (of the clock) after its record came.
  void setAnswerDelay(platform::TimeInterval seconds);
  // The answer is written in pieces cut at these offsets (bytes from the
  // start of the frame; none: whole); the first piece leaves as an answer
  // does, each next one only when sendNextPiece() is called, so that a test
  // sees a piece taken before the next is sent.
  void setAnswerPiecesOnCue(std::vector<std::size_t> offsets);
  void sendNextPiece();
  // Bytes written right after the answer's frame, in the same write.
  void setTrailingBytes(Bytes bytes);
  // Reads at most this many bytes at a time (0: as many as came), through
  // a small receive buffer, so that a sender's writes are taken slowly.
  // Set it before start().
  void setBytesPerRead(std::size_t bytes);
  // Closes a connection once it has received this many bytes, unanswered
  // (0: as soon as it is accepted); nothing: never.
  void setCloseAfterBytes(std::optional<std::size_t> bytes);

  // Whole records received, frames included, in order.
  std::vector<Bytes> records() const;
  // Connections accepted, and those the client has not ended yet.
  std::size_t connectionsAccepted() const;
  std::size_t openConnections() const;
  std::size_t answersSent() const;

  // The frame the simulator writes around a TLV given as hex text.
  static Bytes frame(std::string_view tlvHex);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
