// The import window on the offscreen platform, with the real import run behind its button.
#include "app/UImportacaoTarvo.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ImportWindowTable.h"
#include "PaintCounter.h"
#include "app/ApplicationTitle.h"
#include "app/TGauge.h"
#include "presenter/GaugeError.h"

using namespace tarvo;

namespace {

const QColor kNavy(0, 0, 128);

// Calls `answer` with the first modal box that shows up, from inside the box's own event
// loop, the way an operator would meet it. `answer` must close the box.
std::unique_ptr<QTimer> WhenModalShows(std::function<void(QWidget*)> answer) {
  auto timer = std::make_unique<QTimer>();
  QTimer* poll = timer.get();
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    poll->stop();
    answer(modal);
  });
  poll->start();
  return timer;
}

// Types `text` into `widget` key by key, accented letters included (QTest::keyClicks takes
// ASCII only).
void Type(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
  }
}

// Runs the application's message loop until it is told to end; fails the loop after
// `limit` ms so that a window that does not close cannot hang the suite.
int RunMessageLoop(int limit = 5000) {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(limit);
  return QApplication::exec();
}

class ImportWindowTest : public testing::Test {
 protected:
  ImportWindowTest() : window(Settings(std::nullopt)) {}

  // Settings of an installation whose program folder is an empty folder of the test and whose
  // server does not answer: a run gets no further than connecting.
  ImportSettings Settings(std::optional<std::string> password) {
    ImportSettings settings;
    settings.programFolder = QDir(programFolder.path()).absolutePath().toStdString() + "/";
    settings.server = "127.0.0.1/1";
    settings.password = std::move(password);
    return settings;
  }

  void ShowAndActivate(TFrmImportacaoTarvo& w) {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  }

  std::string ProgramFolderDatabase() const {
    return QDir(programFolder.path()).absolutePath().toStdString() + "/VALDRIM.FDB";
  }

  bool ProgramFolderUntouched() const {
    return QDir(programFolder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  QTemporaryDir programFolder;
  TFrmImportacaoTarvo window;
};

TEST_F(ImportWindowTest, OpensWithItsCaptionFixedSizeAndCloseButtonOnly) {
  ShowAndActivate(window);
  EXPECT_EQ(window.windowTitle().toStdString(), importwindow::kCaption);
  EXPECT_EQ(window.windowHandle()->title().toStdString(), importwindow::kCaption);

  const QSize client(importwindow::kClientWidth, importwindow::kClientHeight);
  EXPECT_EQ(window.size(), client);
  EXPECT_EQ(window.minimumSize(), client);
  EXPECT_EQ(window.maximumSize(), client);

  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_EQ(window.windowType(), Qt::Window);
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

  const QPoint screenCentre = window.screen()->availableGeometry().center();
  const QPoint windowCentre = window.frameGeometry().center();
  EXPECT_LE((screenCentre - windowCentre).manhattanLength(), 2) << windowCentre.x() << "," << windowCentre.y();

  // The button face shows between the controls.
  const QImage picture = window.grab().toImage();
  const QColor buttonFace = window.palette().color(QPalette::Button);
  for (const QPoint p : {QPoint(2, 52), QPoint(4, 84), QPoint(490, 53)})
    EXPECT_EQ(picture.pixelColor(p), buttonFace) << p.x() << "," << p.y();
}

TEST_F(ImportWindowTest, ControlsSitAtTheirPlacesWithTheirTextsAndFonts) {
  ShowAndActivate(window);
  const QColor windowText = window.palette().color(QPalette::WindowText);
  for (const importwindow::ControlRow& row : importwindow::kControls) {
    SCOPED_TRACE(row.name);
    QWidget* control = window.findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->isVisible());
    const QRect expected = row.height == 0 ? QRect(QPoint(row.left, row.top), control->sizeHint())
                                           : QRect(row.left, row.top, row.width, row.height);
    EXPECT_EQ(control->geometry(), expected);
    QString text;
    QPalette::ColorRole role = QPalette::WindowText;
    if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      text = edit->text();
      role = QPalette::Text;
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      text = button->text();
      role = QPalette::ButtonText;
    }
    EXPECT_EQ(text.toStdString(), row.text);
    EXPECT_EQ(control->font().family().toStdString(), importwindow::kFontFamily);
    EXPECT_EQ(control->font().pixelSize(), row.fontPixels ? row.fontPixels : importwindow::kWindowFontPixels);
    EXPECT_EQ(control->font().bold(), row.bold);
    const QColor colour = row.navy                 ? kNavy
                          : role == QPalette::Text ? window.Edit1->palette().color(QPalette::Text)
                                                   : windowText;
    EXPECT_EQ(control->palette().color(role), colour);
  }
  EXPECT_EQ(window.font().pixelSize(), 11);
  EXPECT_FALSE(window.font().bold());
  EXPECT_EQ(window.Label1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(window.Gauge1->MaxValue(), 100);
  EXPECT_EQ(window.Gauge1->Progress(), 0);
  EXPECT_LE(window.Label2->geometry().right(), window.Edit1->x()) << "the label runs under the box";

  // The status line keeps its size whatever it shows; the title of every stage fits.
  for (const char* status : {"Importando Convênios...", "", "x"}) {
    window.SetStatus(status);
    EXPECT_EQ(window.Label1->geometry(), QRect(8, 0, 481, 24));
    EXPECT_EQ(window.Label1->text().toStdString(), status);
  }
}

// The ink of a picture: the pixels of `colour`, or any other than `ground` when no colour is given.
QRect InkOf(const QImage& picture, QRect area, const QColor& ground, std::optional<QColor> colour = {}) {
  QRect ink;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (colour ? c == *colour : c != ground) ink |= QRect(x, y, 1, 1);
    }
  return ink;
}

