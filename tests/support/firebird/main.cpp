// gtest main for binaries that talk to the test Firebird server: the server is stopped and its
// private root removed when the tests end.
#include <gtest/gtest.h>

#include <clocale>

#include "FirebirdServer.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::setlocale(LC_ALL, "C");
  ::testing::AddGlobalTestEnvironment(new tarvo::test::FirebirdEnvironment);
  return RUN_ALL_TESTS();
}
