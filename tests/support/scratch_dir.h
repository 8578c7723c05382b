#pragma once
// A fresh directory under the system's temporary one, removed with everything in it at the end.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "non_copyable.h"

namespace marlix::test {

class ScratchDir : NonCopyable {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "marlix-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

  /** Empty when the directory could not be made. */
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace marlix::test
