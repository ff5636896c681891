#pragma once
// What the code page guess found in a table before anything is changed, as the run puts it to
// the operator: the table, the texts as read each way, and the pages to choose from. All texts
// are UTF-8.
#include <string>
#include <vector>

namespace tarvo {

struct CodePageChoice {
  std::string page;   // a name CodePageNamed knows ("CP850", "UTF-8"...)
  std::string label;  // the button's text ("Ler como CP850")
};

struct CodePageQuestion {
  std::string table;    // "MATER03I.DBF"
  std::string text;     // the question, in Portuguese, with two or three texts as read each way
  std::string details;  // the fuller evidence (may be empty)
  // The suggested page first, then the page the file names; the operator may also cancel.
  std::vector<CodePageChoice> choices;
};

}  // namespace tarvo
