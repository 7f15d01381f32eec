// The stand-in payment server: HTTPS on loopback.
//
//   payserver --pki DIR [--port N] [--state FILE] [--state-key FILE] [--rogue]
//             [--clock TIME] [--time-zone ZONE] [--log-size N] [--workers N] [--at-once N]
//             [--demo-user] [--outbox FILE] [--bank-host HOST] [--control-secret FILE]
//
// Every file the server writes is readable by its owner alone (mode
// 0600; one of its own found there is made so). One found there already
// that is a symbolic link, not a regular file or another user's is
// refused, named, and the server does not start (owner_files.h). The state keeps what it must
// recognise but never give back (session tokens, text-message codes) as
// digests under a secret key kept apart from it, with the server's other
// private keys: made once, 32 random bytes, in the --state-key file (by
// default DIR/state.key in the --pki directory, one key for this user's
// states). A key file of another size, of another user, one others may
// read, or a symbolic link is refused; a missing one, with a state kept
// under a key, is told as missing. The --pki directory and the state
// key's are refused when others may write to them or they are another
// user's; each private key read from them when others may read it or it is
// another user's. A state another server serves is refused, and so is a
// file of the server's own named over the state, its log or index, over
// another of its files, or over a state (own_paths.h).
//
// Prints "listening on PORT" once it accepts connections. SIGTERM or
// SIGINT stops it; held requests are let go first. A port another program
// listens on, or a state file that cannot be opened, ends it at once with
// one line on standard error.
//
// The control interface, POST /__control with a JSON command (the tests'
// and tools' way to set and read the server's state, its clock, the codes
// it sent), is served only with --control-secret FILE: at each start the
// server makes a new random secret and writes it to FILE (mode 0600,
// before "listening on PORT"); a command must carry it in the header
// "X-Control-Secret". A request without it, with another secret or from
// anywhere but the loopback is answered as a path the server does not
// serve (404): nothing tells that the interface is there.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"
#include "tools/payserver/control_secret.h"
#include "tools/payserver/model.h"
#include "tools/payserver/own_paths.h"
#include "tools/payserver/owner_files.h"
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/wallet_records.h"
#include "tools/payserver/remote_pay.h"
#include "tools/payserver/secrets.h"
#include "tools/payserver/service.h"
#include "tools/stand_in/https_server.h"
#include "tools/stand_in/serve.h"

