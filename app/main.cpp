#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/ApplicationTitle.h"
#include "app/QtTranslation.h"
#include "app/SystemEnd.h"
#include "app/UImportacaoTarvo.h"
#include "convert/Currency.h"
#include "import/ImportRun.h"
#include "import/RunSummary.h"
#include "presenter/ImportPresenter.h"
#include "presenter/WindowArguments.h"
#include "presenter/WindowHelp.h"

#ifndef TARVO_VERSION
#define TARVO_VERSION "0"
#endif

using namespace tarvo;

namespace {

// An error nothing else caught, in a box of its own (on the error output too, for a script).
void ShowUnexpectedError(const char* what) {
  const std::string text = UnexpectedErrorText(what);
  std::fprintf(stderr, "ImportacaoTarvo: %s\n", text.c_str());
  QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromStdString(text));
}

// The window and its message loop, once Qt has started.
int RunWindow(QApplication& application, const WindowArguments& arguments) {
  SystemEnd::Install();         // before the window, which follows its requests
  UseSystemDecimalSeparator();  // as the console program does; Qt sets it on Linux only
  // The taskbar name. The display name is left alone: it would be appended to the caption.
  QApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));
  InstallQtTranslation(application);  // without it Qt's own buttons stay in English

  ImportSettings settings = WindowSettings(arguments, (QCoreApplication::applicationDirPath() + u'/').toStdString());
  TFrmImportacaoTarvo FrmImportacaoTarvo(std::move(settings));
  QStringList folder{QCoreApplication::applicationFilePath()};
  if (!arguments.folder.empty()) folder << QString::fromLocal8Bit(arguments.folder);
  FrmImportacaoTarvo.TakeArguments(folder);
  FrmImportacaoTarvo.show();
  return QApplication::exec();
}

int WindowMain(int argc, char* argv[]) {
  // Answered before Qt starts, so that they need no display (the manual page is made from them).
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kWindowHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("ImportacaoTarvo " TARVO_VERSION);
    return 0;
  }
  std::vector<std::string> given(argv + 1, argv + argc);
  const WindowArguments arguments = ReadWindowArguments(given);
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "ImportacaoTarvo: %s\nUse ImportacaoTarvo --help para ver as opções.\n",
                 arguments.error.c_str());
    return 2;
  }
  QApplication application(argc, argv);
  try {
    return RunWindow(application, arguments);
  } catch (const std::exception& e) {
    ShowUnexpectedError(e.what());
  } catch (...) {
    ShowUnexpectedError(nullptr);
  }
  return kUnexpectedErrorStatus;
}

}  // namespace

int main(int argc, char* argv[]) {
  try {
    return WindowMain(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ImportacaoTarvo: %s\n", UnexpectedErrorText(e.what()).c_str());
  } catch (...) {
    std::fprintf(stderr, "ImportacaoTarvo: %s\n", UnexpectedErrorText(nullptr).c_str());
  }
  return kUnexpectedErrorStatus;
}
