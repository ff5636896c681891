#pragma once
// What the console program needs of the operating system: whether a stream is a terminal, a
// console that prints UTF-8, a line typed without echo, the program's own folder, the command
// line in UTF-8, standard streams that cannot hurt the run and the operator's interrupts. The
// POSIX and Windows ways of each live in Platform.cpp alone.
#include <optional>
#include <string>
#include <vector>

namespace tarvo::console {

enum class StandardStream { Input, Output, Error };

bool IsTerminal(StandardStream stream);

// The first thing main does: whatever the caller left of the standard streams, writing to them
// can never hurt the run. A closed descriptor 0, 1 or 2 is opened on /dev/null, so that no file
// or socket the run opens later (the Firebird client's connection) takes its number and gets the
// progress text; SIGPIPE and SIGXFSZ are ignored, so that a reader that went away or a file size
// limit turns a write into an error of that write (the text is lost, the import goes on)
// instead of killing the program in the middle of the import.
void GuardStandardStreams();

// Takes the operator's interrupts (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break and
// closing the console): the first one only asks the run to stop at its next row boundary
// (InterruptRequested), a second one ends the program at once, as the signal's default would.
// Called at the start of main, before anything else can take them. A signal that the caller set
// to be ignored (nohup) stays ignored.
void InstallInterruptHandlers();
// Puts the program's interrupt handlers back over those a library installed in their place:
// the Firebird client library installs its own for SIGINT and SIGTERM at its first call (the
// connect), whatever was there, and they shut its connections down. Called by the view once
// the run is connected; cheap enough for every stage.
void ReclaimInterrupts();
// Whether an interrupt has asked the run to stop.
bool InterruptRequested();
// A file that a second interrupt removes as it ends the program (the report's temporary file);
// empty: none. A run that ends by itself removes its files itself.
void RemoveIfEndedAtOnce(const std::string& path);

// Whether the program was started with a console of its own that closes when it ends (double-
// clicked in Explorer), where a message would flash and vanish; false outside Windows.
bool StartedWithoutAConsole();
// Waits for a key on the console (Windows); nothing elsewhere.
void WaitForAKey();
// The help text as it reads on this system: on Windows, its console's events (Ctrl-C,
// Ctrl-Break, closing the console) where the POSIX text speaks of signals.
std::string HelpForThisSystem(std::string text);

// Makes the console print UTF-8 (Windows); nothing where terminals take UTF-8 as they are.
void PrepareConsole();

// Writes `prompt` to the standard error and reads one line from the standard input, which must
// be a terminal, with its echo off; the echo is back on when it returns. nullopt at the end of
// input. The line comes without its line break. An interrupt at the prompt ends the program at
// once (nothing has been changed yet), with the terminal's echo back on; the program's own
// handlers are back when it returns.
std::optional<std::string> ReadHiddenLine(const std::string& prompt);

// The folder of the running program file, ending with the path separator.
std::string ProgramFolder();

// The command line's arguments in UTF-8, the program's name first.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace tarvo::console