// Every text fits its control in the design's 495 x 87 at 96 pixels per inch, in the design's
// height and with its bold, whatever face the system gives for "MS Sans Serif": pictures of the
// window as it shows itself.
TEST_F(ImportWindowTest, EveryTextFitsItsControlInTheDesignsSizeAndBold) {
  ShowAndActivate(window);
  window.Button1->setFocus();  // no text cursor in the folder box
  QApplication::processEvents();
  const QImage picture = window.grab().toImage();
  ASSERT_EQ(picture.size(), QSize(495, 87));

  // "Banco de Dados" ends before the folder box, with the design's gap (the box at 107).
  const QRect label = InkOf(picture, QRect(0, 52, 107, 35), QColor(), kNavy);
  ASSERT_FALSE(label.isEmpty());
  EXPECT_LE(label.right(), 8 + 95) << "the label runs into the folder box";
  EXPECT_GE(label.left(), 8);

  // The default folder is whole in its box: the box shows what a box wide enough would show.
  const QString folder = window.Edit1->text();
  const QImage box = window.Edit1->grab().toImage();
  QLineEdit wide;
  wide.setFont(window.Edit1->font());
  wide.setText(folder);
  wide.resize(1000, window.Edit1->height());
  wide.setCursorPosition(0);
  const QImage whole = wide.grab().toImage();
  const QColor base = window.Edit1->palette().color(QPalette::Base);
  const QRect inBox = InkOf(box, box.rect().adjusted(3, 3, -3, -3), base);
  const QRect inWhole = InkOf(whole, whole.rect().adjusted(3, 3, -3, -3), base);
  EXPECT_EQ(inBox.width(), inWhole.width())
      << "the folder is cut off: " << inBox.width() << " of " << inWhole.width() << " pixels shown";
  EXPECT_LT(inBox.right(), box.width() - 3);

  // The button's bold text inside its frame, and bold: more ink than the same text in regular.
  const QImage button = window.Button1->grab().toImage();
  const QColor face = window.Button1->palette().color(QPalette::Button);
  const QRect text =
      InkOf(button, button.rect().adjusted(4, 4, -4, -4), face, window.Button1->palette().color(QPalette::ButtonText));
  ASSERT_FALSE(text.isEmpty());
  EXPECT_GT(text.left(), 4);
  EXPECT_LT(text.right(), button.width() - 5);
  const auto inkPixels = [](const QFont& font) {
    QImage image(120, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Importar Dados"));
    painter.end();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) != Qt::white;
    return n;
  };
  QFont regular = window.Button1->font();
  regular.setBold(false);
  EXPECT_GT(inkPixels(window.Button1->font()), inkPixels(regular) * 11 / 10) << "the bold draws as regular";

  // Every stage's title fits the status line.
  for (const char* status :
       {"Importação de Dados", "Importando clientes...", "Importando Produtos...", "Importando Classes...",
        "Importando Subclasses...", "Importando Fornecedores...", "Importando Convênios..."}) {
    window.SetStatus(status);
    QApplication::processEvents();
    const QImage line = window.Label1->grab().toImage();
    const QRect ink = InkOf(line, line.rect(), QColor(), kNavy);
    ASSERT_FALSE(ink.isEmpty()) << status;
    EXPECT_GT(ink.left(), 0) << status;
    EXPECT_LT(ink.right(), line.width() - 1) << status;
  }
}

