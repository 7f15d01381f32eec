/*
 * Forwards an adapter's reports to the listener attached at that moment, and maps reader types to
 * adapter factories for the whole process. Listener and factory are each fetched under a mutex and
 * called after it is released, so they may call back in. Failure reports pass 0 instead of the
 * reader type, with the message in the place of the data.
 */
#include "readers/facade/audio_base_manager.h"

#include <map>

#include "readers/facade/main_thread.h"

void AudioBaseManager::setListener(std::weak_ptr<NVPOSDelegate> listener) {
  setPosDelegate(std::move(listener));
}

void AudioBaseManager::detach() {
  // Cut first, so that a report made during the two detach steps finds no listener.
  setPosDelegate({});
  detachAtOnce();
  std::weak_ptr<AudioBaseManager> weak = weak_from_this();
  readers::runOnMain([weak] {
    if (auto self = weak.lock()) self->detachOnMain();
  });
}

std::shared_ptr<NVPOSDelegate> AudioBaseManager::posDelegate() const {
  std::lock_guard lock(mutex_);
  // The shared pointer keeps the listener alive for the length of a report; it is null when none
  // is attached or it is gone.
  return posDelegate_.lock();
}

void AudioBaseManager::setPosDelegate(std::weak_ptr<NVPOSDelegate> delegate) {
  std::lock_guard lock(mutex_);
  posDelegate_ = std::move(delegate);
}

void AudioBaseManager::didGetKsn(const std::string& ksn) {
  // Set before the report, so the listener already sees the adapter as connected, and set even
  // when no listener is attached.
  setIsConnected(true);
  if (auto d = posDelegate()) d->nvPOSKsn(currentPosType(), ksn);
}

void AudioBaseManager::didGetKsnFaield(const std::string& message) {
  if (auto d = posDelegate()) d->nvPOSKsn(0, message);
}

void AudioBaseManager::didGetCardNo(const std::string& cardNo) {
  if (auto d = posDelegate()) d->nvPOSCardNo(currentPosType(), cardNo);
}

void AudioBaseManager::didGetCardNoFaield(const std::string& message) {
  if (auto d = posDelegate()) d->nvPOSCardNo(0, message);
}

void AudioBaseManager::didGetCardData(const std::string& data) {
  // No value, as opposed to an empty text, tells the listener that no PIN came with the data.
  didGetCardData(data, std::nullopt);
}

void AudioBaseManager::didGetCardData(const std::string& data,
                                      const std::optional<std::string>& password) {
  if (auto d = posDelegate()) d->nvPOSCardDataPassword(currentPosType(), data, password);
}

void AudioBaseManager::didGetCardDataFaield(const std::string& message) {
  if (auto d = posDelegate()) d->nvPOSCardDataPassword(0, message, std::nullopt);
}

void AudioBaseManager::didPOSStateTypeChange(int state, const std::string& message) {
  if (auto d = posDelegate()) d->nvPOSPosStateMsg(currentPosType(), state, message);
}

namespace {

struct Registry {
  std::mutex mutex;
  std::map<int, ReaderAdapterFactory> factories;
};

Registry& registry() {
  static auto* r = new Registry();
  return *r;
}

}  // namespace

void registerReaderAdapter(int type, ReaderAdapterFactory sharedInstance) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.factories[type] = std::move(sharedInstance);
}

std::shared_ptr<AudioBaseManager> readerAdapter(int type) {
  ReaderAdapterFactory factory;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(type);
    if (it == r.factories.end()) return nullptr;
    // Copied so that the factory runs unlocked; it may then use the registry itself without
    // locking the mutex twice.
    factory = it->second;
  }
  // An empty factory can be registered; calling it would throw, so it counts as no adapter.
  return factory ? factory() : nullptr;
}
