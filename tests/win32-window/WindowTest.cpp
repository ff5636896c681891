// The Win32 import window, in the test's own process, with the real import run behind its
// button (under Wine no Firebird client is installed: a run gets no further than connecting).
#include "win/UImportacaoTarvo.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ImportWindowTable.h"
#include "WinTestSupport.h"
#include "presenter/ApplicationTitle.h"
#include "presenter/GaugeError.h"
#include "win/Boxes.h"
#include "win/TGauge.h"
#include "win/WinText.h"

using namespace tarvo;

namespace {

using namespace wintest;
constexpr COLORREF kNavy = RGB(0, 0, 128);

RECT PlaceIn(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};  // left, top, width, height
}

std::string Shown(RECT r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "x" +
         std::to_string(r.bottom);
}

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font;
}

// A folder of the test's own, with accents and a blank in its name, removed at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::wstring& name) {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    path_ = std::wstring(base) + name + L" " + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made_);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    // Two levels are enough for what the tests put in it.
    for (const std::wstring& file : Files(path_)) {
      const std::wstring full = path_ + L"\\" + file;
      for (const std::wstring& inner : Files(full)) DeleteFileW((full + L"\\" + inner).c_str());
      RemoveDirectoryW(full.c_str());
      DeleteFileW(full.c_str());
    }
    RemoveDirectoryW(path_.c_str());
  }
  const std::wstring& Path() const { return path_; }
  std::string Utf8() const { return Utf8Of(path_); }
  bool Empty() const { return Files(path_).empty(); }
  static std::vector<std::wstring> Files(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
  }

 private:
  static inline int made_ = 0;
  std::wstring path_;
};

class Win32WindowTest : public testing::Test {
 protected:
  Win32WindowTest() : window(Settings(std::nullopt), reports.Utf8()) {}

  ~Win32WindowTest() override {
    // A window closed in a test leaves the end of the application in the queue.
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  // An installation whose program folder is an empty folder of the test: a run gets no further
  // than connecting.
  ImportSettings Settings(std::optional<std::string> password) {
    ImportSettings settings;
    settings.programFolder = programFolder.Utf8() + "\\";
    settings.server = "127.0.0.1/1";
    settings.password = std::move(password);
    return settings;
  }

  void ShowAndSettle(TFrmImportacaoTarvo& w) {
    w.Show();
    Pump(150, [&](MSG& m) { w.Dispatch(m); });
  }

  TempFolder programFolder{L"Programa Importação"};
  TempFolder reports{L"Relatórios"};
  TFrmImportacaoTarvo window;
};

TEST_F(Win32WindowTest, OpensWithItsCaptionFixedSizeAndCloseButtonOnly) {
  ShowAndSettle(window);
  ASSERT_EQ(window.Dpi(), 96) << "the layout below is the one of 96 pixels per inch";
  EXPECT_EQ(Utf8TextOf(window.Handle()), importwindow::kCaption);
  wchar_t className[64];
  GetClassNameW(window.Handle(), className, 64);
  EXPECT_EQ(std::wstring(className), TFrmImportacaoTarvo::kWindowClass);
  EXPECT_TRUE(window.Visible());

  RECT client{};
  GetClientRect(window.Handle(), &client);
  EXPECT_EQ(client.right, importwindow::kClientWidth);
  EXPECT_EQ(client.bottom, importwindow::kClientHeight);

  const LONG style = GetWindowLongW(window.Handle(), GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_THICKFRAME) << "the frame cannot be resized";
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  const HMENU menu = GetSystemMenu(window.Handle(), FALSE);
  for (const UINT absent : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE})
    EXPECT_EQ(GetMenuState(menu, absent, MF_BYCOMMAND), static_cast<UINT>(-1)) << absent;
  EXPECT_NE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window.Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  RECT frame{};
  GetWindowRect(window.Handle(), &frame);
  const int dx = (frame.left + frame.right) / 2 - (monitor.rcWork.left + monitor.rcWork.right) / 2;
  const int dy = (frame.top + frame.bottom) / 2 - (monitor.rcWork.top + monitor.rcWork.bottom) / 2;
  EXPECT_LE(std::abs(dx) + std::abs(dy), 2) << "centred on the screen";

  // The button face shows between the controls.
  const Picture picture = OnScreen(window.Handle());
  for (const POINT p : {POINT{2, 52}, POINT{4, 84}, POINT{490, 53}})
    EXPECT_EQ(picture.At(p.x, p.y), Rgb(GetSysColor(COLOR_BTNFACE))) << p.x << "," << p.y;
}

