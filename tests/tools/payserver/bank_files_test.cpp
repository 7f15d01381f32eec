// The bank's files as another user of the machine finds them: every file
// the bank makes is its owner's alone (under the usual umask 022 too, an
// outbox that was there already among them), a symbolic link, something
// that is not a file or a file of another user in place of one is refused
// and named, what a link points to left as it was; the key is kept apart
// from the state, so that a copy of the state's folder holds no session
// that works and no code a search of all million codes finds; a state of
// the earlier form opens with its sessions.
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "tests/support/server_clock.h"
#include "tests/tools/child_process.h"
#include "tests/tools/payserver/raw_request_fixture.h"
#include "tests/tools/payserver/secret_search.h"
#include "tests/tools/payserver/state_sql.h"

namespace bank_files {

namespace fs = std::filesystem;
using platform::Value;
using raw_request::build;
using raw_request::kLoginMobile;
using raw_request::Reply;

// The permission bits of the file itself (a link is not followed); -1
// when there is none.
int modeOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return -1;
  return static_cast<int>(status.st_mode & 07777);
}

void writeFile(const std::string& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

class BankFilesTest : public raw_request::RawRequestTest {
 protected:
  void SetUp() override {
    raw_request::RawRequestTest::SetUp();
    server.stop();  // each test starts the bank on files of its own
  }

  // A directory of the test's own for one bank's files.
  std::string freshDirectory(const std::string& name) {
    const std::string dir = env.dataRoot() + "/" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }

  // Starts the bank under umask 022, the usual one, which would leave a
  // file made with the default mode readable by everyone.
  void startUnderUsualUmask() {
    const mode_t before = ::umask(022);
    const bool started = server.start(options);
    ::umask(before);
    ASSERT_TRUE(started) << server.lastError();
  }

  // Runs the bank on the arguments under umask 022 until it ends (it is
  // meant not to start): its exit status and what it wrote.
  static int runRefused(const std::string& arguments, std::string& output) {
    ChildProcess program("umask 022; exec " + PayServerProcess::programPath() + " --pki " +
                         PayServerProcess::pkiDir() + " --port 0 " + arguments);
    const int status = program.finish(10);
    output = program.output;
    return status;
  }

  // The server's private keys, without a state key, in `dir`: a key store
  // of the test's own.
  static void copyPrivateKeys(const std::string& dir) {
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(PayServerProcess::pkiDir()))
      if (entry.is_regular_file() && entry.path().filename() != "state.key")
        fs::copy_file(entry.path(), dir + "/" + entry.path().filename().string());
  }

  // The key the bank keeps its states under by default: with its private
  // keys, apart from the states.
  static std::string defaultKey() { return PayServerProcess::pkiDir() + "/state.key"; }

  // Whether the session's token is taken by an account enquiry.
  std::string enquiryAnswer(const std::string& token) {
    return post(build(withSession("TivoxAcctEnquiry", token, {{"mobileNo", kLoginMobile}, {"acctType", "00"}})))
        .fields["respCode"];
  }

  PayServerProcess::Options options;
};

