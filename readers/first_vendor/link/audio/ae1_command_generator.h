// The audio modem's transmitter: a link-layer frame becomes a Manchester
// square wave at the client's output bit rate (or, at 11025 bit/s, a chain
// of four-frame symbols), computed once into a waveform buffer; the output
// render callback then pulls it frame by frame through one of five output
// handlers chosen by the audio callback code. It also plays tones, a
// continuous power tone and silence.
//
// Waveform buffers hold interleaved pairs (clock sample, data sample); the
// handlers read only the data samples. A waveform is built whole on the
// sending thread and handed to the render thread by one atomic pointer
// store; a buffer the render thread may still read is freed later on the
// sending side, never on the render thread, which neither allocates nor
// frees.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio_types.h"
#include "platform/foundation/bytes.h"

class AE1_CommandGenerator {
 public:
  static constexpr double kSampleRate = 44100.0;
  static constexpr std::int16_t kSquareHigh = 32760;
  static constexpr std::int16_t kSquareLow = -32760;
  // Radians per frame of the 5000 Hz power tone.
  static constexpr double kPowerTonePhaseStep = 0.7123792865282977;

  // Symbol shapes for 11025 bit/s, each 8 samples (4 frames, both channels
  // equal), by symbol type: 0 "01", 1 "10", 2 "00", 3 "11".
  using Symbol = std::array<std::int16_t, 8>;
  static const std::array<Symbol, 4> kSymbols;        // normal form
  static const std::array<Symbol, 4> kSquareSymbols;  // square form

  AE1_CommandGenerator() = default;
  ~AE1_CommandGenerator();
  AE1_CommandGenerator(const AE1_CommandGenerator&) = delete;
  AE1_CommandGenerator& operator=(const AE1_CommandGenerator&) = delete;

