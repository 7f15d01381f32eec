/*
 * Runs the exchange of commands and replies with a card reader on the headset jack. A command goes
 * from its builder through send() to playCmd(), which frames and modulates it, arms its time-out
 * and leaves the playing to a send queue. Captured samples enter at receive(), which demodulates
 * them; handleFrame() then drops the timer, has the frame parsed and calls the listener. What one
 * side must know of the other (modes, timer, work entry, print list, key page) sits in state_
 * under mutex_, and listeners are called with no lock held. Replies are heard only while capture
 * runs, from StartRec() to StopRec().
 */
#include "readers/second_vendor/audio/vcom.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/audio_session.h"
#include "platform/audio/music_player.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/encoding.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/value.h"
#include "readers/second_vendor/audio/tavro_ca_keys.h"

using tavro::ByteView;
using tavro::Bytes;
using tavro::Coding;
using tavro::TavroCommandStrings;

namespace {

constexpr const char* kVcomLogTag = "vcom";
constexpr const char* kVcomVersion = "5.10 (2015-02-09)";
constexpr const char* kNoHeadsetText = "耳机未插入";
constexpr double kPrintPackageDelay = 0.0002;
constexpr int kCaKeyPageTimeout = 10;
// A reader that took a command and waits for the card or the person still
// owes its answer: its silence is timed for the command's time-out and this
// margin, in which the reader's own time-out answer comes first.
constexpr int kSilenceGraceSeconds = 5;
constexpr const char* kVcomAnswerWork = "the Tavro reader's controller waits for its reader's answer";
constexpr const char* kVcomReplyWork = "a reply from the Tavro reader comes in on the audio line";

// The text is built before the level is tested here, so the debug messages that format a frame's
// fields ask debugging() first.
void vcomLog(platform::LogLevel level, const std::string& text) {
  if (platform::logEnabled(level)) platform::logMessage(level, kVcomLogTag, text);
}

// The thread that starts the queues and sends what follows a reply. It is
// not part of vcom, so that vcom may end on it.
std::shared_ptr<platform::SerialQueue> vcomSendQueue() {
  // One thread runs the blocks one after another, so the stop and start of one command's playing
  // cannot mix with those of the next.
  static platform::Singleton<platform::SerialQueue> s;
  return s.get([] { return std::make_shared<platform::SerialQueue>("vcom.send"); });
}

}  // namespace

// ---- Creation ----

std::shared_ptr<vcom> vcom::getInstance() {
  static platform::Singleton<vcom> s;
  return s.get([] {
    auto made = std::make_shared<vcom>();
    // Called after make_shared, not from the constructor: it uses weak_from_this(), which gives an
    // empty pointer until a shared_ptr owns the object.
    made->initAudioSession();
    return made;
  });
}

vcom::vcom() : session_(audio::AudioSession::sharedInstance()) {
  // The player and the recorder ask for the flag whenever they need it, so a change needs no
  // passing on. This function takes mutex_, which is why the code below calls player_ and
  // recorder_ with mutex_ released. The bare `this` holds because the destructor resets both
  // before the members they read are gone.
  auto fourK = [this] {
    std::lock_guard lock(mutex_);
    return state_.fourK;
  };
  player_ = std::make_unique<AQPlayer>(fourK);
  recorder_ = std::make_unique<AQRecorder>(fourK);
  vcomLog(platform::LogLevel::Info, std::string("Tavro SDK ") + kVcomVersion);
}

vcom::~vcom() {
  // `this` is the key under which open() registered the listener.
  session_->removePropertyListener(audio::kAudioSessionPropertyAudioRouteChange, this);
  invalidateTimer();
  // The queues go first: no callback runs into what follows.
  recorder_.reset();
  player_.reset();
}

// Sets up the shared session for playing and recording at once, which the exchange needs: commands
// go out as sound and replies come in by the microphone. A failure is only logged, and the object
// stays usable for a later attempt through open(). The session's callback holds a weak pointer, so
// it does not keep the vcom alive.
void vcom::initAudioSession() {
  auto& session = session_;
  std::weak_ptr<vcom> weak = weak_from_this();
  const audio::OSStatus status = session->initialize([weak](std::uint32_t state) {
    if (state != audio::kAudioSessionBeginInterruption) return;
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->mutex_);
      self->state_.interrupted = true;
    }
  });
  // A session another part of the application initialised serves as well.
  if (status != audio::kNoErr && status != audio::kAudioSessionAlreadyInitialized) {
    vcomLog(platform::LogLevel::Error, platform::format("ERROR INITIALIZING AUDIO SESSION! %d", status));
  } else {
    if (!session->setCategory(audio::kAudioSessionCategoryPlayAndRecord)) {
      vcomLog(platform::LogLevel::Error, "Couldn't Set Audio Category!");
    }
    if (session->setActive(true) != audio::kNoErr) {
      vcomLog(platform::LogLevel::Error, "AudioSessionSetActive (true) failed");
    }
  }
  // Reached on both branches, so activation is also tried when initialize() reported an error.
  session->setActive(true);
}

// ---- Session and headset ----

void vcom::open() {
  // Registers for route changes, restarts the session and tells the listener at once how the jack
  // stands. The listener hears only changes from the session, so a reader that was already plugged
  // in would otherwise go unannounced.
  auto& session = session_;
  std::weak_ptr<vcom> weak = weak_from_this();
  const audio::OSStatus status = session->addPropertyListener(
      audio::kAudioSessionPropertyAudioRouteChange,
      [weak](audio::AudioSessionPropertyID, const platform::Value& value) {
        // The reason is taken out here because `value` is only a reference to the session's data;
        // the block that runs later on the main thread carries a plain number.
        const auto reason = static_cast<std::int32_t>(platform::intOf(value, audio::kRouteChangeReasonKey));
        // Route changes are handled on the main thread.
        platform::performOnMain([weak, reason] {
          if (auto self = weak.lock()) self->routeChanged(reason);
        });
      },
      this);
  if (status != audio::kNoErr) {
    vcomLog(platform::LogLevel::Error, platform::format("ERROR ADDING AUDIO SESSION PROP LISTENER! %ld\n",
                                                        static_cast<long>(status)));
  }
  session->setActive(false);
  session->setActive(true);
  if (hasHeadset()) {
    {
      std::lock_guard lock(mutex_);
      state_.headset = true;
    }
    if (auto l = eventListener()) l->onDevicePlugged();
  } else if (auto l = eventListener()) {
    l->onDeviceUnPlugged();
  }
}

