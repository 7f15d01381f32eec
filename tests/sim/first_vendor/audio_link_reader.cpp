/*
 * Simulates a card reader on the phone's audio jack. hear takes the samples the phone plays,
 * decodes them into frames and tones and passes each frame to the handler; answer turns the reply
 * into a Manchester waveform and schedules it, and speak hands it out block by block as the phone
 * records. Time is counted in samples spoken so far, so answers advance only while speak is
 * called. One mutex guards the shared state and is released before the handler or the audio
 * session is called.
 */
#include "tests/sim/first_vendor/audio_link_reader.h"

#include <algorithm>
#include <cmath>

#include "tests/sim/persons_act.h"

namespace sim {

namespace {

// Samples per second, used to turn delays and gaps into sample counts. At any other rate hear
// ignores its input and speak gives silence.
constexpr double kLineRate = 44100.0;

}  // namespace

AudioLinkReader::AudioLinkReader() : AudioLinkReader(Link{}) {}

AudioLinkReader::AudioLinkReader(Link link) : link_(link), listener_(link.listenBitRate) {}

AudioLinkReader::~AudioLinkReader() = default;

void AudioLinkReader::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void AudioLinkReader::setFaults(const Faults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
  // Seeding restarts the noise, so equal seeds give equal noise. Noise is read in speak and
  // changes at once; the other faults are built into an answer when it is scheduled, so earlier
  // answers keep theirs.
  noise_.seed(faults.noiseSeed);
}

AudioLinkReader::Faults AudioLinkReader::faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

void AudioLinkReader::onFrame(const platform::bytes::Bytes& frame) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // The handler is copied and called without the lock, because answer takes the same mutex.
    handler = handler_;
  }
  if (!handler) return;
  if (auto reply = handler(frame)) answer(*reply);
}

void AudioLinkReader::answer(const platform::bytes::Bytes& bytes) {
  std::lock_guard lock(mutex_);
  // Recorded before the faults apply, so answers() also lists replies that were silenced, and cut
  // ones in full.
  answers_.push_back(bytes);
  if (faults_.silent) return;
  platform::bytes::Bytes sent = bytes;
  // A negative limit means no cut. A limit of 5 sends the first 5 bytes of an 8-byte answer.
  if (faults_.truncateAfterBytes >= 0 && sent.size() > static_cast<std::size_t>(faults_.truncateAfterBytes)) {
    sent.resize(static_cast<std::size_t>(faults_.truncateAfterBytes));
  }
  TransmitOptions options;
  options.bitRate = link_.replyBitRate;
  options.level = link_.level;
  options.drift = faults_.drift;
  options.preambleBits = link_.preambleBits;
  options.trailerBits = link_.trailerBits;
  options.flipBit = faults_.flipBit;
  options.gapAfterBit = faults_.gapAfterBit;
  options.gapBits = faults_.gapBits;
  Scheduled s;
  s.held = PersonsAct::holdAnswer();
  s.transmission = transmitManchester(sent, options);
  // Counted from the current sample position: a delay of 0.1 s is 4410 samples.
  s.start = spoken_ + static_cast<std::int64_t>((link_.replyDelay + faults_.extraDelay) * kLineRate);
  if (!scheduled_.empty()) {
    const Scheduled& last = scheduled_.back();
    // An answer never starts before the previous one has ended and the gap has passed. If that one
    // starts at 1000 with 5000 samples and the gap is 0.01 s, the earliest start is 6441.
    s.start = std::max(s.start, last.start + static_cast<std::int64_t>(last.transmission.samples.size()) +
                                    static_cast<std::int64_t>(link_.frameGap * kLineRate));
  }
  const int cut = faults_.unplugAfterBytes;
  // A cut of 0 unplugs at the first sample, a cut of n at the end of byte n. A cut beyond the
  // bytes sent has no effect.
  if (cut >= 0 && static_cast<std::size_t>(cut) < s.transmission.byteEnds.size() + 1) {
    s.unplugAt = s.start + (cut == 0 ? 0 : static_cast<std::int64_t>(s.transmission.byteEnds[cut - 1]));
  }
  scheduled_.push_back(std::move(s));
}

void AudioLinkReader::plugIn() { audio::AudioSession::sharedInstance()->plugIn(shared_from_this()); }

