// The layout of the client's types as this build compiles them. The Windows build talks to a
// Firebird client through these types, and under Wine its test bridge hands them to the Linux
// client unchanged (tests/support/wine-bridge): both builds must compile the same layout.
#include <gtest/gtest.h>
#include <ibase.h>

#include <cstddef>

namespace {

TEST(ClientAbi, TypesHaveTheSameLayoutInTheWindowsAndTheLinuxBuild) {
  struct Case {
    const char* what;
    std::size_t actual;
    std::size_t expected;
  };
  const Case cases[] = {
      {"sizeof(ISC_STATUS)", sizeof(ISC_STATUS), 8},
      {"sizeof(ISC_LONG)", sizeof(ISC_LONG), 4},
      {"sizeof(FB_API_HANDLE)", sizeof(FB_API_HANDLE), 4},
      {"sizeof(ISC_QUAD)", sizeof(ISC_QUAD), 8},
      {"sizeof(XSQLVAR)", sizeof(XSQLVAR), 160},
      {"sizeof(XSQLDA)", sizeof(XSQLDA), 184},
      {"offsetof(XSQLDA, sqln)", offsetof(XSQLDA, sqln), 16},
      {"offsetof(XSQLDA, sqld)", offsetof(XSQLDA, sqld), 18},
      {"offsetof(XSQLDA, sqlvar)", offsetof(XSQLDA, sqlvar), 24},
      {"offsetof(XSQLVAR, sqltype)", offsetof(XSQLVAR, sqltype), 0},
      {"offsetof(XSQLVAR, sqlscale)", offsetof(XSQLVAR, sqlscale), 2},
      {"offsetof(XSQLVAR, sqlsubtype)", offsetof(XSQLVAR, sqlsubtype), 4},
      {"offsetof(XSQLVAR, sqllen)", offsetof(XSQLVAR, sqllen), 6},
      {"offsetof(XSQLVAR, sqldata)", offsetof(XSQLVAR, sqldata), 8},
      {"offsetof(XSQLVAR, sqlind)", offsetof(XSQLVAR, sqlind), 16},
      {"offsetof(XSQLVAR, sqlname_length)", offsetof(XSQLVAR, sqlname_length), 24},
      {"offsetof(XSQLVAR, sqlname)", offsetof(XSQLVAR, sqlname), 26},
      {"offsetof(XSQLVAR, relname)", offsetof(XSQLVAR, relname), 60},
      {"offsetof(XSQLVAR, ownname)", offsetof(XSQLVAR, ownname), 94},
      {"offsetof(XSQLVAR, aliasname)", offsetof(XSQLVAR, aliasname), 128},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

}  // namespace
