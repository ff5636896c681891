#pragma once
// The dBase tables as the import reads them: TTable and its declared fields (TField). The
// public names below are what the run and the stages use.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/CodedText.h"
#include "convert/Currency.h"
#include "dbf/CodePageGuess.h"

// Field types as the table reader reports them. The names (FieldTypeName) are the ones the
// type-mismatch message shows.
enum class TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftShortint,
  ftByte,
  ftTimeStamp,
  ftFMTBcd
};
const char* FieldTypeName(TFieldType t);  // "String", "SmallInt", "Float", "Date", "Memo", ...

class TTable;
namespace tarvo {
class DbfFile;  // the reader (dbf/DbfFile.h)
class SourceError;
}  // namespace tarvo

// A declared field of a source table, named by table + field (OrigClientesNOMCLIE1).
// Reads the current record of its table. Not copyable: the table keeps a pointer to it.
class TField {
 public:
  TField(TTable& table, std::string fieldName, TFieldType dataType, int size = 0);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& Name() const { return name_; }            // OrigClientesNOMCLIE1
  const std::string& FieldName() const { return fieldName_; }  // NOMCLIE1
  TFieldType DataType() const { return dataType_; }
  int Size() const { return size_; }

  bool IsNull() const;           // the field holds no value (blank)
  std::string AsString() const;  // UTF-8; "" when blank; ends before the first NUL
  // True when the text holds characters Portuguese text does not use (CodePage::HasOddCharacters).
  bool HasOddCharacters() const;
  tarvo::CodedText Text() const;       // the same text, still in the table's code page; it
                                       // reads the reader's buffer, so it lasts until the
                                       // table moves to another record
  std::int32_t AsInteger() const;      // StrToInt of AsString()
  tarvo::Currency AsCurrency() const;  // CurrencyFromDouble of the stored number; 0 when blank

 private:
  friend class TTable;
  // The bytes of record `rec` that this field reads, padding included.
  std::string_view Stored(std::int64_t rec) const;
  // The refusal of a read of the bound file field's type as `what` ("texto", "número").
  tarvo::SourceError NotReadableAs(const char* what) const;

  // What a read needs comes first, in the object's first bytes.
  TTable& table_;
  int fileIndex_ = -1;  // index of the bound file field, set by TTable::Open
  // The bound file field's place in a record and its type letter, copied at Open: a read of
  // a record looks at this object and the record, not at the file's field list.
  std::uint32_t offset_ = 0;
  int length_ = 0;
  char type_ = 0;
  std::string fieldName_;
  std::string name_;
  TFieldType dataType_;
  int size_;
};

// A dBase table of the source folder: TableName in the folder DatabaseName.
class TTable {
 public:
  TTable(std::string name, std::string tableName, std::string databaseName);
  ~TTable();
  TTable(const TTable&) = delete;
  TTable& operator=(const TTable&) = delete;

  const std::string& Name() const { return name_; }            // OrigClientes
  const std::string& TableName() const { return tableName_; }  // CLIEN01I.DBF
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(std::string folder);  // only while closed (SourceError otherwise)
  // The code page of the texts (the reader's name, see CodePageNamed), overriding the
  // language driver byte of the file; empty (the default): the byte decides. Only while closed.
  void SetCodePage(std::string codePage);
  const std::string& CodePageSetting() const { return codePage_; }

  // Opens the file (looked up in the folder without regard to letter case) and binds the
  // declared fields; failures carry "<Name>: " in front. Opening an open table does nothing.
  void Open();
  void Close();
  bool Active() const;

  std::int32_t RecordCount() const;  // records that First/Next visit (deleted ones excluded)
  void First();
  void Next();
  bool Eof() const;
  std::int64_t RecNo() const;  // physical record number (1-based) of the current record
  // Whether no text of the current record can hold a character that Portuguese text does not
  // use (TField::HasOddCharacters), seen in one look at the whole record: then its fields need
  // no look one by one. It is so for most records of a store read in its right code page.
  // False without a current record.
  bool RecordHasNoOddText() const;
  // What the reader met in the open file and read past, one Portuguese sentence each, naming
  // the file: a header that counts records past the end-of-file mark, records whose flag is
  // damaged (left out of the walk). Empty for a table written as dBase writes it.
  std::vector<std::string> ReadingNotes() const;
  // The code page the table's texts are read in (the setting's, or the header's).
  const char* CodePageName() const;
  // Another code page that reads the table's texts as Portuguese clearly better than the one
  // in use (JudgeCodePage, judged on the texts of the declared String fields of the first
  // records when the table opens), or nullptr. While there is one, every text beyond ASCII
  // counts as odd.
  const char* BetterCodePageName() const { return betterCodePage_; }
  // What that judgement found: the suggested page, the texts as read each way, the records
  // that read better in each page.
  const tarvo::CodePageVerdict& CodePageJudgement() const { return verdict_; }

  const std::vector<TField*>& Fields() const { return fields_; }
  const tarvo::DbfFile* File() const { return file_.get(); }

 private:
  friend class TField;
  // The record a read of `field` looks at; SourceError when the table is closed or at the end.
  std::int64_t ReadableRecord(const TField& field) const {
    if (!file_ || eof_ || recIndex_ < 0) [[unlikely]]
      NoReadableRecord(field);
    return recIndex_;
  }
  [[noreturn]] void NoReadableRecord(const TField& field) const;
  // The file's NextLive; a failed read carries "<Name>: " in front. First and Next read the
  // records they stand on, so the reads of the fields never go to the file.
  std::int64_t NextLive(std::int64_t index) const;
  void Bind(const tarvo::DbfFile& file);  // binds every declared field or throws (no table prefix)
  void Unbind();
  void RequireOpen() const;  // SourceError when the table is closed
  void JudgeCodePage();      // sets betterCodePage_ from a sample of the texts

  std::string name_, tableName_, databaseName_, codePage_;
  std::vector<TField*> fields_;
  std::unique_ptr<tarvo::DbfFile> file_;
  const char* betterCodePage_ = nullptr;
  tarvo::CodePageVerdict verdict_;
  // cursor state
  std::int64_t recIndex_ = -1;
  bool eof_ = true;
};
