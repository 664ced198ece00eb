#pragma once

#include <concepts>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace torvelin::testing {

// Names a parameterised test's rows after their `name` field.
struct RowName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};

// Rows live in each test file's unnamed namespace, which this reopens, so that
// failure messages print a row by its name instead of its bytes.
namespace {
template <class Row>
  requires requires(const Row& row) {
    { row.name } -> std::convertible_to<const char*>;
  }
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}
}  // namespace

}  // namespace torvelin::testing
