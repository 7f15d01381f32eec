/*
 * Turns command bytes into 16-bit waveforms and plays them, or tones or silence, into a stereo
 * output buffer. A sending call builds its waveform in the unselected one of two slots, flips the
 * selection and raises a reset flag; the handler chosen by audioCallbackCode_ then starts from
 * position 0 and reads one odd-indexed sample for each output frame. The handlers take no lock and
 * share atomics with the senders, who use sendMutex_ among themselves. A replaced waveform is
 * therefore not deleted at once but retired, and freed when no handler can still be reading it.
 */
#include "readers/first_vendor/link/audio/ae1_command_generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr std::int16_t kAE1Full = 32767;
constexpr std::int16_t kAE1Bottom = -32768;
constexpr std::int16_t kAE1Diagonal = 23170;  // 32767 / sqrt 2
// An index up to this limit means a play position below 500000000, which fits the 32-bit value the
// handlers store.
constexpr std::int64_t kAE1PositionLimit = 1000000000;
constexpr double kAE1SamplesPerSecondOfTone = 88200.0;  // waveform samples in a second

// Each value is doubled because the handlers read only odd indexes: the 8 samples play as a, b, c,
// d over four frames, and 44100 / 4 gives 11025 symbols a second.
AE1_CommandGenerator::Symbol ae1Symbol(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d) {
  return {a, a, b, b, c, c, d, d};
}

// Zero counts as low, so a caller that wants silence has to write 0 itself.
std::int16_t ae1Square(double value) {
  return value > 0 ? AE1_CommandGenerator::kSquareHigh : AE1_CommandGenerator::kSquareLow;
}

// The type of the next 11025 bit/s symbol, by the previous type and whether
// the bit repeats the previous one.
int ae1NextSymbolType(int previousType, bool sameBit) {
  // Types 0 and 1 swing to both sides, types 2 and 3 stay on one; 0 and 2 begin low, 1 and 3 high.
  // The tables pick a type that begins opposite to where the last one ended, so the wave keeps
  // alternating. A repeated bit gives a full swing and a changed bit a half one: from type 0 and
  // bit 0, the bits 1, 0, 0 give types 2, 3, 0.
  static constexpr int kSame[4] = {0, 1, 1, 0};
  static constexpr int kChanged[4] = {2, 3, 3, 2};
  const int t = previousType & 3;
  return sameBit ? kSame[t] : kChanged[t];
}

// The output bytes of a handler call and the frames that fit in them.
std::uint8_t* ae1OutputBytes(audio::AudioBufferList* list, std::uint32_t& frames) {
  // Shrinks frames to the buffer at 4 bytes a frame: 1024 frames asked with 2048 bytes there
  // become 512. Without a list, a buffer or data the answer is null and the handler writes
  // nothing.
  if (!list || list->numberBuffers < 1 || !list->buffers[0].data) return nullptr;
  frames = std::min(frames, list->buffers[0].dataByteSize / 4);
  return static_cast<std::uint8_t*>(list->buffers[0].data);
}

// The waveform index of frame j (the data sample of its pair); the play
// position restarts at 0 before the index can pass the limit.
std::int64_t ae1WaveIndex(std::int64_t& total, std::uint32_t j) {
  // With total 100 and j 3 the index is 207, the second sample of pair 103.
  std::int64_t index = (total + j) * 2 + 1;
  if (index > kAE1PositionLimit) {
    total = 0;
    index = std::int64_t{j} * 2 + 1;
  }
  return index;
}

// For 0.01 s the limit is 882, so positions 0 to 440 are inside, 441 frames in all. A length of
// zero plays nothing, as the smallest index is 1.
bool ae1WithinTone(std::int64_t index, double seconds) {
  return static_cast<double>(index) < seconds * kAE1SamplesPerSecondOfTone;
}

std::int16_t ae1ToneValue(double frequency, std::int64_t position) {
  return static_cast<std::int16_t>(std::sin(2 * std::numbers::pi * frequency * static_cast<double>(position) /
                                            AE1_CommandGenerator::kSampleRate) *
                                   AE1_CommandGenerator::kSquareHigh);
}

}  // namespace

