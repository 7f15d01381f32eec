/*
 * Checks the crash catcher by really crashing and then reading what was left on disk. Each crash
 * runs in a forked child, since an uncaught exception ends its process; the parent waits, looks at
 * the ending signal and reads the record from the appCrash folder both processes share. The
 * remaining tests stay in the test process and call the catcher's saving and JSON conversion
 * methods directly. Record names and dates follow the test clock, and the application name and
 * version come from the bundle written in SetUp, so the expected values are fixed.
 */
#include "app/device/crash_catcher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/value.h"
#include "tests/support/orin_test.h"

namespace {

enum class CrashSite { MainThread, WorkerThread, UnnamedThread };

// Throws without anyone to catch it. The indirection keeps the compiler
// from seeing the throw inside the noexcept caller.
void (*volatile gThrower)() = [] { throw std::runtime_error("余额不足 boom"); };

constexpr const char* kCrashWorkerName = "读卡器工作线程";

// Ends the process by an exception nobody catches, on the thread the site asks for. It is meant
// for the forked child; called in the test process it would take the whole test run down.
void crashUncaught(CrashSite site) {
  if (site == CrashSite::MainThread) {
    // An exception that tries to leave a noexcept function calls std::terminate at once. Without
    // that barrier it would travel up the stack into the test framework, which may catch it and
    // report an ordinary failure.
    [] () noexcept { gThrower(); }();
  } else if (site == CrashSite::WorkerThread) {
    // A worker of the platform, named as the reader stacks name theirs.
    platform::Thread worker(kCrashWorkerName);
    worker.start();
    worker.performAndWait([] { gThrower(); });
  } else {
    // An exception leaving the function of a std::thread also calls std::terminate. The join holds
    // the caller here until that happens; destroying a joinable thread would itself terminate and
    // blur which crash was recorded.
    std::thread([] { gThrower(); }).join();
  }
}

// The thread name each site's record carries.
std::string crashThreadName(CrashSite site) {
  switch (site) {
    case CrashSite::MainThread: return "main";
    case CrashSite::WorkerThread: return kCrashWorkerName;
    case CrashSite::UnnamedThread: break;
  }
  return "thread";
}

class CrashCatcherTest : public OrinTest {
 protected:
  void SetUp() override {
    // A bundle whose Info names the application.
    bundle = platform::pathJoin(env.dataRoot(), "bundle");
    platform::createDirectories(bundle);
    // The name and version written here are the values the records must show as APP_NAME and
    // APP_VERSION.
    ASSERT_TRUE(platform::writeFileAtomically(platform::pathJoin(bundle, "Info.plist"), R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleDisplayName</key><string>奥林付</string>
<key>CFBundleVersion</key><string>2.3.1</string>
</dict></plist>)"));
    platform::Bundle::setMainBundleRoot(bundle);
  }

  std::string folder() const { return platform::pathJoin(platform::libraryDirectory(), "appCrash"); }

  std::vector<std::string> records() const {
    std::vector<std::string> files;
    std::error_code error;
    // With the error code passed in, a missing folder gives an empty loop instead of an exception,
    // so no folder and no records look the same to the caller.
    for (const auto& entry : std::filesystem::directory_iterator(folder(), error)) {
      files.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified. The names begin with year, month, day and time, so sorting
    // them as text also puts them in order of time.
    std::sort(files.begin(), files.end());
    return files;
  }

  // Runs a process of its own that installs the catcher and crashes;
  // answers how it ended.
  int crashInChild(CrashSite site) {
    // Output still buffered here would be copied into the child and could be printed twice.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      // Hides the message the runtime prints when it terminates, in the child alone; the parent
      // keeps its own stderr.
      int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) dup2(devnull, STDERR_FILENO);
      // Installed after the fork, so the handler under test is set in the child and the parent's
      // own termination handling stays as it was.
      NVCatchException::sharedNVCatchException();
      crashUncaught(site);
      // Leaves without running exit handlers or static destructors copied from the parent. Status
      // 0 is a normal exit, so a crash that failed to happen shows up in the caller's WIFSIGNALED
      // check.
      _exit(0);  // not reached
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  std::string bundle;
};

class CrashRecordTest : public CrashCatcherTest, public ::testing::WithParamInterface<CrashSite> {};

TEST_P(CrashRecordTest, AnUncaughtExceptionLeavesOneRecord) {
  // The record is written by the child and read here after it has died, so it must have reached
  // the disk before the abort.
  int status = crashInChild(GetParam());
  ASSERT_TRUE(WIFSIGNALED(status)) << "the process ends as it would without the catcher";
  EXPECT_EQ(WTERMSIG(status), SIGABRT);

  auto files = records();
  ASSERT_EQ(files.size(), 1u);
  // Named after the moment in UTC; the test clock stands at 10:00 in Shanghai.
  EXPECT_EQ(files[0], "2024-05-06 02:00:00 +0000");

  auto text = platform::readFile(platform::pathJoin(folder(), files[0]));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find('\n'), std::string::npos) << "compact JSON";
  auto record = platform::parseJson(*text);
  ASSERT_TRUE(record && record->is_object()) << *text;

  std::set<std::string> keys;
  for (const auto& [key, value] : record->items()) keys.insert(key);
  // Comparing whole sets catches an extra key as well as a missing one.
  EXPECT_EQ(keys, (std::set<std::string>{"APP_NAME", "APP_VERSION", "Exception_DATE",
                                         "Exception_Thread", "Exception_Name", "Exception_Reason",
                                         "Exception_CallStackSymbols"}));
  EXPECT_EQ(platform::stringOf(*record, "APP_NAME"), "奥林付");
  EXPECT_EQ(platform::stringOf(*record, "APP_VERSION"), "2.3.1");
  EXPECT_EQ(platform::stringOf(*record, "Exception_DATE"),
            platform::formatDate(env.now(), "yyyy-MM-dd HH:mm:ss"));
  EXPECT_EQ(platform::stringOf(*record, "Exception_Thread"), crashThreadName(GetParam()));
  // The name is the readable C++ type of the exception, not its mangled form, and the reason is
  // its what() text, with the Chinese characters intact.
  EXPECT_EQ(platform::stringOf(*record, "Exception_Name"), "std::runtime_error");
  EXPECT_EQ(platform::stringOf(*record, "Exception_Reason"), "余额不足 boom");
  const auto& stack = (*record)["Exception_CallStackSymbols"];
  ASSERT_TRUE(stack.is_array());
  ASSERT_FALSE(stack.empty());
  for (const auto& frame : stack) EXPECT_TRUE(frame.is_string());
}

// The function turns each site into the last part of the test's name, as in
// Sites/CrashRecordTest.AnUncaughtExceptionLeavesOneRecord/MainThread. The framework needs these
// names to be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(Sites, CrashRecordTest,
                         ::testing::Values(CrashSite::MainThread, CrashSite::WorkerThread,
                                           CrashSite::UnnamedThread),
                         [](const auto& info) {
                           switch (info.param) {
                             case CrashSite::MainThread: return "MainThread";
                             case CrashSite::WorkerThread: return "WorkerThread";
                             case CrashSite::UnnamedThread: break;
                           }
                           return "UnnamedThread";
                         });

TEST_F(CrashCatcherTest, CrashesInDifferentRunsLeaveSeparateRecords) {
  crashInChild(CrashSite::MainThread);
  // Record names count in whole seconds, so the clock must move for the second crash to get its
  // own name: 02:00:00 plus 61 seconds gives 02:01:01.
  env.advance(61);
  crashInChild(CrashSite::WorkerThread);
  EXPECT_EQ(records(), (std::vector<std::string>{"2024-05-06 02:00:00 +0000",
                                                 "2024-05-06 02:01:01 +0000"}));

  // Starting again reads nothing and deletes nothing.
  NVCatchException::sharedNVCatchException();
  EXPECT_EQ(records().size(), 2u);
}

TEST_F(CrashCatcherTest, StartingCreatesTheMissingFolder) {
  ASSERT_FALSE(platform::isDirectory(folder()));
  auto catcher = NVCatchException::sharedNVCatchException();
  EXPECT_TRUE(platform::isDirectory(folder()));
  EXPECT_EQ(NVCatchException::sharedNVCatchException(), catcher);
  // The folder path carries a trailing slash, so a file name can be appended to it directly.
  EXPECT_EQ(catcher->folderPath(), folder() + "/");
  EXPECT_EQ(catcher->filePath(), folder() + "/2024-05-06 02:00:00 +0000");
}

TEST_F(CrashCatcherTest, WithoutAFolderNothingIsWrittenAndTheHandlerStillFinishes) {
  // A file where the folder should be.
  ASSERT_TRUE(platform::writeFileAtomically(folder(), "in the way"));
  auto catcher = NVCatchException::sharedNVCatchException();
  EXPECT_FALSE(catcher->folderPath());
  EXPECT_FALSE(catcher->filePath());

  // Called directly, with no real crash, so the test can go on and ask isDone. The fields are
  // exception name, reason, stack and thread name.
  NVCatchException::recordUncaught({"std::logic_error", "lost", {}, "main"});
  EXPECT_TRUE(NVCatchException::isDone());
  EXPECT_EQ(*platform::readFile(folder()), "in the way");
}

TEST_F(CrashCatcherTest, AReasonThatIsNotUtf8StillLeavesARecord) {
  auto catcher = NVCatchException::sharedNVCatchException();
  // A lone 0xFF byte cannot occur in UTF-8, and JSON text must be valid Unicode. The byte is
  // replaced by U+FFFD while the text around it stays, so one bad byte does not cost the record.
  catcher->saveExceptionJson({"std::runtime_error", "bad \xff byte", {"0 main"}, "main"});
  env.runUntilIdle();

  auto files = records();
  ASSERT_EQ(files.size(), 1u);
  auto record = NVCatchException::json2Dic(*platform::readFile(platform::pathJoin(folder(), files[0])));
  ASSERT_TRUE(record);
  EXPECT_EQ(platform::stringOf(*record, "Exception_Reason"), "bad \uFFFD byte");
  EXPECT_EQ(platform::stringOf(*record, "Exception_Name"), "std::runtime_error");
}

TEST_F(CrashCatcherTest, ThePlainTextRecordListsTheSameValues) {
  auto catcher = NVCatchException::sharedNVCatchException();
  catcher->saveException({"std::out_of_range", "索引越界", {"0 orin", "1 start"}, "main"});
  env.runUntilIdle();

  // The plain text form takes the same moment as its name but adds .txt, which keeps it apart from
  // the JSON record of that second.
  ASSERT_EQ(records(), (std::vector<std::string>{"2024-05-06 02:00:00 +0000.txt"}));
  EXPECT_EQ(*platform::readFile(platform::pathJoin(folder(), records()[0])),
            std::string("APP_NAME: 奥林付\n"
                        "APP_VERSION: 2.3.1\n") +
            "Exception_DATE: " + platform::formatDate(env.now(), "yyyy-MM-dd HH:mm:ss") + "\n"
            "Exception_Thread: main\n"
            "Exception_Name: std::out_of_range\n"
            "Exception_Reason: 索引越界\n"
            "Exception_CallStackSymbols:\n"
            "0 orin\n"
            "1 start\n");
}

TEST_F(CrashCatcherTest, Json2DicReadsARecordBackAndRefusesOtherTexts) {
  auto record = NVCatchException::json2Dic(
      R"({"Exception_Name":"std::bad_alloc","Exception_CallStackSymbols":["0 main"]})");
  ASSERT_TRUE(record);
  EXPECT_EQ(platform::stringOf(*record, "Exception_Name"), "std::bad_alloc");
  EXPECT_EQ((*record)["Exception_CallStackSymbols"], platform::Value::array({"0 main"}));

  // An array and a quoted string are valid JSON, yet they are refused along with the broken texts:
  // a record has to be an object at its root.
  for (const char* text : {"", "not json", "[1,2]", "\"text\"", R"({"cut":)"}) {
    EXPECT_FALSE(NVCatchException::json2Dic(text)) << text;
  }
}

TEST_F(CrashCatcherTest, Dic2JsonIsCompactAndRefusesWhatJsonCannotHold) {
  platform::Value record = platform::Value::object();
  record["Exception_Name"] = "std::bad_alloc";
  record["Exception_CallStackSymbols"] = platform::Value::array({"0 main", "1 start"});
  // The keys come out in the order they were put in; sorted by name, Exception_CallStackSymbols
  // would come first.
  EXPECT_EQ(NVCatchException::dic2Json(record),
            R"({"Exception_Name":"std::bad_alloc","Exception_CallStackSymbols":["0 main","1 start"]})");

  // Here the bad bytes make the whole conversion answer nothing, whereas saveExceptionJson still
  // leaves a record for such a reason.
  record["Exception_Reason"] = std::string("\xff\xfe");
  EXPECT_FALSE(NVCatchException::dic2Json(record));
}

}  // namespace
