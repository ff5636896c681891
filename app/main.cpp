#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "app/ApplicationTitle.h"
#include "app/QtTranslation.h"
#include "app/UImportacaoTarvo.h"
#include "convert/Currency.h"
#include "import/ImportRun.h"
#include "import/WindowHelp.h"

#ifndef TARVO_VERSION
#define TARVO_VERSION "0"
#endif

int main(int argc, char* argv[]) {
  // Answered before Qt starts, so that they need no display (the manual page is made from them).
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kWindowHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("ImportacaoTarvo " TARVO_VERSION);
    return 0;
  }
  QApplication application(argc, argv);
  UseSystemDecimalSeparator();  // as the console program does; Qt sets it on Linux only
  // The taskbar name. The display name is left alone: it would be appended to the caption.
  QApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));
  InstallQtTranslation(application);  // without it Qt's own buttons stay in English

  TFrmImportacaoTarvo FrmImportacaoTarvo(
      ImportSettings::FromEnvironment((QCoreApplication::applicationDirPath() + u'/').toStdString()));
  FrmImportacaoTarvo.TakeArguments(QCoreApplication::arguments());
  FrmImportacaoTarvo.show();
  return QApplication::exec();
}
