#pragma once
// What the import window is, whichever toolkit draws it: the Qt window's tests and the Win32
// window's tests hold their window to these rows, so that the two stay the same window.
#include <string>

namespace importwindow {

inline constexpr const char* kCaption = "Importação do Sistema TARVO";
inline constexpr int kClientWidth = 495;
inline constexpr int kClientHeight = 87;

// A control at 96 pixels per inch. A height of 0: sized to its text.
struct ControlRow {
  const char* name;
  int left, top, width, height;
  const char* text;  // the gauge has none
  int fontPixels;    // 0: the control draws with the window's font (the gauge)
  bool bold;
  bool navy;  // its text is navy; otherwise the window text's colour
};

inline constexpr ControlRow kControls[] = {
    {"Label1", 8, 0, 481, 24, "Importação de Dados", 19, true, true},
    {"Gauge1", 8, 24, 481, 25, "", 0, false, false},
    {"Label2", 8, 60, 0, 0, "Banco de Dados", 11, true, true},
    {"Edit1", 107, 57, 265, 21, "C:\\Orbisoft\\Importações\\Importação KELDAN Tarvo\\DADOS", 11, false, false},
    {"Button1", 376, 56, 113, 25, "Importar Dados", 11, true, false},
};
inline constexpr const char* kFontFamily = "MS Sans Serif";
inline constexpr int kWindowFontPixels = 11;

// The boxes the run shows, one of each kind.
struct BoxCase {
  const char* name;
  bool error;  // the error report: the error icon; otherwise no icon
  std::string text, details;
};

inline const BoxCase kBoxes[] = {
    {"message", false, "Importação realizada com sucesso!!!", ""},
    {"message with details", false, "Importação realizada com sucesso!!!\n2 produto(s) não importado(s).",
     "Resumo da importação\nClientes: 3"},
    {"connection failure", false, "Falha ao conectar no banco de dados!!!\r\n<erro> & 'x'", ""},
    {"error report", true, "MATER03I.DBF: Field 'CODMAT03' not found.", ""},
    {"error with the server's text", true,
     "A tabela PRODUTOS está sendo usada por outra conexão!!!\nNada foi alterado no banco de dados.",
     "ISC ERROR CODE:335544345\n\nISC ERROR MESSAGE:\nlock conflict on no wait transaction\n"},
};

// The password box: what it asks, and what the run gets back.
struct PasswordCase {
  const char* name;
  const char* typed;
  bool ok;
  bool given;  // false: the operator cancelled
};
inline constexpr const char* kPasswordLabel = "Senha do banco de dados:";
inline constexpr PasswordCase kPasswords[] = {
    {"typed and confirmed", "s3nh@ Três", true, true},
    {"empty and confirmed", "", true, true},
    {"typed and cancelled", "masterkey", false, false},
};

// The line that ends the details of a run's last box.
inline constexpr const char* kReportLinePrefix = "Relatório desta execução: ";
inline constexpr const char* kReportFailedPrefix = "O relatório desta execução não pôde ser gravado em ";

}  // namespace importwindow
