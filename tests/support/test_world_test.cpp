// The world every test runs in (tests/support/hermetic_run): its own HOME, XDG folders, TMPDIR
// and working folder, fresh and distinct, none of them the user's home.

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace marlix::test {
namespace {

namespace fs = std::filesystem;

// Checks the environment this process was started with: the folders named there lie below one
// root, are shared by no two variables, differ from the home in the password database, have mode
// 0700 and are empty. Env turns an unset variable into an empty string, so a missing one fails the
// prefix check instead of building a string from a null pointer.
std::string Env(const char* name) {
  const char* value = ::getenv(name);
  return value ? value : "";
}

TEST(TestWorld, EveryFolderIsFreshItsOwnAndNotTheUsersHome) {
  const std::string root = Env("MARLIX_TEST_ROOT");
  ASSERT_FALSE(root.empty()) << "the test was not started through tests/support/hermetic_run";
  // Taken from the password database because HOME is itself one of the variables under test.
  const passwd* user = ::getpwuid(::getuid());
  const std::string realHome = user && user->pw_dir ? user->pw_dir : "";

  std::set<std::string> seen;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                           "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    SCOPED_TRACE(name);
    const std::string dir = Env(name);
    // The added slash keeps a sibling such as /tmp/ab from passing for a folder below /tmp/a.
    ASSERT_TRUE(dir.starts_with(root + "/")) << dir;
    EXPECT_NE(dir, realHome);
    EXPECT_TRUE(seen.insert(dir).second) << "shared with another variable: " << dir;
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0) << dir;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "a runtime folder must be the user's alone";
    EXPECT_TRUE(fs::is_empty(dir)) << dir << " was not fresh";
  }
  EXPECT_EQ(fs::current_path().parent_path().string(), root) << "the working folder is the test's own";
  EXPECT_EQ(fs::temp_directory_path().string(), Env("TMPDIR"));
}

}  // namespace
}  // namespace marlix::test
