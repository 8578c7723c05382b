#include "user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace marlix {

const char* FileKindText(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "a file of unknown kind";
}

const char* NotRegularKind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
  return FileKindText(st.st_mode);
}

std::string TUserFile::Reason() const {
  if (NotRegular) return std::string(NotRegular) + ", not a regular file";
  return Error != 0 ? std::strerror(Error) : std::string();
}

TUserFile OpenRegularFile(const std::string& path, int flags, mode_t mode) {
  TUserFile file;
  if ((file.NotRegular = NotRegularKind(path))) return file;
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    file.Error = errno;
    // A FIFO put in the name's place since it was looked at: with no reader, an open for
    // writing says ENXIO, which would only puzzle.
    if ((file.NotRegular = NotRegularKind(path))) file.Error = 0;
    return file;
  }
  UniqueFd owned(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    file.Error = errno;
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    file.NotRegular = FileKindText(st.st_mode);
    return file;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    file.Error = errno;
    return file;
  }
  file.Fd = std::move(owned);
  return file;
}

int ReadToEnd(int fd, std::string* text) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    text->append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace marlix
