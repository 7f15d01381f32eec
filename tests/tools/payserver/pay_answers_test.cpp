// What the stand-in bank's pay actions answer, read as the app reads them.
// Every code they give means in the bank's one table of codes
// (server/models/bank_codes.h) what the bank did: carried out, refused
// with nothing moved and kept as the payment's answer, never received, or
// a refusal of the request that is no payment's answer. And an accepted
// answer carries what it moved, its amount and its numbering, which a
// repeat and an enquiry get again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"
#include "server/models/bank_codes.h"
#include "server/models/pay_kinds.h"
#include "tests/support/server_clock.h"
#include "tests/tools/payserver/pay_actions_fixture.h"
#include "tests/tools/payserver/raw_request_fixture.h"

namespace {

using bank_codes::ForPayment;
using bank_codes::Refusal;
using pay_actions::setField;
using platform::Value;
using raw_request::build;
using raw_request::Envelope;
using raw_request::Reply;

class PayAnswersTest : public pay_actions::PayActionTest {};

TEST_F(PayAnswersTest, EachCodeMeansInTheBanksTableWhatTheBankDid) {
  // The request whose answer is judged, made of a first sending of the
  // action: it may send something first, and it leaves `sending` as the
  // payment whose numbering it names.
  using Request = std::function<std::string(Envelope& sending)>;
  const Request asSent = [](Envelope& s) { return build(s); };
  auto changed = [](const char* name, std::string value) {
    return Request([name, value](Envelope& s) {
      setField(s, name, value);
      return build(s);
    });
  };
  // Sent again, signed anew, asking for another amount than the first.
  auto repeatOfAnother = [this](const char* amountField) {
    return Request([this, amountField](Envelope& s) {
      Reply first = post(build(s));
      EXPECT_EQ(first.fields["respCode"], "0000") << first.body;
      env.advance(1);
      Envelope repeat = s;
      setField(repeat, amountField, "7");
      setField(repeat, "transDate", transDate());
      setField(repeat, "transTime", transTime());
      return build(repeat);
    });
  };
  const Request enquired = [this](Envelope& s) { return build(enquiryAbout(s)); };
  auto enquiryWithout = [this](const char* name) {
    return Request([this, name](Envelope& s) {
      Envelope e = enquiryAbout(s);
      std::erase_if(e.fields, [name](const auto& f) { return f.first == name; });
      return build(e);
    });
  };
  const Request stale = [this](Envelope& s) {
    const double then = env.now() - 11 * 60;
    setField(s, "transDate", platform::formatDate(then, "yyyyMMdd"));
    setField(s, "transTime", platform::formatDate(then, "HHmmss"));
    return build(s);
  };
  const Request signedWithAnotherKey = [](Envelope& s) { return build(s, "0123456789abcdef0123456789abcdef"); };
  const Request outsideSession = [](Envelope& s) {
    Envelope e = s;
    e.token = "0000";
    return build(e);
  };
  // A new try of a payment whose order its first sending paid.
  const Request afterItsOrderPaid = [this](Envelope& s) {
    Reply first = post(build(s));
    EXPECT_EQ(first.fields["respCode"], "0000") << first.body;
    env.advance(1);
    s = newTry(s);
    return build(s);
  };

  struct Case {
    const char* action;
    const char* what;
    Request request;
    const char* code;
    ForPayment meaning;
    Refusal refusal = Refusal::None;
  };
  const Case cases[] = {
      {"TivoxCardPay", "accepted", asSent, "0000", ForPayment::Accepted},
      {"TivoxAcctPay", "accepted", asSent, "0000", ForPayment::Accepted},
      {"HXNoCardPay", "accepted", asSent, "0000", ForPayment::Accepted},
      {"TivoxAlipay1", "accepted", asSent, "0000", ForPayment::Accepted},
      {"TivoxCash", "accepted", asSent, "0000", ForPayment::Accepted},
      // Refused by the action, nothing moved.
      {"TivoxCardPay", "of another amount than its order's", changed("orderAmt", "701"), "0013",
       ForPayment::Declined},
      {"TivoxAcctPay", "of another amount than its order's", changed("orderAmt", "701"), "0013",
       ForPayment::Declined},
      {"TivoxAcctPay", "of an order that does not exist", changed("orderId", "0000000099999999"), "0011",
       ForPayment::Declined},
      {"HXNoCardPay", "of another amount than its order's", changed("orderAmt", "701"), "0013",
       ForPayment::Declined},
      {"HXNoCardPay", "with a card text that does not decrypt", changed("cardInfo", "AAAA"), "0095",
       ForPayment::Declined},
      {"TivoxAlipay1", "of another amount than its order's", changed("orderAmt", "701"), "0013",
       ForPayment::Declined},
      {"TivoxAlipay1", "with a payer code that is none", changed("dynamicId", "12345"), "0016",
       ForPayment::Declined},
      {"TivoxCash", "of more than the withdrawable balance", changed("cashAmt", "20000"), "0051",
       ForPayment::Declined},
      {"TivoxCash", "with a wrong code", changed("mobileMac", "000000"), "0056", ForPayment::Declined},
      {"TivoxCardPay", "after its order was paid", afterItsOrderPaid, "0012", ForPayment::OrderPaid},
      {"TivoxAlipay1", "after its order was paid", afterItsOrderPaid, "0012", ForPayment::OrderPaid},
      // Asked about, never received.
      {"TivoxCardPay", "asked about", enquired, "0090", ForPayment::NeverReceived},
      {"TivoxAcctPay", "asked about", enquired, "0090", ForPayment::NeverReceived},
      {"HXNoCardPay", "asked about", enquired, "0090", ForPayment::NeverReceived},
      {"TivoxAlipay1", "asked about", enquired, "0090", ForPayment::NeverReceived},
      {"TivoxCash", "asked about", enquired, "0090", ForPayment::NeverReceived},
      // Refused before the payment was looked at.
      {"TivoxCardPay", "sent again for another amount", repeatOfAnother("orderAmt"), "0091",
       ForPayment::RequestRefused, Refusal::RepeatDiffers},
      {"TivoxAcctPay", "sent again for another amount", repeatOfAnother("orderAmt"), "0091",
       ForPayment::RequestRefused, Refusal::RepeatDiffers},
      {"HXNoCardPay", "sent again for another amount", repeatOfAnother("orderAmt"), "0091",
       ForPayment::RequestRefused, Refusal::RepeatDiffers},
      {"TivoxAlipay1", "sent again for another amount", repeatOfAnother("orderAmt"), "0091",
       ForPayment::RequestRefused, Refusal::RepeatDiffers},
      {"TivoxCash", "sent again for another amount", repeatOfAnother("cashAmt"), "0091",
       ForPayment::RequestRefused, Refusal::RepeatDiffers},
      {"TivoxAcctPay", "sent 11 minutes ago", stale, "0092", ForPayment::RequestRefused, Refusal::Stale},
      {"TivoxCash", "sent 11 minutes ago", stale, "0092", ForPayment::RequestRefused, Refusal::Stale},
      {"TivoxCardPay", "signed with another key", signedWithAnotherKey, "0096", ForPayment::RequestRefused,
       Refusal::Signature},
      {"HXNoCardPay", "signed with another key", signedWithAnotherKey, "0096", ForPayment::RequestRefused,
       Refusal::Signature},
      {"TivoxAlipay1", "outside a session", outsideSession, "0002", ForPayment::RequestRefused,
       Refusal::SessionOver},
      {"TivoxCash", "outside a session", outsideSession, "0002", ForPayment::RequestRefused,
       Refusal::SessionOver},
      {"TivoxCardPay", "asked about without its number", enquiryWithout("transLogNo"), "0097",
       ForPayment::RequestRefused, Refusal::Malformed},
      {"TivoxCash", "asked about without its first sending's time", enquiryWithout("firstSentAt"), "0097",
       ForPayment::RequestRefused, Refusal::Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + ", " + c.what);
    server_clock::moveOn(env, server, 61);  // the next code may be asked for
    Envelope sending = firstSending(c.action);
    const std::string request = c.request(sending);
    const Value before = holdings();

    Reply answer = post(request);
    const Value after = holdings();
    if (answer.fields["respCode"] != c.code) {
      ADD_FAILURE() << "answered " << answer.body;
      continue;
    }
    const bank_codes::Code* row = bank_codes::find(c.code);
    ASSERT_NE(row, nullptr) << "a code the table does not know";
    EXPECT_EQ(row->forPayment, c.meaning);
    EXPECT_EQ(row->refusal, c.refusal);

    // What the table says of the code is what the bank did: only an
    // accepted payment moved anything,
    EXPECT_EQ(after != before, row->forPayment == ForPayment::Accepted) << after.dump();
    // and the answer is the payment's, which an enquiry by its numbering
    // gets, unless the request was refused before the payment was looked
    // at.
    env.advance(1);
    const Reply asked = post(build(enquiryByNumbering(sending)));
    if (row->forPayment == ForPayment::RequestRefused) {
      EXPECT_NE(asked.body, answer.body);
    } else {
      EXPECT_EQ(asked.body, answer.body);
    }
    EXPECT_EQ(holdings(), after) << "an enquiry moves nothing";
  }
}

TEST_F(PayAnswersTest, AnAcceptedAnswerCarriesItsAmountAndNumberingAndSoDoesAnEnquiry) {
  // Every kind of payment the app makes, as its table has it.
  for (const PayKind& kind : payKinds()) {
    const std::string action(kind.action);
    SCOPED_TRACE(action);
    server_clock::moveOn(env, server, 61);
    const Envelope sending = firstSending(action);
    env.advance(1);
    const Envelope enquiry = enquiryByNumbering(sending);
    const std::pair<const char*, Reply> answers[] = {{"first sending", post(build(sending))},
                                                     {"enquiry by its numbering", post(build(enquiry))}};
    for (const auto& [which, reply] : answers) {
      SCOPED_TRACE(which);
      const Reply& answer = reply;
      auto field = [&answer](const std::string& name) {
        auto found = answer.fields.find(name);
        return found == answer.fields.end() ? std::string("(none)") : found->second;
      };
      EXPECT_EQ(field("respCode"), "0000") << answer.body;
      const std::string amountField(kind.amountField);
      EXPECT_EQ(field(amountField), pay_actions::fieldOf(sending, amountField)) << answer.body;
      EXPECT_FALSE(pay_actions::fieldOf(sending, amountField).empty());
      for (std::string_view numbering : kind.numbering) {
        const std::string name(numbering);
        EXPECT_EQ(field(name), pay_actions::fieldOf(sending, name)) << name;
        EXPECT_FALSE(pay_actions::fieldOf(sending, name).empty()) << name;
      }
    }
  }
}

}  // namespace