namespace {

const char* kUsage =
    "usage: payserver --pki DIR [--port N] [--state FILE] [--state-key FILE] [--rogue]\n"
    "                 [--clock TIME] [--time-zone ZONE] [--log-size N] [--workers N]\n"
    "                 [--at-once N] [--demo-user]\n"
    "                 [--outbox FILE] [--bank-host HOST] [--control-secret FILE]\n"
    "  --port N       listen on 127.0.0.1:N (default 0: a free port)\n"
    "  --state FILE   keep users, orders and sessions in the SQLite database FILE\n"
    "                 (a JSON state file of earlier versions is converted once); only\n"
    "                 its owner may read it (mode 0600)\n"
    "  --state-key FILE  the secret key the state's sessions and codes are kept under,\n"
    "                 made once (32 random bytes, mode 0600) and read at each start\n"
    "                 (default: state.key in the --pki directory, apart from the\n"
    "                 state; without a state file, a key of this run only). A state\n"
    "                 is read only with its key: back them up both, apart\n"
    "  --rogue        present a certificate no authority vouches for\n"
    "  --clock TIME   start the server's clock at TIME: seconds since the epoch or\n"
    "                 \"yyyy-MM-dd HH:mm:ss\" in the zone below (default: the real time)\n"
    "  --time-zone ZONE  the zone of the clients' request times (default Asia/Shanghai;\n"
    "                 \"local\": this machine's zone)\n"
    "  --log-size N   the request log keeps the last N requests (default 1000)\n"
    "  --workers N    requests taken at once (default 32), held ones included\n"
    "  --at-once N    of them, requests worked on at once, the others waiting their\n"
    "                 turn (default: twice the cores this process may run on)\n"
    "  --demo-user    add the demo user 13800138000 (one withdrawal card, one bound\n"
    "                 prepaid card, and the prepaid card 8800000000000002 with the card\n"
    "                 password 123456 to bind) and a friend 13900139000, both with the\n"
    "                 password demo123, if missing\n"
    "  --outbox FILE  append each text message sent (the codes) to FILE, the stand-in\n"
    "                 of the members' phones\n"
    "  --bank-host HOST  the host of the bank's card-not-present pages (default pay.bank.example)\n"
    "  --control-secret FILE  serve the control interface POST /__control: a new random\n"
    "                 secret is written to FILE (mode 0600) at each start, and a command\n"
    "                 must carry it in the header X-Control-Secret; without this option\n"
    "                 the control interface is not served\n";

// The demo user a person signs in with on a fresh server.
constexpr const char* kDemoMobile = "13800138000";
constexpr const char* kDemoPassword = "demo123";
constexpr std::int64_t kDemoBalance = 100000;  // 1000.00 yuan
// A second member, to send gift packs to.
constexpr const char* kDemoFriendMobile = "13900139000";

struct Options {
  std::string pki;
  int port = 0;
  std::string stateFile;
  std::string stateKeyFile;  // empty: state.key in the --pki directory
  bool rogue = false;
  std::optional<std::string> clockText;
  std::string timeZone = std::string(platform::kShanghaiTimeZone);
  std::size_t logSize = payserver::RequestLog::kDefaultLogSize;
  int workers = 32;
  int atOnce = 0;  // 0: WorkGate::capacityForThisMachine()
  bool demoUser = false;
  std::string outbox;
  std::string bankHost;
  std::string controlSecretFile;  // empty: no control interface
};

int usage(const std::string& message) {
  std::fprintf(stderr, "payserver: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// A failure at start: one line.
int startFailure(const std::string& message) {
  std::fprintf(stderr, "payserver: %s\n", message.c_str());
  return 2;
}

bool readCount(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < low || value > high) return false;
  *out = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    long number = 0;
    if (arg == "--pki") {
      const char* v = value();
      if (!v) return usage("--pki needs a directory");
      options.pki = v;
    } else if (arg == "--port") {
      const char* v = value();
      if (!v || !readCount(v, 0, 65535, &number)) return usage("--port needs a number from 0 to 65535");
      options.port = static_cast<int>(number);
    } else if (arg == "--state") {
      const char* v = value();
      if (!v) return usage("--state needs a file");
      options.stateFile = v;
    } else if (arg == "--state-key") {
      const char* v = value();
      if (!v || !*v) return usage("--state-key needs a file");
      options.stateKeyFile = v;
    } else if (arg == "--rogue") {
      options.rogue = true;
    } else if (arg == "--clock") {
      const char* v = value();
      if (!v) return usage("--clock needs a time");
      options.clockText = v;
    } else if (arg == "--time-zone") {
      const char* v = value();
      if (!v) return usage("--time-zone needs a zone");
      options.timeZone = std::string(v) == "local" ? platform::deviceTimeZone() : v;
    } else if (arg == "--log-size") {
      const char* v = value();
      if (!v || !readCount(v, 0, 1000000, &number)) return usage("--log-size needs a number from 0 to 1000000");
      options.logSize = static_cast<std::size_t>(number);
    } else if (arg == "--workers") {
      const char* v = value();
      if (!v || !readCount(v, 1, 1024, &number)) return usage("--workers needs a number from 1 to 1024");
      options.workers = static_cast<int>(number);
    } else if (arg == "--at-once") {
      const char* v = value();
      if (!v || !readCount(v, 1, 1024, &number)) return usage("--at-once needs a number from 1 to 1024");
      options.atOnce = static_cast<int>(number);
    } else if (arg == "--demo-user") {
      options.demoUser = true;
    } else if (arg == "--outbox") {
      const char* v = value();
      if (!v || !*v) return usage("--outbox needs a file");
      options.outbox = v;
    } else if (arg == "--bank-host") {
      const char* v = value();
      if (!v || !*v) return usage("--bank-host needs a host");
      options.bankHost = v;
    } else if (arg == "--control-secret") {
      const char* v = value();
      if (!v || !*v) return usage("--control-secret needs a file");
      options.controlSecretFile = v;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      return usage("unknown argument " + arg);
    }
  }
  if (options.pki.empty()) return usage("--pki is required");
  std::optional<double> clock;
  if (options.clockText) {
    char* end = nullptr;
    double seconds = std::strtod(options.clockText->c_str(), &end);
    if (!options.clockText->empty() && !*end) {
      clock = seconds;
    } else {
      clock = platform::parseDate(*options.clockText, "yyyy-MM-dd HH:mm:ss", options.timeZone);
      if (!clock) return usage("--clock needs seconds or \"yyyy-MM-dd HH:mm:ss\"");
    }
  }

  standin::blockStopSignals();

  std::string cert = options.pki + (options.rogue ? "/rogue.pem" : "/server.pem");
  std::string key = options.pki + (options.rogue ? "/rogue.key" : "/server.key");
  // The key of what the state keeps hashed: with the server's private
  // keys, not in the state's folder, so that a copy of that folder (a
  // backup) does not carry it.
  const bool keyInTheStore = options.stateKeyFile.empty() && !options.stateFile.empty();
  if (keyInTheStore) options.stateKeyFile = options.pki + "/state.key";

  // The key store and the folder of the state's key: nobody else may take
  // a key away or put his own in its place.
  std::string error;
  if (!payserver::checkKeyFolder(options.pki, &error)) return startFailure(error);
  if (!options.stateKeyFile.empty()) {
    const std::string keyFolder = std::filesystem::path(options.stateKeyFile).parent_path().string();
    if (!payserver::checkKeyFolder(keyFolder.empty() ? "." : keyFolder, &error)) return startFailure(error);
  }
  // No two of the bank's files are one, and none it writes is a state's.
  if (!payserver::checkOwnPathsApart({options.stateFile,
                                      {{"the outbox", options.outbox},
                                       {"the control secret", options.controlSecretFile},
                                       {"the state's key", options.stateKeyFile}},
                                      {{"the password key", options.pki + "/password.key"},
                                       {"the PIN key", options.pki + "/pin.key"},
                                       {"the card-not-present key", options.pki + "/nocard.key"},
                                       {"the server's key", key},
                                       {"the server's certificate", cert}}},
                                     &error))
    return startFailure(error);
  // The control secret is written once the server listens; what has its
  // name is looked at now, before anything is opened or made.
  if (!options.controlSecretFile.empty() && !payserver::mayWriteControlSecret(options.controlSecretFile, &error))
    return startFailure(error);

  auto keyRefused = [&] {
    return startFailure(error.ends_with(" is missing") ? error + " (scripts/setup makes the key store)" : error);
  };
  auto passwordKey = payserver::PrivateKey::load(options.pki + "/password.key", &error);
  if (!passwordKey) return keyRefused();
  auto pinKey = payserver::PrivateKey::load(options.pki + "/pin.key", &error);
  if (!pinKey) return keyRefused();
  auto noCardKey = payserver::PrivateKey::load(options.pki + "/nocard.key", &error);
  if (!noCardKey) return keyRefused();
  // The server's key is read by the TLS library, by its name: it is
  // checked as the others are first.
  const int serverKey = payserver::openPrivateKey(key, &error);
  if (serverKey < 0) return keyRefused();
  ::close(serverKey);

  if (keyInTheStore) {
    // Where earlier versions kept it by default: beside the state, in every
    // copy of its folder. It moves to the key store.
    if (!payserver::moveKeyInto(options.stateFile + ".key", options.stateKeyFile, &error))
      return startFailure(error);
  }
  std::unique_ptr<payserver::Model> opened;
  try {
    opened = std::make_unique<payserver::Model>(payserver::Model::StatePlace{options.stateFile, options.stateKeyFile},
                                                options.logSize);
  } catch (const payserver::Model::OpenFailure& failure) {
    return startFailure(failure.what());
  }
  payserver::Model& model = *opened;
  if (clock) model.setNow(*clock);
  if (options.demoUser && !model.users().user(kDemoMobile)) {
    std::string problem;
    model.users().putUser({{"mobileNo", kDemoMobile},
                   {"password", kDemoPassword},
                   {"realName", "演示用户"},
                   {"authenFlag", "3"},
                   {"balance", kDemoBalance}},
                  &problem);
    // One withdrawal card, at the first branch of the bank in Shanghai.
    model.records().addServiceRecord(payserver::records::kBankCard, kDemoMobile, "01",
                           {{"name", "演示用户"}, {"bankProvince", "上海市"}, {"bankProvinceId", "310000"},
                            {"bankCity", "上海市"}, {"bankCityId", "310100"}, {"bankName", "中国工商银行"},
                            {"bankId", "102"}, {"branchBankName", "中国工商银行上海市人民路支行"},
                            {"branchBankId", "10231010001"}, {"accountNo", "6222021001122334455"},
                            {"remark", ""}});
    payserver::seedDemoPrepaidCards(model, kDemoMobile);
  }
  if (options.demoUser && !model.users().user(kDemoFriendMobile)) {
    std::string problem;
    model.users().putUser({{"mobileNo", kDemoFriendMobile},
                   {"password", kDemoPassword},
                   {"realName", "演示好友"},
                   {"authenFlag", "3"},
                   {"balance", 0}},
                  &problem);
  }
  payserver::PayService service(model, std::move(passwordKey), std::move(pinKey));
  service.setTimeZone(options.timeZone);
  if (options.atOnce > 0) service.setRequestsAtOnce(options.atOnce);
  service.setNoCardKey(std::move(noCardKey));
  if (!options.outbox.empty() && !service.outbox().writeTo(options.outbox, &error))
    return startFailure(error);

  standin::HttpsServerLimits limits;
  limits.workers = options.workers;
  standin::HttpsServer server(limits);
  if (!server.useCertificate(cert, key, &error)) return startFailure(error);

  server.post("/unifiedAction.do", "application/x-www-form-urlencoded",
              [&](const standin::HttpRequest& req) {
                std::optional<std::string> xml;
                for (auto& [name, value] : standin::parseFormBody(req.body)) {
                  if (name == "requestXml" && !xml) xml = std::move(value);
                }
                payserver::HttpReply reply = service.handle(xml ? &*xml : nullptr);
                return standin::HttpResponse{reply.status, std::move(reply.body), reply.contentType};
              });
  server.get(std::string(payserver::kAlipayPicturePath), [&](const standin::HttpRequest& req) {
    payserver::HttpReply reply = payserver::alipayPicture(model, req.target);
    return standin::HttpResponse{reply.status, std::move(reply.body), reply.contentType};
  });
  // The control interface, for a caller on the loopback that holds this
  // start's secret; to anyone else it is a path the server does not serve.
  std::string controlSecret;
  if (!options.controlSecretFile.empty()) {
    auto made = payserver::makeControlSecret();
    if (!made) return startFailure("cannot make the control secret: no random bytes");
    controlSecret = std::move(*made);
    server.post(
        "/__control", "",
        [&](const standin::HttpRequest& req) {
          payserver::HttpReply reply = service.control(req.body);
          return standin::HttpResponse{reply.status, std::move(reply.body), reply.contentType};
        },
        [&controlSecret](const standin::HttpRequest& req) {
          const std::string* given = req.header(payserver::kControlSecretHeader);
          return standin::isLoopback(req.remoteAddress) && given &&
                 payserver::controlSecretMatches(controlSecret, *given);
        });
  }

  if (!server.bind(options.port, &error)) return startFailure(error);
  payserver::RemotePaySettings remotePay = model.settings().remotePaySettings();
  if (!options.bankHost.empty()) remotePay.bankHost = options.bankHost;
  remotePay.pictureBase = "https://127.0.0.1:" + std::to_string(server.port());
  model.settings().setRemotePaySettings(remotePay);
  if (!options.controlSecretFile.empty() &&
      !payserver::writeControlSecret(options.controlSecretFile, controlSecret, &error))
    return startFailure(error);
  std::cout << "listening on " << server.port() << std::endl;

  // SIGTERM or SIGINT: held requests go first, then the server stops.
  std::thread stopper([&] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    int signal = 0;
    sigwait(&set, &signal);
    service.shutdown();
    server.stop();
  });
  server.run();
  stopper.join();
  return 0;
}