// Steps of a sine wave, used for Mode 0: types 0 and 1 take a whole cycle in quarters, types 2 and
// 3 half a cycle in steps of 45 degrees.
const std::array<AE1_CommandGenerator::Symbol, 4> AE1_CommandGenerator::kSymbols = {
    ae1Symbol(0, kAE1Bottom, 0, kAE1Full), ae1Symbol(0, kAE1Full, 0, kAE1Bottom),
    ae1Symbol(0, -kAE1Diagonal, kAE1Bottom, -kAE1Diagonal), ae1Symbol(0, kAE1Diagonal, kAE1Full, kAE1Diagonal)};

// The same four types as plain levels, used for any other Mode.
const std::array<AE1_CommandGenerator::Symbol, 4> AE1_CommandGenerator::kSquareSymbols = {
    ae1Symbol(kAE1Bottom, kAE1Bottom, kAE1Full, kAE1Full), ae1Symbol(kAE1Full, kAE1Full, kAE1Bottom, kAE1Bottom),
    ae1Symbol(kAE1Bottom, kAE1Bottom, kAE1Bottom, kAE1Bottom), ae1Symbol(kAE1Full, kAE1Full, kAE1Full, kAE1Full)};

// Marks one handler call: the epoch is odd while it runs.
class AE1_CommandGenerator::RenderPass {
 public:
  // The parity holds only while handler calls do not overlap; two at once would make the epoch
  // even with both running.
  explicit RenderPass(std::atomic<std::uint64_t>& epoch) : epoch_(epoch) { epoch_.fetch_add(1); }
  ~RenderPass() { epoch_.fetch_add(1); }
  RenderPass(const RenderPass&) = delete;
  RenderPass& operator=(const RenderPass&) = delete;

 private:
  std::atomic<std::uint64_t>& epoch_;
};

// The slots and the retired list own their waveforms as raw pointers. No handler may be running
// here, which is why the audio unit's owner keeps replaced generators until the unit is disposed
// of.
AE1_CommandGenerator::~AE1_CommandGenerator() {
  delete wavResult1_.load();
  delete wavResult2_.load();
  for (auto& [waveform, epoch] : retired_) delete waveform;
}

// ---- Generating ----

void AE1_CommandGenerator::GenerateTone_Command(const platform::bytes::Bytes& frame, int wavLength) {
  GenerateTone_Command(frame, wavLength, 0);
}

// An empty frame or a length below 1 switches to silence and leaves the waveforms in place. The
// prefix settings are not touched, which GenerateTone_FreqAndCommand relies on.
void AE1_CommandGenerator::GenerateTone_Command(const platform::bytes::Bytes& frame, int wavLength, int Mode) {
  isPlayFrequencyAndNonCmd_.store(false);
  if (frame.empty() || wavLength <= 0) {
    isPlayZero_.store(true);
    return;
  }
  isPlayZero_.store(false);
  buildWaveform(frame, wavLength, Mode);
}

// wavLength counts samples, two for each output frame, so 8820 last 0.1 s. At 11025 bit/s a byte
// takes 64 samples; a command too long for wavLength is cut off and a shorter one is followed by
// zeros. Two builds must not overlap, as they share the previous bit and symbol type.
void AE1_CommandGenerator::buildWaveform(const platform::bytes::Bytes& frame, int wavLength, int Mode) {
  std::vector<std::int16_t> scratch(static_cast<std::size_t>(wavLength) + 10, 0);
  // Every command starts from bit 0 and type 0, so its waveform does not depend on the command
  // before it.
  prevBit_ = 0;
  prevSymbolType_ = 0;
  int position = 0;
  for (std::uint8_t byte : frame) position = WriteByte(scratch, position, byte, Mode);
  auto waveform = std::make_unique<Waveform>();
  waveform->samples.assign(scratch.begin(), scratch.begin() + wavLength);
  // The waveform goes into the idle slot first and is selected afterwards; in the other order the
  // handlers would turn to the outdated slot. The flag then makes the next audible handler call
  // start from position 0.
  installUnselected(std::move(waveform));
  isUseWavResult1_.store(!isUseWavResult1_.load());
  isNeedToResetPacket_.store(true);
}

