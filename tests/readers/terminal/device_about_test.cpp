// The EMV configuration the phone loads into the terminal: the records and
// their order on the wire, and the load against the simulated kernel.
#include "readers/terminal/device_about.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "readers/terminal/arq/arq_emv.h"
#include "readers/terminal/tool.h"
#include "tests/readers/terminal/arq/openssl_check.h"
#include "tests/readers/terminal/arq/terminal_fixture.h"
#include "tests/sim/zf200/ber_tlv.h"

using platform::bytes::Bytes;

namespace {

// Checks the configuration in two ways: as requests logged by a simulated kernel, and as text
// records decoded to BER-TLV without a terminal. The fixture's loads share one ArqEmvFile on its
// link, so order and counts can be read from the terminal's request log. Queued responses make a
// chosen request fail, which shows where a load stops. The record tests pin object order, lengths,
// repeats and key digests.
constexpr const char* kTerminalName = "ZF200M-0123456789012";  // 20 characters
constexpr const char* kMerchantId = "8981100581230045";        // 16 characters

std::vector<std::uint32_t> tagsOf(const std::vector<sim::BerTlv>& objects) {
  std::vector<std::uint32_t> tags;
  for (const auto& object : objects) tags.push_back(object.tag);
  return tags;
}

// Skips six hex digits, the tag 9F06 and its length byte, then takes ten, the five-byte RID. This
// works for both tables because an AID begins with its RID and a key record's 9F06 holds the RID.
std::string ridOf(const char* record) { return std::string(record).substr(6, 10); }

class DeviceAboutTest : public TerminalTest {
 protected:
  int load(int (*list)(ArqEmvFile&)) {
    return run([&] { return list(file); });
  }
  int configure() {
    return run(
        [&] { return DeviceAbout::initEmvConfigSet(file, kTerminalName, kMerchantId, "welcome"); });
  }
  // Counts over the whole log of the test, not since the previous call, so later expectations
  // include earlier requests.
  int requestsOf(int type, int id) const {
    int n = 0;
    for (const auto& r : terminal->requests()) n += r.type == type && r.id == id;
    return n;
  }

  // The base class is constructed first, so its link exists by the time this member is bound to
  // it.
  ArqEmvFile file{link};
};

TEST_F(DeviceAboutTest, TheKernelReceivesItsConfigurationApplicationsAndKeysInOrder) {
  ArqEmvCommon common(link);
  // Before any configuration the kernel refuses to start. The same call returns 0 once all three
  // loads are done.
  EXPECT_EQ(run([&] { return common.emvInit(0); }), -4);
  EXPECT_EQ(configure(), 0);
  EXPECT_EQ(load(&DeviceAbout::setEmvAid), 0);
  EXPECT_EQ(load(&DeviceAbout::setEmvCapk), 0);
  EXPECT_EQ(run([&] { return common.emvInit(0); }), 0);

  const auto& requests = terminal->requests();
  // The refused start is request 0, the configuration 1, the applications 2 to 11, the keys 12 to
  // 34 and the accepted start 35.
  ASSERT_EQ(requests.size(), 1u + 1 + 10 + 23 + 1);
  for (std::size_t i = 1; i <= 34; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].type, 0xE1);
    EXPECT_EQ(requests[i].id, i == 1 ? 0x01 : i <= 11 ? 0x03 : 0x06);
  }
  // The terminal name and merchant id are longer than their fields, which
  // keep their zero bytes.
  const std::string ascii = platform::bytes::hexEncode(std::string("welcome"), true) +
                            platform::bytes::hexEncode(std::string("aaffbbcc"), true);
  // Two hex digits make a byte, so the runs of 16 and 30 zeros are 8 and 15 bytes, shorter than
  // the 20 and 16 characters passed in.
  EXPECT_EQ(
      requests[1].data,
      hexBytes(
          "10 01 00 01234567 22 0231 02 0321 06 0326 00 06 9F94952ABCDE 0A 11223344556677889912 "
          "000001232321" +
          std::string(16, '0') + "0123" + std::string(30, '0') + "07" + ascii +
          std::string(38, '0') + "0580"));
  for (std::size_t i = 0; i < 10; ++i)
    EXPECT_EQ(requests[2 + i].data, stringToHexData(DeviceAbout::kEmvAids[i]));
  for (std::size_t i = 0; i < 23; ++i)
    EXPECT_EQ(requests[12 + i].data, stringToHexData(DeviceAbout::kEmvCapks[i]));
  EXPECT_EQ(terminal->emvApplications().size(), 10u);
  // 23 key records are sent but 21 keys are held, because the last two records repeat earlier
  // ones.
  EXPECT_EQ(terminal->emvCaKeys().size(), 21u);
}

