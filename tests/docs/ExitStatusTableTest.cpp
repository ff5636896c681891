// The exit statuses as every place a technician reads them gives them: the console program's
// help, its manual page, the guide and the Windows read-me, each against the program's own
// table. A status told otherwise in one of them sends a script's author the wrong way.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "import/ExitStatus.h"
#include "import/RunReport.h"

namespace {

using StatusLines = std::vector<std::pair<int, std::string>>;

template <std::size_t N>
StatusLines ProgramTable(const tarvo::ExitStatusMeaning (&table)[N]) {
  StatusLines lines;
  for (const tarvo::ExitStatusMeaning& line : table) lines.emplace_back(line.status, line.text);
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  if (!pipe) return text;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return text;
}

// The status lines of the table that follows the heading: "  N  text" lines, or a Markdown
// table's "| N | text |" rows, up to the first line after them that is neither (blank lines
// between them are the manual page's).
StatusLines TableAfterHeading(const std::string& text, const std::vector<std::string>& headings) {
  static const std::regex plain(R"(^\s*(\d+)\s{2,}(\S.*?)\s*$)");
  static const std::regex row(R"(^\|\s*(\d+)\s*\|\s*(.*?)\s*\|\s*$)");
  std::istringstream in(text);
  std::string line;
  bool inTable = false;
  StatusLines lines;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inTable) {
      for (const std::string& heading : headings) inTable = inTable || line.find(heading) != std::string::npos;
      continue;
    }
    std::smatch match;
    if (std::regex_match(line, match, plain) || std::regex_match(line, match, row)) {
      lines.emplace_back(std::stoi(match[1]), match[2]);
    } else if (!lines.empty() && line.find_first_not_of(' ') != std::string::npos) {
      break;
    }
  }
  return lines;
}

// groff writes the manual's hyphens and minus signs as typographic ones.
std::string PlainHyphens(std::string text) {
  for (const std::string mark : {"\u2010", "\u2212"}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), "-");
    }
  }
  return text;
}

TEST(ExitStatusTable, EveryPlaceGivesTheProgramsOwnTables) {
  const std::vector<std::string> heading = {
      "Códigos de saída:", "CÓDIGOS DE SAÍDA:", "Códigos de saída, para scripts:"};
  const std::vector<std::string> checkHeading = {"Códigos de saída de --conferir", "CÓDIGOS DE SAÍDA DE --CONFERIR"};
  struct Place {
    const char* name;
    std::string text;
  };
  std::vector<Place> places = {
      {"importacao-tarvo --help", Output(std::string("'") + TARVO_CONSOLE_PROGRAM + "' --help")},
      {"docs/GUIA.md", ReadFile(TARVO_SOURCE_DIR "/docs/GUIA.md")},
      {"docs/LEIA-ME.txt", ReadFile(TARVO_SOURCE_DIR "/docs/LEIA-ME.txt")},
  };
  if (std::string(TARVO_CONSOLE_MANUAL_PAGE).empty()) {
    ADD_FAILURE() << "no manual page was made (help2man was not found when the build was configured)";
  } else {
    places.push_back({"importacao-tarvo(1)", PlainHyphens(Output(std::string("MANWIDTH=200 man -P cat -l '") +
                                                                 TARVO_CONSOLE_MANUAL_PAGE + "' 2>/dev/null"))});
  }
  for (const Place& place : places) {
    EXPECT_EQ(TableAfterHeading(place.text, heading), ProgramTable(tarvo::kExitStatuses)) << place.name;
    EXPECT_EQ(TableAfterHeading(place.text, checkHeading), ProgramTable(tarvo::kCheckStatuses)) << place.name;
  }
}

// Every way a run ends gives a status of its table, and each line fits a terminal after its
// number.
TEST(ExitStatusTable, HoldsEveryRunsStatus) {
  const auto inTable = [](const StatusLines& table, int status) {
    for (const auto& line : table) {
      if (line.first == status) return true;
    }
    return false;
  };
  for (const tarvo::RunOutcome outcome :
       {tarvo::RunOutcome::NotRun, tarvo::RunOutcome::Succeeded, tarvo::RunOutcome::Cancelled,
        tarvo::RunOutcome::FailedUnchanged, tarvo::RunOutcome::Interrupted, tarvo::RunOutcome::InDoubt}) {
    tarvo::RunSummary summary;
    summary.outcome = outcome;
    EXPECT_TRUE(inTable(ProgramTable(tarvo::kExitStatuses), tarvo::ExitStatusOf(summary))) << static_cast<int>(outcome);
  }
  for (const tarvo::CheckVerdict verdict : {tarvo::CheckVerdict::None, tarvo::CheckVerdict::ImportInFull,
                                            tarvo::CheckVerdict::AsBefore, tarvo::CheckVerdict::SomethingElse}) {
    tarvo::RunSummary summary;
    summary.checking = true;
    summary.check = verdict;
    EXPECT_TRUE(inTable(ProgramTable(tarvo::kCheckStatuses), tarvo::ExitStatusOf(summary)))
        << static_cast<int>(verdict);
  }
  for (const auto& table : {ProgramTable(tarvo::kExitStatuses), ProgramTable(tarvo::kCheckStatuses)}) {
    for (const auto& [status, text] : table) EXPECT_LE(text.size() + 5, 80u) << status;
  }
}

}  // namespace
