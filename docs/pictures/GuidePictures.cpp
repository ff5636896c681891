// Takes the guide's pictures of the import window: the real window class with the real run
// behind its button, importing a store into a real database, on whatever display Qt is given
// (scripts/guide-pictures.sh gives it a virtual X server). Each picture is taken when the
// window is in the state the guide shows, not after a guessed delay:
//   janela-vazia.png       the window as it opens, its box filled with the store's folder
//   janela-importando.png  the gauge halfway through the products
//   caixa-sucesso.png      the success box with its details open
//   caixa-erro.png         the error box of a mistyped folder, one that does not exist
//
//   guide_pictures PICTURES-FOLDER STORE-FOLDER
// The database is VALDRIM.FDB beside the program; ISC_PASSWORD and VALDRIM_SERVIDOR as for it.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>

#include "app/ApplicationTitle.h"
#include "app/QtTranslation.h"
#include "app/TGauge.h"
#include "app/UImportacaoTarvo.h"
#include "convert/Currency.h"

using namespace tarvo;

namespace {

QString folder;

void Save(QWidget* widget, const char* name) {
  QApplication::processEvents();
  const QString path = folder + u'/' + QString::fromLatin1(name);
  if (!widget->grab().save(path)) std::fprintf(stderr, "guide_pictures: could not save %s\n", qPrintable(path));
  else std::printf("%s\n", qPrintable(path));
}

// The window of the run, picturing the gauge once it is halfway through the products.
class PicturedWindow : public TFrmImportacaoTarvo {
 public:
  using TFrmImportacaoTarvo::TFrmImportacaoTarvo;
  void SetStatus(const std::string& text) override {
    products_ = text == "Importando Produtos...";
    TFrmImportacaoTarvo::SetStatus(text);
  }
  void GaugeSetMaxValue(int maxValue) override {
    max_ = maxValue;
    progress_ = 0;
    TFrmImportacaoTarvo::GaugeSetMaxValue(maxValue);
  }
  void GaugeAddProgress(int value) override {
    progress_ += value;
    TFrmImportacaoTarvo::GaugeAddProgress(value);
    if (products_ && !taken_ && max_ > 0 && progress_ * 2 >= max_) {
      taken_ = true;
      repaint();
      Save(this, "janela-importando.png");
    }
  }

 private:
  bool products_ = false, taken_ = false;
  int max_ = 0, progress_ = 0;
};

// Calls `answer` with the first message box that shows up, from inside its own event loop.
void WhenBoxShows(const std::function<void(QMessageBox*)>& answer) {
  auto* poll = new QTimer;
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    answer(box);
  });
  poll->start();
}

// Opens the box's details (the button whose role is the details one), then pictures the box.
void PictureWithDetails(QMessageBox* box, const char* name) {
  for (QAbstractButton* b : box->buttons())
    if (box->buttonRole(b) == QMessageBox::ActionRole) b->click();
  QTimer::singleShot(300, box, [box, name] {
    Save(box, name);
    box->button(QMessageBox::Ok)->click();
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: guide_pictures PICTURES-FOLDER STORE-FOLDER\n");
    return 2;
  }
  folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  const QString store = QString::fromLocal8Bit(argv[2]);
  UseSystemDecimalSeparator();  // as the program does: the seconds with the system's separator
  QApplication::setApplicationName(ApplicationTitle(QStringLiteral("ImportacaoTarvo")));
  InstallQtTranslation(application);
  const ImportSettings settings =
      ImportSettings::FromEnvironment((QCoreApplication::applicationDirPath() + u'/').toStdString());

  // An error box first: a folder that does not exist; the window stays open after it.
  {
    PicturedWindow window(settings);
    window.Edit1->setText(QFileInfo(store).path() + QStringLiteral("/DADSO"));  // a folder mistyped
    window.show();
    WhenBoxShows([](QMessageBox* box) { PictureWithDetails(box, "caixa-erro.png"); });
    QTimer::singleShot(500, &window, [&window] { window.View().Button1Click(); });
    QTimer::singleShot(3000, [] { QApplication::exit(0); });
    QApplication::exec();
  }

  PicturedWindow window(settings);
  window.TakeArguments({QStringLiteral("ImportacaoTarvo"), store});
  window.show();
  QTimer::singleShot(500, &window, [&window] {
    Save(&window, "janela-vazia.png");
    WhenBoxShows([](QMessageBox* box) { PictureWithDetails(box, "caixa-sucesso.png"); });
    window.View().Button1Click();  // the success box closes the window, and the program ends
  });
  return QApplication::exec();
}