void vcom::close() {
  // Capture stops and the pending work entries end while the session is still active; only then is
  // it deactivated.
  StopRec();
  auto& session = session_;
  session->removePropertyListener(audio::kAudioSessionPropertyAudioRouteChange, this);
  session->setActive(false);
}

// Answers 1 only for a route with both microphone and output. A route that cannot be read counts
// as no headset, and so does one named "Headphone", which has no input to hear a reader with.
int vcom::hasHeadset() const {
  std::string name;
  if (session_->routeName(name) != audio::kNoErr) return 0;
  return name.find("HeadsetInOut") != std::string::npos ? 1 : 0;
}

// Runs on the main thread for each route change. The new state is worked out under the lock and
// told after it, so a listener may call back into this object, for instance to send a command.
void vcom::routeChanged(std::int32_t reason) {
  bool plugged = false;
  bool unplugged = false;
  bool ready = false;
  const bool playAndRecord = session_->category() == audio::kAudioSessionCategoryPlayAndRecord;
  {
    std::lock_guard lock(mutex_);
    // The first change is recorded but not announced, since open() has already told the listener
    // how the jack stands. A plug-in as change 1 only sets the flag; as change 2 or later it also
    // calls onDevicePlugged().
    ++state_.routeChanges;
    switch (reason) {
      case audio::kRouteChangeReasonNewDeviceAvailable:
        state_.headset = true;
        plugged = state_.routeChanges > 1;
        break;
      case audio::kRouteChangeReasonOldDeviceUnavailable:
        unplugged = state_.routeChanges > 1;
        state_.headset = false;
        break;
      case audio::kRouteChangeReasonCategoryChange:
        if (playAndRecord) {
          // Counted a second time, so after a change to play-and-record the next plug or unplug is
          // announced even if this was the first change: the count goes from 0 to 2, and the plug
          // makes it 3.
          ++state_.routeChanges;
          ready = true;
        }
        break;
      default:
        break;
    }
  }
  // A reader pulled out answers nothing more, nor waits for anyone.
  if (unplugged) takeWork().end();
  auto l = eventListener();
  if (!l) return;
  if (plugged) l->onDevicePlugged();
  if (unplugged) l->onDeviceUnPlugged();
  if (ready) l->onDeviceReady();
}

// Tells the listener alone; the headset flag and the count of route changes stay as they are.
void vcom::MicIn() {
  if (auto l = eventListener()) l->onDevicePlugged();
}

void vcom::MicOut() {
  if (auto l = eventListener()) l->onDeviceUnPlugged();
}

void vcom::setEventListener(std::weak_ptr<DOzuzuzStateChangedListener> listener) {
  std::lock_guard lock(listenerMutex_);
  listener_ = std::move(listener);
}

// Turns the weak pointer into an owning one, so the listener lives at least as long as the caller
// uses it. The result is null when none was set or it has gone, so callers must test it. The
// separate mutex keeps listener lookups independent of mutex_.
std::shared_ptr<DOzuzuzStateChangedListener> vcom::eventListener() const {
  std::lock_guard lock(listenerMutex_);
  return listener_.lock();
}

void vcom::setDebug(int debug) {
  std::lock_guard lock(mutex_);
  state_.debug = debug;
}

bool vcom::debugging() const {
  std::lock_guard lock(mutex_);
  return state_.debug != 0;
}

std::string vcom::GetSDKVerson() { return kVcomVersion; }

// ---- Modes ----

void vcom::setMode(int mode, int recvMode) {
  player_->setMode(mode);
  recorder_->setMode(recvMode);
}

int vcom::getSendMode() const { return player_->mode(); }

int vcom::getRecvMode() const { return recorder_->mode(); }

// Switching on also puts both modes back to 0. Switching off leaves the modes as they are, so the
// caller sets them afterwards if it needs others. setMode() comes after the lock because the
// player and recorder may read the flag.
void vcom::setF2F4k(bool on) {
  {
    std::lock_guard lock(mutex_);
    state_.fourK = on;
  }
  if (on) setMode(0, 0);
}

bool vcom::isF2F4k() const {
  std::lock_guard lock(mutex_);
  return state_.fourK;
}

// Chooses the coding of both directions. Mode 0 sends FSK and receives the default coding, 1 and 2
// use the 4k coding both ways, and 3 uses FSK both ways; another number is stored but changes no
// coding. Mode 2 differs from 1 in how failures are told: a missing headset and a time-out reach
// the listener without a dataArrive() call.
void vcom::setCommmunicatinMode(long long mode) {
  {
    std::lock_guard lock(mutex_);
    state_.communicationMode = mode;
  }
  switch (mode) {
    case 0:
      // The 4k flag must go off as well as the mode being set: sendCoding() and receive() look at
      // the flag first, and while it is on the modes have no effect on the coding.
      setF2F4k(false);
      setMode(1, 0);
      break;
    case 1:
    case 2:
      setF2F4k(true);
      break;
    case 3:
      setF2F4k(false);
      setMode(1, 1);
      break;
    default:
      break;
  }
}

long long vcom::getCommunicationMode() const {
  std::lock_guard lock(mutex_);
  return state_.communicationMode;
}

void vcom::setMac(bool) {}

// ---- Capture and playback ----

bool vcom::headsetIn() const {
  // The route as it is now: its change reaches this object on the main
  // thread later, and a reader put back into the jack is asked at once
  // (the application hears the plug on the audio thread).
  return hasHeadset() != 0;
}

// Without a headset nothing starts and the listener gets error -2. A capture that already runs is
// stopped first, so calling this twice restarts it.
void vcom::StartRec() {
  if (!headsetIn()) {
    vcomLog(platform::LogLevel::Warning, "Mic Not In,Recording Not Start");
    if (auto l = eventListener()) l->onError(-2, kNoHeadsetText);
    return;
  }
  recorder_->StopRecord();
  recorder_->StartRecord(this);
}

void vcom::StopRec() {
  recorder_->StopRecord();
  // Nothing hears the reader any more: whatever it was to answer is given
  // up, and so is a reply coming in (capture no longer runs, so the
  // receive path registers none again).
  takeWork().end();
  platform::Work reply;
  {
    std::lock_guard lock(receiveMutex_);
    // Moved out under the lock that receive() holds while it registers the entry, and ended after
    // it, so no foreign code runs with receiveMutex_ held.
    reply = std::move(replyComingIn_);
  }
  reply.end();
}

void vcom::stopRecord() { StopRec(); }

void vcom::stopPlayQueue() { player_->StopQueue(); }

// Gives up the command in hand without telling the listener. StopRec() does not touch the
// command's timer, so it is dropped first; otherwise a time-out would still be reported for a
// command nobody waits for.
void vcom::abandonCommand() {
  invalidateTimer();
  StopRec();
  stopPlayQueue();
}