TEST_F(DeviceAboutTest, ARefusalEndsItsList) {
  terminal->forceNextResponse(0x0001);
  EXPECT_EQ(configure(), -5);
  // Responses are used up in order: two applications are accepted and the third is refused, so the
  // remaining seven must not be sent.
  terminal->forceNextResponse(0);
  terminal->forceNextResponse(0);
  terminal->forceNextResponse(0x0001);
  EXPECT_EQ(load(&DeviceAbout::setEmvAid), -7);
  EXPECT_EQ(requestsOf(0xE1, 0x03), 3);
  terminal->forceNextResponse(0);
  terminal->forceNextResponse(0x0001);
  EXPECT_EQ(load(&DeviceAbout::setEmvCapk), -6);
  EXPECT_EQ(requestsOf(0xE1, 0x06), 2);
  // The link gone, the exchange fails.
  terminal->injectFaults({.drop = true});
  // Started without waiting for a result, since no answer will come. The clock has to be moved on
  // before the exchange gives up with -1.
  auto dropped = start([&] { return DeviceAbout::setEmvAid(file); });
  env.runUntilIdle();
  env.advance(3);
  ASSERT_TRUE(dropped->result);
  EXPECT_EQ(*dropped->result, -1);
  // Three requests from the refused load and one from this one: a lost answer ends the list just
  // as a refusal does.
  EXPECT_EQ(requestsOf(0xE1, 0x03), 4);
}

TEST(DeviceAboutRecordsTest, ApplicationsAreTheSchemesAidsInTheirLayout) {
  const std::vector<std::uint32_t> layout = {0x9F06, 0xDF01, 0x9F08, 0xDF11, 0xDF12, 0xDF13,
                                             0x9F1B, 0xDF15, 0xDF16, 0xDF17, 0xDF14, 0xDF18};
  const std::vector<std::uint32_t> limits = {0x9F7B, 0xDF19, 0xDF20, 0xDF21};
  const std::string rids[] = {"A000000004", "A000000004", "A000000003", "A000000003", "A000000003",
                              "A000000065", "A000000333", "A000000333", "A000000333", "A000000333"};
  std::set<Bytes> aids;
  for (std::size_t i = 0; i < DeviceAbout::kEmvAids.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes record = stringToHexData(DeviceAbout::kEmvAids[i]);
    EXPECT_EQ(ridOf(DeviceAbout::kEmvAids[i]), rids[i]);
    const auto objects = sim::parseBerTlv(record);
    ASSERT_TRUE(objects);
    const bool unionPay = rids[i] == "A000000333";
    std::vector<std::uint32_t> expected = layout;
    if (unionPay) expected.insert(expected.end(), limits.begin(), limits.end());
    EXPECT_EQ(tagsOf(*objects), expected);
    // The records under RID A000000333 are 37 bytes longer: one byte for the longer AID, the rest
    // for the four limit objects.
    EXPECT_EQ(record.size(), unionPay ? 112u : 75u);
    EXPECT_EQ((*objects)[0].value.size(), unionPay ? 8u : 7u);
    EXPECT_EQ(sim::findBerTlv(*objects, 0x9F1B)->value, Bytes(4, 0));
    EXPECT_EQ(sim::findBerTlv(*objects, 0xDF15)->value, Bytes(4, 0));
    // The value is itself a tag and a length: 9F37, the unpredictable number, in 4 bytes.
    EXPECT_EQ(sim::findBerTlv(*objects, 0xDF14)->value, hexBytes("9F3704"));
    aids.insert((*objects)[0].value);
  }
  EXPECT_EQ(aids.size(), 10u);
}

