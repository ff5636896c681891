#pragma once
// The import window for Windows, on the Win32 API: status line, progress gauge, source folder
// box and the import button, the same window as the Qt one. It gives the presenter (the import
// run's view) the calls of its toolkit, the Win32 API.
//
// A program that drives it (a test, an operator's script) finds it by its class name
// (kWindowClass) and its controls by their IDs (GetDlgItem with kEdit1Id...), and works them
// with the controls' standard messages: WM_SETTEXT to Edit1, BM_CLICK posted to Button1 (the
// run goes on inside the click), WM_CLOSE to the window. The boxes it shows are dialogs
// (class "#32770") owned by it and captioned with the application title (see win/Boxes.h).
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/ImportRun.h"
#include "presenter/ImportPresenter.h"
#include "presenter/WindowToolkit.h"

class TGauge;

class TFrmImportacaoTarvo : public tarvo::WindowToolkit {
 public:
  static constexpr const wchar_t* kWindowClass = L"TFrmImportacaoTarvo";
  // The controls' IDs, in their tab order's sequence of creation.
  static constexpr int kLabel1Id = 101;   // status line
  static constexpr int kGauge1Id = 102;   // progress of the current stage
  static constexpr int kLabel2Id = 103;   // "Banco de Dados"
  static constexpr int kEdit1Id = 104;    // source folder
  static constexpr int kButton1Id = 105;  // "Importar Dados"

  // `settings` go to the import run unchanged; the program passes tarvo::WindowSettings.
  // `reportFolder` (UTF-8) is where the
  // report of every run goes; empty: %APPDATA%\ImportacaoTarvo\relatorios. Creates the window
  // hidden; nothing connects or opens here.
  explicit TFrmImportacaoTarvo(tarvo::ImportSettings settings, std::string reportFolder = {});
  ~TFrmImportacaoTarvo() override;
  TFrmImportacaoTarvo(const TFrmImportacaoTarvo&) = delete;
  TFrmImportacaoTarvo& operator=(const TFrmImportacaoTarvo&) = delete;

  // The program's command line, "ImportacaoTarvo [PASTA]" (the program's name first): a folder
  // fills Edit1; without one the box keeps its default text.
  void TakeArguments(const std::vector<std::string>& arguments);

  // Shows the window, centred on its screen's work area the first time, with the focus in
  // Edit1.
  void Show();
  HWND Handle() const { return handle_; }
  bool Visible() const { return handle_ && IsWindowVisible(handle_); }

  // The caption of this window's message boxes (the application title).
  const std::wstring& ApplicationTitleText() const { return applicationTitle_; }

  // The import run's view, which Button1's click starts.
  tarvo::ImportPresenter& View() { return *presenter_; }

  // Handles one message of the thread's queue: the window's keys (Tab between its controls)
  // first, then the usual translation and dispatch.
  void Dispatch(MSG& message);
  // The application's message loop: until the window is closed (WM_QUIT); returns its code.
  int MessageLoop();

  // WindowToolkit
  std::string FolderText() override;
  void SetStatus(const std::string& text) override;
  void SetButtonEnabled(bool enabled) override;
  void GaugeSetProgress(int progress) override;
  void GaugeSetMaxValue(int maxValue) override;
  void GaugeAddProgress(int value) override;
  // Every message that waits when the pass begins (PeekMessage until the queue is empty).
  void PassMessages() override;
  void ShowMessage(const std::string& text, const std::string& details = {}) override;
  void ShowError(const std::string& text, const std::string& details = {}) override;
  std::optional<std::string> AskPassword() override;
  std::optional<std::size_t> AskChoice(const std::string& text, const std::string& details,
                                       const std::vector<std::string>& choices, const std::string& cancel) override;
  void CloseWindow() override;
  // The folder given to the window, or %APPDATA%\ImportacaoTarvo\relatorios.
  std::string ReportsFolder() override;

  // The controls, named as the import run and its operator know them.
  HWND Label1 = nullptr;
  TGauge* Gauge1 = nullptr;
  HWND Label2 = nullptr;
  HWND Edit1 = nullptr;
  HWND Button1 = nullptr;

  // The fonts the window gives its controls (for the tests); owned by the window.
  HFONT WindowFont() const { return windowFont_; }
  HFONT StatusFont() const { return statusFont_; }
  HFONT BoldFont() const { return boldFont_; }
  // The resolution the layout is scaled to (96 at 100 %).
  int Dpi() const { return dpi_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void MakeFonts();
  void Layout();  // the controls' places and fonts at the present resolution
  int Scaled(int pixels) const;
  void CentreOnScreen();
  HWND BoxOwner() const;

  HWND handle_ = nullptr;
  std::wstring applicationTitle_;
  std::string reportFolder_;
  int dpi_ = 96;
  HFONT windowFont_ = nullptr;
  HFONT statusFont_ = nullptr;
  HFONT boldFont_ = nullptr;
  HFONT gaugeFont_ = nullptr;  // the window's font at its own width: the percentage always fits
  HBRUSH background_ = nullptr;
  HWND lastFocus_ = nullptr;  // restored when the window is activated again
  bool placed_ = false;

  std::unique_ptr<TGauge> gauge_;
  std::unique_ptr<tarvo::ImportPresenter> presenter_;  // last: it runs the import over this window's calls
};
