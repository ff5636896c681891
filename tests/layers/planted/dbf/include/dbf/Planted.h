// Planted for the include check: a public header that includes a private one of its layer.
#pragma once
#include "DbfPrivate.h"
#include "convert/Currency.h"
