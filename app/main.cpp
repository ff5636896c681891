#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "app/ApplicationTitle.h"
#include "app/QtTranslation.h"
#include "app/UImportacaoTarvo.h"
#include "convert/Currency.h"
#include "import/ImportRun.h"

int main(int argc, char* argv[]) {
  // Answered before the application starts, so that it needs no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("ImportacaoTarvo " TARVO_VERSION "\n", stdout);
      return 0;
    }
  }
  QApplication application(argc, argv);
  UseSystemDecimalSeparator();  // as the console program does; Qt sets it on Linux only
  // The taskbar name. The display name is left alone: it would be appended to the caption.
  QApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));
  InstallQtTranslation(application);  // without it Qt's own buttons stay in English

  TFrmImportacaoTarvo FrmImportacaoTarvo(ImportSettings::FromEnvironment(
      (QCoreApplication::applicationDirPath() + u'/').toStdString()));
  FrmImportacaoTarvo.TakeArguments(QCoreApplication::arguments());
  FrmImportacaoTarvo.show();
  return QApplication::exec();
}
