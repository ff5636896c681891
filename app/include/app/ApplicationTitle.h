#pragma once
#include <QString>

namespace tarvo {

// The application title, the caption of the program's message boxes and its name on the
// taskbar: the program file's name without its folder and without everything from its
// first "." on, with every letter after the first in lower case.
// "/opt/tarvo/ImportacaoTarvo" -> "Importacaotarvo".
QString ApplicationTitle(const QString& programFilePath);

}  // namespace tarvo
