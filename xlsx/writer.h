// Writes a workbook of the engine's model as an .xlsx package (Office Open XML).
//
// The package holds every sheet in tab order (worksheets with their cells, formats,
// column widths, whole-row formats and selection; chart sheets with their drawing and
// chart), the styles, the active tab, and each pivot table as pivot cache and pivot
// table parts. Output is deterministic: the same workbook gives the same bytes, at any
// thread count.
#ifndef XLSX_WRITER_H_
#define XLSX_WRITER_H_

#include <cstddef>
#include <string>

#include "model/workbook.h"

namespace xlsx {

class PreparedSheet;  // xlsx/prepared_sheet.h

// Where the package bytes go. Write returns false on failure, with a reason in `error`.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual bool Write(const void* data, size_t size, std::string* error) = 0;
};

// Where the writer's time went, in seconds, for the program's phase timings.
struct WriteTimes {
  double sheets = 0;   // wall time of the worksheet parts (cells generated and deflated)
  double deflate = 0;  // time the workers spent in deflate, summed over the workers
  double ahead = 0;    // wall time of a sheet deflated ahead (PreparedSheet), on its thread
  double waited = 0;   // of which the writer waited for
};

struct WriteOptions {
  // False writes the pivot sheets' cells and formats without the pivot parts.
  bool pivot_parts = true;
  // Compression threads; 0 chooses from the machine.
  int threads = 0;
  // Filled when set.
  WriteTimes* times = nullptr;
  // A worksheet deflated ahead, joined into the package when it still fits.
  PreparedSheet* prepared = nullptr;
};

bool WriteWorkbook(const engine::Workbook& book, const WriteOptions& options, OutputSink& out,
                   std::string* error);

}  // namespace xlsx

#endif  // XLSX_WRITER_H_
