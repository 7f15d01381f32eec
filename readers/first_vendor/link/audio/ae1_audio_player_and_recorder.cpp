/*
 * Runs one remote I/O unit for playback and recording at once. Setup tears down the old unit,
 * configures a new one and starts it; from then on the unit calls playAndRecordCallback, which
 * pulls microphone samples, hands them to the decoders and lets the command generator fill the
 * output. The unit and the generator are changed under mutex_, while the callback takes no lock
 * and reaches both through atomic raw pointers. The owning shared pointers therefore have to
 * outlive the callbacks.
 */
#include "readers/first_vendor/link/audio/ae1_audio_player_and_recorder.h"

#include <algorithm>
#include <array>

#include "platform/audio/audio_session.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "readers/first_vendor/link/audio/ae1_cax_exception.h"
#include "readers/first_vendor/link/audio/ae1_recoverwav.h"

namespace {

constexpr const char* kAE1PlayerLogTag = "AE1_AudioPlayerAndRecorder";

void ae1PlayerLog(std::string_view message) { ORIN_LOG(Error, kAE1PlayerLogTag, message); }

}  // namespace

AE1_AudioPlayerAndRecorder::AE1_AudioPlayerAndRecorder()
    : decoderController1_(std::make_unique<AE1_DecoderController>()),
      decoderController2_(std::make_unique<AE1_DecoderController>()) {
  decoderController1_->setDecodeMethod_EndDetectByLength();
  decoderController2_->setDecodeMethod_EndDetectByLength();
}

AE1_AudioPlayerAndRecorder::~AE1_AudioPlayerAndRecorder() {
  // The render callback holds a bare this, so the unit has to be disposed of before any member is
  // destroyed.
  std::lock_guard lock(mutex_);
  disposeUnit("AudioLog - Error 30");
}

void AE1_AudioPlayerAndRecorder::startPlayerAndRecorder() { audioUnitSetupAndStart(); }

void AE1_AudioPlayerAndRecorder::stopPlayerAndRecorderAndReset() { audioUnitStopAndUninitializeAndDispose(); }

void AE1_AudioPlayerAndRecorder::audioUnitSetupAndStart() {
  audioUnitStopAndUninitializeAndDispose();
  if (setupAudioUnit()) return;
  // A failed setup may leave a half-configured unit in audioUnit_, so it is disposed of before the
  // session is switched off and on. Setup is not tried again here.
  audioUnitStopAndUninitializeAndDispose();
  auto session = audio::AudioSession::sharedInstance();
  session->setActive(false);
  session->setActive(true);
}

bool AE1_AudioPlayerAndRecorder::setupAudioUnit() {
  const auto fail = [](std::string_view text) {
    ae1PlayerLog(text);
    AE1_Recoverwav::TryRecover();
    return false;
  };
  std::shared_ptr<audio::RemoteIOUnit> unit;
  if (audio::RemoteIOUnit::newUnit(unit) != audio::kNoErr) return fail("AudioLog - Error 8");
  {
    std::lock_guard lock(mutex_);
    // Stored before it is configured, so that the teardown finds the unit whichever later step
    // fails, and the callback has its pointer before start.
    audioUnit_ = unit;
    unitForRender_.store(unit.get());
  }
  if (audio::OSStatus status = unit->enableIO(audio::AudioUnitScope::Input, audio::kInputElement, true)) {
    return fail(AE1_CAXException("couldn't enable input on the remote I/O unit", status).describe());
  }
  // The sound to play enters on the input scope of the output element: two 16-bit channels, which
  // are the 4 bytes a frame that the generator writes.
  const audio::StreamFormat output = audio::StreamFormat::pcm16(audio::kHardwareSampleRate, 2, true);
  if (unit->setStreamFormat(audio::AudioUnitScope::Input, audio::kOutputElement, output) != audio::kNoErr) {
    return fail("AudioLog - Error 3");
  }
  // The microphone sound leaves on the output scope of the input element as one 16-bit channel,
  // matching the single buffer in playAndRecordCallback.
  const audio::StreamFormat input = audio::StreamFormat::pcm16(audio::kHardwareSampleRate, 1, false);
  if (unit->setStreamFormat(audio::AudioUnitScope::Output, audio::kInputElement, input) != audio::kNoErr) {
    return fail("AudioLog - Error 4");
  }
  audio::OSStatus status = unit->setRenderCallback(
      [this](audio::RenderActionFlags& flags, const audio::AudioTimeStamp& time, std::uint32_t bus,
             std::uint32_t frames, audio::AudioBufferList* ioData) {
        return playAndRecordCallback(flags, time, bus, frames, ioData);
      });
  if (status != audio::kNoErr) return fail("AudioLog - Error 6");
  openLogCaf(input);
  if (unit->initialize() != audio::kNoErr) return fail("AudioLog - Error 9");
  if (unit->start() != audio::kNoErr) return fail("AudioLog - Error 7");
  return true;
}

void AE1_AudioPlayerAndRecorder::audioUnitStopAndUninitializeAndDispose() {
  {
    std::lock_guard lock(mutex_);
    disposeUnit("AudioLog - Error 10");
  }
  closeLogCaf();
}

