/*
 * Loads Qt's Brazilian Portuguese texts into a translator that is a child of the application.
 */
#include "app/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tarvo {

QTranslator* InstallQtTranslation(QCoreApplication& application, const QString& folder) {
  const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  auto* translator = new QTranslator(&application);
  if (!translator->load(QStringLiteral("qtbase_pt_BR"), from) || !QCoreApplication::installTranslator(translator)) {
    // Otherwise the unused translator would stay until the application ends.
    delete translator;
    return nullptr;
  }
  return translator;
}

}  // namespace tarvo