TEST_F(Win32WindowTest, ControlsSitAtTheirPlacesWithTheirTextsAndFonts) {
  ShowAndSettle(window);
  const std::pair<const char*, int> ids[] = {{"Label1", TFrmImportacaoTarvo::kLabel1Id},
                                             {"Gauge1", TFrmImportacaoTarvo::kGauge1Id},
                                             {"Label2", TFrmImportacaoTarvo::kLabel2Id},
                                             {"Edit1", TFrmImportacaoTarvo::kEdit1Id},
                                             {"Button1", TFrmImportacaoTarvo::kButton1Id}};
  const std::pair<const char*, const wchar_t*> classes[] = {{"Label1", L"Static"},
                                                            {"Gauge1", TGauge::kClassName},
                                                            {"Label2", L"Static"},
                                                            {"Edit1", L"Edit"},
                                                            {"Button1", L"Button"}};
  const Picture picture = OnScreen(window.Handle());
  KeepPicture(picture, L"janela-vazia");
  const HWND controls[] = {window.Label1, window.Gauge1->Handle(), window.Label2, window.Edit1, window.Button1};
  int n = 0;
  for (const importwindow::ControlRow& row : importwindow::kControls) {
    SCOPED_TRACE(row.name);
    const HWND control = controls[n];
    EXPECT_STREQ(ids[n].first, row.name);
    EXPECT_EQ(GetDlgItem(window.Handle(), ids[n].second), control) << "found by its ID";
    wchar_t className[64];
    GetClassNameW(control, className, 64);
    EXPECT_EQ(_wcsicmp(className, classes[n].second), 0);
    ++n;
    EXPECT_TRUE(IsWindowVisible(control));
    const RECT place = PlaceIn(control);
    const RECT expected = row.height == 0 ? RECT{row.left, row.top, place.right, place.bottom}
                                          : RECT{row.left, row.top, row.width, row.height};
    EXPECT_EQ(Shown(place), Shown(expected));
    EXPECT_EQ(Utf8TextOf(control), row.text);
    const RECT inside{place.left, place.top, place.left + place.right, place.top + place.bottom};
    if (row.fontPixels == 0) continue;  // the gauge: its picture is tested below
    const LOGFONTW font = FontOf(control);
    EXPECT_EQ(Utf8Of(font.lfFaceName), importwindow::kFontFamily);
    EXPECT_EQ(font.lfHeight, -row.fontPixels);
    EXPECT_EQ(font.lfWeight >= FW_BOLD, row.bold);
    // The labels' text is navy, the others' the window text's colour (the edit box's the
    // system's text colour, black as well).
    const COLORREF colour = row.navy ? kNavy : GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_GT(picture.Count(inside, colour), 20) << "text in its colour";
    if (!row.navy) {
      EXPECT_EQ(picture.Count(inside, kNavy), 0) << "no navy";
    }
  }
  EXPECT_EQ(FontOf(window.Gauge1->Handle()).lfHeight, -importwindow::kWindowFontPixels) << "the window's font";
  EXPECT_EQ(Shown(PlaceIn(window.Label2)).substr(0, 5), "8,60 ");
  const RECT label2 = PlaceIn(window.Label2);
  EXPECT_LE(label2.left + label2.right - 1, 107) << "the label runs under the box";
  EXPECT_GE(label2.right, 60) << "sized to its text";
  EXPECT_EQ(GetWindowLongW(window.Label1, GWL_STYLE) & SS_TYPEMASK, SS_CENTER);
  EXPECT_EQ(window.Gauge1->MaxValue(), 100);
  EXPECT_EQ(window.Gauge1->Progress(), 0);

  // The status line keeps its size whatever it shows.
  for (const char* status : {"Importando Convênios...", "", "x"}) {
    window.SetStatus(status);
    EXPECT_EQ(Shown(PlaceIn(window.Label1)), "8,0 481x24");
    EXPECT_EQ(Utf8TextOf(window.Label1), status);
  }
}

// The columns, first and last, of the pixels of `colour` in an area of a picture ({-1, -1}: none).
std::pair<int, int> InkColumns(const Picture& picture, RECT area, COLORREF colour) {
  std::pair<int, int> ink{-1, -1};
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      if (picture.At(x, y) != Rgb(colour)) continue;
      if (ink.first < 0 || x < ink.first) ink.first = x;
      ink.second = std::max(ink.second, x);
    }
  return ink;
}

SIZE ExtentOf(HWND control, const std::wstring& text) {
  HDC dc = GetDC(control);
  const HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, before);
  ReleaseDC(control, dc);
  return size;
}

// Every text fits its control in the design's 495 x 87 at 96 pixels per inch, in the design's
// height and with its bold, whatever face the system gives for "MS Sans Serif": a picture of the
// window as the screen shows it.
TEST_F(Win32WindowTest, EveryTextFitsItsControlInTheDesignsSizeAndBold) {
  ShowAndSettle(window);
  SetFocus(window.Button1);  // no caret in the folder box
  Pump(200);
  const Picture picture = OnScreen(window.Handle());
  ASSERT_EQ(picture.width, 495);
  ASSERT_EQ(picture.height, 87);

  // "Banco de Dados" ends before the folder box, with the design's gap (the box at 107).
  const auto label = InkColumns(picture, RECT{0, 52, 107, 87}, kNavy);
  ASSERT_GE(label.first, 0) << "no label";
  EXPECT_LE(label.second, 8 + 95) << "the label runs into the folder box";

  // The default folder is whole in its box.
  RECT inner{};
  GetClientRect(window.Edit1, &inner);
  const DWORD margins = static_cast<DWORD>(SendMessageW(window.Edit1, EM_GETMARGINS, 0, 0));
  const int room = inner.right - LOWORD(margins) - HIWORD(margins);
  EXPECT_LE(ExtentOf(window.Edit1, ControlText(window.Edit1)).cx, room) << "the folder is cut off";
  const auto folder = InkColumns(picture, RECT{109, 59, 107 + 265 - 2, 57 + 21 - 2}, GetSysColor(COLOR_WINDOWTEXT));
  ASSERT_GE(folder.first, 0) << "no folder";
  EXPECT_LT(folder.second, 107 + 265 - 4) << "the folder's text reaches the box's edge";

  // The button's text bold: more ink than the same text in regular.
  LOGFONTW bold{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window.Button1, WM_GETFONT, 0, 0)), sizeof bold, &bold);
  LOGFONTW regular = bold;
  regular.lfWeight = FW_NORMAL;
  const auto ink = [](const LOGFONTW& logical) {
    HFONT font = CreateFontIndirectW(&logical);
    const Picture drawn = Drawn(120, 20, [&](HDC dc) {
      SelectObject(dc, font);
      RECT all{0, 0, 120, 20};
      DrawTextW(dc, L"Importar Dados", -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    });
    DeleteObject(font);
    return drawn.CountUnlike(RECT{0, 0, 120, 20}, RGB(255, 255, 255));
  };
  EXPECT_GT(ink(bold), ink(regular) * 11 / 10) << "the bold draws as regular";

  // Every stage's title fits the status line.
  for (const wchar_t* status :
       {L"Importação de Dados", L"Importando clientes...", L"Importando Produtos...", L"Importando Classes...",
        L"Importando Subclasses...", L"Importando Fornecedores...", L"Importando Convênios..."}) {
    EXPECT_LE(ExtentOf(window.Label1, status).cx, 481) << Utf8Of(status);
  }
}

