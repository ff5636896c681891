// Qt's own texts in the program's language: the message box's details button.
#include "app/QtTranslation.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTranslator>

using namespace tarvo;

namespace {

// The caption of the button that shows and hides a box's details, without its shortcut mark,
// before and after a click.
std::pair<QString, QString> DetailsButtonTexts() {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Teste"), QStringLiteral("Importação realizada com sucesso!!!"),
                  QMessageBox::Ok);
  box.setDetailedText(QStringLiteral("Resumo da importação"));
  box.show();
  QAbstractButton* details = nullptr;
  for (QAbstractButton* button : box.buttons())
    if (box.buttonRole(button) == QMessageBox::ActionRole) details = button;
  if (!details) return {};
  const QString shown = details->text().remove(u'&');
  details->click();
  return {shown, details->text().remove(u'&')};
}

TEST(QtTranslation, TheDetailsButtonOfAMessageBoxSpeaksPortuguese) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/qtbase_pt_BR.qm")))
      << "Qt's translations are missing (package qt6-translations-l10n) in " << folder.toStdString();
  QTranslator* translator = InstallQtTranslation(*QCoreApplication::instance());
  ASSERT_NE(translator, nullptr);
  const auto [shown, hidden] = DetailsButtonTexts();
  // Leave the other tests of this program with Qt's texts as they found them.
  QCoreApplication::removeTranslator(translator);
  delete translator;
  EXPECT_EQ(shown.toStdString(), "Mostrar detalhes...");
  EXPECT_EQ(hidden.toStdString(), "Ocultar detalhes...");
}

TEST(QtTranslation, WithoutTheTranslationFileQtsTextsStayInEnglish) {
  QTemporaryDir empty;
  EXPECT_EQ(InstallQtTranslation(*QCoreApplication::instance(), empty.path()), nullptr);
  const auto [shown, hidden] = DetailsButtonTexts();
  EXPECT_EQ(shown.toStdString(), "Show Details...");
  EXPECT_EQ(hidden.toStdString(), "Hide Details...");
}

}  // namespace
