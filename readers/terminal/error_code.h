// The texts of the result codes of the terminal's EMV kernel, as the card
// flow shows them to the user.
#pragma once

#include <cstdint>
#include <string>

class ErrorCode {
 public:
  // The message of the code; "error:<code>" for a code without one.
  static std::string showErrorMsg(std::int32_t code);
};