// On a screen of another resolution (here 150 %, as Windows tells a window that moves there) the
// layout, the fonts and the client area scale with it; back at 96 pixels per inch it is the
// layout of the table again.
TEST_F(Win32WindowTest, LayoutAndFontsFollowTheScreensResolution) {
  ShowAndSettle(window);
  struct Case {
    int dpi;
    SIZE client;
    RECT edit1;
    int windowFont, statusFont;
    const wchar_t* face;
  };
  const Case cases[] = {
      {144, {743, 131}, {161, 86, 398, 32}, 17, 29, L"Microsoft Sans Serif"},
      {96, {495, 87}, {107, 57, 265, 21}, 11, 19, L"MS Sans Serif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    RECT frame{};
    GetWindowRect(window.Handle(), &frame);
    SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi), reinterpret_cast<LPARAM>(&frame));
    EXPECT_EQ(window.Dpi(), c.dpi);
    RECT client{};
    GetClientRect(window.Handle(), &client);
    EXPECT_EQ(client.right, c.client.cx);
    EXPECT_EQ(client.bottom, c.client.cy);
    EXPECT_EQ(Shown(PlaceIn(window.Edit1)), Shown(c.edit1));
    EXPECT_EQ(FontOf(window.Edit1).lfHeight, -c.windowFont);
    EXPECT_EQ(FontOf(window.Label1).lfHeight, -c.statusFont);
    EXPECT_EQ(std::wstring(FontOf(window.Button1).lfFaceName), c.face);
    EXPECT_EQ(FontOf(window.Button1).lfHeight, -c.windowFont);
  }
}

// Keys as the operator presses them, through the system's input, to the window in front.
void Press(TFrmImportacaoTarvo& w, WORD key, bool shift) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD k, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = k;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  };
  if (shift) add(VK_SHIFT, false);
  add(key, false);
  add(key, true);
  if (shift) add(VK_SHIFT, true);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  Pump(100, [&](MSG& m) { w.Dispatch(m); });
}

TEST_F(Win32WindowTest, FocusStartsInTheFolderBoxAndTabAlternatesWithTheButton) {
  ShowAndSettle(window);
  EXPECT_EQ(GetFocus(), window.Edit1);
  const std::pair<bool, HWND> presses[] = {
      {false, window.Button1}, {false, window.Edit1}, {true, window.Button1}, {true, window.Edit1}};
  for (const auto& [shift, expected] : presses) {
    Press(window, VK_TAB, shift);
    EXPECT_EQ(GetFocus(), expected) << (shift ? "Shift+Tab" : "Tab") << " to " << GetDlgCtrlID(expected);
  }
  for (HWND unfocusable : {window.Label1, window.Gauge1->Handle(), window.Label2})
    EXPECT_FALSE(GetWindowLongW(unfocusable, GWL_STYLE) & WS_TABSTOP) << GetDlgCtrlID(unfocusable);
  EXPECT_EQ(GetNextDlgTabItem(window.Handle(), window.Edit1, FALSE), window.Button1);
  EXPECT_EQ(GetNextDlgTabItem(window.Handle(), window.Button1, FALSE), window.Edit1);
}

