// The first vendor's audio swiper in the host's jack: plug it, swipe a
// card on it, or let it report a failed swipe.
#include <cstdlib>
#include <memory>

#include "platform/audio/audio_session.h"
#include "tests/sim/first_vendor/swiper_reader.h"
#include "tools/orin/reader_commands.h"

namespace orin {

namespace {

// The function hands back the shared_ptr itself by reference, so plugging and unplugging can
// replace it for the other handlers; null means the jack is empty. The heap object is never
// deleted, so no reader is destroyed during static destruction at exit.
std::shared_ptr<sim::SwiperReader>& swiperInTheJack() {
  static auto* reader = new std::shared_ptr<sim::SwiperReader>();  // lives as long as the host
  return *reader;
}

// Empty text needs its own test: find_first_not_of finds nothing in "" either, so it would
// otherwise pass as digits.
bool isDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

void addSwiperReaderFamily() {
  ReaderFamily family;
  family.name = "swiper";
  family.usage = {"swipe PAN YYMM          swipe a card on the swiper",
                  "swipe-error [HEX]       the swiper fails to read it (FF; F0, FD or FE)"};
  family.plugRefusal = [](const std::vector<std::string>& words) -> std::string {
    return words.empty() ? "" : "reader plug swiper takes no more words";
  };
  family.plug = [](const std::vector<std::string>&) -> std::string {
    // The jack's pointer is set first and then handed to the audio session, so later commands act
    // on the very reader the session was given.
    swiperInTheJack() = std::make_shared<sim::SwiperReader>();
    audio::AudioSession::sharedInstance()->plugIn(swiperInTheJack());
    return "";
  };
  family.unplug = [] {
    // The local copy keeps the reader alive through unplug(); with an empty jack the call is
    // skipped and the reset changes nothing.
    if (auto reader = swiperInTheJack()) reader->unplug();
    swiperInTheJack().reset();
  };
  family.command = [](const std::string& verb,
                      const std::vector<std::string>& words) -> std::string {
    auto reader = swiperInTheJack();
    if (!reader) return "no swiper is plugged in";
    if (verb == "swipe") {
      // The count is tested first, so words[0] and words[1] are read only when both exist.
      if (words.size() != 2 || !isDigits(words[0]) || words[0].size() < 13 || words[0].size() > 19 ||
          !isDigits(words[1]) || words[1].size() != 4) {
        return "reader swipe needs the card number (13 to 19 digits) and its expiry as YYMM";
      }
      // Skipping two characters leaves the month, which is sound only after the four-digit check
      // above: "2609" gives 9, while "2600" and "2613" are refused.
      if (const int month = std::atoi(words[1].c_str() + 2); month < 1 || month > 12) {
        return "reader swipe needs an expiry month from 01 to 12 (YYMM)";
      }
      if (!reader->waitsForSwipe()) return nothingWaitedFor("reader swipe", "the swiper waits for no swipe");
      reader->swipe(words[0], words[1]);
      return "";
    }
    if (verb == "swipe-error") {
      std::uint8_t error = 0xFF;
      if (words.size() > 1) return "reader swipe-error takes F0, FD, FE or FF";
      if (!words.empty()) {
        char* end = nullptr;
        // Base 16 takes "f0", "F0" and "0xF0" alike. In "FG" the parse stops at G, so *end is not
        // the terminator; an empty word yields 0, which the list of codes refuses.
        const long code = std::strtol(words[0].c_str(), &end, 16);
        if (*end != '\0' || (code != 0xF0 && code != 0xFD && code != 0xFE && code != 0xFF)) {
          return "reader swipe-error takes F0, FD, FE or FF";
        }
        error = static_cast<std::uint8_t>(code);
      }
      // The error is the reader's answer to a swipe the phone asked for.
      if (!reader->waitsForSwipe()) return nothingWaitedFor("reader swipe-error", "the swiper waits for no swipe");
      reader->swipeError(error);
      return "";
    }
    return "the swiper does not know \"" + verb + "\"";
  };
  addReaderFamily(std::move(family));
}

}  // namespace orin
