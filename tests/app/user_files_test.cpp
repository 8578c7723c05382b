// Every file the user names (a session log, a configuration, an object file, the configuration
// saved into) is refused at once by its kind when it is a FIFO, a device, a socket or a
// directory: a FIFO that nobody reads or writes never holds the program up.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "ini_table.h"
#include "line_defaults.h"
#include "named_case.h"
#include "object_file.h"
#include "recording_desktop.h"
#include "scratch_dir.h"
#include "session_log.h"
#include "tty_device.h"

namespace marlix {
namespace {

namespace fs = std::filesystem;

enum class Kind { kFifo, kDirectory, kSocket, kCharacterDevice };

struct KindCase : test::NamedCase {
  Kind kind;
  const char* word;  // what the refusal calls it
};

// Makes a file of the kind in dir; its path, or empty when it cannot be made here.
std::string Make(Kind kind, const test::ScratchDir& dir, UniqueFd* keep) {
  const std::string path = (dir / "named").string();
  switch (kind) {
    case Kind::kFifo:
      return ::mkfifo(path.c_str(), 0666) == 0 ? path : std::string();
    case Kind::kDirectory:
      return fs::create_directory(path) ? path : std::string();
    case Kind::kSocket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.size() >= sizeof address.sun_path) return {};
      std::strcpy(address.sun_path, path.c_str());
      keep->Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      if (!keep->Valid() || ::bind(keep->Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          ::listen(keep->Get(), 1) != 0)
        return {};
      return path;
    }
    case Kind::kCharacterDevice:
      return "/dev/null";
  }
  return {};
}

// Each user of a named file, and what it says when it refuses one.
struct User {
  const char* name;
  std::function<std::string(const std::string& path)> refusal;  // empty when it took the file
};

const User kUsers[] = {
    {"SessionLog",
     [](const std::string& path) {
       TSessionLog log;
       const TSessionLog::TOpened opened = log.Open(path, TLogForm::Raw);
       return opened.Ok ? std::string() : opened.Reason;
     }},
    {"Configuration", [](const std::string& path) { return TIniTable(path).OpenError(); }},
    {"ObjectFile", [](const std::string& path) { return OpenObjectFile(path, "r").reason; }},
    {"ObjectFileToWrite", [](const std::string& path) { return OpenObjectFile(path, "r+").reason; }},
    {"SavedDefaults",
     [](const std::string& path) {
       std::string detail;
       return SaveLineDefaults(path, TPortRequest{"SIM", {9600, 8, 0, 0}}, &detail) ? std::string() : detail;
     }},
};

class NamedFileKinds : public ::testing::TestWithParam<KindCase> {
 protected:
  test::RecordingDesktop desktop;
};

TEST_P(NamedFileKinds, AreRefusedAtOnceByWhatTheyAre) {
  for (const User& user : kUsers) {
    SCOPED_TRACE(user.name);
    test::ScratchDir dir;
    UniqueFd keep;
    const std::string path = Make(GetParam().kind, dir, &keep);
    if (path.empty()) GTEST_SKIP() << "cannot make " << GetParam().word << " here";
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // Nobody has the FIFO's other end: an open that waited for one would never return.
    const std::string refusal = user.refusal(path);
    EXPECT_NE(refusal.find(GetParam().word), std::string::npos) << refusal;
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file is left where it was, as it was";
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
  }
}

INSTANTIATE_TEST_SUITE_P(UserFiles, NamedFileKinds,
                         ::testing::Values(KindCase{"Fifo", Kind::kFifo, "FIFO"},
                                           KindCase{"Directory", Kind::kDirectory, "directory"},
                                           KindCase{"Socket", Kind::kSocket, "socket"},
                                           KindCase{"CharacterDevice", Kind::kCharacterDevice, "character device"}),
                         test::CaseName());

}  // namespace
}  // namespace marlix
