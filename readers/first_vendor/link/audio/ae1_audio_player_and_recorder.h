// The full-duplex audio path to an audio-jack reader over the remote I/O
// unit: one render callback takes the microphone samples, feeds them to
// one or two Manchester decoders, and fills the headphone output from the
// waveform generator. The hub fetches the decoded packets with their bit
// rate. When the unit cannot be set up, the recovery sound plays.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio_types.h"
#include "platform/audio/remote_io_unit.h"
#include "platform/foundation/bytes.h"
#include "readers/first_vendor/link/audio/ae1_command_generator.h"
#include "readers/first_vendor/link/audio/ae1_decoder_controller.h"
#include "readers/first_vendor/link/audio/ae1_wav_buffer.h"

class AE1_AudioPlayerAndRecorder {
 public:
  // Frames of microphone samples one callback decodes at most.
  static constexpr std::uint32_t kMaxFramesPerCallback = 4096;

  AE1_AudioPlayerAndRecorder();
  ~AE1_AudioPlayerAndRecorder();
  AE1_AudioPlayerAndRecorder(const AE1_AudioPlayerAndRecorder&) = delete;
  AE1_AudioPlayerAndRecorder& operator=(const AE1_AudioPlayerAndRecorder&) = delete;

  void startPlayerAndRecorder();
  void stopPlayerAndRecorderAndReset();
  // Rebuilds the unit; when that fails the session is deactivated and
  // activated again.
  void audioUnitSetupAndStart();
  // Answers whether the unit runs; a failure also plays the recovery sound.
  bool setupAudioUnit();
  void audioUnitStopAndUninitializeAndDispose();
  void startAudioUnit();
  // Recording hooks; they do nothing.
  void openLogCaf(const audio::StreamFormat& format);
  void closeLogCaf();

  // Decoder 1 at `dataRate`; decoder 2 stays out.
  void SetDataRate(double dataRate);
  void SetDataRate(double dataRate, double dataRate2);
  void setDecodeMethod_EndDetectBySlience();
  void setDecodeMethod_EndDetectByLength();
  void setBatchMode(int count);
  // The next packet: decoder 1's, or when it has none, decoder 2's.
  platform::bytes::Bytes getSignalResult();
  double getSignalFrequency() const { return receivedFrequency_.load(); }
  std::string getAudioDecoderVersion() const { return decoderController1_->getAudioDecoderVersion(); }
  void SetCommandGenerator(std::shared_ptr<AE1_CommandGenerator> generator);

  // The render callback of the unit's output element.
  audio::OSStatus playAndRecordCallback(audio::RenderActionFlags& flags, const audio::AudioTimeStamp& time,
                                        std::uint32_t bus, std::uint32_t frames, audio::AudioBufferList* ioData);

  // ---- Properties ----
  std::shared_ptr<audio::RemoteIOUnit> audioUnit() const;
  const std::string& mRecordFile() const { return mRecordFile_; }
  std::int64_t mRecordPacket() const { return mRecordPacket_; }
  void setMRecordPacket(std::int64_t packets) { mRecordPacket_ = packets; }
  double receivedFrequency() const { return receivedFrequency_.load(); }
  void setReceivedFrequency(double frequency) { receivedFrequency_.store(frequency); }
  AE1_DecoderController& decoderController1() { return *decoderController1_; }
  AE1_DecoderController& decoderController2() { return *decoderController2_; }
  const AE1_WavBuffer* wavBuffer() const { return wavBuffer_.get(); }

 private:
  void disposeUnit(const char* stopFailureText);  // with mutex_ held

  mutable std::mutex mutex_;
  std::shared_ptr<AE1_CommandGenerator> commander_;
  // Generators replaced while the unit may run, kept until it is disposed of.
  std::vector<std::shared_ptr<AE1_CommandGenerator>> formerCommanders_;
  std::atomic<AE1_CommandGenerator*> commanderForRender_{nullptr};
  std::shared_ptr<audio::RemoteIOUnit> audioUnit_;
  std::atomic<audio::RemoteIOUnit*> unitForRender_{nullptr};
  std::string mRecordFile_;
  std::int64_t mRecordPacket_ = 0;
  std::unique_ptr<AE1_WavBuffer> wavBuffer_;
  std::atomic<double> receivedFrequency_{0};
  std::unique_ptr<AE1_DecoderController> decoderController1_;
  std::unique_ptr<AE1_DecoderController> decoderController2_;
};
