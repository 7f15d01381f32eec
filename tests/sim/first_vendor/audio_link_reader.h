// A first-vendor reader on the simulated headset jack. It hears the phone's
// frames (and tones) on the headphone output with its own modem, hands each
// frame to its firmware (a handler, or a subclass's onFrame) and answers on
// the microphone line at its reply bit rate. Faults on cue: no, late or
// truncated replies, a flipped bit, a silence in the reply, noise at a
// signal-to-noise ratio, a drifting clock, being pulled out mid-reply.
//
// The hub, swiper and EMV-reader simulations build on it: override onFrame
// and onTone, answer with answer(), or set a handler.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "platform/audio/audio_session.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/work_in_progress.h"
#include "tests/sim/first_vendor/phone_signal_listener.h"
#include "tests/sim/first_vendor/reader_transmitter.h"

namespace sim {

class AudioLinkReader : public audio::JackDevice, public std::enable_shared_from_this<AudioLinkReader> {
 public:
  enum class Channel { Left, Right };

  struct Link {
    double listenBitRate = 4000;  // the phone's output bit rate (11025: symbols)
    Channel listenChannel = Channel::Left;
    double replyBitRate = 2000;   // 2000, 4000 or 7350
    int preambleBits = 64;
    int trailerBits = 6;
    double level = 0.5;           // of full scale
    double replyDelay = 0.02;     // seconds from the end of a frame to the answer
    double frameGap = 0;          // seconds of silence between two answers in a row
  };

  struct Faults {
    bool silent = false;          // frames get no answer
    double extraDelay = 0;        // answers come this much later
    int truncateAfterBytes = -1;  // answers stop after this many bytes
    int flipBit = -1;             // this data bit of an answer is inverted
    int gapAfterBit = -1;         // after this data bit the line is silent ...
    double gapBits = 8;           // ... for this many bit periods (over 6 ends the reply early)
    std::optional<double> snrDb{};  // white noise on the line at this ratio to the answers' level
    std::uint32_t noiseSeed = 1;
    double drift = 0;             // the reader's clock runs fast (+0.02) or slow (-0.02)
    int unplugAfterBytes = -1;    // the reader is pulled out when this many answer bytes are out
  };

  using Handler = std::function<std::optional<platform::bytes::Bytes>(const platform::bytes::Bytes& frame)>;

  AudioLinkReader();
  explicit AudioLinkReader(Link link);
  ~AudioLinkReader() override;

  void setHandler(Handler handler);
  void setFaults(const Faults& faults);
  Faults faults() const;
  const Link& link() const { return link_; }

  // ---- The firmware (on the audio thread) ----
  // A frame heard (its bytes after the marker): by default the handler's
  // answer, if any, is sent.
  virtual void onFrame(const platform::bytes::Bytes& frame);
  virtual void onTone(double /*frequency*/, double /*seconds*/) {}
  // Sends an answer (any thread): after the reply delay, or after the
  // answer still being sent. An answer to a person's act is held in the
  // register until its last sample is out (persons_act.h).
  void answer(const platform::bytes::Bytes& bytes);

  // ---- The jack ----
  void plugIn();
  // Pulled out: the answers not yet out are lost.
  void unplug();

  // ---- For tests (any thread) ----
  std::vector<platform::bytes::Bytes> heardFrames() const;
  std::vector<HeardTone> heardTones() const;
  std::vector<platform::bytes::Bytes> answers() const;
  // An answer is being sent or waits to be.
  bool isAnswering() const;

  // ---- audio::JackDevice ----
  void hear(double sampleRate, int channels, std::span<const std::int16_t> samples) override;
  void speak(double sampleRate, std::span<std::int16_t> samples) override;

 private:
  struct Scheduled {
    std::int64_t start = 0;  // in samples spoken
    Transmission transmission;
    std::int64_t unplugAt = -1;
    platform::Work held;  // a person's act's answer, until its last sample is out
  };

  const Link link_;
  mutable std::mutex mutex_;
  Handler handler_;
  Faults faults_;
  PhoneSignalListener listener_;
  std::vector<std::int16_t> channel_;
  std::vector<platform::bytes::Bytes> heardFrames_;
  std::vector<HeardTone> heardTones_;
  std::vector<platform::bytes::Bytes> answers_;
  std::deque<Scheduled> scheduled_;
  std::int64_t spoken_ = 0;
  std::mt19937 noise_{1};
};

}  // namespace sim
