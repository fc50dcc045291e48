#pragma once

#include <ostream>
#include <string>

namespace testsupport {

// Rows of a test table print as their name (or label): in test names and failure messages, in
// place of the byte dump GoogleTest gives a type it cannot print. A test file brings it in with
// `using testsupport::PrintTo;` in the rows' namespace.
template <class Row>
  requires requires(const Row& row) { std::string(row.name); }
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

template <class Row>
  requires requires(const Row& row) { std::string(row.label); }
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.label;
}

}  // namespace testsupport