TEST_F(ImportWindowTest, FocusStartsInTheFolderBoxAndTabAlternatesWithTheButton) {
  ShowAndActivate(window);
  EXPECT_EQ(QApplication::focusWidget(), window.Edit1);
  const std::pair<Qt::Key, QWidget*> presses[] = {{Qt::Key_Tab, window.Button1},
                                                  {Qt::Key_Tab, window.Edit1},
                                                  {Qt::Key_Backtab, window.Button1},
                                                  {Qt::Key_Backtab, window.Edit1}};
  for (const auto& [key, expected] : presses) {
    QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
  }
  for (QWidget* unfocusable : {static_cast<QWidget*>(window.Label1), static_cast<QWidget*>(window.Gauge1),
                               static_cast<QWidget*>(window.Label2)})
    EXPECT_EQ(unfocusable->focusPolicy(), Qt::NoFocus) << unfocusable->objectName().toStdString();
}

TEST_F(ImportWindowTest, FolderBoxTakesAnyTextAndTheRunReadsItAsUtf8) {
  EXPECT_EQ(window.FolderText(), "C:\\Orbisoft\\Importações\\Importação KELDAN Tarvo\\DADOS");
  EXPECT_EQ(window.Edit1->maxLength(), INT_MAX);
  const std::string longFolder = "/" + std::string(40000, 'd');
  const std::string cases[] = {"", "/srv/loja três/DADOS", longFolder, "não é pasta <b>"};
  for (const std::string& folder : cases) {
    window.Edit1->setText(QString::fromStdString(folder));
    EXPECT_EQ(window.FolderText(), folder);
  }
  // Typed, not set: the box takes keys as the operator types them.
  window.Edit1->clear();
  Type(window.Edit1, QStringLiteral("D:\\Convênios"));
  EXPECT_EQ(window.FolderText(), "D:\\Convênios");
}

TEST_F(ImportWindowTest, AFolderOnTheCommandLineFillsTheBox) {
  const QString initial = window.Edit1->text();
  window.TakeArguments({QStringLiteral("/opt/valdrim/ImportacaoTarvo")});
  EXPECT_EQ(window.Edit1->text(), initial) << "without a folder the default stays";
  window.TakeArguments({QStringLiteral("ImportacaoTarvo"), QStringLiteral("/srv/loja três/DADOS")});
  EXPECT_EQ(window.FolderText(), "/srv/loja três/DADOS");
  EXPECT_EQ(window.Edit1->cursorPosition(), 0);
}

