// Building and signing a typical request envelope.

#include <benchmark/benchmark.h>

#include "platform/foundation/value.h"
#include "server/request_envelope.h"

namespace {

void BM_BuildAndSignEnvelope(benchmark::State& state) {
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
  const platform::Value params = {{"application", "RequestOrder"},
                                  {"obj_loading", "订单请求中..."},
                                  {"merchantId", "0011000001"},
                                  {"productId", "0000000001"},
                                  {"orderAmt", "12500"},
                                  {"orderDesc", "手机充值 100元"},
                                  {"orderRemark", ""},
                                  {"payTool", "01"},
                                  {"mobileNo", "13800138000"}};
  for (auto _ : state) {
    auto envelope = buildEnvelope(params, in);
    benchmark::DoNotOptimize(envelope);
  }
}
BENCHMARK(BM_BuildAndSignEnvelope);

}  // namespace
