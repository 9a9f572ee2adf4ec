// Test main shared by every test program: installs the private environment
// before any test runs and removes it afterwards.

#include <gtest/gtest.h>

#include "tests/support/TestEnv.h"

namespace TestEnv {
void RemoveRoot();
}

int main(int argc, char** argv) {
  TestEnv::Install();
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  TestEnv::RemoveRoot();
  return rc;
}
