// What a card flow on the terminal reports, and the three questions it asks
// its listener. Every method is required. Calls come from the thread that
// detects the event: the flow's worker as a rule, the starting thread when
// the kernel fails at the start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class FlotCardListener {
 public:
  virtual ~FlotCardListener() = default;

  // The flow ended with an error, or with a cancel on the terminal.
  virtual void onFlotError(std::int32_t code, const std::string& msg) = 0;
  // The protected card data as upper-case hex, the card number and the
  // kind: 1 chip card, 2 magnetic stripe. The flow ends right after.
  virtual void onBackDesData(const std::string& data, const std::string& cardNo,
                             std::int32_t type) = 0;
  // The card number, as soon as it is known: `onlyReadCard` when the flow
  // was started to read it only (the flow then ends).
  virtual void onBankCardNo(const std::string& cardNo, bool onlyReadCard) = 0;
  // 2 the track data is encrypted and PIN entry starts; 3 the PIN is in and
  // the MAC is next (both magnetic stripe only); 5 the worker ended, always
  // the flow's last call.
  virtual void onBackTransStatus(std::int32_t status) = 0;
  // The flow ended on a stop request from outside; just before status 5.
  virtual void onBackCancelFLot() = 0;

  // Asked before each display: the dialog display (YES) or the line
  // display of older terminals (NO).
  virtual bool isNewVersion() = 0;
  // The terminal's identity for the card data: terminal id and PSAM number
  // as hex digits; none when it is not known.
  virtual std::optional<std::string> getFlotDeviceInfo() = 0;
  // Asked before each display: NO sends no display command at all.
  virtual bool getConnectState() = 0;
};
