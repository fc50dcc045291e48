/*
 * Gives VAST loader tests a result alias and a helper that reads a named fixture file's raw bytes.
 */
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/Data.h"
#include "tolvere/vast/VASTLoader.h"

namespace vasttest {

using Outcome = platform::Result<tolvere::VASTLoader::Loaded, tolvere::VASTLoader::Error>;

// The bytes of tests/fixtures/vast/<name>.
inline platform::Data fixture(const std::string& name) {
  std::ifstream file(std::string(TOLVERE_FIXTURES_DIR) + "/vast/" + name, std::ios::binary);
  // A failure is recorded with the file name, but the test keeps running and gets empty Data from
  // the unopened stream.
  EXPECT_TRUE(file) << name;
  return platform::Data(std::istreambuf_iterator<char>(file), {});
}

}  // namespace vasttest
