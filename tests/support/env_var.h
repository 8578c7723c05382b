#pragma once
// An environment variable set (or unset) for the lifetime of a test's object, then put back.

#include <stdlib.h>

#include <optional>
#include <string>

#include "non_copyable.h"

namespace marlix::test {

class EnvVar : NonCopyable {
 public:
  /** value nullptr unsets the variable. */
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace marlix::test
