// "UserSignatureUpload" of the stand-in payment server: a PNG in upper-case
// hex with its upper-case MD5.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

// A signature picture is uploaded for a registered order, and the server must take it only if the
// hex text, its digest and the order all fit. kPng is just the PNG signature and the start of an
// IHDR chunk with plain text behind it, which is enough to be accepted. Its pieces carry a length
// of 8 because a plain literal would end at the first zero byte.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8) + "signature";

std::string upperHex(const std::string& bytes) { return platform::bytes::hexEncode(bytes, true); }
// Taken over the picture's bytes, not over their hex text.
std::string upperMd5(const std::string& bytes) { return platform::bytes::md5Hex(bytes, true); }

class UserSignatureUploadTest : public payment_fixture::PaymentTest {
 protected:
  // Text and digest are passed separately so that a test can make them disagree.
  Value upload(const std::string& orderId, const std::string& ascii, const std::string& sign) {
    return send({{"application", "UserSignatureUpload"}, {"mobileNo", kMember}, {"longitude", "121.47"},
                 {"latitude", "31.23"}, {"merchantId", "0001000001"}, {"orderId", orderId},
                 {"signPicAscii", ascii}, {"picSign", sign}});
  }
};

TEST_F(UserSignatureUploadTest, AcceptsAPngWithItsUpperCaseDigest) {
  std::string orderId = registerOrder(100);
  Value answer = upload(orderId, upperHex(kPng), upperMd5(kPng));
  EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
  EXPECT_EQ(platform::stringOf(answer, "application"), "UserSignatureUpload");
}

TEST_F(UserSignatureUploadTest, RefusesWhatIsNotTheSignatureOfAnOpenOrder) {
  std::string orderId = registerOrder(100);
  // Sent with correct hex and a matching digest, so only its content can refuse it.
  const std::string jpeg = "\xFF\xD8\xFF\xE0 not a png";
  struct Case {
    const char* name;
    std::string orderId, ascii, sign;
    const char* respCode;
  } cases[] = {
      {"lower-case digest", orderId, upperHex(kPng), platform::bytes::md5Hex(kPng, false), "0015"},
      {"lower-case hex", orderId, platform::bytes::hexEncode(kPng, false), upperMd5(kPng), "0015"},
      {"digest of other bytes", orderId, upperHex(kPng), upperMd5("x"), "0015"},
      {"not a PNG", orderId, upperHex(jpeg), upperMd5(jpeg), "0015"},
      {"odd digit count", orderId, upperHex(kPng) + "0", upperMd5(kPng), "0015"},
      {"unknown order", "2099010100000999", upperHex(kPng), upperMd5(kPng), "0011"},
  };
  // The rows share one order, since each upload is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::stringOf(upload(c.orderId, c.ascii, c.sign), "respCode"), c.respCode);
  }
}

}  // namespace
