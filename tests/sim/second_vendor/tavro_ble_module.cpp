/*
 * Plays a Bluetooth LE serial module on the simulated radio. What the central writes is sorted by
 * characteristic in onWrite(): serial bytes go to the reader, air patch commands are answered
 * here, and connection parameters are stored. The reader's frames come back through the callback
 * set in create(), where sendAnswer() applies the faults and cuts them into values for
 * notifyValues(). The fault settings and the record of sent values share one mutex, which is
 * released before a value is notified.
 */
#include "tests/sim/second_vendor/tavro_ble_module.h"

#include <string_view>
#include <utility>

#include "platform/foundation/bytes.h"
#include "platform/foundation/run_loop.h"
#include "tests/sim/persons_act.h"

namespace sim {

namespace {
std::vector<ble::ServiceSpec> tavroModuleServices() {
  using ble::kPropertyNotify;
  using ble::kPropertyRead;
  using ble::kPropertyWrite;
  using ble::kPropertyWriteWithoutResponse;
  return {
      {TavroBleModule::kService,
       {{TavroBleModule::kWrite, kPropertyWrite | kPropertyWriteWithoutResponse},
        {TavroBleModule::kNotify, kPropertyNotify},
        {TavroBleModule::kConnectionParameter, kPropertyRead | kPropertyWrite},
        {TavroBleModule::kAirPatch, kPropertyWrite | kPropertyNotify}}},
      {TavroBleModule::kDeviceInformation,
       {{TavroBleModule::kManufacturerName, kPropertyRead},
        {TavroBleModule::kModelNumber, kPropertyRead},
        {TavroBleModule::kSerialNumber, kPropertyRead},
        {TavroBleModule::kHardwareRevision, kPropertyRead},
        {TavroBleModule::kFirmwareRevision, kPropertyRead}}},
  };
}
}  // namespace

// Built in two steps, because the reader's callbacks need a weak pointer to a module that already
// exists. A strong one would form a cycle (module, reader, callback, module) and nothing would be
// freed. A module made by the constructor alone has no reader, and swipe() and its neighbours
// dereference reader_.
std::shared_ptr<TavroBleModule> TavroBleModule::create(Options options) {
  auto module = std::make_shared<TavroBleModule>(std::move(options));
  std::weak_ptr<TavroBleModule> weak = module;
  module->reader_ = std::make_unique<TavroBleReader>(
      module->options_.reader,
      [weak](const Bytes& frame) {
        if (auto self = weak.lock()) self->sendAnswer(frame);
      },
      [weak](double seconds, std::function<void()> task) {
        // The reader lives as long as its module.
        platform::RunLoop::main()->performAfter(platform::personsWait(seconds), [weak, task = std::move(task)] {
          // self is held while the task runs, as the task uses the reader through a plain pointer.
          if (auto self = weak.lock()) task();
        });
      });
  return module;
}

TavroBleModule::TavroBleModule(Options options)
    : ble::SimulatedPeripheral(options.identifier, options.name, tavroModuleServices()),
      options_(std::move(options)) {}

TavroBleModule::~TavroBleModule() = default;

void TavroBleModule::switchOn() { ble::SimulatedRadio::shared()->addPeripheral(shared_from_this()); }

void TavroBleModule::switchOff() { ble::SimulatedRadio::shared()->removePeripheral(shared_from_this()); }

void TavroBleModule::setFaults(Faults faults) {
  std::lock_guard lock(faultsMutex_);
  faults_ = std::move(faults);
  muted_ = false;
}

std::vector<TavroBleModule::Bytes> TavroBleModule::notifiedValues() const {
  std::lock_guard lock(faultsMutex_);
  return notified_;
}

void TavroBleModule::onDisconnect() {
  if (reader_) reader_->linkEnded();
}

void TavroBleModule::sendAnswer(Bytes frame) {
  std::vector<Bytes> values;
  double lateBy;
  {
    std::lock_guard lock(faultsMutex_);
    if (faults_.silent || muted_) return;
    // Byte 6 of a reply frame is its status. The 0x80 answer itself still goes out, as muted_ is
    // tested only above and so counts from the next answer.
    if (faults_.silentAfterAcknowledge && frame.size() > 6 && frame[6] == 0x80) muted_ = true;
    lateBy = faults_.lateBy;
    if (faults_.badCheckByte) frame.back() ^= 0x5A;
    std::size_t at = 0;
    // With split {3, 5} a 30-byte frame leaves as 3, 5, 20 and 2 bytes: the listed sizes first,
    // uncapped by kValueSize, then the loop below.
    for (std::size_t size : faults_.split) {
      if (at >= frame.size()) break;
      const std::size_t n = std::min(size, frame.size() - at);
      values.emplace_back(frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(at + n));
      at += n;
    }
    while (at < frame.size()) {
      const std::size_t n = std::min(kValueSize, frame.size() - at);
      values.emplace_back(frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(at + n));
      at += n;
    }
    if (faults_.overlongValue) values.back().push_back(0x00);
    // These two serve one answer; the other faults stay until setFaults(). An answer swallowed by
    // silence returns earlier and does not use them up.
    faults_.split.clear();
    faults_.overlongValue = false;
  }
  if (lateBy <= 0) {
    notifyValues(values);
    return;
  }
  std::weak_ptr<TavroBleModule> weak = std::static_pointer_cast<TavroBleModule>(shared_from_this());
  PersonsAct::deliverAfter(platform::RunLoop::main(), lateBy, [weak, values] {
    if (auto self = weak.lock()) self->notifyValues(values);
  });
}

// Each value is recorded before it is notified, and the lock is dropped in between, so code
// reached from notify() can call notifiedValues() without a deadlock.
void TavroBleModule::notifyValues(const std::vector<Bytes>& values) {
  for (const auto& value : values) {
    {
      std::lock_guard lock(faultsMutex_);
      notified_.push_back(value);
    }
    notify(kNotify, value);
  }
}

void TavroBleModule::failVendorCommand(std::uint8_t command, std::uint8_t status) {
  failures_[command] = status;
}
void TavroBleModule::setUpdateNeverDone(bool neverDone) { updateNeverDone_ = neverDone; }
void TavroBleModule::setConnectionParameters(const Bytes& record) { connectionParameters_ = record; }
TavroBleModule::Bytes TavroBleModule::connectionParameters() const { return connectionParameters_; }
void TavroBleModule::setMemory(std::uint16_t address, const Bytes& data) {
  for (std::size_t i = 0; i < data.size(); ++i) memory_[static_cast<std::uint16_t>(address + i)] = data[i];
}
void TavroBleModule::truncateNextMemoryReply() { truncateMemory_ = true; }

std::optional<ble::Error> TavroBleModule::onWrite(const std::string& characteristic, const Bytes& data,
                                                  bool /*withResponse*/) {
  const std::string uuid = ble::normalizeUUID(characteristic);
  if (uuid == ble::normalizeUUID(kAirPatch)) {
    answerAirPatch(data);
  } else if (uuid == ble::normalizeUUID(kWrite)) {
    if (reader_) reader_->hear(data);
  } else if (uuid == ble::normalizeUUID(kConnectionParameter) && data.size() == 9) {
    connectionParameters_ = data;
    // Byte 0 is the module's status, whatever was written there; the flag counts at the time of
    // the write.
    connectionParameters_[0] = updateNeverDone_ ? 0x01 : 0x00;
  }
  return std::nullopt;
}

TavroBleModule::Bytes TavroBleModule::onRead(const std::string& characteristic) {
  const std::string uuid = ble::normalizeUUID(characteristic);
  if (uuid == ble::normalizeUUID(kConnectionParameter)) return connectionParameters_;
  auto text = [](std::string_view s) { return platform::bytes::fromString(s); };
  if (uuid == ble::normalizeUUID(kManufacturerName)) return text("Tavro");
  if (uuid == ble::normalizeUUID(kModelNumber)) return text("TV-BLE");
  if (uuid == ble::normalizeUUID(kSerialNumber)) return text(options_.identifier);
  if (uuid == ble::normalizeUUID(kHardwareRevision)) return text(options_.hardwareRevision);
  if (uuid == ble::normalizeUUID(kFirmwareRevision)) return text(options_.firmwareRevision);
  return {};
}

// The reply opens with status and command code, even for codes the switch does not know. A failure
// set by failVendorCommand() is used once and then erased.
void TavroBleModule::answerAirPatch(const Bytes& command) {
  if (command.empty()) return;
  const std::uint8_t code = command[0];
  std::uint8_t status = 0;
  if (auto failure = failures_.find(code); failure != failures_.end()) {
    status = failure->second;
    failures_.erase(failure);
  }
  Bytes reply{status, code};
  switch (code) {
    case 0x24:
      if (status == 0) {
        // High byte first: an MTU of 247 and 5 credits give 00 24 00 F7 05.
        reply.push_back(static_cast<std::uint8_t>(options_.mtu >> 8));
        reply.push_back(static_cast<std::uint8_t>(options_.mtu));
        reply.push_back(options_.credits);
      }
      break;
    case 0x08:
    case 0x0A:
      if (command.size() >= 4) {
        const auto address = static_cast<std::uint16_t>((command[1] << 8) | command[2]);
        const std::uint8_t length = command[3];
        reply.push_back(command[1]);
        reply.push_back(command[2]);
        reply.push_back(length);
        // Only the data shrinks: for length 10 the reply still says 10 but carries 5 bytes.
        std::size_t sent = truncateMemory_ ? length / 2 : length;
        truncateMemory_ = false;
        // Five bytes are already in the reply, so the 20-byte limit leaves room for 15; cells
        // without a value read as 0.
        for (std::size_t i = 0; i < sent && reply.size() < 20; ++i) {
          auto cell = memory_.find(static_cast<std::uint16_t>(address + i));
          reply.push_back(cell == memory_.end() ? 0 : cell->second);
        }
      }
      break;
    case 0x09:
    case 0x0B:
      if (status == 0 && command.size() >= 4) {
        const auto address = static_cast<std::uint16_t>((command[1] << 8) | command[2]);
        // The data starts at byte 4 and its amount follows from the command's size, not from byte
        // 3. A command set to fail leaves the memory as it was.
        for (std::size_t i = 4; i < command.size(); ++i) memory_[static_cast<std::uint16_t>(address + i - 4)] = command[i];
      }
      break;
    default:
      break;
  }
  // Bypasses notifyValues(), so the reader's faults do not touch it and notifiedValues() does not
  // list it.
  notify(kAirPatch, reply);
}

}  // namespace sim