void vcom::pausePlayQueue() { player_->PauseQueue(); }

// The 4k flag wins over the player's mode: with the flag on and mode 1 the answer is FourK, not
// Fsk. The lock is released before the player is asked.
Coding vcom::sendCoding() const {
  {
    std::lock_guard lock(mutex_);
    if (state_.fourK) return Coding::FourK;
  }
  return player_->mode() == 1 ? Coding::Fsk : Coding::Default;
}

// Hands out a shared object, not a copy, so the caller must hold modemMutex_ for as long as it
// uses the modulator.
tavro::Modulator& vcom::modulator(Coding coding) {
  switch (coding) {
    case Coding::FourK:
      return fourKModulator_;
    case Coding::Fsk:
      return fskModulator_;
    default:
      return defaultModulator_;
  }
}

// Makes the same call as handleFrame() does for a malformed reply, a null record with -1, so the
// listener can close the command in one place.
void vcom::notSent() {
  if (auto l = eventListener()) l->dataArrive(nullptr, -1);
}

// Sends a command given as hex text: characters 0 to 3 are the class, 4 and 5 the sub-command, 6
// and 7 the time-out in seconds. "0002031E..." is class 0002, sub-command 03, with 0x1E = 30
// seconds. The answer 0 means that the playing was queued, not that the sound has started; -1
// means nothing was sent and the listener, if there is one, was told.
int vcom::playCmd(const std::string& command) {
  const bool headset = headsetIn();
  long long communicationMode;
  {
    std::lock_guard lock(mutex_);
    communicationMode = state_.communicationMode;
  }
  if (!headset) {
    auto l = eventListener();
    if (l && communicationMode != 2) l->dataArrive(nullptr, -2);
    if (l) l->onError(-2, kNoHeadsetText);
    return -1;
  }
  // A command shorter than its header, or one that does not fit the work
  // area or the coding's buffer, is not sent.
  if (command.size() < 12 || command.size() / 2 > tavro::kCommandWorkArea) {
    notSent();
    return -1;
  }
  const Coding coding = sendCoding();
  const Bytes frame = tavro::requestFrame(command, coding);
  std::optional<std::vector<std::int16_t>> samples;
  {
    // Commands come from the application and also from the send queue (the next print package or
    // key page), so two threads may want a modulator at once.
    std::lock_guard lock(modemMutex_);
    samples = modulator(coding).modulate(frame);
  }
  // The last place where a command is refused. Nothing of state_ has changed up to here, so the
  // timer and work entry of the command before it stay in force.
  if (!samples) {
    notSent();
    return -1;
  }
  if (coding != Coding::Default && debugging()) {
    // The frame's command and length, never its contents: order numbers
    // and card data travel in it.
    vcomLog(platform::LogLevel::Debug, platform::format("send class %02x sub %02x len=%d", frame[4], frame[5],
                                                        static_cast<int>(frame.size())));
  }
  // The command's time-out arms a repeating timer on the main run loop.
  const Bytes timeoutByte = tavro::hexToBytes(std::string_view(command).substr(6, 2));
  // The time-out counts from the moment the timer is scheduled, before the sound is played, so the
  // playing time is part of it.
  const int timeout = timeoutByte.empty() ? 0 : timeoutByte[0];
  std::weak_ptr<vcom> weak = weak_from_this();
  auto timer = platform::Timer::scheduled(platform::RunLoop::main(), timeout, true, [weak](platform::Timer& t) {
    if (auto self = weak.lock()) self->commandTimedOut(t);
  });
  auto played = std::make_shared<const std::vector<std::int16_t>>(std::move(*samples));
  auto [personWait, personFromStart] = personWaitOf(command);
  std::string readerName;
  {
    std::lock_guard lock(mutex_);
    readerName = state_.readerName;
  }
  // Only a command that the reader takes without a word is entered as waiting for a person from
  // the start. For the others the wait begins with the reader's waiting reply, when
  // armSilenceTimer() exchanges the entry. The text is used here, before it moves into state_
  // below.
  platform::Work work = personFromStart ? platform::Work::forPerson(readerName + " waits for " + personWait)
                                        : platform::Work::underWay(kVcomAnswerWork);
  std::shared_ptr<platform::Timer> previous;
  {
    // Timer, time-out, samples, wait text and work entry change under one lock, so a reply or
    // time-out on another thread sees either the old command or the new one, not a mixture.
    std::lock_guard lock(mutex_);
    previous = std::exchange(state_.timer, timer);
    state_.commandTimeout = timeout;
    state_.mbuf = played;
    state_.personWait = std::move(personWait);
    state_.personFromStart = personFromStart;
    std::swap(state_.work, work);
  }
  // After the swap `work` holds the previous command's entry, and that is what ends here. It and
  // the old timer are let go outside the lock.
  work.end();
  if (previous) previous->invalidate();
  vcomSendQueue()->dispatch([weak, played] {
    auto self = weak.lock();
    if (!self) return;
    self->player_->StopQueue();
    // A failure to start is only logged, as playCmd() has returned by then; the command's timer is
    // what reports it to the listener.
    if (self->player_->StartQueue(played, static_cast<std::uint32_t>(played->size())) != audio::kNoErr) {
      vcomLog(platform::LogLevel::Error, "OSStatus Error");
    }
  });
  return 0;
}

// Plays ready-made samples outside the command path: no time-out is armed and no work entry made.
// The count is kept within the buffer, so with 100 samples a Len of 250 plays 100 and a Len of -1
// plays none.
void vcom::playVocBuf(std::span<const std::int16_t> buf, int Len) {
  const std::size_t n = std::min(buf.size(), static_cast<std::size_t>(std::max(Len, 0)));
  auto played = std::make_shared<const std::vector<std::int16_t>>(buf.begin(), buf.begin() + static_cast<long>(n));
  {
    std::lock_guard lock(mutex_);
    state_.mbuf = played;
  }
  std::weak_ptr<vcom> weak = weak_from_this();
  vcomSendQueue()->dispatch([weak, played] {
    if (auto self = weak.lock()) {
      self->player_->StopQueue();
      self->player_->StartQueue(played, static_cast<std::uint32_t>(played->size()));
    }
  });
}

// Leaves an empty entry behind, so an entry goes to one taker only, whichever of reply, time-out,
// unplugging or stopping comes first. A later taker gets the empty one.
platform::Work vcom::takeWork() {
  std::lock_guard lock(mutex_);
  return std::exchange(state_.work, platform::Work());
}

