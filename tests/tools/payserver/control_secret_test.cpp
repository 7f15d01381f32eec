// The payment server's control interface answers only a caller holding the
// secret the server wrote at its start; to anyone else it is a path the
// server does not serve, answered byte for byte as one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "tests/support/payserver_process.h"
#include "tests/tools/payserver/tls_probe.h"

namespace {

// A command that would move the server's clock.
const std::string kControlMoveClock = R"({"clock": 1800000000})";

// The whole answer (head and body) to one request over a connection of its
// own, with the header lines `headers` ("Name: value\r\n"); a POST carries
// the command that would move the server's clock.
std::string controlProbeAnswer(int port, const std::string& path, const std::string& headers,
                               const std::string& method = "POST") {
  // Only a POST has a body. It holds a command whose effect could be seen on the clock, so a
  // refused request can be told from one that ran.
  const std::string body = method == "POST" ? kControlMoveClock : "";
  TlsProbe probe;
  // A failed probe returns a text in parentheses instead of an answer. The tests check that their
  // reference answer starts with the 404 status line, so such a text cannot pass for a refusal.
  if (!probe.connect(port) || !probe.handshake()) return "(no connection)";
  std::string head = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
  if (method == "POST")
    head += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  // The empty line ends the head. The body follows in the same send, with the length announced
  // above.
  if (!probe.send(head + "\r\n" + body)) return "(not sent)";
  return probe.readAnswer(5);
}

// The line ends in CRLF because controlProbeAnswer puts its headers into the head as they are. An
// empty secret still gives a header line, only without a value.
std::string controlSecretHeaderLine(const std::string& secret) {
  return std::string(PayServerProcess::kControlSecretHeader) + ": " + secret + "\r\n";
}

// Reads the file unformatted, so the newline at its end is kept and the tests can compare with the
// secret plus "\n". A file that cannot be opened gives an empty text.
std::string controlSecretFileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ControlSecretTest : public PayServerTest {
 protected:
  // The time comes back as a number on the same scale as the clock command, so it can be compared
  // with 1800000000 directly.
  double serverClock() { return platform::doubleOf(server.control({{"get", "clock"}}), "now"); }
};

TEST_F(ControlSecretTest, OnlyTheRightSecretIsAnsweredAndEveryOtherIsAnUnknownPath) {
  const std::string secret = server.controlSecret();
  ASSERT_EQ(secret.size(), 64u) << "256 bits as hex";
  // This reference uses the same method and body as the refused commands below. Only the path and
  // the secret header differ, so equal answers mean the control path gives nothing away.
  const std::string unknownPath = controlProbeAnswer(server.port(), "/not-served", "");
  ASSERT_TRUE(unknownPath.starts_with("HTTP/1.1 404 ")) << unknownPath;

  std::string sameLength = secret;
  // Changes the last digit only: a final 0 becomes 1, and any other digit becomes 0. The first 63
  // characters still match, so a comparison that stops early would be noticed.
  sameLength.back() = sameLength.back() == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::string headers;
  };
  const std::vector<Case> refused = {
      {"no secret", ""},
      {"an empty secret", controlSecretHeaderLine("")},
      {"another secret of the same length", controlSecretHeaderLine(sameLength)},
      {"a prefix of the secret", controlSecretHeaderLine(secret.substr(0, 32))},
      {"the secret and one digit more", controlSecretHeaderLine(secret + "0")},
      {"the secret under another header", "X-Control: " + secret + "\r\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(controlProbeAnswer(server.port(), "/__control", c.headers), unknownPath);
  }
  // This has to come before the accepted command below, which moves the clock to this very value.
  // More than a day of distance (86400 seconds) rules out that a refused command did so.
  EXPECT_GT(std::fabs(serverClock() - 1800000000), 86400) << "no refused command ran";
  EXPECT_EQ(controlProbeAnswer(server.port(), "/__control", "", "GET"),
            controlProbeAnswer(server.port(), "/not-served", "", "GET"))
      << "another method tells nothing either";

  const std::string answered = controlProbeAnswer(server.port(), "/__control", controlSecretHeaderLine(secret));
  EXPECT_TRUE(answered.starts_with("HTTP/1.1 200 ")) << answered;
  EXPECT_NE(answered.find("\"ok\":true"), std::string::npos) << answered;
  EXPECT_NEAR(serverClock(), 1800000000, 60) << "moved, and running on from there";
}

TEST_F(ControlSecretTest, EachStartWritesANewSecretOnlyItsOwnerReadsAndTheOldOneNoLongerOpens) {
  const std::string file = server.controlSecretFile();
  // Both are taken before the restart, because controlSecret() gives the new secret afterwards.
  const std::string first = server.controlSecret();
  struct stat status {};
  ASSERT_EQ(stat(file.c_str(), &status), 0) << file;
  // The mask keeps the permission bits of the mode and drops the file type. 0600 lets the owner
  // read and write, and nobody else.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(controlSecretFileText(file), first + "\n");
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;

  server.stop();
  ASSERT_TRUE(server.start()) << server.lastError();
  const std::string second = server.controlSecret();
  // The status is read again because the new start writes the file anew, and its mode has to be as
  // narrow as the first time.
  ASSERT_EQ(stat(file.c_str(), &status), 0) << file;
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(controlSecretFileText(file), second + "\n");
  EXPECT_EQ(second.size(), 64u);
  EXPECT_NE(second, first);

  // The reference is taken again from the restarted server, so the old secret is compared with
  // what this run answers.
  const std::string unknownPath = controlProbeAnswer(server.port(), "/not-served", "");
  EXPECT_EQ(controlProbeAnswer(server.port(), "/__control", controlSecretHeaderLine(first)), unknownPath);
  EXPECT_TRUE(platform::boolOf(server.control({{"get", "clock"}}), "ok")) << "the new secret opens it";
}

TEST_F(ControlSecretTest, WithoutASecretFileThereIsNoControlInterface) {
  // A second server beside the fixture's, started without naming a secret file. The fixture's
  // server keeps running, and its valid secret is tried on this one below.
  ServerProcess bare("payserver", PayServerProcess::programPath());
  // Port 0 leaves the choice of a free port to the system, so the two servers do not collide. The
  // probes ask bare.port() for the result.
  ASSERT_TRUE(bare.start({"--pki", PayServerProcess::pkiDir(), "--port", "0"})) << bare.lastError();
  const std::string unknownPath = controlProbeAnswer(bare.port(), "/not-served", "");
  ASSERT_TRUE(unknownPath.starts_with("HTTP/1.1 404 ")) << unknownPath;
  EXPECT_EQ(controlProbeAnswer(bare.port(), "/__control", ""), unknownPath);
  EXPECT_EQ(controlProbeAnswer(bare.port(), "/__control", controlSecretHeaderLine(server.controlSecret())), unknownPath)
      << "another server's secret";
}

}  // namespace
