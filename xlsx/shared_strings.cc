// xl/sharedStrings.xml: every text the worksheets' cells hold, written once; a text cell
// names its text by index. Indexes follow the pool's ids (the order in which the texts
// were first interned) among the ids some cell uses, so they depend only on the workbook.
// The part is written in chunks of texts, deflated in parallel like a worksheet.
#include <algorithm>

#include "xlsx/parts.h"

namespace xlsx {

namespace {

// Texts per chunk of the part: fixed, so the bytes do not depend on the threads.
constexpr size_t kTextsPerChunk = 16384;

}  // namespace

SharedStrings::SharedStrings(const engine::Workbook& book) {
  index_.assign(book.strings().size(), kUnused);
  for (int i = 0; i < book.sheet_count(); ++i) {
    const engine::Sheet& sheet = book.sheet(i);
    if (sheet.kind() == engine::SheetKind::kWorksheet) {
      Count(static_cast<const engine::Worksheet&>(sheet));
    }
  }
  Number();
}

SharedStrings::SharedStrings(const engine::Worksheet& sheet, size_t pool_size) {
  index_.assign(pool_size, kUnused);
  Count(sheet);
  Number();
}

// Marks the texts of `sheet`'s cells as used.
void SharedStrings::Count(const engine::Worksheet& sheet) {
  for (int c = 1; c <= sheet.max_col(); ++c) {
    sheet.column(c)->ForEachText([&](uint32_t id) {
      index_[id] = 0;
      ++count_;
    });
  }
}

// Numbers the used texts in the order of their ids.
void SharedStrings::Number() {
  for (uint32_t id = 0; id < index_.size(); ++id) {
    if (index_[id] == kUnused) continue;
    index_[id] = static_cast<uint32_t>(ids_.size());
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
  const std::vector<uint32_t>& ids = strings.ids();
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
