#include "win/Boxes.h"

#include <commctrl.h>

#include <cstring>
#include <vector>

#include "win/WinText.h"

namespace tarvo {

namespace {

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// The task dialog lives in the common controls of version 6 only, which the program's manifest
// asks for; looked up, so that a program run without it still shows its boxes.
TaskDialogIndirectFunction TaskDialogIndirectOfTheSystem() {
  static const TaskDialogIndirectFunction function = [] {
    HMODULE module = GetModuleHandleW(L"comctl32.dll");
    if (!module) module = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? reinterpret_cast<TaskDialogIndirectFunction>(
                        reinterpret_cast<void*>(GetProcAddress(module, "TaskDialogIndirect")))
                  : nullptr;
  }();
  return function;
}

// Line breaks as Windows' controls draw them: CR LF.
std::wstring WithWindowsLineBreaks(const std::string& text) {
  const std::wstring wide = WideOf(text);
  std::wstring shown;
  shown.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r')) shown += L'\r';
    shown += wide[i];
  }
  return shown;
}

}  // namespace

namespace {

// A task dialog with `text`, `details` folded under "Mostrar detalhes", the icon and the buttons
// given; the ID of the button pressed, or nullopt when there is no task dialog to show.
std::optional<int> TaskDialogBox(HWND owner, const std::wstring& caption, const std::wstring& content,
                                 const std::wstring& expanded, PCWSTR icon, TASKDIALOG_COMMON_BUTTON_FLAGS common,
                                 const std::vector<TASKDIALOG_BUTTON>& buttons) {
  const TaskDialogIndirectFunction taskDialog = TaskDialogIndirectOfTheSystem();
  if (!taskDialog) return std::nullopt;
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.hInstance = GetModuleHandleW(nullptr);
  config.dwFlags =
      TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW | TDF_SIZE_TO_CONTENT | TDF_EXPAND_FOOTER_AREA;
  config.dwCommonButtons = common;
  config.pButtons = buttons.empty() ? nullptr : buttons.data();
  config.cButtons = static_cast<UINT>(buttons.size());
  if (!buttons.empty()) config.nDefaultButton = buttons.front().nButtonID;
  config.pszWindowTitle = caption.c_str();
  config.pszMainIcon = icon;
  config.pszContent = content.c_str();
  if (!expanded.empty()) {
    config.pszExpandedInformation = expanded.c_str();
    config.pszCollapsedControlText = kShowDetailsText;
    config.pszExpandedControlText = kHideDetailsText;
  }
  int pressed = 0;
  if (FAILED(taskDialog(&config, &pressed, nullptr, nullptr))) return std::nullopt;
  return pressed;
}

}  // namespace

void ShowBox(HWND owner, const std::wstring& caption, const std::string& text, const std::string& details, bool error) {
  const std::wstring content = WithWindowsLineBreaks(text);
  const std::wstring expanded = WithWindowsLineBreaks(details);
  if (TaskDialogBox(owner, caption, content, expanded, error ? TD_ERROR_ICON : nullptr, TDCBF_OK_BUTTON, {})) return;
  std::wstring shown = content;
  if (!expanded.empty()) shown += L"\r\n\r\n" + expanded;
  MessageBoxW(owner, shown.c_str(), caption.c_str(), MB_OK | (error ? MB_ICONERROR : 0u));
}

std::optional<std::size_t> AskChoiceBox(HWND owner, const std::wstring& caption, const std::string& text,
                                        const std::string& details, const std::vector<std::string>& choices,
                                        const std::string& cancel) {
  std::vector<std::wstring> labels;
  for (const std::string& choice : choices) labels.push_back(WideOf(choice));
  const std::wstring cancelLabel = WideOf(cancel);
  std::vector<TASKDIALOG_BUTTON> buttons;
  for (std::size_t i = 0; i < labels.size(); ++i)
    buttons.push_back({kFirstChoiceId + static_cast<int>(i), labels[i].c_str()});
  buttons.push_back({IDCANCEL, cancelLabel.c_str()});
  const std::optional<int> pressed = TaskDialogBox(owner, caption, WithWindowsLineBreaks(text),
                                                   WithWindowsLineBreaks(details), TD_INFORMATION_ICON, 0, buttons);
  if (!pressed || *pressed < kFirstChoiceId || *pressed >= kFirstChoiceId + static_cast<int>(choices.size()))
    return std::nullopt;
  return static_cast<std::size_t>(*pressed - kFirstChoiceId);
}

