// Wrong includes planted for the layer check's own test: import/ sits below app/ and has no Qt.
#include <QString>

#include "app/UImportacaoTarvo.h"