void AE1_CommandGenerator::GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond,
                                                       const platform::bytes::Bytes& wholeCmdData,
                                                       int wavLength) {
  GenerateTone_FreqAndCommand(frequency, freqPlayTimeInSecond, wholeCmdData, wavLength, 0);
}

void AE1_CommandGenerator::GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond,
                                                       const platform::bytes::Bytes& wholeCmdData,
                                                       int wavLength, int Mode) {
  freqRate_Prefix_.store(frequency);
  freqPlayTimeInSecond_Prefix_.store(freqPlayTimeInSecond);
  freqRate2_.store(0);
  freqPlayTimeInSecond2_.store(0);
  isPlayZero_.store(false);
  isPlayPrefixFreq_.store(true);
  isPlayFrequencyAndNonCmd_.store(false);
  isNeedToResetPacket_.store(true);
  // Comes after the prefix is set up. With an empty command this call sets isPlayZero_, which
  // silences the prefix too.
  GenerateTone_Command(wholeCmdData, wavLength, Mode);
}

void AE1_CommandGenerator::GenerateTone_Frequency(double frequency, double playTimeInSecond) {
  freqRate_Prefix_.store(0);
  freqPlayTimeInSecond_Prefix_.store(0);
  freqRate2_.store(frequency);
  freqPlayTimeInSecond2_.store(playTimeInSecond);
  isPlayZero_.store(false);
  isPlayPrefixFreq_.store(false);
  isPlayFrequencyAndNonCmd_.store(true);
  // Raised last, so a handler that takes the flag already sees the new rates and times.
  isNeedToResetPacket_.store(true);
}

// The first tone is stored as the prefix and the second as the main tone. Handlers C04 and C06
// play them in turn; C05 plays only the second.
void AE1_CommandGenerator::GenerateTone_Frequency(double frequency, double playTimeInSecond1, double frequency2,
                                                  double playTimeInSecond2) {
  freqRate_Prefix_.store(frequency);
  freqPlayTimeInSecond_Prefix_.store(playTimeInSecond1);
  freqRate2_.store(frequency2);
  freqPlayTimeInSecond2_.store(playTimeInSecond2);
  isPlayZero_.store(false);
  isPlayPrefixFreq_.store(true);
  isPlayFrequencyAndNonCmd_.store(true);
  isNeedToResetPacket_.store(true);
}

// The power tone sounds in C01 alone, on the right channel. Later commands leave its flag set;
// GenerateTone_PlayZero clears it.
void AE1_CommandGenerator::GenerateTone_PlayNonStopPowerFreq() {
  isPlayZero_.store(false);
  isPlayFrequencyAndNonCmd_.store(false);
  isPlayNonStopPowerFreq_.store(true);
}

void AE1_CommandGenerator::GenerateTone_PlayZero() {
  isPlayZero_.store(true);
  isPlayFrequencyAndNonCmd_.store(false);
  isPlayPrefixFreq_.store(false);
  isPlayNonStopPowerFreq_.store(false);
  freqRate_Prefix_.store(0);
  freqPlayTimeInSecond_Prefix_.store(0);
  freqRate2_.store(0);
  freqPlayTimeInSecond2_.store(0);
  Clear();
}

// Empties both slots. A handler may be reading a waveform at that moment, so they are retired
// instead of being deleted outright.
void AE1_CommandGenerator::Clear() {
  std::lock_guard lock(sendMutex_);
  retire(wavResult1_.exchange(nullptr));
  retire(wavResult2_.exchange(nullptr));
  isUseWavResult1_.store(true);
  isNeedToResetPacket_.store(false);
  reclaim();
}

