// The Tavro Bluetooth command API's two listener protocols: what a command
// and its reply produce (CommunicationCallBack), and what a device search
// finds (DeviceSearchListener).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "readers/second_vendor/audio/tavro_result.h"

namespace ble {
class Peripheral;
}

class CommunicationCallBack {
 public:
  virtual ~CommunicationCallBack() = default;

  // The reader waits for a card.
  virtual void onWaitingForCardSwipe() = 0;
  // The reader waits for the person during an EMV operation.
  virtual void EmvOperationWaitiing() = 0;
  // The answer to an IC online response: the result, the issuer script's
  // result and the card's data as hex.
  virtual void onICResponse(int result, const std::string& resScript, const std::string& data) = 0;
  // The answer to a terminal-parameter page (hex), or "-1" / "-2".
  virtual void onLoadParam(const std::string& param) = 0;
  // The terminal's kind byte, its hex text read as decimal.
  virtual void onDeviceKind(int kind) = 0;
  // A reply record with status 0; or no record and -3 (no reply in time) or
  // -4 (the print text was too long).
  virtual void dataArrive(const TavroResult* result, int Status) = 0;
  // The reader timed out.
  virtual void onTimeout() = 0;
  // The link dropped (the platform's code and text) or Bluetooth went off
  // (14).
  virtual void onError(long code, const std::string& msg) = 0;
  // An open link was closed.
  virtual void closeOk() = 0;
  // Reader kind 5: the key serial number, and with the version.
  virtual void onGetKsnCompleted(const std::string& ksn) = 0;
  virtual void onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) = 0;
  // Reader kind 5: the card of an EMV reply.
  virtual void onDecodeCompleted(const std::string& formatID, const std::string& andKsn,
                                 const std::string& andencTracks, int andTrack1Length, int andTrack2Length,
                                 int andTrack3Length, const std::string& andRandomNumber,
                                 const std::string& andCardNumber, const std::string& andPAN,
                                 const std::string& andExpiryDate, const std::string& andCardHolderName,
                                 const std::string& andMac, const std::string& andQTPlayReadBuf, int cardType,
                                 const std::string& cardserial, const std::string& emvDataInfo,
                                 const std::string& cvmData) = 0;
  // Optional: the CA-key download ended.
  virtual void didfinishICUpdate() {}
  virtual bool respondsToDidfinishICUpdate() const { return false; }
};

class DeviceSearchListener {
 public:
  virtual ~DeviceSearchListener() = default;
  // A device found (the platform's peripheral).
  virtual void discoverOneDevice(const std::shared_ptr<ble::Peripheral>& peripheral) = 0;
  // The search ended.
  virtual void discoverComplete() = 0;
  // Optional: a device found, as {identifier: advertised name, "mainKey": identifier}.
  virtual void discoverBLeDevice(const std::map<std::string, std::string>& /*device*/) {}
  virtual bool respondsToDiscoverBLeDevice() const { return false; }
};
