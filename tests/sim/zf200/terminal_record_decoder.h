// Reads the protected card data a card flow hands over, as the payment
// server would: splits a record of type 2 (magnetic stripe) or 1 (chip
// card) into its fields, decrypts the ciphertexts and PIN blocks with the
// simulated terminal's key 1 under the record's random values and the
// flow's transaction log number, and checks the MAC over the MAC input it
// rebuilds with the flow's order id.
#pragma once

#include <optional>
#include <string>

#include "tests/sim/zf200/zf200_wire.h"

namespace sim {

struct TerminalRecord {
  int type = 0;

  // The fields as they stand in the record.
  Bytes lengths;          // the length fields before the first ciphertext
  Bytes cipher;           // track or chip ciphertext
  Bytes cipherRandom;     // its random value
  Bytes identity;         // terminal id and PSAM number
  Bytes panField;         // stripe: the card number digits; chip: its ciphertext
  Bytes panRandom;        // chip: the card number's random value
  std::string sequence;   // chip: three ASCII digits
  std::uint8_t pinMarker = 0;
  Bytes pinBlock;         // as the record holds it (encrypted)
  Bytes pinRandom;
  Bytes expiry;           // 4 bytes
  Bytes mac;              // 4 bytes
  Bytes macRandom;

  // What the decryption and the checks give.
  std::string plaintext;  // the decrypted track or chip data as hex text
  std::string panText;    // chip: the decrypted card number plaintext as hex text
  std::string pan;
  std::string track2;     // without its "F" filler
  std::string track3;
  std::string field55;    // chip: hex text
  std::optional<std::string> pin;  // none when the block is all zeros or no ISO format 0 block
  Bytes macInput;         // rebuilt, zero-padded
  bool macValid = false;
};

class TerminalRecordDecoder {
 public:
  TerminalRecordDecoder(std::string transNo, std::string orderId);

  // The record of hex text `hex`; none (see error()) when it does not split
  // into the layout of its type or a ciphertext does not decrypt.
  std::optional<TerminalRecord> decode(int type, const std::string& hex);
  const std::string& error() const { return error_; }

  // The session key of a random value: key 1 under R, FF, the log number.
  Bytes sessionKey(const Bytes& random) const;

 private:
  std::optional<TerminalRecord> fail(std::string why);
  bool reject(std::string why);
  bool decodeStripe(Zf200Reader& in, TerminalRecord& record);
  bool decodeChip(Zf200Reader& in, TerminalRecord& record);
  // The PIN of an ISO 9564-1 format 0 block for the account number.
  static std::optional<std::string> pinOf(const Bytes& clearBlock, const std::string& pan);

  std::string transNo_;
  std::string orderId_;
  std::string error_;
};

}  // namespace sim
