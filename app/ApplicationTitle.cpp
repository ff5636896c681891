/*
 * Converts the path to UTF-16 for ApplicationTitleOf and lends it Qt's lower-casing, which handles
 * accented letters as well as ASCII.
 */
#include "app/ApplicationTitle.h"

#include "presenter/ApplicationTitle.h"

namespace tarvo {

QString ApplicationTitle(const QString& programFilePath) {
  const std::u16string title = ApplicationTitleOf(programFilePath.toStdU16String(), [](const std::u16string& text) {
    return QString::fromStdU16String(text).toLower().toStdU16String();
  });
  return QString::fromStdU16String(title);
}

}  // namespace tarvo
