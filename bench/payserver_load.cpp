// The stand-in payment server under load, over HTTPS on loopback, with its
// state in a database: N clients (32) each sign in and send M requests
// (200) of a mix that a shop at a busy hour sends: orders, card payments,
// text-message codes, balance payments, deliberate second payments of a
// paid order, a payment sent twice as the same request, and balance
// queries. Prints requests per second, the median and the 99th percentile
// of the answer times, the processor time a request took in the server
// and in the clients (which a busy machine changes far less than the
// requests a second), and what one order costs at 10 and at 100,000
// orders; then checks the books: every order paid at most once, each
// balance exactly its start less the balance payments.
//
//   bench_payserver_load [--clients N] [--requests M] [--seed-orders K]
//
// Bounded: every request has a 10 s time-out, and the server is stopped
// at the end. Exit status 0 when the books are exact and nothing
// unexpected was answered.
#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"
#include "server/request_envelope.h"

#ifndef ORIN_PAYSERVER_PATH
#error "ORIN_PAYSERVER_PATH must name the payserver binary"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using platform::Value;

constexpr const char* kSignKey = "c03e7a1b92d85f46e0a4b7c21d963f58";
constexpr std::int64_t kStartBalance = 10000000;  // fen
// A card the payment server reads and does not know, as a reader with old
// firmware sends it: card 6225880123456789's track-2-equivalent data ("D"
// the separator, expiry 2812, service code 201, the issuer's card
// verification value in the discretionary data), two digits to a byte.
constexpr const char* kCardInfo = "FF6225880123456789D281220103900000";

std::string pkiDir() {
  const char* data = std::getenv("ORIN_DATA_DIR");
  const char* home = std::getenv("HOME");
  return (data && *data ? std::string(data) : std::string(home ? home : "") + "/.local/share/orin") +
         "/pki";
}

// ---- The server process ----

struct ServerRun {
  pid_t pid = -1;
  int port = 0;
  std::string controlSecret;  // written by the server to the file it was given

  bool start(const std::string& stateFile, const std::string& secretFile) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      std::string pki = pkiDir();
      execl(ORIN_PAYSERVER_PATH, ORIN_PAYSERVER_PATH, "--pki", pki.c_str(), "--port", "0", "--state",
            stateFile.c_str(), "--time-zone", "UTC", "--control-secret", secretFile.c_str(), nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string out;
    auto end = Clock::now() + std::chrono::seconds(15);
    while (out.find('\n') == std::string::npos && Clock::now() < end) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char buffer[128];
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (!out.starts_with("listening on ")) return false;
    port = std::atoi(out.c_str() + 13);
    std::ifstream secret(secretFile);
    std::getline(secret, controlSecret);
    return port > 0 && !controlSecret.empty();
  }

  // The processor time the server has used so far (user and system, all
  // its threads), in seconds; negative when it cannot be read.
  double cpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The fields after the command name (in parentheses, which may hold
    // blanks): utime and stime are the 12th and 13th of them.
    auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
      if (i >= 12) ticks += std::atof(field.c_str());
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// ---- One HTTPS connection (kept alive between requests) ----

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

class Connection {
 public:
  // `controlSecret`: what control() sends in the header X-Control-Secret.
  Connection(int port, std::string controlSecret)
      : port_(port), controlSecret_(std::move(controlSecret)), easy_(curl_easy_init()) {
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_CAINFO, (pkiDir() + "/ca.pem").c_str());
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, collectBody);
  }
  ~Connection() { curl_easy_cleanup(easy_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Posts a body; the answer's text, empty on failure. `seconds` is the
  // time the answer took.
  std::string post(const std::string& path, const std::string& body, const char* type,
                   double* seconds = nullptr, const std::string& extraHeader = {}) {
    std::string url = "https://127.0.0.1:" + std::to_string(port_) + path;
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, (std::string("Content-Type: ") + type).c_str());
    headers = curl_slist_append(headers, "Expect:");
    if (!extraHeader.empty()) headers = curl_slist_append(headers, extraHeader.c_str());
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &answer);
    auto began = Clock::now();
    CURLcode result = curl_easy_perform(easy_);
    if (seconds) *seconds = std::chrono::duration<double>(Clock::now() - began).count();
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    return result == CURLE_OK && status == 200 ? answer : std::string();
  }

  Value control(const Value& command) {
    auto parsed = platform::parseJson(post("/__control", command.dump(), "application/json", nullptr,
                                           "X-Control-Secret: " + controlSecret_));
    return parsed ? *parsed : Value{{"ok", false}};
  }

 private:
  int port_;
  std::string controlSecret_;
  CURL* easy_;
};

std::string formEncoded(const std::string& text) {
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  std::string out = escaped ? escaped : "";
  curl_free(escaped);
  return out;
}

