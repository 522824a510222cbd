// The sink of a piece of a file parsed on a worker: the piece's cells column by column
// (rows counted from 1 within the piece), its texts in a pool of its own, and the number
// formats in their order of first use. It touches no workbook while it is filled: the
// texts are looked up in the workbook's pool (read only), the ones not found are interned
// in the piece's turn (PieceTurns), and the calling thread sets the cells into the sheet
// in file order (SheetSink::Merge).
#ifndef ENGINE_IMPORT_CHUNK_SINK_H_
#define ENGINE_IMPORT_CHUNK_SINK_H_

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/import/general_format.h"
#include "model/cell.h"
#include "model/string_pool.h"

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
  // Starts a piece, forgetting the last one but keeping its memory; its fields are read
  // as `reading` says.
  void Begin(NumberReading reading);
  // Room in each column for `rows` rows (the piece's lines, say), so that the columns
  // are not grown by doubling.
  void ReserveRows(size_t rows);
  // The bytes being parsed, of which most fields are views: a text within them is
  // interned a few texts after it comes, its slot in the piece's table fetched meanwhile
  // (a text decoded into the parser's buffer is interned at once).
  void set_input(std::string_view input) { input_ = input; }
  void Set(int row, int col, std::string_view text);
  // Interns the texts still waiting, as the piece's texts are read after the parse.
  void Flush();
  // As SheetSink's, in the piece's rows and lines.
  void RecordStartsOnLine(int row, int line) { record_lines_.emplace_back(row, line); }
  // Looks the piece's texts up in `shared`, the pool its cells go to. `shared` may be
  // interning on another thread (shared reads on): a text it holds keeps its id, and a
  // text not found is left for InternMissing. Flushes first.
  void Resolve(const StringPool& shared);
  // Interns the texts still not found, in the piece's order of first use, on the one
  // thread interning in `shared` at the time: they get the ids a parse in order would,
  // when every piece before this one has done the same. Then every text has its id.
  void InternMissing(StringPool& shared);

  const std::vector<Column>& columns() const { return columns_; }
  // The piece's texts, numbered in their order of first use within the piece.
  const StringPool& texts() const { return texts_; }
  // By the texts' numbers: the id in the shared pool, or kNotFound before InternMissing.
  const std::vector<uint32_t>& shared_ids() const { return shared_ids_; }
  // The numbers of the texts not found, increasing; none after InternMissing.
  const std::vector<uint32_t>& missing() const { return missing_; }
  // (row, line) where a record of the piece starts on another line than the rows before
  // it would say (a quoted field of an earlier record held a line break).
  const std::vector<std::pair<int, int>>& record_lines() const { return record_lines_; }
  // The number formats of the piece in their order of first use.
  const std::vector<GeneralFormat>& formats_used() const { return formats_used_; }

 private:
  void Reserve(Column& c) const;
  // Interns the oldest waiting text into its cell.
  void InternOldest();
  // The piece's number of `text`, of hash `hash`, keeping the hash of a new one.
  uint32_t InternText(std::string_view text, uint32_t hash);

  // Texts of cells whose pool number is still to come, oldest first, in a ring.
  struct Waiting {
    const char* text;
    uint32_t size, hash;
    uint32_t column, index;  // where its cell is
  };
  static constexpr size_t kWaiting = 16;  // a power of two
  Waiting waiting_[kWaiting];
  size_t oldest_ = 0, waiting_count_ = 0;
  std::string_view input_;

  NumberReading reading_ = NumberReading::kKeepCodes;
  std::vector<Column> columns_;
  std::vector<std::pair<int, int>> record_lines_;
  size_t reserved_rows_ = 0;
  StringPool texts_;
  std::vector<uint32_t> hashes_;  // StringPool::Hash of the piece's texts, by number
  std::vector<uint32_t> shared_ids_;
  std::vector<uint32_t> missing_;
  std::vector<GeneralFormat> formats_used_;
  bool format_seen_[kGeneralFormatCount] = {};
};

}  // namespace engine

#endif  // ENGINE_IMPORT_CHUNK_SINK_H_