TEST_F(Win32WindowTest, FolderBoxTakesAnyTextAndTheRunReadsItAsUtf8) {
  EXPECT_EQ(window.FolderText(), "C:\\Orbisoft\\Importações\\Importação KELDAN Tarvo\\DADOS");
  EXPECT_GE(static_cast<unsigned>(SendMessageW(window.Edit1, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
  const std::string longFolder = "C:\\" + std::string(40000, 'd');
  for (const std::string& folder :
       {std::string(), std::string("D:\\loja três\\DADOS"), longFolder, std::string("não é pasta <b> & 𝄞")}) {
    SetWindowTextW(window.Edit1, WideOf(folder).c_str());
    EXPECT_EQ(window.FolderText(), folder);
  }
  // Typed, not set: the box takes keys as the operator types them.
  SetWindowTextW(window.Edit1, L"");
  Type(window.Edit1, L"D:\\Convênios");
  EXPECT_EQ(window.FolderText(), "D:\\Convênios");
}

TEST_F(Win32WindowTest, AFolderOnTheCommandLineFillsTheBox) {
  const std::string initial = window.FolderText();
  window.TakeArguments({"C:\\Tarvo\\ImportacaoTarvo.exe"});
  EXPECT_EQ(window.FolderText(), initial) << "without a folder the default stays";
  window.TakeArguments({"ImportacaoTarvo", "D:\\loja três\\DADOS"});
  EXPECT_EQ(window.FolderText(), "D:\\loja três\\DADOS");
  DWORD start = 1;
  SendMessageW(window.Edit1, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
  EXPECT_EQ(start, 0u);
}

TEST_F(Win32WindowTest, RunOperationsReachTheControls) {
  ShowAndSettle(window);
  window.SetButtonEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(window.Button1));
  window.SetButtonEnabled(true);
  EXPECT_TRUE(IsWindowEnabled(window.Button1));

  window.SetStatus("&Importando Produtos...");  // shown as it is: no mnemonic
  EXPECT_TRUE(GetWindowLongW(window.Label1, GWL_STYLE) & SS_NOPREFIX);
  EXPECT_EQ(Utf8TextOf(window.Label1), "&Importando Produtos...");

  window.GaugeSetProgress(0);
  window.GaugeSetMaxValue(4);
  window.GaugeAddProgress(1);
  window.GaugeAddProgress(1);
  EXPECT_EQ(window.Gauge1->Progress(), 2);
  EXPECT_EQ(window.Gauge1->PercentDone(), 50);
  window.GaugeSetProgress(9);
  EXPECT_EQ(window.Gauge1->Progress(), 4);
  try {
    window.GaugeSetMaxValue(-1);
    ADD_FAILURE() << "the gauge took a maximum below its minimum";
  } catch (const GaugeError& e) {
    EXPECT_STREQ(e.what(), "Value must be between 1 and 2147483647");
  }
  EXPECT_EQ(window.Gauge1->MaxValue(), 4);
}

// The gauge's picture: a frame in the window-text colour, the navy fill from the left over the
// white ground, and the percentage in the middle, navy over the ground and white over the fill.
TEST_F(Win32WindowTest, GaugeDrawsItsFillAndThePercentInTheMiddle) {
  ShowAndSettle(window);
  TGauge& gauge = *window.Gauge1;
  const auto picture = [&] { return Drawn(481, 25, [&](HDC dc) { gauge.Draw(dc); }); };
  const unsigned frame = Rgb(GetSysColor(COLOR_WINDOWTEXT));
  const RECT middle{200, 3, 281, 22};
  struct Case {
    int max, progress, fill;
    bool navyText, whiteText;
  };
  const Case cases[] = {
      {100, 0, 0, true, false},      // "0%" on the ground
      {100, 50, 239, true, true},    // "50%" across the fill's edge
      {100, 100, 479, false, true},  // "100%" on the fill
      {0, 0, 0, true, false},        // no range: 0%
      {3, 1, 159, true, false},
  };
  std::vector<Picture> pictures;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.progress) + " of " + std::to_string(c.max));
    gauge.SetMaxValue(c.max);
    gauge.SetProgress(c.progress);
    const Picture p = picture();
    for (const POINT edge : {POINT{0, 0}, POINT{480, 24}, POINT{0, 12}, POINT{480, 12}, POINT{240, 0}, POINT{240, 24}})
      EXPECT_EQ(p.At(edge.x, edge.y), frame) << edge.x << "," << edge.y;
    // Along the top rows, clear of the text: navy up to the fill, white after it.
    for (int x = 1; x < 480; ++x) {
      const unsigned expected = x - 1 < c.fill ? Rgb(kNavy) : Rgb(RGB(255, 255, 255));
      if (p.At(x, 2) != expected) {
        ADD_FAILURE() << "pixel " << x << ",2";
        break;
      }
    }
    // The text's pixels: unlike the ground where the ground shows, unlike the fill over it.
    const RECT ground{std::max(middle.left, static_cast<LONG>(c.fill + 1)), middle.top, middle.right, middle.bottom};
    const RECT filled{middle.left, middle.top, std::min(middle.right, static_cast<LONG>(c.fill + 1)), middle.bottom};
    const int onGround = p.CountUnlike(ground, RGB(255, 255, 255));
    const int onFill = p.CountUnlike(filled, kNavy);
    EXPECT_EQ(onGround > 10, c.navyText) << onGround << " pixels of text over the ground";
    EXPECT_EQ(onFill > 10, c.whiteText) << onFill << " pixels of text over the fill";
    EXPECT_EQ(p.Count(ground, kNavy) > 0, c.navyText) << "the text over the ground is navy";
    EXPECT_EQ(p.Count(filled, RGB(255, 255, 255)) > 0, c.whiteText) << "the text over the fill is white";
    if (c.progress == 50) KeepPicture(p, L"barra-50");
    pictures.push_back(p);
  }
  EXPECT_EQ(pictures[0].pixels, pictures[3].pixels) << "no range shows 0%, as 0 of 100";
  EXPECT_NE(pictures[0].pixels, pictures[4].pixels);
}

// A run steps the gauge once per record; the screen shows it at most once per interval, and
// always shows the step that reaches the maximum.
TEST_F(Win32WindowTest, GaugeOnTheScreenFollowsTheRunAtTheScreensPace) {
  ShowAndSettle(window);
  TGauge& gauge = *window.Gauge1;
  gauge.SetProgress(0);
  gauge.SetMaxValue(200000);
  window.View().ProcessMessages();
  Pump(50, [&](MSG& m) { window.Dispatch(m); });
  const int before = gauge.Paints();
  const DWORD start = GetTickCount();
  for (int record = 0; record < 200000; ++record) {
    window.GaugeAddProgress(1);
    window.View().ProcessMessages();
  }
  const DWORD ms = GetTickCount() - start;
  const int paints = gauge.Paints() - before;
  EXPECT_GE(paints, 1);
  EXPECT_LE(paints, static_cast<int>(ms / kScreenInterval.count()) * 2 + 3) << "in " << ms << " ms";
  EXPECT_EQ(gauge.PercentDone(), 100);
  const Picture shown = OnScreen(gauge.Handle());
  EXPECT_EQ(shown.pixels, Drawn(481, 25, [&](HDC dc) { gauge.Draw(dc); }).pixels) << "the screen shows 100%";
}

