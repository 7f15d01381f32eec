// What the Tavro library tests share: a listener that keeps what vcom tells
// it, and a simulated reader in the jack with vcom listening.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "readers/second_vendor/audio/vcom.h"
#include "tests/sim/second_vendor/tavro_audio_reader.h"
#include "tests/support/orin_test.h"

namespace tavro_test {

// Hex text written with spaces, without them.
inline std::string compactHex(std::string_view spaced) {
  // Only spaces are dropped; a tab or line break would stay in the text.
  std::string out;
  for (char c : spaced) {
    if (c != ' ') out += c;
  }
  return out;
}

// Lets a test group the bytes of a frame by field: "02 C1 C2  03 E1" and "02C1C203E1" give the
// same bytes.
inline tavro::Bytes hx(std::string_view spaced) { return tavro::hexToBytes(compactHex(spaced)); }

// An 'm' frame: class, sub-command, status, data and check byte.
inline tavro::Bytes replyFrame(unsigned commandClass, unsigned sub, unsigned status, const tavro::Bytes& data) {
  // The first length counts class, sub-command, status and data length (6 bytes) plus the data,
  // but not the marker, itself or the check byte. Two data bytes give 00 08 and a frame of 12
  // bytes. Both lengths are 16-bit, so the data must not exceed 65529 bytes.
  tavro::Bytes frame = {0x6D,
                        static_cast<std::uint8_t>((6 + data.size()) >> 8),
                        static_cast<std::uint8_t>(6 + data.size()),
                        static_cast<std::uint8_t>(commandClass >> 8),
                        static_cast<std::uint8_t>(commandClass),
                        static_cast<std::uint8_t>(sub),
                        static_cast<std::uint8_t>(status),
                        static_cast<std::uint8_t>(data.size() >> 8),
                        static_cast<std::uint8_t>(data.size())};
  for (std::uint8_t b : data) frame.push_back(b);
  // The XOR runs over the marker, header and data before the check byte is appended, so the XOR of
  // a complete frame is 0.
  std::uint8_t check = 0;
  for (std::uint8_t b : frame) check ^= b;
  frame.push_back(check);
  return frame;
}

// A byte field of the record as hex.
template <std::size_t N>
std::string fieldHex(const std::uint8_t (&bytes)[N], int length) {
  // The record's lengths are signed and come from the code under test, so they are limited to 0..N
  // before the view is made: -1 gives an empty string, and a length beyond N gives N bytes instead
  // of a read past the array.
  return tavro::bytesToHex(tavro::ByteView(bytes, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(N)))));
}

// Keeps every call as a line of text ("dataArrive 0 status=10"), and the
// records of dataArrive.
class RecordingListener : public DOzuzuzStateChangedListener {
 public:
  // Returns a copy made under the lock, so a test can walk through it while further calls are
  // being recorded.
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<TavroResult> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }
  // Both lists are emptied under one lock, so no record outlives its line.
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    records_.clear();
  }
  // Compares whole lines, arguments included. It must not take the lock itself: events() does, and
  // the mutex is not recursive.
  bool saw(const std::string& event) const {
    auto e = events();
    return std::find(e.begin(), e.end(), event) != e.end();
  }

  void onDevicePlugged() override { add("onDevicePlugged"); }
  void onDeviceUnPlugged() override { add("onDeviceUnPlugged"); }
  void onWaitingForDevice() override { add("onWaitingForDevice"); }
  void onNoDeviceDetected() override { add("onNoDeviceDetected"); }
  void onWaitingForCardSwipe() override { add("onWaitingForCardSwipe"); }
  void onWaitingForCardSwipeForVemsa() override { add("onWaitingForCardSwipeForVemsa"); }
  void secondReturnDataFromVemsa() override { add("secondReturnDataFromVemsa"); }
  void onCardSwipeDetected() override { add("onCardSwipeDetected"); }
  void onDecodingStart() override { add("onDecodingStart"); }
  void onICcardInput() override { add("onICcardInput"); }
  void onError(int code, const std::string& message) override {
    add("onError " + std::to_string(code) + " " + message);
  }
  void onDeviceReady() override { add("onDeviceReady"); }
  void onInterrupted() override { add("onInterrupted"); }
  void onTimeout() override { add("onTimeout"); }
  void onGetKsnCompleted(const std::string& ksn) override { add("onGetKsnCompleted " + ksn); }
  void onGetKsnAndVersionCompleted(const std::vector<std::string>& list) override {
    // The size is checked before indexing; a list of any other length is recorded as "?" instead
    // of being read out of bounds.
    add("onGetKsnAndVersionCompleted " + (list.size() == 2 ? list[0] + " " + list[1] : "?"));
  }
  void onDecodeCompleted(const std::string& formatID, const std::string& ksn, const std::string& tracks, int t1,
                         int t2, int t3, const std::string& random, const std::string& cardNumber,
                         const std::string& pan, const std::string& expiry, const std::string&,
                         const std::string& mac, const std::string&, int cardType, const std::string&,
                         const std::string&, const std::string&) override {
    // The parameters left unnamed above do not appear in the line, so a test cannot see them here.
    // Tests that compare whole lines depend on this exact wording.
    add("onDecodeCompleted " + formatID + " ksn=" + ksn + " tracks=" + tracks + " lengths=" + std::to_string(t1) +
        "," + std::to_string(t2) + "," + std::to_string(t3) + " random=" + random + " card=" + cardNumber +
        " pan=" + pan + " expiry=" + expiry + " mac=" + mac + " type=" + std::to_string(cardType));
  }
  void onDecodeDrror(int code) override { add("onDecodeDrror " + std::to_string(code)); }
  void dataArrive(const TavroResult* result, int status) override {
    // Appends directly instead of through add(), which would lock the same mutex again and hang.
    // The record and its line go in under one lock, so the two lists stay in step.
    std::lock_guard lock(mutex_);
    if (result) {
      records_.push_back(*result);
      events_.push_back("dataArrive " + std::to_string(status) + " status=" + std::to_string(result->status));
    } else {
      // Without a result only a line is added, so there can be more dataArrive lines than records.
      events_.push_back("dataArrive " + std::to_string(status));
    }
  }
  void onMicInOut(int inout) override { add("onMicInOut " + std::to_string(inout)); }
  void EmvOperationWaitiing() override { add("EmvOperationWaitiing"); }
  void onDeviceKind(int kind) override { add("onDeviceKind " + std::to_string(kind)); }
  void onLoadParam(const std::string& param) override { add("onLoadParam " + param); }
  void onICResponse(int result, const std::string& script, const std::string& data) override {
    add("onICResponse " + std::to_string(result) + " " + script + " " + data);
  }
  void didfinishICUpdate() override { add("didfinishICUpdate"); }
  // Says that didfinishICUpdate above is implemented here, so it has to change together with it.
  bool respondsToDidfinishICUpdate() const override { return true; }

 private:
  // Every callback except dataArrive ends here; the lock keeps the log whole if calls come from
  // another thread than the test's.
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<TavroResult> records_;
};

