// The reader benchmark: every field of every record of a products table (MATER03I layout)
// through our dBase reader, with the reads and conversions the stages use (a text straight from
// its code page into the target's ISO8859_1, as a stage writes it into a text column;
// AsCurrency for numbers with decimals; AsInteger for the group code as the product stage reads
// it), against pgdbf converting the same file to SQL into /dev/null, in one run.
//
//   bench_leitor [--rounds N] [--pgdbf-args "-s CP850"] FOLDER
//
// Each side runs N rounds (default 3) alternately, the file already in the page cache after
// the first; the best round of each is reported.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/DbfFile.h"
#include "import/OrigTabelas.h"

using namespace tarvo;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

struct ReadResult {
  double seconds = 0;
  std::int64_t records = 0;
  std::uint64_t checksum = 0;  // keeps every read alive
};

ReadResult ReadOurs(OrigTabelas& o, const std::string& folder) {
  TTable& t = o.OrigProdutos;
  ReadResult r;
  const auto t0 = Clock::now();
  t.Close();
  t.SetDatabaseName(folder);
  t.Open();
  const std::vector<TField*>& fields = t.Fields();
  char latin1[256];  // room for the widest dBase character field
  for (t.First(); !t.Eof(); t.Next()) {
    for (const TField* f : fields) {
      if (f == &o.OrigProdutosGRUMAT03) {  // the product stage reads the group as an integer
        r.checksum += static_cast<std::uint32_t>(f->AsInteger());
        continue;
      }
      switch (f->DataType()) {
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
          r.checksum += static_cast<std::uint64_t>(f->AsCurrency().scaled);
          break;
        default: {
          const std::size_t n = f->Text().TrimmedRight().ToLatin1(latin1, sizeof latin1);
          r.checksum += n + (n == 0 ? 0 : static_cast<unsigned char>(latin1[n - 1]));
        }
      }
    }
    ++r.records;
  }
  t.Close();
  r.seconds = Seconds(t0, Clock::now());
  return r;
}

double RunPgdbf(const std::vector<std::string>& extra, const std::string& file) {
  std::vector<std::string> args = {"pgdbf"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(file);
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("pgdbf", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = Seconds(t0, Clock::now());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("pgdbf failed (installed? apt-get install pgdbf)");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    int rounds = 3;
    std::string folder, pgdbfArgs = "-s CP850";
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--rounds" && i + 1 < argc) rounds = std::stoi(argv[++i]);
      else if (a == "--pgdbf-args" && i + 1 < argc) pgdbfArgs = argv[++i];
      else folder = a;
    }
    if (folder.empty()) throw std::runtime_error("usage: bench_leitor [--rounds N] [--pgdbf-args ARGS] FOLDER");
    OrigTabelas o;
    o.OrigProdutos.SetDatabaseName(folder);
    o.OrigProdutos.Open();
    const fs::path file = o.OrigProdutos.File()->Path();
    const std::size_t fieldsDeclared = o.OrigProdutos.Fields().size();
    const std::size_t fieldsInFile = o.OrigProdutos.File()->Fields().size();
    o.OrigProdutos.Close();
    const double megabytes = static_cast<double>(fs::file_size(file)) / 1e6;
    std::vector<std::string> extra;
    {
      std::istringstream in(pgdbfArgs);
      for (std::string w; in >> w;) extra.push_back(w);
    }

    std::printf("file: %s, %.1f MB, %zu fields in the file, %zu declared and read\n", file.c_str(), megabytes,
                fieldsInFile, fieldsDeclared);
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    ReadResult best;
    double bestPg = 0;
    for (int round = 0; round < rounds; ++round) {
      const ReadResult r = ReadOurs(o, folder);
      const double pg = RunPgdbf(extra, file.string());
      std::printf("round %d: ours %.3f s (%lld records, checksum %llu), pgdbf %s %.3f s\n", round + 1, r.seconds,
                  static_cast<long long>(r.records), static_cast<unsigned long long>(r.checksum), pgdbfArgs.c_str(),
                  pg);
      if (round == 0 || r.seconds < best.seconds) best = r;
      if (round == 0 || pg < bestPg) bestPg = pg;
    }
    const double records = static_cast<double>(best.records);
    std::printf("ours : %10.0f records/s %8.1f MB/s (best of %d)\n", records / best.seconds, megabytes / best.seconds,
                rounds);
    std::printf("pgdbf: %10.0f records/s %8.1f MB/s (best of %d, to SQL into /dev/null)\n", records / bestPg,
                megabytes / bestPg, rounds);
    std::printf("ratio ours / pgdbf (throughput): %.2f\n", bestPg / best.seconds);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("peak RSS of this process: %.1f MiB\n", static_cast<double>(u.ru_maxrss) / 1024.0);
    std::printf("load average at end: %s\n", LoadAverage().c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_leitor: %s\n", e.what());
    return 1;
  }
}