TEST_F(BankFilesTest, EveryFileTheBankMakesIsItsOwnersAlone) {
  struct Case {
    const char* name;
    std::string stateName;
    // Makes what was there before the bank started, in the directory.
    std::function<void(const std::string& dir)> before;
    std::vector<std::string> alsoMade;  // files beyond the state's own, by name
  };
  const Value jsonState = {{"users", {{{"mobileNo", kLoginMobile}, {"password", raw_request::kPassword}}}},
                           {"nextOrder", 1}};
  const Case cases[] = {
      {"a new state", "payserver.db", [](const std::string&) {}, {}},
      {"a state of the JSON form, readable by all",
       "payserver.json",
       [&](const std::string& dir) { writeFile(dir + "/payserver.json", jsonState.dump(), 0644); },
       {"payserver.json.json-before-sqlite"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = freshDirectory("owner-only");
    const std::string outbox = dir + "/text-messages";
    writeFile(outbox, "an earlier message\n", 0644);
    c.before(dir);
    options.stateFile = dir + "/" + c.stateName;
    options.extraArguments = {"--outbox", outbox};
    startUnderUsualUmask();
    EXPECT_EQ(modeOf(outbox), 0600) << "made owner-only before any code goes in";

    addUser();
    const std::string token = signIn();
    const std::string code = requestCode(token);
    ASSERT_EQ(code.size(), 6u);
    std::vector<std::string> files = {options.stateFile, options.stateFile + "-wal", options.stateFile + "-shm",
                                      defaultKey(), outbox, server.controlSecretFile()};
    for (const auto& name : c.alsoMade) files.push_back(dir + "/" + name);
    for (const auto& file : files) EXPECT_EQ(modeOf(file), 0600) << file;
    const std::string messages = platform::readFile(outbox).value_or("");
    EXPECT_TRUE(messages.starts_with("an earlier message\n")) << "the outbox is kept, appended to";
    EXPECT_NE(messages.find(code), std::string::npos);
    server.stop();
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(modeOf(entry.path().string()), 0600) << entry.path() << " after the bank stopped";
  }
}

// Each file of the bank (the state, its log, its index, the outbox, the
// key, the control secret) with each problem a file can have in place of
// it (a link, something that is not a regular file, a file of another
// user, even empty and open to all), and the key's own (readable by
// others, of another size, not the state's, missing): the bank stops at
// start with one line naming the file and why; a file linked to stays as
// it was, and a missing key is not made anew.
TEST_F(BankFilesTest, EachFileWithAProblemIsRefusedAndNamed) {
  struct File {
    const char* name;
    const char* path;  // in the test's directory
  };
  const File files[] = {{"the state", "bank.db"},         {"its write-ahead log", "bank.db-wal"},
                        {"its index", "bank.db-shm"},     {"the outbox", "text-messages"},
                        {"the key", "keys/bank.key"},     {"the control secret", "control-secret"}};
  const std::string key(32, 'k');
  struct Problem {
    const char* name;
    // Puts the problem at `path`, a file of `good` bytes where one is made.
    std::function<void(const std::string& path, const std::string& victim, const std::string& good)> make;
    std::string said;
    bool otherOwner = false;
  };
  const Problem problems[] = {
      {"a symbolic link", [](const std::string& path, const std::string& victim,
                             const std::string& good) {
         writeFile(victim, good, 0600);
         fs::create_symlink(victim, path);
       },
       "is a symbolic link"},
      {"not a regular file", [](const std::string& path, const std::string&, const std::string&) {
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
       },
       "is not a regular file"},
      {"a file of another user, open to all", [](const std::string& path, const std::string&,
                                                 const std::string& good) {
         writeFile(path, good, 0666);
         ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
       },
       "belongs to another user", true},
  };
  for (const auto& f : files) {
    for (const auto& p : problems) {
      SCOPED_TRACE(std::string(f.name) + ": " + p.name);
      if (p.otherOwner && ::geteuid() != 0) {
        // Only the superuser can give a file to another user.
        std::printf("not tried: %s, %s (the tests do not run as root)\n", f.name, p.name);
        continue;
      }
      const std::string dir = freshDirectory("refused");
      fs::create_directories(dir + "/keys");
      const std::string path = dir + "/" + f.path;
      const std::string good = std::string(f.name) == "the key" ? key : std::string();
      p.make(path, dir + "/victim", good);
      std::string output;
      EXPECT_EQ(runRefused("--state " + dir + "/bank.db --state-key " + dir + "/keys/bank.key --outbox " + dir +
                               "/text-messages --control-secret " + dir + "/control-secret",
                           output),
                2);
      EXPECT_TRUE(output.starts_with("payserver: ")) << output;
      EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
      EXPECT_NE(output.find(path + " " + p.said), std::string::npos) << output;
      if (fs::exists(dir + "/victim")) {
        EXPECT_EQ(platform::readFile(dir + "/victim").value_or(""), good) << "the file linked to is untouched";
        EXPECT_EQ(modeOf(dir + "/victim"), 0600);
        EXPECT_TRUE(fs::is_symlink(path)) << "the link stays a link";
      }
    }
  }

  struct KeyCase {
    const char* name;
    std::function<void(const std::string& dir)> before;
    std::string said;
  };
  const KeyCase keyCases[] = {
      {"a key others may read", [&](const std::string& dir) { writeFile(dir + "/keys/bank.key", key, 0644); },
       "/keys/bank.key may be read or written by others than its owner"},
      {"a key of another size",
       [&](const std::string& dir) { writeFile(dir + "/keys/bank.key", key.substr(16), 0600); },
       "/keys/bank.key is not 32 bytes long"},
      {"a state kept under another key",
       [&](const std::string& dir) {
         writeFile(dir + "/keys/bank.key", key, 0600);
         state_sql::run(dir + "/bank.db", "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                                          "INSERT INTO meta VALUES ('secretKeyCheck', 'of another key');");
       },
       "/bank.db was kept under another secret key"},
      {"a state whose key is missing",
       [&](const std::string& dir) {
         state_sql::run(dir + "/bank.db", "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                                          "INSERT INTO meta VALUES ('secretKeyCheck', 'of its key');");
       },
       "/keys/bank.key is missing, and the state"},
      {"a key beside the state, where earlier versions made it, not named, and another in the store",
       [&](const std::string& dir) {
         writeFile(dir + "/bank.db.key", key, 0600);
         copyPrivateKeys(dir + "/pki");
         writeFile(dir + "/pki/state.key", std::string(32, 'o'), 0600);
       },
       "/bank.db.key lies beside the state"},
  };
  for (const auto& c : keyCases) {
    SCOPED_TRACE(c.name);
    const std::string dir = freshDirectory("refused");
    fs::create_directories(dir + "/keys");
    c.before(dir);
    const bool hadKey = fs::exists(dir + "/keys/bank.key");
    std::string output;
    const bool named = !fs::exists(dir + "/bank.db.key");
    EXPECT_EQ(runRefused("--state " + dir + "/bank.db" +
                             (named ? " --state-key " + dir + "/keys/bank.key" : " --pki " + dir + "/pki"),
                         output),
              2);
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find(dir + c.said), std::string::npos) << output;
    EXPECT_EQ(fs::exists(dir + "/keys/bank.key"), hadKey) << "no key is made in place of a missing one";
    if (!named) {
      EXPECT_EQ(platform::readFile(dir + "/bank.db.key").value_or(""), key) << "the key beside the state stays";
      EXPECT_EQ(platform::readFile(dir + "/pki/state.key").value_or(""), std::string(32, 'o'));
    }
  }
}

// The key store (--pki) and the folder of the state's key as another user
// of the machine finds them: a folder of another user, one others may
// write to (they could take the state's key away) or a link in its place,
// and a private key of another user, one others may read or a link in its
// place, each stop the bank at start with one line naming it; a folder
// others may only read and keys their owner may only read are served.
TEST_F(BankFilesTest, TheKeyStoreAndItsPrivateKeysAreTheOwnersAlone) {
  struct Case {
    const char* name;
    // Makes the problem in a key store of the test's own (`pki`), its
    // state's key kept in `keys`.
    std::function<void(const std::string& pki, const std::string& keys)> make;
    std::string named;  // in the test's directory; empty: the bank serves
    std::string said;
    bool otherOwner = false;
  };
  auto chown = [](const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0) << path; };
  auto chmod = [](const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; };
  const Case cases[] = {
      {"a key store of another user", [&](const std::string& pki, const std::string&) { chown(pki); }, "/pki",
       "belongs to another user", true},
      {"a key store all may write to", [&](const std::string& pki, const std::string&) { chmod(pki, 0777); }, "/pki",
       "may be written by others than its owner (mode 0777"},
      {"a key store its group may write to", [&](const std::string& pki, const std::string&) { chmod(pki, 0775); },
       "/pki", "may be written by others than its owner (mode 0775"},
      {"a link in place of the key store",
       [&](const std::string& pki, const std::string&) {
         fs::rename(pki, pki + "-elsewhere");
         fs::create_symlink(pki + "-elsewhere", pki);
       },
       "/pki", "is a symbolic link"},
      {"the state's key in a folder all may write to",
       [&](const std::string&, const std::string& keys) { chmod(keys, 0777); }, "/keys",
       "may be written by others than its owner (mode 0777"},
      {"the password key of another user",
       [&](const std::string& pki, const std::string&) { chown(pki + "/password.key"); }, "/pki/password.key",
       "belongs to another user", true},
      {"the server's key of another user",
       [&](const std::string& pki, const std::string&) { chown(pki + "/server.key"); }, "/pki/server.key",
       "belongs to another user", true},
      {"the PIN key readable by all", [&](const std::string& pki, const std::string&) { chmod(pki + "/pin.key", 0644); },
       "/pki/pin.key", "may be read or written by others than its owner (mode 0644"},
      {"the card-not-present key readable by its group",
       [&](const std::string& pki, const std::string&) { chmod(pki + "/nocard.key", 0640); }, "/pki/nocard.key",
       "may be read or written by others than its owner (mode 0640"},
      {"the server's key a link to a key of its own",
       [&](const std::string& pki, const std::string&) {
         fs::rename(pki + "/server.key", pki + "/server.key.real");
         fs::create_symlink(pki + "/server.key.real", pki + "/server.key");
       },
       "/pki/server.key", "is a symbolic link"},
      {"keys their owner may only read, in folders others may only read",
       [&](const std::string& pki, const std::string& keys) {
         for (const char* name : {"password.key", "pin.key", "nocard.key", "server.key"}) chmod(pki + "/" + name, 0400);
         chmod(pki, 0755);
         chmod(keys, 0755);
       },
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.otherOwner && ::geteuid() != 0) {
      // Only the superuser can give a file to another user.
      std::printf("not tried: %s (the tests do not run as root)\n", c.name);
      continue;
    }
    const std::string dir = freshDirectory("key-store");
    copyPrivateKeys(dir + "/pki");
    fs::create_directories(dir + "/keys");
    ::chmod((dir + "/pki").c_str(), 0700);
    c.make(dir + "/pki", dir + "/keys");
    const std::string arguments = "--pki " + dir + "/pki --state " + dir + "/bank.db --state-key " + dir + "/keys/bank.key";
    if (c.named.empty()) {
      ChildProcess program("exec " + PayServerProcess::programPath() + " --port 0 " + arguments);
      EXPECT_TRUE(program.waitFor("listening on ", 10)) << program.output;
      continue;
    }
    std::string output;
    EXPECT_EQ(runRefused(arguments, output), 2);
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find(dir + c.named + " " + c.said), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(dir + "/bank.db")) << "nothing is made";
    EXPECT_FALSE(fs::exists(dir + "/keys/bank.key"));
  }
}

// A state an earlier version kept with its key beside it: at the first
// start the key moves to the key store when that holds none (or goes when
// the store holds the same key), and the state's sessions still hold.
TEST_F(BankFilesTest, AKeyAnEarlierVersionLeftBesideTheStateMovesToTheKeyStore) {
  for (const bool storeHasIt : {false, true}) {
    SCOPED_TRACE(storeHasIt ? "the store holds the same key" : "the store holds no key");
    const std::string dir = freshDirectory("moved");
    copyPrivateKeys(dir + "/pki");
    options.stateFile = dir + "/bank.db";
    options.extraArguments = {"--state-key", dir + "/bank.db.key"};
    startUnderUsualUmask();
    addUser();
    const std::string token = signIn();
    server.stop();
    const std::string key = platform::readFile(dir + "/bank.db.key").value_or("");
    ASSERT_EQ(key.size(), 32u);
    if (storeHasIt) writeFile(dir + "/pki/state.key", key, 0600);

    options.extraArguments = {"--pki", dir + "/pki"};
    startUnderUsualUmask();
    EXPECT_FALSE(fs::exists(dir + "/bank.db.key")) << "nothing of the key stays in the state's folder";
    EXPECT_EQ(platform::readFile(dir + "/pki/state.key").value_or(""), key);
    EXPECT_EQ(modeOf(dir + "/pki/state.key"), 0600);
    EXPECT_EQ(enquiryAnswer(token), "0000") << "the state is read under its own key";
    server.stop();
  }
}

// HMAC-SHA256 (RFC 2104) of a fixed beginning and each six-digit code,
// under one key, or SHA-256 without one: a search of all million codes
// against a kept form, as whoever holds a copy of the state could run it.
// The hash states after the key's pads and the beginning are made once
// and copied for each code (the library's low-level hash functions,
// deprecated only in favour of its EVP interface, which would set up
// contexts a million times over).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
class CodeSearch {
 public:
  // A keyed search; `key` empty: plain SHA-256.
  CodeSearch(const std::string& key, const std::string& beginning) : keyed_(!key.empty()) {
    unsigned char block[SHA256_CBLOCK] = {};
    if (key.size() > sizeof block)
      SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), block);
    else
      std::memcpy(block, key.data(), key.size());
    unsigned char pad[SHA256_CBLOCK];
    SHA256_Init(&inner_);
    SHA256_Init(&outer_);
    if (keyed_) {
      for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x36;
      SHA256_Update(&inner_, pad, sizeof pad);
      for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x5c;
      SHA256_Update(&outer_, pad, sizeof pad);
    }
    SHA256_Update(&inner_, beginning.data(), beginning.size());
  }

  std::string digest(const std::string& code) const {
    unsigned char out[SHA256_DIGEST_LENGTH];
    SHA256_CTX work = inner_;
    SHA256_Update(&work, code.data(), code.size());
    SHA256_Final(out, &work);
    if (keyed_) {
      work = outer_;
      SHA256_Update(&work, out, sizeof out);
      SHA256_Final(out, &work);
    }
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
  }

  // The codes whose digest is `kept` (its bytes).
  std::vector<std::string> find(const std::string& kept) const {
    std::vector<std::string> found;
    char code[8];
    for (int n = 0; n < 1000000; ++n) {
      std::snprintf(code, sizeof code, "%06d", n);
      if (digest(code) == kept) found.emplace_back(code);
    }
    return found;
  }

 private:
  bool keyed_;
  SHA256_CTX inner_;
  SHA256_CTX outer_;
};
#pragma GCC diagnostic pop

