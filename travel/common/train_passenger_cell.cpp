/*
 * Fills a passenger row from one record, masking a long document number for display, and keeps the
 * record's CID beside the labels.
 */
#include "travel/common/train_passenger_cell.h"

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace {

// Longer document numbers show characters 7 to 14 masked.
constexpr std::size_t kUnmaskedDocumentLength = 14;
// Counted from 0, so the mask starts at the seventh character.
constexpr std::size_t kMaskFrom = 6;
constexpr std::size_t kMaskLength = 8;

}  // namespace

TrainPassengerCell::TrainPassengerCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("name", name);
  declarePart("mobileNo", mobileNo);
  declarePart("pid", pid);
  declarePart("pidType", pidType);
  declarePart("updateBtn", updateBtn);
  declarePart("updateImageView", updateImageView);
}

// The length test also ensures that the masked range, 6 + 8 = 14, lies inside the number. Eight
// characters give way to eight asterisks, so the length stays: 15 characters keep the first 6 and
// the last 1.
std::string TrainPassengerCell::maskedDocumentNumber(const std::string& number) {
  if (platform::text::utf16Length(number) <= kUnmaskedDocumentLength) return number;
  return platform::text::utf16Replace(number, kMaskFrom, kMaskLength, "********");
}

// A label that is not set is skipped, but linkManNum is assigned on each call, so a refilled row
// never keeps the previous record's CID.
void TrainPassengerCell::initCellData(const platform::Value& passenger) {
  if (name) name->setText(platform::stringOf(passenger, "CNAME"));
  if (mobileNo) mobileNo->setText(platform::stringOf(passenger, "MOBILENO"));
  if (pid) pid->setText(maskedDocumentNumber(platform::stringOf(passenger, "PID")));
  if (pidType) pidType->setText(platform::stringOf(passenger, "PIDTYPE"));
  linkManNum = platform::stringOf(passenger, "CID");
}
