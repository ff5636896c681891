#include <QApplication>
#include <QCoreApplication>

#include "app/ApplicationTitle.h"
#include "import/ImportRun.h"
#include "app/UImportacaoTarvo.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // The taskbar name. The display name is left alone: it would be appended to the caption.
  QApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));

  TFrmImportacaoTarvo FrmImportacaoTarvo(ImportSettings::FromEnvironment(
      (QCoreApplication::applicationDirPath() + u'/').toStdString()));
  FrmImportacaoTarvo.show();
  return QApplication::exec();
}
