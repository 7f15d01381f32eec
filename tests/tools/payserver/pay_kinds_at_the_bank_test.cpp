// The app's kinds of payment (server/models/pay_kinds.h) against the
// stand-in bank's table of actions: each kind is an action the bank
// numbers as the app does, and that compares on a repeat what the app
// keeps of it; and every action the bank numbers is a kind of the app's.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "server/models/pay_kinds.h"
#include "tools/payserver/actions/actions.h"

namespace {

bool among(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(PayKindsAtTheBankTest, EachPayKindIsAnActionTheBankNumbersAndComparesAsTheAppKeepsIt) {
  for (const PayKind& kind : payKinds()) {
    SCOPED_TRACE(kind.action);
    const payserver::ActionSpec* spec = payserver::findAction(kind.action);
    ASSERT_NE(spec, nullptr) << "an action the bank does not know";
    EXPECT_EQ(spec->repeats,
              kind.numberedByFirstSending() ? payserver::RepeatKind::Withdrawal : payserver::RepeatKind::Payment);

    // What the app keeps of it and sends again, the bank compares.
    EXPECT_TRUE(among(spec->material, kind.amountField)) << kind.amountField;
    for (std::string_view asked : kind.asked) EXPECT_TRUE(among(spec->material, asked)) << asked;

    // The app numbers it by what the bank numbers it by, but for the payer
    // (the session's) and the action (the request's).
    std::vector<std::string_view> bankNumbering;
    for (std::string_view name : payserver::numberingFields(spec->repeats)) {
      if (name != payserver::numbered_by::kPayer && name != payserver::numbered_by::kAction)
        bankNumbering.push_back(name);
    }
    EXPECT_EQ(std::vector<std::string_view>(kind.numbering.begin(), kind.numbering.end()), bankNumbering);

    // A kind of one merchant names none in its request, and the bank takes
    // none from it; the others pay their order's merchant, which the
    // request names and a repeat must name alike.
    EXPECT_EQ(among(spec->material, "merchantId"), kind.merchantId.empty());
  }
}

TEST(PayKindsAtTheBankTest, EveryActionTheBankNumbersIsAPayKind) {
  int numbered = 0;
  for (const payserver::ActionSpec& spec : payserver::actionTable()) {
    if (spec.repeats == payserver::RepeatKind::None) continue;
    ++numbered;
    EXPECT_NE(payKindOf(spec.action), nullptr) << spec.action;
  }
  EXPECT_EQ(numbered, static_cast<int>(payKinds().size()));
}

}  // namespace
