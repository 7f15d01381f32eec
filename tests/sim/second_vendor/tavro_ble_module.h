// The simulated Tavro Bluetooth LE reader module: a peripheral of the
// simulated radio advertising a local name, with the transparent serial
// service (8841 write, 1E4D notify, 6DAA connection parameters, ACA3 air
// patch) and Device Information 180A. Behind it sits the card reader
// (tavro_ble_reader.h): the 'M' frames written to 8841 reach it, and its
// 'm' answers are notified on 1E4D in values of at most 20 bytes.
//
// The air patch answers the vendor commands 03 (MP enable), 24 (credit
// reports), 08/09 (memory read and write), 0A/0B (E2PROM read and write)
// with a notification "status, command, ...". Connection parameters are kept
// as written (status 0 once the update is "done").
//
// Faults on cue: answers split into values of other sizes, a wrong check
// byte, a value longer than its frame, silence (from the start, or once a
// card command was taken), late answers; the link
// dropped by the module (7) or timed out (6); a vendor command answered
// with a failure status, an update the module keeps refusing, connections
// refused; Bluetooth off (through the radio).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/simulated_radio.h"
#include "tests/sim/second_vendor/tavro_ble_reader.h"

namespace sim {

class TavroBleModule : public ble::SimulatedPeripheral {
 public:
  using Bytes = ble::Bytes;
  static constexpr const char* kService = "49535343-FE7D-4AE5-8FA9-9FAFD205E455";
  static constexpr const char* kWrite = "49535343-8841-43F4-A8D4-ECBE34729BB3";
  static constexpr const char* kNotify = "49535343-1E4D-4BD9-BA61-23C647249616";
  static constexpr const char* kConnectionParameter = "49535343-6DAA-4D02-ABF6-19569ACA69FE";
  static constexpr const char* kAirPatch = "49535343-ACA3-481C-91EC-D85E28A60318";
  static constexpr const char* kDeviceInformation = "180A";
  static constexpr const char* kHardwareRevision = "2A27";
  static constexpr const char* kFirmwareRevision = "2A26";
  static constexpr const char* kManufacturerName = "2A29";
  static constexpr const char* kModelNumber = "2A24";
  static constexpr const char* kSerialNumber = "2A25";

  struct Options {
    std::string identifier = "TAVRO-BLE-0001";
    std::string name = "BT-0001";
    // The credit report answering 24: MTU and credits granted.
    std::uint16_t mtu = 247;
    std::uint8_t credits = 5;
    // Device Information.
    std::string hardwareRevision = "5506 102 BLEDK3";
    std::string firmwareRevision = "1.0.9";
    // The card reader behind the module.
    TavroBleReader::Identity reader;
  };

  // What goes wrong with the reader's answers from now on (until changed).
  struct Faults {
    bool silent = false;              // no answer at all
    double lateBy = 0;                // answers leave this many seconds late
    bool badCheckByte = false;        // answers carry a wrong check byte
    std::vector<std::size_t> split;   // the next answer goes in values of these sizes first
    bool overlongValue = false;       // the next answer's last value has a byte past the frame
    // The reader takes a card command (0x80) and then says nothing more,
    // not even that its time-out passed.
    bool silentAfterAcknowledge = false;
  };

  // The largest value the module notifies.
  static constexpr std::size_t kValueSize = 20;

  static std::shared_ptr<TavroBleModule> create(Options options);
  static std::shared_ptr<TavroBleModule> create() { return create(Options{}); }
  explicit TavroBleModule(Options options);
  ~TavroBleModule() override;

  // Comes in range of the process's radio; goes out of it.
  void switchOn();
  void switchOff();

  // ---- The reader and the person ----
  TavroBleReader& reader() { return *reader_; }
  void swipe(const std::string& pan, const std::string& yymm) { reader_->swipe(pan, yymm); }
  void insertChip() { reader_->insertChip(); }
  void cancel() { reader_->cancel(); }
  void quit() { reader_->quit(); }

  // ---- Faults ----
  void setFaults(Faults faults);
  // The link drops: the module ends it (kPeripheralDisconnected) or stops
  // answering (kConnectionTimeout).
  void dropLink(ble::Error::Code reason) { disconnect(reason); }
  // Every value notified on the transparent characteristic, in order.
  std::vector<Bytes> notifiedValues() const;

  // The next answer to this vendor command carries this status.
  void failVendorCommand(std::uint8_t command, std::uint8_t status);
  // Reads of the connection parameters report the update still under way.
  void setUpdateNeverDone(bool neverDone);
  // The connection parameters the module reports (9 bytes).
  void setConnectionParameters(const Bytes& record);
  Bytes connectionParameters() const;
  // Memory contents for 08 reads.
  void setMemory(std::uint16_t address, const Bytes& data);
  // The next 08 reply carries this length byte with fewer data bytes.
  void truncateNextMemoryReply();

  std::optional<ble::Error> onWrite(const std::string& characteristic, const Bytes& data,
                                    bool withResponse) override;
  Bytes onRead(const std::string& characteristic) override;
  void onDisconnect() override;

 private:
  void answerAirPatch(const Bytes& command);
  // The reader's answer onto the air, in values, with the faults.
  void sendAnswer(Bytes frame);
  void notifyValues(const std::vector<Bytes>& values);

  Options options_;
  std::unique_ptr<TavroBleReader> reader_;
  mutable std::mutex faultsMutex_;  // guards faults_, muted_ and notified_
  Faults faults_;
  bool muted_ = false;  // silent after an acknowledgement
  std::vector<Bytes> notified_;
  // Main run loop only (the firmware's handlers run on the central's queue).
  std::map<std::uint8_t, std::uint8_t> failures_;
  bool updateNeverDone_ = false;
  bool truncateMemory_ = false;
  Bytes connectionParameters_{0x00, 0x18, 0x00, 0x18, 0x00, 0x00, 0x00, 0x90, 0x01};
  std::map<std::uint16_t, std::uint8_t> memory_;
};

}  // namespace sim
