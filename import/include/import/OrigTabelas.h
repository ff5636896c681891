/*
 * Gathers 180 field objects and the five tables they read into one struct, so that building a
 * single object prepares the whole source side of the import. Construction makes the tables first,
 * then each field, which joins the table named as its first argument. The run then takes the
 * tables from Tabelas(), sets their folder, opens them and walks their records. The state shared
 * is each table's current record: moving a table changes what all its fields yield at once, so a
 * value needed later must be copied out before the move.
 */
#pragma once
// The five tables of the old system that the import reads, with every field the program
// declares for them. Each field object reads the current record of its table; a field is
// never looked up by name while records are read.
//
// Every declared field must be in the file with a type of the same class, read or not, or
// the table does not open. The member order is the declaration order: each TField adds
// itself to its table when it is built.
#include <array>

#include "dbf/TTable.h"

// The folder the tables are in until the import run points them at the one the operator typed,
// and the text the window's folder box starts with.
extern const char kPastaOrigemPadrao[];

// One object is a complete source set with its own five tables. The fields are tied to the tables
// of the same object, so whatever keeps a pointer or reference to a table or a field must not
// outlive it.
struct OrigTabelas {
  // Has to be written out: declaring the copy constructor below, even as deleted, stops the
  // language from supplying a default constructor.
  OrigTabelas() = default;
  // A memberwise copy would not build the fields anew through the constructor that joins them to a
  // table, so the copy's tables and fields would not be tied to each other. With copying deleted
  // no move is generated either, so the object stays where it was built and is passed by
  // reference.
  OrigTabelas(const OrigTabelas&) = delete;
  OrigTabelas& operator=(const OrigTabelas&) = delete;

  // The five tables in the order the run imports them.
  std::array<TTable*, 5> Tabelas() {
    // The pointers lead to members of this object: the caller does not own them and must not
    // delete them. This list, not the order of the members, decides the order of the run: index 0
    // is OrigClientes and index 4 is OrigConvenios. The size in the return type must follow the
    // list. A sixth entry with the size still 5 does not compile, but four entries with size 5 do,
    // and leave a null pointer at index 4.
    return {&OrigClientes, &OrigProdutos, &OrigSubSecao, &OrigFornecedores, &OrigConvenios};
  }

  // The tables stand above all the fields because members are built in declaration order: a field
  // placed before its table would join an object not yet constructed. Destruction runs the other
  // way, so the fields go first, while their tables still exist. The first argument repeats the
  // member's name, the second is the file name without a folder, and the third is the starting
  // folder.
  TTable OrigClientes{"OrigClientes", "CLIEN01I.DBF", kPastaOrigemPadrao};
  TTable OrigProdutos{"OrigProdutos", "MATER03I.DBF", kPastaOrigemPadrao};
  // The object and its file carry different names here: what the code calls OrigSubSecao is
  // GRUPO21I.DBF on disk, and its fields end in 21 like the file.
  TTable OrigSubSecao{"OrigSubSecao", "GRUPO21I.DBF", kPastaOrigemPadrao};
  TTable OrigFornecedores{"OrigFornecedores", "FORNE02I.DBF", kPastaOrigemPadrao};
  // Comes last in the run, after OrigSubSecao. The run counts one discount row per subsection for
  // each agreement with a discount, so 3 such agreements and 10 subsections make 30 rows besides
  // the step's own.
  TTable OrigConvenios{"OrigConvenios", "CONVE23I.DBF", kPastaOrigemPadrao};