// Gives what the reader will wait for, and whether it waits from the start instead of after a
// reply that says so. The start of the sub-command is capped at the text's length because substr()
// throws for a position past the end; a short command thus simply matches nothing.
std::pair<std::string, bool> vcom::personWaitOf(std::string_view command) {
  const std::string_view commandClass = command.substr(0, 4);
  const std::string_view sub = command.substr(std::min<std::size_t>(4, command.size()), 2);
  // The card number: the reader takes the command without a word.
  if (commandClass == "0003" && sub == "00") return {"a card", true};
  if (commandClass == "0002" && sub == "03") return {"a card", false};
  // The keypad readers' card data: the card, then the PIN on the keypad.
  if (commandClass == "0002" && sub == "93") return {"a card and the PIN on its keypad", false};
  return {"", false};
}

// Takes the timer out of state_ before stopping it. A callback that is already under way then
// finds another timer, or none, in state_ and returns without telling a time-out. The answer says
// whether a timer was armed.
bool vcom::invalidateTimer() {
  std::shared_ptr<platform::Timer> timer;
  {
    std::lock_guard lock(mutex_);
    timer.swap(state_.timer);
  }
  if (!timer) return false;
  timer->invalidate();
  return true;
}

void vcom::commandTimedOut(platform::Timer& timer) {
  bool getKsn;
  long long communicationMode;
  // Ends once the time-out is told.
  platform::Work timedOut;
  {
    std::lock_guard lock(mutex_);
    // A reply that came first has dropped this timer.
    if (state_.timer.get() != &timer) return;
    state_.timer.reset();
    timedOut = std::exchange(state_.work, platform::Work());
    // Read and cleared in one step, so the flag of a key serial number request colours this
    // time-out only and not that of a later command.
    getKsn = std::exchange(state_.getKsnFlag, false);
    communicationMode = state_.communicationMode;
  }
  // The timer repeats, so it has to be stopped here even when there is no listener left to tell.
  timer.invalidate();
  auto l = eventListener();
  if (!l) return;
  if (getKsn) {
    l->onError(-3, "命令获取失败");
  } else if (communicationMode != 2) {
    l->dataArrive(nullptr, -3);
  } else {
    l->onTimeout();
  }
}

// Called after a reply that says the reader waits. handleFrame() has dropped the command's timer
// by then, so without this one a reader that falls silent would leave the command open. With a
// command time-out of 30 seconds the wait is 35.
void vcom::armSilenceTimer(const TavroResult& res) {
  std::weak_ptr<vcom> weak = weak_from_this();
  int seconds;
  std::string words;
  {
    std::lock_guard lock(mutex_);
    // A command sent since this reply arrived has its own timer.
    if (state_.timer) return;
    seconds = state_.commandTimeout + kSilenceGraceSeconds;
    // 0x84: the reader waits for the person during its EMV operation.
    const std::string what = res.status == 0x84           ? "the PIN on its keypad"
                             : state_.personWait.empty() ? "a card"
                                                         : state_.personWait;
    words = state_.readerName + " waits for " + what;
  }
  platform::Work wait = platform::Work::forPerson(std::move(words));
  auto timer = platform::Timer::scheduled(platform::RunLoop::main(), seconds, false, [weak](platform::Timer& t) {
    if (auto self = weak.lock()) self->silenceTimedOut(t);
  });
  bool armed = false;
  {
    std::lock_guard lock(mutex_);
    // Looked at a second time because the lock was released while the timer was made, and a
    // command sent in between has put its own timer here.
    if (!state_.timer) {
      state_.timer = timer;
      std::swap(state_.work, wait);
      armed = true;
    }
  }
  // Either way one entry is left over: the command's earlier one after the swap, or the new one
  // when a newer command came first. It ends here, and a timer that was not stored is stopped.
  wait.end();
  if (!armed) timer->invalidate();
}

// Works like commandTimedOut(), with the same comparison against state_.timer, but tells
// onTimeout() in every communication mode. The timer fires once, so it needs no stopping.
void vcom::silenceTimedOut(platform::Timer& timer) {
  platform::Work timedOut;  // ends once the time-out is told
  {
    std::lock_guard lock(mutex_);
    // An answer, or a newer command, has dropped this timer.
    if (state_.timer.get() != &timer) return;
    state_.timer.reset();
    timedOut = std::exchange(state_.work, platform::Work());
  }
  if (auto l = eventListener()) l->onTimeout();
}

std::shared_ptr<platform::Timer> vcom::itTimer() const {
  std::lock_guard lock(mutex_);
  return state_.timer;
}

AQPlayer::Samples vcom::mbuf() const {
  std::lock_guard lock(mutex_);
  return state_.mbuf;
}

// ---- Commands ----

int vcom::send(const std::optional<std::string>& command) {
  if (!command) {
    notSent();
    return -1;
  }
  return playCmd(*command);
}

int vcom::Request_GetKsn() {
  {
    std::lock_guard lock(mutex_);
    // Set before sending, so that a time-out of this command is told through onError(). The flag
    // is cleared by the reply's effects or by that time-out.
    state_.getKsnFlag = true;
  }
  return send(TavroCommandStrings::Request_GetKsn());
}

int vcom::f2f_getksn() { return send(TavroCommandStrings::f2f_getksn()); }

int vcom::Request_GetRandom(int randomLength) { return send(TavroCommandStrings::Request_GetRandom(randomLength)); }

int vcom::startDetector(int mode, ByteView random, int randomLen, ByteView data, int datalen, int time) {
  {
    std::lock_guard lock(mutex_);
    // The reply does not stand by itself: its layout depends on the mode asked for. The mode is
    // stored before sending, so it is in place when ParseResult() passes it to the parser.
    state_.controlMode = mode;
  }
  return send(TavroCommandStrings::startDetector(mode, random, randomLen, data, datalen, time));
}

int vcom::f2f_getMiWenCiKa(int mode, int tiemout, int randLen, ByteView rand, int fjLen, ByteView fjData) {
  {
    std::lock_guard lock(mutex_);
    state_.controlMode = mode;
  }
  return send(TavroCommandStrings::f2f_getMiWenCiKa(mode, tiemout, randLen, rand, fjLen, fjData));
}

int vcom::Request_DataEnc(int keyIndex, int TimeOut, int Mode, ByteView ParameterRandom, int ParameterRandomLen,
                          ByteView data, int dataLen) {
  return send(
      TavroCommandStrings::Request_DataEnc(keyIndex, TimeOut, Mode, ParameterRandom, ParameterRandomLen, data, dataLen));
}

