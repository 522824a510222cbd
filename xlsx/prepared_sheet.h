// A worksheet part deflated ahead of the write. The rows of a sheet that no longer
// changes (an imported export, which the reports read but never write) are generated and
// deflated on threads of their own while the rest of the workbook is built, in the
// chunks the writer would make, and kept (about a sixth of the XML) in an unnamed
// temporary file, so that the system's file cache holds them rather than the program's
// memory, or in memory where no such file can be made or a file-size limit applies. At
// the write only the first chunk, which holds the part's head with the selection as it is
// by then, is deflated, and the kept chunks follow it: the same bytes as writing the
// sheet at the end.
//
// The job stops at the sheet's first change (cells, cell formats or whole-row formats,
// through Worksheet::set_before_change) and its chunks are dropped; they are not used
// either when the shared strings' indexes of the sheet's texts differ from the ones the
// job numbered them by. The writer then writes the sheet as any other. A job that failed
// (for want of memory) fails the write as the writer itself would have. A job still
// running when the program exits is stopped and joined then.
#ifndef XLSX_PREPARED_SHEET_H_
#define XLSX_PREPARED_SHEET_H_

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/worksheet.h"
#include "xlsx/chunk_deflate.h"
#include "xlsx/text_ids.h"

namespace xlsx {

class SharedStrings;

class PreparedSheet {
 public:
  // Starts the job for `sheet` on about half of `threads` (0 chooses from the machine);
  // null when the part has a single chunk or no thread can start. Must be called on the thread that
  // changes the sheet. `in_memory` keeps the chunks in memory even where a temporary file could
  // take them.
  static std::unique_ptr<PreparedSheet> Start(engine::Worksheet& sheet, int threads,
                                              bool in_memory = false);
  // Stops the job and waits for it.
  ~PreparedSheet();
  PreparedSheet(const PreparedSheet&) = delete;
  PreparedSheet& operator=(const PreparedSheet&) = delete;

  // For the writer, before it makes the shared strings: waits for the job and, when its
  // chunks are whole for the sheet as it is, returns the sheet with the pool ids its cells
  // hold (in id order) and how many of its cells are texts, so that the table need not
  // read the sheet again; else null. A failure of the job is left for Usable to throw.
  const engine::Worksheet* KnownTexts(const TextIds** ids, uint64_t* texts);
  // For the writer: waits for the job and tells whether its chunks make `sheet`'s part
  // with these shared strings. Rethrows what made the job fail.
  bool Usable(const engine::Worksheet& sheet, const SharedStrings& strings);
  // Writes the part into the context's zip from the kept chunks (once; Usable is false
  // after it). Only the first chunk is deflated, on the calling thread.
  bool Write(bool active, const std::string& name, const SharedStrings& strings,
             const WriteContext& context);

 private:
  struct Registry;
  class KeptChunks;
  PreparedSheet(engine::Worksheet& sheet, int threads);
  void Run(size_t pool_size, bool in_memory);
  void Wait();
  void Stop();
  void Discard();

  engine::Worksheet* sheet_;  // null once the sheet changed, went or was written
  int threads_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Set by the job, read once it is joined.
  // The pool ids of the sheet's own texts in the order the job numbered them; the
  // table's index by pool id goes when the chunks are made.
  TextIds ids_;
  uint64_t texts_ = 0;                // the sheet's text cells
  std::unique_ptr<KeptChunks> kept_;  // chunks 1 .. count-1
  int count_ = 0;                     // chunks of the part
  int level_ = 0;                     // their deflate level
  bool complete_ = false;
  std::exception_ptr failure_;
  WriteTimes times_;
};

}  // namespace xlsx

#endif  // XLSX_PREPARED_SHEET_H_
