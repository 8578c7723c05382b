/*
 * Keeps a uniquely named temporary directory and writes a program's input files into it.
 */
#include "scratch_dir.h"

#include <stdlib.h>

#include <fstream>

namespace marlix::bench {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "marlix-bench-XXXXXX").string();
  // mkdtemp fills in the X's in place; if it fails, path_ stays empty and the destructor removes
  // nothing.
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& name, const std::string& text) const {
  const std::filesystem::path file = path_ / name;
  // The temporary stream closes at the end of this statement, before the path is returned.
  std::ofstream(file, std::ios::binary) << text;
  return file.string();
}

void ScratchDir::WriteIni(const std::string& port, unsigned baud, const std::string& more) const {
  Write("MRLXDEV.INI", "CommPort=" + port + "\nBaudRate=" + std::to_string(baud) +
                           "\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n" + more);
}

}  // namespace marlix::bench