int vcom::Request_GetPin(int mode, int keyIndex, ByteView cash, int cashLen, ByteView random, int randomLen,
                         ByteView panData, int pandDataLen, int time) {
  return send(TavroCommandStrings::Request_GetPin(mode, keyIndex, cash, cashLen, random, randomLen, panData,
                                                  pandDataLen, time));
}

int vcom::Request_GetMac(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen) {
  {
    std::lock_guard lock(mutex_);
    // Drops the MAC expected by an earlier check, so the reply to this request is not parsed
    // against it.
    state_.expectedMac.reset();
  }
  return send(TavroCommandStrings::Request_GetMac(mode, keyIndex, random, randomLen, data, dataLen));
}

// The builder may give, besides the command, the MAC that the reply is to be compared with. It is
// stored before sending, so it is there however soon the reply comes. When the build fails nothing
// is stored and the listener is told.
int vcom::Request_CheckMac(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen) {
  auto built = TavroCommandStrings::Request_CheckMac(mode, keyIndex, random, randomLen, data, dataLen);
  if (!built) return send(std::nullopt);
  {
    std::lock_guard lock(mutex_);
    if (built->expectedMac) state_.expectedMac = built->expectedMac;
  }
  return send(built->command);
}

int vcom::Request_CheckMac2(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen,
                            ByteView mac, int maclen) {
  {
    std::lock_guard lock(mutex_);
    // The MAC goes to the command builder here, so no expected value is kept for the parse.
    state_.expectedMac.reset();
  }
  return send(TavroCommandStrings::Request_CheckMac2(mode, keyIndex, random, randomLen, data, dataLen, mac, maclen));
}

int vcom::Request_CheckMacEx(int mode, int keyIndex, ByteView random, int randomLen, ByteView data, int dataLen,
                             ByteView mac, int maclen) {
  return send(TavroCommandStrings::Request_CheckMacEx(mode, keyIndex, random, randomLen, data, dataLen, mac, maclen));
}

int vcom::Request_GetDes(int mode, int keyIndex, ByteView random, int randomLen, int time) {
  return send(TavroCommandStrings::Request_GetDes(mode, keyIndex, random, randomLen, time));
}

int vcom::Request_ConOper(int mode, ByteView ParameterRandom, int ParameterRandomLen, ByteView cash, int cashLen,
                          ByteView appendData, int appendDataLen, int time) {
  return send(TavroCommandStrings::Request_ConOper(mode, ParameterRandom, ParameterRandomLen, cash, cashLen,
                                                   appendData, appendDataLen, time));
}

int vcom::Request_ReNewKey(int mode, ByteView PinKey, int PinKeyLen, ByteView MacKey, int MacKeyLen, ByteView DesKey,
                           int DesKeyLen) {
  return send(TavroCommandStrings::Request_ReNewKey(mode, PinKey, PinKeyLen, MacKey, MacKeyLen, DesKey, DesKeyLen));
}

int vcom::Request_ReNewVT(ByteView vendor, int vendorLen, ByteView terid, int teridLen) {
  return send(TavroCommandStrings::Request_ReNewVT(vendor, vendorLen, terid, teridLen));
}

int vcom::Request_VT() { return send(TavroCommandStrings::Request_VT()); }

int vcom::Request_GetExtKsn() { return send(TavroCommandStrings::Request_GetExtKsn()); }

int vcom::Get_Userinput(int mode, int timeout, int min, int max, int keyindex, ByteView random, int randomLen,
                        ByteView title, int titleLen) {
  return send(
      TavroCommandStrings::Get_Userinput(mode, timeout, min, max, keyindex, random, randomLen, title, titleLen));
}

int vcom::Request_ExtConOper(int mode, ByteView ParameterRandom, int ParameterRandomLen, ByteView cash, int cashLen,
                             ByteView appendData, int appendDataLen, int time) {
  return send(TavroCommandStrings::Request_ExtConOper(mode, ParameterRandom, ParameterRandomLen, cash, cashLen,
                                                      appendData, appendDataLen, time));
}

int vcom::Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, int CtrlMode,
                                 ByteView ParameterRandom, int ParameterRandomLen, ByteView cash, int cashLen,
                                 ByteView appendData, int appendDataLen, int time) {
  {
    std::lock_guard lock(mutex_);
    // The parser picks the layout of the 0x93 card reply by this mode, so it must be stored before
    // the command goes out.
    state_.extCtrlMode = mode;
  }
  return send(TavroCommandStrings::Request_ExtCtrlConOper(mode, PINKeyIndex, DESKeyInex, MACKeyIndex, CtrlMode,
                                                          ParameterRandom, ParameterRandomLen, cash, cashLen,
                                                          appendData, appendDataLen, time));
}

int vcom::stat_RezUzovar(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex,
                         const std::array<std::uint8_t, 4>& CtrlMode, ByteView ParameterRandom, int ParameterRandomLen,
                         ByteView cash, int cashLen, ByteView appendData, int appendDataLen, int time,
                         const Transactioninfo& transactioninfo) {
  {
    // Three values decide how the EMV reply is read: the mode, the length of the random number and
    // the last of the four control bytes. A negative random length is stored as 0, so the parser
    // does not get a negative count.
    std::lock_guard lock(mutex_);
    state_.emvMode = mode;
    state_.randomLength = std::max(ParameterRandomLen, 0);
    state_.controlMode = CtrlMode[3];
  }
  return send(TavroCommandStrings::stat_RezUzovar(mode, PINKeyIndex, DESKeyInex, MACKeyIndex, CtrlMode,
                                                  ParameterRandom, ParameterRandomLen, cash, cashLen, appendData,
                                                  appendDataLen, time, transactioninfo, platform::now()));
}

int vcom::Request_ThroughOrders(int orders, int OrdersIndex, ByteView OrdersData, int OrdersLegth, int TimeOut) {
  return send(TavroCommandStrings::Request_ThroughOrders(orders, OrdersIndex, OrdersData, OrdersLegth, TimeOut));
}

int vcom::Request_GetCardNo(int timeout) { return send(TavroCommandStrings::Request_GetCardNo(timeout)); }

int vcom::Request_GetTrackPlaintext(int timeout) {
  return send(TavroCommandStrings::Request_GetTrackPlaintext(timeout));
}

int vcom::Request_Exit() { return send(TavroCommandStrings::Request_Exit()); }

int vcom::Request_BatLevel() { return send(TavroCommandStrings::Request_BatLevel()); }

int vcom::Request_ReTrans() { return send(TavroCommandStrings::Request_ReTrans()); }

int vcom::getTerminalType() { return send(TavroCommandStrings::getTerminalType()); }

int vcom::UpdateTerminalParameters(int parameters, int pageNum, ByteView data, int dataLen, int time) {
  return send(TavroCommandStrings::UpdateTerminalParameters(parameters, pageNum, data, dataLen, time));
}

