#pragma once
#include <QString>

class QCoreApplication;
class QTranslator;

namespace tarvo {

// Gives Qt's own texts (the message boxes' "Show Details..." and "Hide Details...", the input
// box's buttons) in Brazilian Portuguese, as the rest of the window: installs Qt's
// "qtbase_pt_BR" translation from `folder`, by default Qt's translations folder, into
// `application`, which owns it. Where the file is missing or unreadable nothing is installed
// and Qt's texts stay in English; returns nullptr then.
QTranslator* InstallQtTranslation(QCoreApplication& application, const QString& folder = QString());

}  // namespace tarvo
