#pragma once
// What both console test programs build on: the real importacao-tarvo process called with the
// test server's settings, on the run fixture's database and source folder, and the report it
// writes.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "ConsoleProcess.h"
#include "RunTestSupport.h"

#ifndef TARVO_CONSOLE_PROGRAM
#error "TARVO_CONSOLE_PROGRAM must name the console program"
#endif

namespace tarvo::test {

class ConsoleRunTest : public RunTest {
 protected:
  // A call of the console program with the test server's settings and, unless told otherwise,
  // the test's database.
  ConsoleCall Call(std::vector<std::string> arguments, bool withDatabase = true) const {
    ConsoleCall call;
    call.program = TARVO_CONSOLE_PROGRAM;
    if (withDatabase) arguments.insert(arguments.begin(), {"--banco", database_});
    call.arguments = std::move(arguments);
    call.environment = {{"VALDRIM_SERVIDOR", Server().ServerString()}, {"ISC_PASSWORD", Server().Password()}};
    return call;
  }

  std::string ReportPath() const { return (programFolder_ / "resumo.json").string(); }
  nlohmann::json Report() const {
    std::ifstream in(ReportPath());
    return nlohmann::json::parse(in);
  }
};

}  // namespace tarvo::test
