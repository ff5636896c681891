/*
 * Fills target rows from source records, with one rule each for clients, products, subsections,
 * suppliers and agreements, and one for a fixed section row. A Colunas object resolves a row
 * writer's columns by name once; the rules then assign through those references between the
 * writer's Append and Post. Postal codes, documents and telephones are first reduced to their
 * digits, whose count usually decides whether the column is assigned. The agreement rule also
 * loads the discount query's parameters and tells the caller whether discount rows follow.
 */
#include "RecordRules.h"

#include <string>

#include "convert/Blanks.h"
#include "convert/Currency.h"
#include "convert/Formatos.h"
#include "convert/Numbers.h"
#include "convert/Utf8.h"
#include "firebird/IB_Components.h"
#include "import/OrigTabelas.h"

using namespace tarvo;

namespace {

// 0.01 as a scaled currency integer: the threshold for costs and discounts.
constexpr std::int64_t kUmCentavo = 100;

// Eight digits are a number without area code, ten one with it. With any other count, zero
// included, the callers leave the telephone column unassigned.
bool TelefoneCabe(const std::string& d) { return d.size() == 8 || d.size() == 10; }

// The first two characters of a UTF-8 text.
std::string DoisPrimeirosCaracteres(const std::string& text) {
  // A byte offset that advances by whole characters, so the cut does not split an accented letter:
  // in "Çx1" it moves 2 bytes, then 1, and the first 3 bytes come back as "Çx". A shorter text
  // ends the loop early and is returned whole.
  std::size_t end = 0;
  for (int characters = 0; characters < 2 && end < text.size(); ++characters) {
    const std::size_t length = DecodeUtf8At(text, end).length;
    end += length != 0 ? length : 1;  // a byte that starts no character counts as one
  }
  return text.substr(0, end);
}

}  // namespace

namespace tarvo {

// The members refer to the writer and its columns without owning them, so the writer must outlive
// this object. The same holds for the other Colunas types.
ColunasCliente::ColunasCliente(TIB_RowWriter& DestClientes)
    : writer(DestClientes),
      CODIGO(DestClientes.FieldByName("CODIGO")),
      NOME(DestClientes.FieldByName("NOME")),
      ENDERECORESIDENCIAL(DestClientes.FieldByName("ENDERECORESIDENCIAL")),
      BAIRRORESIDENCIAL(DestClientes.FieldByName("BAIRRORESIDENCIAL")),
      CIDADERESIDENCIAL(DestClientes.FieldByName("CIDADERESIDENCIAL")),
      ESTADORESIDENCIAL(DestClientes.FieldByName("ESTADORESIDENCIAL")),
      CEPRESIDENCIAL(DestClientes.FieldByName("CEPRESIDENCIAL")),
      CIC(DestClientes.FieldByName("CIC")),
      RG(DestClientes.FieldByName("RG")),
      TELEFONERESIDENCIAL(DestClientes.FieldByName("TELEFONERESIDENCIAL")),
      CELULAR(DestClientes.FieldByName("CELULAR")) {}

ColunasProduto::ColunasProduto(TIB_RowWriter& DestProdutos)
    : writer(DestProdutos),
      CODIGO(DestProdutos.FieldByName("CODIGO")),
      PRODUTO(DestProdutos.FieldByName("PRODUTO")),
      PRECOCUSTO(DestProdutos.FieldByName("PRECOCUSTO")),
      LUCRO(DestProdutos.FieldByName("LUCRO")),
      PRECOVENDA(DestProdutos.FieldByName("PRECOVENDA")),
      UNIDADE(DestProdutos.FieldByName("UNIDADE")),
      ESTOQUEATUAL(DestProdutos.FieldByName("ESTOQUEATUAL")),
      SECAO(DestProdutos.FieldByName("SECAO")),
      SUBSECAO(DestProdutos.FieldByName("SUBSECAO")),
      TRIBUTACAO(DestProdutos.FieldByName("TRIBUTACAO")),
      ALIQUOTA(DestProdutos.FieldByName("ALIQUOTA")),
      BASECALCULO(DestProdutos.FieldByName("BASECALCULO")),
      NCM(DestProdutos.FieldByName("NCM")) {}

ColunasSubSecao::ColunasSubSecao(TIB_RowWriter& DestSubSecao)
    : writer(DestSubSecao),
      CODIGO(DestSubSecao.FieldByName("CODIGO")),
      NOME(DestSubSecao.FieldByName("NOME")),
      SECAO(DestSubSecao.FieldByName("SECAO")),
      DESCONTOMAXIMO(DestSubSecao.FieldByName("DESCONTOMAXIMO")),
      NAOATUALIZA(DestSubSecao.FieldByName("NAOATUALIZA")),
      ALTERAPRECOENTRADA(DestSubSecao.FieldByName("ALTERAPRECOENTRADA")) {}

ColunasFornecedor::ColunasFornecedor(TIB_RowWriter& DestFornecedores)
    : writer(DestFornecedores),
      CODIGO(DestFornecedores.FieldByName("CODIGO")),
      NOME(DestFornecedores.FieldByName("NOME")),
      RAZAOSOCIAL(DestFornecedores.FieldByName("RAZAOSOCIAL")),
      ENDERECO(DestFornecedores.FieldByName("ENDERECO")),
      BAIRRO(DestFornecedores.FieldByName("BAIRRO")),
      CIDADE(DestFornecedores.FieldByName("CIDADE")),
      ESTADO(DestFornecedores.FieldByName("ESTADO")),
      CEP(DestFornecedores.FieldByName("CEP")),
      TELEFONE(DestFornecedores.FieldByName("TELEFONE")),
      CGC(DestFornecedores.FieldByName("CGC")),
      INSCRICAOESTADUAL(DestFornecedores.FieldByName("INSCRICAOESTADUAL")) {}

ColunasConvenio::ColunasConvenio(TIB_RowWriter& DestConvenios)
    : writer(DestConvenios),
      CODIGO(DestConvenios.FieldByName("CODIGO")),
      CODIGOINTERNO(DestConvenios.FieldByName("CODIGOINTERNO")),
      NOME(DestConvenios.FieldByName("NOME")),
      ENDERECO(DestConvenios.FieldByName("ENDERECO")),
      BAIRRO(DestConvenios.FieldByName("BAIRRO")),
      CIDADE(DestConvenios.FieldByName("CIDADE")),
      ESTADO(DestConvenios.FieldByName("ESTADO")),
      CEP(DestConvenios.FieldByName("CEP")) {}

}  // namespace tarvo

