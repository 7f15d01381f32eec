// The simulated terminal's EMV kernel: its parameter files (0xE1), its
// readiness (0xE2) and its passes (0xE0). The kernel checks each record it
// is given and keeps it; a pass answers the outcome the test scripted.
#include "tests/sim/zf200/ber_tlv.h"
#include "tests/sim/zf200/sim_zf200.h"

namespace sim {

namespace {

constexpr std::uint16_t kEmvNotReady = 0xE001;
constexpr std::uint16_t kEmvNoCard = 0xE002;
constexpr std::uint16_t kEmvBadCardData = 0xE003;
constexpr std::uint16_t kEmvBadConfiguration = 0xE101;
constexpr std::uint16_t kEmvBadApplication = 0xE103;
constexpr std::uint16_t kEmvBadCaKey = 0xE106;

// A configuration record is 80 bytes with its two DOLs (at most 128 bytes
// each) and the merchant name (at most 20) inside.
bool emvConfigurationWhole(const Bytes& r) {
  // Each size check must pass before the next length byte is read. With a DDOL of 3 bytes the
  // TDOL's length is at 21; with a TDOL of 2 the name's length is at 55, and a name of 4 makes the
  // whole record 89 bytes.
  if (r.size() < 18) return false;
  const std::size_t ddol = r[17];
  if (ddol > 128 || r.size() < 19 + ddol) return false;
  const std::size_t tdol = r[18 + ddol];
  const std::size_t name = 19 + ddol + tdol + 31;  // where its length is
  if (tdol > 128 || r.size() <= name) return false;
  return r[name] <= 20 && r.size() == 80 + ddol + tdol + r[name];
}

// A value of the record of exactly `size` bytes (any size when 0).
const Bytes* emvValue(const std::vector<BerTlv>& record, std::uint32_t tag, std::size_t size = 0) {
  const BerTlv* object = findBerTlv(record, tag);
  // The pointer leads into `record`, so the parsed vector must outlive it. A value of the wrong
  // size counts as missing, so callers need one null check for both.
  return object && (size == 0 || object->value.size() == size) ? &object->value : nullptr;
}

}  // namespace

std::optional<SimZF200::Answer> SimZF200::emvKernel(const Zf200Request& r) {
  const auto key = std::pair<int, int>(r.type, r.id);
  if (key == std::pair(0xE2, 0x01)) {
    if (r.data.size() != 1) return Answer{kBadRequest, {}};
    return Answer{static_cast<std::uint16_t>(emvReady() ? 0 : kEmvNotReady), {}};
  }
  if (r.type == 0xE1) return emvRecord(r);
  if (key == std::pair(0xE0, 0x01)) return emvStart(r);
  if (key == std::pair(0xE0, 0x02)) return r.data.size() == 2 ? Answer{} : Answer{kBadRequest, {}};
  if (key == std::pair(0xE0, 0x03)) {
    // A count byte, then that many two-byte tags: two tags make 5 bytes.
    if (r.data.empty() || r.data.size() != 1 + 2 * std::size_t{r.data[0]}) return Answer{kBadRequest, {}};
    if (!chipCard_) return Answer{kEmvNoCard, {}};
    const auto card = parseBerTlv(chipCard_->tlv);
    if (!card) return Answer{kEmvBadCardData, {}};
    Bytes found;
    for (std::size_t i = 1; i < r.data.size(); i += 2) {
      // Both bytes form one number, so the one-byte tag 5A is asked for as 00 5A. A tag the card
      // lacks is left out without an error.
      if (const BerTlv* object = findBerTlv(*card, std::uint32_t{r.data[i]} << 8 | r.data[i + 1]))
        found = zf200Append(std::move(found), encodeBerTlv(object->tag, object->value));
    }
    return Answer{0, zf200Append(zf200Bcd(found.size(), 2), found)};
  }
  return Answer{kUnknownCommand, {}};
}

// Each branch checks its record before storing it, so a refused record leaves the one kept earlier
// in place.
SimZF200::Answer SimZF200::emvRecord(const Zf200Request& r) {
  if (r.id == 0x01) {
    if (!emvConfigurationWhole(r.data)) return {kEmvBadConfiguration, {}};
    emvConfiguration_ = r.data;
    return {};
  }
  const auto record = parseBerTlv(r.data);
  if (r.id == 0x03) {
    const Bytes* aid = record ? emvValue(*record, 0x9F06) : nullptr;
    if (!aid || aid->size() < 5 || aid->size() > 16) return {kEmvBadApplication, {}};
    emvApplications_[*aid] = r.data;
    return {};
  }
  if (r.id == 0x06) {
    if (!record) return {kEmvBadCaKey, {}};
    const Bytes* rid = emvValue(*record, 0x9F06, 5);
    const Bytes* index = emvValue(*record, 0x9F22, 1);
    const Bytes* modulus = emvValue(*record, 0xDF02);
    const Bytes* exponent = emvValue(*record, 0xDF04);
    const Bytes* check = emvValue(*record, 0xDF03, 20);
    // The expiry is optional: missing or not 8 bytes long, it is kept as an empty string and the
    // key is still accepted.
    const Bytes* expiry = emvValue(*record, 0xDF05, 8);
    if (!rid || !index || !modulus || !exponent || !check) return {kEmvBadCaKey, {}};
    // The check value: SHA-1 over RID, index, modulus and exponent.
    if (zf200Sha1(zf200Append(zf200Append(zf200Append(*rid, *index), *modulus), *exponent)) !=
        *check)
      return {kEmvBadCaKey, {}};
    emvCaKeys_[{*rid, (*index)[0]}] = {*modulus, *exponent,
                                       expiry ? std::string(expiry->begin(), expiry->end()) : ""};
    return {};
  }
  return {kUnknownCommand, {}};
}

// Checks the request's form first, the kernel's readiness second. No value means the answer comes
// later, when the key wait started here ends.
std::optional<SimZF200::Answer> SimZF200::emvStart(const Zf200Request& r) {
  // The pass's parameters: 34 bytes with field 55 (its length at 29) and the
  // PIN parameter (its length after field 55 and the PIN algorithm) inside.
  Zf200Reader in{r.data};
  in.take(29);
  in.take(in.bcd(2));  // field 55
  in.byte();           // PIN algorithm
  const Bytes pinParameter = in.take(in.bcd(2));
  if (!in.complete()) return Answer{kBadRequest, {}};
  if (!emvReady()) return Answer{kEmvNotReady, {}};
  // Without a PIN parameter the pass answers at once with the scripted PIN, if any, even when the
  // script wants the keypad.
  if (emvOutcome_.pinOnKeypad && !pinParameter.empty()) {
    KeyWait wait;
    wait.kind = KeyWait::Pass;
    wait.request = r;
    wait.maxLength = 12;
    wait.parameter = pinParameter;
    startKeyWait(wait, 60);
    return std::nullopt;
  }
  return emvPassAnswer(emvOutcome_.pin, pinParameter);
}

SimZF200::Answer SimZF200::emvPassAnswer(const std::optional<std::string>& pin,
                                         const Bytes& pinParameter) const {
  return emvPassAnswer(emvOutcome_, pin, pinParameter);
}

SimZF200::Answer SimZF200::emvPassAnswer(const EmvOutcome& o, const std::optional<std::string>& pin,
                                         const Bytes& pinParameter) const {
  // The offset of 10000 lets negative results travel as unsigned BCD: the -1 of a removed card is
  // sent as 9999. Values below -10000 would wrap in the cast.
  Bytes answer = zf200Append(zf200Bcd(static_cast<std::uint64_t>(o.transRet + 10000), 4),
                             zf200Bcd(static_cast<std::uint64_t>(o.result + 10000), 4));
  for (bool flag : o.flags) answer.push_back(flag ? 1 : 0);
  answer.push_back(pin ? 1 : 0);
  if (pin) {
    std::string pan;
    if (chipCard_) {
      if (const auto card = parseBerTlv(chipCard_->tlv)) {
        if (const BerTlv* object = findBerTlv(*card, 0x5A))
          pan = platform::bytes::hexEncode(object->value, true);
      }
    }
    // Cuts the filler off an account number with an odd count of digits; without an F, find gives
    // npos and the whole text stays. With no card or no tag 5A the PAN is empty.
    pan = pan.substr(0, pan.find('F'));
    answer = zf200Append(answer, zf200EncryptPinBlock(zf200PinBlock(*pin, pan), pinParameter));
  }
  answer = zf200Append(answer, zf200Bcd(o.data.size(), 2));
  return {0, zf200Append(answer, o.data)};
}

// Fills the three stores directly, without the checks of emvRecord. The 80 zero bytes still have
// the form emvConfigurationWhole accepts, as their inner lengths are all 0.
void SimZF200::prepareEmvKernel() {
  emvConfiguration_ = Bytes(80, 0);
  const Bytes aid = {0xA0, 0x00, 0x00, 0x03, 0x33, 0x01, 0x01, 0x01};
  emvApplications_[aid] = encodeBerTlv(0x9F06, aid);
  emvCaKeys_[{Bytes(aid.begin(), aid.begin() + 5), 8}] = {Bytes(128, 0xC7), {0x03}, "20301231"};
}

}  // namespace sim
