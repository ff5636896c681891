#pragma once
// The console program's names for the run's report, which import/RunReport builds for both
// front ends.
#include "import/RunReport.h"

namespace tarvo::console {

using ::DatabaseChanged;
using ::ExitStatusOf;
using ::ResultName;
using ::RunReport;

}  // namespace tarvo::console
