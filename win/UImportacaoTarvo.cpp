#include "win/UImportacaoTarvo.h"

#include <shlobj.h>

#include <algorithm>
#include <utility>

#include "import/OrigTabelas.h"
#include "import/RunReport.h"
#include "presenter/ApplicationTitle.h"
#include "win/Boxes.h"
#include "win/TGauge.h"
#include "win/WinText.h"

using namespace tarvo;

namespace {

constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;

// The layout, for 96 pixels per inch: left, top, width, height.
constexpr RECT kClientArea{0, 0, 495, 87};
constexpr RECT kLabel1At{8, 0, 481, 24};
constexpr RECT kGauge1At{8, 24, 481, 25};
constexpr POINT kLabel2At{8, 60};
constexpr RECT kEdit1At{107, 57, 265, 21};
constexpr RECT kButton1At{376, 56, 113, 25};

// The resolution of the screen the window is on. The functions of Windows 10 that tell it per
// window are looked up, so that an older system still gets the system's one.
int DpiOf(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow && window) {
    const UINT dpi = getDpiForWindow(window);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

std::wstring ProgramFile() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring ApplicationTitleOfThisProgram() {
  const std::wstring file = ProgramFile();
  const std::u16string title =
      ApplicationTitleOf(std::u16string(file.begin(), file.end()), [](const std::u16string& text) {
        std::wstring lower(text.begin(), text.end());
        if (!lower.empty()) CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
        return std::u16string(lower.begin(), lower.end());
      });
  return std::wstring(title.begin(), title.end());
}

// %APPDATA%\ImportacaoTarvo\relatorios, as the system names the user's application data folder.
std::wstring DefaultReportFolder() {
  wchar_t* roaming = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming)) && roaming)
    folder = roaming;
  CoTaskMemFree(roaming);
  std::wstring reports = WideOf(kRunReportsFolder);
  std::replace(reports.begin(), reports.end(), L'/', L'\\');
  return folder + L"\\" + reports;
}

}  // namespace

TFrmImportacaoTarvo::TFrmImportacaoTarvo(ImportSettings settings, std::string reportFolder)
    : applicationTitle_(ApplicationTitleOfThisProgram()), reportFolder_(std::move(reportFolder)) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  if (!GetClassInfoExW(instance, kWindowClass, &windowClass)) {
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &TFrmImportacaoTarvo::Procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    if (!windowClass.hIcon) windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);  // the button face behind every control
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
  }
  CreateWindowExW(kExStyle, kWindowClass, L"Importação do Sistema TARVO", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                  kClientArea.right, kClientArea.bottom, nullptr, nullptr, instance, this);
  // The system menu offers what the frame allows: moving and closing.
  if (const HMENU menu = GetSystemMenu(handle_, FALSE)) {
    for (const UINT command : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) DeleteMenu(menu, command, MF_BYCOMMAND);
  }
  dpi_ = DpiOf(handle_);

  // Created in the tab order: Edit1, then Button1; the labels and the gauge take no focus.
  const auto control = [&](DWORD exStyle, const wchar_t* kind, const wchar_t* text, DWORD style, int id) {
    return CreateWindowExW(exStyle, kind, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, handle_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  };
  Label1 = control(0, L"STATIC", L"Importação de Dados", SS_CENTER | SS_NOPREFIX, kLabel1Id);
  gauge_ = std::make_unique<TGauge>(handle_, kGauge1Id);
  Gauge1 = gauge_.get();
  Label2 = control(0, L"STATIC", L"Banco de Dados", SS_LEFT | SS_NOPREFIX, kLabel2Id);
  Edit1 = control(WS_EX_CLIENTEDGE, L"EDIT", WideOf(kPastaOrigemPadrao).c_str(), ES_AUTOHSCROLL | WS_TABSTOP, kEdit1Id);
  SendMessageW(Edit1, EM_SETLIMITTEXT, 0, 0);  // no limit of its own
  Button1 = control(0, L"BUTTON", L"Importar Dados", BS_PUSHBUTTON | WS_TABSTOP, kButton1Id);
  lastFocus_ = Edit1;

  MakeFonts();
  Layout();

  presenter_ = std::make_unique<ImportPresenter>(*this, std::move(settings));
}

TFrmImportacaoTarvo::~TFrmImportacaoTarvo() {
  if (handle_) {
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }
  gauge_.reset();
  for (HFONT font : {windowFont_, statusFont_, boldFont_, gaugeFont_})
    if (font) DeleteObject(font);
}