  // CLIEN01I.DBF
  TField OrigClientesCODCLIE1{OrigClientes, "CODCLIE1", TFieldType::ftString, 4};
  TField OrigClientesNOMCLIE1{OrigClientes, "NOMCLIE1", TFieldType::ftString, 50};
  TField OrigClientesFANCLIE1{OrigClientes, "FANCLIE1", TFieldType::ftString, 40};
  // Held as text rather than as a number, so leading zeros survive: "00123" stays five characters
  // and does not become 123.
  TField OrigClientesCGCCLIE1{OrigClientes, "CGCCLIE1", TFieldType::ftString, 14};
  TField OrigClientesIESCLIE1{OrigClientes, "IESCLIE1", TFieldType::ftString, 15};
  TField OrigClientesDOCCLIE1{OrigClientes, "DOCCLIE1", TFieldType::ftString, 20};
  TField OrigClientesENDCLIE1{OrigClientes, "ENDCLIE1", TFieldType::ftString, 50};
  TField OrigClientesBAICLIE1{OrigClientes, "BAICLIE1", TFieldType::ftString, 25};
  TField OrigClientesCIDCLIE1{OrigClientes, "CIDCLIE1", TFieldType::ftString, 25};
  TField OrigClientesCEPCLIE1{OrigClientes, "CEPCLIE1", TFieldType::ftString, 8};
  TField OrigClientesESTCLIE1{OrigClientes, "ESTCLIE1", TFieldType::ftString, 2};
  TField OrigClientesTELCLIE1{OrigClientes, "TELCLIE1", TFieldType::ftString, 11};
  TField OrigClientesFAXCLIE1{OrigClientes, "FAXCLIE1", TFieldType::ftString, 11};
  TField OrigClientesCELCLIE1{OrigClientes, "CELCLIE1", TFieldType::ftString, 11};
  TField OrigClientesATTCLIE1{OrigClientes, "ATTCLIE1", TFieldType::ftString, 20};
  TField OrigClientesPESCLIE1{OrigClientes, "PESCLIE1", TFieldType::ftString, 1};
  TField OrigClientesCIVCLIE1{OrigClientes, "CIVCLIE1", TFieldType::ftString, 1};
  TField OrigClientesOBSCLIE1{OrigClientes, "OBSCLIE1", TFieldType::ftString, 44};
  TField OrigClientesMAECLIE1{OrigClientes, "MAECLIE1", TFieldType::ftString, 35};
  TField OrigClientesCOJCLIE1{OrigClientes, "COJCLIE1", TFieldType::ftString, 35};
  TField OrigClientesPAICLIE1{OrigClientes, "PAICLIE1", TFieldType::ftString, 35};
  // The last argument is the length of a text. Every ftString here gives one above zero, and the
  // float, small integer and boolean fields pass 0 because they have no text length.
  TField OrigClientesLIMCLIE1{OrigClientes, "LIMCLIE1", TFieldType::ftFloat, 0};
  // Text of 8 characters. The five tables are declared with four types only (string, float, small
  // integer and boolean), none of them a date type, so a date kept in any of these columns reaches
  // the program as characters and must be checked and converted by the code that reads it.
  TField OrigClientesDTNCLIE1{OrigClientes, "DTNCLIE1", TFieldType::ftString, 8};
  TField OrigClientesDCDCLIE1{OrigClientes, "DCDCLIE1", TFieldType::ftString, 8};
  TField OrigClientesINACLIE1{OrigClientes, "INACLIE1", TFieldType::ftString, 8};
  TField OrigClientesATICLIE1{OrigClientes, "ATICLIE1", TFieldType::ftString, 1};
  TField OrigClientesCO1CLIE1{OrigClientes, "CO1CLIE1", TFieldType::ftString, 35};
  TField OrigClientesCO2CLIE1{OrigClientes, "CO2CLIE1", TFieldType::ftString, 35};
  TField OrigClientesBO1CLIE1{OrigClientes, "BO1CLIE1", TFieldType::ftString, 30};
  TField OrigClientesBO2CLIE1{OrigClientes, "BO2CLIE1", TFieldType::ftString, 30};
  TField OrigClientesELECLIE1{OrigClientes, "ELECLIE1", TFieldType::ftString, 60};
  TField OrigClientesVENCLIE1{OrigClientes, "VENCLIE1", TFieldType::ftString, 2};
  TField OrigClientesTRACLIE1{OrigClientes, "TRACLIE1", TFieldType::ftString, 30};
  TField OrigClientesPROCLIE1{OrigClientes, "PROCLIE1", TFieldType::ftString, 30};
  TField OrigClientesDT1CLIE1{OrigClientes, "DT1CLIE1", TFieldType::ftString, 8};
  TField OrigClientesDT2CLIE1{OrigClientes, "DT2CLIE1", TFieldType::ftString, 8};
  TField OrigClientesDT3CLIE1{OrigClientes, "DT3CLIE1", TFieldType::ftString, 8};
  TField OrigClientesDT4CLIE1{OrigClientes, "DT4CLIE1", TFieldType::ftString, 8};
  TField OrigClientesOB1CLIE1{OrigClientes, "OB1CLIE1", TFieldType::ftString, 30};
  TField OrigClientesOB2CLIE1{OrigClientes, "OB2CLIE1", TFieldType::ftString, 30};
  TField OrigClientesOB3CLIE1{OrigClientes, "OB3CLIE1", TFieldType::ftString, 30};
  TField OrigClientesOB4CLIE1{OrigClientes, "OB4CLIE1", TFieldType::ftString, 30};
  // The four ftBoolean fields from here to CCFCLIE1 are the only ones in the five tables. A
  // logical column of a DBF file can also be uninitialised, neither true nor false, so code using
  // them has to allow for a value that was never set.
  TField OrigClientesSPCCLIE1{OrigClientes, "SPCCLIE1", TFieldType::ftBoolean, 0};
  TField OrigClientesSERCLIE1{OrigClientes, "SERCLIE1", TFieldType::ftBoolean, 0};
  TField OrigClientesPTTCLIE1{OrigClientes, "PTTCLIE1", TFieldType::ftBoolean, 0};
  TField OrigClientesCCFCLIE1{OrigClientes, "CCFCLIE1", TFieldType::ftBoolean, 0};
  TField OrigClientesMALCLIE1{OrigClientes, "MALCLIE1", TFieldType::ftString, 1};
  TField OrigClientesFOTCLIE1{OrigClientes, "FOTCLIE1", TFieldType::ftString, 80};
  TField OrigClientesCLACLIE1{OrigClientes, "CLACLIE1", TFieldType::ftString, 1};
  // EN2, BA2, CI2, CE2 and ES2 repeat the lengths of END, BAI, CID, CEP and EST above: 50, 25, 25,
  // 8 and 2. Since the types and lengths match, nothing in the declarations would reveal a field
  // of one group read in place of its twin.
  TField OrigClientesEN2CLIE1{OrigClientes, "EN2CLIE1", TFieldType::ftString, 50};
  TField OrigClientesBA2CLIE1{OrigClientes, "BA2CLIE1", TFieldType::ftString, 25};
  TField OrigClientesCI2CLIE1{OrigClientes, "CI2CLIE1", TFieldType::ftString, 25};
  TField OrigClientesCE2CLIE1{OrigClientes, "CE2CLIE1", TFieldType::ftString, 8};
  TField OrigClientesES2CLIE1{OrigClientes, "ES2CLIE1", TFieldType::ftString, 2};
  // A whole number among floats; the only other ftSmallint is QTDUNI03 in the products.
  TField OrigClientesNFICLIE1{OrigClientes, "NFICLIE1", TFieldType::ftSmallint, 0};
  TField OrigClientesRENCLIE1{OrigClientes, "RENCLIE1", TFieldType::ftFloat, 0};
  TField OrigClientesROTCLIE1{OrigClientes, "ROTCLIE1", TFieldType::ftString, 2};
  // The one field of this table whose name does not end in CLIE1, so a name put together from a
  // prefix and that ending would miss it.
  TField OrigClientesMENSAL01{OrigClientes, "MENSAL01", TFieldType::ftFloat, 0};
  // Two characters, the same length as CODCON23, so any code of OrigConvenios fits here whole.
  TField OrigClientesCOVCLIE1{OrigClientes, "COVCLIE1", TFieldType::ftString, 2};