// The code comes from contador, which the caller must advance for each record; no client code is
// read from the source. An exception between Append and Post leaves the row unposted.
void RegraCliente(const OrigTabelas& o, const ColunasCliente& dest, std::int32_t contador) {
  dest.writer.Append();
  dest.CODIGO.AsInteger(contador);
  dest.NOME.AsString(o.OrigClientesNOMCLIE1.Text());
  dest.ENDERECORESIDENCIAL.AsString(o.OrigClientesENDCLIE1.Text());
  dest.BAIRRORESIDENCIAL.AsString(o.OrigClientesBAICLIE1.Text());
  dest.CIDADERESIDENCIAL.AsString(o.OrigClientesCIDCLIE1.Text());
  dest.ESTADORESIDENCIAL.AsString(o.OrigClientesESTCLIE1.Text());

  const std::string cep = ExtraiNumero(o.OrigClientesCEPCLIE1.Text().Bytes());
  // Any digits at all are formatted here, while the supplier and agreement rules demand exactly
  // eight.
  if (!cep.empty()) dest.CEPRESIDENCIAL.AsString(FormataCep(cep));

  const std::string documento = ExtraiNumero(o.OrigClientesCGCCLIE1.Text().Bytes());
  // CIC holds both kinds of document, and the digit count chooses the format: 11 for a CPF, 14 for
  // a CNPJ. Any other count leaves the column unassigned.
  if (documento.size() == 11) dest.CIC.AsString(FormataCpf(documento));
  else if (documento.size() == 14) dest.CIC.AsString(FormataCnpj(documento));

  dest.RG.AsString(o.OrigClientesIESCLIE1.Text());

  const std::string telefone = ExtraiNumero(o.OrigClientesTELCLIE1.Text().Bytes());
  if (TelefoneCabe(telefone)) dest.TELEFONERESIDENCIAL.AsString(FormataTelefone(telefone));
  const std::string celular = ExtraiNumero(o.OrigClientesCELCLIE1.Text().Bytes());
  if (TelefoneCabe(celular)) dest.CELULAR.AsString(FormataTelefone(celular));

  dest.writer.Post();
}

void RegraProduto(const OrigTabelas& o, const ColunasProduto& dest) {
  dest.writer.Append();
  dest.CODIGO.AsString(o.OrigProdutosCODMAT03.Text());
  dest.PRODUTO.AsString(o.OrigProdutosDESMAT03.Text());
  const Currency custo = o.OrigProdutosCUSMAT03.AsCurrency();
  // The comparison is on scaled integers: 0.01 is 100 and passes, 0.0099 is 99 and does not. Below
  // the threshold neither cost nor margin is assigned, so MargemSobreCusto is not called with a
  // zero or negative cost. The sale price is written either way.
  if (custo.scaled >= kUmCentavo) {
    dest.PRECOCUSTO.AsCurrency(custo);
    const Currency venda = o.OrigProdutosVENMAT03.AsCurrency();
    dest.LUCRO.AsCurrency(MargemSobreCusto(venda, custo));
  }
  dest.PRECOVENDA.AsCurrency(o.OrigProdutosVENMAT03.AsCurrency());
  // The cut comes before the trim, so a blank in second place does not reach the column: "M 2" is
  // cut to "M " and trimmed to "M".
  dest.UNIDADE.AsString(tarvo::Trim(DoisPrimeirosCaracteres(o.OrigProdutosUNISAI03.AsString())));
  dest.ESTOQUEATUAL.AsCurrency(Currency{0});
  // Section 1 is the row RegraSecaoGlobal writes, and RegraSubSecao uses the same number, so the
  // three literals must change together.
  dest.SECAO.AsInteger(1);
  const std::int32_t grupo = o.OrigProdutosGRUMAT03.AsInteger();
  dest.SUBSECAO.AsInteger(grupo != 0 ? grupo : 6);
  dest.TRIBUTACAO.AsString("Substituição Tributária");
  dest.ALIQUOTA.AsCurrency(Currency{0});
  dest.BASECALCULO.AsCurrency(Currency{0});
  dest.NCM.AsString(o.OrigProdutosCLAFIS03.Text());
  dest.writer.Post();
}

