// The one request/response call on which every command group is built, and
// the common set-up of the groups' application-facing wrappers.
#pragma once

#include <cstdint>
#include <memory>

class ArqService;
class ArqTransceiver;
class DataTransmit;

class ArqServerFunction {
 public:
  static constexpr const char* TAG = "ArpServerFunction";

  // A group without a service is still made; its commands give -1000 at
  // this level (-1 at the group's).
  explicit ArqServerFunction(std::shared_ptr<ArqService> service);
  virtual ~ArqServerFunction();

  // Builds the transceiver's package, clears its receive flag and runs one
  // exchange with its time-out: 0, -2 without a package, -1000 without a
  // service or sender, or the exchange's failure.
  int sendRecvMessage(std::uint8_t type, std::uint8_t id, ArqTransceiver* transceiver);

 protected:
  // The service's current transceiver; none (logged "ArqService NULL
  // Error!" under `tag`) without a service or transceiver.
  std::shared_ptr<ArqTransceiver> currentTransceiver(const char* tag) const;
  // sendRecvMessage with the group's log: a failed exchange is logged
  // "IO Error!" under `tag` and gives -1; else 0.
  int exchange(std::uint8_t type, std::uint8_t id, ArqTransceiver& transceiver, const char* tag);

  std::shared_ptr<ArqService> mArqService;
};

// The common set-up of a group's wrapper: the shared service gets a new
// sender wrapper for `transmit` and a new transceiver; it is returned for
// the group object. The last wrapper made decides for every group.
std::shared_ptr<ArqService> arqInstallGroup(const std::shared_ptr<DataTransmit>& transmit);