namespace {

// A dialog template built in memory (DLGTEMPLATE and its items, each on a DWORD boundary),
// in dialog units, with the shell's dialog font: Windows scales it with the font and the
// screen's resolution.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, short cx, short cy, int items) {
    Align(4);
    Word(LOWORD(style));
    Word(HIWORD(style));
    Word(0);  // extended style
    Word(0);
    Word(static_cast<WORD>(items));
    Word(0);  // x, y: the dialog centres itself
    Word(0);
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(0);    // no menu
    Word(0);    // the dialog class
    Text(L"");  // the caption is set when it opens
    Word(8);    // point size of the font
    Text(L"MS Shell Dlg");
  }

  // `kind`: 0x0080 button, 0x0081 edit, 0x0082 static.
  void Item(DWORD style, short x, short y, short cx, short cy, int id, WORD kind, const wchar_t* text) {
    Align(4);
    style |= WS_CHILD | WS_VISIBLE;
    Word(LOWORD(style));
    Word(HIWORD(style));
    Word(0);
    Word(0);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(static_cast<WORD>(id));
    Word(0xFFFF);
    Word(kind);
    Text(text);
    Word(0);  // no creation data
  }

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Word(WORD word) { words_.push_back(word); }
  void Text(const wchar_t* text) {
    for (; *text; ++text) Word(static_cast<WORD>(*text));
    Word(0);
  }
  void Align(std::size_t bytes) {
    while ((words_.size() * sizeof(WORD)) % bytes != 0) Word(0);
  }

  std::vector<WORD> words_;
};

struct PasswordDialog {
  const std::wstring* caption;
  std::optional<std::string> password;
};

// Writes over a text that held the password before its memory goes back.
void Wipe(std::wstring& text) {
  SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
  text.clear();
}

INT_PTR CALLBACK PasswordProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto* state = reinterpret_cast<const PasswordDialog*>(lParam);
      SetWindowTextW(dialog, state->caption->c_str());
      return TRUE;  // the focus goes to the first control that takes it: the password's box
    }
    case WM_COMMAND: {
      auto* state = reinterpret_cast<PasswordDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
      const int id = LOWORD(wParam);
      if (id != IDOK && id != IDCANCEL) break;
      const HWND edit = GetDlgItem(dialog, kPasswordEditId);
      if (id == IDOK) {
        std::wstring typed = WindowTextOf(edit);
        state->password = Utf8Of(typed);
        Wipe(typed);
      }
      SetWindowTextW(edit, L"");  // leave no copy in the box
      EndDialog(dialog, id);
      return TRUE;
    }
    default:
      break;
  }
  return FALSE;
}

}  // namespace

std::optional<std::string> AskPasswordBox(HWND owner, const std::wstring& caption) {
  DialogTemplate dialog(DS_SETFONT | DS_FIXEDSYS | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 200,
                        62, 4);
  dialog.Item(SS_LEFT | SS_NOPREFIX, 7, 7, 186, 9, kPasswordLabelId, 0x0082, kPasswordLabelText);
  dialog.Item(ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 19, 186, 14, kPasswordEditId, 0x0081, L"");
  dialog.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 89, 41, 50, 14, IDOK, 0x0080, L"OK");
  dialog.Item(BS_PUSHBUTTON | WS_TABSTOP, 143, 41, 50, 14, IDCANCEL, 0x0080, L"Cancelar");
  PasswordDialog state{&caption, std::nullopt};
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), owner, PasswordProcedure,
                          reinterpret_cast<LPARAM>(&state));
  return std::move(state.password);
}

}  // namespace tarvo
