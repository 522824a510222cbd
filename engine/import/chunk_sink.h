// The sink of a piece of a file parsed on a worker: the piece's cells in the order
// parsed (row by row, rows counted from 1 within the piece), its texts as ids of its own
// pool. It owns that pool and nothing else, so that a worker touches no workbook; the
// calling thread sets the cells into the sheet in file order (SheetSink::Merge).
#ifndef ENGINE_IMPORT_CHUNK_SINK_H_
#define ENGINE_IMPORT_CHUNK_SINK_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/model/cell.h"
#include "engine/model/string_pool.h"

namespace engine {

class ChunkSink {
 public:
  struct Entry {
    uint32_t row;
    uint16_t col;
    CellKind kind;
    uint8_t format;  // GeneralFormat of a number
    uint64_t bits;   // the number's bits, the text's id, the truth value or error code
  };

  // Room for the cells of `bytes` bytes of input.
  void Reserve(size_t bytes) { cells_.reserve(bytes / 10); }  // a cell takes 10 bytes or more
  void Set(int row, int col, std::string_view text);
  // Hashes the texts for the merge, here on the worker rather than on the calling thread.
  void HashTexts();

  const std::vector<Entry>& cells() const { return cells_; }
  const StringPool& strings() const { return strings_; }
  // StringPool::Hash of each text, once HashTexts has run.
  const std::vector<uint32_t>& hashes() const { return hashes_; }

 private:
  std::vector<Entry> cells_;
  StringPool strings_;
  std::vector<uint32_t> hashes_;
};

}  // namespace engine

#endif  // ENGINE_IMPORT_CHUNK_SINK_H_
