// The stand-in payment server's answers to whole requests, as anyone who
// holds the application can send them: each request goes through the
// server's handling of a posted requestXml field (PayService::handle, what
// the HTTPS server calls) to the actions, on one server state for the whole
// run. The state holds two users whose sessions are live before each
// request, and the server's clock stands at the instant the requests are
// made at, so that requests get past the session check and the time window.
//
// Every answer must be one the application reads: status 200, an XML
// document that the application's answer parser turns into its dictionary,
// with a response code. A request the application builds must also be read
// by the server: it is never refused as malformed or badly signed, and its
// answer names its action.
//
// Input: byte 0 even, a request the application builds: byte 1 picks the
// action among the server's, byte 2 the session (none, either user, a stale
// token), then the fields (fuzz::forEachField); a field "encodetype" of
// "userpassword" has the password fields encrypted as the application does.
// Byte 0 odd: the request text itself, signed anew by the harness (so that
// the actions see it).
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "fuzz/pay_requests.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "server/py_conn.h"
#include "server/request_envelope.h"
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/envelope.h"
#include "tools/payserver/model.h"
#include "tools/payserver/secrets.h"
#include "tools/payserver/service.h"

namespace {

// The server's actions, as its registry lists them (made from the registry
// when the build is configured).
constexpr std::string_view kActions[] = {
#include "payserver_action_names.inc"
};

// The second user, signed in on another phone.
constexpr std::string_view kOtherMobile = "13900139000";
constexpr std::string_view kOtherToken = "FEDCBA9876543210";

[[noreturn]] void finding(const std::string& what, const std::string& request,
                          const std::string& answer) {
  std::fprintf(stderr, "payserver_actions: %s\n--- request\n%s\n--- answer\n%s\n", what.c_str(),
               request.c_str(), answer.c_str());
  __builtin_trap();
}

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// A new 1024-bit RSA key, its private half written as PEM to `path`.
Key newKey(const std::filesystem::path& path) {
  Key key(EVP_RSA_gen(1024));
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!key || !file ||
      PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    std::fprintf(stderr, "payserver_actions: cannot make the key %s\n", path.c_str());
    std::abort();
  }
  std::fclose(file);
  // The server reads a private key only when it is its owner's alone.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return key;
}

// PKCS#1 v1.5 under the key's public half, as hex: what the application
// sends for a password or PIN block.
std::string encryptedHex(EVP_PKEY* key, const std::string& block) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  std::array<unsigned char, 128> out{};
  std::size_t length = out.size();
  if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_encrypt(context.get(), out.data(), &length,
                       reinterpret_cast<const unsigned char*>(block.data()), block.size()) != 1)
    return {};  // too long a block: the application sends nothing
  return platform::bytes::hexEncode(platform::bytes::ByteView(out.data(), length));
}

// The server, its state and keys, made once for the run over a directory
// of its own (removed at exit).
struct Server {
  Server() {
    platform::setLogLevel(platform::LogLevel::Off);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "payserver_actions.XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    static const std::filesystem::path* const dir = new std::filesystem::path(pattern);
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(*dir, error);
    });
    passwordKey = newKey(*dir / "password.key");
    pinKey = newKey(*dir / "pin.key");
    newKey(*dir / "nocard.key");
    service = std::make_unique<payserver::PayService>(
        model, payserver::PrivateKey::load(*dir / "password.key"),
        payserver::PrivateKey::load(*dir / "pin.key"));
    service->setNoCardKey(payserver::PrivateKey::load(*dir / "nocard.key"));
    std::string problem;
    for (const auto& user :
         {platform::Value{{"mobileNo", fuzz::kRequestMobile},
                          {"password", "demo123"},
                          {"realName", "张三"},
                          {"balance", 100000}},
          platform::Value{{"mobileNo", kOtherMobile}, {"password", "demo456"}, {"balance", 500}}}) {
      if (!model.users().putUser(user, &problem)) {
        std::fprintf(stderr, "payserver_actions: no user: %s\n", problem.c_str());
        std::abort();
      }
    }
  }

  // The clock at the requests' instant and both sessions live, whatever
  // the last request did.
  void ready() {
    model.setNow(fuzz::kRequestInstant);
    std::string problem;
    model.users().putUser({{"mobileNo", fuzz::kRequestMobile}, {"token", fuzz::kRequestToken}}, &problem);
    model.users().putUser({{"mobileNo", kOtherMobile}, {"token", kOtherToken}}, &problem);
  }

  payserver::Model model;
  Key passwordKey;
  Key pinKey;
  std::unique_ptr<payserver::PayService> service;
};

Server& server() {
  static Server* const made = new Server();
  return *made;
}

// The request text with its sign element's digest made anew: the text
// with the signing key in the digest's place, signed as the application
// signs. A text without a sign element stays as it is.
std::string signedAnew(std::string text) {
  const std::size_t open = text.rfind("<sign>");
  if (open == std::string::npos) return text;
  const std::size_t from = open + 6;
  const std::size_t close = text.find("</sign>", from);
  if (close == std::string::npos) return text;
  text.replace(from, close - from, payserver::kSignKey);
  const std::string digest = payserver::outerSignature(text);
  text.replace(from, payserver::kSignKey.size(), digest);
  return text;
}

// A request the application builds from the input; nothing when the
// application would not send it.
std::optional<std::string> builtRequest(fuzz::Input& in, std::string_view action) {
  Server& s = server();
  EnvelopeInputs inputs = fuzz::requestInputs();
  switch (in.byte() % 4) {
    case 0:
      inputs.signedIn = false;
      break;
    case 1:
      break;
    case 2:
      inputs.sessionMobile = std::string(kOtherMobile);
      inputs.sessionToken = std::string(kOtherToken);
      break;
    default:
      inputs.sessionToken = std::string(kOtherToken);
      break;
  }
  inputs.encryptPassword = [&s](const std::string& block) {
    return encryptedHex(s.passwordKey.get(), block);
  };
  inputs.encryptCardPin = [&s](const std::string& block) {
    return encryptedHex(s.pinKey.get(), block);
  };
  platform::Value params = platform::Value::object();
  params["application"] = action;
  fuzz::forEachField(in, [&](const std::string& name, std::string value) {
    if (name != "application") params[name] = std::move(value);
  });
  const auto built = buildEnvelope(params, inputs);
  const auto* envelope = std::get_if<Envelope>(&built);
  if (!envelope) return std::nullopt;
  return envelope->text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  server();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Server& s = server();
  fuzz::Input in(data, size);
  const bool built = (in.byte() & 1) == 0;
  std::string_view action;
  std::optional<std::string> request;
  if (built) {
    action = kActions[in.byte() % std::size(kActions)];
    request = builtRequest(in, action);
    if (!request) return 0;
  } else {
    request = signedAnew(in.restText());
  }

  s.ready();
  const payserver::HttpReply reply = s.service->handle(&*request);
  if (reply.status != 200) finding("status " + std::to_string(reply.status), *request, reply.body);
  const std::optional<platform::Value> answer = PyConn::parseRequest(200, reply.body, "UTF-8");
  if (!answer || !answer->is_object())
    finding("the application cannot read the answer", *request, reply.body);
  const std::string code = platform::stringOf(*answer, "respCode");
  if (code.empty()) finding("the answer has no respCode", *request, reply.body);
  if (built) {
    if (code == payserver::codes::kMalformed || code == payserver::codes::kBadSignature)
      finding("the server refuses a request of the application (" + code + ")", *request,
              reply.body);
    if (platform::stringOf(*answer, "application") != action)
      finding("the answer does not name the action " + std::string(action), *request, reply.body);
  }
  return 0;
}
