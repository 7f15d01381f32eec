// What one side of the payment road writes, read back by the other: the
// request envelope the application builds, as the stand-in server reads
// and checks it; the answer the server writes, as the application's answer
// parser reads it. What is read must be what was written (less the
// characters XML cannot carry, which both writers leave out).
//
// Input: byte 0 even, a request: the action's name (counted, mapped as a
// field name), a byte for the session (0: not signed in), then the fields
// (fuzz::forEachField). Byte 0 odd, an answer: the action's name, the
// response code and text (counted), then the fields.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>

#include "fuzz/fuzz_input.h"
#include "fuzz/pay_requests.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "server/py_conn.h"
#include "server/request_envelope.h"
#include "tools/payserver/envelope.h"

namespace {

using platform::text::stripNonXmlCharacters;

[[noreturn]] void mismatch(const std::string& what, const std::string& written) {
  std::fprintf(stderr, "pay_round_trips: %s\n--- written\n%s\n", what.c_str(), written.c_str());
  __builtin_trap();
}

std::string counted(fuzz::Input& in) {
  const platform::bytes::Bytes bytes = in.counted();
  return std::string(bytes.begin(), bytes.end());
}

// The fields the builder leaves as given: not those it takes for the
// envelope's own parts (the action, the loading text, the session, the
// password encoding) nor those it writes itself.
bool writtenAsGiven(const std::string& name) {
  for (const char* own :
       {"application", "obj_loading", "token", "phone", "encodetype", "transDate", "transTime"}) {
    if (name == own) return false;
  }
  return true;
}

void requestRoundTrip(fuzz::Input& in) {
  const std::string action = fuzz::fieldName(in.counted());
  // Shop actions carry their fields inside a signed parameter instead.
  if (action.empty() || platform::text::hasPrefix(action, "Mall")) return;
  EnvelopeInputs inputs = fuzz::requestInputs();
  if (in.byte() == 0) inputs.signedIn = false;
  platform::Value params = platform::Value::object();
  params["application"] = action;
  bool text = true;  // the application's values are UTF-8 text
  fuzz::forEachField(in, [&](const std::string& name, std::string value) {
    if (!writtenAsGiven(name)) return;
    text = text && platform::text::isValidUtf8(value);
    params[name] = std::move(value);
  });
  if (!text) return;

  const auto built = buildEnvelope(params, inputs);
  const auto* envelope = std::get_if<Envelope>(&built);
  if (!envelope)
    mismatch("the application builds no envelope: " + std::get<EnvelopeError>(built).reason, "");
  const std::string& written = envelope->text;
  const payserver::ParseResult read = payserver::parseEnvelope(written);
  if (!read.envelope) mismatch("the server cannot read it: " + read.problem, written);
  if (!payserver::checkOuterSignature(written, *read.envelope))
    mismatch("the signature does not hold", written);
  if (read.envelope->action != action)
    mismatch("the action reads as " + read.envelope->action, written);

  // The root's attributes, in the order the server wants them.
  const std::string phone = inputs.signedIn ? std::string(fuzz::kRequestMobile) : "0000";
  const std::string token = inputs.signedIn ? std::string(fuzz::kRequestToken) : "0000";
  const payserver::Fields attributes = {
      {"application", action + ".Req"},
      {"version", inputs.clientVersion},
      {"osType",
       inputs.systemVersion + "|" + inputs.model + "|" + strippedDeviceName(inputs.deviceName)},
      {"clientType", "01"},
      {"appUser", inputs.appUser},
      {"userIP", inputs.userIP},
      {"mobileSerialNum", inputs.deviceIdentifier},
      {"c_latitude", inputs.location.latitude},
      {"c_longitude", inputs.location.longitude},
      {"c_area", inputs.location.address},
      {"c_postcode", inputs.location.postalCode},
      {"phone", phone},
      {"token", token},
  };
  if (read.envelope->attributes != attributes) mismatch("the attributes differ", written);

  // The fields as given (a name given twice keeps its first place and its
  // last value), then the date, the time and the log number the builder
  // adds.
  payserver::Fields fields;
  for (const auto& [name, value] : params.items()) {
    if (name != "application")
      fields.emplace_back(name, stripNonXmlCharacters(value.get<std::string>()));
  }
  fields.emplace_back("transDate", "20240506");
  fields.emplace_back("transTime", "100000");
  if (!params.contains("transLogNo")) fields.emplace_back("transLogNo", inputs.transLogo());
  if (read.envelope->fields != fields) mismatch("the fields differ", written);
}

void answerRoundTrip(fuzz::Input& in) {
  payserver::Answer answer;
  answer.action = fuzz::fieldName(in.counted());
  answer.respCode = counted(in);
  answer.respDesc = counted(in);
  bool text =
      platform::text::isValidUtf8(answer.respCode) && platform::text::isValidUtf8(answer.respDesc);
  // What the application's dictionary holds: the root's attribute (its
  // ".Rsp" dropped), then each element under its name, the last of a name
  // winning.
  platform::Value expected = platform::Value::object();
  expected["application"] = answer.action;
  expected["respCode"] = stripNonXmlCharacters(answer.respCode);
  expected["respDesc"] = stripNonXmlCharacters(answer.respDesc);
  fuzz::forEachField(in, [&](const std::string& name, std::string value) {
    // JSON or shop data would be read into the dictionary as well.
    if (name == "application" || name == "dataType" || name == "data") return;
    text = text && platform::text::isValidUtf8(value);
    expected[name] = stripNonXmlCharacters(value);
    answer.fields.emplace_back(name, std::move(value));
  });
  if (!text) return;

  const std::string written = payserver::serializeAnswer(answer);
  const std::optional<platform::Value> read = PyConn::parseRequest(200, written, "UTF-8");
  if (!read) mismatch("the application cannot read the answer", written);
  if (*read != expected) mismatch("the application reads " + read->dump(), written);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  if (in.byte() & 1) {
    answerRoundTrip(in);
  } else {
    requestRoundTrip(in);
  }
  return 0;
}
