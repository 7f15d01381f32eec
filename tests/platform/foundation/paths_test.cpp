/*
 * Checks the data root with its standard directories, the joining of paths, and writing, reading
 * and removing files. The fixture gives a test its data root through env, and the directory
 * functions follow the root set last. The writes are atomic: a reader finds the old contents or
 * the new, and the directory listings taken after the writes show that no temporary file stays
 * behind, whether they succeeded or failed.
 */
#include "platform/foundation/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/orin_test.h"

namespace platform {
namespace {

class PathsTest : public OrinTest {
 protected:
  // Gives bare names in the order of the file system, which is unspecified: a test that expects
  // more than one entry sorts the result first.
  std::vector<std::string> entriesOf(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }
};

TEST_F(PathsTest, DataRootHoldsTheStandardDirectories) {
  EXPECT_EQ(dataRoot(), env.dataRoot());
  EXPECT_EQ(documentsDirectory(), env.dataRoot() + "/Documents");
  EXPECT_EQ(libraryDirectory(), env.dataRoot() + "/Library");
  EXPECT_EQ(cachesDirectory(), env.dataRoot() + "/Library/Caches");
  EXPECT_EQ(temporaryDirectory(), env.dataRoot() + "/tmp");
  for (const auto& dir :
       {documentsDirectory(), libraryDirectory(), cachesDirectory(), temporaryDirectory()}) {
    EXPECT_TRUE(isDirectory(dir)) << dir;
  }
}

TEST_F(PathsTest, SettingTheRootCreatesTheDirectories) {
  const std::string other = pathJoin(env.dataRoot(), "other/root");
  setDataRoot(other);
  EXPECT_EQ(dataRoot(), other);
  EXPECT_TRUE(isDirectory(other + "/Documents"));
  EXPECT_TRUE(isDirectory(other + "/Library/Caches"));
  EXPECT_TRUE(isDirectory(other + "/tmp"));
}

TEST(PathJoinTest, JoinsWithOneSlash) {
  struct Case {
    const char* a;
    const char* b;
    const char* joined;
  };
  // Slashes on both sides of the seam shrink to one, so "a//" and "//b" give a/b, while a leading
  // root slash stays. An empty side adds no slash: joining "a" with "" gives a, not a/.
  const Case cases[] = {
      {"a", "b", "a/b"},  {"a/", "b", "a/b"},
      {"a", "/b", "a/b"}, {"a//", "//b", "a/b"},
      {"", "b", "b"},     {"a", "", "a"},
      {"/", "b", "/b"},   {"/x/y", "z/w.txt", "/x/y/z/w.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pathJoin(c.a, c.b), c.joined) << c.a << " + " << c.b;
  }
}

TEST_F(PathsTest, WriteReadAndReplaceAFile) {
  const std::string path = pathJoin(documentsDirectory(), "note.txt");
  EXPECT_FALSE(fileExists(path));
  EXPECT_FALSE(readFile(path).has_value());

  // Nine bytes: six for the two characters, then NUL, 0xff and a newline. The length is given
  // because the text would otherwise end at the NUL; the case shows that contents pass through as
  // plain bytes.
  const std::string binary("中文\0\xff\n", 9);
  ASSERT_TRUE(writeFileAtomically(path, binary));
  EXPECT_TRUE(fileExists(path));
  EXPECT_FALSE(isDirectory(path));
  EXPECT_EQ(readFile(path), binary);

  ASSERT_TRUE(writeFileAtomically(path, "second"));
  EXPECT_EQ(readFile(path), "second");
  // An empty file reads as an empty string, whereas an absent one gives no value.
  ASSERT_TRUE(writeFileAtomically(path, ""));
  EXPECT_EQ(readFile(path), "");
  // Nothing but the file itself is left beside it.
  EXPECT_EQ(entriesOf(documentsDirectory()), std::vector<std::string>{"note.txt"});
}

TEST_F(PathsTest, FailedWritesLeaveNoTemporaryFiles) {
  // The parent does not exist.
  EXPECT_FALSE(writeFileAtomically(pathJoin(documentsDirectory(), "missing/x.txt"), "x"));
  // The target is a directory.
  const std::string dir = pathJoin(documentsDirectory(), "dir");
  ASSERT_TRUE(createDirectories(dir));
  EXPECT_FALSE(writeFileAtomically(dir, "x"));
  EXPECT_TRUE(isDirectory(dir));
  EXPECT_EQ(entriesOf(documentsDirectory()), std::vector<std::string>{"dir"});
  EXPECT_FALSE(readFile(dir).has_value());
}

// A new file never takes the place of anything that has its path: a file,
// a directory, a dangling link; it is written whole where nothing is, and
// nothing is left beside it either way.
TEST_F(PathsTest, ANewFileIsWrittenOnlyWhereNothingIs) {
  const std::string dir = documentsDirectory();
  const std::string file = pathJoin(dir, "kept.txt");
  ASSERT_TRUE(writeFileAtomically(file, "kept"));
  ASSERT_TRUE(createDirectories(pathJoin(dir, "folder")));
  std::filesystem::create_symlink(pathJoin(dir, "nowhere"), pathJoin(dir, "dangling"));
  struct Case {
    const char* name;
    NewFile expected;
  } cases[] = {
      {"kept.txt", NewFile::Exists},
      {"folder", NewFile::Exists},
      {"dangling", NewFile::Exists},
      {"new.txt", NewFile::Written},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(writeNewFileAtomically(pathJoin(dir, c.name), "new"), c.expected);
  }
  EXPECT_EQ(readFile(file), "kept");
  EXPECT_TRUE(isDirectory(pathJoin(dir, "folder")));
  EXPECT_FALSE(fileExists(pathJoin(dir, "nowhere"))) << "a link is not followed";
  EXPECT_EQ(readFile(pathJoin(dir, "new.txt")), "new");
  // Failed is kept apart from Exists: nothing stands at this path, but without its parent
  // directory no file can be made there.
  EXPECT_EQ(writeNewFileAtomically(pathJoin(dir, "missing/x.txt"), "x"), NewFile::Failed);
  auto left = entriesOf(dir);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"dangling", "folder", "kept.txt", "new.txt"}));
}

