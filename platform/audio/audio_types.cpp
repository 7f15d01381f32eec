/*
 * Builds and recognises the one sample layout the audio layer carries: what pcm16 makes for one or
 * two channels at a positive rate passes isCarriedPcm16.
 */
#include "platform/audio/audio_types.h"

namespace audio {

StreamFormat StreamFormat::pcm16(double sampleRate, std::uint32_t channels, bool bigEndian) {
  StreamFormat f;
  f.sampleRate = sampleRate;
  f.formatID = kAudioFormatLinearPCM;
  f.formatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked |
                  (bigEndian ? kAudioFormatFlagIsBigEndian : 0);
  f.channelsPerFrame = channels;
  f.bitsPerChannel = 16;
  // Two bytes per sample: stereo gives 4 bytes a frame and, at one frame per packet, 4 a packet.
  f.bytesPerFrame = 2 * channels;
  f.framesPerPacket = 1;
  f.bytesPerPacket = f.bytesPerFrame;
  return f;
}

// Either byte order passes; a zero rate does not.
bool StreamFormat::isCarriedPcm16() const {
  return formatID == kAudioFormatLinearPCM && (formatFlags & kAudioFormatFlagIsSignedInteger) &&
         !(formatFlags & kAudioFormatFlagIsFloat) &&
         !(formatFlags & kAudioFormatFlagIsNonInterleaved) && bitsPerChannel == 16 &&
         (channelsPerFrame == 1 || channelsPerFrame == 2) && bytesPerFrame == 2 * channelsPerFrame &&
         framesPerPacket == 1 && bytesPerPacket == bytesPerFrame && sampleRate > 0;
}

}  // namespace audio
