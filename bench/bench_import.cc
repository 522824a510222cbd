// Import speed: bench_import [path|- [rows [codes]]]. Without a path (or with "-"),
// writes a deterministic inventory-shaped export of `rows` lines (1,000,000 by default;
// five fields: warehouse, category, item description, item code drawn from `codes`
// codes (900,000 by default, so most lines have a code of their own), quantity) to a
// temporary file, imports it with ImportTextFile several times into fresh workbooks and
// prints the throughput and the peak resident memory.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/file_name.h"
#include "engine/import/text_import.h"

namespace {

// A small fixed generator so that every run writes the same file.
struct Random {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 16);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

void WriteInventory(const std::string& path, long rows, uint32_t codes) {
  static const char* kWarehouses[] = {"North Depot", "South Depot", "East Yard",
                                      "West Yard",   "Harbour",     "Central"};
  static const char* kCategories[] = {"Fasteners", "Hand tools", "Electrical", "Plumbing",
                                      "Paint",     "Timber",     "Garden",     "Safety"};
  static const char* kItems[] = {
      "Hex bolt M8x40 zinc plated, box of 100", "Claw hammer 16 oz fibreglass handle",
      "Cable 3-core 2.5 mm, 50 m drum",         "Copper elbow 15 mm \"solder ring\"",
      "Exterior gloss paint, white 2.5 l",      "Planed pine 44x69 mm, 2.4 m length",
      "Garden hose 25 m with fittings",         "Safety glasses, clear, anti-fog",
  };
  Random rnd;
  std::ofstream out(path, std::ios::binary);
  std::string line;
  out << "Warehouse|Category|Item|Code|Quantity\r\n";
  for (long i = 1; i < rows; ++i) {
    line.clear();
    line += kWarehouses[rnd.Below(6)];
    line += '|';
    line += kCategories[rnd.Below(8)];
    line += '|';
    uint32_t item = rnd.Below(8);
    if (item == 3) {  // a quoted field with doubled quotes, as exports write them
      line += "\"Copper elbow 15 mm \"\"solder ring\"\"\"";
    } else {
      line += kItems[item];
    }
    line += '|';
    line += "IT-" + std::to_string(100000 + rnd.Below(codes));
    line += '|';
    line += std::to_string(rnd.Below(5000)) + "." + std::to_string(10 + rnd.Below(90));
    line += "\r\n";
    out << line;
  }
}

long PeakRssKb() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
  std::string path;
  uint32_t codes = argc > 3 ? static_cast<uint32_t>(std::atol(argv[3])) : 900000;
  bool generated = argc < 2 || std::string(argv[1]) == "-";
  if (generated) {
    path = (std::filesystem::temp_directory_path() /
            ("bench_import_" + std::to_string(getpid()) + ".txt"))
               .string();
    WriteInventory(path, rows, codes);
  } else {
    path = argv[1];
  }
  double mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::printf("%s: %.1f MB\n", path.c_str(), mb);
  long rss_before = PeakRssKb();

  constexpr int kRuns = 5;
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    engine::Workbook book(path);
    engine::Worksheet& sheet =
        book.InsertWorksheet(0, engine::SheetNameForStem(engine::ExportStem(path)));
    engine::ImportError error;
    auto start = std::chrono::steady_clock::now();
    bool ok = engine::ImportTextFile(path, engine::TextImportOptions{}, book, sheet, &error);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
      std::fprintf(stderr, "import failed: %s (line %d, field %d)\n", error.message.c_str(),
                   error.line, error.column);
      return 1;
    }
    best = std::min(best, seconds);
    std::printf("run %d: %.3f s, %.0f MB/s, %d rows x %d columns, %zu distinct texts\n", run + 1,
                seconds, mb / seconds, sheet.max_row(), sheet.max_col(), sheet.strings().size());
  }
  std::printf("best: %.3f s, %.0f MB/s\n", best, mb / best);
  std::printf("peak RSS: %.1f MB (%.1f MB before importing)\n", PeakRssKb() / 1024.0,
              rss_before / 1024.0);
  if (generated) std::filesystem::remove(path);
  return 0;
}
