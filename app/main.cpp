#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "app/ApplicationTitle.h"
#include "app/QtTranslation.h"
#include "app/UImportacaoTarvo.h"
#include "convert/Currency.h"
#include "import/ImportRun.h"

#ifndef TARVO_VERSION
#define TARVO_VERSION "0"
#endif

namespace {

// What `ImportacaoTarvo --help` prints; its manual page is made from it.
const char* const kHelp =
    R"(Abre a janela que importa os dados do sistema TARVO (as tabelas dBase da PASTA) para o banco de dados VALDRIM.

Uso: ImportacaoTarvo [PASTA]

Argumentos:
  PASTA                     Pasta das tabelas do TARVO (CLIEN01I.DBF...); preenche
                            a caixa da janela (padrão: C:\Orbisoft\Importações\...)

Opções:
  -h,--help                 Mostra esta ajuda e termina
  --version                 Mostra a versão e termina

O banco de dados é o VALDRIM.FDB da pasta do programa. O botão "Importar Dados"
faz a importação inteira; no fim, uma caixa mostra o resumo nos detalhes, e o
relatório da execução (JSON) fica na pasta de dados do usuário (relatorios/).

Ambiente:
  ISC_PASSWORD      senha do usuário SYSDBA; sem ela, a janela a pede
  VALDRIM_SERVIDOR  servidor Firebird, p.ex. localhost ou localhost/3050
                    (padrão: localhost; vazio: acesso local direto ao arquivo)
  TARVO_PAGINA_DE_CODIGO
                    página de código das tabelas (CP850, CP1252, UTF-8...), no
                    lugar da que cada tabela indica
)";

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before Qt starts, so that they need no display (the manual page is made from them).
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kHelp, stdout);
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