int vcom::secondIssuance(int issuance, ByteView data, int dataLength, int time) {
  return send(TavroCommandStrings::secondIssuance(issuance, data, dataLength, time));
}

int vcom::Request_PrtState() { return send(TavroCommandStrings::Request_PrtState()); }

int vcom::Request_PrtData(int package, int totalPackage, int count, ByteView data, int dataLen) {
  return send(TavroCommandStrings::Request_PrtData(package, totalPackage, count, data, dataLen));
}

int vcom::cashboxControl(int timeout) { return send(TavroCommandStrings::cashboxControl(timeout)); }

int vcom::display(const std::string& text, int timer) { return send(TavroCommandStrings::display(text, timer)); }

// ---- Printing ----

int vcom::rmPrint2(const std::vector<std::string>& lines, int pCnt) {
  tavro::PrintPackages print = tavro::printPackages(lines);
  if (print.lineRefused) return -1;
  if (print.textTooLong) {
    if (auto l = eventListener()) l->dataArrive(nullptr, -4);
    return -1;
  }
  const int total = static_cast<int>(print.packages.size());
  // Copied before the list moves into state_. The list has to be stored before the first package
  // is sent, because the parse of its reply needs the number of packages.
  const Bytes first = print.packages.front();
  {
    std::lock_guard lock(mutex_);
    state_.printList = std::move(print.packages);
    state_.copies = pCnt;
  }
  if (Request_PrtData(1, total, pCnt, first, static_cast<int>(first.size())) != 0) return -1;
  return 0;
}

int vcom::rmPrint3(const std::vector<std::string>& lines, int pCnt, int) { return rmPrint2(lines, pCnt); }

std::vector<Bytes> vcom::printList() const {
  std::lock_guard lock(mutex_);
  return state_.printList;
}

// Packages count from 1, so package 1 is element 0 of the list. With three packages, 0 and 4 send
// nothing. The check is made under the lock because the call comes with a delay, and another print
// may have replaced the list meanwhile.
void vcom::sendPrintPackage(int package) {
  Bytes data;
  int total;
  int copies;
  {
    std::lock_guard lock(mutex_);
    if (package < 1 || package > static_cast<int>(state_.printList.size())) return;
    // Copied, so that the lock is free when the request goes out: playCmd() takes mutex_ itself.
    data = state_.printList[static_cast<std::size_t>(package - 1)];
    total = static_cast<int>(state_.printList.size());
    copies = state_.copies;
  }
  Request_PrtData(package, total, copies, data, static_cast<int>(data.size()));
}

// ---- CA keys ----

void vcom::publickeyRepair() {
  int page;
  {
    std::lock_guard lock(mutex_);
    // Set even when no page is left, since the parser reads replies as part of the download for as
    // long as the flag is on.
    state_.caKeyUpdate = true;
    page = state_.pageCounter;
    if (page > 1) return;
    ++state_.pageCounter;
  }
  const Bytes record = tavro::caKeyPage(page);
  UpdateTerminalParameters(0, page, record, static_cast<int>(record.size()), kCaKeyPageTimeout);
}

// ---- Volume ----

void vcom::setVloumn(int volume) {
  audio::MusicPlayer::applicationMusicPlayer()->setVolume(static_cast<float>(volume) / 100.0f);
}

int vcom::getVloumn() const {
  // Rounded, not cut off: a volume set as 29 may come back as 28.9999 after the division and
  // multiplication in float, and must still read as 29.
  return static_cast<int>(std::lround(audio::MusicPlayer::applicationMusicPlayer()->volume() * 100.0f));
}

// ---- Replies ----

void vcom::onMain(std::function<void(DOzuzuzStateChangedListener&)> call) {
  std::weak_ptr<DOzuzuzStateChangedListener> listener;
  {
    std::lock_guard lock(listenerMutex_);
    listener = listener_;
  }
  // Posted without waiting: the main thread may be waiting for this
  // thread's queue to end.
  platform::performOnMain([listener, call = std::move(call)] {
    if (auto l = listener.lock()) call(*l);
  });
}

// Gives the parser a copy of the state it depends on, then carries out the effects it reports. The
// effects come before the return, so capture may already be stopped when the caller looks at the
// code. A negative bufLen counts as 0 and one beyond the buffer as the buffer's size.
int vcom::ParseResult(ByteView buf, int bufLen, TavroResult& res) {
  const ByteView frame = buf.first(std::min(buf.size(), static_cast<std::size_t>(std::max(bufLen, 0))));
  tavro::ReplyLink link;
  {
    std::lock_guard lock(mutex_);
    link.controlMode = state_.controlMode;
    link.extCtrlMode = state_.extCtrlMode;
    link.emvMode = state_.emvMode;
    link.randomLength = state_.randomLength;
    link.expectedMac = state_.expectedMac;
    link.communicationMode = state_.communicationMode;
    link.caKeyUpdate = state_.caKeyUpdate;
    link.printPackages = static_cast<int>(state_.printList.size());
  }
  // Asked outside the lock, because the player may read the 4k flag, which takes mutex_.
  link.sendMode = player_->mode();
  tavro::ReplyEffects effects;
  const int code = tavro::parseReply(frame, link, res, effects);
  applyEffects(effects);
  return code;
}

