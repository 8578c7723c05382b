#pragma once
// Named table cases: every row of a parameterised table carries the name that the test's own
// name ends with, so a case lists and fails as Suite/Test.Does/CaseName, never as a byte dump.
//
//   struct ReadCase : NamedCase { int bytes; };
//   INSTANTIATE_TEST_SUITE_P(Reader, ReadTable, ::testing::Values(ReadCase{"Empty", 0}), CaseName());

#include <concepts>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace marlix::test {

/** The base of a table's row. The name is letters, digits and '_' only (GoogleTest's rule for a
    case name) and unique within its table; it is not owned, so give a string literal. */
struct NamedCase {
  const char* name;
};

/** Prints a row as its name. A template, so that it is a better match for a derived row than
    GoogleTest's own catch-all printer; found by argument-dependent lookup through the base. */
template <std::derived_from<NamedCase> Case>
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

/** The fourth argument of INSTANTIATE_TEST_SUITE_P for a table of named rows. */
struct CaseName {
  template <std::derived_from<NamedCase> Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

/** A named value, for tables whose rows are a single value (a flag, a signal, a setting). */
template <class T>
struct Named : NamedCase {
  T value;
};

}  // namespace marlix::test
