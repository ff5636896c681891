#include <QApplication>
#include <QCoreApplication>

#include "app/ApplicationTitle.h"
#include "app/QtTranslation.h"
#include "import/ImportRun.h"
#include "app/UImportacaoTarvo.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // The taskbar name. The display name is left alone: it would be appended to the caption.
  QApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));
  InstallQtTranslation(application);  // without it Qt's own buttons stay in English

  TFrmImportacaoTarvo FrmImportacaoTarvo(ImportSettings::FromEnvironment(
      (QCoreApplication::applicationDirPath() + u'/').toStdString()));
  FrmImportacaoTarvo.TakeArguments(QCoreApplication::arguments());
  FrmImportacaoTarvo.show();
  return QApplication::exec();
}
