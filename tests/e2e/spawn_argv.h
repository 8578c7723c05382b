#pragma once
// The argument vector that posix_spawn takes, for the programs the end-to-end tests start.

#include <string>
#include <vector>

#include "non_copyable.h"

namespace marlix::test {

/** The program's path, then the arguments, then a null pointer. The pointers point into the
    strings held here, so the vector is valid while this lives. */
class SpawnArgv : NonCopyable {
 public:
  SpawnArgv(const std::string& program, const std::vector<std::string>& args) : text_{program} {
    text_.insert(text_.end(), args.begin(), args.end());
    for (std::string& a : text_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
  }

  char* const* Get() const { return argv_.data(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> argv_;
};

}  // namespace marlix::test
