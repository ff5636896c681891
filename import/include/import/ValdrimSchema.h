/*
 * Defines the constant name lists and SQL text through which rows reach the target tables; nothing
 * here runs a statement or checks a name against the database. Being inline, each vector is one
 * object shared by all units that include the header, and being const, none can be changed at run
 * time. Order is part of the data: an inserted, removed or moved name shifts the position of those
 * after it, so the matching statement text has to change with it. The discount statement stands
 * apart, since it takes its rows from SUBSECAO at the moment it is executed.
 */
#pragma once
// The tables of the target database as the import writes them: each row writer's column
// list (the key CODIGO first, in the order of its statement texts), and the discount
// statement's text.
#include <string>
#include <vector>

namespace tarvo::valdrim {

// There are 35 names, with CODIGO at index 0 and MATRICULA at index 34. The comma after each name
// matters: C++ joins adjacent literals, so "CIC" "RG" without one would compile as the single name
// CICRG, leave 34 entries and move the later names down by one. Several names differ only in their
// ending, RESIDENCIAL or EMPRESA, so check which block a new column belongs to.
inline const std::vector<std::string> kColunasClientes = {"CODIGO",
                                                          "NOME",
                                                          "NASCIMENTO",
                                                          "DATAABERTURA",
                                                          "INDICACAO",
                                                          "ENDERECORESIDENCIAL",
                                                          "BAIRRORESIDENCIAL",
                                                          "CIDADERESIDENCIAL",
                                                          "ESTADORESIDENCIAL",
                                                          "CEPRESIDENCIAL",
                                                          "TELEFONERESIDENCIAL",
                                                          "CELULAR",
                                                          "EMPRESA",
                                                          "ENDERECOEMPRESA",
                                                          "BAIRROEMPRESA",
                                                          "CIDADEEMPRESA",
                                                          "ESTADOEMPRESA",
                                                          "CEPEMPRESA",
                                                          "TELEFONEEMPRESA",
                                                          "RAMALEMPRESA",
                                                          "CIC",
                                                          "RG",
                                                          "EMAIL",
                                                          "OBSEVACOES",
                                                          "CONVENIOS",
                                                          "DIAVENCIMENTO",
                                                          "LIMITEDECOMPRA",
                                                          "DESCONTOVISTA",
                                                          "DESCONTOPRAZO",
                                                          "TIPODOCUMENTO",
                                                          "ORGAOEXPEDIDOR",
                                                          "UFDOCUMENTO",
                                                          "NUMERODOCUMENTO",
                                                          "BLOQUEIACLIENTE",
                                                          "MATRICULA"};

// The order is not regular among the promotion columns: DESCPROMVISTA comes before DESCPROMPRAZO,
// but PRECOPROMPRAZO comes before PRECOPROMVISTA, so sorting them into one pattern would swap two
// positions. CODIGOAUXILIAR, at index 32 of 37 names, is repeated as text in kBlankIsNullProdutos;
// a change of its spelling has to be made in both lists.
inline const std::vector<std::string> kColunasProdutos = {"CODIGO",
                                                          "PRODUTO",
                                                          "PRECOCUSTO",
                                                          "LUCRO",
                                                          "PRECOVENDA",
                                                          "PRECOCUSTOGLOBAL",
                                                          "DESCONTO",
                                                          "UNIDADE",
                                                          "TRIBUTACAO",
                                                          "ALIQUOTA",
                                                          "BASECALCULO",
                                                          "FORNECEDOR",
                                                          "LABORATORIO",
                                                          "SECAO",
                                                          "SUBSECAO",
                                                          "LISTA",
                                                          "NCM",
                                                          "ESTOQUEATUAL",
                                                          "ESTOQUEMINIMO",
                                                          "ESTOQUEIDEAL",
                                                          "INICIOPROM",
                                                          "FINALPROM",
                                                          "DESCPROMVISTA",
                                                          "DESCPROMPRAZO",
                                                          "ATALHOBALANCA",
                                                          "COMISSAO",
                                                          "IMPRIMIR",
                                                          "FRACIONAMENTO",
                                                          "PRECOPROMPRAZO",
                                                          "PRECOPROMVISTA",
                                                          "PRINCIPIOATIVO",
                                                          "REGMS",
                                                          "CODIGOAUXILIAR",
                                                          "APRESENTACAO",
                                                          "FABRICACAOPROPRIA",
                                                          "MATERIAPRIMA",
                                                          "QUANTIDADECONVERSAO"};

// Columns of DestProdutos whose empty text is stored as NULL.
inline const std::vector<std::string> kBlankIsNullProdutos = {"CODIGOAUXILIAR"};

// SECAO is also a column name in the product and subsection lists, so a name identifies a column
// only together with its table.
inline const std::vector<std::string> kColunasSecao = {"CODIGO", "SECAO"};

// CODIGO of this table is what kSqlCadDesconto copies into SUBSECAO of the discount table. The
// rows must therefore exist before that statement runs: with 12 subsections stored it inserts 12
// rows for the agreement, with none it inserts nothing, and a subsection stored later gets no row
// from that earlier run.
inline const std::vector<std::string> kColunasSubSecao = {
    "CODIGO", "NOME", "SECAO", "DESCONTOMAXIMO", "SENHALIBERACAO", "COMISSAO", "NAOATUALIZA", "ALTERAPRECOENTRADA"};

// The names are laid out as a grid but read across each line, not down. The first nine are the
// same as in kColunasConvenios; from index 9 on the two lists part, with CGC here and DESCONTO
// there.
inline const std::vector<std::string> kColunasFornecedores = {
    "CODIGO",  "NOME", "ENDERECO",          "BAIRRO", "CIDADE",   "ESTADO",      "CEP",       "TELEFONE",
    "CELULAR", "CGC",  "INSCRICAOESTADUAL", "EMAIL",  "EXTERIOR", "RAZAOSOCIAL", "OBSERVACAO"};

// CGC sits at index 10 here, one place later than in the supplier list, so positions cannot be
// shared between the two.
inline const std::vector<std::string> kColunasConvenios = {
    "CODIGO", "NOME",     "ENDERECO",         "BAIRRO",       "CIDADE", "ESTADO",
    "CEP",    "TELEFONE", "CELULAR",          "DESCONTO",     "CGC",    "INSCRICAOESTADUAL",
    "EMAIL",  "LIMITE",   "BLOQUEIACONVENIO", "CODIGOINTERNO"};

// QCadDesconto: one discount row per subsection for an agreement.
inline const std::vector<std::string> kSqlCadDesconto = {
    "INSERT INTO descontoconveniosubsecao (CONVENIO, SUBSECAO, DESCONTOVISTA, DESCONTOPRAZO)",
    "SELECT :CONVENIO, CODIGO, 0.00, :DESCONTO FROM SUBSECAO"};

}  // namespace tarvo::valdrim
