#pragma once
// The file of the JSON report (--resumo): checked and made ready before the run touches the
// database, and put in place only once it is whole.
//
// A report replaces nothing but a report: a path that is the database, a file of the source
// folder or a folder is refused. A path that names no regular file (a character device such
// as /dev/null or /dev/full, a pipe, /dev/stdout) is written into as it is, never replaced.
// Any other report is written to a temporary file beside it, made before the run (which proves
// that the folder takes it) and renamed over the path at the end: a run that is interrupted or
// killed never leaves a report cut short, and an old report stays until the new one is whole.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tarvo::console {

class ReportFile {
 public:
  // Why the report must not go to `report`, given the database and the source folder of the
  // run (all paths UTF-8; symbolic links followed); nullopt when it may. Portuguese, for the
  // operator.
  static std::optional<std::string> Refusal(const std::string& report, const std::string& database,
                                            const std::string& sourceFolder);

  // Why the server's backup must not be written to `backup`: it names something that exists
  // (a backup never replaces anything, an earlier backup least of all), a file of the source
  // folder, the report or the database. Checked on this machine: for a server elsewhere the
  // path is the server's and only the comparisons of names hold. nullopt when it may.
  static std::optional<std::string> BackupRefusal(const std::string& backup, const std::string& database,
                                                  const std::string& sourceFolder, const std::string& report);

  // Opens what the report is written to; nullptr with `problem` (the system's reason) when it
  // cannot be opened. The file is the operator's to read alone (on Linux, its owner's only: a
  // report holds the store's clients). `removedAtOnce`: a second interrupt removes its
  // temporary file (one file of the program can be so named; the report's).
  static std::unique_ptr<ReportFile> Open(const std::string& report, std::string& problem, bool removedAtOnce = true);

  ~ReportFile();  // removes the temporary file unless Write has put it in place
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Writes `text` and puts the report in place; false with `problem` when any of it fails,
  // and then no temporary file is left behind and an old report is as it was.
  bool Write(const std::string& text, std::string& problem);

  // Where the text goes before it is put in place (empty when written as it is).
  const std::filesystem::path& Temporary() const { return temporary_; }

 private:
  ReportFile() = default;
  // Writes, syncs and closes the file and puts it in place: the system's reason when any of it
  // failed, empty when none did.
  std::string WriteAndPlace(const std::string& text);
  void Discard();

  std::filesystem::path target_;     // the report's file, its links followed
  std::filesystem::path temporary_;  // empty: the target is written into as it is
  bool removedAtOnce_ = false;       // the temporary file is the one a second interrupt removes
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace tarvo::console