// Puts zeros into the idle slot without selecting it, so the current waveform plays on. A negative
// length counts as 0.
void AE1_CommandGenerator::resetWavResultWithNewLength(int length) {
  auto waveform = std::make_unique<Waveform>();
  waveform->samples.assign(static_cast<std::size_t>(std::max(length, 0)), 0);
  installUnselected(std::move(waveform));
}

void AE1_CommandGenerator::installUnselected(std::unique_ptr<Waveform> waveform) {
  std::lock_guard lock(sendMutex_);
  std::atomic<Waveform*>& slot = isUseWavResult1_.load() ? wavResult2_ : wavResult1_;
  retire(slot.exchange(waveform.release()));
  reclaim();
}

// Call with sendMutex_ held and after the waveform has left its slot: a handler that starts after
// the epoch is read here can then no longer reach it.
void AE1_CommandGenerator::retire(Waveform* waveform) {
  if (waveform) retired_.emplace_back(waveform, renderEpoch_.load());
}

// A waveform retired at epoch 7 stays while the epoch is 7 and goes once it is 8; one retired at 6
// goes at once. Whatever has to wait is looked at again at the next install or Clear, and the
// destructor deletes the rest.
void AE1_CommandGenerator::reclaim() {
  const std::uint64_t now = renderEpoch_.load();
  std::erase_if(retired_, [now](const std::pair<Waveform*, std::uint64_t>& entry) {
    // Safe once no handler was running when it was retired, or the one that
    // was has ended since.
    const bool safe = entry.second % 2 == 0 || entry.second != now;
    if (safe) delete entry.first;
    return safe;
  });
}

void AE1_CommandGenerator::setPrevState(std::uint8_t bit, std::uint8_t symbolType) {
  prevBit_ = bit ? 1 : 0;
  prevSymbolType_ = symbolType & 3;
}

bool AE1_CommandGenerator::isPlayingCommand() const {
  if (isPlayZero_.load() || isPlayFrequencyAndNonCmd_.load()) return false;
  if (isNeedToResetPacket_.load() || isPlayPrefixFreq_.load()) return true;
  // This is no handler call, so the epoch does not keep reclaim from deleting the waveform; the
  // lock does. With 640 samples the command counts as playing up to position 319, where the index
  // is 639.
  std::lock_guard lock(sendMutex_);
  const Waveform* w = isUseWavResult1_.load() ? wavResult1_.load() : wavResult2_.load();
  // The handlers read the odd samples: sample 2n + 1 for output frame n.
  return w && std::int64_t{totalPlayedPackage_.load()} * 2 + 1 < static_cast<std::int64_t>(w->samples.size());
}

std::vector<std::int16_t> AE1_CommandGenerator::wavResult1() const {
  std::lock_guard lock(sendMutex_);
  const Waveform* w = wavResult1_.load();
  return w ? w->samples : std::vector<std::int16_t>{};
}

std::vector<std::int16_t> AE1_CommandGenerator::wavResult2() const {
  std::lock_guard lock(sendMutex_);
  const Waveform* w = wavResult2_.load();
  return w ? w->samples : std::vector<std::int16_t>{};
}

int AE1_CommandGenerator::wavResultLen1() const { return static_cast<int>(wavResult1().size()); }

int AE1_CommandGenerator::wavResultLen2() const { return static_cast<int>(wavResult2().size()); }

// Puts each remainder in front of the last: 6 gives "110". Zero and negative numbers give an empty
// string.
std::string AE1_CommandGenerator::decimalToBinary(long long number) {
  std::string digits;
  for (; number > 0; number /= 2) digits.insert(digits.begin(), static_cast<char>('0' + number % 2));
  return digits;
}

// ---- Synthesis ----

