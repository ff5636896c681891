#pragma once
// The import run: everything the import button does, free of widgets. The window owns one
// ImportRun and calls Button1Click from its button's click handler.
#include <optional>
#include <string>

#include "app/ImportView.h"

struct ImportSettings {
  std::string programFolder;            // ends with the path separator
  std::string server = "localhost";     // VALDRIM_SERVIDOR; empty: direct local access
  std::optional<std::string> password;  // ISC_PASSWORD; nullopt: ask the operator

  // Reads VALDRIM_SERVIDOR and ISC_PASSWORD from the environment.
  static ImportSettings FromEnvironment(std::string programFolder);
};

class ImportRun {
 public:
  ImportRun(ImportView& view, ImportSettings settings);
  ~ImportRun();
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

  // The whole import, from disabling the button to closing the window. Never throws: a
  // failure goes to the view's error report.
  void Button1Click();
};
