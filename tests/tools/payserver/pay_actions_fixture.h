// The stand-in bank's five pay actions ("TivoxCardPay", "TivoxAcctPay",
// "HXNoCardPay", "TivoxAlipay1", "TivoxCash") sent as raw requests by a
// signed-in member with two bound withdrawal cards: each action's first
// sending, the same sending sent again or asked about, and what the
// member's books hold.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/foundation/date_format.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "server/crypto/rsa_enc.h"
#include "server/models/pay_kinds.h"
#include "tests/tools/payserver/payment_fixture.h"
#include "tests/tools/payserver/raw_request_fixture.h"

namespace pay_actions {

inline constexpr const char* kPayActions[] = {"TivoxCardPay", "TivoxAcctPay", "HXNoCardPay",
                                              "TivoxAlipay1", "TivoxCash"};

// Sets the field, added at the end when the envelope has none.
inline void setField(raw_request::Envelope& e, const std::string& name, const std::string& value) {
  for (auto& [n, v] : e.fields) {
    if (n == name) {
      v = value;
      return;
    }
  }
  e.fields.emplace_back(name, value);
}

// The field's value, "" when the envelope has none.
inline std::string fieldOf(const raw_request::Envelope& e, const std::string& name) {
  for (const auto& [n, v] : e.fields) {
    if (n == name) return v;
  }
  return {};
}

// A repeat's or enquiry's secrets are never looked at: it carries a wrong
// password and code where the action takes them, which would count as
// wrong tries if they were compared.
inline void withWrongSecrets(raw_request::Envelope& e, const std::string& wrongPassword) {
  for (auto& [name, value] : e.fields) {
    if (name == "password") value = wrongPassword;
    if (name == "mobileMac") value = "000000";
  }
}

class PayActionTest : public raw_request::RawRequestTest {
 protected:
  void SetUp() override {
    RawRequestTest::SetUp();
    if (HasFatalFailure()) return;
    addUser();
    token_ = signIn();
  }

  // Has a text-message code of the template sent to the member; answers it.
  std::string code(const std::string& appType) {
    raw_request::Reply r = post(raw_request::build(
        withSession("GetMobileMac", token_, {{"mobileNo", raw_request::kLoginMobile}, {"appType", appType}})));
    EXPECT_EQ(r.fields["respCode"], "0000") << r.body;
    return platform::stringOf(control({{"mobileMac", raw_request::kLoginMobile}, {"appType", appType}}), "code");
  }
  std::string passwordField(const std::string& password) {
    return raw_request::encryptHex(pki("password.pub.pem"), passwordBlock(password, raw_request::kLoginMobile));
  }
  std::string bindCard(const std::string& accountNo) {
    raw_request::Reply r = post(raw_request::build(
        withSession("BankCardBind", token_,
                    {{"mobileNo", raw_request::kLoginMobile}, {"bankId", payment_fixture::kIcbcShanghaiBranch},
                     {"accountNo", accountNo}, {"bindType", "01"}, {"cardIdx", "00"}})));
    EXPECT_EQ(r.fields["respCode"], "0000") << r.body;
    return r.fields["cardIdx"];
  }
  static std::string noCardText(const std::string& cardText) {
    auto pem = platform::readFile(PayServerProcess::pkiDir() + "/nocard.pub.pem");
    EXPECT_TRUE(pem) << PayServerProcess::missingPkiText();
    return server::crypto::RSAEnc::encryptString(cardText, pem.value_or("")).value_or("");
  }

