#pragma once
// The question the run puts to the operator when the code page guess finds a table's texts
// misread (dbf/CodePageGuess.h), and what is said when it is not answered.
#include <string>

#include "dbf/CodePageGuess.h"
#include "import/CodePageQuestion.h"

namespace tarvo {

// The question for the table `fileName` ("MATER03I.DBF"), whose texts `verdict` judged: the texts
// as read each way, the suggested page first and then the page in use.
CodePageQuestion CodePageQuestionOf(const std::string& fileName, const CodePageVerdict& verdict);

// What ends a run whose question was not answered (the operator cancelled, or a console cannot
// ask): the question's text, and how to name each page so that the run does not ask again.
std::string CodePageNotChosenText(const CodePageQuestion& question);

}  // namespace tarvo