void RegraSecaoGlobal(TIB_RowWriter& dest) {
  dest.Append();
  dest.FieldByName("CODIGO").AsInteger(1);
  dest.FieldByName("SECAO").AsString("CLASSE GLOBAL");
  dest.Post();
}

void RegraSubSecao(const OrigTabelas& o, const ColunasSubSecao& dest) {
  dest.writer.Append();
  dest.CODIGO.AsInteger(o.OrigSubSecaoCODGRU21.AsInteger());
  dest.NOME.AsString(o.OrigSubSecaoDESGRU21.Text());
  dest.SECAO.AsInteger(1);
  const Currency desconto = o.OrigSubSecaoDESMAX21.AsCurrency();
  // A smaller discount, zero and negatives included, leaves the column unassigned instead of
  // storing 0.
  if (desconto.scaled >= kUmCentavo) dest.DESCONTOMAXIMO.AsCurrency(desconto);
  dest.NAOATUALIZA.AsString("N");
  dest.ALTERAPRECOENTRADA.AsString("N");
  dest.writer.Post();
}

void RegraFornecedor(const OrigTabelas& o, const ColunasFornecedor& dest) {
  dest.writer.Append();
  dest.CODIGO.AsInteger(o.OrigFornecedoresCODFORN2.AsInteger());
  dest.NOME.AsString(o.OrigFornecedoresFANFORN2.Text());
  dest.RAZAOSOCIAL.AsString(o.OrigFornecedoresNOMFORN2.Text());
  dest.ENDERECO.AsString(o.OrigFornecedoresENDFORN2.Text());
  dest.BAIRRO.AsString(o.OrigFornecedoresBAIFORN2.Text());
  dest.CIDADE.AsString(o.OrigFornecedoresCIDFORN2.Text());
  dest.ESTADO.AsString(o.OrigFornecedoresESTFORN2.Text());
  const std::string cep = ExtraiNumero(o.OrigFornecedoresCEPFORN2.Text().Bytes());
  if (cep.size() == 8) dest.CEP.AsString(FormataCep(cep));
  const std::string telefone = ExtraiNumero(o.OrigFornecedoresTELFORN2.Text().Bytes());
  if (TelefoneCabe(telefone)) dest.TELEFONE.AsString(FormataTelefone(telefone));
  // Stored as bare digits of whatever length, even none, while a client's document is checked for
  // length and formatted.
  dest.CGC.AsString(ExtraiNumero(o.OrigFornecedoresCGCFORN2.Text().Bytes()));
  dest.INSCRICAOESTADUAL.AsString(o.OrigFornecedoresIESFORN2.Text());
  dest.writer.Post();
}

// The agreement row is posted before the discount is looked at, so false means only that no
// discount rows follow, not that the agreement was left out. kConvenioExcluido is not tested here;
// the caller has to skip that record beforehand.
bool RegraConvenio(const OrigTabelas& o, const ColunasConvenio& dest, TIB_Query& QCadDesconto) {
  dest.writer.Append();
  dest.CODIGO.AsInteger(o.OrigConveniosCODCON23.AsInteger());
  dest.CODIGOINTERNO.AsInteger(o.OrigConveniosCODCON23.AsInteger());
  dest.NOME.AsString(o.OrigConveniosNOMCON23.Text());
  dest.ENDERECO.AsString(o.OrigConveniosENDCON23.Text());
  dest.BAIRRO.AsString(o.OrigConveniosBAICON23.Text());
  dest.CIDADE.AsString(o.OrigConveniosCIDCON23.Text());
  dest.ESTADO.AsString(o.OrigConveniosESTCON23.Text());
  const std::string cep = ExtraiNumero(o.OrigConveniosCEPCON23.Text().Bytes());
  if (cep.size() == 8) dest.CEP.AsString(FormataCep(cep));
  dest.writer.Post();

  const Currency desconto = o.OrigConveniosDESCON23.AsCurrency();
  // Returns before touching the query, whose parameters may still hold an earlier agreement's
  // values, so the caller must not run it after false.
  if (desconto.scaled < kUmCentavo) return false;
  // Prepared at the first discount, and again whenever it is found unprepared.
  if (!QCadDesconto.Prepared()) QCadDesconto.Prepare();
  // CONVENIO gets the same source code as the CODIGO posted above, which ties the discount rows to
  // their agreement.
  QCadDesconto.BeginUpdate();
  QCadDesconto.ParamByName("CONVENIO").AsInteger(o.OrigConveniosCODCON23.AsInteger());
  QCadDesconto.ParamByName("DESCONTO").AsCurrency(desconto);
  QCadDesconto.EndUpdate(true);
  return true;
}
