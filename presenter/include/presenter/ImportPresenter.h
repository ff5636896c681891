#pragma once
// The import window's logic, once for both windows: it is the import run's view, and it drives
// the window through the calls of its toolkit (WindowToolkit). It paces the message loop, keeps
// the window open while a handler runs, writes the report of every run, gives the boxes their
// hints and decides, when a run has ended, the button, the box and the closing.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "import/ImportRun.h"
#include "import/ImportView.h"
#include "presenter/Pacer.h"
#include "presenter/WindowArguments.h"
#include "presenter/WindowToolkit.h"

namespace tarvo {

class ImportPresenter final : public ImportView {
 public:
  // `settings` go to the import run unchanged (see WindowSettings). Nothing connects or opens
  // here. `toolkit` outlives the presenter.
  ImportPresenter(WindowToolkit& toolkit, ImportSettings settings);
  ~ImportPresenter() override;
  ImportPresenter(const ImportPresenter&) = delete;
  ImportPresenter& operator=(const ImportPresenter&) = delete;

  // Button1's click: the import run, from start to end inside this one call, with the button
  // disabled while it runs.
  void Button1Click();
  // The import run behind the button, with the summary of its last run.
  const ImportRun& Run() const { return *run_; }
  // The database the runs import into.
  const std::string& Database() const { return database_; }

  // Runs `handler` as the window's event handler: a request to close the window while it runs
  // (CloseAsked) is kept, and the window closes once the handler has returned. Button1Click
  // runs the import through it.
  void RunDeferringClose(const std::function<void()>& handler);
  bool HandlerRunning() const { return handlerRunning_; }
  // The window was asked to close (close button, system menu, the system): true when it may
  // close now; while a handler runs, false, and the window is closed once it has returned.
  bool CloseAsked();

  // ImportView
  std::string FolderText() override;
  void SetStatus(const std::string& text) override;
  void GaugeSetProgress(int progress) override;
  void GaugeSetMaxValue(int maxValue) override;
  void GaugeAddProgress(int value) override;
  // Passes the message loop when the run has changed the status line, the gauge's setting or
  // the button since the last pass, and otherwise at most once per kScreenInterval: messages
  // that wait are handled within that time, and a record costs a look at the clock.
  void ProcessMessages() override;
  // A box with one button per page the question offers, and "Cancelar".
  std::optional<std::string> AskCodePage(const CodePageQuestion& question) override;
  std::optional<std::string> AskPassword() override;
  // True once the system asked the program to end: the run stops at its next row boundary, and
  // the window closes after it. Safe from any thread, as the toolkit's EndRequested.
  bool StopRequested() override;
  void ReclaimInterrupts() override;
  // The button comes back unless the database may have been changed; the report of the run goes
  // to the toolkit's folder (none for a run that got no password) and the box's details end
  // with where it went; the box is shown unless the system asked the program to end; after a
  // success the window closes.
  void RunEnded(const RunSummary& summary, const RunEndBox& box) override;

 private:
  std::string WithDatabaseHint(const std::string& text) const;

  WindowToolkit& toolkit_;
  bool handlerRunning_ = false;
  bool closeRequested_ = false;
  MessagePacer messages_;
  std::string runFolder_;               // the source folder of the run, as the box held it
  std::string database_;                // the database the runs import into
  bool databaseOnThisMachine_ = false;  // its server is this machine's (or direct local access)
  std::unique_ptr<ImportRun> run_;      // last: it holds a reference to this view
};

// The settings of the window's runs: those of the environment (ImportSettings::FromEnvironment)
// with the command line's database (ImportSettings::NameDatabase) over VALDRIM_BANCO.
ImportSettings WindowSettings(const WindowArguments& arguments, std::string programFolder);

}  // namespace tarvo
