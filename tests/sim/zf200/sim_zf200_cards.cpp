// The simulated terminal's magnetic-stripe reader and chip-card slot.
#include "tests/sim/zf200/sim_zf200.h"

namespace sim {

namespace {

// The read's answer: which tracks were read (bit 0 track 1 ...), the account
// number as BCD padded with F, expiry, service code, then each track behind
// its one-byte length.
Bytes stripeAnswer(const SimZF200::StripeCard& card) {
  Bytes answer = {static_cast<std::uint8_t>((card.track1.empty() ? 0 : 1) |
                                            (card.track2.empty() ? 0 : 2) |
                                            (card.track3.empty() ? 0 : 4))};
  std::string pan = card.pan.substr(0, 20);
  pan.resize(20, 'F');
  answer = zf200Append(answer, platform::bytes::hexDecode(pan).value_or(Bytes(10, 0xFF)));
  std::string expiry = card.expiry;
  expiry.resize(4, '0');
  std::string serviceCode = card.serviceCode;
  serviceCode.resize(3, '0');
  answer = zf200Append(answer, platform::bytes::fromString(expiry + serviceCode));
  for (const std::string* track : {&card.track1, &card.track2, &card.track3}) {
    const std::string text = track->substr(0, 255);
    answer.push_back(static_cast<std::uint8_t>(text.size()));
    answer = zf200Append(answer, platform::bytes::fromString(text));
  }
  return answer;
}

}  // namespace

std::optional<SimZF200::Answer> SimZF200::stripeRead(const Zf200Request& r) {
  if (r.id != 0x01) return Answer{kUnknownCommand, {}};
  Zf200Reader in{r.data};
  in.byte();    // read flag
  in.take(10);  // the terminal's parameters
  const double seconds = static_cast<double>(in.bcd(4)) / 1000;
  in.byte();
  in.take(in.bcd(2));
  in.byte();
  if (!in.complete()) return Answer{kBadRequest, {}};
  KeyWait wait;
  wait.kind = KeyWait::Swipe;
  wait.request = r;
  startKeyWait(wait, seconds);
  return std::nullopt;
}

void SimZF200::swipe(StripeCard card) {
  // The reader reads only while a read waits for the card.
  if (keyWait_ && keyWait_->kind == KeyWait::Swipe) finishKeyWait({0, stripeAnswer(card)});
}

void SimZF200::insertChipCard(ChipCard card) {
  chipCard_ = std::move(card);
  if (keyWait_ && keyWait_->kind == KeyWait::Swipe) finishKeyWait({kSwipeChipInserted, {}});
}

bool SimZF200::isWaitingForCard() const { return keyWait_ && keyWait_->kind == KeyWait::Swipe; }

void SimZF200::removeChipCard() {
  chipCard_.reset();
  // The kernel notices the card gone and ends its pass.
  if (keyWait_ && keyWait_->kind == KeyWait::Pass) {
    EmvOutcome removed;
    removed.transRet = -1;
    removed.result = kCardRemovedResult;
    finishKeyWait(emvPassAnswer(removed, std::nullopt, keyWait_->parameter));
  }
}

SimZF200::Answer SimZF200::chipSlot(const Zf200Request& r) {
  if (r.id != 0x01) return {kUnknownCommand, {}};
  if (!r.data.empty()) return {kBadRequest, {}};
  Bytes status(5, 0);
  if (chipCard_) {
    status[0] = 0x01;
    status[4] = chipCard_->contactless ? 0x01 : 0x00;
  }
  return {0, status};
}

}  // namespace sim
