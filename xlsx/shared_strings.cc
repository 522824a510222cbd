// xl/sharedStrings.xml: every text the worksheets' cells hold, written once; a text cell
// names its text by index. Indexes follow the pool's ids (the order in which the texts
// were first interned) among the ids some cell uses, so they depend only on the workbook.
// The part is written in chunks of texts, deflated in parallel like a worksheet.
#include <algorithm>
#include <atomic>

#include "parallel/ordered_parallel.h"
#include "parallel/usable_cpus.h"
#include "xlsx/parts.h"

namespace xlsx {

namespace {

// Texts per chunk of the part: fixed, so the bytes do not depend on the threads.
constexpr size_t kTextsPerChunk = 16384;

// The cells of a column that one thread reads at a time when the texts are gathered.
constexpr size_t kCellsPerPiece = size_t{1} << 17;

}  // namespace

SharedStrings::SharedStrings(const engine::Workbook& book, int threads, const KnownTexts& known) {
  index_.assign(book.strings().size(), kUnused);
  std::vector<const engine::Worksheet*> sheets;
  for (int i = 0; i < book.sheet_count(); ++i) {
    const engine::Sheet& sheet = book.sheet(i);
    if (sheet.kind() != engine::SheetKind::kWorksheet) continue;
    if (&sheet == known.sheet && known.ids) {
      const TextIds& ids = *known.ids;
      for (size_t k = 0; k < ids.size(); ++k) index_[ids[k]] = 0;
      count_ += known.texts;
    } else {
      sheets.push_back(static_cast<const engine::Worksheet*>(&sheet));
    }
  }
  Count(sheets, threads);
  Number();
}

SharedStrings::SharedStrings(const engine::Worksheet& sheet, size_t pool_size) {
  index_.assign(pool_size, kUnused);
  Count({&sheet}, 1);
  Number();
}

// Marks the texts of the sheets' cells as used, in pieces of a column on up to `threads`
// threads. Pieces may mark the same text at once: the marks are atomic, and a text
// already marked is only read, so its cache line stays shared.
void SharedStrings::Count(const std::vector<const engine::Worksheet*>& sheets, int threads) {
  struct Piece {
    const engine::Column* column;
    size_t first;
  };
  std::vector<Piece> pieces;
  for (const engine::Worksheet* sheet : sheets) {
    for (int c = 1; c <= sheet->max_col(); ++c) {
      const engine::Column* column = sheet->column(c);
      const size_t cells = static_cast<size_t>(column->size());
      for (size_t first = 0; first < cells; first += kCellsPerPiece) {
        pieces.push_back({column, first});
      }
    }
  }
  auto count_piece = [this](const Piece& piece) {
    uint64_t texts = 0;
    piece.column->ForEachText(piece.first, piece.first + kCellsPerPiece, [&](uint32_t id) {
      std::atomic_ref<uint32_t> mark(index_[id]);
      if (mark.load(std::memory_order_relaxed) != 0) mark.store(0, std::memory_order_relaxed);
      ++texts;
    });
    return texts;
  };
  const int count = static_cast<int>(pieces.size());
  const int workers = parallel::WorkersFor(count, threads);
  if (workers <= 1) {
    for (const Piece& piece : pieces) count_ += count_piece(piece);
    return;
  }
  parallel::RunOrdered<uint64_t>(
      count, workers, count,
      [&](int, int k, uint64_t& texts) { texts = count_piece(pieces[static_cast<size_t>(k)]); },
      [&](int, uint64_t& texts) {
        count_ += texts;
        return true;
      });
}

// Numbers the used texts in the order of their ids. When every text is used the index
// of each is its id, and neither it nor the ids are kept.
void SharedStrings::Number() {
  if (std::find(index_.begin(), index_.end(), kUnused) == index_.end()) {
    ids_ = TextIds::All(index_.size());
    std::vector<uint32_t>().swap(index_);
    return;
  }
  uint32_t index = 0;
  for (uint32_t id = 0; id < index_.size(); ++id) {
    if (index_[id] == kUnused) continue;
    index_[id] = index++;
    ids_.push_back(id);
  }
}

void WriteSharedString(ByteBuffer& out, std::string_view text) {
  const size_t room = 48 + MaxEscapedSize(text.size());
  SpanWriter w(out.Reserve(room), room);
  w.Raw(NeedsPreserve(text) ? "<si><t xml:space=\"preserve\">" : "<si><t>");
  w.Escaped(text, false).Raw("</t></si>");
  out.Commit(w.end());
}

bool WriteSharedStringsEntry(const SharedStrings& strings, const engine::StringPool& pool,
                             const WriteContext& context) {
  const TextIds& ids = strings.ids();
  const int chunks =
      static_cast<int>(std::max<size_t>(1, (ids.size() + kTextsPerChunk - 1) / kTextsPerChunk));
  ChunkGenerator generate = [&](int k, ChunkStream& stream) {
    ByteBuffer& out = stream.xml();
    if (k == 0) {
      XmlWriter w;
      w.Declaration();
      w.Start("sst", {{"xmlns", kMainNs}, {"count", strings.count()}, {"uniqueCount", ids.size()}});
      out.Append(w.str());
    }
    size_t first = static_cast<size_t>(k) * kTextsPerChunk;
    size_t last = std::min(ids.size(), first + kTextsPerChunk);
    for (size_t i = first; i < last; ++i) {
      WriteSharedString(out, pool.Get(ids[i]));
      stream.Checkpoint();
    }
    if (k == chunks - 1) out.Append("</sst>");
  };
  return WriteChunkedEntry(context, "xl/sharedStrings.xml", chunks, generate);
}

}  // namespace xlsx