// The manifest that the program and this test carry: the common controls of version 6 (the task
// dialog, the system's look) and awareness of each screen's resolution.
TEST(Manifest, AsksForTheCommonControlsSixAndPerScreenResolution) {
  const HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  ASSERT_NE(controls, nullptr);
  // Version 6 is the side-by-side assembly (Windows' and Wine's alike); version 5 lies in the
  // system folder.
  wchar_t file[MAX_PATH] = {};
  GetModuleFileNameW(controls, file, MAX_PATH);
  std::wstring path = file;
  CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
  EXPECT_NE(path.find(L"\\winsxs\\"), std::wstring::npos) << Utf8Of(file);
  EXPECT_NE(path.find(L"common-controls"), std::wstring::npos) << Utf8Of(file);
  EXPECT_NE(GetProcAddress(controls, "TaskDialogIndirect"), nullptr);

  using AwarenessOf = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using ThreadContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
  const HMODULE user = GetModuleHandleW(L"user32.dll");
  const auto awarenessOf = reinterpret_cast<AwarenessOf>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext")));
  const auto threadContext =
      reinterpret_cast<ThreadContext>(reinterpret_cast<void*>(GetProcAddress(user, "GetThreadDpiAwarenessContext")));
  ASSERT_TRUE(awarenessOf && threadContext);
  EXPECT_EQ(awarenessOf(threadContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
}

// The application title of a program file on Windows: a "\\", a "/" and a drive letter's ":"
// end the folder, and the system's lower case knows every letter.
TEST(ApplicationTitleOnWindows, FileNameBeforeItsFirstDotWithTheRestLowered) {
  const auto lower = [](const std::u16string& text) {
    std::wstring wide(text.begin(), text.end());
    if (!wide.empty()) CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return std::u16string(wide.begin(), wide.end());
  };
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"C:\\Orbisoft\\ImportacaoTarvo.exe", u"Importacaotarvo"},
      {u"C:ImportacaoTarvo.exe", u"Importacaotarvo"},
      {u"\\\\servidor\\tarvo\\IMPORTAÇÃO.EXE", u"Importação"},
      {u"C:/v1.2/Importa", u"Importa"},
      {u"C:\\Tarvo\\.oculto", u""},
      {u"ImportacaoTarvo", u"Importacaotarvo"},
  };
  for (const auto& [path, title] : cases) {
    const std::wstring shown(path.begin(), path.end());
    EXPECT_EQ(Utf8Of(std::wstring(title.begin(), title.end())), Utf8Of([&] {
                const std::u16string got = ApplicationTitleOf(path, lower);
                return std::wstring(got.begin(), got.end());
              }()))
        << Utf8Of(shown);
  }
}

// The message boxes of the run: what a driver finds in them, for every kind the run shows.
TEST_F(Win32WindowTest, MessageBoxesCarryTheApplicationTitleAndFoldTheirDetails) {
  EXPECT_EQ(Utf8Of(window.ApplicationTitleText()), "test_win_window");  // its first letter kept
  const auto crlf = [](const std::string& text) {
    std::wstring wide = WideOf(text);
    std::wstring out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
      if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r')) out += L'\r';
      out += wide[i];
    }
    return out;
  };
  for (const importwindow::BoxCase& c : importwindow::kBoxes) {
    SCOPED_TRACE(c.name);
    WhenBoxShows answer([&](HWND box) {
      SCOPED_TRACE(Describe(box));
      EXPECT_EQ(WindowTextOf(box), window.ApplicationTitleText());
      EXPECT_EQ(GetWindow(box, GW_OWNER), window.Handle());
      std::vector<Child> children = ChildrenOf(box);
      const auto find = [&](const std::wstring& text) -> const Child* {
        for (const Child& child : children)
          if (child.text == text) return &child;
        return nullptr;
      };
      const Child* content = find(crlf(c.text));
      EXPECT_NE(content, nullptr) << "the text as it is";
      if (content) {
        EXPECT_TRUE(content->visible);
      }
      int icons = 0;
      int buttons = 0;
      for (const Child& child : children) {
        if (_wcsicmp(child.className.c_str(), L"Static") == 0 && (child.style & SS_TYPEMASK) == SS_ICON &&
            child.visible)
          ++icons;
        if (_wcsicmp(child.className.c_str(), L"Button") == 0 && child.visible && child.text == L"OK") ++buttons;
      }
      EXPECT_EQ(icons, c.error ? 1 : 0) << "the error icon for an error only";
      EXPECT_EQ(buttons, 1) << "one OK button";
      const Child* expander = find(kShowDetailsText);
      if (c.details.empty()) {
        EXPECT_EQ(expander, nullptr) << "nothing to unfold";
      } else if (expander) {
        const Child* folded = find(crlf(c.details));
        EXPECT_TRUE(folded == nullptr || !folded->visible) << "the details start folded";
        SendMessageW(expander->handle, BM_CLICK, 0, 0);
        Pump(50);
        children = ChildrenOf(box);
        const Child* unfolded = find(crlf(c.details));
        EXPECT_TRUE(unfolded && unfolded->visible) << "unfolded, the details show";
        EXPECT_NE(find(kHideDetailsText), nullptr) << "and the expander offers to fold them again";
        KeepPicture(OnScreen(box), WideOf(std::string("caixa-") + (c.error ? "erro" : "mensagem")).c_str());
      } else {
        ADD_FAILURE() << "no \"Mostrar detalhes\"";
      }
      SendMessageW(box, TDM_CLICK_BUTTON, IDOK, 0);
    });
    if (c.error) window.ShowError(c.text, c.details);
    else window.ShowMessage(c.text, c.details);
    EXPECT_TRUE(answer.Answered());
  }
}