TEST(DeviceAboutRecordsTest, KeysCarryTheirCheckValues) {
  const std::vector<std::uint32_t> layout = {0x9F06, 0x9F22, 0xDF05, 0xDF06,
                                             0xDF07, 0xDF02, 0xDF04, 0xDF03};
  const char* jcb = "A000000065";
  const char* unionPay = "A000000333";
  const char* visa = "A000000003";
  const char* mastercard = "A000000004";
  const std::vector<std::string> rids = {
      jcb,      jcb,        jcb,      unionPay,   unionPay,   unionPay,   unionPay, unionPay,
      unionPay, unionPay,   unionPay, visa,       visa,       mastercard, visa,     mastercard,
      visa,     mastercard, visa,     mastercard, mastercard, mastercard, visa};
  std::set<std::string> distinct;
  for (std::size_t i = 0; i < DeviceAbout::kEmvCapks.size(); ++i) {
    SCOPED_TRACE(i);
    const char* text = DeviceAbout::kEmvCapks[i];
    distinct.insert(text);
    EXPECT_EQ(ridOf(text), rids[i]);
    const Bytes record = stringToHexData(text);
    const auto objects = sim::parseBerTlv(record);
    ASSERT_TRUE(objects);
    // Stops the test on a mismatch, because the objects are picked by position below.
    ASSERT_EQ(tagsOf(*objects), layout);
    const Bytes& rid = (*objects)[0].value;
    const Bytes& index = (*objects)[1].value;
    const Bytes& expiry = (*objects)[2].value;
    const Bytes& modulus = (*objects)[5].value;
    const Bytes& exponent = (*objects)[6].value;
    const std::set<std::size_t> lengths = {128, 144, 176, 248};
    EXPECT_TRUE(lengths.count(modulus.size()));
    // A set top bit means the modulus has no leading zero, so its byte count is its true key size.
    EXPECT_TRUE(modulus[0] & 0x80);
    // The objects before the modulus take 31 bytes, its tag and length 4, the exponent object 4
    // and the digest object 23, which makes 62. The modulus tag is therefore at offsets 31 and 32,
    // and its length starts at 33.
    EXPECT_EQ(record.size(), 62 + modulus.size());
    // The modulus's length in the two-byte form.
    EXPECT_EQ(record[33], 0x81);
    EXPECT_EQ(index.size(), 1u);
    EXPECT_EQ(expiry.size(), 8u);
    // The expiry is held as ASCII digits, one per byte, not as packed BCD.
    EXPECT_EQ(std::string(expiry.begin(), expiry.end()).find_first_not_of("0123456789"),
              std::string::npos);
    EXPECT_EQ((*objects)[3].value, Bytes{0x01});  // SHA-1
    EXPECT_EQ((*objects)[4].value, Bytes{0x01});  // RSA
    EXPECT_EQ(exponent, Bytes{0x03});
    // The check value is SHA-1 over RID, index, modulus and exponent joined in this order, without
    // tags or lengths.
    Bytes hashed = rid;
    for (const Bytes* part : {&index, &modulus, &exponent})
      hashed.insert(hashed.end(), part->begin(), part->end());
    EXPECT_EQ((*objects)[7].value, opensslDigest(EVP_sha1(), hashed));
  }
  EXPECT_EQ(distinct.size(), 21u);
  EXPECT_STREQ(DeviceAbout::kEmvCapks[21], DeviceAbout::kEmvCapks[13]);
  EXPECT_STREQ(DeviceAbout::kEmvCapks[22], DeviceAbout::kEmvCapks[14]);
}

}  // namespace
