// Building and signing a typical request envelope, and the stand-in
// payment server's reading of one: the request the app sends, and requests
// of a megabyte (near the server's 1 MiB body limit).

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <variant>

#include "platform/foundation/value.h"
#include "server/request_envelope.h"
#include "tools/payserver/envelope.h"

namespace {

EnvelopeInputs benchInputs() {
  EnvelopeInputs in;
  in.appUser = "orin";
  in.clientVersion = "2.1.0";
  in.signKey = "c03e7a1b92d85f46e0a4b7c21d963f58";
  in.systemVersion = "8.0";
  in.model = "Phone";
  in.deviceName = "Shop's pad-2";
  in.bundleIdentifier = "com.example.orin";
  in.userIP = "192.168.1.8";
  in.deviceIdentifier = "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8";
  in.location = {"39.901403", "116.406243", "北京市东城区东长安街", "100000"};
  in.signedIn = true;
  in.sessionMobile = "13800138000";
  in.sessionToken = "5f2c8e1a9b7d4c3e";
  in.now = 1714960800;
  in.timeZone = "Asia/Shanghai";
  in.transLogo = [] { return std::string("000042"); };
  return in;
}

const platform::Value& orderParams() {
  static const platform::Value params = {{"application", "RequestOrder"},
                                         {"obj_loading", "订单请求中..."},
                                         {"merchantId", "0011000001"},
                                         {"productId", "0000000001"},
                                         {"orderAmt", "12500"},
                                         {"orderDesc", "手机充值 100元"},
                                         {"orderRemark", ""},
                                         {"payTool", "01"},
                                         {"mobileNo", "13800138000"}};
  return params;
}

void BM_BuildAndSignEnvelope(benchmark::State& state) {
  const EnvelopeInputs in = benchInputs();
  for (auto _ : state) {
    auto envelope = buildEnvelope(orderParams(), in);
    benchmark::DoNotOptimize(envelope);
  }
}
BENCHMARK(BM_BuildAndSignEnvelope);

// The order request as the app sends it.
std::string sentRequest() {
  return std::get<Envelope>(buildEnvelope(orderParams(), benchInputs())).text;
}

// The sent request with `insert` placed before its sign field.
std::string withBeforeSign(const std::string& insert) {
  std::string text = sentRequest();
  return text.insert(text.find("<sign>"), insert);
}

// `text` as many times over as fit into a megabyte.
std::string megabyteOf(const std::string& text) {
  std::string out;
  while (out.size() + text.size() <= 1000000) out += text;
  return out;
}

// The label says whether the server read the request or why it refused it.
void readRequest(benchmark::State& state, const std::string& text) {
  std::string outcome;
  for (auto _ : state) {
    payserver::ParseResult parsed = payserver::parseEnvelope(text);
    outcome = parsed.envelope ? "read" : "refused: " + parsed.problem;
    benchmark::DoNotOptimize(parsed);
  }
  state.SetLabel(outcome);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  // How many times over the reading ahead of the parser read the text.
  state.counters["readAhead"] = static_cast<double>(payserver::parseEnvelope(text).bytesReadAhead) /
                                static_cast<double>(text.size());
}

void BM_ServerReadsSentRequest(benchmark::State& state) { readRequest(state, sentRequest()); }
BENCHMARK(BM_ServerReadsSentRequest);

// A megabyte field of text, of empty elements, or of one kind of markup
// the app never writes.
void BM_ServerReadsMegabyteField(benchmark::State& state, const char* content) {
  readRequest(state, withBeforeSign("<memo>" + megabyteOf(content) + "</memo>"));
}
BENCHMARK_CAPTURE(BM_ServerReadsMegabyteField, text, "x")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServerReadsMegabyteField, empty_elements, "<f/>")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServerReadsMegabyteField, comments, "<!---->")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServerReadsMegabyteField, processing_instructions, "<?p?>")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServerReadsMegabyteField, cdata_sections, "<![CDATA[]]>")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServerReadsMegabyteField, character_references, "&#x4e2d;")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServerReadsMegabyteField, entity_references, "&amp;")
    ->Unit(benchmark::kMillisecond);

// A megabyte of blanks between the fields, where the app writes none.
void BM_ServerReadsMegabyteOfBlanksBetweenFields(benchmark::State& state) {
  readRequest(state, withBeforeSign(megabyteOf(" ")));
}
BENCHMARK(BM_ServerReadsMegabyteOfBlanksBetweenFields)->Unit(benchmark::kMillisecond);

// A megabyte of blanks inside the root's start tag or inside an end tag,
// where the app writes one blank between the root's attributes and none
// elsewhere.
void BM_ServerReadsMegabyteOfBlanksInsideTheRootsStartTag(benchmark::State& state) {
  std::string text = sentRequest();
  readRequest(state, text.insert(text.find("<RLPay") + 6, megabyteOf(" ")));
}
BENCHMARK(BM_ServerReadsMegabyteOfBlanksInsideTheRootsStartTag)->Unit(benchmark::kMillisecond);

void BM_ServerReadsMegabyteOfBlanksInsideAnEndTag(benchmark::State& state) {
  std::string text = withBeforeSign("<memo>1</memo>");
  readRequest(state, text.insert(text.find("</memo") + 6, megabyteOf(" ")));
}
BENCHMARK(BM_ServerReadsMegabyteOfBlanksInsideAnEndTag)->Unit(benchmark::kMillisecond);

// The outer signature of a request holding a megabyte field, checked once
// the request is read: letters and digits, which strict encoding keeps,
// and text beyond them (Chinese, words between spaces), which it writes
// three bytes a byte.
void BM_ServerChecksSignatureOfMegabyteField(benchmark::State& state, const char* content) {
  const std::string text = withBeforeSign("<memo>" + megabyteOf(content) + "</memo>");
  const payserver::ParseResult parsed = payserver::parseEnvelope(text);
  if (!parsed.envelope) {
    state.SkipWithError(("not read: " + parsed.problem).c_str());
    return;
  }
  for (auto _ : state) {
    bool signedRight = payserver::checkOuterSignature(text, *parsed.envelope);
    benchmark::DoNotOptimize(signedRight);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_ServerChecksSignatureOfMegabyteField, letters, "x")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServerChecksSignatureOfMegabyteField, chinese, "中文")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServerChecksSignatureOfMegabyteField, words, "word ")
    ->Unit(benchmark::kMillisecond);

}  // namespace
