#pragma once
// The import window: status line, progress gauge, source folder box and the import button.
// It is the ImportView of the import run, which its button starts.
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "import/ImportRun.h"
#include "import/ImportView.h"
#include "import/Pacer.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TGauge;

// The folder where the window writes the report of every run: kRunReportsFolder under the
// user's application data folder (~/.local/share/ImportacaoTarvo/relatorios on Linux).
QString RunReportsFolder();

class TFrmImportacaoTarvo : public QWidget, public tarvo::ImportView {
  Q_OBJECT

 public:
  // `settings` go to the import run unchanged; the program passes
  // ImportSettings::FromEnvironment(<program folder>). Nothing connects or opens here.
  explicit TFrmImportacaoTarvo(tarvo::ImportSettings settings, QWidget* parent = nullptr);
  ~TFrmImportacaoTarvo() override;

  // The program's command line, "ImportacaoTarvo [PASTA]" (Qt's own options already taken
  // out): a folder fills Edit1; without one the box keeps its default text.
  void TakeArguments(const QStringList& arguments);

  // The caption of this window's message boxes (see ApplicationTitle).
  const QString& ApplicationTitleText() const { return applicationTitle_; }

  // Button1's click: the import run, from start to end inside this one call.
  void Button1Click();
  // The import run behind the button, with the summary of its last run.
  const tarvo::ImportRun& Run() const { return *run_; }

  // Runs `handler` as the window's event handler: a request to close the window while it
  // runs (close button, system menu, CloseWindow) is recorded, and the window closes once
  // the handler has returned. Button1Click runs the import through it.
  void RunDeferringClose(const std::function<void()>& handler);
  bool HandlerRunning() const { return handlerRunning_; }

  // ImportView
  void SetButtonEnabled(bool enabled) override;
  std::string FolderText() override;
  void SetStatus(const std::string& text) override;
  void GaugeSetProgress(int progress) override;
  void GaugeSetMaxValue(int maxValue) override;
  void GaugeAddProgress(int value) override;
  // Passes the message loop when the run has changed the status line, the gauge's setting or
  // the button since the last pass, and otherwise at most once per kScreenInterval: messages
  // that wait are handled within that time, and a record costs a look at the clock.
  void ProcessMessages() override;
  void ShowMessage(const std::string& text, const std::string& details = {}) override;
  void ShowError(const std::string& text, const std::string& details = {}) override;
  std::optional<std::string> AskPassword() override;
  void CloseWindow() override;
  // Writes the report of the run that has just ended (the console's JSON report) to the user's
  // application data folder, and returns the line that ends the box's details: where the report
  // went, or why it could not be written. A run that got no password leaves no report.
  std::string RunEnded(const tarvo::RunSummary& summary) override;
  // True once the system asked the program to end (SystemEnd): the run stops at its next row
  // boundary, as an interrupt stops the console's, and the window closes after it. Safe from
  // any thread (the run's watch over a request asks it from its own).
  bool StopRequested() override;
  // The client library takes the system's signals at its first attach: the window takes them
  // back (SystemEnd), so that the system's request to end still reaches it.
  void ReclaimInterrupts() override;

  // The controls, named as the import run and its operator know them.
  QLabel* Label1;        // status line
  TGauge* Gauge1;        // progress of the current stage
  QLabel* Label2;        // "Banco de Dados"
  QLineEdit* Edit1;      // source folder
  QPushButton* Button1;  // "Importar Dados"

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CentreOnScreen();
  // The system asked the program to end: the boxes that wait for the operator are closed (and
  // no more are shown), a run stops at its next row boundary, and the window closes.
  void EndAsTheSystemAsks();
  bool EndIsAsked() const;
  std::string WithDatabaseHint(const std::string& text) const;

  QString applicationTitle_;
  bool handlerRunning_ = false;
  bool closeRequested_ = false;
  bool placed_ = false;
  tarvo::MessagePacer messages_;
  // By the system (SystemEnd). Atomic: the run's watch over a request that waits on the server
  // asks StopRequested from its own thread.
  std::atomic<bool> endRequested_{false};
  std::string runFolder_;               // the source folder of the run, as the box held it
  std::string database_;                // the database the runs import into
  bool databaseOnThisMachine_ = false;  // its server is this machine's (or direct local access)

  std::unique_ptr<tarvo::ImportRun> run_;  // last: it holds a reference to this view
};
