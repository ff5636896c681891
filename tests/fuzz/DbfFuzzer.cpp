// libFuzzer target for the dBase reader and the five source tables.
//
// Each input is taken as the whole content of a .DBF file. It is written under the file
// name of each of the five tables in a private folder, the table is pointed at the folder,
// opened and walked to the end, and every declared field of every record is read with every
// accessor. A SourceError or ConvertError is an expected outcome of bad bytes; anything
// else (a crash, a hang, a leak, a sanitizer report, another exception) is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "convert/ConvertError.h"
#include "dbf/DbfFile.h"
#include "dbf/SourceError.h"
#include "import/OrigTabelas.h"

using namespace tarvo;

namespace {

std::filesystem::path g_folder;

void RemoveFolder() {
  std::error_code ec;
  if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ec);
}

const std::filesystem::path& Folder() {
  if (g_folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    g_folder = pattern;
    std::atexit(RemoveFolder);
  }
  return g_folder;
}

void WriteFile(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) {
    std::perror("fopen");
    std::abort();
  }
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// Keeps the compiler from dropping reads whose results are not otherwise used.
volatile std::size_t g_sink;

void ReadField(const TField& field) {
  try {
    g_sink = g_sink + field.IsNull();
  } catch (const SourceError&) {
  }
  try {
    g_sink = g_sink + field.AsString().size();
  } catch (const SourceError&) {
  }
  try {
    // The way the stages write most texts: straight from the code page into ISO8859_1.
    char latin1[256];
    g_sink = g_sink + field.Text().TrimmedRight().ToLatin1(latin1, sizeof latin1);
  } catch (const SourceError&) {
  }
  try {
    g_sink = g_sink + static_cast<std::size_t>(field.AsInteger());
  } catch (const SourceError&) {
  } catch (const ConvertError&) {
  }
  try {
    g_sink = g_sink + static_cast<std::size_t>(field.AsCurrency().scaled);
  } catch (const SourceError&) {
  } catch (const ConvertError&) {
  }
}

void Walk(TTable& table) {
  try {
    table.Close();
    table.SetDatabaseName(Folder().string());
    table.Open();
    g_sink = g_sink + static_cast<std::size_t>(table.RecordCount());
    table.First();
    // A walk never visits more records than the file counts; more would be a hang.
    std::int64_t visited = 0;
    const std::int64_t limit = table.File()->StoredRecords();
    while (!table.Eof()) {
      for (const TField* field : table.Fields()) ReadField(*field);
      table.Next();
      if (++visited > limit) std::abort();
    }
    table.Next();  // past the end: stays there
    if (!table.Eof()) std::abort();
  } catch (const SourceError&) {
  } catch (const ConvertError&) {
  }
  table.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static OrigTabelas tabelas;
  for (TTable* table : tabelas.Tabelas()) {
    const std::filesystem::path file = Folder() / table->TableName();
    WriteFile(file, data, size);
    Walk(*table);
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
  return 0;
}