TEST_F(ImportWindowTest, RunOperationsReachTheControls) {
  ShowAndActivate(window);
  window.SetButtonEnabled(false);
  EXPECT_FALSE(window.Button1->isEnabled());
  window.SetButtonEnabled(true);
  EXPECT_TRUE(window.Button1->isEnabled());

  window.SetStatus("<b>Importando Produtos...</b>");  // shown as it is, never as markup
  EXPECT_EQ(window.Label1->textFormat(), Qt::PlainText);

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

// How many pixels of `picture` are exactly `colour`.
int PixelsOf(const QImage& picture, const QColor& colour) {
  int n = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) n += picture.pixelColor(x, y) == colour;
  return n;
}

// During a run, and after a failure that leaves it disabled, the button must not look as if
// it could be pressed: its text is drawn in the platform's disabled colour, not in its own.
TEST_F(ImportWindowTest, ADisabledButtonGreysItsText) {
  ShowAndActivate(window);
  const QColor text = window.palette().color(QPalette::WindowText);
  const QImage enabled = window.Button1->grab().toImage();
  window.SetButtonEnabled(false);
  const QImage disabled = window.Button1->grab().toImage();
  window.SetButtonEnabled(true);
  EXPECT_EQ(window.Button1->grab().toImage(), enabled) << "enabled again, it looks as before";

  EXPECT_GT(PixelsOf(enabled, text), 20) << "the enabled caption is drawn in the window-text colour";
  EXPECT_EQ(PixelsOf(disabled, text), 0) << "the disabled caption is drawn in another colour";
  EXPECT_NE(enabled, disabled);
  // The labels keep their navy while enabled and grey like any label when disabled.
  for (QWidget* label : {static_cast<QWidget*>(window.Label1), static_cast<QWidget*>(window.Label2)}) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), kNavy);
    EXPECT_EQ(label->palette().color(QPalette::Inactive, QPalette::WindowText), kNavy);
    EXPECT_NE(label->palette().color(QPalette::Disabled, QPalette::WindowText), kNavy);
  }
}

// The boxes a run ends with, as the presenter shows them through the window: the caption, the
// text as given, the icon, the details ending with where the run's report went.
TEST_F(ImportWindowTest, MessageBoxesCarryTheApplicationTitle) {
  EXPECT_EQ(window.ApplicationTitleText(), ApplicationTitle(QCoreApplication::applicationFilePath()));
  EXPECT_EQ(window.ApplicationTitleText().toStdString(), "test_app_window");  // its first letter kept

  QTemporaryDir data;
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  struct Restore {
    QByteArray value;
    ~Restore() { qputenv("XDG_DATA_HOME", value); }
  } restore{saved};
  qputenv("XDG_DATA_HOME", data.path().toUtf8());

  for (const importwindow::BoxCase& c : importwindow::kBoxes) {
    // The program folder holds no VALDRIM.FDB and the server is this machine's: the connection
    // failure's box says how to name the database.
    const std::string shown =
        std::string(c.name) == "connection failure"
            ? std::string(c.text) + "\r\nO banco de dados " + ProgramFolderDatabase() +
                  " não existe. Indique o banco com ImportacaoTarvo --banco CAMINHO ou com a variável de ambiente "
                  "VALDRIM_BANCO."
            : std::string(c.text);
    SCOPED_TRACE(c.name);
    bool answered = false;
    auto answer = WhenModalShows([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      answered = true;
      EXPECT_EQ(box->windowTitle(), window.ApplicationTitleText());
      EXPECT_EQ(box->text().toStdString(), shown);
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_EQ(box->icon(), c.error ? QMessageBox::Critical : QMessageBox::NoIcon);
      const std::string details = box->detailedText().toStdString();
      const std::string before = c.details.empty() ? std::string() : c.details + "\n";
      EXPECT_EQ(details.rfind(before + importwindow::kReportLinePrefix, 0), 0u) << details;
      EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
      box->button(QMessageBox::Ok)->click();
    });
    RunSummary summary;
    summary.outcome = RunOutcome::FailedUnchanged;  // the window stays: every case is shown in it
    window.View().RunEnded(summary, {c.text, c.details, c.error});
    EXPECT_TRUE(answered);
    EXPECT_TRUE(window.Button1->isEnabled());
  }
}