// The text of the first element of the name in a flat answer document.
std::string tagValue(const std::string& xml, const std::string& name) {
  auto open = xml.find("<" + name + ">");
  if (open == std::string::npos) return {};
  open += name.size() + 2;
  auto close = xml.find("</" + name + ">", open);
  return close == std::string::npos ? std::string() : xml.substr(open, close - open);
}

// A public key read from a PEM file, kept for the encryptions of one phone
// (the app keeps the server's keys in its key store; it does not read them
// anew for each request).
class PublicKey {
 public:
  explicit PublicKey(const std::string& publicPem) {
    if (FILE* file = std::fopen(publicPem.c_str(), "r")) {
      key_ = PEM_read_PUBKEY(file, nullptr, nullptr, nullptr);
      std::fclose(file);
    }
  }
  ~PublicKey() { EVP_PKEY_free(key_); }
  PublicKey(const PublicKey&) = delete;
  PublicKey& operator=(const PublicKey&) = delete;

  // The text encrypted under the key (PKCS#1 v1.5 padding), as hex; empty
  // on failure.
  std::string encrypt(const std::string& plain) const {
    EVP_PKEY_CTX* ctx = key_ ? EVP_PKEY_CTX_new(key_, nullptr) : nullptr;
    std::string out;
    std::size_t size = 0;
    auto in = reinterpret_cast<const unsigned char*>(plain.data());
    if (ctx && EVP_PKEY_encrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
        EVP_PKEY_encrypt(ctx, nullptr, &size, in, plain.size()) > 0) {
      std::vector<unsigned char> cipher(size);
      if (EVP_PKEY_encrypt(ctx, cipher.data(), &size, in, plain.size()) > 0)
        out = platform::bytes::hexEncode(platform::bytes::ByteView(cipher.data(), size));
    }
    EVP_PKEY_CTX_free(ctx);
    return out;
  }

 private:
  EVP_PKEY* key_ = nullptr;
};

// The processor time this process (the clients) has used so far, in
// seconds.
double ownCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double realNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// ---- One client: a phone of one user ----

struct Tally {
  std::vector<double> seconds;  // every answer's time
  int unexpected = 0;           // answers other than the mix expects
  std::vector<std::string> notes;
  std::map<std::string, int> firstPayments;  // order -> accepted payments (not repeats)
  std::int64_t balancePaid = 0;              // fen paid from the balance
  std::int64_t lastEnquiry = -1;             // the balance the last query answered
};

class Client {
 public:
  Client(const ServerRun& server, int index)
      : connection_(server.port, server.controlSecret), mobile_(std::to_string(13900000000LL + index)) {
    inputs_.appUser = "orin";
    inputs_.clientVersion = "2.1.0";
    inputs_.signKey = kSignKey;
    inputs_.systemVersion = "17.0";
    inputs_.model = "Phone";
    inputs_.deviceName = "Load " + std::to_string(index);
    inputs_.bundleIdentifier = "com.example.orin";
    inputs_.userIP = "127.0.0.1";
    inputs_.deviceIdentifier = "LOAD-" + std::to_string(index);
    inputs_.location = {"31.23", "121.47", "上海市", "200000"};
    inputs_.timeZone = "UTC";
    inputs_.transLogo = [this] {
      char text[16];
      std::snprintf(text, sizeof text, "%06d", ++logNumber_ % 1000000);
      return std::string(text);
    };
    inputs_.encryptPassword = [this](const std::string& block) { return passwordKey_.encrypt(block); };
    inputs_.encryptCardPin = [this](const std::string& block) { return pinKey_.encrypt(block); };
  }

  const std::string& mobile() const { return mobile_; }
  static std::string password() { return "load123"; }

  // The signed request text of the parameters, stamped now.
  std::string envelope(const Value& params) {
    inputs_.now = realNow();
    auto built = buildEnvelope(params, inputs_);
    return std::holds_alternative<Envelope>(built) ? std::get<Envelope>(built).text : std::string();
  }

  // Sends the request text; the answer, timed into the tally.
  std::string send(const std::string& text) {
    double seconds = 0;
    std::string answer =
        connection_.post("/unifiedAction.do", "requestXml=" + formEncoded(text),
                         "application/x-www-form-urlencoded", &seconds);
    tally.seconds.push_back(seconds);
    return answer;
  }

  std::string call(const Value& params) { return send(envelope(params)); }

  void expect(const std::string& answer, const char* respCode, const char* what) {
    if (tagValue(answer, "respCode") == respCode) return;
    ++tally.unexpected;
    if (tally.notes.size() < 5)
      tally.notes.push_back(std::string(what) + ": " + (answer.empty() ? "(no answer)" : answer));
  }