int TFrmImportacaoTarvo::Scaled(int pixels) const { return MulDiv(pixels, dpi_, 96); }

void TFrmImportacaoTarvo::MakeFonts() {
  for (HFONT font : {windowFont_, statusFont_, boldFont_, gaugeFont_})
    if (font) DeleteObject(font);
  // "MS Sans Serif" is a bitmap face drawn at 96 pixels per inch; at other resolutions its
  // scalable successor, of the same measures, keeps the text smooth.
  const wchar_t* face = dpi_ == 96 ? L"MS Sans Serif" : L"Microsoft Sans Serif";
  const auto make = [&](int pixels, int weight, int width, const wchar_t* named = nullptr) {
    return CreateFontW(-Scaled(pixels), width, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, named ? named : face);
  };
  // Where neither face is installed (Wine without its own fonts), the system gives another
  // sans-serif, far wider at the same height: "Banco de Dados" ran into the folder box and the
  // default folder was cut off. That face is narrowed to the design's measures (three quarters
  // of its own width), so every text fits its control at the design's height and in its bold.
  const auto font = [&](int pixels, int weight) {
    HFONT made = make(pixels, weight, 0);
    HDC dc = GetDC(nullptr);
    const HGDIOBJ before = SelectObject(dc, made);
    wchar_t used[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, used);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, before);
    ReleaseDC(nullptr, dc);
    if (_wcsicmp(used, L"MS Sans Serif") == 0 || _wcsicmp(used, L"Microsoft Sans Serif") == 0) {
      if (weight < FW_BOLD || metrics.tmWeight >= FW_BOLD) return made;
      // A bitmap face that draws its bold as regular (Wine's own): the scalable successor, of
      // the same measures, which the system emboldens.
      DeleteObject(made);
      return make(pixels, weight, 0, L"Microsoft Sans Serif");
    }
    DeleteObject(made);
    return make(pixels, weight, std::max(1, static_cast<int>(metrics.tmAveCharWidth) * 3 / 4));
  };
  windowFont_ = font(11, FW_NORMAL);
  statusFont_ = font(19, FW_BOLD);
  boldFont_ = font(11, FW_BOLD);
  // The gauge's short percentage fits at any width, and narrowed its thin strokes would lose the
  // navy and white the gauge draws them in.
  gaugeFont_ = make(11, FW_NORMAL, 0);
}

