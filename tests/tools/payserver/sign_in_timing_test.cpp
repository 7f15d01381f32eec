// The time of a refused sign-in does not tell whether the number has an
// account: a wrong sign-in of a member and one of a number without an
// account do the same work, counted (the private key's decryptions and the
// password hash's iterations), before and after either is locked, and are
// answered alike. Before both paths did the same work the member's was
// the slower in about three pairs of four; the work is counted here, not
// timed, so that the verdict does not depend on the machine's load.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tools/payserver/passwords.h"
#include "tests/tools/payserver/raw_request_fixture.h"

namespace {

using raw_request::build;

// What the server worked through for one request.
struct Work {
  std::int64_t decryptions = 0;
  std::int64_t hashIterations = 0;
  bool operator==(const Work&) const = default;
};

void PrintTo(const Work& work, std::ostream* out) {
  *out << work.decryptions << " decryptions, " << work.hashIterations << " hash iterations";
}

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

  Work worked() {
    return {platform::int64Of(control({{"get", "privateKeyUses"}}), "privateKeyUses"),
            platform::int64Of(control({{"get", "passwordHashIterations"}}), "passwordHashIterations")};
  }

  // The work of one wrong sign-in, and its answer's code and text.
  Work workOf(const std::string& text, std::string& answered) {
    const Work before = worked();
    raw_request::Reply reply = post(text);
    const Work after = worked();
    answered = reply.fields["respCode"] + " " + reply.fields["respDesc"];
    return {after.decryptions - before.decryptions, after.hashIterations - before.hashIterations};
  }
};

TEST_F(SignInTimingTest, AWrongSignInDoesTheSameWorkWithOrWithoutAnAccount) {
  addUser();
  constexpr const char* kNobody = "13700137000";
  // Both are locked alike after five; the sign-ins go on past that.
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    std::string memberAnswer;
    std::string nobodyAnswer;
    const Work member = workOf(wrongSignIn(raw_request::kLoginMobile), memberAnswer);
    const Work nobody = workOf(wrongSignIn(kNobody), nobodyAnswer);
    EXPECT_EQ(member, nobody);
    EXPECT_EQ(memberAnswer, nobodyAnswer);
    EXPECT_GE(member.decryptions, 1) << "the password block is decrypted";
    EXPECT_GE(member.hashIterations, payserver::kPasswordHashIterations) << "the password is hashed";
  }
}

}  // namespace
