// Wrong includes planted for the layer check's own test: presenter/ sits below both windows and
// has neither Qt nor the Win32 API.
#include <QWidget>
#include <windows.h>

#include "win/UImportacaoTarvo.h"
