// The listener of the Tavro audio command API: what the reader answered and
// what became of the link. Calls come on the recorder's thread (replies,
// time-outs reported by the reader, link failures) or the main thread (the
// dedicated reports, the command timer, the route); the listener switches
// threads itself. Every method is required except didfinishICUpdate.
#pragma once

#include <string>
#include <vector>

#include "readers/second_vendor/audio/tavro_result.h"

class DOzuzuzStateChangedListener {
 public:
  virtual ~DOzuzuzStateChangedListener() = default;

  virtual void onDevicePlugged() = 0;
  virtual void onDeviceUnPlugged() = 0;
  virtual void onWaitingForDevice() = 0;
  virtual void onNoDeviceDetected() = 0;
  virtual void onWaitingForCardSwipe() = 0;
  virtual void onWaitingForCardSwipeForVemsa() = 0;
  virtual void secondReturnDataFromVemsa() = 0;
  virtual void onCardSwipeDetected() = 0;
  virtual void onDecodingStart() = 0;
  virtual void onICcardInput() = 0;
  virtual void onError(int code, const std::string& ErrorMessage) = 0;
  virtual void onDeviceReady() = 0;
  virtual void onInterrupted() = 0;
  virtual void onTimeout() = 0;
  virtual void onGetKsnCompleted(const std::string& ksn) = 0;
  // The key serial number's hex text and the version text.
  virtual void onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) = 0;
  // The card data of a swipe or an EMV reply ("d" first).
  virtual void onDecodeCompleted(const std::string& formatID, const std::string& andKsn,
                                 const std::string& andencTracks, int andTrack1Length, int andTrack2Length,
                                 int andTrack3Length, const std::string& andRandomNumber,
                                 const std::string& andCardNumber, const std::string& andPAN,
                                 const std::string& andExpiryDate, const std::string& andCardHolderName,
                                 const std::string& andMac, const std::string& andQTPlayReadBuf, int cardType,
                                 const std::string& cardserial, const std::string& emvDataInfo,
                                 const std::string& cvmData) = 0;
  virtual void onDecodeDrror(int code) = 0;
  // A parsed reply (0 with the record, valid during the call only), or a
  // link failure without record: -1 a command that could not be sent or a
  // malformed reply, -2 no headset, -3 no reply in time, -4 print text too
  // long.
  virtual void dataArrive(const TavroResult* result, int Status) = 0;
  virtual void onMicInOut(int inout) = 0;
  virtual void EmvOperationWaitiing() = 0;
  virtual void onDeviceKind(int kind) = 0;
  virtual void onLoadParam(const std::string& param) = 0;
  virtual void onICResponse(int result, const std::string& resScript, const std::string& data) = 0;

  // Optional: the end of a CA-key download.
  virtual void didfinishICUpdate() {}
  virtual bool respondsToDidfinishICUpdate() const { return false; }
};