void TFrmImportacaoTarvo::Layout() {
  const auto place = [&](HWND control, RECT at, HFONT font) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    MoveWindow(control, Scaled(at.left), Scaled(at.top), Scaled(at.right), Scaled(at.bottom), TRUE);
  };
  place(Label1, kLabel1At, statusFont_);
  place(Gauge1->Handle(), kGauge1At, gaugeFont_);
  // Label2 is sized to its text.
  SIZE text{};
  const HDC dc = GetDC(Label2);
  const HGDIOBJ old = SelectObject(dc, boldFont_);
  const std::wstring label2 = WindowTextOf(Label2);
  GetTextExtentPoint32W(dc, label2.c_str(), static_cast<int>(label2.size()), &text);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(Label2, dc);
  SendMessageW(Label2, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
  MoveWindow(Label2, Scaled(kLabel2At.x), Scaled(kLabel2At.y), text.cx, metrics.tmHeight, TRUE);
  place(Edit1, kEdit1At, windowFont_);
  place(Button1, kButton1At, boldFont_);

  // The client area at this resolution, inside the frame the window has (the system scales
  // the frame itself).
  RECT frame{};
  RECT client{};
  GetWindowRect(handle_, &frame);
  GetClientRect(handle_, &client);
  const int frameWidth = static_cast<int>((frame.right - frame.left) - client.right);
  const int frameHeight = static_cast<int>((frame.bottom - frame.top) - client.bottom);
  SetWindowPos(handle_, nullptr, 0, 0, Scaled(kClientArea.right) + frameWidth, Scaled(kClientArea.bottom) + frameHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(handle_, nullptr, TRUE);
}

void TFrmImportacaoTarvo::TakeArguments(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return;
  SetWindowTextW(Edit1, WideOf(arguments[1]).c_str());
  SendMessageW(Edit1, EM_SETSEL, 0, 0);
}

void TFrmImportacaoTarvo::Show() {
  if (!handle_) return;
  if (!placed_) {
    placed_ = true;
    CentreOnScreen();
  }
  ShowWindow(handle_, SW_SHOW);
  SetForegroundWindow(handle_);
  SetFocus(lastFocus_ ? lastFocus_ : Edit1);
  UpdateWindow(handle_);
}

void TFrmImportacaoTarvo::CentreOnScreen() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(handle_, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
  RECT frame{};
  GetWindowRect(handle_, &frame);
  const RECT& work = monitor.rcWork;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(handle_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string TFrmImportacaoTarvo::ReportsFolder() {
  return reportFolder_.empty() ? Utf8Of(DefaultReportFolder()) : reportFolder_;
}

void TFrmImportacaoTarvo::Dispatch(MSG& message) {
  if (handle_ && IsDialogMessageW(handle_, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

int TFrmImportacaoTarvo::MessageLoop() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) Dispatch(message);
  return static_cast<int>(message.wParam);
}

LRESULT CALLBACK TFrmImportacaoTarvo::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TFrmImportacaoTarvo*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->handle_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TFrmImportacaoTarvo*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

LRESULT TFrmImportacaoTarvo::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND window = handle_;
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kButton1Id && HIWORD(wParam) == BN_CLICKED) {
        // No exception may cross the system's code that called this procedure; the run
        // reports its own failures and throws none.
        try {
          presenter_->Button1Click();
        } catch (...) {
        }
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC: {
      const HWND control = reinterpret_cast<HWND>(lParam);
      if (control != Label1 && control != Label2) break;
      const HDC dc = reinterpret_cast<HDC>(wParam);
      // Navy while enabled; a disabled label keeps the system's greyed text.
      if (IsWindowEnabled(control)) SetTextColor(dc, kNavy);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) lastFocus_ = focus;
      } else if (!HIWORD(wParam)) {
        SetFocus(lastFocus_ && IsWindowEnabled(lastFocus_) ? lastFocus_ : Edit1);
      }
      return 0;
    case WM_SETFOCUS:
      SetFocus(lastFocus_ && IsWindowEnabled(lastFocus_) ? lastFocus_ : Edit1);
      return 0;
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wParam);
      MakeFonts();
      Layout();
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      if (presenter_ && !presenter_->CloseAsked()) return 0;
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      handle_ = nullptr;
      return DefWindowProcW(window, message, wParam, lParam);
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void TFrmImportacaoTarvo::SetButtonEnabled(bool enabled) { EnableWindow(Button1, enabled ? TRUE : FALSE); }

std::string TFrmImportacaoTarvo::FolderText() { return Utf8TextOf(Edit1); }

void TFrmImportacaoTarvo::SetStatus(const std::string& text) { SetWindowTextW(Label1, WideOf(text).c_str()); }

void TFrmImportacaoTarvo::GaugeSetProgress(int progress) { Gauge1->SetProgress(progress); }

void TFrmImportacaoTarvo::GaugeSetMaxValue(int maxValue) { Gauge1->SetMaxValue(maxValue); }

void TFrmImportacaoTarvo::GaugeAddProgress(int value) { Gauge1->AddProgress(value); }

void TFrmImportacaoTarvo::PassMessages() {
  // Every message that waits when the pass begins; one posted during the pass (a message that
  // posts itself again) waits for the next pass, so that a pass always ends.
  const DWORD start = GetTickCount();
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {  // the application's end is for its own loop to take
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    Dispatch(message);
    if (static_cast<LONG>(message.time - start) > 0) return;
  }
}

HWND TFrmImportacaoTarvo::BoxOwner() const { return handle_; }

void TFrmImportacaoTarvo::ShowMessage(const std::string& text, const std::string& details) {
  ShowBox(BoxOwner(), applicationTitle_, text, details, false);
}

void TFrmImportacaoTarvo::ShowError(const std::string& text, const std::string& details) {
  ShowBox(BoxOwner(), applicationTitle_, text, details, true);
}

std::optional<std::string> TFrmImportacaoTarvo::AskPassword() { return AskPasswordBox(BoxOwner(), applicationTitle_); }

std::optional<std::size_t> TFrmImportacaoTarvo::AskChoice(const std::string& text, const std::string& details,
                                                          const std::vector<std::string>& choices,
                                                          const std::string& cancel) {
  return AskChoiceBox(BoxOwner(), applicationTitle_, text, details, choices, cancel);
}

void TFrmImportacaoTarvo::CloseWindow() {
  if (handle_) SendMessageW(handle_, WM_CLOSE, 0, 0);
}
