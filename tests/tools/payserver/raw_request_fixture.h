// The stand-in payment server as a separate process, reached with
// envelopes built here by hand and posted over HTTPS with the platform
// client; the request times are those of the test's clock, written in the
// phone's zone as the application writes them.
#pragma once

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "tests/support/card_data.h"
#include "tests/support/payserver_process.h"

namespace raw_request {

// The key build() signs with unless it is given another, which yields a well-formed request whose
// digest was made under a different key.
inline constexpr const char* kSignKey = "c03e7a1b92d85f46e0a4b7c21d963f58";
inline constexpr const char* kLoginMobile = "13800138000";
inline constexpr const char* kPassword = "s3cret7";

using Fields = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes each byte other than ASCII letters, digits and "-._~", so a UTF-8 character
// becomes several escapes: "上" (E4 B8 8A) gives "%E4%B8%8A". A space comes out as "%20", which
// build() turns into "+" before hashing.
inline std::string strictEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: as a negative char, a byte such as 0xE4 would index outside kHex
  // and be an invalid argument to isalnum.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

struct Envelope {
  std::string action;
  Fields fields;
  std::string phone = "0000";
  std::string token = "0000";
  // How many of the leading attributes build() keeps: 13 is the full list, 12 drops the token and
  // 11 the phone too. A larger number would add attributes with empty names.
  int attributeCount = 13;
  // Exchanges version and osType before the digest is taken, so the signature still fits the text
  // as sent. It needs an attributeCount of at least 3.
  bool swapAttributes = false;
};

// The request text the app sends: the signing key is signed in and then
// replaced by the digest.
inline std::string build(const Envelope& e, const std::string& key = kSignKey) {
  Fields attributes = {{"application", e.action + ".Req"},
                       {"version", "1.0.0"},
                       {"osType", "17.0|Phone|Test phone"},
                       {"clientType", "01"},
                       {"appUser", "Orin"},
                       {"userIP", "127.0.0.1"},
                       {"mobileSerialNum", "TEST-DEVICE-1"},
                       {"c_latitude", "31.23"},
                       {"c_longitude", "121.47"},
                       {"c_area", "上海市"},
                       {"c_postcode", "200000"},
                       {"phone", e.phone},
                       {"token", e.token}};
  attributes.resize(e.attributeCount);
  if (e.swapAttributes) std::swap(attributes[1], attributes[2]);
  std::string s = "<RLPay";
  for (const auto& [k, v] : attributes) s += " " + k + "=\"" + platform::text::escapeMarkup(v) + "\"";
  s += ">";
  // The order of the fields and the short form of an empty one are part of the signed text. Names
  // are written as they are; only values are escaped.
  for (const auto& [k, v] : e.fields)
    s += v.empty() ? "<" + k + "/>" : "<" + k + ">" + platform::text::escapeMarkup(v) + "</" + k + ">";
  s += "<sign>" + key + "</sign></RLPay>";
  // The digest covers the whole text from "<RLPay" to "</RLPay>", the key in its sign element
  // included. Replacing "%20" afterwards touches only real spaces, since a literal percent sign
  // has already become "%25" and a literal plus "%2B".
  std::string digest =
      platform::bytes::md5Hex(platform::text::replaceAll(strictEncode(s), "%20", "+"), true);
  // The whole element is matched rather than the bare key, so a field value that happens to
  // contain the key stays as it was signed.
  return platform::text::replaceAll(s, "<sign>" + key + "</sign>", "<sign>" + digest + "</sign>");
}

// RSA with PKCS#1 v1.5 padding under the public key of the PEM file, as hex.
inline std::string encryptHex(const std::string& publicPem, const std::string& plain) {
  FILE* file = std::fopen(publicPem.c_str(), "r");
  // Without the key file the result is empty, and build() then writes the secret as an empty
  // element instead of stopping the test here.
  if (!file) return {};
  EVP_PKEY* key = PEM_read_PUBKEY(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  std::string out;
  // The first encrypt call has no output buffer and only reports the room needed; the second sets
  // size to the bytes actually written, which is what gets encoded. Text too long for the key's
  // padding fails and leaves the result empty.
  std::size_t size = 0;
  if (EVP_PKEY_encrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
      EVP_PKEY_encrypt(ctx, nullptr, &size, reinterpret_cast<const unsigned char*>(plain.data()),
                       plain.size()) > 0) {
    std::vector<unsigned char> cipher(size);
    if (EVP_PKEY_encrypt(ctx, cipher.data(), &size,
                         reinterpret_cast<const unsigned char*>(plain.data()), plain.size()) > 0) {
      out = platform::bytes::hexEncode(platform::bytes::ByteView(cipher.data(), size));
    }
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  return out;
}

// What read() could learn of an answer. After a transport failure only `failure` is set; a body
// that is not XML keeps its status and text with wellFormed false. Looking up an absent field with
// [] gives "", so a missing respCode fails a comparison rather than the lookup.
struct Reply {
  long status = 0;
  std::string body;
  bool wellFormed = false;
  std::map<std::string, std::string> fields;  // root attributes and children
  std::optional<net::ErrorCode> failure;
};

// Expects a request that has already finished, as post() makes sure of; a test that uses start()
// has to run the loop itself first.
inline Reply read(const std::shared_ptr<net::Request>& request) {
  Reply r;
  if (request->error()) {
    r.failure = request->error()->code;
    return r;
  }
  r.status = request->status();
  r.body = request->body();
  // Without NOBLANKS, whitespace between elements could turn up below as fields named "text". The
  // other two options keep libxml2 from printing complaints when a test provokes a malformed
  // answer.
  xmlDoc* doc = xmlReadMemory(r.body.data(), static_cast<int>(r.body.size()), "answer.xml", nullptr,
                              XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return r;
  r.wellFormed = true;
  xmlNode* root = xmlDocGetRootElement(doc);
  for (xmlAttr* a = root->properties; a; a = a->next) {
    xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
    r.fields[reinterpret_cast<const char*>(a->name)] = reinterpret_cast<const char*>(v);
    xmlFree(v);
  }
  // Children are read after the attributes into the same map, so a child replaces an attribute of
  // its name, and the last of several equally named children wins.
  for (xmlNode* c = root->children; c; c = c->next) {
    xmlChar* v = xmlNodeGetContent(c);
    r.fields[reinterpret_cast<const char*>(c->name)] = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
  }
  xmlFreeDoc(doc);
  return r;
}

// Requests go through post() and the server's own records are read through control(), so a test
// can compare what was answered with what was done. The usual path is signIn() for a token,
// registerOrder() for an order number, then a payment envelope built from both, which a test may
// alter before build() signs it.
class RawRequestTest : public PayServerTest {
 protected:
  // The request's date and time, as the phone writes them now.
  std::string transDate() const { return platform::formatDate(env.now(), "yyyyMMdd"); }
  std::string transTime() const { return platform::formatDate(env.now(), "HHmmss"); }

  // Returns without waiting, so several requests can be under way before the loop is run.
  std::shared_ptr<net::Request> start(const std::string& text, const char* field = "requestXml") {
    auto request = net::Request::create(server.baseUrl());
    request->addFormField(field, text);
    request->start();
    return request;
  }

  Reply post(const std::string& text, const char* field = "requestXml") {
    auto request = start(text, field);
    env.runUntilIdle();
    EXPECT_TRUE(request->isFinished());
    return read(request);
  }

  // A refused command fails the test but does not end it, so callers still get the answer and may
  // read missing members from it.
  platform::Value control(const platform::Value& command) {
    platform::Value answer = server.control(command);
    EXPECT_TRUE(platform::boolOf(answer, "ok")) << answer.dump();
    return answer;
  }

  void addUser(platform::Value extra = platform::Value::object()) {
    platform::Value user = {{"mobileNo", kLoginMobile}, {"password", kPassword},
                            {"realName", "张三"},       {"certPid", "310101199001011234"},
                            {"certType", "01"},         {"email", "z@example.com"},
                            {"authenFlag", "3"},        {"balance", 12345},
                            {"cashBalance", 10000}};
    // Entries of `extra` replace the defaults of the same name or are added to them. The amounts
    // are in fen: 12345 is 123.45 yuan.
    for (const auto& [k, v] : extra.items()) user[k] = v;
    control({{"user", user}});
  }

  std::string pki(const std::string& name) { return PayServerProcess::pkiDir() + "/" + name; }

  // "00000000", the password's length, the password, transDate, transTime
  // and the phone.
  std::string passwordBlock(const std::string& password, const std::string& phone) {
    char length[8];
    // Two digits at least: "s3cret7" gives "07", so its block starts "0000000007s3cret7" and, with
    // 8 characters of date, 6 of time and an 11-digit phone, is 42 characters long.
    std::snprintf(length, sizeof length, "%02zu", password.size());
    return "00000000" + std::string(length) + password + transDate() + transTime() + phone;
  }

  Envelope login(const std::string& password = kPassword,
                 const std::string& blockPhone = kLoginMobile) {
    // Only the encrypted block takes `blockPhone`; the envelope and mobileNo keep kLoginMobile, so
    // a test can make the two disagree.
    Envelope e;
    e.action = "UserLogin";
    e.phone = kLoginMobile;
    e.token = "0000";
    e.fields = {
        {"mobileNo", kLoginMobile},
        {"password", encryptHex(pki("password.pub.pem"), passwordBlock(password, blockPhone))},
        {"transDate", transDate()},
        {"transTime", transTime()},
        {"transLogNo", nextLogNumber()}};
    return e;
  }

  std::string signIn() {
    Reply r = post(build(login()));
    EXPECT_EQ(r.fields["respCode"], "0000") << r.body;
    return r.fields["token"];
  }

  // An action of the signed-in user, stamped now with a new log number.
  Envelope withSession(const std::string& action, const std::string& token, Fields fields) {
    Envelope e;
    e.action = action;
    e.phone = kLoginMobile;
    e.token = token;
    e.fields = std::move(fields);
    // The stamps are appended, so `fields` must not hold them already. A secret in `fields` was
    // encrypted with its own reading of the clock, which matches these as long as the clock has
    // not moved in between.
    e.fields.emplace_back("transDate", transDate());
    e.fields.emplace_back("transTime", transTime());
    e.fields.emplace_back("transLogNo", nextLogNumber());
    return e;
  }

  Envelope order(const std::string& token, const std::string& amount) {
    return withSession("RequestOrder", token,
                       {{"merchantId", "0001000001"},
                        {"mobileNo", kLoginMobile},
                        {"productId", "0000000000"},
                        {"orderAmt", amount},
                        {"orderDesc", "13800138000"},
                        {"orderRemark", "备注"},
                        {"payTool", "01"}});
  }

  // Registers an order of `amount` fen; answers its number.
  std::string registerOrder(const std::string& token, const std::string& amount) {
    Reply r = post(build(order(token, amount)));
    EXPECT_EQ(r.fields["respCode"], "0000") << r.body;
    return r.fields["orderId"];
  }

  // Has a text-message code sent for the balance payment of the session's
  // user; answers it.
  std::string requestCode(const std::string& token) {
    Envelope e;
    e.action = "GetMobileMac";
    e.phone = kLoginMobile;
    e.token = token;
    e.fields = {{"mobileNo", kLoginMobile}, {"appType", "TivoxAcctPay"}, {"transDate", transDate()},
                {"transTime", transTime()}, {"transLogNo", nextLogNumber()}};
    Reply r = post(build(e));
    EXPECT_EQ(r.fields["respCode"], "0000") << r.body;
    // The code is not in the reply; it is read from the server over the control channel.
    return platform::stringOf(control({{"mobileMac", kLoginMobile}}), "code");
  }

  // A card payment of the order with the PIN block bound to it.
  Envelope cardPayment(const std::string& token, const std::string& orderId,
                       const std::string& amount, const std::string& pin = "123456") {
    // The order number goes into both the orderId field and the encrypted block. Changing the
    // field afterwards leaves the block bound to the old order.
    return withSession(
        "TivoxCardPay", token,
        {{"mobileNo", kLoginMobile},
         {"merchantId", "0001000001"},
         {"productId", "0000000000"},
         {"orderAmt", amount},
         {"orderId", orderId},
         {"cardInfo", test_card_data::kUnknownCard},
         {"cardPassword", encryptHex(pki("pin.pub.pem"),
                                     "FFFFFFFF" + orderId + pin + transDate() + transTime())}});
  }

  // A payment of the order from the balance with the login password and
  // the text-message code.
  Envelope balancePayment(const std::string& token, const std::string& orderId,
                          const std::string& amount, const std::string& code) {
    return withSession(
        "TivoxAcctPay", token,
        {{"mobileNo", kLoginMobile},
         {"merchantId", "0001000001"},
         {"productId", "0000000000"},
         {"orderAmt", amount},
         {"orderId", orderId},
         {"acctType", "00"},
         {"mobileMac", code},
         {"password", encryptHex(pki("password.pub.pem"), passwordBlock(kPassword, kLoginMobile))}});
  }

  // The same request written anew: its secret encrypted again (the cipher
  // text differs each time), so its signature differs; every field,
  // the log number included, stays.
  Envelope writtenAnew(Envelope e) {
    // The secrets are made from the default PIN and kPassword whatever the envelope held before,
    // so one built with another PIN or password does not keep it. The new blocks carry the present
    // time while transDate and transTime stay, so the two agree only if the clock has not moved
    // since.
    for (auto& [name, value] : e.fields) {
      if (name == "cardPassword") {
        std::string orderId;
        for (const auto& [n, v] : e.fields) {
          if (n == "orderId") orderId = v;
        }
        value = encryptHex(pki("pin.pub.pem"), "FFFFFFFF" + orderId + "123456" + transDate() + transTime());
      } else if (name == "password") {
        value = encryptHex(pki("password.pub.pem"), passwordBlock(kPassword, kLoginMobile));
      }
    }
    return e;
  }

  std::int64_t balance() {
    return platform::int64Of(control({{"get", "user"}, {"mobile", kLoginMobile}})["user"], "balance");
  }

  std::string orderStatus(const std::string& orderId) {
    platform::Value orders = control({{"get", "orders"}})["orders"];
    for (const auto& o : orders) {
      if (platform::stringOf(o, "orderId") == orderId) return platform::stringOf(o, "status");
    }
    // An unknown order gives an empty status, which differs from "created" and "paid".
    return {};
  }

  platform::Value lastLog() {
    platform::Value log = control({{"get", "log"}})["log"];
    // An empty log gives an empty Value instead of reading the back of an empty list.
    return log.empty() ? platform::Value() : log.back();
  }

  std::string nextLogNumber() {
    char text[16];
    // Counting starts at "000001"; the millionth number wraps to "000000", which keeps the width
    // at six digits.
    std::snprintf(text, sizeof text, "%06d", ++logNumber_ % 1000000);
    return text;
  }

 private:
  // GoogleTest makes a new fixture object for each test, so the numbers start over in each and are
  // unique only within one.
  int logNumber_ = 0;
};

}  // namespace raw_request