  // MATER03I.DBF
  TField OrigProdutosCODMAT03{OrigProdutos, "CODMAT03", TFieldType::ftString, 13};
  TField OrigProdutosATIMAT03{OrigProdutos, "ATIMAT03", TFieldType::ftString, 1};
  // The product's name that the run's summary keeps, as read, for a product it leaves out
  // (DroppedProduct::name).
  TField OrigProdutosDESMAT03{OrigProdutos, "DESMAT03", TFieldType::ftString, 50};
  TField OrigProdutosUNIENT03{OrigProdutos, "UNIENT03", TFieldType::ftString, 3};
  TField OrigProdutosUNISAI03{OrigProdutos, "UNISAI03", TFieldType::ftString, 3};
  // Three characters, as long as CODGRU21 in OrigSubSecao. Both are text, so if the two are
  // compared, "7" and "007" are different values.
  TField OrigProdutosGRUMAT03{OrigProdutos, "GRUMAT03", TFieldType::ftString, 3};
  TField OrigProdutosMARMAT03{OrigProdutos, "MARMAT03", TFieldType::ftString, 30};
  // Four characters, the same length as CODFORN2 in OrigFornecedores, so a code of that table fits
  // without being cut.
  TField OrigProdutosFORMAT03{OrigProdutos, "FORMAT03", TFieldType::ftString, 4};
  // The decimal values of this table are read as ftFloat. Binary floating point cannot hold most
  // decimal fractions exactly, 0.10 for one, so compare or total them with rounding, not with
  // plain equality.
  TField OrigProdutosCUSMAT03{OrigProdutos, "CUSMAT03", TFieldType::ftFloat, 0};
  TField OrigProdutosCUSANT03{OrigProdutos, "CUSANT03", TFieldType::ftFloat, 0};
  TField OrigProdutosMEDMAT03{OrigProdutos, "MEDMAT03", TFieldType::ftFloat, 0};
  TField OrigProdutosVENMAT03{OrigProdutos, "VENMAT03", TFieldType::ftFloat, 0};
  TField OrigProdutosVENPRO03{OrigProdutos, "VENPRO03", TFieldType::ftFloat, 0};
  TField OrigProdutosVENPRA03{OrigProdutos, "VENPRA03", TFieldType::ftFloat, 0};
  TField OrigProdutosOBSMAT03{OrigProdutos, "OBSMAT03", TFieldType::ftString, 44};
  TField OrigProdutosCLAMAT03{OrigProdutos, "CLAMAT03", TFieldType::ftString, 1};
  TField OrigProdutosLOCMAT03{OrigProdutos, "LOCMAT03", TFieldType::ftString, 20};
  TField OrigProdutosCOMISS03{OrigProdutos, "COMISS03", TFieldType::ftFloat, 0};
  TField OrigProdutosSEGMAT03{OrigProdutos, "SEGMAT03", TFieldType::ftFloat, 0};
  TField OrigProdutosPEDMAT03{OrigProdutos, "PEDMAT03", TFieldType::ftFloat, 0};
  TField OrigProdutosATUCOM03{OrigProdutos, "ATUCOM03", TFieldType::ftString, 8};
  TField OrigProdutosATUVEN03{OrigProdutos, "ATUVEN03", TFieldType::ftString, 8};
  TField OrigProdutosATUDTA03{OrigProdutos, "ATUDTA03", TFieldType::ftString, 8};
  // Text of one character, while TRIVEN03 just below is a float: the shared prefix does not mean a
  // shared type.
  TField OrigProdutosTRIMAT03{OrigProdutos, "TRIMAT03", TFieldType::ftString, 1};
  TField OrigProdutosTRIVEN03{OrigProdutos, "TRIVEN03", TFieldType::ftFloat, 0};
  // Easily confused with MARGE103 on the next line: the names differ in a single character, M
  // against 1, and both are floats, so a mix-up compiles and reads without an error.
  TField OrigProdutosMARGEM03{OrigProdutos, "MARGEM03", TFieldType::ftFloat, 0};
  TField OrigProdutosMARGE103{OrigProdutos, "MARGE103", TFieldType::ftFloat, 0};
  TField OrigProdutosQTDUNI03{OrigProdutos, "QTDUNI03", TFieldType::ftSmallint, 0};
  TField OrigProdutosFATUNI03{OrigProdutos, "FATUNI03", TFieldType::ftFloat, 0};
  TField OrigProdutosPERDES03{OrigProdutos, "PERDES03", TFieldType::ftFloat, 0};
  TField OrigProdutosPERIPI03{OrigProdutos, "PERIPI03", TFieldType::ftFloat, 0};
  TField OrigProdutosPERCRE03{OrigProdutos, "PERCRE03", TFieldType::ftFloat, 0};
  TField OrigProdutosPERDNF03{OrigProdutos, "PERDNF03", TFieldType::ftFloat, 0};
  TField OrigProdutosAPLMAT03{OrigProdutos, "APLMAT03", TFieldType::ftString, 40};
  TField OrigProdutosPADMAT03{OrigProdutos, "PADMAT03", TFieldType::ftString, 1};
  TField OrigProdutosCODFAB03{OrigProdutos, "CODFAB03", TFieldType::ftString, 15};
  TField OrigProdutosSITMAT03{OrigProdutos, "SITMAT03", TFieldType::ftString, 3};
  TField OrigProdutosQTDMAT03{OrigProdutos, "QTDMAT03", TFieldType::ftFloat, 0};
  TField OrigProdutosFOTMAT03{OrigProdutos, "FOTMAT03", TFieldType::ftString, 80};
  TField OrigProdutosTEMPIS03{OrigProdutos, "TEMPIS03", TFieldType::ftString, 1};
  TField OrigProdutosTEMCOF03{OrigProdutos, "TEMCOF03", TFieldType::ftString, 1};
  TField OrigProdutosGRAMAT03{OrigProdutos, "GRAMAT03", TFieldType::ftString, 30};
  TField OrigProdutosPERRED03{OrigProdutos, "PERRED03", TFieldType::ftFloat, 0};
  TField OrigProdutosCODDCB03{OrigProdutos, "CODDCB03", TFieldType::ftString, 12};
  TField OrigProdutosCODNBM03{OrigProdutos, "CODNBM03", TFieldType::ftString, 15};
  TField OrigProdutosRMSMAT03{OrigProdutos, "RMSMAT03", TFieldType::ftString, 13};
  TField OrigProdutosDATRMS03{OrigProdutos, "DATRMS03", TFieldType::ftString, 8};
  // A column of its own beside APLMAT03, with 80 characters against 40. Its name is ten characters
  // long, the most that a field name in a classic DBF header can hold, and the suffix is part of
  // the name the file must contain.
  TField OrigProdutosAPLMAT03_1{OrigProdutos, "APLMAT03_1", TFieldType::ftString, 80};
  TField OrigProdutosPROMAT03{OrigProdutos, "PROMAT03", TFieldType::ftString, 9};
  // PORMAT03 and PROMAT03 above differ only by two swapped letters; the lengths, 2 and 9, tell
  // them apart.
  TField OrigProdutosPORMAT03{OrigProdutos, "PORMAT03", TFieldType::ftString, 2};
  TField OrigProdutosTIPLIS03{OrigProdutos, "TIPLIS03", TFieldType::ftString, 1};
  TField OrigProdutosTIPPRE03{OrigProdutos, "TIPPRE03", TFieldType::ftString, 1};
  TField OrigProdutosDTAVIG03{OrigProdutos, "DTAVIG03", TFieldType::ftString, 8};
  TField OrigProdutosCODFAR03{OrigProdutos, "CODFAR03", TFieldType::ftString, 6};
  TField OrigProdutosNOMSAL03{OrigProdutos, "NOMSAL03", TFieldType::ftString, 80};
  TField OrigProdutosAPRMAT03{OrigProdutos, "APRMAT03", TFieldType::ftString, 40};
  TField OrigProdutosESTMAX03{OrigProdutos, "ESTMAX03", TFieldType::ftFloat, 0};
  TField OrigProdutosCLAFIS03{OrigProdutos, "CLAFIS03", TFieldType::ftString, 10};
  TField OrigProdutosTARMAT03{OrigProdutos, "TARMAT03", TFieldType::ftString, 10};
  TField OrigProdutosQTDCAI03{OrigProdutos, "QTDCAI03", TFieldType::ftFloat, 0};
  // Three CUST and VEND pairs follow, in the order 12, 19, 17 rather than ascending. Code that
  // walks them by position must keep to that order, or it would take the 19 pair for the 17 pair.
  TField OrigProdutosCUST1203{OrigProdutos, "CUST1203", TFieldType::ftFloat, 0};
  TField OrigProdutosVEND1203{OrigProdutos, "VEND1203", TFieldType::ftFloat, 0};
  TField OrigProdutosCUST1903{OrigProdutos, "CUST1903", TFieldType::ftFloat, 0};
  TField OrigProdutosVEND1903{OrigProdutos, "VEND1903", TFieldType::ftFloat, 0};
  TField OrigProdutosCUST1703{OrigProdutos, "CUST1703", TFieldType::ftFloat, 0};
  TField OrigProdutosVEND1703{OrigProdutos, "VEND1703", TFieldType::ftFloat, 0};
  TField OrigProdutosBONMAT03{OrigProdutos, "BONMAT03", TFieldType::ftFloat, 0};
  TField OrigProdutosBONCAD03{OrigProdutos, "BONCAD03", TFieldType::ftFloat, 0};
  TField OrigProdutosNUMLOT03{OrigProdutos, "NUMLOT03", TFieldType::ftString, 15};

