#pragma once
// The record rules of the import: how one source record becomes one target row, per stage.
// The frame around them (status line, gauge, record loop) is the run's.
#include <cstdint>

struct OrigTabelas;
class TIB_Column;
class TIB_RowWriter;
class TIB_Query;

namespace tarvo {

// The columns each rule writes, found by name once, with the row writers (FieldByName): every
// record of a stage goes through the same columns of the same row writer, and a block of rows
// carries these columns and no others.
struct ColunasCliente {
  explicit ColunasCliente(TIB_RowWriter& DestClientes);
  TIB_RowWriter& writer;
  TIB_Column &CODIGO, &NOME, &ENDERECORESIDENCIAL, &BAIRRORESIDENCIAL, &CIDADERESIDENCIAL, &ESTADORESIDENCIAL,
      &CEPRESIDENCIAL, &CIC, &RG, &TELEFONERESIDENCIAL, &CELULAR;
};

struct ColunasProduto {
  explicit ColunasProduto(TIB_RowWriter& DestProdutos);
  TIB_RowWriter& writer;
  TIB_Column &CODIGO, &PRODUTO, &PRECOCUSTO, &LUCRO, &PRECOVENDA, &UNIDADE, &ESTOQUEATUAL, &SECAO, &SUBSECAO,
      &TRIBUTACAO, &ALIQUOTA, &BASECALCULO, &NCM;
};

struct ColunasSubSecao {
  explicit ColunasSubSecao(TIB_RowWriter& DestSubSecao);
  TIB_RowWriter& writer;
  TIB_Column &CODIGO, &NOME, &SECAO, &DESCONTOMAXIMO, &NAOATUALIZA, &ALTERAPRECOENTRADA;
};

struct ColunasFornecedor {
  explicit ColunasFornecedor(TIB_RowWriter& DestFornecedores);
  TIB_RowWriter& writer;
  TIB_Column &CODIGO, &NOME, &RAZAOSOCIAL, &ENDERECO, &BAIRRO, &CIDADE, &ESTADO, &CEP, &TELEFONE, &CGC,
      &INSCRICAOESTADUAL;
};

struct ColunasConvenio {
  explicit ColunasConvenio(TIB_RowWriter& DestConvenios);
  TIB_RowWriter& writer;
  TIB_Column &CODIGO, &CODIGOINTERNO, &NOME, &ENDERECO, &BAIRRO, &CIDADE, &ESTADO, &CEP;
};

// The agreement code that is never imported.
inline constexpr std::int32_t kConvenioExcluido = 14;

}  // namespace tarvo

// Client: a new sequential code, the copied texts, the formatted postal code, CPF/CNPJ and
// telephones when their digits fit.
void RegraCliente(const OrigTabelas& orig, const tarvo::ColunasCliente& DestClientes, std::int32_t contador);

// Product: code, name, cost and margin when the cost is at least 0.01, sale price, unit,
// fixed section and tax values, group (6 for group 0), NCM.
void RegraProduto(const OrigTabelas& orig, const tarvo::ColunasProduto& DestProdutos);

// The single global section every subsection belongs to.
void RegraSecaoGlobal(TIB_RowWriter& DestSecao);

// Subsection: the group code, its name, section 1, the maximum discount when at least 0.01.
void RegraSubSecao(const OrigTabelas& orig, const tarvo::ColunasSubSecao& DestSubSecao);

// Supplier: its own code, trade name as NOME, company name as RAZAOSOCIAL, postal code with
// exactly 8 digits, telephone with 8 or 10, the bare digits of the CNPJ.
void RegraFornecedor(const OrigTabelas& orig, const tarvo::ColunasFornecedor& DestFornecedores);

// Agreement: its own code twice, the copied texts, postal code with exactly 8 digits; then,
// when the discount is at least 0.01, QCadDesconto's parameters set for its discount rows (one
// per subsection), which the stage runs alone or holds in a block. Returns whether the agreement
// has discount rows.
bool RegraConvenio(const OrigTabelas& orig, const tarvo::ColunasConvenio& DestConvenios, TIB_Query& QCadDesconto);