// The order matters: state_ is brought up to date first, then capture stops, then the listener
// calls are posted, and the next command is queued last. A finished download has thus reset its
// page counter before the listener hears of it.
void vcom::applyEffects(const tavro::ReplyEffects& e) {
  if (e.clearGetKsnFlag || e.keyUpdateFinished) {
    std::lock_guard lock(mutex_);
    if (e.clearGetKsnFlag) state_.getKsnFlag = false;
    if (e.keyUpdateFinished) {
      state_.caKeyUpdate = false;
      state_.pageCounter = 0;
    }
  }
  if (e.stopCapture) StopRec();
  // The captured values are copies, as `e` belongs to ParseResult() and is gone by the time the
  // main thread runs the block.
  if (e.ksn) onMain([ksn = *e.ksn](DOzuzuzStateChangedListener& l) { l.onGetKsnCompleted(ksn); });
  if (e.ksnAndVersion) {
    onMain([list = *e.ksnAndVersion](DOzuzuzStateChangedListener& l) { l.onGetKsnAndVersionCompleted(list); });
  }
  if (e.decoded) {
    onMain([c = *e.decoded](DOzuzuzStateChangedListener& l) {
      l.onDecodeCompleted("d", c.ksn, c.encTracks, c.track1Length, c.track2Length, c.track3Length, c.randomNumber,
                          c.cardNumber, c.pan, c.expiryDate, c.cardHolderName, c.mac, c.qtPlayReadBuf, c.cardType,
                          c.cardserial, c.emvDataInfo, c.cvmData);
    });
  }
  if (e.emvWaiting) onMain([](DOzuzuzStateChangedListener& l) { l.EmvOperationWaitiing(); });
  if (e.deviceKind) onMain([kind = *e.deviceKind](DOzuzuzStateChangedListener& l) { l.onDeviceKind(kind); });
  if (e.loadParam) onMain([param = *e.loadParam](DOzuzuzStateChangedListener& l) { l.onLoadParam(param); });
  if (e.icResponse) {
    onMain([ic = *e.icResponse](DOzuzuzStateChangedListener& l) { l.onICResponse(ic.result, ic.script, ic.data); });
  }
  if (e.keyUpdateFinished) {
    onMain([](DOzuzuzStateChangedListener& l) {
      if (l.respondsToDidfinishICUpdate()) l.didfinishICUpdate();
    });
  }
  std::weak_ptr<vcom> weak = weak_from_this();
  // The follow-up commands are built and modulated on the send queue, which keeps that work off
  // the thread that delivered the reply.
  if (e.nextKeyPage) {
    vcomSendQueue()->dispatch([weak] {
      if (auto self = weak.lock()) self->publickeyRepair();
    });
  }
  if (e.printPackage) {
    vcomSendQueue()->runLoop()->performAfter(kPrintPackageDelay, [weak, package = *e.printPackage] {
      if (auto self = weak.lock()) self->sendPrintPackage(package);
    });
  }
  if (e.macHex) storeMac(*e.macHex);
}

// Does nothing unless debugging is on. It starts from the bundled plist each time, or from an
// empty object if that is missing or unreadable, so the file written holds the latest MAC and not
// a series of them.
void vcom::storeMac(const std::string& macHex) {
  if (!debugging()) return;
  // A copy of the resource with the MAC in it, for whoever debugs.
  platform::Value plist = platform::Value::object();
  if (auto path = platform::Bundle::main()->pathForResource("mac", "plist")) {
    auto read = platform::plist::readFile(*path);
    if (auto* value = std::get_if<platform::Value>(&read); value && value->is_object()) plist = *value;
  }
  plist["mac_Value"] = macHex;
  platform::plist::writeFile(platform::pathJoin(platform::documentsDirectory(), "mac.plist"), plist);
}

// Handles one accepted frame: remembers it, settles the command's timer and work entry, parses it
// and turns the result code into listener calls. Byte 4 is the class's low byte, 5 the
// sub-command, 6 the status, 7 and 8 the data length, and the data begins at 9.
void vcom::handleFrame(const Bytes& frame, Coding coding) {
  // The answer ends the command's entry once the listener heard it.
  platform::Work answered;
  {
    std::lock_guard lock(mutex_);
    state_.retdata = frame;
    answered = std::exchange(state_.work, platform::Work());
    // The extended key serial number: the hardware serial's third byte
    // says the model (0x17 the printing reader).
    if (frame.size() >= 27 && frame[4] == 0x02 && frame[5] == 0x80 && frame[6] == 0x00) {
      state_.readerName = frame[19] == 0x17 ? "the Tavro 17" : "the Tavro 2";
    } else if (frame.size() > 6 && frame[4] == 0x02 && frame[5] == 0x00 && frame[6] == 0x00) {
      state_.readerName = "the reader";
    }
  }
  auto l = eventListener();
  TavroResult res;
  if (coding == Coding::Default) {
    // The command, never the card data the frame may carry.
    if (debugging()) vcomLog(platform::LogLevel::Debug,
            platform::format("recv f2f len=%d class %02x sub %02x", static_cast<int>(frame.size()),
                             frame.size() > 4 ? frame[4] : 0, frame.size() > 5 ? frame[5] : 0));
    // In the default coding two statuses are settled without the parser: 0x0A delivers a cleared
    // record with just the status 10, and 0x01 is a time-out. In the other codings these frames go
    // on to ParseResult().
    const int status = frame.size() > 6 ? frame[6] : -1;
    if (status == 0x0A) {
      invalidateTimer();
      res.clear();
      res.status = 10;
      if (l) l->dataArrive(&res, 0);
      return;
    }
    if (status == 0x01) {
      if (l) l->onTimeout();
      invalidateTimer();
      return;
    }
  }
  // Dropped before the parse, so no time-out is told while the reply is being handled.
  // armSilenceTimer() also depends on it, as it does nothing while a timer is armed.
  invalidateTimer();
  const int code = ParseResult(frame, static_cast<int>(frame.size()), res);
  // Armed before the listener is called, so a command the listener sends from its callback
  // replaces this timer and is not disturbed by it.
  if (tavro::readerWaits(code, res)) armSilenceTimer(res);
  if (!l) return;
  switch (code) {
    case tavro::kReplyDeliver:
      // The record lives on this function's stack, so the listener must copy what it wants to keep
      // after the call.
      l->dataArrive(&res, 0);
      return;
    case tavro::kReplyMalformed:
      // A frame that passed its check but not the parse: reported, so that
      // the command does not stay open.
      l->dataArrive(nullptr, -1);
      return;
    default:
      break;
  }
  // With FSK the listener hears directly only of a delivered record or a malformed frame; what
  // else a reply brings reaches it through applyEffects().
  if (coding == Coding::Fsk) return;
  switch (code) {
    case tavro::kReplyIcFailed:
      l->onError(134, "ic卡操作失败，请重新插卡");
      return;
    case tavro::kReplyCardReadFailed:
      l->onError(129, "磁道数据解析失败，请重新刷卡");
      return;
    case tavro::kReplyUnknownSub:
      l->onError(242, "不识别的子命令");
      return;
    case tavro::kReplyWaitingForCard:
      // In the default coding the sub-command decides: a waiting reply to 0x93 calls the first
      // method, one to 0x03 the second. In the 4k coding it is the first in either case.
      if (coding == Coding::FourK || (res.command[1] >= 0x90 && res.command[1] <= 0x9F)) {
        l->onWaitingForCardSwipe();
      } else {
        l->onWaitingForCardSwipeForVemsa();
      }
      return;
    case tavro::kReplyTimeout:
      l->onTimeout();
      return;
    default:
      break;
  }
  if (coding == Coding::FourK) {
    switch (code) {
      case -7:
        l->onICcardInput();
        return;
      case tavro::kReplyWaitingForUser:
        l->EmvOperationWaitiing();
        return;
      case tavro::kReplyCommandFailed:
        l->onError(252, "命令失败");
        return;
      default:
        return;
    }
  }
  // Only the default coding gets this far, as FSK and 4k have returned above.
  switch (code) {
    case tavro::kReplyEmvDelivered:
      l->secondReturnDataFromVemsa();
      return;
    case -6:
      l->dataArrive(&res, 0);
      return;
    default:
      invalidateTimer();
      if (debugging()) vcomLog(platform::LogLevel::Debug, "SDK Timer Cancelded");
      return;
  }
}

