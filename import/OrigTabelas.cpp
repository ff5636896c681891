/*
 * Defines the default source folder, an absolute Windows path without trailing separator.
 */
#include "import/OrigTabelas.h"

using namespace tarvo;

const char kPastaOrigemPadrao[] = "C:\\Orbisoft\\Importações\\Importação KELDAN Tarvo\\DADOS";
