#pragma once
// The spreadsheet beside each run's report of what the run left out or cut: one line per
// product left out and per text cut to its column's length, for the technician who must put
// them right in the old system. A CSV file as a spreadsheet program set to Portuguese opens it
// with a double click: fields split by ';', UTF-8 with its byte order mark, lines ended by
// CR LF. Both front ends write it with this text, beside their JSON report.
#include <string>

#include "import/RunSummary.h"

namespace tarvo {

// The spreadsheet's text: a line of column names (table, code, name, column, reason, the text
// as read, the text as stored), then the products left out, then the texts cut, each in the
// order of the source.
std::string RejectSheetText(const RunSummary& summary);

// Where the spreadsheet of the report at `reportPath` goes: beside it, its name with ".csv" in
// place of ".json" (or after the whole name, when it does not end in ".json").
std::string RejectSheetPath(const std::string& reportPath);

// The line of the box's details and of the console's summary that names the spreadsheet.
std::string RejectSheetLine(const std::string& shownPath);

}  // namespace tarvo
