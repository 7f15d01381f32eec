/*
 * Redirects the process's real standard error to a file in the documents directory and reads the
 * file back. Output through stdio, the log and the bare descriptor must all land there, after what
 * the file already held. A redirect that fails must leave the descriptor as it was. As the
 * descriptor belongs to the whole process, the fixture saves and restores it around each test.
 */
#include "platform/foundation/standard_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/foundation/log_file.h"
#include "platform/foundation/paths.h"
#include "tests/support/orin_test.h"

namespace platform {
namespace {

// Device and inode together tell whether a descriptor still refers to the same open file, which
// its number alone can't show.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(int fd) {
  struct stat s {};
  EXPECT_EQ(::fstat(fd, &s), 0);
  return {s.st_dev, s.st_ino};
}

// The runner's standard error is kept aside and put back after each test.
class StandardErrorTest : public OrinTest {
 protected:
  void SetUp() override {
    // Empties the stdio buffer while the descriptor still leads to the runner's output.
    std::fflush(stderr);
    saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
  }
  void TearDown() override {
    // Flushed before the descriptor is switched back, or text left by the test would end up in the
    // runner's output.
    std::fflush(stderr);
    ASSERT_GE(::dup2(saved, STDERR_FILENO), 0);
    ::close(saved);
  }
  std::string consoleLog() const { return pathJoin(documentsDirectory(), "console.log"); }

  int saved = -1;
};

TEST_F(StandardErrorTest, LaterLinesAreAppendedToTheFileInDocuments) {
  ASSERT_TRUE(writeFileAtomically(consoleLog(), "an earlier run\n"));

  ASSERT_TRUE(redirectStandardErrorToDocuments("console.log"));
  std::fputs("a line to standard error\n", stderr);
  logLine("a line of the log");
  // Another writer of the file in between: appending never overwrites it.
  {
    std::FILE* other = std::fopen(consoleLog().c_str(), "a");
    ASSERT_NE(other, nullptr);
    std::fputs("another writer\n", other);
    std::fclose(other);
  }
  const char raw[] = "straight to the descriptor\n";
  // Goes past the stdio buffer, which shows that the descriptor itself was redirected and not just
  // the stream. The terminating zero is left out.
  ASSERT_EQ(::write(STDERR_FILENO, raw, sizeof raw - 1), static_cast<ssize_t>(sizeof raw - 1));
  std::fflush(stderr);

  EXPECT_EQ(readFile(consoleLog()).value_or("(no file)"),
            "an earlier run\n"
            "a line to standard error\n"
            "a line of the log\n"
            "another writer\n"
            "straight to the descriptor\n");
}

TEST_F(StandardErrorTest, TheFileIsMadeWhenMissing) {
  ASSERT_FALSE(fileExists(consoleLog()));
  ASSERT_TRUE(redirectStandardErrorToDocuments("console.log"));
  std::fputs("first\n", stderr);
  std::fflush(stderr);
  EXPECT_EQ(readFile(consoleLog()).value_or("(no file)"), "first\n");
}

TEST_F(StandardErrorTest, StandardErrorStaysWhenTheFileCannotBeOpened) {
  const FileIdentity before = identityOf(STDERR_FILENO);
  ASSERT_TRUE(createDirectories(consoleLog()));  // a directory where the file would be
  EXPECT_FALSE(redirectStandardErrorToDocuments("console.log"));
  EXPECT_FALSE(redirectStandardErrorToDocuments(""));
  // A name that leads out of the documents directory is refused, and the next check makes sure no
  // file was made in the data root.
  EXPECT_FALSE(redirectStandardErrorToDocuments("../console.log"));
  EXPECT_FALSE(fileExists(pathJoin(dataRoot(), "console.log")));
  EXPECT_EQ(identityOf(STDERR_FILENO), before);
}

}  // namespace
}  // namespace platform