TEST_F(BankFilesTest, ACopyOfTheStateAloneGivesNoSessionAndNoCode) {
  const std::string dir = freshDirectory("copied");
  options.stateFile = dir + "/payserver.db";
  startUnderUsualUmask();
  addUser();
  const std::string token = signIn();
  const std::string orderId = registerOrder(token, "250");
  const std::string code = requestCode(token);

  // What a backup of the state's folder carries away, taken while the bank
  // runs (its log and index with it) and once it stopped.
  const std::string running = env.dataRoot() + "/carried-away-running";
  fs::remove_all(running);
  fs::copy(dir, running, fs::copy_options::recursive);
  server.stop();
  const std::string copied = env.dataRoot() + "/carried-away";
  fs::remove_all(copied);
  fs::copy(dir, copied, fs::copy_options::recursive);
  const std::string copy = copied + "/payserver.db";
  std::string error;
  std::vector<secret_search::Place> cells = secret_search::stateCells(copy, &error);
  ASSERT_TRUE(error.empty()) << error;
  std::vector<secret_search::Place> places = cells;
  for (const std::string& folder : {running, copied}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string bytes = platform::readFile(entry.path().string()).value_or("");
      places.push_back({entry.path().string(), bytes});
      cells.push_back({entry.path().string(), bytes.size() == 32 ? bytes : std::string()});
    }
  }
  EXPECT_EQ(secret_search::findSecrets(places, {{"the token", {{"text", token}}}, secret_search::textMessageCode(code)}),
            std::vector<std::string>());

  // The code's kept form: a keyed digest, of the code in its context.
  const std::string kept = state_sql::firstText(copy, "SELECT code FROM mobile_codes WHERE appType = 'TivoxAcctPay'");
  const std::string prefix = "hmac-sha256$";
  ASSERT_TRUE(kept.starts_with(prefix)) << kept;
  const auto keptBytes = platform::bytes::hexDecode(kept.substr(prefix.size()));
  ASSERT_TRUE(keptBytes && keptBytes->size() == 32u) << kept;
  const std::string keptDigest(keptBytes->begin(), keptBytes->end());
  const std::string beginning = std::string("text-message code") + '\0' + kLoginMobile + '\0' + "TivoxAcctPay" + '\0';
  const std::string bankKey = platform::readFile(defaultKey()).value_or("");
  ASSERT_EQ(bankKey.size(), 32u);
  for (const auto& place : places) EXPECT_EQ(place.bytes.find(bankKey), std::string::npos) << place.name;
  ASSERT_EQ(CodeSearch(bankKey, beginning).digest(code), keptDigest)
      << "with the bank's key, the search finds the code: it is the search that matters";

  // Every value of the state that could be a key (32 bytes, or their hex),
  // and no key at all: no code of the million matches.
  std::set<std::string> keys = {""};
  for (const auto& cell : cells) {
    if (cell.bytes.size() == 32) keys.insert(cell.bytes);
    if (auto bytes = platform::bytes::hexDecode(cell.bytes); bytes && bytes->size() == 32)
      keys.insert(std::string(bytes->begin(), bytes->end()));
  }
  for (const auto& key : keys) {
    SCOPED_TRACE(key.empty() ? "plain SHA-256" : "a key of the state: " + platform::bytes::hexEncode(key));
    EXPECT_EQ(CodeSearch(key, beginning).find(keptDigest), std::vector<std::string>());
  }
  for (const auto& cell : cells)
    EXPECT_FALSE(cell.bytes.starts_with("pbkdf2-sha256$") && cell.name.starts_with("mobile_codes"))
        << cell.name << ": no salted hash of a code to search either";

  // No value of the copy works as a session; the member's token and code do.
  ASSERT_TRUE(server.start(options)) << server.lastError();
  std::set<std::string> values;
  for (const auto& cell : cells) values.insert(cell.bytes);
  for (const auto& value : values) {
    if (value.find('\0') != std::string::npos) continue;  // not sendable as a token
    EXPECT_NE(enquiryAnswer(value), "0000") << "a value of the state taken as a token: " << value;
  }
  EXPECT_EQ(enquiryAnswer(token), "0000");
  Reply paid = post(build(balancePayment(token, orderId, "250", code)));
  EXPECT_EQ(paid.fields["respCode"], "0000") << paid.body;
}