// The question of a table's code page: a task dialog with the question, its details folded, one
// button per page offered and "Cancelar"; the page of the button pressed is the answer.
TEST_F(Win32WindowTest, TheCodePageQuestionHasOneButtonPerPageAndCancel) {
  const CodePageQuestion question{"MATER03I.DBF",
                                  "Os textos de MATER03I.DBF parecem estar em CP850.",
                                  "Lidos como CP1252: A‡éCAR\nLidos como CP850: AÇÚCAR",
                                  {{"CP850", "Ler como CP850"}, {"CP1252", "Ler como CP1252"}}};
  struct Case {
    int button;  // the button's ID
    std::optional<std::string> page;
  };
  const Case cases[] = {{kFirstChoiceId, "CP850"}, {kFirstChoiceId + 1, "CP1252"}, {IDCANCEL, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    WhenBoxShows answer([&](HWND box) {
      SCOPED_TRACE(Describe(box));
      EXPECT_EQ(WindowTextOf(box), window.ApplicationTitleText());
      EXPECT_EQ(GetWindow(box, GW_OWNER), window.Handle());
      std::vector<std::wstring> buttons;
      bool text = false;
      bool expander = false;
      for (const Child& child : ChildrenOf(box)) {
        if (!child.visible) continue;
        if (child.text == WideOf(question.text)) text = true;
        if (child.text == kShowDetailsText) expander = true;
        if (_wcsicmp(child.className.c_str(), L"Button") == 0 && child.text.rfind(L"Ler como", 0) == 0)
          buttons.push_back(child.text);
        if (_wcsicmp(child.className.c_str(), L"Button") == 0 && child.text == L"Cancelar")
          buttons.push_back(child.text);
      }
      EXPECT_TRUE(text) << "the question as it is";
      EXPECT_TRUE(expander) << "the details folded";
      EXPECT_EQ(buttons, (std::vector<std::wstring>{L"Ler como CP850", L"Ler como CP1252", L"Cancelar"}));
      SendMessageW(box, TDM_CLICK_BUTTON, static_cast<WPARAM>(c.button), 0);
    });
    EXPECT_EQ(window.View().AskCodePage(question), c.page);
    EXPECT_TRUE(answer.Answered());
  }
}

TEST_F(Win32WindowTest, PasswordBoxMasksWhatIsTyped) {
  for (const importwindow::PasswordCase& c : importwindow::kPasswords) {
    SCOPED_TRACE(c.name);
    const std::wstring typed = WideOf(c.typed);
    WhenBoxShows answer([&](HWND dialog) {
      SCOPED_TRACE(Describe(dialog));
      EXPECT_EQ(WindowTextOf(dialog), window.ApplicationTitleText());
      EXPECT_EQ(Utf8TextOf(GetDlgItem(dialog, kPasswordLabelId)), importwindow::kPasswordLabel);
      const HWND box = GetDlgItem(dialog, kPasswordEditId);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(GetFocus(), box) << "the focus starts in the password's box";
      EXPECT_TRUE(GetWindowLongW(box, GWL_STYLE) & ES_PASSWORD);
      const LRESULT mask = SendMessageW(box, EM_GETPASSWORDCHAR, 0, 0);
      EXPECT_NE(mask, 0) << "a mask character";
      std::printf("the password box masks with U+%04X\n", static_cast<unsigned>(mask));
      EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDOK)), L"OK");
      EXPECT_EQ(WindowTextOf(GetDlgItem(dialog, IDCANCEL)), L"Cancelar");
      Type(box, typed);
      EXPECT_EQ(WindowTextOf(box), typed);
      // Masked: what the box shows of the text is the same for any text of its length.
      Pump(60);
      const Picture shown = OnScreen(box);
      if (c.ok && !typed.empty()) KeepPicture(OnScreen(dialog), L"caixa-senha");
      SetWindowTextW(box, std::wstring(typed.size(), L'W').c_str());
      SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(typed.size()), static_cast<LPARAM>(typed.size()));
      Pump(60);
      EXPECT_EQ(OnScreen(box).pixels, shown.pixels) << "the box shows a mask, not the letters";
      RECT inside{};
      GetClientRect(box, &inside);
      if (!typed.empty()) {
        EXPECT_GT(shown.CountUnlike(inside, GetSysColor(COLOR_WINDOW)), 10) << "the mask is drawn";
      }
      SetWindowTextW(box, typed.c_str());
      SendMessageW(GetDlgItem(dialog, c.ok ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(window.AskPassword(), c.given ? std::optional<std::string>(c.typed) : std::nullopt);
    EXPECT_TRUE(answer.Answered());
  }
}

// Runs the window's message loop until the application is told to end; a loop that does not
// end is ended after `limit` ms with 99.
int RunMessageLoop(TFrmImportacaoTarvo& w, UINT limit = 5000) {
  const UINT_PTR guard = SetTimer(nullptr, 0, limit, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });
  const int code = w.MessageLoop();
  KillTimer(nullptr, guard);
  return code;
}

