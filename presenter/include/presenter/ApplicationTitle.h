#pragma once
// The rule of the application title, the caption of the program's message boxes, for both
// windows: the program file's name without its folder and without everything from its first
// "." on, with every letter after the first in lower case. The lower case is the toolkit's
// own, which knows every letter.
#include <functional>
#include <string>
#include <string_view>

namespace tarvo {

// `lower` turns a UTF-16 text to lower case. On Windows a "\" and a drive letter's ":" end the
// folder as well as a "/".
std::u16string ApplicationTitleOf(std::u16string_view programFilePath,
                                  const std::function<std::u16string(const std::u16string&)>& lower);

}  // namespace tarvo
