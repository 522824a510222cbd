// The sink of a piece of a file parsed on a worker: the piece's cells column by column
// (rows counted from 1 within the piece), its texts numbered in their order of first use
// within the piece, and the number formats in theirs. It touches no workbook: the texts
// are looked up in the workbook's pool (read only), and the calling thread interns the
// ones not found and sets the cells into the sheet in file order (SheetSink::Merge).
#ifndef ENGINE_IMPORT_CHUNK_SINK_H_
#define ENGINE_IMPORT_CHUNK_SINK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/import/general_format.h"
#include "engine/model/cell.h"
#include "engine/model/string_pool.h"

namespace engine {

class ChunkSink {
 public:
  // One column of the piece, from its row 1 to its last cell (none: a column of no cell
  // in this piece); rows without a field are kEmpty.
  struct Column {
    std::vector<CellKind> kinds;
    // The number's bits, the text's number within the piece, the truth value or error code.
    std::vector<uint64_t> bits;
    std::vector<uint8_t> formats;  // the GeneralFormat of a number, else 0
  };
  // A text the workbook's pool did not hold when the worker looked.
  struct Missing {
    uint32_t number;  // within the piece
    uint32_t hash;    // StringPool::Hash
    uint32_t offset, length;
  };

  // Starts a piece, forgetting the last one but keeping its memory. The piece's texts
  // are numbered by interning them in `texts` (the worker's own pool), which is cleared.
  void Begin(StringPool* texts);
  void Set(int row, int col, std::string_view text);
  // Looks the piece's texts up in `shared`, the pool its cells go to, and keeps what the
  // merge needs of them, so that the worker's pool is free for its next piece. `shared`
  // may be interning on another thread (shared reads on): a text it holds keeps its id,
  // and a text not found is interned by the merge.
  void Resolve(const StringPool& shared);

  const std::vector<Column>& columns() const { return columns_; }
  // By the texts' numbers: the id in the shared pool, or kNotFound.
  const std::vector<uint32_t>& shared_ids() const { return shared_ids_; }
  // The texts not found, by increasing number.
  const std::vector<Missing>& missing() const { return missing_; }
  std::string_view Text(const Missing& m) const {
    return std::string_view(missing_bytes_).substr(m.offset, m.length);
  }
  // The number formats of the piece in their order of first use.
  const std::vector<GeneralFormat>& formats_used() const { return formats_used_; }

 private:
  std::vector<Column> columns_;
  StringPool* texts_ = nullptr;
  std::vector<uint32_t> shared_ids_;
  std::vector<Missing> missing_;
  std::string missing_bytes_;
  std::vector<GeneralFormat> formats_used_;
  bool format_seen_[kGeneralFormatCount] = {};
};

}  // namespace engine

#endif  // ENGINE_IMPORT_CHUNK_SINK_H_