int AE1_CommandGenerator::WriteByte(std::span<std::int16_t> buffer, int current, std::uint8_t data, int Mode) {
  // The position counts samples on the symbol path but sample pairs on the WriteBit path, so one
  // waveform cannot mix the two. Bits go out highest first.
  const double frequency = cmdOutputFrequency_.load();
  const bool symbols = frequency > 11024 && frequency < 11026;
  for (int bit = 7; bit >= 0; --bit) {
    const bool one = (data >> bit) & 1;
    current = symbols ? WriteBit_11025(buffer, current, one, Mode) : WriteBit(buffer, current, one);
  }
  return current;
}

int AE1_CommandGenerator::WriteBit(std::span<std::int16_t> buffer, int current, bool bOne) {
  const double frequency = cmdOutputFrequency_.load();
  // Without a positive rate nothing is written and the position stays; the division below needs
  // one.
  if (!(frequency > 0)) return current;
  // Bit boundaries on the grid k x 44100 / f, truncated; the product with
  // 44100 in single precision.
  const double boundary = std::ceil(current * frequency / kSampleRate) + 1;
  const float product = static_cast<float>(boundary) * 44100.0f;
  // Rounding up finds the grid step again after a truncated boundary, so the error does not add
  // up. At 9600 bit/s the first bit ends at 4 (4.59 truncated) and the second runs from 4 to 9
  // (9.19 truncated) with its middle at 6.
  const int end = static_cast<int>(product / frequency);
  const int mid = current + (end - current) / 2;
  const auto pairs = static_cast<int>(buffer.size() / 2);
  for (int pair = std::max(current, 0); pair < end && pair < pairs; ++pair) {
    // The even sample is a clock, high then low in every bit. The odd one, which the handlers
    // play, carries the bit: low then high for 1, high then low for 0.
    const bool firstHalf = pair < mid;
    buffer[2 * pair] = firstHalf ? kAE1Full : kAE1Bottom;
    buffer[2 * pair + 1] = (firstHalf == bOne) ? kAE1Bottom : kAE1Full;
  }
  return end;
}

int AE1_CommandGenerator::WriteBit_11025(std::span<std::int16_t> buffer, int current, bool bOne, int Mode) {
  const int type = ae1NextSymbolType(prevSymbolType_, bOne == (prevBit_ != 0));
  WriteSymbol_11025(buffer, current, type, Mode);
  prevBit_ = bOne ? 1 : 0;
  prevSymbolType_ = static_cast<std::uint8_t>(type);
  return current + 8;
}

int AE1_CommandGenerator::WriteSymbol_11025(std::span<std::int16_t> buffer, int current, int symbolType, int Mode) {
  const Symbol& symbol = (Mode == 0 ? kSymbols : kSquareSymbols)[symbolType & 3];
  for (int k = 0; k < 8; ++k) {
    const int at = current + k;
    if (at >= 0 && static_cast<std::size_t>(at) < buffer.size()) buffer[at] = symbol[k];
  }
  return current + 8;
}

// ---- Output ----

bool AE1_CommandGenerator::dataSample(std::int64_t index, std::int16_t& sample) const {
  // False means that no waveform is selected or the index lies past its end; the handlers then
  // write 0.
  const Waveform* w = isUseWavResult1_.load() ? wavResult1_.load() : wavResult2_.load();
  if (!w || index < 0 || index >= static_cast<std::int64_t>(w->samples.size())) return false;
  sample = w->samples[static_cast<std::size_t>(index)];
  return true;
}

void AE1_CommandGenerator::writeFrame(std::uint8_t* out, std::int16_t left, std::int16_t right) const {
  audio::writeSample(out, left, true);
  audio::writeSample(out + 2, right, true);
}

std::uint8_t* AE1_CommandGenerator::beginOutput(std::uint32_t& frames, audio::AudioBufferList* bufferList,
                                                bool silenceEndsCall, std::int64_t& total) {
  std::uint8_t* out = ae1OutputBytes(bufferList, frames);
  if (!out || frames < 1) return nullptr;
  // Silence leaves the reset flag raised, so the first audible call takes it and starts at 0. C04
  // passes silenceEndsCall as false and goes on, as its tone mode does not heed isPlayZero_.
  if (isPlayZero_.load()) {
    std::fill(out, out + std::size_t{frames} * 4, std::uint8_t{0});
    if (totalPlayedPackage_.load() > 10000) totalPlayedPackage_.store(0);
    if (silenceEndsCall) return nullptr;
  } else if (isNeedToResetPacket_.exchange(false)) {
    totalPlayedPackage_.store(0);
  }
  total = totalPlayedPackage_.load();
  return out;
}