// Does nothing without a unit, so teardown may be repeated. A failed stop is only logged and the
// disposal goes on. The raw pointer and the former generators are released after dispose, since a
// callback may be using them until then.
void AE1_AudioPlayerAndRecorder::disposeUnit(const char* stopFailureText) {
  if (!audioUnit_) return;
  if (audioUnit_->stop() != audio::kNoErr) ae1PlayerLog(stopFailureText);
  audioUnit_->uninitialize();
  audioUnit_->dispose();  // no callback runs after this
  unitForRender_.store(nullptr);
  audioUnit_.reset();
  formerCommanders_.clear();
}

// Restarts the present unit without rebuilding it; start is tried even when stop failed.
void AE1_AudioPlayerAndRecorder::startAudioUnit() {
  std::shared_ptr<audio::RemoteIOUnit> unit = audioUnit();
  if (!unit) return;
  if (unit->stop() != audio::kNoErr) ae1PlayerLog("AudioLog - Error 11");
  if (unit->start() != audio::kNoErr) ae1PlayerLog("AudioLog - Error 12");
}

void AE1_AudioPlayerAndRecorder::openLogCaf(const audio::StreamFormat& /*format*/) {}

void AE1_AudioPlayerAndRecorder::closeLogCaf() {}

void AE1_AudioPlayerAndRecorder::SetDataRate(double dataRate) {
  decoderController1_->SetDataRate(dataRate);
  decoderController2_->SetDataRate(-1.0);
}

void AE1_AudioPlayerAndRecorder::SetDataRate(double dataRate, double dataRate2) {
  decoderController1_->SetDataRate(dataRate);
  decoderController2_->SetDataRate(dataRate2);
}

void AE1_AudioPlayerAndRecorder::setDecodeMethod_EndDetectBySlience() {
  decoderController1_->setDecodeMethod_EndDetectBySlience();
  decoderController2_->setDecodeMethod_EndDetectBySlience();
}

void AE1_AudioPlayerAndRecorder::setDecodeMethod_EndDetectByLength() {
  decoderController1_->setDecodeMethod_EndDetectByLength();
  decoderController2_->setDecodeMethod_EndDetectByLength();
}

void AE1_AudioPlayerAndRecorder::setBatchMode(int count) {
  decoderController1_->setBatchMode(count);
  decoderController2_->setBatchMode(count);
}

// Leaves the rate of the answering decoder in receivedFrequency_. When neither has a packet, the
// result is empty and the rate is decoder 2's.
platform::bytes::Bytes AE1_AudioPlayerAndRecorder::getSignalResult() {
  platform::bytes::Bytes result = decoderController1_->getSignalResult();
  receivedFrequency_.store(decoderController1_->inputDataRate());
  if (!result.empty()) return result;
  result = decoderController2_->getSignalResult();
  receivedFrequency_.store(decoderController2_->inputDataRate());
  return result;
}

void AE1_AudioPlayerAndRecorder::SetCommandGenerator(std::shared_ptr<AE1_CommandGenerator> generator) {
  std::lock_guard lock(mutex_);
  // The callback may have just loaded the old generator's raw pointer, so with a unit present the
  // old one is kept until disposeUnit. Without a unit it can go at once.
  if (commander_ && audioUnit_) formerCommanders_.push_back(commander_);
  commander_ = std::move(generator);
  commanderForRender_.store(commander_.get());
}

std::shared_ptr<audio::RemoteIOUnit> AE1_AudioPlayerAndRecorder::audioUnit() const {
  std::lock_guard lock(mutex_);
  return audioUnit_;
}

audio::OSStatus AE1_AudioPlayerAndRecorder::playAndRecordCallback(audio::RenderActionFlags& flags,
                                                                  const audio::AudioTimeStamp& time,
                                                                  std::uint32_t /*bus*/, std::uint32_t frames,
                                                                  audio::AudioBufferList* ioData) {
  audio::RemoteIOUnit* unit = unitForRender_.load();
  if (!unit) return audio::kNoErr;
  // The microphone samples go to the stack: nothing here allocates.
  std::array<std::int16_t, kMaxFramesPerCallback> samples{};
  // Caps the pull at the stack buffer. With 512 frames the buffer takes 1024 bytes; with 5000
  // frames 4096 are pulled and decoded, while the generator still gets all 5000.
  const std::uint32_t n = std::min(frames, kMaxFramesPerCallback);
  audio::AudioBufferList input;
  input.numberBuffers = 1;
  input.buffers[0] = {1, n * 2, samples.data()};
  const audio::OSStatus status = unit->render(flags, time, audio::kInputElement, n, input);
  if (status != audio::kNoErr) {
    ORIN_LOG(Error, kAE1PlayerLogTag, platform::format("AELog_Audio_AUR: %d", static_cast<int>(status)));
    return status;
  }
  decoderController1_->decodeSignal(&input, n);
  if (decoderController2_->inputDataRate() > 0) decoderController2_->decodeSignal(&input, n);
  if (AE1_CommandGenerator* generator = commanderForRender_.load()) {
    generator->playerCallbackHandler(frames, ioData);
  }
  return audio::kNoErr;
}
