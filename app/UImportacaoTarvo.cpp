#include "app/UImportacaoTarvo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <limits>
#include <utility>

#include "app/ApplicationTitle.h"
#include "app/SystemEnd.h"
#include "app/TGauge.h"
#include "import/OrigTabelas.h"
#include "import/RunReport.h"

using namespace tarvo;

namespace {

const QColor kNavy(0, 0, 128);

// The window's typeface at the given character height. Where "MS Sans Serif" is not
// installed (Linux), the font matcher falls back to the system's sans-serif face, which is far
// wider at the same height: "Banco de Dados" ran into the folder box and the default folder was
// cut off. That face is narrowed to the design's measures, so every text fits its control at
// the design's height and in its bold.
QFont SansSerifFont(int pixelSize, bool bold) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  if (QFontInfo(font).family() != font.family()) font.setStretch(QFont::Condensed);
  return font;
}

// The colour of an enabled control only: a disabled one keeps the platform's greyed text, so
// the operator sees that the button cannot be pressed while a run goes on.
void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) palette.setColor(group, role, colour);
  widget->setPalette(palette);
}

}  // namespace

TFrmImportacaoTarvo::TFrmImportacaoTarvo(ImportSettings settings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      applicationTitle_(ApplicationTitle(QCoreApplication::applicationFilePath())),
      presenter_(*this, std::move(settings)) {
  setWindowTitle(QStringLiteral("Importação do Sistema TARVO"));
  setFixedSize(495, 87);
  setFont(SansSerifFont(11, false));

  // The button-face colour behind every control, each colour group its own.
  QPalette background = palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    background.setColor(group, QPalette::Window, background.color(group, QPalette::Button));
  setPalette(background);
  setAutoFillBackground(true);

  Label1 = new QLabel(QStringLiteral("Importação de Dados"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(8, 0, 481, 24);
  Label1->setTextFormat(Qt::PlainText);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setFont(SansSerifFont(19, true));
  SetTextColour(Label1, QPalette::WindowText, kNavy);

  Gauge1 = new TGauge(this);
  Gauge1->setObjectName(QStringLiteral("Gauge1"));
  Gauge1->setGeometry(8, 24, 481, 25);

  Label2 = new QLabel(QStringLiteral("Banco de Dados"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setTextFormat(Qt::PlainText);
  Label2->setFont(SansSerifFont(11, true));
  SetTextColour(Label2, QPalette::WindowText, kNavy);
  Label2->move(8, 60);
  Label2->adjustSize();  // sized to its text

  Edit1 = new QLineEdit(QString::fromUtf8(kPastaOrigemPadrao), this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(107, 57, 265, 21);
  Edit1->setMaxLength(std::numeric_limits<int>::max());  // no limit of its own
  Edit1->setCursorPosition(0);

  Button1 = new QPushButton(QStringLiteral("Importar Dados"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(376, 56, 113, 25);
  Button1->setFont(SansSerifFont(11, true));
  SetTextColour(Button1, QPalette::ButtonText, palette().color(QPalette::WindowText));

  for (QWidget* label : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2)})
    label->setFocusPolicy(Qt::NoFocus);
  Edit1->setFocusPolicy(Qt::StrongFocus);
  Button1->setFocusPolicy(Qt::StrongFocus);
  setTabOrder(Edit1, Button1);
  Edit1->setFocus();

  connect(Button1, &QPushButton::clicked, this, [this] { presenter_.Button1Click(); });
  if (SystemEnd* end = SystemEnd::Installed()) {
    connect(end, &SystemEnd::EndRequested, this, &TFrmImportacaoTarvo::EndAsTheSystemAsks);
    if (end->Requested())
      QMetaObject::invokeMethod(this, &TFrmImportacaoTarvo::EndAsTheSystemAsks, Qt::QueuedConnection);
  }
}

TFrmImportacaoTarvo::~TFrmImportacaoTarvo() = default;

void TFrmImportacaoTarvo::TakeArguments(const QStringList& arguments) {
  if (arguments.size() < 2) return;
  Edit1->setText(arguments.at(1));
  Edit1->setCursorPosition(0);
}

void TFrmImportacaoTarvo::showEvent(QShowEvent* event) {
  if (!placed_ && !event->spontaneous()) {
    placed_ = true;
    CentreOnScreen();
  }
  QWidget::showEvent(event);
}

void TFrmImportacaoTarvo::CentreOnScreen() {
  QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!target) return;
  QRect frame = frameGeometry();
  frame.moveCenter(target->availableGeometry().center());
  move(frame.topLeft());
}

void TFrmImportacaoTarvo::closeEvent(QCloseEvent* event) {
  if (presenter_.CloseAsked()) event->accept();
  else event->ignore();
}

void TFrmImportacaoTarvo::SetButtonEnabled(bool enabled) { Button1->setEnabled(enabled); }

std::string TFrmImportacaoTarvo::FolderText() { return Edit1->text().toStdString(); }

void TFrmImportacaoTarvo::ReclaimInterrupts() { SystemEnd::Reclaim(); }

bool TFrmImportacaoTarvo::EndRequested() {
  return endRequested_ || (SystemEnd::Installed() && SystemEnd::SignalArrived());
}

void TFrmImportacaoTarvo::EndAsTheSystemAsks() {
  if (endRequested_.exchange(true)) return;
  // A box that waits for the operator ends its own loop first; the window then closes, at once
  // or, while a handler runs, as soon as it has returned.
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
    if (QApplication::activeModalWidget() == modal) break;
  }
  close();
}

void TFrmImportacaoTarvo::SetStatus(const std::string& text) { Label1->setText(QString::fromStdString(text)); }

void TFrmImportacaoTarvo::GaugeSetProgress(int progress) { Gauge1->SetProgress(progress); }

void TFrmImportacaoTarvo::GaugeSetMaxValue(int maxValue) { Gauge1->SetMaxValue(maxValue); }

void TFrmImportacaoTarvo::GaugeAddProgress(int value) { Gauge1->AddProgress(value); }

void TFrmImportacaoTarvo::PassMessages() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TFrmImportacaoTarvo::ShowBox(bool error, const std::string& text, const std::string& details) {
  QMessageBox box(error ? QMessageBox::Critical : QMessageBox::NoIcon, applicationTitle_, QString::fromStdString(text),
                  QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  if (!details.empty()) box.setDetailedText(QString::fromStdString(details));
  box.exec();
}

void TFrmImportacaoTarvo::ShowMessage(const std::string& text, const std::string& details) {
  ShowBox(false, text, details);
}

void TFrmImportacaoTarvo::ShowError(const std::string& text, const std::string& details) {
  ShowBox(true, text, details);
}

std::optional<std::size_t> TFrmImportacaoTarvo::AskChoice(const std::string& text, const std::string& details,
                                                          const std::vector<std::string>& choices,
                                                          const std::string& cancel) {
  QMessageBox box(QMessageBox::Question, applicationTitle_, QString::fromStdString(text), QMessageBox::NoButton, this);
  box.setTextFormat(Qt::PlainText);
  if (!details.empty()) box.setDetailedText(QString::fromStdString(details));
  std::vector<QAbstractButton*> buttons;
  for (const std::string& choice : choices)
    buttons.push_back(box.addButton(QString::fromStdString(choice), QMessageBox::AcceptRole));
  QPushButton* cancelButton = box.addButton(QString::fromStdString(cancel), QMessageBox::RejectRole);
  box.setEscapeButton(cancelButton);
  if (!buttons.empty()) box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return i;
  return std::nullopt;
}

std::optional<std::string> TFrmImportacaoTarvo::AskPassword() {
  QInputDialog dialog(this);
  dialog.setWindowTitle(applicationTitle_);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setLabelText(QStringLiteral("Senha do banco de dados:"));
  dialog.setTextEchoMode(QLineEdit::Password);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  std::optional<std::string> password;
  if (accepted) password = dialog.textValue().toStdString();
  dialog.setTextValue(QString());  // leave no copy in the dialog's edit box
  return password;
}

void TFrmImportacaoTarvo::CloseWindow() { close(); }

std::string TFrmImportacaoTarvo::ReportsFolder() { return RunReportsFolder().toStdString(); }

QString tarvo::RunReportsFolder() {
  // The application data folder without the application's own name at its end (no
  // organisation is set, so that name is its last part): the reports' folder has a name of its
  // own, the same for every window of the system.
  const QString data = QFileInfo(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).path();
  return data + u'/' + QString::fromUtf8(kRunReportsFolder);
}
