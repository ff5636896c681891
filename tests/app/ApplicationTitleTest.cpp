/*
 * Checks how the application's title is derived from the program's path: a table pairs paths with
 * expected titles, and one loop runs them through ApplicationTitle.
 */
#include "app/ApplicationTitle.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

TEST(ApplicationTitle, FileNameBeforeItsFirstDotWithTheRestLowered) {
  struct Case {
    QString path, title;
  };
  // Only dots after the last slash count: v1.2 in a folder's name cuts nothing, while .hidden has
  // nothing before its dot and gives an empty title. The first letter keeps its case, so
  // importacao stays as it is.
  const Case cases[] = {
      {QStringLiteral("/opt/tarvo/ImportacaoTarvo"), QStringLiteral("Importacaotarvo")},
      {QStringLiteral("ImportacaoTarvo"), QStringLiteral("Importacaotarvo")},
      {QStringLiteral("/opt/tarvo/ImportacaoTarvo.exe"), QStringLiteral("Importacaotarvo")},
      {QStringLiteral("/opt/tarvo/IMPORTA.TARVO.EXE"), QStringLiteral("Importa")},
      {QStringLiteral("/opt/v1.2/Importa"), QStringLiteral("Importa")},
      {QStringLiteral("/opt/tarvo/importacao"), QStringLiteral("importacao")},
      {QStringLiteral("/opt/tarvo/ÉDITION NOVA"), QStringLiteral("Édition nova")},
      {QStringLiteral("/opt/tarvo/IMPORTAÇÃO"), QStringLiteral("Importação")},
      {QStringLiteral("/opt/tarvo/X"), QStringLiteral("X")},
      {QStringLiteral("/opt/tarvo/.hidden"), QString()},
      {QStringLiteral("/opt/tarvo/"), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(ApplicationTitle(c.path).toStdString(), c.title.toStdString());
  }
}

}  // namespace