void AudioLinkReader::unplug() {
  {
    std::lock_guard lock(mutex_);
    scheduled_.clear();
  }
  audio::AudioSession::sharedInstance()->unplug();
}

std::vector<platform::bytes::Bytes> AudioLinkReader::heardFrames() const {
  std::lock_guard lock(mutex_);
  return heardFrames_;
}

std::vector<HeardTone> AudioLinkReader::heardTones() const {
  std::lock_guard lock(mutex_);
  return heardTones_;
}

std::vector<platform::bytes::Bytes> AudioLinkReader::answers() const {
  std::lock_guard lock(mutex_);
  return answers_;
}

bool AudioLinkReader::isAnswering() const {
  std::lock_guard lock(mutex_);
  // True from scheduling on, so also during the delay before the first sample.
  return !scheduled_.empty();
}

void AudioLinkReader::hear(double sampleRate, int channels, std::span<const std::int16_t> samples) {
  if (sampleRate != kLineRate || channels < 1) return;
  PhoneSignalListener::Heard heard;
  {
    std::lock_guard lock(mutex_);
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    const std::size_t pick = (link_.listenChannel == Channel::Right && channels > 1) ? 1 : 0;
    channel_.resize(frames);
    // Channels are interleaved: in stereo, frame 3 of the right channel is sample 3 × 2 + 1 = 7.
    // With a single channel, index 0 is used whichever side is set.
    for (std::size_t i = 0; i < frames; ++i) channel_[i] = samples[i * channels + pick];
    listener_.listen(channel_, heard);
    heardFrames_.insert(heardFrames_.end(), heard.frames.begin(), heard.frames.end());
    heardTones_.insert(heardTones_.end(), heard.tones.begin(), heard.tones.end());
  }
  // All tones of a block are reported before its frames, whatever their order in the sound.
  for (const auto& tone : heard.tones) onTone(tone.frequency, tone.seconds);
  for (const auto& frame : heard.frames) onFrame(frame);
}

void AudioLinkReader::speak(double sampleRate, std::span<std::int16_t> samples) {
  bool pullOut = false;
  {
    std::lock_guard lock(mutex_);
    if (sampleRate != kLineRate) {
      std::fill(samples.begin(), samples.end(), std::int16_t{0});
      return;
    }
    const std::int64_t first = spoken_;
    const std::int64_t last = spoken_ + static_cast<std::int64_t>(samples.size());
    std::fill(samples.begin(), samples.end(), std::int16_t{0});
    for (auto& s : scheduled_) {
      const auto& wave = s.transmission.samples;
      const std::int64_t from = std::max(first, s.start);
      const std::int64_t to = std::min(last, s.start + static_cast<std::int64_t>(wave.size()));
      // Copies the part of the wave that overlaps this block. For a block from 1000 to 1512 and a
      // start at 1200, wave[0] lands in samples[200] and 312 samples are copied.
      for (std::int64_t p = from; p < to; ++p) samples[p - first] = wave[p - s.start];
      if (s.unplugAt >= 0 && s.unplugAt < last) {
        // Pulled out here: nothing more reaches the phone.
        const std::int64_t cut = std::max(s.unplugAt, first);
        std::fill(samples.begin() + (cut - first), samples.end(), std::int16_t{0});
        pullOut = true;
        break;
      }
    }
    if (faults_.snrDb) {
      // The ratio is taken against the peak level: 20 dB makes sigma a tenth of it. Noise is added
      // to silence as well, and the sum is clamped to 16 bits.
      const double sigma = 32767 * link_.level / std::pow(10.0, *faults_.snrDb / 20);
      std::normal_distribution<double> noise(0, sigma);
      for (auto& x : samples) {
        x = static_cast<std::int16_t>(std::clamp(std::lround(x + noise(noise_)), -32768L, 32767L));
      }
    }
    spoken_ = last;
    // Answers are queued in the order of their starts without overlapping, so removing finished
    // ones from the front is enough.
    while (!scheduled_.empty() &&
           scheduled_.front().start + static_cast<std::int64_t>(scheduled_.front().transmission.samples.size()) <=
               spoken_) {
      scheduled_.pop_front();
    }
    if (pullOut) scheduled_.clear();
  }
  // unplug locks the mutex itself, so it has to wait until the block above has released it.
  if (pullOut) unplug();
}

}  // namespace sim