  Value order(std::int64_t fen) {
    return {{"application", "RequestOrder"}, {"merchantId", "0001000001"}, {"mobileNo", mobile_},
            {"productId", "0000000000"},     {"orderAmt", std::to_string(fen)},
            {"orderDesc", "load"},           {"orderRemark", ""},
            {"payTool", "01"}};
  }

  std::string registerOrder(std::int64_t fen) {
    std::string answer = call(order(fen));
    expect(answer, "0000", "RequestOrder");
    return tagValue(answer, "orderId");
  }

  Value cardPay(const std::string& orderId, std::int64_t fen) {
    return {{"application", "TivoxCardPay"}, {"mobileNo", mobile_},
            {"merchantId", "0001000001"},    {"productId", "0000000000"},
            {"orderAmt", std::to_string(fen)}, {"orderId", orderId},
            {"cardInfo", kCardInfo},         {"cardPassword", "123456"},
            {"encodetype", "bankpassword"}};
  }

  // "UserLogin"; later requests carry the session.
  void signIn() {
    std::string login = call({{"application", "UserLogin"}, {"mobileNo", mobile_},
                              {"password", password()}, {"encodetype", "userpassword"}});
    expect(login, "0000", "UserLogin");
    inputs_.signedIn = true;
    inputs_.sessionMobile = mobile_;
    inputs_.sessionToken = tagValue(login, "token");
  }

  // Signs in, then sends requests of the mix until `count` were sent.
  void run(int count) {
    signIn();
    int sent = 1;
    std::int64_t fen = 100;
    while (sent < count) {
      fen = 100 + (fen + 37) % 900;
      // A card payment.
      std::string cardOrder = registerOrder(fen);
      std::string paid = call(cardPay(cardOrder, fen));
      expect(paid, "0000", "TivoxCardPay");
      if (tagValue(paid, "respCode") == "0000") ++tally.firstPayments[cardOrder];
      sent += 2;
      if (sent >= count) break;
      // A balance payment with its text-message code, sent twice as the
      // same request (the second gets the first answer).
      std::string balanceOrder = registerOrder(fen + 1);
      expect(call({{"application", "GetMobileMac"}, {"mobileNo", mobile_}, {"appType", "TivoxAcctPay"}}),
             "0000", "GetMobileMac");
      // What the phone's owner reads in the text message.
      std::string code = platform::stringOf(connection_.control({{"mobileMac", mobile_}}), "code");
      std::string text = envelope({{"application", "TivoxAcctPay"}, {"mobileNo", mobile_},
                                   {"merchantId", "0001000001"}, {"productId", "0000000000"},
                                   {"orderAmt", std::to_string(fen + 1)}, {"orderId", balanceOrder},
                                   {"acctType", "00"}, {"mobileMac", code},
                                   {"password", password()}, {"encodetype", "userpassword"}});
      std::string first = send(text);
      expect(first, "0000", "TivoxAcctPay");
      if (tagValue(first, "respCode") == "0000") {
        ++tally.firstPayments[balanceOrder];
        tally.balancePaid += fen + 1;
      }
      std::string repeated = send(text);
      if (repeated != first) expect(repeated, "same answer", "TivoxAcctPay sent again");
      sent += 4;
      if (sent >= count) break;
      // A deliberate second payment of the paid card order.
      expect(call(cardPay(cardOrder, fen)), "0012", "TivoxCardPay of a paid order");
      ++sent;
      if (sent >= count) break;
      std::string enquiry = call({{"application", "TivoxAcctEnquiry"}, {"mobileNo", mobile_}, {"acctType", "00"}});
      expect(enquiry, "0000", "TivoxAcctEnquiry");
      tally.lastEnquiry = std::atoll(tagValue(enquiry, "availableAmt").c_str());
      if (tally.lastEnquiry != kStartBalance - tally.balancePaid)
        expect("", "balance", ("the balance query answered " + std::to_string(tally.lastEnquiry)).c_str());
      ++sent;
    }
  }

  Tally tally;

 private:
  Connection connection_;
  std::string mobile_;
  PublicKey passwordKey_{pkiDir() + "/password.pub.pem"};
  PublicKey pinKey_{pkiDir() + "/pin.pub.pem"};
  EnvelopeInputs inputs_;
  int logNumber_ = 0;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// The median time of `count` order registrations, one after another.
double orderCost(Client& client, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    auto began = Clock::now();
    client.registerOrder(100);
    times.push_back(std::chrono::duration<double>(Clock::now() - began).count());
  }
  return percentile(times, 0.5);
}

