#include "presenter/ImportPresenter.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "convert/PathText.h"
#include "import/RunSummary.h"
#include "presenter/WindowReport.h"

namespace tarvo {

namespace {

// Whether a server setting names this machine's server (or direct local access), where the
// database's path can be looked at from here.
bool ServesThisMachine(const std::string& server) {
  const std::string host = server.substr(0, server.find('/'));
  return host.empty() || host == "localhost" || host == "127.0.0.1" || host == "::1";
}

}  // namespace

ImportPresenter::ImportPresenter(WindowToolkit& toolkit, ImportSettings settings)
    : toolkit_(toolkit),
      database_(settings.DatabaseFile()),
      databaseOnThisMachine_(ServesThisMachine(settings.server)),
      run_(std::make_unique<ImportRun>(*this, std::move(settings))) {}

ImportPresenter::~ImportPresenter() = default;

void ImportPresenter::Button1Click() {
  runFolder_ = toolkit_.FolderText();
  RunDeferringClose([this] {
    toolkit_.SetButtonEnabled(false);
    messages_.ScreenChanged();
    run_->Button1Click();
  });
}

void ImportPresenter::RunDeferringClose(const std::function<void()>& handler) {
  if (handlerRunning_) {  // already inside a handler: the outer one settles the close
    handler();
    return;
  }
  handlerRunning_ = true;
  closeRequested_ = false;
  const auto finish = [this] {
    handlerRunning_ = false;
    if (std::exchange(closeRequested_, false)) toolkit_.CloseWindow();
  };
  try {
    handler();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

bool ImportPresenter::CloseAsked() {
  // A handler that runs keeps the window alive; it closes as soon as the handler returns.
  if (!handlerRunning_) return true;
  closeRequested_ = true;
  return false;
}

std::string ImportPresenter::FolderText() { return toolkit_.FolderText(); }

void ImportPresenter::SetStatus(const std::string& text) {
  toolkit_.SetStatus(text);
  messages_.ScreenChanged();
}

void ImportPresenter::GaugeSetProgress(int progress) {
  toolkit_.GaugeSetProgress(progress);
  messages_.ScreenChanged();
}

void ImportPresenter::GaugeSetMaxValue(int maxValue) {
  toolkit_.GaugeSetMaxValue(maxValue);
  messages_.ScreenChanged();
}

void ImportPresenter::GaugeAddProgress(int value) { toolkit_.GaugeAddProgress(value); }

void ImportPresenter::ProcessMessages() {
  const Pacer::Clock::time_point now = Pacer::Clock::now();
  if (!messages_.PassDue(now)) return;
  messages_.PassMade(now);
  toolkit_.PassMessages();
}

std::optional<std::string> ImportPresenter::AskCodePage(const CodePageQuestion& question) {
  if (toolkit_.EndRequested()) return std::nullopt;
  std::vector<std::string> labels;
  for (const CodePageChoice& choice : question.choices) labels.push_back(choice.label);
  const std::optional<std::size_t> chosen = toolkit_.AskChoice(question.text, question.details, labels, "Cancelar");
  if (!chosen || *chosen >= question.choices.size()) return std::nullopt;
  return question.choices[*chosen].page;
}

std::optional<std::string> ImportPresenter::AskPassword() {
  if (toolkit_.EndRequested()) return std::nullopt;  // nobody is there to answer it
  return toolkit_.AskPassword();
}

bool ImportPresenter::StopRequested() { return toolkit_.EndRequested(); }

void ImportPresenter::ReclaimInterrupts() { toolkit_.ReclaimInterrupts(); }

void ImportPresenter::RunEnded(const RunSummary& summary, const RunEndBox& box) {
  toolkit_.SetButtonEnabled(MayRunAgain(summary));
  messages_.ScreenChanged();
  if (summary.outcome != RunOutcome::Cancelled && !box.text.empty()) {
    const std::string details =
        WithLastLine(box.details, WriteWindowReport(toolkit_.ReportsFolder(), summary, runFolder_, database_));
    if (!toolkit_.EndRequested()) {  // nobody is there to answer a box
      if (box.error) toolkit_.ShowError(box.text, details);
      else toolkit_.ShowMessage(WithDatabaseHint(box.text), details);
    }
  }
  if (summary.outcome == RunOutcome::Succeeded) toolkit_.CloseWindow();
}

std::string ImportPresenter::WithDatabaseHint(const std::string& text) const {
  // The connection failure's box: where the database the window looked for is not there (the
  // program's folder of an installed package, say), it says how to name the right one.
  if (text.rfind(kConnectionFailureText, 0) != 0 || !databaseOnThisMachine_) return text;
  std::error_code error;
  if (std::filesystem::exists(PathFromText(database_), error)) return text;
  return text + "\r\nO banco de dados " + database_ +
         " não existe. Indique o banco com ImportacaoTarvo --banco CAMINHO ou com a variável de ambiente " +
         kDatabaseVariable + ".";
}

ImportSettings WindowSettings(const WindowArguments& arguments, std::string programFolder) {
  ImportSettings settings = ImportSettings::FromEnvironment(std::move(programFolder));
  if (!arguments.database.empty()) settings.NameDatabase(arguments.database);
  return settings;
}

}  // namespace tarvo
