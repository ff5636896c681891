#pragma once
// What the console program needs of the operating system: whether a stream is a terminal, a
// console that prints UTF-8, a line typed without echo, the program's own folder and the
// command line in UTF-8. The POSIX and Windows ways of each live in Platform.cpp alone.
#include <optional>
#include <string>
#include <vector>

namespace tarvo::console {

enum class StandardStream { Input, Output, Error };

bool IsTerminal(StandardStream stream);

// Makes the console print UTF-8 (Windows); nothing where terminals take UTF-8 as they are.
void PrepareConsole();

// Writes `prompt` to the standard error and reads one line from the standard input, which must
// be a terminal, with its echo off; the echo is back on when it returns. nullopt at the end of
// input. The line comes without its line break.
std::optional<std::string> ReadHiddenLine(const std::string& prompt);

// The folder of the running program file, ending with the path separator.
std::string ProgramFolder();

// The command line's arguments in UTF-8, the program's name first.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace tarvo::console
