#pragma once
// A wrong include planted for the layer check's own test: convert/ sits below dbf/.
#include "dbf/TTable.h"
