#pragma once
// A fresh directory for a program to start in (it reads MRLXDEV.INI from its current
// directory), removed with everything in it at the end.

#include <filesystem>
#include <string>

#include "non_copyable.h"

namespace marlix::bench {

class ScratchDir : test::NonCopyable {
 public:
  ScratchDir();
  ~ScratchDir();

  const std::filesystem::path& Path() const { return path_; }
  /** Writes a file of the directory; returns its path. */
  std::string Write(const std::string& name, const std::string& text) const;
  /** A configuration of the port at 8N1 and the baud rate; more lines follow as given. */
  void WriteIni(const std::string& port, unsigned baud, const std::string& more = {}) const;

 private:
  std::filesystem::path path_;
};

}  // namespace marlix::bench