  // The first sending of a payment or withdrawal of the action: a payment
  // of a new order of 700 fen, a withdrawal of 1000 fen to the first card.
  raw_request::Envelope firstSending(const std::string& action) {
    using raw_request::kLoginMobile;
    if (action == "TivoxCash") {
      if (cardIdx_.empty()) {
        cardIdx_ = bindCard("6222021234567890123");
        otherCardIdx_ = bindCard("6222021234567890456");
      }
      return withSession("TivoxCash", token_,
                         {{"mobileNo", kLoginMobile}, {"cardIdx", cardIdx_}, {"cardTag", "0123"},
                          {"cashAmt", "1000"}, {"cashType", "0"}, {"mobileMac", code("TivoxCash")},
                          {"firstSentAt", platform::formatDate(env.now(), "yyyyMMddHHmmss")},
                          {"password", passwordField(raw_request::kPassword)}, {"encodetype", "userpassword"}});
    }
    const std::string orderId = registerOrder(token_, "700");
    if (action == "TivoxCardPay") return cardPayment(token_, orderId, "700");
    if (action == "TivoxAcctPay") return balancePayment(token_, orderId, "700", code("TivoxAcctPay"));
    raw_request::Fields fields = {{"mobileNo", kLoginMobile}, {"merchantId", "0001000001"},
                                  {"productId", "0000000000"}, {"orderAmt", "700"},
                                  {"orderId", orderId}};
    if (action == "HXNoCardPay") {
      fields.emplace_back("cardInfo", noCardText("13800138000|张三|110101199003071234|1|6222021234567890|123456"));
    } else {
      fields.insert(fields.end(), {{"TRADE_CODE", "HL0001"}, {"price", "7"}, {"dynamicId", "287634438256643941"}});
    }
    return withSession(action, token_, fields);
  }

  // The enquiry the application sends about a sending in the same run: its
  // fields, signed anew now, and `enquiry` "1". It carries a wrong password
  // and code where the action takes them, and the sending's PIN block or
  // card text: an enquiry's secrets are never looked at.
  raw_request::Envelope enquiryAbout(raw_request::Envelope e) {
    withWrongSecrets(e, passwordField("wrong99"));
    setField(e, "enquiry", "1");
    setField(e, "transDate", transDate());
    setField(e, "transTime", transTime());
    return e;
  }

  // The enquiry the application sends by a sending's numbering alone (its
  // pay kind's, PayKind::numbering), asking for nothing the bank could
  // compare, signed anew now.
  raw_request::Envelope enquiryByNumbering(const raw_request::Envelope& sending) {
    const PayKind* kind = payKindOf(sending.action);
    EXPECT_NE(kind, nullptr) << sending.action;
    raw_request::Envelope e = sending;
    e.fields.clear();
    if (kind) {
      for (std::string_view name : kind->numbering) e.fields.emplace_back(name, fieldOf(sending, std::string(name)));
    }
    e.fields.emplace_back(kEnquiryField, kEnquiryValue);
    e.fields.emplace_back("transDate", transDate());
    e.fields.emplace_back("transTime", transTime());
    return e;
  }

  // The sending under a number of its own, written now: a new try.
  raw_request::Envelope newTry(raw_request::Envelope e) {
    setField(e, "transLogNo", nextLogNumber());
    setField(e, "transDate", transDate());
    setField(e, "transTime", transTime());
    if (e.action == "TivoxCash") setField(e, "firstSentAt", platform::formatDate(env.now(), "yyyyMMddHHmmss"));
    return writtenAnew(e);
  }

  // What the member holds: the wallet, the orders and the withdrawals.
  platform::Value holdings() {
    return {control({{"get", "user"}, {"mobile", raw_request::kLoginMobile}})["user"],
            control({{"get", "orders"}})["orders"],
            control({{"get", "withdrawals"}, {"mobile", raw_request::kLoginMobile}})["withdrawals"]};
  }
  // What the member has: its holdings and the wrong codes of the two
  // templates that take one.
  platform::Value books() {
    platform::Value books = holdings();
    for (const char* appType : {"TivoxAcctPay", "TivoxCash"}) {
      books.push_back(platform::intOf(
          server.control({{"mobileMac", raw_request::kLoginMobile}, {"appType", appType}}), "wrongTries"));
    }
    return books;
  }
  std::int64_t privateKeyUses() { return platform::int64Of(control({{"get", "privateKeyUses"}}), "privateKeyUses"); }

  std::string token_;
  std::string cardIdx_;
  std::string otherCardIdx_;
};

}  // namespace pay_actions
