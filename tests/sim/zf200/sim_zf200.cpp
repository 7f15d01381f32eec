/*
 * Plays the terminal's end of the link. receive() records and decodes a frame, then answers it
 * with a forced answer if one applies, or else with what dispatch() gets from the handler for the
 * command type. Commands that wait for a person give no answer at once: they leave a KeyWait, and
 * finishKeyWait() answers when a key or the time-out ends it. Answers pass through send(), which
 * applies queued faults, cuts the frame into notifications and posts them on the run loop.
 * attach() must come first, because waits and answers use its loop.
 */
#include "tests/sim/zf200/sim_zf200.h"

#include <algorithm>

#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/encoding.h"
#include "tests/sim/persons_act.h"

namespace sim {

namespace {

constexpr std::uint16_t kKeyTimedOut = 0x0202;
constexpr std::uint16_t kKeyEscape = 0x0203;
constexpr std::uint16_t kSwipeTimedOut = 0x0302;
constexpr std::uint16_t kSwipeEscape = 0x0303;
constexpr std::uint8_t kConfirmKey = 13;
constexpr std::uint8_t kEscapeKey = 27;
constexpr std::uint8_t kBackspaceKey = 8;
constexpr std::size_t kNvSize = 4096;
constexpr std::size_t kMaxFileSize = 65536;
constexpr const char* kVersion = "ZF200_V1.5.12\r\n";

// Bytes that are not valid GB18030 come back as hex, so a bad text still shows up in the display
// log instead of vanishing.
std::string zf200Text(const Bytes& gb18030) {
  const std::string bytes(gb18030.begin(), gb18030.end());
  return platform::encoding::fromGB18030(bytes).value_or(platform::bytes::hexEncode(bytes, true));
}

}  // namespace

SimZF200::SimZF200(std::uint64_t seed) : random_(seed), nv_(kNvSize) {
  // Fills the memory with a known pattern that a reader can check: nv_[0] is 3, nv_[1] is 10, and
  // nv_[37] is 262 cut to a byte, 6. It repeats every 256 bytes.
  for (std::size_t i = 0; i < nv_.size(); ++i) nv_[i] = static_cast<std::uint8_t>(i * 7 + 3);
  systemInfo_ = {{1, {0x01, 0x05, 0x0C}},
                 {2, platform::bytes::fromString("00000001")},
                 {3, {0x02, 0x00}},
                 {4, {0x03}},
                 {5, {0x00}},
                 {6, platform::bytes::fromString("1234567890123456")}};
  securityStatus_ = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
}

void SimZF200::attach(std::shared_ptr<platform::RunLoop> loop,
                      std::function<void(const Bytes&)> notify, std::function<void()> finish) {
  loop_ = std::move(loop);
  notify_ = std::move(notify);
  finish_ = std::move(finish);
}

// Forced answers queue up, and each is used by one decoded request of whatever type, in the order
// they were added.
void SimZF200::forceNextResponse(std::uint16_t code, Bytes payload) {
  forced_.push_back({code, std::move(payload)});
}

// skip counts the matching requests that are still handled normally: with skip 2 the third one
// gets the forced answer. Of two entries for the same command, the second starts counting only
// after the first has been used.
void SimZF200::forceResponseTo(std::uint8_t type, std::uint8_t id, std::uint16_t code,
                               Bytes payload, int skip) {
  forcedFor_.push_back({type, id, skip, {code, std::move(payload)}});
}

void SimZF200::injectFaults(Faults faults) { faults_.push_back(std::move(faults)); }

void SimZF200::receive(const Bytes& frame) {
  // Kept before decoding, so frames that turn out unreadable are on record too. Those are counted
  // in rejected_, get no answer and leave a key wait in progress untouched.
  frames_.push_back(frame);
  auto request = decodeZf200Request(frame);
  if (!request) {
    ++rejected_;
    return;
  }
  requests_.push_back(*request);
  // The timer must go with the wait. Its task only checks that some wait exists, so an old timer
  // left running would end a later command's wait too early.
  if (keyWait_) {
    // The phone gave up waiting: the terminal drops the old command.
    loop_->cancel(keyWait_->timer);
    keyWait_.reset();
  }
  // The general queue goes before the answers forced for one command. A forced answer replaces the
  // handler altogether, so the command has no effect on files, keys or display.
  if (!forced_.empty()) {
    const Answer answer = forced_.front();
    forced_.pop_front();
    send(*request, answer);
    return;
  }
  const auto forced = std::find_if(forcedFor_.begin(), forcedFor_.end(), [&](const ForcedFor& f) {
    return f.type == request->type && f.id == request->id;
  });
  if (forced != forcedFor_.end()) {
    if (forced->skip > 0) {
      --forced->skip;
    } else {
      // Copied before the erase, which destroys the entry that the iterator points to.
      const Answer answer = forced->answer;
      forcedFor_.erase(forced);
      send(*request, answer);
      return;
    }
  }
  // No answer here means that the command is now waiting for a person; finishKeyWait() sends its
  // answer later.
  if (auto answer = dispatch(*request)) send(*request, *answer);
}

// Picks the handler by type. A break, whether for an unknown type or for a wrong id within a known
// one, ends in the unknown-command answer. PIN entry is reached in two ways: type 0xE3 id 3 with
// no lead byte, and type 0x06 id 8 with one.
std::optional<SimZF200::Answer> SimZF200::dispatch(const Zf200Request& r) {
  switch (r.type) {
    case 0x00:
      if (r.id != 0x01) break;
      ++echoes_;
      return Answer{0, r.data};
    case 0x01: return display(r);
    case 0x02: return keypad(r);
    case 0x03: return stripeRead(r);
    case 0x04: return chipSlot(r);
    case 0xE3:
      if (r.id != 0x03) break;
      return pinEntry(r, 0);
    case 0x06:
      if (r.id == 0x08) return pinEntry(r, 1);
      return crypto(r);
    case 0xE0:
    case 0xE1:
    case 0xE2: return emvKernel(r);
    case 0x07: return security(r);
    case 0x08: return file(r);
    case 0x0A: return keyStore(r);
    case 0x0B: return misc(r);
    default: break;
  }
  return Answer{kUnknownCommand, {}};
}

// Each case reads all its arguments and tests in.complete() before it touches the display or the
// log, so a malformed request changes nothing. A break leads to the bad-request answer at the end.
SimZF200::Answer SimZF200::display(const Zf200Request& r) {
  Zf200Reader in{r.data};
  Display& d = display_;
  std::vector<std::string>& log = displayLog_;
  const auto at = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
  switch (r.id) {
    case 0x01:
      if (!in.complete()) break;
      log.push_back("clear");
      d.texts.clear();
      d.lines.clear();
      d.images.clear();
      d.dialog.reset();
      d.idleScreen = false;
      return {};
    case 0x02:
    case 0x03:
    case 0x04: {
      const int value = in.byte();
      if (!in.complete()) break;
      (r.id == 0x02 ? d.reverse : r.id == 0x03 ? d.backlight : d.grey) = value;
      log.push_back((r.id == 0x02 ? "reverse " : r.id == 0x03 ? "backlight " : "grey ") +
                    std::to_string(value));
      return {};
    }
    case 0x05:
    case 0x06: {
      // The braces matter: a braced list is evaluated from left to right, so x, y and length are
      // read in the order they arrive. Arguments of an ordinary function call would have no such
      // order.
      Line line{r.id == 0x05, in.byte(), in.byte(), in.byte()};
      if (!in.complete()) break;
      d.lines.push_back(line);
      log.push_back((line.vertical ? "vline " : "hline ") + at(line.x, line.y) + "," +
                    std::to_string(line.length));
      return {};
    }
    case 0x07: {
      Text text;
      text.x = in.byte();
      text.y = in.byte();
      const Bytes bytes = in.take(in.bcd(2));
      if (!in.complete()) break;
      text.text = zf200Text(bytes);
      log.push_back("text " + at(text.x, text.y) + " " + text.text);
      d.texts.push_back(text);
      d.idleScreen = false;
      return {};
    }
    case 0x08: {
      Image image;
      image.x = in.byte();
      image.y = in.byte();
      image.width = in.byte();
      image.height = in.byte();
      image.bytes = in.take(in.bcd(2));
      if (!in.complete()) break;
      log.push_back("image " + at(image.x, image.y) + " " + std::to_string(image.width) + "x" +
                    std::to_string(image.height));
      d.images.push_back(image);
      return {};
    }
    case 0x09: {
      std::vector<DialogEntry> entries;
      // A dialog has four entries, each an x, a length byte and that many bytes of text. An entry
      // without text still carries its zero length, or the reads after it would slip.
      for (int i = 0; i < 4; ++i) {
        DialogEntry entry;
        entry.x = in.byte();
        entry.text = zf200Text(in.take(in.byte()));
        entries.push_back(entry);
      }
      if (!in.complete()) break;
      log.push_back("dialog " + entries[0].text + "|" + entries[1].text + "|" + entries[2].text +
                    "|" + entries[3].text);
      d.dialog = entries;
      d.idleScreen = false;
      return {};
    }
    case 0x0A:
      if (!in.complete()) break;
      log.push_back("desk");
      d.idleScreen = true;
      return {};
    default: return {kUnknownCommand, {}};
  }
  return {kBadRequest, {}};
}

// Starts a wait for one key, a text or an amount, and returns no answer unless the request is
// wrong. Position, display and mode bytes are read only to reach the fields behind them.
std::optional<SimZF200::Answer> SimZF200::keypad(const Zf200Request& r) {
  Zf200Reader in{r.data};
  KeyWait wait;
  wait.request = r;
  if (r.id == 0x01) {
    wait.kind = KeyWait::Key;
  } else if (r.id == 0x02) {
    wait.kind = KeyWait::Text;
    in.byte();  // x
    in.byte();  // y
    wait.minLength = in.byte();
    wait.maxLength = in.byte();
    in.byte();  // display
    in.byte();  // mode
  } else if (r.id == 0x03) {
    wait.kind = KeyWait::Amount;
    in.byte();  // x
    in.byte();  // y
    wait.maxLength = 12;
  } else {
    return Answer{kUnknownCommand, {}};
  }
  // The time-out arrives in milliseconds, so 30000 becomes 30 seconds. pinEntry() differs: its
  // time-out is a single byte of whole seconds.
  const double seconds = static_cast<double>(in.bcd(4)) / 1000;
  if (!in.complete()) return Answer{kBadRequest, {}};
  startKeyWait(wait, seconds);
  return std::nullopt;
}

// Serves both PIN commands. blockAt is the number of lead bytes to pass over, and anything above 0
// also means that extra bytes follow the card number and that the PIN block is encrypted with
// them.
std::optional<SimZF200::Answer> SimZF200::pinEntry(const Zf200Request& r, std::size_t blockAt) {
  Zf200Reader in{r.data};
  in.take(blockAt);  // the lead byte of the encryption group's entry
  in.byte();         // x
  in.byte();         // y
  in.byte();         // type
  const int seconds = in.byte();
  KeyWait wait;
  wait.kind = KeyWait::Pin;
  wait.request = r;
  wait.maxLength = in.byte();
  const Bytes pan = in.take(in.byte());
  wait.pan.assign(pan.begin(), pan.end());
  if (blockAt > 0) wait.parameter = in.take(in.bcd(2));  // the extra bytes
  // The longest PIN allowed must be 4 to 12 digits. The lower bound matters because feedKeyWait()
  // ignores the confirm key below four digits, so a smaller maximum could never be confirmed.
  if (!in.complete() || wait.maxLength < 4 || wait.maxLength > 12) return Answer{kBadRequest, {}};
  // The encryption group's entry answers the block under a session key.
  wait.encrypted = blockAt > 0;
  startKeyWait(wait, seconds);
  return std::nullopt;
}

// Takes over as the current wait, sets its timer, and only then feeds it the keys pressed early.
// The timer has to come first: an early key may finish the wait, and finishKeyWait() both cancels
// the timer and empties keyWait_.
void SimZF200::startKeyWait(KeyWait wait, double seconds) {
  keyWait_ = std::move(wait);
  // The timer's task holds the terminal weakly, so a pending time-out does not keep it alive. The
  // terminal must itself be owned by a shared_ptr for this to work.
  const std::weak_ptr<SimZF200> weak = weak_from_this();
  // A pass's PIN entry times out as the PIN entry does: without a PIN,
  // the pass ends there.
  const KeyWait::Kind kind = keyWait_->kind;
  const std::uint16_t timedOut = kind == KeyWait::Pin || kind == KeyWait::Pass ? kPinTimedOut
                                 : kind == KeyWait::Swipe                      ? kSwipeTimedOut
                                                                               : kKeyTimedOut;
  keyWait_->timer = loop_->performAfter(platform::personsWait(seconds), [weak, timedOut] {
    auto self = weak.lock();
    if (!self || !self->keyWait_) return;
    self->finishKeyWait({timedOut, {}});
  });
  // Keys pressed before a card was asked for belong to nothing the
  // reader does now.
  if (keyWait_->kind == KeyWait::Swipe) keys_.clear();
  // The wait is tested again for each key, since any key may end it. If 1, 2, 3, 4, confirm and 5
  // were pressed ahead of a PIN entry, the first five go to it and the 5 stays queued for the next
  // wait.
  while (keyWait_ && !keys_.empty()) {
    const std::uint8_t key = keys_.front();
    keys_.pop_front();
    feedKeyWait(key);
  }
}

// With no wait in progress the key is kept, and the next wait takes it up, unless that is a swipe,
// which throws the queued keys away.
void SimZF200::pressKey(std::uint8_t key) {
  if (keyWait_) feedKeyWait(key);
  else keys_.push_back(key);
}

// Sends the characters as key codes and adds no confirm key; a PIN or an amount still needs key 13
// afterwards.
void SimZF200::pressKeys(const std::string& digits) {
  for (char c : digits) pressKey(static_cast<std::uint8_t>(c));
}

// Needs a wait in progress. w refers into keyWait_, which finishKeyWait() empties, so each branch
// that finishes the wait returns without touching w again.
void SimZF200::feedKeyWait(std::uint8_t key) {
  KeyWait& w = *keyWait_;
  // Tested before the special keys, so a single-key wait reports escape, backspace and confirm
  // like any other key.
  if (w.kind == KeyWait::Key) {
    finishKeyWait({0, {key}});
    return;
  }
  if (key == kEscapeKey) {
    // ESC at a pass's PIN ends the pass as it ends the PIN entry.
    const bool pin = w.kind == KeyWait::Pin || w.kind == KeyWait::Pass;
    finishKeyWait({pin ? kPinCancelled : w.kind == KeyWait::Swipe ? kSwipeEscape : kKeyEscape, {}});
    return;
  }
  if (w.kind == KeyWait::Swipe) return;  // only ESC ends a swipe wait
  if (key == kBackspaceKey) {
    if (!w.typed.empty()) w.typed.pop_back();
    return;
  }
  if (key == kConfirmKey) {
    // Confirming too short a text or PIN is ignored and the wait goes on; the person can type
    // more, press escape or let the time run out.
    const std::size_t n = w.typed.size();
    switch (w.kind) {
      case KeyWait::Text:
        if (n < static_cast<std::size_t>(w.minLength)) return;
        // A length byte, then the characters: "12" is answered as 02 31 32.
        finishKeyWait({0, zf200Append({static_cast<std::uint8_t>(n)}, platform::bytes::fromString(w.typed))});
        return;
      case KeyWait::Amount:
        // Twelve digits at most fill the six BCD bytes: "1250" becomes 00 00 00 00 12 50, and an
        // empty entry counts as 0. The typed text holds digits only, so the conversion to a number
        // cannot fail.
        finishKeyWait({0, zf200Bcd(w.typed.empty() ? 0 : std::stoull(w.typed), 6)});
        return;
      case KeyWait::Pin: {
        if (n < 4) return;
        const Bytes block = zf200PinBlock(w.typed, w.pan);
        finishKeyWait({0, w.encrypted ? zf200EncryptPinBlock(block, w.parameter) : block});
        return;
      }
      case KeyWait::Pass:
        if (n < 4) return;
        finishKeyWait(emvPassAnswer(w.typed, w.parameter));
        return;
      case KeyWait::Key:
      case KeyWait::Swipe: return;
    }
  }
  const bool digit = key >= '0' && key <= '9';
  // Only a text wait takes keys other than digits. Once the entry is full, further keys are
  // dropped, but the wait still needs the confirm key to end.
  if ((w.kind != KeyWait::Text && !digit) || w.typed.size() >= static_cast<std::size_t>(w.maxLength))
    return;
  w.typed += static_cast<char>(key);
}

// The wait is taken out and cleared before the answer is sent, so the terminal is idle again by
// then. The request kept in it supplies the sequence, type and id that the late answer must carry.
void SimZF200::finishKeyWait(Answer answer) {
  KeyWait wait = std::move(*keyWait_);
  keyWait_.reset();
  loop_->cancel(wait.timer);
  send(wait.request, answer);
}

SimZF200::Answer SimZF200::security(const Zf200Request& r) {
  if (r.id != 0x01) return {kUnknownCommand, {}};
  if (!r.data.empty()) return {kBadRequest, {}};
  return {0, securityStatus_};
}

// Keeps files by name and open handles apart from them: each handle has its own position, while
// handles on the same name share the contents. Failure codes are 0x08 followed by the command's
// id.
SimZF200::Answer SimZF200::file(const Zf200Request& r) {
  Zf200Reader in{r.data};
  const auto name = [&](Zf200Reader& reader) {
    const Bytes bytes = reader.take(reader.byte());
    return std::string(bytes.begin(), bytes.end());
  };
  switch (r.id) {
    case 0x01: {
      const int mode = in.byte();
      const std::string fileName = name(in);
      if (!in.complete() || fileName.empty() || fileName.size() > 13) return {kBadRequest, {}};
      const bool exists = files_.count(fileName) > 0;
      // Mode 0 opens only a file that exists, mode 1 creates a missing one and keeps the contents
      // of one that is there, and mode 2 empties it. No more than eight handles may be open at
      // once.
      if ((mode == 0 && !exists) || mode > 2 || openFiles_.size() >= 8) return {0x0801, {}};
      if (mode == 2 || !exists) files_[fileName].clear();
      const int handle = nextHandle_++;
      openFiles_[handle] = {fileName, 0};
      return {0, zf200Bcd(static_cast<std::uint64_t>(handle), 4)};
    }
    case 0x02: {
      const int handle = static_cast<int>(in.bcd(4));
      if (!in.complete()) return {kBadRequest, {}};
      if (!openFiles_.erase(handle)) return {0x0802, {}};
      return {};
    }
    case 0x03: {
      const int handle = static_cast<int>(in.bcd(4));
      const std::size_t wanted = in.bcd(2);
      if (!in.complete()) return {kBadRequest, {}};
      auto it = openFiles_.find(handle);
      if (it == openFiles_.end()) return {0x0803, {}};
      const Bytes& contents = files_[it->second.name];
      // A second open in mode 2 may have emptied the file behind this handle, so the position is
      // held to the size first; otherwise the subtraction below would wrap round. With 100 bytes,
      // position 90 and 50 wanted, 10 are answered. At the end of the file the answer is 0 bytes,
      // not an error.
      const std::size_t from = std::min(it->second.position, contents.size());
      const std::size_t n = std::min(wanted, contents.size() - from);
      it->second.position = from + n;
      return {0, zf200Append(zf200Bcd(n, 2), Bytes(contents.begin() + static_cast<std::ptrdiff_t>(from),
                                                   contents.begin() + static_cast<std::ptrdiff_t>(from + n)))};
    }
    case 0x04: {
      const int handle = static_cast<int>(in.bcd(4));
      const Bytes bytes = in.take(in.bcd(2));
      if (!in.complete()) return {kBadRequest, {}};
      auto it = openFiles_.find(handle);
      if (it == openFiles_.end() || it->second.position + bytes.size() > kMaxFileSize) return {0x0804, {}};
      Bytes& contents = files_[it->second.name];
      // The file grows only when the write runs past its end: 4 bytes at position 8 of a 10-byte
      // file make it 12 long, while a write inside it leaves the size alone.
      if (contents.size() < it->second.position + bytes.size())
        contents.resize(it->second.position + bytes.size());
      std::copy(bytes.begin(), bytes.end(), contents.begin() + static_cast<std::ptrdiff_t>(it->second.position));
      it->second.position += bytes.size();
      return {0, zf200Bcd(bytes.size(), 2)};
    }
    case 0x05: {
      const int handle = static_cast<int>(in.bcd(4));
      const long long offset = static_cast<long long>(in.bcd(4));
      const int origin = in.byte();
      if (!in.complete()) return {kBadRequest, {}};
      auto it = openFiles_.find(handle);
      if (it == openFiles_.end() || origin > 2) return {0x0805, {}};
      const long long size = static_cast<long long>(files_[it->second.name].size());
      const long long base = origin == 0 ? 0 : origin == 1 ? static_cast<long long>(it->second.position) : size;
      // A position past the end is refused: from position 40 of a 50-byte file, an offset of 20
      // would give 60 and answers 0x0805. The handle then stays where it was.
      if (base + offset > size) return {0x0805, {}};
      it->second.position = static_cast<std::size_t>(base + offset);
      return {0, zf200Bcd(it->second.position, 4)};
    }
    case 0x06: {
      const std::string fileName = name(in);
      if (!in.complete()) return {kBadRequest, {}};
      if (!files_.erase(fileName)) return {0x0806, {}};
      return {};
    }
    case 0x07: {
      const std::string fileName = name(in);
      if (!in.complete()) return {kBadRequest, {}};
      auto it = files_.find(fileName);
      if (it == files_.end()) return {0x0807, {}};
      return {0, zf200Bcd(it->second.size(), 4)};
    }
    default: return {kUnknownCommand, {}};
  }
}

// Keeps key groups under a pair of fid and gid. Arguments are checked in a fixed order, first the
// form of the request, then the group, then the key type and the key's size, so a request with
// several errors reports the first of these.
SimZF200::Answer SimZF200::keyStore(const Zf200Request& r) {
  Zf200Reader in{r.data};
  // fid 0 to 2, gid 0 to 9.
  const auto groupCode = [](int fid, int gid) -> std::uint16_t {
    if (fid > 2) return 0x0A01;
    if (gid > 9) return 0x0A02;
    return 0;
  };
  // A check block: length, check data, 4 bytes of check value; or 0.
  const auto checkBlock = [](Zf200Reader& reader) {
    // The bytes are taken only to reach the next field; nothing here compares the check value. A
    // zero length means that neither data nor value follows.
    if (const int n = reader.byte()) {
      reader.take(static_cast<std::size_t>(n));
      reader.take(4);
    }
  };
  switch (r.id) {
    case 0x01:
      if (!in.complete()) return {kBadRequest, {}};
      keyGroups_.clear();
      return {};
    case 0x02:
    case 0x05: {
      const int fid = in.byte(), gid = in.byte();
      if (!in.complete()) return {kBadRequest, {}};
      if (const auto code = groupCode(fid, gid)) return {code, {}};
      // Erasing a group that does not exist also succeeds, and the current group stays selected
      // even when it is the one erased.
      if (r.id == 0x02) keyGroups_.erase({fid, gid});
      else currentGroup_ = {fid, gid};
      return {};
    }
    case 0x03:
    case 0x04: {
      const int fid = in.byte(), gid = in.byte();
      const int type = r.id == 0x04 ? in.byte() : 0;
      const Bytes key = in.take(in.byte());
      checkBlock(in);
      if (!in.complete()) return {kBadRequest, {}};
      if (const auto code = groupCode(fid, gid)) return {code, {}};
      if (r.id == 0x04 && (type < 1 || type > 3)) return {0x0A03, {}};
      if (key.size() != 8 && key.size() != 16) return {0x0A04, {}};
      // Storing a key creates its group when needed, and a second key for the same place replaces
      // the first.
      if (r.id == 0x03) keyGroups_[{fid, gid}].mainKey = key;
      else keyGroups_[{fid, gid}].workKeys[type] = key;
      return {};
    }
    case 0x06:
      if (!in.complete()) return {kBadRequest, {}};
      return {0, {static_cast<std::uint8_t>(currentGroup_.first), static_cast<std::uint8_t>(currentGroup_.second)}};
    case 0x07: {
      const int fid = in.byte(), gid = in.byte();
      if (!in.complete()) return {kBadRequest, {}};
      if (const auto code = groupCode(fid, gid)) return {code, {}};
      // One bit for each kind of key present: 1 for the main key, 2 for any work key, 4 for a
      // DUKPT key. A group with a main and a DUKPT key answers 5, an unknown group 0.
      std::uint8_t status = 0;
      if (auto it = keyGroups_.find({fid, gid}); it != keyGroups_.end()) {
        if (!it->second.mainKey.empty()) status |= 1;
        if (!it->second.workKeys.empty()) status |= 2;
        if (!it->second.dukptKey.empty()) status |= 4;
      }
      return {0, {status}};
    }
    case 0x08:
    case 0x09:
      if (!in.complete()) return {kBadRequest, {}};
      return {0, zf200Bcd(static_cast<std::uint64_t>(r.id == 0x08 ? injectedKeys_ : injectedCrls_), 4)};
    case 0x0A: {
      const int gid = in.byte();
      const Bytes key = in.take(in.byte());
      checkBlock(in);
      const Bytes ksn = in.take(in.byte());
      checkBlock(in);
      if (!in.complete()) return {kBadRequest, {}};
      if (const auto code = groupCode(0, gid)) return {code, {}};
      if (key.size() != 16 && key.size() != 32) return {0x0A04, {}};
      // DUKPT keys go to fid 0, since the request names only a gid. The serial number loaded last,
      // for whatever group, is the one that command 0x0B answers.
      KeyGroup& group = keyGroups_[{0, gid}];
      group.dukptKey = key;
      group.ksn = ksn;
      currentKsn_ = ksn;
      return {};
    }
    case 0x0B:
      if (!in.complete()) return {kBadRequest, {}};
      if (currentKsn_.empty()) return {0x0A02, {}};
      return {0, zf200Append({static_cast<std::uint8_t>(currentKsn_.size())}, currentKsn_)};
    default: return {kUnknownCommand, {}};
  }
}

// Only the offset from the platform's clock is stored, so the terminal's time runs on after being
// set: set an hour ahead, it stays an hour ahead.
std::string SimZF200::date() const {
  return platform::formatDate(platform::now() + clockOffset_, "yyyyMMddHHmmss",
                              platform::kShanghaiTimeZone);
}

SimZF200::Answer SimZF200::misc(const Zf200Request& r) {
  Zf200Reader in{r.data};
  switch (r.id) {
    case 0x01: {
      Buzz buzz;
      buzz.repeat = in.byte();
      buzz.onTime = static_cast<int>(in.bcd(4));
      buzz.offTime = static_cast<int>(in.bcd(4));
      if (!in.complete()) return {kBadRequest, {}};
      buzzes_.push_back(buzz);
      return {};
    }
    case 0x02: {
      const int id = in.byte(), state = in.byte();
      if (!in.complete()) return {kBadRequest, {}};
      if (id < 1 || id > 4) return {0x0B04, {}};
      lights_[id] = state;
      return {};
    }
    case 0x03: {
      const Bytes text = in.take(14);
      // Both a text of the wrong length and one that is no date answer 0x0B01, where the other
      // commands here use the bad-request code for a wrong length.
      if (!in.complete()) return {0x0B01, {}};
      const auto instant = platform::parseDate(std::string(text.begin(), text.end()), "yyyyMMddHHmmss",
                                               platform::kShanghaiTimeZone);
      if (!instant) return {0x0B01, {}};
      clockOffset_ = *instant - platform::now();
      return {};
    }
    case 0x04:
      if (!in.complete()) return {kBadRequest, {}};
      return {0, platform::bytes::fromString(date())};
    case 0x05: {
      const int count = in.byte();
      if (!in.complete()) return {kBadRequest, {}};
      Bytes bytes(static_cast<std::size_t>(count));
      for (auto& b : bytes) b = static_cast<std::uint8_t>(random_());
      return {0, bytes};
    }
    case 0x06: {
      const std::size_t offset = in.bcd(4), count = in.bcd(2);
      if (!in.complete()) return {kBadRequest, {}};
      // The range must end within the 4096 bytes: offset 4090 with 6 bytes passes, with 7 it is
      // refused. Nothing is cut short to fit.
      if (offset + count > nv_.size()) return {0x0B02, {}};
      return {0, zf200Append(zf200Bcd(count, 2), Bytes(nv_.begin() + static_cast<std::ptrdiff_t>(offset),
                                                       nv_.begin() + static_cast<std::ptrdiff_t>(offset + count)))};
    }
    case 0x07: {
      const std::size_t offset = in.bcd(4);
      const Bytes bytes = in.take(in.bcd(2));
      if (!in.complete()) return {kBadRequest, {}};
      if (offset + bytes.size() > nv_.size()) return {0x0B03, {}};
      std::copy(bytes.begin(), bytes.end(), nv_.begin() + static_cast<std::ptrdiff_t>(offset));
      return {0, zf200Bcd(bytes.size(), 2)};
    }
    case 0x08: {
      const int index = in.byte();
      if (!in.complete()) return {kBadRequest, {}};
      auto it = systemInfo_.find(index);
      if (it == systemInfo_.end()) return {0x0B04, {}};
      return {0, zf200Append({static_cast<std::uint8_t>(it->second.size())}, it->second)};
    }
    case 0x09: {
      const int key = in.byte(), value = in.byte();
      if (!in.complete()) return {kBadRequest, {}};
      if (key < 1 || key > 6) return {0x0B04, {}};
      // Setting an entry replaces its whole value by one byte, however long it was, so reading it
      // back gives a length of 1 and that byte.
      systemInfo_[key] = {static_cast<std::uint8_t>(value)};
      return {};
    }
    case 0x0A:
      if (!in.complete()) return {kBadRequest, {}};
      ++commandMode_;
      return {};
    case 0x0B: {
      if (!in.complete()) return {kBadRequest, {}};
      const Bytes version = platform::bytes::fromString(kVersion);
      return {0, zf200Append({static_cast<std::uint8_t>(version.size())}, version)};
    }
    default: return {kUnknownCommand, {}};
  }
}

// Builds the answer's frame and applies at most one queued fault to it; each answer uses up one
// entry, so faults meet answers in the order they were injected. An ended service or a dropped
// answer stops here, before a frame is built.
void SimZF200::send(const Zf200Request& request, const Answer& answer) {
  Faults f;
  if (!faults_.empty()) {
    f = std::move(faults_.front());
    faults_.pop_front();
  }
  if (f.endOfService) {
    endService();
    return;
  }
  if (f.drop) return;
  Bytes frame = encodeZf200Answer(request.sequence, request.type, request.id, answer.code,
                                  answer.payload, swappedHeaders_);
  // The remainder keeps the index inside the frame, so 25 in a 20-byte frame hits byte 5. XOR with
  // a value other than zero is sure to change the byte, and a negative index leaves the frame
  // whole.
  if (f.corruptAt >= 0) frame[static_cast<std::size_t>(f.corruptAt) % frame.size()] ^= 0x5A;
  std::vector<Bytes> notifications;
  // The extra answer has the same sequence and type, but one bit of its id is flipped (0x03
  // becomes 0x43), so it belongs to another command than the one asked.
  if (f.otherFirst)
    notifications.push_back(encodeZf200Answer(request.sequence, request.type,
                                              static_cast<std::uint8_t>(request.id ^ 0x40), 0, {},
                                              swappedHeaders_));
  if (!f.garbageBefore.empty()) notifications.push_back(f.garbageBefore);
  const std::size_t size = static_cast<std::size_t>(f.split > 0 ? f.split : notificationSize_);
  std::vector<Bytes> chunks;
  // A 50-byte frame at size 20 goes out as 20, 20 and 10 bytes. Size 0 means the whole frame at
  // once, and the step is then the frame's length, since a step of 0 would never end.
  for (std::size_t at = 0; at < frame.size(); at += size > 0 ? size : frame.size()) {
    const std::size_t n = size > 0 ? std::min(size, frame.size() - at) : frame.size();
    chunks.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(at),
                        frame.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  // Trailing garbage joins the last piece, so it arrives in the same notification as the frame's
  // end. It is part of what a doubled answer repeats, while the garbage before the frame is sent
  // once.
  chunks.back().insert(chunks.back().end(), f.garbageAfter.begin(), f.garbageAfter.end());
  for (int copy = 0; copy < (f.twice ? 2 : 1); ++copy)
    notifications.insert(notifications.end(), chunks.begin(), chunks.end());
  deliver(std::move(notifications), f.lateSeconds);
}

// The task holds its own copies of the loop and the callback, so a delayed delivery does not need
// the terminal to be there still. Each notification is posted as a separate task, as separate
// arrivals would be.
void SimZF200::deliver(std::vector<Bytes> notifications, double delay) {
  auto loop = loop_;
  auto notify = notify_;
  auto post = [loop, notify, notifications = std::move(notifications)] {
    for (const Bytes& n : notifications) loop->perform([notify, n] { notify(n); });
  };
  if (delay > 0) PersonsAct::deliverAfter(loop, delay, std::move(post));
  else post();
}

void SimZF200::endService() {
  auto finish = finish_;
  // Posted to the loop instead of called here, so the phone's handler does not run inside the
  // terminal's own call.
  loop_->perform([finish] { finish(); });
}

}  // namespace sim