// A state of the form before: the token in clear, the live code as a
// PBKDF2 hash, no key of its own. It opens; the session goes on, nothing
// is lost; the code is voided (told as expired: it held five minutes
// anyway) and a new one is sent and taken.
TEST_F(BankFilesTest, AStateOfTheFormBeforeOpensWithItsSessions) {
  const std::string dir = freshDirectory("form-before");
  options.stateFile = dir + "/payserver.db";
  fs::create_directories(dir + "-keys");
  const std::string keyFile = dir + "-keys/payserver.key";
  fs::remove(keyFile);
  options.extraArguments = {"--state-key", keyFile};
  startUnderUsualUmask();
  addUser();
  const std::string orderId = registerOrder(signIn(), "300");
  server.stop();
  const std::string clearToken = "5f2c8e1a9b7d4c3e5f2c8e1a9b7d4c3e";
  const auto salt = platform::bytes::randomBytes(16);
  unsigned char hash[32];
  ASSERT_EQ(PKCS5_PBKDF2_HMAC("246810", 6, salt.data(), static_cast<int>(salt.size()), 3000, EVP_sha256(),
                              sizeof hash, hash),
            1);
  const std::string pbkdf2 = "pbkdf2-sha256$3000$" + platform::bytes::hexEncode(salt) + "$" +
                             platform::bytes::hexEncode(platform::bytes::ByteView(hash, sizeof hash));
  const std::string now = std::to_string(env.now());
  state_sql::run(options.stateFile,
         "UPDATE users SET token = '" + clearToken + "';"
         "INSERT OR REPLACE INTO mobile_codes (mobileNo, appType, code, sentAt, expiresAt) VALUES ('" +
             kLoginMobile + "', 'TivoxAcctPay', '" + pbkdf2 + "', " + now + ", " + now + " + 300);"
         "DELETE FROM meta WHERE key = 'secretKeyCheck';");
  fs::remove(keyFile);

  startUnderUsualUmask();
  EXPECT_EQ(enquiryAnswer(clearToken), "0000") << "the session goes on";
  EXPECT_EQ(balance(), 12345);
  EXPECT_EQ(orderStatus(orderId), "created");
  Reply old = post(build(balancePayment(clearToken, orderId, "300", "246810")));
  EXPECT_EQ(old.fields["respCode"], "0056");
  EXPECT_EQ(old.fields["respDesc"], "短信验证码已过期，请重新获取");
  server_clock::moveOn(env, server, 61);
  const std::string code = requestCode(clearToken);
  Reply paid = post(build(balancePayment(clearToken, orderId, "300", code)));
  EXPECT_EQ(paid.fields["respCode"], "0000") << paid.body;
  EXPECT_EQ(balance(), 12345 - 300);
  server.stop();

  EXPECT_EQ(modeOf(keyFile), 0600);
  EXPECT_TRUE(state_sql::firstText(options.stateFile, "SELECT token FROM users").starts_with("hmac-sha256$"));
  for (const auto& place : secret_search::stateFileBytes(options.stateFile)) {
    EXPECT_EQ(place.bytes.find(clearToken), std::string::npos) << place.name;
    EXPECT_EQ(place.bytes.find(pbkdf2), std::string::npos) << place.name;
  }
  ASSERT_TRUE(server.start(options)) << server.lastError();
  EXPECT_EQ(enquiryAnswer(clearToken), "0000") << "the same key at the next start";
}

}  // namespace bank_files
