// The texts of the result codes of the terminal's EMV kernel, as the card
// flow shows them to the user.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class ErrorCode {
 public:
  // A code with a message of its own.
  struct Entry {
    std::int32_t code;
    const char* message;
  };
  // The codes with a message of their own, by the kernel's steps.
  static std::span<const Entry> listedCodes();
  // The message of the code; "error:<code>" for a code without one.
  static std::string showErrorMsg(std::int32_t code);
};
