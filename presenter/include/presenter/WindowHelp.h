#pragma once
// What the import window's program prints for --help, the same on every system (its manual page
// is made from it).

namespace tarvo {

// "ImportacaoTarvo --help".
inline constexpr const char* kWindowHelp =
    R"(Abre a janela que importa os dados do sistema TARVO (as tabelas dBase da PASTA) para o banco de dados VALDRIM.

Uso: ImportacaoTarvo [--banco CAMINHO] [PASTA]

Argumentos:
  PASTA                     Pasta das tabelas do TARVO (CLIEN01I.DBF...); preenche
                            a caixa da janela (padrão: C:\Orbisoft\Importações\...)

Opções:
  --banco CAMINHO           Banco de dados (padrão: VALDRIM_BANCO, ou o
                            VALDRIM.FDB da pasta do programa)
  -h,--help                 Mostra esta ajuda e termina
  --version                 Mostra a versão e termina

O botão "Importar Dados" faz a importação inteira, numa só transação: uma falha
ou uma queda deixam o banco de dados como estava. No fim, uma caixa mostra o
resumo nos detalhes, e o relatório da execução (JSON) fica na pasta de dados
do usuário (ImportacaoTarvo/relatorios/).

Ambiente:
  ISC_PASSWORD      senha do usuário SYSDBA; sem ela, a janela a pede
  VALDRIM_SERVIDOR  servidor Firebird, p.ex. localhost ou localhost/3050
                    (padrão: localhost; vazio: acesso local direto ao arquivo)
  VALDRIM_BANCO     banco de dados, como --banco (também para o console)
  TARVO_PAGINA_DE_CODIGO
                    página de código das tabelas (CP850, CP1252, UTF-8...), no
                    lugar da que cada tabela indica
  TARVO_ESPERA_DO_SERVIDOR
                    segundos que um pedido espera a resposta do servidor
                    (padrão: 120)
)";

}  // namespace tarvo
