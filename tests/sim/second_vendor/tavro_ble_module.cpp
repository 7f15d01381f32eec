#include "tests/sim/second_vendor/tavro_ble_module.h"

#include <string_view>
#include <utility>

#include "platform/foundation/bytes.h"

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

std::shared_ptr<TavroBleModule> TavroBleModule::create(Options options) {
  return std::make_shared<TavroBleModule>(std::move(options));
}

TavroBleModule::TavroBleModule(Options options)
    : ble::SimulatedPeripheral(options.identifier, options.name, tavroModuleServices()),
      options_(std::move(options)) {}

void TavroBleModule::switchOn() { ble::SimulatedRadio::shared()->addPeripheral(shared_from_this()); }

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
  } else if (uuid == ble::normalizeUUID(kConnectionParameter) && data.size() == 9) {
    connectionParameters_ = data;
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
  if (uuid == ble::normalizeUUID(kHardwareRevision)) return text("5506 102 BLEDK3");
  if (uuid == ble::normalizeUUID(kFirmwareRevision)) return text("1.0.9");
  return {};
}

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
        std::size_t sent = truncateMemory_ ? length / 2 : length;
        truncateMemory_ = false;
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
        for (std::size_t i = 4; i < command.size(); ++i) memory_[static_cast<std::uint16_t>(address + i - 4)] = command[i];
      }
      break;
    default:
      break;
  }
  notify(kAirPatch, reply);
}

}  // namespace sim
