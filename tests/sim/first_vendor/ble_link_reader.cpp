/*
 * Plays a reader as a peripheral on the simulated radio. The options fix its services at
 * construction; a phone's write then arrives at onWrite, which records it with its time, and the
 * handler's answer goes back through send as a notification. Handler, faults and recorded writes
 * share simMutex_.
 */
#include "tests/sim/first_vendor/ble_link_reader.h"

namespace sim {

namespace {

constexpr unsigned kSingleCharacteristic =
    ble::kPropertyWriteWithoutResponse | ble::kPropertyWrite | ble::kPropertyNotify;

}  // namespace

BleLinkReader::BleLinkReader() : BleLinkReader(Options{}) {}

// The base class is built first, so the services are derived from the parameter before it is moved
// into options_.
BleLinkReader::BleLinkReader(Options options)
    : SimulatedPeripheral(options.identifier, options.name, servicesOf(options)), options_(std::move(options)) {
  setRssi(options_.rssi);
}

std::vector<ble::ServiceSpec> BleLinkReader::servicesOf(const Options& options) {
  ble::ServiceSpec data{"FFA0", {{"FFA1", ble::kPropertyNotify}, {"FFA2", options.sendProperties}}};
  if (options.withSendWithoutResponse) data.characteristics.push_back({"FFA3", ble::kPropertyWriteWithoutResponse});
  return {data};
}

std::string BleLinkReader::receiveCharacteristic() const {
  // The match is exact: a set with notify but not both write properties still answers on "FFA1".
  return options_.sendProperties == kSingleCharacteristic ? "FFA2" : "FFA1";
}

void BleLinkReader::setHandler(Handler handler) {
  std::lock_guard lock(simMutex_);
  handler_ = std::move(handler);
}

void BleLinkReader::setFaults(const Faults& faults) {
  std::lock_guard lock(simMutex_);
  faults_ = faults;
}

bool BleLinkReader::send(const Bytes& data) { return notify(receiveCharacteristic(), data); }

void BleLinkReader::appear() {
  ble::SimulatedRadio::shared()->addPeripheral(std::static_pointer_cast<BleLinkReader>(shared_from_this()));
}

void BleLinkReader::setBluetoothPowered(bool on) {
  ble::SimulatedRadio::shared()->setPowerState(on ? ble::ManagerState::PoweredOn : ble::ManagerState::PoweredOff);
}

std::vector<BleLinkReader::TimedWrite> BleLinkReader::timedWrites() const {
  std::lock_guard lock(simMutex_);
  return writes_;
}

std::optional<ble::Error> BleLinkReader::onWrite(const std::string& characteristic, const Bytes& data,
                                                 bool withResponse) {
  // Copied under the lock and used after it, so a handler may itself call setHandler or
  // timedWrites without a deadlock on simMutex_.
  Handler handler;
  Faults faults;
  {
    std::lock_guard lock(simMutex_);
    writes_.push_back({characteristic, data, withResponse, platform::now()});
    handler = handler_;
    faults = faults_;
  }
  // The refused write is already recorded. A write without response goes on to the handler even
  // while writes are refused.
  if (faults.refuseWrites && withResponse) return ble::Error{ble::Error::kAttribute, "write refused"};
  if (faults.silent || !handler) return std::nullopt;
  if (auto answer = handler(data)) send(*answer);
  return std::nullopt;
}

}  // namespace sim
