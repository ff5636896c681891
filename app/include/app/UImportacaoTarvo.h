#pragma once
// The import window: status line, progress gauge, source folder box and the import button.
// It gives the presenter (the import run's view) the calls of its toolkit, Qt's widgets.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "import/ImportRun.h"
#include "presenter/ImportPresenter.h"
#include "presenter/WindowToolkit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TGauge;

namespace tarvo {

// The folder where the window writes the report of every run: kRunReportsFolder under the
// user's application data folder (~/.local/share/ImportacaoTarvo/relatorios on Linux).
QString RunReportsFolder();

}  // namespace tarvo

class TFrmImportacaoTarvo : public QWidget, public tarvo::WindowToolkit {
  Q_OBJECT

 public:
  // `settings` go to the import run unchanged; the program passes tarvo::WindowSettings.
  // Nothing connects or opens here.
  explicit TFrmImportacaoTarvo(tarvo::ImportSettings settings, QWidget* parent = nullptr);
  ~TFrmImportacaoTarvo() override;

  // The program's command line, "ImportacaoTarvo [PASTA]" (Qt's own options already taken
  // out): a folder fills Edit1; without one the box keeps its default text.
  void TakeArguments(const QStringList& arguments);

  // The caption of this window's message boxes (see ApplicationTitle).
  const QString& ApplicationTitleText() const { return applicationTitle_; }

  // The import run's view, which Button1's click starts.
  tarvo::ImportPresenter& View() { return presenter_; }

  // WindowToolkit
  std::string FolderText() override;
  void SetStatus(const std::string& text) override;
  void SetButtonEnabled(bool enabled) override;
  void GaugeSetProgress(int progress) override;
  void GaugeSetMaxValue(int maxValue) override;
  void GaugeAddProgress(int value) override;
  void PassMessages() override;
  void ShowMessage(const std::string& text, const std::string& details = {}) override;
  void ShowError(const std::string& text, const std::string& details = {}) override;
  std::optional<std::string> AskPassword() override;
  std::optional<std::size_t> AskChoice(const std::string& text, const std::string& details,
                                       const std::vector<std::string>& choices, const std::string& cancel) override;
  void CloseWindow() override;
  std::string ReportsFolder() override;
  // True once the system asked the program to end (SystemEnd). Safe from any thread (the run's
  // watch over a request asks it from its own).
  bool EndRequested() override;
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
  void ShowBox(bool error, const std::string& text, const std::string& details);

  QString applicationTitle_;
  bool placed_ = false;
  // By the system (SystemEnd). Atomic: the run's watch over a request that waits on the server
  // asks EndRequested from its own thread.
  std::atomic<bool> endRequested_{false};

  tarvo::ImportPresenter presenter_;  // last: it runs the import over this window's calls
};