  // ---- Generating (the sending thread) ----
  void GenerateTone_Command(const platform::bytes::Bytes& frame, int wavLength);
  // Mode 0: the normal symbol forms; any other value: the square forms.
  void GenerateTone_Command(const platform::bytes::Bytes& frame, int wavLength, int Mode);
  // A prefix tone, then the frame's waveform.
  void GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond,
                                   const platform::bytes::Bytes& wholeCmdData, int wavLength);
  void GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond,
                                   const platform::bytes::Bytes& wholeCmdData, int wavLength, int Mode);
  void GenerateTone_Frequency(double frequency, double playTimeInSecond);
  void GenerateTone_Frequency(double frequency, double playTimeInSecond1, double frequency2,
                              double playTimeInSecond2);
  void GenerateTone_PlayNonStopPowerFreq();
  void GenerateTone_PlayZero();
  // Frees both buffers: silence from the first buffer, at position 0.
  void Clear();
  // Replaces the buffer the handlers do not read with `length` zero samples.
  void resetWavResultWithNewLength(int length);

  // ---- Synthesis steps: each writes into `buffer` from `current` and
  // answers the position after what it wrote; nothing is written outside
  // the buffer. ----
  int WriteByte(std::span<std::int16_t> buffer, int current, std::uint8_t data, int Mode);
  // One Manchester bit; positions count sample pairs.
  int WriteBit(std::span<std::int16_t> buffer, int current, bool bOne);
  // One 11025 bit/s symbol; positions count samples.
  int WriteBit_11025(std::span<std::int16_t> buffer, int current, bool bOne, int Mode);
  int WriteSymbol_11025(std::span<std::int16_t> buffer, int current, int symbolType, int Mode);

  // ---- Output (the render thread) ----
  // Fills `frames` frames of interleaved stereo 16-bit samples, most
  // significant byte first, by the audio callback code.
  void playerCallbackHandler(std::uint32_t frames, audio::AudioBufferList* bufferList);
  void playerCallbackHandler_C01(std::uint32_t frames, audio::AudioBufferList* bufferList);
  void playerCallbackHandler_C03(std::uint32_t frames, audio::AudioBufferList* bufferList);
  void playerCallbackHandler_C04(std::uint32_t frames, audio::AudioBufferList* bufferList);
  void playerCallbackHandler_C05(std::uint32_t frames, audio::AudioBufferList* bufferList);
  void playerCallbackHandler_C06(std::uint32_t frames, audio::AudioBufferList* bufferList);

  double getSampleRate() const { return kSampleRate; }
  // The binary digits of a positive number, most significant first ("101"
  // for 5); empty for 0 or less.
  static std::string decimalToBinary(long long number);

  // ---- Properties ----
  double cmdOutputFrequency() const { return cmdOutputFrequency_.load(); }
  void setCmdOutputFrequency(double frequency) { cmdOutputFrequency_.store(frequency); }
  int audioCallbackCode() const { return audioCallbackCode_.load(); }
  void setAudioCallbackCode(int code) { audioCallbackCode_.store(code); }
  std::pair<std::uint8_t, std::uint8_t> prevState() const { return {prevBit_, prevSymbolType_}; }
  void setPrevState(std::uint8_t bit, std::uint8_t symbolType);
  // The buffers' samples (the sending thread's view).
  std::vector<std::int16_t> wavResult1() const;
  std::vector<std::int16_t> wavResult2() const;
  int wavResultLen1() const;
  int wavResultLen2() const;
  bool isUseWavResult1() const { return isUseWavResult1_.load(); }
  void setIsUseWavResult1(bool value) { isUseWavResult1_.store(value); }
  bool isNeedToResetPacket() const { return isNeedToResetPacket_.load(); }
  void setIsNeedToResetPacket(bool value) { isNeedToResetPacket_.store(value); }
  bool isPlayZero() const { return isPlayZero_.load(); }
  // A command's waveform (or its prefix tone) is installed and not played
  // to its end yet: a frame installed now would cut it off.
  bool isPlayingCommand() const;
  void setIsPlayZero(bool value) { isPlayZero_.store(value); }
  bool isPlayFrequencyAndNonCmd() const { return isPlayFrequencyAndNonCmd_.load(); }
  void setIsPlayFrequencyAndNonCmd(bool value) { isPlayFrequencyAndNonCmd_.store(value); }
  bool isPlayPrefixFreq() const { return isPlayPrefixFreq_.load(); }
  void setIsPlayPrefixFreq(bool value) { isPlayPrefixFreq_.store(value); }
  bool isPlayNonStopPowerFreq() const { return isPlayNonStopPowerFreq_.load(); }
  void setIsPlayNonStopPowerFreq(bool value) { isPlayNonStopPowerFreq_.store(value); }
  double freqRate_Prefix() const { return freqRate_Prefix_.load(); }
  void setFreqRate_Prefix(double value) { freqRate_Prefix_.store(value); }
  double freqPlayTimeInSecond_Prefix() const { return freqPlayTimeInSecond_Prefix_.load(); }
  void setFreqPlayTimeInSecond_Prefix(double value) { freqPlayTimeInSecond_Prefix_.store(value); }
  double freqRate2() const { return freqRate2_.load(); }
  void setFreqRate2(double value) { freqRate2_.store(value); }
  double freqPlayTimeInSecond2() const { return freqPlayTimeInSecond2_.load(); }
  void setFreqPlayTimeInSecond2(double value) { freqPlayTimeInSecond2_.store(value); }
  std::int32_t totalPlayedPackage() const { return totalPlayedPackage_.load(); }
  void setTotalPlayedPackage(std::int32_t value) { totalPlayedPackage_.store(value); }

 private:
  // A built waveform; never changed once handed over.
  struct Waveform {
    std::vector<std::int16_t> samples;
  };
  class RenderPass;  // marks a handler call for the reclamation of buffers

  void buildWaveform(const platform::bytes::Bytes& frame, int wavLength, int Mode);
  // Puts `waveform` in the slot the handlers do not read (sending thread).
  void installUnselected(std::unique_ptr<Waveform> waveform);
  void retire(Waveform* waveform);     // with sendMutex_ held
  void reclaim();                      // with sendMutex_ held
  // The data sample of the selected buffer at `index`, or nothing past it.
  bool dataSample(std::int64_t index, std::int16_t& sample) const;
  void writeFrame(std::uint8_t* out, std::int16_t left, std::int16_t right) const;
  // The start of every handler: the output bytes, with `frames` cut to
  // what they hold and `total` the play position. In silence the frames
  // are zeroed and the position kept small; nothing more is written then
  // when silence ends the call (nullptr). Outside silence a requested
  // restart sets the position to 0.
  std::uint8_t* beginOutput(std::uint32_t& frames, audio::AudioBufferList* bufferList, bool silenceEndsCall,
                            std::int64_t& total);

  std::atomic<double> cmdOutputFrequency_{3000.0};
  std::atomic<int> audioCallbackCode_{0};
  std::uint8_t prevBit_ = 0;
  std::uint8_t prevSymbolType_ = 0;
  std::atomic<Waveform*> wavResult1_{nullptr};
  std::atomic<Waveform*> wavResult2_{nullptr};
  std::atomic<bool> isUseWavResult1_{true};
  std::atomic<bool> isNeedToResetPacket_{false};
  std::atomic<bool> isPlayZero_{true};
  std::atomic<bool> isPlayFrequencyAndNonCmd_{false};
  std::atomic<bool> isPlayPrefixFreq_{false};
  std::atomic<bool> isPlayNonStopPowerFreq_{false};
  std::atomic<double> freqRate_Prefix_{0};
  std::atomic<double> freqPlayTimeInSecond_Prefix_{0};
  std::atomic<double> freqRate2_{0};
  std::atomic<double> freqPlayTimeInSecond2_{0};
  std::atomic<std::int32_t> totalPlayedPackage_{0};

  // Odd while a handler runs; the sending side frees a retired buffer only
  // once no handler that could have seen it is still running.
  std::atomic<std::uint64_t> renderEpoch_{0};
  mutable std::mutex sendMutex_;  // the sending side's bookkeeping
  std::vector<std::pair<Waveform*, std::uint64_t>> retired_;
};