  // GRUPO21I.DBF
  TField OrigSubSecaoCODGRU21{OrigSubSecao, "CODGRU21", TFieldType::ftString, 3};
  TField OrigSubSecaoDESGRU21{OrigSubSecao, "DESGRU21", TFieldType::ftString, 40};
  // This and PERCOM21 are the table's only numbers; its other two fields are text.
  TField OrigSubSecaoDESMAX21{OrigSubSecao, "DESMAX21", TFieldType::ftFloat, 0};
  TField OrigSubSecaoPERCOM21{OrigSubSecao, "PERCOM21", TFieldType::ftFloat, 0};

  // FORNE02I.DBF
  TField OrigFornecedoresCODFORN2{OrigFornecedores, "CODFORN2", TFieldType::ftString, 4};
  TField OrigFornecedoresNOMFORN2{OrigFornecedores, "NOMFORN2", TFieldType::ftString, 50};
  TField OrigFornecedoresFANFORN2{OrigFornecedores, "FANFORN2", TFieldType::ftString, 40};
  TField OrigFornecedoresCGCFORN2{OrigFornecedores, "CGCFORN2", TFieldType::ftString, 14};
  TField OrigFornecedoresIESFORN2{OrigFornecedores, "IESFORN2", TFieldType::ftString, 15};
  TField OrigFornecedoresENDFORN2{OrigFornecedores, "ENDFORN2", TFieldType::ftString, 50};
  TField OrigFornecedoresBAIFORN2{OrigFornecedores, "BAIFORN2", TFieldType::ftString, 25};
  TField OrigFornecedoresCIDFORN2{OrigFornecedores, "CIDFORN2", TFieldType::ftString, 25};
  TField OrigFornecedoresCEPFORN2{OrigFornecedores, "CEPFORN2", TFieldType::ftString, 8};
  TField OrigFornecedoresESTFORN2{OrigFornecedores, "ESTFORN2", TFieldType::ftString, 2};
  TField OrigFornecedoresTELFORN2{OrigFornecedores, "TELFORN2", TFieldType::ftString, 11};
  TField OrigFornecedoresTE1FORN2{OrigFornecedores, "TE1FORN2", TFieldType::ftString, 11};
  TField OrigFornecedoresFAXFORN2{OrigFornecedores, "FAXFORN2", TFieldType::ftString, 11};
  TField OrigFornecedoresCXPFORN2{OrigFornecedores, "CXPFORN2", TFieldType::ftString, 5};
  TField OrigFornecedoresRMLFORN2{OrigFornecedores, "RMLFORN2", TFieldType::ftString, 4};
  TField OrigFornecedoresATTFORN2{OrigFornecedores, "ATTFORN2", TFieldType::ftString, 20};
  TField OrigFornecedoresPESFORN2{OrigFornecedores, "PESFORN2", TFieldType::ftString, 1};
  TField OrigFornecedoresSITFORN2{OrigFornecedores, "SITFORN2", TFieldType::ftString, 1};
  TField OrigFornecedoresOBSFORN2{OrigFornecedores, "OBSFORN2", TFieldType::ftString, 44};
  TField OrigFornecedoresELEFORN2{OrigFornecedores, "ELEFORN2", TFieldType::ftString, 60};
  TField OrigFornecedoresHOMFORN2{OrigFornecedores, "HOMFORN2", TFieldType::ftString, 60};
  TField OrigFornecedoresDCDFORN2{OrigFornecedores, "DCDFORN2", TFieldType::ftString, 8};
  TField OrigFornecedoresRNOFORN2{OrigFornecedores, "RNOFORN2", TFieldType::ftString, 35};
  TField OrigFornecedoresRENFORN2{OrigFornecedores, "RENFORN2", TFieldType::ftString, 40};
  // RCI comes before RBA here, whereas BAI comes before CID in the group above. All four are texts
  // of 25 characters, so copying one group's order onto the other would swap two values without
  // any type or length giving it away.
  TField OrigFornecedoresRCIFORN2{OrigFornecedores, "RCIFORN2", TFieldType::ftString, 25};
  TField OrigFornecedoresRBAFORN2{OrigFornecedores, "RBAFORN2", TFieldType::ftString, 25};
  TField OrigFornecedoresRCPFORN2{OrigFornecedores, "RCPFORN2", TFieldType::ftString, 8};
  TField OrigFornecedoresRTEFORN2{OrigFornecedores, "RTEFORN2", TFieldType::ftString, 11};
  TField OrigFornecedoresRFAFORN2{OrigFornecedores, "RFAFORN2", TFieldType::ftString, 11};
  TField OrigFornecedoresRCEFORN2{OrigFornecedores, "RCEFORN2", TFieldType::ftString, 11};
  TField OrigFornecedoresRESFORN2{OrigFornecedores, "RESFORN2", TFieldType::ftString, 2};
  // Two characters, against the 30 of TRACLIE1 in the clients: the same prefix does not promise
  // the same form of content, so code written for one table's field does not carry over to the
  // other unchecked.
  TField OrigFornecedoresTRAFORN2{OrigFornecedores, "TRAFORN2", TFieldType::ftString, 2};
  TField OrigFornecedoresCONFORN2{OrigFornecedores, "CONFORN2", TFieldType::ftString, 30};
  TField OrigFornecedoresPRAFORN2{OrigFornecedores, "PRAFORN2", TFieldType::ftString, 15};
  TField OrigFornecedoresTIPFORN2{OrigFornecedores, "TIPFORN2", TFieldType::ftString, 1};