void AE1_CommandGenerator::playerCallbackHandler(std::uint32_t frames, audio::AudioBufferList* bufferList) {
  // A code without a handler leaves the output buffer as it came.
  switch (audioCallbackCode_.load()) {
    case 1:
      playerCallbackHandler_C01(frames, bufferList);
      break;
    case 3:
      playerCallbackHandler_C03(frames, bufferList);
      break;
    case 4:
      playerCallbackHandler_C04(frames, bufferList);
      break;
    case 5:
      playerCallbackHandler_C05(frames, bufferList);
      break;
    case 6:
      playerCallbackHandler_C06(frames, bufferList);
      break;
    default:
      break;
  }
}

// The squared command goes to the left channel and the power tone, when on, to the right. Past the
// waveform's end the left channel is 0 while the power tone continues.
void AE1_CommandGenerator::playerCallbackHandler_C01(std::uint32_t frames, audio::AudioBufferList* bufferList) {
  RenderPass pass(renderEpoch_);
  std::int64_t total = 0;
  std::uint8_t* out = beginOutput(frames, bufferList, true, total);
  if (!out) return;
  const bool power = isPlayNonStopPowerFreq_.load();
  for (std::uint32_t j = 0; j < frames; ++j) {
    const std::int64_t index = ae1WaveIndex(total, j);
    if (isPlayZero_.load()) {
      writeFrame(out + 4 * j, 0, 0);
      continue;
    }
    std::int16_t sample = 0;
    const std::int16_t left = dataSample(index, sample) ? ae1Square(sample) : 0;
    const std::int16_t right = power ? ae1Square(std::sin(j * kPowerTonePhaseStep)) : 0;
    writeFrame(out + 4 * j, left, right);
  }
  totalPlayedPackage_.store(static_cast<std::int32_t>(total + frames));
}

// Plays the samples unsquared on both channels, so the sine steps of Mode 0 keep their shape.
void AE1_CommandGenerator::playerCallbackHandler_C03(std::uint32_t frames, audio::AudioBufferList* bufferList) {
  RenderPass pass(renderEpoch_);
  std::int64_t total = 0;
  std::uint8_t* out = beginOutput(frames, bufferList, true, total);
  if (!out) return;
  for (std::uint32_t j = 0; j < frames; ++j) {
    std::int16_t sample = 0;
    if (!dataSample(ae1WaveIndex(total, j), sample)) sample = 0;
    writeFrame(out + 4 * j, sample, sample);
  }
  totalPlayedPackage_.store(static_cast<std::int32_t>(total + frames));
}

void AE1_CommandGenerator::playerCallbackHandler_C04(std::uint32_t frames, audio::AudioBufferList* bufferList) {
  RenderPass pass(renderEpoch_);
  std::int64_t total = 0;
  std::uint8_t* out = beginOutput(frames, bufferList, false, total);
  if (!out) return;
  // Read once, so the mode cannot change between the frames of a call, while the silence and
  // prefix flags are read again for each frame.
  const bool toneMode = isPlayFrequencyAndNonCmd_.load();
  for (std::uint32_t j = 0; j < frames; ++j) {
    if (!toneMode && isPlayZero_.load()) {
      // Silenced while playing: this call ends here, in silence.
      std::fill(out + 4 * j, out + 4 * std::size_t{frames}, std::uint8_t{0});
      return;
    }
    const std::int64_t index = ae1WaveIndex(total, j);
    const std::int64_t position = total + j;
    if (isPlayPrefixFreq_.load()) {
      if (ae1WithinTone(index, freqPlayTimeInSecond_Prefix_.load())) {
        const std::int16_t v = ae1Square(ae1ToneValue(freqRate_Prefix_.load(), position));
        writeFrame(out + 4 * j, v, v);
        continue;
      }
      // The prefix is over: what follows starts from its beginning with
      // the next frame.
      isPlayPrefixFreq_.store(false);
      // The next frame adds j + 1, which brings its position to 0. With j 99 total becomes -100,
      // and after a call of 512 frames 412 is stored, the frames played since the prefix ended.
      total = -static_cast<std::int64_t>(j) - 1;
      writeFrame(out + 4 * j, 0, 0);
      continue;
    }
    std::int16_t value = 0;
    if (toneMode) {
      if (ae1WithinTone(index, freqPlayTimeInSecond2_.load())) {
        value = ae1Square(ae1ToneValue(freqRate2_.load(), position));
      }
    } else if (!dataSample(index, value)) {
      value = 0;
    }
    writeFrame(out + 4 * j, value, value);
  }
  totalPlayedPackage_.store(static_cast<std::int32_t>(total + frames));
}

