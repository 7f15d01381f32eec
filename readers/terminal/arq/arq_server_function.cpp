/*
 * Carries a command's request and answer over the shared frame service. The transceiver builds the
 * package, the service sends it and blocks until the matching answer has been stored back in that
 * transceiver, and the command then reads it from there. The receive flag links these steps, since
 * the service takes a set flag to mean that the answer has come. The shared service has to be
 * given its sender and transceiver before a command can succeed.
 */
#include "readers/terminal/arq/arq_server_function.h"

#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_service.h"
#include "readers/terminal/arq/arq_transceiver.h"
#include "readers/terminal/arq/data_transmit.h"

ArqServerFunction::ArqServerFunction(std::shared_ptr<ArqService> service)
    : mArqService(std::move(service)) {
  if (!mArqService) Log::e(TAG, "mArqService == null");
}

ArqServerFunction::~ArqServerFunction() = default;

int ArqServerFunction::sendRecvMessage(std::uint8_t type, std::uint8_t id,
                                       ArqTransceiver* transceiver) {
  if (!mArqService) {
    Log::e(TAG, "mArqService == null");
    return -1000;
  }
  int length = 0;
  const std::uint8_t* package = transceiver ? transceiver->buildSendPackage(type, id, &length) : nullptr;
  if (!package) {
    Log::e(TAG, "sendRecvMessage arqbuf == null.");
    return -2;
  }
  const int timeOut = transceiver->getArqTimeOut();
  // Cleared before the send: with the flag still set from an earlier answer, arqSendReceive would
  // return 0 without waiting for the new one.
  transceiver->setReceiveFlag(false);
  const int result = mArqService->arqSendReceive(package, length, timeOut);
  if (result != 0) {
    Log::e(TAG, "Send or receive frame error, Code: %d", result);
    return result;
  }
  Log::i(TAG, "send and receive a frame success.");
  transceiver->setReceiveFlag(true);
  return 0;
}

std::shared_ptr<ArqTransceiver> ArqServerFunction::currentTransceiver(const char* tag) const {
  std::shared_ptr<ArqTransceiver> transceiver = mArqService ? mArqService->getTransceiver() : nullptr;
  if (!transceiver) Log::e(tag, "ArqService NULL Error!");
  return transceiver;
}

int ArqServerFunction::exchange(std::uint8_t type, std::uint8_t id, ArqTransceiver& transceiver,
                                const char* tag) {
  if (sendRecvMessage(type, id, &transceiver) < 0) {
    Log::e(tag, "IO Error!");
    return -1;
  }
  return 0;
}

std::shared_ptr<ArqService> arqInstallGroup(const std::shared_ptr<DataTransmit>& transmit) {
  auto service = ArqService::sharedInstance();
  // The wrapper holds `transmit` weakly, so the caller must keep it alive; once it is gone, sends
  // fail with -1.
  service->setDataTransmit(std::make_shared<DataTransmitWrapper>(transmit));
  service->setTransceiver(std::make_shared<ArqSimpleTransceiver>());
  return service;
}
