// The base of every reader adapter: one adapter per reader family turns
// its library into the uniform reports of NVPOSDelegate. The reader
// managers reach an adapter through the adapter registry below (by reader
// type) and drive it through the virtual operations; the adapter reports
// through the report operations, from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "readers/facade/nv_pos_delegate.h"

class AudioBaseManager : public std::enable_shared_from_this<AudioBaseManager> {
 public:
  explicit AudioBaseManager(int posType = 0) : currentPosType_(posType) {}
  virtual ~AudioBaseManager() = default;
  AudioBaseManager(const AudioBaseManager&) = delete;
  AudioBaseManager& operator=(const AudioBaseManager&) = delete;

  // ---- Asked by the managers ----
  // Attaches the adapter to a manager to report to (it becomes
  // posDelegate, and the adapter listens to its library again). Adapters
  // that override call this base version.
  virtual void setListener(std::weak_ptr<NVPOSDelegate> listener);
  // Detaches the adapter: the manager takes another reader type into the
  // jack or onto the radio. Once it returns:
  // - no report reaches the listener that was attached, whatever the
  //   reader still sends (the adapter no longer listens to its library);
  // - the adapter holds no audio (its library's playback and capture are
  //   stopped and the jack's line left to the next reader) and no radio
  //   (its search stopped, its link to the reader closed);
  // - no request of the adapter is outstanding: what its library still
  //   waited for is given up with its resends and time-outs, and the
  //   adapter's own delayed steps are cancelled;
  // - the register of work in progress holds nothing of the adapter's
  //   (a read's wait, a search, a PIN screen of its own).
  // The listener is cut at once on any thread; the rest is done on the
  // main thread, where the libraries run: at once when called there, else
  // as the main run loop's next task (before anything posted after it,
  // such as the next adapter's start). An adapter gone before that task
  // runs is not touched. Attaching again starts afresh.
  // The steps are the adapter's detachAtOnce and detachOnMain below.
  void detach();
  // Reads the key serial number: didGetKsn or didGetKsnFaield. A Bluetooth
  // adapter that is not connected calls isBTNotConnect instead.
  virtual void getKsn() = 0;
  // The extended key serial number read (the Tavro audio reader only).
  virtual void getExtKsn() {}
  // Starts a card-number read: state 1 while waiting, then didGetCardNo,
  // didGetCardNoFaield or state 2.
  virtual void getCardNo() = 0;
  // Starts a card-data read for the current order: state 1 while waiting,
  // then didGetCardData, didGetCardDataFaield or state 2.
  virtual void getCardData() = 0;
  // Stops waiting for the card.
  virtual void stopSwipe() = 0;
  // The online result of the payment, for readers that want it.
  virtual void posPaySucceed(bool /*succeeded*/) {}
  // Prints the lines in that many copies (readers with a printer).
  virtual void print(const std::vector<std::string>& /*lines*/, int /*pCnt*/) {}
  // The key serial number read scheduled after a Bluetooth connection.
  virtual void getKsn_() { getKsn(); }

  // ---- Detaching, in two steps that detach runs ----
 protected:
  // On the calling thread, before detach returns, after the listener is
  // cut: what must not wait for the main thread (the adapter's own flags,
  // its pending PIN). Adapters that override call the base version first.
  virtual void detachAtOnce() {}
  // On the main thread, on an adapter still alive: the library released,
  // its delegates unhooked, the adapter's delayed steps cancelled.
  // Adapters that override call the base version first.
  virtual void detachOnMain() {}

 public:
  // ---- State ----
  int currentPosType() const { return currentPosType_.load(); }
  void setCurrentPosType(int type) { currentPosType_.store(type); }
  // True once a key serial number was reported; cleared when the link drops.
  bool isConnected() const { return isConnected_.load(); }
  void setIsConnected(bool connected) { isConnected_.store(connected); }
  std::shared_ptr<NVPOSDelegate> posDelegate() const;
  void setPosDelegate(std::weak_ptr<NVPOSDelegate> delegate);

  // ---- Reports, called by the adapter on any thread ----
  // Each reaches the manager attached now; with none attached it is dropped.
  void didGetKsn(const std::string& ksn);
  void didGetKsnFaield(const std::string& message);
  void didGetCardNo(const std::string& cardNo);
  void didGetCardNoFaield(const std::string& message);
  // Card data without a PIN: the manager asks it on the phone.
  void didGetCardData(const std::string& data);
  void didGetCardData(const std::string& data, const std::optional<std::string>& password);
  void didGetCardDataFaield(const std::string& message);
  void didPOSStateTypeChange(int state, const std::string& message);

 private:
  std::atomic<int> currentPosType_;
  std::atomic<bool> isConnected_{false};
  mutable std::mutex mutex_;
  std::weak_ptr<NVPOSDelegate> posDelegate_;
};

// ---- The adapter registry ----
// Every reader subsystem registers its adapter's shared instance under the
// reader types it serves (the Tavro audio adapter under 1, 2 and 3); a
// later registration of a type replaces the earlier one. Registrations last
// for the whole process.
using ReaderAdapterFactory = std::function<std::shared_ptr<AudioBaseManager>()>;
void registerReaderAdapter(int type, ReaderAdapterFactory sharedInstance);
// The adapter of the type (its shared instance), or nothing.
std::shared_ptr<AudioBaseManager> readerAdapter(int type);