void AE1_CommandGenerator::playerCallbackHandler_C05(std::uint32_t frames, audio::AudioBufferList* bufferList) {
  RenderPass pass(renderEpoch_);
  std::int64_t total = 0;
  std::uint8_t* out = beginOutput(frames, bufferList, true, total);
  if (!out) return;
  const bool toneMode = isPlayFrequencyAndNonCmd_.load();
  for (std::uint32_t j = 0; j < frames; ++j) {
    if (!toneMode && isPlayZero_.load()) {
      std::fill(out + 4 * j, out + 4 * std::size_t{frames}, std::uint8_t{0});
      return;
    }
    const std::int64_t index = ae1WaveIndex(total, j);
    std::int16_t value = 0;
    if (toneMode) {
      if (ae1WithinTone(index, freqPlayTimeInSecond2_.load())) {
        value = ae1Square(ae1ToneValue(freqRate2_.load(), total + j));
      }
    } else if (dataSample(index, value)) {
      value = ae1Square(value);
    } else {
      // Past the end the output is a true 0; squaring it would give the low level.
      value = 0;
    }
    writeFrame(out + 4 * j, value, value);
  }
  totalPlayedPackage_.store(static_cast<std::int32_t>(total + frames));
}

// Tones go to the right channel as unsquared sines and commands to the left as square waves, with
// 0 on the other side. The prefix is played in tone mode only.
void AE1_CommandGenerator::playerCallbackHandler_C06(std::uint32_t frames, audio::AudioBufferList* bufferList) {
  RenderPass pass(renderEpoch_);
  std::int64_t total = 0;
  std::uint8_t* out = beginOutput(frames, bufferList, true, total);
  if (!out) return;
  const bool toneMode = isPlayFrequencyAndNonCmd_.load();
  for (std::uint32_t j = 0; j < frames; ++j) {
    const std::int64_t index = ae1WaveIndex(total, j);
    const std::int64_t position = total + j;
    if (toneMode) {
      std::int16_t right = 0;
      if (isPlayPrefixFreq_.load()) {
        if (!ae1WithinTone(index, freqPlayTimeInSecond_Prefix_.load())) {
          isPlayPrefixFreq_.store(false);
          total = -static_cast<std::int64_t>(j) - 1;  // the main tone starts with the next frame
          writeFrame(out + 4 * j, 0, 0);
          continue;
        }
        right = ae1ToneValue(freqRate_Prefix_.load(), position);
      } else if (ae1WithinTone(index, freqPlayTimeInSecond2_.load())) {
        right = ae1ToneValue(freqRate2_.load(), position);
      }
      writeFrame(out + 4 * j, 0, right);
      continue;
    }
    std::int16_t sample = 0;
    const std::int16_t left = !isPlayZero_.load() && dataSample(index, sample) ? ae1Square(sample) : 0;
    writeFrame(out + 4 * j, left, 0);
  }
  totalPlayedPackage_.store(static_cast<std::int32_t>(total + frames));
}
