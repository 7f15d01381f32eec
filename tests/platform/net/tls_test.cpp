/*
 * Checks which server certificates the HTTP client accepts, by posting a form to a TLS loopback
 * server once per table row. A row picks the certificate shown and whether the client is given the
 * test CA; the request must then either complete or fail with a TLS error.
 */
#include <gtest/gtest.h>

#include "platform/foundation/test_environment.h"
#include "platform/net/http_client.h"
#include "tests/platform/net/loopback_server.h"
#include "tests/support/orin_test.h"

namespace {

std::string fixture(const std::string& name) {
  return platform::TestEnvironment::sourceRoot() + "/tests/platform/net/fixtures/" + name;
}

struct TlsCase {
  const char* name;
  const char* presented;  // certificate the server shows
  bool trustTestCA;       // the client trusts the fixture CA (otherwise the system's)
  bool succeeds;
};

class TlsTest : public OrinTest, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(TlsTest, CertificateIsChecked) {
  const TlsCase& c = GetParam();
  // One name selects both files: "server" gives server.pem and server.key.
  nettest::LoopbackServer server({.tls = true,
                                  .certFile = fixture(std::string(c.presented) + ".pem"),
                                  .keyFile = fixture(std::string(c.presented) + ".key")});
  auto client = net::Client::shared();
  // Set before the request starts, so its handshake can use it.
  if (c.trustTestCA) client->setCAFile(fixture("ca.pem"));

  int completions = 0;
  int failures = 0;
  auto request = net::Request::create(server.url("/echo"));
  request->addFormField("k", "v");
  request->setCompletion([&](const std::shared_ptr<net::Request>&) { ++completions; });
  request->setFailure([&](const std::shared_ptr<net::Request>&) { ++failures; });
  request->start();
  env.runUntilIdle();

  if (c.succeeds) {
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(request->status(), 200);
    EXPECT_EQ(request->body(), "k=v\n");
  } else {
    EXPECT_EQ(failures, 1);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code, net::ErrorCode::Tls) << request->error()->text;
    // The refusal must come before the form is sent, so the server has no request on record.
    EXPECT_TRUE(server.seen().empty());
  }
}

// The last row shows the same certificate as the first, so trust in the CA alone decides between
// them.
INSTANTIATE_TEST_SUITE_P(Certificates, TlsTest,
                         ::testing::Values(TlsCase{"TrustedServer", "server", true, true},
                                           TlsCase{"UnknownSelfSigned", "rogue", true, false},
                                           TlsCase{"OtherHostName", "elsewhere", true, false},
                                           TlsCase{"TestCANotTrusted", "server", false, false}),
                         [](const ::testing::TestParamInfo<TlsCase>& info) {
                           // Test names may hold only letters, digits and underscores, which the
                           // row names keep to.
                           return std::string(info.param.name);
                         });

}  // namespace