TEST_F(Win32WindowTest, ClosingBeforeAnyImportEndsTheProgramWithoutARun) {
  ShowAndSettle(window);
  PostMessageW(window.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);  // the close button of the title bar
  EXPECT_EQ(RunMessageLoop(window), 0);
  EXPECT_FALSE(window.Visible());
  EXPECT_EQ(window.Handle(), nullptr);
  EXPECT_TRUE(programFolder.Empty());
  EXPECT_TRUE(reports.Empty()) << "no run, no report";
}

TEST_F(Win32WindowTest, CloseRequestDuringAHandlerWaitsUntilItHasReturned) {
  struct Case {
    const char* name;
    std::function<void(TFrmImportacaoTarvo&)> request;
    bool closesAfterwards;
  };
  const Case cases[] = {
      {"title bar close button", [](TFrmImportacaoTarvo& w) { PostMessageW(w.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); },
       true},
      {"WM_CLOSE waiting in the queue", [](TFrmImportacaoTarvo& w) { PostMessageW(w.Handle(), WM_CLOSE, 0, 0); }, true},
      {"the run's own CloseWindow", [](TFrmImportacaoTarvo& w) { w.CloseWindow(); }, true},
      {"two requests",
       [](TFrmImportacaoTarvo& w) {
         w.CloseWindow();
         w.CloseWindow();
       },
       true},
      {"no request", [](TFrmImportacaoTarvo&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFrmImportacaoTarvo w(Settings("x"), reports.Utf8());
    ShowAndSettle(w);
    bool visibleToTheEnd = false;
    w.View().RunDeferringClose([&] {
      EXPECT_TRUE(w.View().HandlerRunning());
      c.request(w);
      w.View().ProcessMessages();
      Sleep(static_cast<DWORD>(kScreenInterval.count()) + 5);
      w.View().ProcessMessages();
      visibleToTheEnd = w.Visible();
    });
    EXPECT_TRUE(visibleToTheEnd);
    EXPECT_FALSE(w.View().HandlerRunning());
    EXPECT_EQ(w.Visible(), !c.closesAfterwards);
    // With the handler done, a close request is honoured at once.
    w.CloseWindow();
    EXPECT_FALSE(w.Visible());
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
}

// The run calls ProcessMessages after every record. A change the run made to the window is
// shown by the next call; messages that wait are handled within the screen interval; a busy
// run passes the message loop no more often than that, and a pass ends even when a message
// keeps posting itself.
TEST_F(Win32WindowTest, ProcessMessagesShowsChangesAtOnceAndHandlesWaitingMessagesInTime) {
  ShowAndSettle(window);
  struct Receiver {
    HWND handle = nullptr;
    int handled = 0;
    bool repost = false;
    long long call = 0;       // the run's call of ProcessMessages that is going on
    long long lastPass = -1;  // the call that handled the last message
    int passes = 0;           // calls that handled at least one message
  } receiver;
  static Receiver* target = nullptr;
  target = &receiver;
  WNDCLASSW kind{};
  kind.lpszClassName = L"TarvoTestReceiver";
  kind.hInstance = GetModuleHandleW(nullptr);
  kind.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m != WM_APP) return DefWindowProcW(h, m, w, l);
    ++target->handled;
    if (target->lastPass != target->call) {
      target->lastPass = target->call;
      ++target->passes;
    }
    if (target->repost) PostMessageW(h, WM_APP, 0, 0);
    return 0;
  };
  RegisterClassW(&kind);
  receiver.handle =
      CreateWindowW(kind.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, kind.hInstance, nullptr);

  window.View().ProcessMessages();
  window.View().SetStatus("Importando Produtos...");
  PostMessageW(receiver.handle, WM_APP, 0, 0);
  window.View().ProcessMessages();
  EXPECT_EQ(receiver.handled, 1) << "the pass after a change is made at once";

  PostMessageW(receiver.handle, WM_APP, 0, 0);
  Sleep(static_cast<DWORD>(kScreenInterval.count()) + 5);
  window.View().ProcessMessages();
  EXPECT_EQ(receiver.handled, 2) << "a message that waited an interval is handled";

  receiver.repost = true;
  PostMessageW(receiver.handle, WM_APP, 0, 0);
  receiver.passes = 0;
  const DWORD start = GetTickCount();
  DWORD ms = 0;
  for (receiver.call = 0; (ms = GetTickCount() - start) < 450; ++receiver.call) window.View().ProcessMessages();
  EXPECT_GE(receiver.passes, 3) << "in " << ms << " ms";
  EXPECT_LE(receiver.passes, static_cast<int>(ms / kScreenInterval.count()) + 2) << "in " << ms << " ms";
  receiver.repost = false;
  Pump(20);
  DestroyWindow(receiver.handle);
}

// The box's text, found as the driver finds it.
std::wstring LongestText(HWND box);

// The button starts the real run. Under Wine the test has no Firebird client: the run looks for
// it before it asks for the password, and tells what to install (the password box itself, asked
// through the button, is the server tests' and PasswordBoxMasksWhatIsTyped's).
TEST_F(Win32WindowTest, ButtonStartsTheRunWhichLooksForTheClientBeforeThePassword) {
  ShowAndSettle(window);
  WhenBoxShows answer([&](HWND box) {
    SCOPED_TRACE(Describe(box));
    EXPECT_EQ(GetDlgItem(box, kPasswordEditId), nullptr) << "no password is asked";
    EXPECT_EQ(LongestText(box).rfind(L"Falha ao conectar no banco de dados!!!\r\nO cliente do Firebird 3 de 64 bits "
                                     L"(fbclient.dll) não foi encontrado neste computador: instale",
                                     0),
              0u)
        << Utf8Of(LongestText(box));
    EXPECT_TRUE(window.View().HandlerRunning());
    EXPECT_FALSE(IsWindowEnabled(window.Handle())) << "the box is modal";
    SendMessageW(box, TDM_CLICK_BUTTON, IDOK, 0);
  });
  SendMessageW(window.Button1, BM_CLICK, 0, 0);
  EXPECT_TRUE(answer.Answered());
  EXPECT_FALSE(window.View().HandlerRunning());
  EXPECT_TRUE(IsWindowEnabled(window.Button1));
  EXPECT_TRUE(window.Visible());
  EXPECT_TRUE(programFolder.Empty());
  EXPECT_EQ(TempFolder::Files(reports.Path()).size(), 1u) << "the run that showed its box left its report";
}

// The box's text, found as the driver finds it.
std::wstring LongestText(HWND box) {
  std::wstring longest;
  for (const Child& child : ChildrenOf(box))
    if (child.visible && child.text.size() > longest.size()) longest = child.text;
  return longest;
}

// The details of a box, unfolded.
std::wstring Details(HWND box) {
  for (const Child& child : ChildrenOf(box))
    if (child.text == kShowDetailsText) SendMessageW(child.handle, BM_CLICK, 0, 0);
  Pump(30);
  std::wstring last;
  for (const Child& child : ChildrenOf(box))
    if (child.visible && child.text.find(L"Relat") != std::wstring::npos) last = child.text;
  return last;
}

TEST_F(Win32WindowTest, ConnectionFailureIsReportedAndTheButtonComesBack) {
  TFrmImportacaoTarvo w(Settings("not the password"), reports.Utf8());
  ShowAndSettle(w);
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    WhenBoxShows answer([&](HWND box) {
      SCOPED_TRACE(Describe(box));
      const std::wstring text = LongestText(box);
      EXPECT_EQ(text.rfind(L"Falha ao conectar no banco de dados!!!\r\n", 0), 0u);
      EXPECT_GT(text.size(), 45u) << "the failure's own text follows";
      EXPECT_EQ(WindowTextOf(box), w.ApplicationTitleText());
      SendMessageW(box, TDM_CLICK_BUTTON, IDOK, 0);
    });
    SendMessageW(w.Button1, BM_CLICK, 0, 0);
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(IsWindowEnabled(w.Button1));
    EXPECT_TRUE(w.Visible());
    EXPECT_EQ(WindowTextOf(w.Label1), L"Importação de Dados");
  }
  EXPECT_TRUE(programFolder.Empty());
}

