// The terminal's keypad commands (type 0x02): wait for one key, read a
// keyed-in text, read a keyed-in amount. Time-outs are the terminal's, in
// milliseconds; the exchange waits one second longer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/bytes.h"
#include "readers/terminal/arq/arq_server_function.h"

// Results: 0 or a count; -1 exchange failed; -2 no buffer; -3 key failure
// (0x0201); -4 no key before the time-out (0x0202); then -5 and -6 as each
// command says.
class ArqKeyCpp : public ArqServerFunction {
 public:
  using ArqServerFunction::ArqServerFunction;

  // The key code into keyval[0] (13 confirm, 27 escape); -5 for another
  // response code or an answer without a key.
  int getKey(std::uint8_t* keyval, int timeOut);
  // The characters typed: their count. -5 when the user quit with escape
  // (0x0203); -6 for another code, a short answer or too small a buffer.
  int getAsciiStr(int x, int y, int minLen, int maxLen, int display, int mode, int timeOut,
                  std::uint8_t* buffer, int capacity);
  // The 6 amount bytes: 0. -5 escape; -6 another code or not 6 bytes.
  int getTransAmount(int x, int y, int timeOut, std::uint8_t* buffer, int capacity);
};

class ArqKey {
 public:
  explicit ArqKey(const std::shared_ptr<DataTransmit>& transmit);
  ~ArqKey();

  int getKey(std::uint8_t* key, int inTimeInterval);
  // The out-parameters are set only on success (a count above 0 for the
  // text).
  int getAsciiStrNWriteAtX(int x, int Y, int minLen, int maxLen, int display, int mode,
                           int inTimeInterval,
                           std::optional<platform::bytes::Bytes>& returnKeyValues);
  int getTransAmountAtX(int x, int Y, int inTimeInterval,
                        std::optional<platform::bytes::Bytes>& returnKeyValues);

 private:
  std::unique_ptr<ArqKeyCpp> pCppObj;
};
