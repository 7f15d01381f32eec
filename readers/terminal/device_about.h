// Loads the terminal's EMV kernel before its first chip transaction: the
// terminal configuration, the applications it accepts and the certification
// authorities' public keys. The lists are constants of the program, one hex
// text per record, sent record by record; the first refusal ends a list.
#pragma once

#include <array>
#include <string>

class ArqEmvFile;

class DeviceAbout {
 public:
  // Application records: two Mastercard AIDs, three Visa, one JCB, four
  // China UnionPay, each a sequence of tag, one-byte length and value.
  static const std::array<const char*, 10> kEmvAids;
  // CA public key records: three JCB keys, eight China UnionPay keys, ten
  // Visa and Mastercard keys, then the 14th and the 15th record again.
  static const std::array<const char*, 23> kEmvCapks;

  // Sends the terminal configuration (the terminal id, merchant id and name
  // given; a value its field refuses leaves the field as it stands): the
  // send's result (0, -1 or -5).
  static int initEmvConfigSet(ArqEmvFile& file, const std::string& terminaName,
                              const std::string& merchId, const std::string& merchName);
  // Sends the application records in order: 0, or the first non-zero
  // result (-1 or -7).
  static int setEmvAid(ArqEmvFile& file);
  // Sends the key records in order: 0, or the first non-zero result (-1 or
  // -6).
  static int setEmvCapk(ArqEmvFile& file);
};