TEST_F(PathsTest, ReadersNeverSeeAPartialWrite) {
  const std::string path = pathJoin(cachesDirectory(), "shared.bin");
  // A write fills the file with one letter, so a mix of two writes shows as a byte unlike the
  // first, and a cut one as a wrong size.
  constexpr std::size_t kSize = 64 * 1024;
  // Written before the threads start, so that the reader's first read finds a file.
  ASSERT_TRUE(writeFileAtomically(path, std::string(kSize, 'a')));

  std::atomic<bool> done{false};
  std::vector<std::thread> writers;
  for (char c : {'b', 'c', 'd'}) {
    // c is captured by value, as the loop variable may be gone by the time the thread reads it.
    writers.emplace_back([&, c] {
      for (int i = 0; i < 10; ++i) EXPECT_TRUE(writeFileAtomically(path, std::string(kSize, c)));
    });
  }
  std::thread reader([&] {
    while (!done) {
      auto contents = readFile(path);
      // An ASSERT in a lambda returns from the lambda alone: it ends the reader, and the joins
      // below still run.
      ASSERT_TRUE(contents.has_value());
      ASSERT_EQ(contents->size(), kSize);
      ASSERT_EQ(contents->find_first_not_of(contents->front()), std::string::npos);
    }
  });
  for (auto& w : writers) w.join();
  // Set once the writers are joined, so that the reader goes on reading for as long as they write.
  done = true;
  reader.join();
  EXPECT_EQ(entriesOf(cachesDirectory()), std::vector<std::string>{"shared.bin"});
}

TEST_F(PathsTest, CreateAndRemoveItems) {
  const std::string nested = pathJoin(documentsDirectory(), "a/b/c");
  EXPECT_TRUE(createDirectories(nested));
  EXPECT_TRUE(createDirectories(nested));  // already there
  ASSERT_TRUE(writeFileAtomically(pathJoin(nested, "f.txt"), "x"));
  const std::string file = pathJoin(documentsDirectory(), "top.txt");
  ASSERT_TRUE(writeFileAtomically(file, "y"));
  EXPECT_FALSE(createDirectories(file));  // a file stands there

  EXPECT_TRUE(removeItem(file));
  EXPECT_FALSE(fileExists(file));
  // Removes the directory with what is in it; the second removal finds nothing and gives false.
  EXPECT_TRUE(removeItem(pathJoin(documentsDirectory(), "a")));
  EXPECT_FALSE(fileExists(nested));
  EXPECT_FALSE(removeItem(pathJoin(documentsDirectory(), "a")));
}

}  // namespace
}  // namespace platform
