#pragma once
// The whole of a file as bytes, for tests that check what was written.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace marlix::test {

/** Every byte of the file at path; empty when it cannot be read (a file that is not there). */
inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace marlix::test
