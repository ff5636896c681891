#pragma once
// What the import window's program prints for --help, the same on every system (its manual page
// is made from it).

// "ImportacaoTarvo --help".
inline constexpr const char* kWindowHelp =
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