// Takes each buffer of captured samples and feeds it to the demodulator of the coding in force. A
// frame may be spread over many buffers; most calls therefore only move the demodulator on, and
// handleFrame() runs when a frame is complete.
void vcom::receive(std::span<const std::int16_t> samples) {
  std::optional<Bytes> frame;
  Coding coding;
  // A reply that has ended: its entry ends once the frame was handled.
  platform::Work ended;
  {
    // Covers the demodulators and the entry for a reply coming in. isF2F4k() takes mutex_ while
    // this lock is held, so code that holds mutex_ must not ask for receiveMutex_, or two threads
    // could block each other.
    std::lock_guard lock(receiveMutex_);
    bool inSignal;
    if (isF2F4k()) {
      coding = Coding::FourK;
      frame = fourKDemodulator_.feed(samples);
      inSignal = fourKDemodulator_.inSignal();
    } else if (recorder_->mode() == 1) {
      coding = Coding::Fsk;
      frame = fskDemodulator_.feed(samples);
      inSignal = fskDemodulator_.inSignal();
    } else {
      coding = Coding::Default;
      frame = defaultDemodulator_.feed(samples);
      inSignal = defaultDemodulator_.inSignal();
    }
    // The reply takes its time on the line (a card's record, most of a
    // second): the application is busy hearing it. Only while capture runs:
    // a capture stopped meanwhile hands no more buffers to end it.
    if (!inSignal) {
      ended = std::move(replyComingIn_);
    } else if (!replyComingIn_.isHeld() && recorder_->running()) {
      replyComingIn_ = platform::Work::underWay(kVcomReplyWork);
    }
  }
  // Called with receiveMutex_ released: a reply may stop capture, and StopRec() takes that same
  // lock.
  if (frame) handleFrame(*frame, coding);
}

// Copies the PSAM number (bytes 9 to 16) and the hardware serial (17 to 26) from the last frame,
// which needs 27 bytes. Only the size is tested, not the command, so it is to be called after the
// reply to Request_GetExtKsn() and before another frame replaces it.
bool vcom::GetExtKsnRetData(std::span<std::uint8_t, 8> psam, std::span<std::uint8_t, 10> hardNo) const {
  std::lock_guard lock(mutex_);
  const Bytes& r = state_.retdata;
  if (r.size() < 27) return false;
  std::copy_n(r.begin() + 9, 8, psam.begin());
  std::copy_n(r.begin() + 17, 10, hardNo.begin());
  return true;
}

// Gives the whole last frame as hex, from marker to check byte, and not the key serial number by
// itself.
std::string vcom::GetKsnRetData() const {
  std::lock_guard lock(mutex_);
  return tavro::bytesToHex(state_.retdata);
}

// Overwrites up to 32 bytes with zeros but keeps the size. After a reply of 27 bytes or more
// GetExtKsnRetData() therefore still answers true, with zeros in both numbers.
void vcom::SetNullToRetData() {
  std::lock_guard lock(mutex_);
  std::fill_n(state_.retdata.begin(), std::min<std::size_t>(32, state_.retdata.size()), 0);
}

Bytes vcom::retdata() const {
  std::lock_guard lock(mutex_);
  return state_.retdata;
}

int vcom::retdatalen() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(state_.retdata.size());
}

// Copies the data part of a reply. The length is big-endian, so 0x01 0x02 means 258 bytes, and it
// is cut to what the frame holds. A frame shorter than the 9-byte header gives 0 and leaves `pin`
// as it was.
int vcom::GetEnPinData(ByteView buf, int bufLen, Bytes& pin) {
  const ByteView frame = buf.first(std::min(buf.size(), static_cast<std::size_t>(std::max(bufLen, 0))));
  if (frame.size() < 9) return 0;
  const std::size_t length = std::size_t{frame[7]} << 8 | frame[8];
  const ByteView data = frame.subspan(9, std::min(length, frame.size() - 9));
  pin.assign(data.begin(), data.end());
  return static_cast<int>(data.size());
}

// Splits a card reply into track data, 8 bytes of card number and a random number with its length
// byte in front. The outputs are cleared first, so a short frame leaves them empty and not with
// old values.
void vcom::getEn23CiDao(ByteView buf, int bufLen, Bytes& cdbuf, int& cdbufLen, Bytes& pan, Bytes& rand,
                        int& randLen) {
  cdbuf.clear();
  pan.clear();
  rand.clear();
  cdbufLen = 0;
  randLen = 0;
  const ByteView frame = buf.first(std::min(buf.size(), static_cast<std::size_t>(std::max(bufLen, 0))));
  if (frame.size() < 9) return;
  const std::size_t length = std::size_t{frame[7]} << 8 | frame[8];
  // Cuts each part to the frame's end, so a length that claims too much gives a shorter or empty
  // part and no read beyond the buffer.
  auto part = [&](std::size_t at, std::size_t n) {
    if (at >= frame.size()) return ByteView{};
    return frame.subspan(at, std::min(n, frame.size() - at));
  };
  const ByteView data = part(9, length);
  cdbuf.assign(data.begin(), data.end());
  cdbufLen = static_cast<int>(data.size());
  const ByteView panBytes = part(9 + length, 8);
  pan.assign(panBytes.begin(), panBytes.end());
  // With a length of 16 the data is bytes 9 to 24, the card number 25 to 32, the random length
  // byte 33 and the random number starts at 34. It is read only if the frame has more than 34
  // bytes, so that at least one byte follows the length byte.
  if (frame.size() > length + 18) {
    const ByteView randomLength = part(9 + length + 8, 1);
    if (!randomLength.empty()) {
      const ByteView random = part(9 + length + 9, randomLength[0]);
      rand.assign(random.begin(), random.end());
      randLen = static_cast<int>(random.size());
    }
  }
}

// Len is kept between 0 and the buffer's size, so a negative one gives an empty text.
std::string vcom::HexValue(ByteView buf, int Len) {
  return tavro::bytesToHex(buf.first(std::min(buf.size(), static_cast<std::size_t>(std::max(Len, 0)))));
}

void vcom::HexPrint(ByteView buf, int Len) { (void)HexValue(buf, Len); }