// The question of a table's code page: a box with the question, its details folded, one button
// per page offered and "Cancelar"; the page of the button pressed is the answer.
TEST_F(ImportWindowTest, TheCodePageQuestionHasOneButtonPerPageAndCancel) {
  const CodePageQuestion question{"MATER03I.DBF",
                                  "Os textos de MATER03I.DBF parecem estar em CP850.",
                                  "Lidos como CP1252: A‡éCAR\nLidos como CP850: AÇÚCAR",
                                  {{"CP850", "Ler como CP850"}, {"CP1252", "Ler como CP1252"}}};
  struct Case {
    const char* press;  // nullptr: Escape
    std::optional<std::string> page;
  };
  const Case cases[] = {
      {"Ler como CP850", "CP850"}, {"Ler como CP1252", "CP1252"}, {"Cancelar", std::nullopt}, {nullptr, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press ? c.press : "Escape");
    bool answered = false;
    auto answer = WhenModalShows([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      answered = true;
      EXPECT_EQ(box->windowTitle(), window.ApplicationTitleText());
      EXPECT_EQ(box->text().toStdString(), question.text);
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_EQ(box->detailedText().toStdString(), question.details);
      std::vector<std::string> labels;
      QAbstractButton* pressed = nullptr;
      for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::ActionRole) continue;  // the details' own
        labels.push_back(button->text().toStdString());
        if (c.press && button->text() == QString::fromUtf8(c.press)) pressed = button;
      }
      std::sort(labels.begin(), labels.end());
      EXPECT_EQ(labels, (std::vector<std::string>{"Cancelar", "Ler como CP1252", "Ler como CP850"}));
      if (c.press) {
        ASSERT_NE(pressed, nullptr);
        pressed->click();
      } else {
        QTest::keyClick(box, Qt::Key_Escape);
      }
    });
    EXPECT_EQ(window.View().AskCodePage(question), c.page);
    EXPECT_TRUE(answered);
  }
}

TEST_F(ImportWindowTest, PasswordBoxMasksWhatIsTyped) {
  for (const importwindow::PasswordCase& c : importwindow::kPasswords) {
    SCOPED_TRACE(c.name);
    const QString typed = QString::fromUtf8(c.typed);
    auto answer = WhenModalShows([&](QWidget* modal) {
      auto* dialog = qobject_cast<QInputDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), window.ApplicationTitleText());
      EXPECT_EQ(dialog->labelText().toStdString(), importwindow::kPasswordLabel);
      auto* box = dialog->findChild<QLineEdit*>();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->echoMode(), QLineEdit::Password);
      Type(box, typed);
      EXPECT_EQ(box->text(), typed);
      if (!typed.isEmpty()) {
        EXPECT_FALSE(box->displayText().contains(typed.left(3)));
      }
      if (c.ok) dialog->accept();
      else dialog->reject();
    });
    EXPECT_EQ(window.AskPassword(), c.given ? std::optional<std::string>(c.typed) : std::nullopt);
  }
}

TEST_F(ImportWindowTest, ClosingBeforeAnyImportEndsTheProgramWithoutARun) {
  ShowAndActivate(window);
  QTimer::singleShot(0, &window, [this] { window.close(); });
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_FALSE(window.isVisible());
  // No run began: it would have disabled the button and could only end by enabling it again
  // after a failed connection, or by leaving the status of a stage.
  EXPECT_TRUE(window.Button1->isEnabled());
  EXPECT_EQ(window.Label1->text(), QStringLiteral("Importação de Dados"));
  EXPECT_TRUE(ProgramFolderUntouched());
}