// Every run leaves its report (the console's JSON report) in the report folder, and the box
// that ends the run says where; a folder that cannot be written is said too, and the run's box
// still shows.
TEST_F(Win32WindowTest, EveryRunLeavesItsReportInTheReportFolder) {
  const auto press = [&](TFrmImportacaoTarvo& w) {
    std::wstring details;
    WhenBoxShows answer([&](HWND box) {
      details = Details(box);
      SendMessageW(box, TDM_CLICK_BUTTON, IDOK, 0);
    });
    SendMessageW(w.Button1, BM_CLICK, 0, 0);
    EXPECT_TRUE(answer.Answered());
    return Utf8Of(details);
  };
  TFrmImportacaoTarvo w(Settings("not the password"), reports.Utf8());
  SetWindowTextW(w.Edit1, L"C:\\Importações\\DADOS");
  ShowAndSettle(w);
  const std::string prefix = importwindow::kReportLinePrefix;
  std::vector<std::string> paths;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // The report's line is the last of the details (the places the client was looked for come first).
    const std::string details = press(w);
    const std::size_t line = details.find(prefix);
    ASSERT_NE(line, std::string::npos) << details;
    paths.push_back(details.substr(line + prefix.size()));
    EXPECT_EQ(paths.back().rfind(reports.Utf8() + "\\importacao-", 0), 0u) << paths.back();
    std::ifstream in(WideOf(paths.back()).c_str());
    ASSERT_TRUE(in) << paths.back();
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const nlohmann::json report = nlohmann::json::parse(text);
    EXPECT_EQ(report["result"], "failed_unchanged");
    EXPECT_EQ(report["source_folder"], "C:\\Importações\\DADOS");
    EXPECT_EQ(report["database"], programFolder.Utf8() + "\\VALDRIM.FDB");
    EXPECT_EQ(report["error"].get<std::string>().rfind("Falha ao conectar no banco de dados!!!", 0), 0u);
    EXPECT_EQ(report["steps"], nlohmann::json::array());
    EXPECT_EQ(text.find("not the password"), std::string::npos) << "the password is never stored";
  }
  EXPECT_NE(paths[0], paths[1]) << "a run never overwrites the report of another";
  for (const std::wstring& name : TempFolder::Files(reports.Path()))
    EXPECT_EQ(name.substr(name.size() - 5), L".json") << "no temporary file stays";

  // A file where the folder should be.
  const std::wstring blocked = reports.Path() + L"\\um arquivo";
  CloseHandle(CreateFileW(blocked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  TFrmImportacaoTarvo b(Settings("not the password"), Utf8Of(blocked));
  ShowAndSettle(b);
  const std::string details = press(b);
  EXPECT_NE(details.find(importwindow::kReportFailedPrefix + Utf8Of(blocked) + "\\importacao-"), std::string::npos)
      << details;
  EXPECT_TRUE(IsWindowEnabled(b.Button1));
}

}  // namespace
