#include "RecordRules.h"

#include <string>

#include "convert/Blanks.h"
#include "convert/Currency.h"
#include "convert/Formatos.h"
#include "convert/Numbers.h"
#include "firebird/IB_Components.h"
#include "import/OrigTabelas.h"

namespace {

// 0.01 as a scaled currency integer: the threshold for costs and discounts.
constexpr std::int64_t kUmCentavo = 100;

bool TelefoneCabe(const std::string& d) { return d.size() == 8 || d.size() == 10; }

// The first two characters of a UTF-8 text.
std::string DoisPrimeirosCaracteres(const std::string& text) {
  std::size_t end = 0;
  for (int characters = 0; characters < 2 && end < text.size(); ++characters) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

}  // namespace

void RegraCliente(const OrigTabelas& o, TIB_RowWriter& dest, std::int32_t contador) {
  dest.Append();
  dest.FieldByName("CODIGO").AsInteger(contador);
  dest.FieldByName("NOME").AsString(o.OrigClientesNOMCLIE1.Text());
  dest.FieldByName("ENDERECORESIDENCIAL").AsString(o.OrigClientesENDCLIE1.Text());
  dest.FieldByName("BAIRRORESIDENCIAL").AsString(o.OrigClientesBAICLIE1.Text());
  dest.FieldByName("CIDADERESIDENCIAL").AsString(o.OrigClientesCIDCLIE1.Text());
  dest.FieldByName("ESTADORESIDENCIAL").AsString(o.OrigClientesESTCLIE1.Text());

  const std::string cep = ExtraiNumero(o.OrigClientesCEPCLIE1.Text().Bytes());
  if (!cep.empty()) dest.FieldByName("CEPRESIDENCIAL").AsString(FormataCep(cep));

  const std::string documento = ExtraiNumero(o.OrigClientesCGCCLIE1.Text().Bytes());
  if (documento.size() == 11) dest.FieldByName("CIC").AsString(FormataCpf(documento));
  else if (documento.size() == 14) dest.FieldByName("CIC").AsString(FormataCnpj(documento));

  dest.FieldByName("RG").AsString(o.OrigClientesIESCLIE1.Text());

  const std::string telefone = ExtraiNumero(o.OrigClientesTELCLIE1.Text().Bytes());
  if (TelefoneCabe(telefone)) dest.FieldByName("TELEFONERESIDENCIAL").AsString(FormataTelefone(telefone));
  const std::string celular = ExtraiNumero(o.OrigClientesCELCLIE1.Text().Bytes());
  if (TelefoneCabe(celular)) dest.FieldByName("CELULAR").AsString(FormataTelefone(celular));

  dest.Post();
}

void RegraProduto(const OrigTabelas& o, TIB_RowWriter& dest) {
  dest.Append();
  dest.FieldByName("CODIGO").AsString(o.OrigProdutosCODMAT03.Text());
  dest.FieldByName("PRODUTO").AsString(o.OrigProdutosDESMAT03.Text());
  const Currency custo = o.OrigProdutosCUSMAT03.AsCurrency();
  if (custo.scaled >= kUmCentavo) {
    dest.FieldByName("PRECOCUSTO").AsCurrency(custo);
    const Currency venda = o.OrigProdutosVENMAT03.AsCurrency();
    dest.FieldByName("LUCRO").AsCurrency(MargemSobreCusto(venda, custo));
  }
  dest.FieldByName("PRECOVENDA").AsCurrency(o.OrigProdutosVENMAT03.AsCurrency());
  dest.FieldByName("UNIDADE").AsString(tarvo::Trim(DoisPrimeirosCaracteres(o.OrigProdutosUNISAI03.AsString())));
  dest.FieldByName("ESTOQUEATUAL").AsCurrency(Currency{0});
  dest.FieldByName("SECAO").AsInteger(1);
  const std::int32_t grupo = o.OrigProdutosGRUMAT03.AsInteger();
  dest.FieldByName("SUBSECAO").AsInteger(grupo != 0 ? grupo : 6);
  dest.FieldByName("TRIBUTACAO").AsString("Substituição Tributária");
  dest.FieldByName("ALIQUOTA").AsCurrency(Currency{0});
  dest.FieldByName("BASECALCULO").AsCurrency(Currency{0});
  dest.FieldByName("NCM").AsString(o.OrigProdutosCLAFIS03.Text());
  dest.Post();
}

void RegraSecaoGlobal(TIB_RowWriter& dest) {
  dest.Append();
  dest.FieldByName("CODIGO").AsInteger(1);
  dest.FieldByName("SECAO").AsString("CLASSE GLOBAL");
  dest.Post();
}

void RegraSubSecao(const OrigTabelas& o, TIB_RowWriter& dest) {
  dest.Append();
  dest.FieldByName("CODIGO").AsInteger(o.OrigSubSecaoCODGRU21.AsInteger());
  dest.FieldByName("NOME").AsString(o.OrigSubSecaoDESGRU21.Text());
  dest.FieldByName("SECAO").AsInteger(1);
  const Currency desconto = o.OrigSubSecaoDESMAX21.AsCurrency();
  if (desconto.scaled >= kUmCentavo) dest.FieldByName("DESCONTOMAXIMO").AsCurrency(desconto);
  dest.FieldByName("NAOATUALIZA").AsString("N");
  dest.FieldByName("ALTERAPRECOENTRADA").AsString("N");
  dest.Post();
}

void RegraFornecedor(const OrigTabelas& o, TIB_RowWriter& dest) {
  dest.Append();
  dest.FieldByName("CODIGO").AsInteger(o.OrigFornecedoresCODFORN2.AsInteger());
  dest.FieldByName("NOME").AsString(o.OrigFornecedoresFANFORN2.Text());
  dest.FieldByName("RAZAOSOCIAL").AsString(o.OrigFornecedoresNOMFORN2.Text());
  dest.FieldByName("ENDERECO").AsString(o.OrigFornecedoresENDFORN2.Text());
  dest.FieldByName("BAIRRO").AsString(o.OrigFornecedoresBAIFORN2.Text());
  dest.FieldByName("CIDADE").AsString(o.OrigFornecedoresCIDFORN2.Text());
  dest.FieldByName("ESTADO").AsString(o.OrigFornecedoresESTFORN2.Text());
  const std::string cep = ExtraiNumero(o.OrigFornecedoresCEPFORN2.Text().Bytes());
  if (cep.size() == 8) dest.FieldByName("CEP").AsString(FormataCep(cep));
  const std::string telefone = ExtraiNumero(o.OrigFornecedoresTELFORN2.Text().Bytes());
  if (TelefoneCabe(telefone)) dest.FieldByName("TELEFONE").AsString(FormataTelefone(telefone));
  dest.FieldByName("CGC").AsString(ExtraiNumero(o.OrigFornecedoresCGCFORN2.Text().Bytes()));
  dest.FieldByName("INSCRICAOESTADUAL").AsString(o.OrigFornecedoresIESFORN2.Text());
  dest.Post();
}

bool RegraConvenio(const OrigTabelas& o, TIB_RowWriter& dest, TIB_Query& QCadDesconto) {
  dest.Append();
  dest.FieldByName("CODIGO").AsInteger(o.OrigConveniosCODCON23.AsInteger());
  dest.FieldByName("CODIGOINTERNO").AsInteger(o.OrigConveniosCODCON23.AsInteger());
  dest.FieldByName("NOME").AsString(o.OrigConveniosNOMCON23.Text());
  dest.FieldByName("ENDERECO").AsString(o.OrigConveniosENDCON23.Text());
  dest.FieldByName("BAIRRO").AsString(o.OrigConveniosBAICON23.Text());
  dest.FieldByName("CIDADE").AsString(o.OrigConveniosCIDCON23.Text());
  dest.FieldByName("ESTADO").AsString(o.OrigConveniosESTCON23.Text());
  const std::string cep = ExtraiNumero(o.OrigConveniosCEPCON23.Text().Bytes());
  if (cep.size() == 8) dest.FieldByName("CEP").AsString(FormataCep(cep));
  dest.Post();

  const Currency desconto = o.OrigConveniosDESCON23.AsCurrency();
  if (desconto.scaled < kUmCentavo) return false;
  // Prepared at the first discount, and again whenever it is found unprepared.
  if (!QCadDesconto.Prepared()) QCadDesconto.Prepare();
  QCadDesconto.BeginUpdate();
  QCadDesconto.ParamByName("CONVENIO").AsInteger(o.OrigConveniosCODCON23.AsInteger());
  QCadDesconto.ParamByName("DESCONTO").AsCurrency(desconto);
  QCadDesconto.EndUpdate(true);
  QCadDesconto.ExecSQL();
  return true;
}
