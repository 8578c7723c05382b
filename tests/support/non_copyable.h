#pragma once
// The private base of a test or benchmark helper that owns something (a process, a directory, a
// device slot, the program's saved state) and so is neither copied nor moved.

namespace marlix::test {

class NonCopyable {
 protected:
  NonCopyable() = default;
  ~NonCopyable() = default;

 public:
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;
};

}  // namespace marlix::test