TEST_F(ImportWindowTest, CloseRequestDuringAHandlerWaitsUntilItHasReturned) {
  struct Case {
    const char* name;
    std::function<void(TFrmImportacaoTarvo&)> request;
    bool closesAfterwards;
  };
  const Case cases[] = {
      {"title bar close button", [](TFrmImportacaoTarvo& w) { w.windowHandle()->close(); }, true},
      {"close event waiting in the queue",
       [](TFrmImportacaoTarvo& w) { QCoreApplication::postEvent(&w, new QCloseEvent); }, true},
      {"the run's own CloseWindow", [](TFrmImportacaoTarvo& w) { w.CloseWindow(); }, true},
      {"two requests",
       [](TFrmImportacaoTarvo& w) {
         w.close();
         w.close();
       },
       true},
      {"no request", [](TFrmImportacaoTarvo&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFrmImportacaoTarvo w(Settings("x"));
    ShowAndActivate(w);
    bool visibleToTheEnd = false;
    w.View().RunDeferringClose([&] {
      EXPECT_TRUE(w.View().HandlerRunning());
      c.request(w);
      w.View().ProcessMessages();
      w.View().ProcessMessages();
      visibleToTheEnd = w.isVisible();
    });
    EXPECT_TRUE(visibleToTheEnd);
    EXPECT_FALSE(w.View().HandlerRunning());
    EXPECT_EQ(w.isVisible(), !c.closesAfterwards);
    // With the handler done, a close request is honoured at once.
    w.close();
    EXPECT_FALSE(w.isVisible());
  }
}

// The run calls ProcessMessages after every record. A change the run made to the window is
// shown by the next call; messages that wait are handled within the screen interval; a busy
// run passes the message loop no more often than that.
TEST_F(ImportWindowTest, ProcessMessagesShowsChangesAtOnceAndHandlesWaitingMessagesInTime) {
  ShowAndActivate(window);
  struct Receiver : QObject {
    int handled = 0;
    bool repost = false;
    bool event(QEvent* e) override {
      if (e->type() != QEvent::User) return QObject::event(e);
      ++handled;
      if (repost) QCoreApplication::postEvent(this, new QEvent(QEvent::User));
      return true;
    }
  } receiver;
  PaintCounter labelPaints;

  window.View().ProcessMessages();
  window.Label1->installEventFilter(&labelPaints);
  window.View().SetStatus("Importando Produtos...");
  window.View().ProcessMessages();
  EXPECT_GE(labelPaints.paints, 1) << "the new status text is drawn by the next call";
  window.Label1->removeEventFilter(&labelPaints);

  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  QTest::qSleep(kScreenInterval.count() + 5);
  window.View().ProcessMessages();
  EXPECT_EQ(receiver.handled, 1) << "a message that waited an interval is handled";

  receiver.repost = true;
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  receiver.handled = 0;
  QElapsedTimer elapsed;
  elapsed.start();
  for (int record = 0; record < 200000; ++record) window.View().ProcessMessages();
  const qint64 ms = elapsed.elapsed();
  EXPECT_LE(receiver.handled, ms / kScreenInterval.count() + 2) << "in " << ms << " ms";
  receiver.repost = false;
  QCoreApplication::sendPostedEvents(&receiver);
}

TEST_F(ImportWindowTest, ProgramEndsOnceTheHandlerHasReturned) {
  ShowAndActivate(window);
  std::vector<std::string> events;
  QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &window, [&] { events.push_back("window closed"); });
  QTimer::singleShot(0, &window, [&] {
    window.View().RunDeferringClose([&] {
      window.windowHandle()->close();
      window.View().ProcessMessages();
      events.push_back("handler goes on");
    });
    events.push_back("handler returned");
  });
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"handler goes on", "window closed", "handler returned"}));
}

// The button starts the real run; without a password it asks for one, and Cancel leaves the
// window idle without connecting.
TEST_F(ImportWindowTest, ButtonStartsTheRunWhichAsksForThePassword) {
  ShowAndActivate(window);
  bool asked = false;
  auto answer = WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    asked = true;
    EXPECT_TRUE(window.View().HandlerRunning());
    EXPECT_FALSE(window.Button1->isEnabled());
    dialog->reject();
  });
  QTest::mouseClick(window.Button1, Qt::LeftButton);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(window.View().HandlerRunning());
  EXPECT_TRUE(window.Button1->isEnabled());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(ProgramFolderUntouched());
}