// The reader's answer as the phone captures it: silence, the answer's
// signal sampled at `rate`, silence.
inline std::vector<std::int16_t> capturedAnswer(const tavro::Bytes& bytes, sim::TavroCoding coding, double rate,
                                                const sim::TavroReplyOptions& options = {}, double silence = 0.1) {
  sim::TavroReplySignal signal(bytes, coding, silence, options);
  // end() is in seconds and already contains the leading silence, so only the trailing one is
  // added. An end at 0.5 s with 0.1 s of silence at 8000 samples a second gives 4800 samples.
  const auto count = static_cast<std::size_t>((signal.end() + silence) * rate);
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // There is no clamping, so the options must keep the signal within the 16-bit range.
    samples[i] = static_cast<std::int16_t>(std::lround(signal.at(static_cast<double>(i) / rate)));
  }
  return samples;
}

// Feeds the samples in buffers of `buffer` samples; answers the frames
// handed over.
template <class Demodulator>
std::vector<tavro::Bytes> demodulate(Demodulator& demodulator, const std::vector<std::int16_t>& samples,
                                     std::size_t buffer) {
  // The demodulator belongs to the caller and keeps its state between calls, so one instance can
  // hear several captures in a row.
  std::vector<tavro::Bytes> frames;
  for (std::size_t at = 0; at < samples.size(); at += buffer) {
    // The last buffer may be shorter: 5000 samples in buffers of 1600 are fed as three full ones
    // and one of 200. The buffer size must not be 0, or the loop would never advance.
    const std::size_t n = std::min(buffer, samples.size() - at);
    if (auto frame = demodulator.feed(std::span<const std::int16_t>(samples.data() + at, n))) {
      frames.push_back(*frame);
    }
  }
  return frames;
}

// vcom with a listener, and a simulated reader of the model in the jack.
class VcomTest : public OrinTest {
 protected:
  // Tests call this first; reader and api are null until then.
  void plug(const std::string& model, bool fskReplies = false) {
    sim::TavroAudioReader::Link link;
    link.model = model;
    link.fskReplies = fskReplies;
    reader = std::make_shared<sim::TavroAudioReader>(link);
    reader->plugIn();
    api = vcom::getInstance();
    // The listener is set before open(), so that whatever opening reports already goes to it.
    api->setEventListener(listener);
    api->open();
    // Pending work runs to its end before the log is cleared; otherwise late events from plugging
    // in would show up among the test's own.
    env.runUntilIdle();
    listener->clear();
  }

  // The test framework builds a new fixture for each test, so each one starts with an empty log.
  std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
  std::shared_ptr<sim::TavroAudioReader> reader;
  std::shared_ptr<vcom> api;
};

}  // namespace tavro_test
