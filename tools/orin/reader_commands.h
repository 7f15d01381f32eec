// The host's "reader" command: a simulated card reader of one family in
// the phone's jack or in Bluetooth range, and what a person does with it.
//
//   reader plug FAMILY [WORDS]     the family's reader goes in (any other out)
//   reader unplug                  it comes out
//   reader ble add FAMILY [WORDS]  the family's Bluetooth reader comes in
//                                  range (any other goes)
//   reader ble remove              it goes out of range
//   reader VERB [WORDS]            a verb a family keeps for itself (its
//                                  Bluetooth PIN pad's, say) goes to that
//                                  family, plugged or not; anything else
//                                  goes to the reader that came last
//                                  (plugged or in range)
//
// A refused command (wrong words, an unknown family) changes nothing.
//
// Each reader family adds itself with addReaderFamily (one file of the host
// per family); addReaderCommands then gives the host the command.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/audio_session.h"

namespace orin {

class Host;

struct ReaderFamily {
  // The name after "reader plug" ("swiper").
  std::string name;
  // Its verbs for the help text ("swipe PAN YYMM  ...").
  std::vector<std::string> usage;
  // Why the family's reader cannot go in with the words after the name, or
  // "": asked before anything changes, so that a refused plug leaves the
  // reader that is in where it is.
  std::function<std::string(const std::vector<std::string>& words)> plugRefusal;
  // Puts the family's reader in with words plugRefusal took; "" or what
  // went wrong.
  std::function<std::string(const std::vector<std::string>& words)> plug;
  // Takes it out.
  std::function<void()> unplug;
  // A family with a Bluetooth reader (and without a jack reader: no plug):
  // why it cannot come in range with the words after the name, or "" (asked
  // before anything changes); then brings it in range with those words ("" or
  // what went wrong), and takes it out of range.
  std::function<std::string(const std::vector<std::string>& words)> bleAddRefusal;
  std::function<std::string(const std::vector<std::string>& words)> bleAdd;
  std::function<void()> bleRemove;
  // A verb with its words to the plugged reader; "" or what went wrong.
  std::function<std::string(const std::string& verb, const std::vector<std::string>& words)> command;
  // Verbs that reach `command` whether or not the family's reader is
  // plugged in.
  std::vector<std::string> ownVerbs;
  // What the family's reader still waits for when the host ends ("the
  // reader was still waiting for a card"), or "". On the main run loop.
  std::function<std::string()> pending;
};

// The line of a reader in the phone's jack, watched: the phone's output and
// the reader's answers pass through unchanged, and the line notes when it
// last carried a signal (a tone or a frame, either way), so that the host
// waits while an exchange is under way. Called on the audio thread; asked
// on any.
class WatchedLine : public audio::JackDevice {
 public:
  explicit WatchedLine(std::shared_ptr<audio::JackDevice> reader);

  // Puts the reader into the phone's jack through a watched line.
  static void plugIn(std::shared_ptr<audio::JackDevice> reader);
  // Whether the line in the jack carried a signal within the last
  // kQuietSeconds; false when no watched line is in.
  static bool jackCarriesSignal();

  // A sample at least this loud (of 32767) is a signal; less is silence.
  static constexpr int kSignalLevel = 1024;
  // How long the line is silent before an exchange counts as over.
  static constexpr double kQuietSeconds = 0.1;

  void hear(double sampleRate, int channels, std::span<const std::int16_t> samples) override;
  void speak(double sampleRate, std::span<std::int16_t> samples) override;
  void hearAt(double start, double sampleRate, int channels, std::span<const std::int16_t> samples) override;
  void speakAt(double start, double sampleRate, std::span<std::int16_t> samples) override;

 private:
  void note(std::span<const std::int16_t> samples);

  std::shared_ptr<audio::JackDevice> reader_;
  std::atomic<double> lastSignal_{-1};
};

// Before the host runs.
void addReaderFamily(ReaderFamily family);
// The "reader" command, and the probes that ask the families and the
// watched line what keeps the host waiting and what was pending at exit.
void addReaderCommands(Host& host);

// The first vendor's audio swiper ("swiper").
void addSwiperReaderFamily();
// The second vendor's audio readers ("tavro"), models 1, 2 and 17.
void addTavroReaderFamily();
// The first vendor's EMV audio reader ("emv") and its Bluetooth LE PIN pad
// ("pad", "card").
void addEmvReaderFamily();
// The second vendor's Bluetooth reader ("ble add tavro NAME").
void addTavroBleReaderFamily();

}  // namespace orin