TEST_F(ImportWindowTest, ConnectionFailureIsReportedAndTheButtonComesBack) {
  TFrmImportacaoTarvo w(Settings("not the password"));
  ShowAndActivate(w);
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    bool reported = false;
    auto answer = WhenModalShows([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      reported = true;
      EXPECT_TRUE(box->text().startsWith(QStringLiteral("Falha ao conectar no banco de dados!!!\r\n")))
          << box->text().toStdString();
      EXPECT_GT(box->text().size(), 40) << "the failure's own text follows";
      EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
      EXPECT_EQ(box->windowTitle(), w.ApplicationTitleText());
      box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_TRUE(reported);
    EXPECT_TRUE(w.Button1->isEnabled());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Label1->text(), QStringLiteral("Importação de Dados"));
  }
  EXPECT_TRUE(ProgramFolderUntouched());
}

// Every run the window makes leaves the run's report (the console's JSON report) in the user's
// application data folder, and the box that ends the run says where; a folder that cannot be
// written is said too, and the run's box still shows.
TEST_F(ImportWindowTest, EveryRunLeavesItsReportInTheApplicationDataFolder) {
  QTemporaryDir data;
  const QString blocked = data.path() + QStringLiteral("/um arquivo");  // a file where the folder should be
  {
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  struct Restore {
    QByteArray value;
    ~Restore() { qputenv("XDG_DATA_HOME", value); }
  } restore{saved};

  TFrmImportacaoTarvo w(Settings("not the password"));
  w.Edit1->setText(QStringLiteral("C:\\Importações\\DADOS"));
  ShowAndActivate(w);
  auto press = [&] {
    std::string details;
    auto answer = WhenModalShows([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      EXPECT_TRUE(box->text().startsWith(QStringLiteral("Falha ao conectar no banco de dados!!!")))
          << box->text().toStdString();
      details = box->detailedText().toStdString();
      box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    return details;
  };

  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  const std::string prefix = importwindow::kReportLinePrefix;
  std::vector<std::string> paths;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const std::string details = press();
    // The details' last line (after the client's own text, when no server answered).
    const std::size_t at = details.rfind(prefix);
    ASSERT_TRUE(at != std::string::npos && (at == 0 || details[at - 1] == '\n')) << details;
    paths.push_back(details.substr(at + prefix.size()));
    EXPECT_EQ(paths.back().rfind(data.path().toStdString() + "/", 0), 0u) << paths.back();
    std::ifstream in(paths.back());
    ASSERT_TRUE(in) << paths.back();
    const nlohmann::json report = nlohmann::json::parse(in);
    EXPECT_EQ(report["result"], "failed_unchanged");
    EXPECT_EQ(report["source_folder"], "C:\\Importações\\DADOS");
    EXPECT_EQ(report["database"], QDir(programFolder.path()).absolutePath().toStdString() + "/VALDRIM.FDB");
    EXPECT_EQ(report["error"].get<std::string>().rfind("Falha ao conectar no banco de dados!!!", 0), 0u);
    EXPECT_EQ(report["steps"], nlohmann::json::array());
    std::ifstream again(paths.back());
    const std::string text((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("not the password"), std::string::npos) << "the password is never stored";
  }
  EXPECT_NE(paths[0], paths[1]) << "a run never overwrites the report of another";

  qputenv("XDG_DATA_HOME", blocked.toUtf8());
  const std::string details = press();
  EXPECT_NE(details.find(std::string("\n") + importwindow::kReportFailedPrefix + blocked.toStdString()),
            std::string::npos)
      << details;
  EXPECT_TRUE(w.Button1->isEnabled());
}

}  // namespace