int readOption(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == name) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = readOption(argc, argv, "--clients", 32);
  const int requests = readOption(argc, argv, "--requests", 200);
  const int seeded = readOption(argc, argv, "--seed-orders", 100000);
  curl_global_init(CURL_GLOBAL_DEFAULT);

  char dirTemplate[] = "/tmp/orin-load-XXXXXX";
  if (!mkdtemp(dirTemplate)) return 2;
  std::string dir = dirTemplate;
  ServerRun server;
  if (!server.start(dir + "/payserver.db", dir + "/control-secret")) {
    std::fprintf(stderr, "the payment server did not start (PKI in %s?)\n", pkiDir().c_str());
    std::filesystem::remove_all(dir);
    return 2;
  }
  Connection control(server.port, server.controlSecret);
  auto addUser = [&](const std::string& mobile) {
    control.control({{"user", {{"mobileNo", mobile}, {"password", Client::password()},
                               {"balance", kStartBalance}}}});
  };
  std::vector<std::unique_ptr<Client>> phones;
  for (int i = 0; i < clients; ++i) {
    phones.push_back(std::make_unique<Client>(server, i));
    addUser(phones.back()->mobile());
  }

  // What one order costs with about ten orders in the state.
  Client costs(server, clients);
  addUser(costs.mobile());
  costs.signIn();
  for (int i = 0; i < 10; ++i) costs.registerOrder(100);
  const double costFew = orderCost(costs, 100);

  // The load.
  auto began = Clock::now();
  const double serverCpuBefore = server.cpuSeconds();
  const double clientCpuBefore = ownCpuSeconds();
  std::vector<std::thread> threads;
  for (auto& phone : phones) threads.emplace_back([&phone, requests] { phone->run(requests); });
  for (auto& t : threads) t.join();
  const double wall = std::chrono::duration<double>(Clock::now() - began).count();
  const double serverCpu = server.cpuSeconds() - serverCpuBefore;
  const double clientCpu = ownCpuSeconds() - clientCpuBefore;

  // The books: the server's orders and balances against what the clients
  // were told.
  std::vector<double> all;
  int unexpected = 0;
  std::map<std::string, int> accepted;
  for (auto& phone : phones) {
    all.insert(all.end(), phone->tally.seconds.begin(), phone->tally.seconds.end());
    unexpected += phone->tally.unexpected;
    for (const auto& note : phone->tally.notes) std::fprintf(stderr, "unexpected: %s\n", note.c_str());
    for (const auto& [order, n] : phone->tally.firstPayments) accepted[order] += n;
  }
  Value orders = control.control({{"get", "orders"}})["orders"];
  int paidOrders = 0, paidUnseen = 0, paidTwice = 0;
  for (const auto& o : orders) {
    if (platform::stringOf(o, "status") != "paid") continue;
    ++paidOrders;
    if (accepted[platform::stringOf(o, "orderId")] == 0) ++paidUnseen;
  }
  for (const auto& [order, n] : accepted) paidTwice += n > 1 ? 1 : 0;
  int balancesOff = 0;
  for (auto& phone : phones) {
    Value user = control.control({{"get", "user"}, {"mobile", phone->mobile()}})["user"];
    if (platform::int64Of(user, "balance") != kStartBalance - phone->tally.balancePaid) ++balancesOff;
  }

  // What one order costs with `seeded` more orders in the state.
  control.control({{"seedOrders", seeded}, {"mobile", costs.mobile()}});
  const double costMany = orderCost(costs, 100);

  std::printf("stand-in payment server: %d clients x %d requests over HTTPS on loopback, state in SQLite\n",
              clients, requests);
  std::printf("  throughput   %zu requests in %.2f s: %.0f requests/s\n", all.size(), wall,
              static_cast<double>(all.size()) / wall);
  std::printf("  answer time  p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", percentile(all, 0.5) * 1000,
              percentile(all, 0.99) * 1000, percentile(all, 1.0) * 1000);
  // What the machine spent per request, which a busy machine changes far
  // less than the requests a second.
  const double perRequest = 1e6 / static_cast<double>(std::max<std::size_t>(all.size(), 1));
  std::printf("  processor    %.0f us a request in the server, %.0f us in the clients\n",
              serverCpu * perRequest, clientCpu * perRequest);
  std::printf("  one order    %.2f ms with about 10 orders, %.2f ms with %zu orders\n", costFew * 1000,
              costMany * 1000, orders.size() + static_cast<std::size_t>(seeded));
  std::printf("  books        %d orders paid, %zu payments accepted; %d orders paid twice, %d paid "
              "without an accepted answer, %d balances off, %d unexpected answers\n",
              paidOrders, accepted.size(), paidTwice, paidUnseen, balancesOff, unexpected);
  const bool exact = paidTwice == 0 && paidUnseen == 0 && balancesOff == 0 && unexpected == 0 &&
                     paidOrders == static_cast<int>(accepted.size());
  std::printf("  %s\n", exact ? "the books are exact" : "THE BOOKS ARE NOT EXACT");
  server.stop();
  std::filesystem::remove_all(dir);
  curl_global_cleanup();
  return exact ? 0 : 1;
}
