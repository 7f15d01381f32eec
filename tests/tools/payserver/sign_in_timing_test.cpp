// The time of a refused sign-in does not tell whether the number has an
// account: wrong sign-ins of a member and of a number without an account,
// sent in pairs over one connection (each pair in turn the other way
// round), are each the slower of their pair about as often as not. Before
// both paths did the same work the member's was the slower in about three
// pairs of four.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "tests/tools/payserver/raw_request_fixture.h"

namespace {

using raw_request::build;

class SignInTimingTest : public raw_request::RawRequestTest {
 protected:
  // A wrong sign-in of the number, ready to send.
  std::string wrongSignIn(const std::string& mobileNo) {
    raw_request::Envelope e = login("wrong1", mobileNo);
    e.phone = mobileNo;
    for (auto& [name, value] : e.fields) {
      if (name == "mobileNo") value = mobileNo;
    }
    return build(e);
  }

  // The answer time of one request, in seconds.
  double timed(const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    raw_request::Reply reply = post(text);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const std::string& code = reply.fields["respCode"];
    EXPECT_TRUE(code == "0004" || code == "0075") << reply.body;
    return spent.count();
  }
};

TEST_F(SignInTimingTest, AWrongSignInTakesAsLongWithOrWithoutAnAccount) {
  addUser();
  constexpr const char* kNobody = "13700137000";
  // Both locked alike after five; the first pairs warm the connection.
  for (int i = 0; i < 10; ++i) {
    timed(wrongSignIn(raw_request::kLoginMobile));
    timed(wrongSignIn(kNobody));
  }
  constexpr int kPairs = 400;
  int memberSlower = 0;
  for (int i = 0; i < kPairs; ++i) {
    const std::string member = wrongSignIn(raw_request::kLoginMobile);
    const std::string nobody = wrongSignIn(kNobody);
    double memberTime = 0;
    double nobodyTime = 0;
    if (i % 2 == 0) {
      memberTime = timed(member);
      nobodyTime = timed(nobody);
    } else {
      nobodyTime = timed(nobody);
      memberTime = timed(member);
    }
    if (memberTime > nobodyTime) ++memberSlower;
  }
  // A sign test: under equal work the count is about kPairs / 2, with a
  // standard deviation of sqrt(kPairs) / 2.
  const double z = (memberSlower - kPairs / 2.0) / (std::sqrt(kPairs) / 2.0);
  EXPECT_LT(std::fabs(z), 4.0) << "the member's sign-in was the slower in " << memberSlower << " of "
                               << kPairs << " pairs";
}

}  // namespace