  // CONVE23I.DBF
  TField OrigConveniosCODCON23{OrigConvenios, "CODCON23", TFieldType::ftString, 2};
  TField OrigConveniosNOMCON23{OrigConvenios, "NOMCON23", TFieldType::ftString, 35};
  TField OrigConveniosCGCCON23{OrigConvenios, "CGCCON23", TFieldType::ftString, 14};
  TField OrigConveniosIESCON23{OrigConvenios, "IESCON23", TFieldType::ftString, 15};
  TField OrigConveniosENDCON23{OrigConvenios, "ENDCON23", TFieldType::ftString, 50};
  TField OrigConveniosBAICON23{OrigConvenios, "BAICON23", TFieldType::ftString, 25};
  TField OrigConveniosCIDCON23{OrigConvenios, "CIDCON23", TFieldType::ftString, 25};
  TField OrigConveniosCEPCON23{OrigConvenios, "CEPCON23", TFieldType::ftString, 8};
  TField OrigConveniosESTCON23{OrigConvenios, "ESTCON23", TFieldType::ftString, 2};
  TField OrigConveniosTELCON23{OrigConvenios, "TELCON23", TFieldType::ftString, 11};
  // The only number in this table; the twelve other fields are text. It sits between two text
  // fields of 11 characters, so reading the columns by position needs care here.
  TField OrigConveniosDESCON23{OrigConvenios, "DESCON23", TFieldType::ftFloat, 0};
  TField OrigConveniosFAXCON23{OrigConvenios, "FAXCON23", TFieldType::ftString, 11};
  TField OrigConveniosATTCON23{OrigConvenios, "ATTCON23", TFieldType::ftString, 30};
};
