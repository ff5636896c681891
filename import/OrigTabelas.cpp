#include "import/OrigTabelas.h"

const char kPastaOrigemPadrao[] = "C:\\Orbisoft\\Importações\\Importação KELDAN Tarvo\\DADOS";
