// xl/pivotTables/pivotTableN.xml: a classic-layout pivot table: its location, the
// fields with their items in display order, the row and column lines, the data field.
#include <algorithm>
#include <functional>

#include "xlsx/parts.h"

namespace xlsx {

namespace {

// Called between the items of a field: hands the XML written so far on, so that a
// field of a million items is never held whole. Empty: the writer keeps it all.
using Drain = std::function<void(XmlWriter&)>;

// Writes the <location> element (ECMA-376 Part 1, 18.10.1: location).
void WriteLocation(XmlWriter& w, const engine::PivotTableDefinition& t) {
  engine::Area a = t.location;
  std::string ref = engine::ColumnName(a.first_col) + std::to_string(a.first_row);
  if (a.rows() > 1 || a.cols() > 1) {
    ref += ":" + engine::ColumnName(a.last_col) + std::to_string(a.last_row);
  }
  w.Empty("location", {{"ref", ref},
                       {"firstHeaderRow", t.first_header_row},
                       {"firstDataRow", t.first_data_row},
                       {"firstDataCol", t.first_data_col}});
}

// Writes the <items> element of a pivot field (ECMA-376 Part 1, 18.10.1: items, item): its
// items in display order, then its automatic subtotal.
void WriteItems(XmlWriter& w, const engine::PivotField& f, const Drain& drain) {
  const int count = static_cast<int>(f.order.size()) + (f.subtotals ? 1 : 0);
  w.Start("items", {{"count", count}});
  for (uint32_t code : f.order) {
    if (f.Hidden(code)) {
      w.Empty("item", {{"x", static_cast<int>(code)}, {"h", 1}});
    } else {
      w.Empty("item", {{"x", static_cast<int>(code)}});
    }
    if (drain) drain(w);
  }
  if (f.subtotals) w.Empty("item", {{"t", "default"}});
  w.End("items");
}

// Writes one <pivotField> element (ECMA-376 Part 1, 18.10.1.69 pivotField); a field on an
// axis lists its items.
void WritePivotField(XmlWriter& w, const engine::PivotField& f, bool data_field,
                     const Drain& drain) {
  const bool has_items = f.axis != engine::PivotAxis::kNone;
  w.Open("pivotField");
  if (f.axis == engine::PivotAxis::kRow) w.Attribute("axis", "axisRow");
  if (f.axis == engine::PivotAxis::kColumn) w.Attribute("axis", "axisCol");
  if (data_field) w.Attribute("dataField", 1);
  w.Attribute("compact", 0);
  w.Attribute("outline", 0);
  w.Attribute("showAll", 0);
  if (f.sort == engine::PivotSortOrder::kAscending) w.Attribute("sortType", "ascending");
  if (!f.subtotals) w.Attribute("defaultSubtotal", 0);
  w.Close(!has_items);
  if (!has_items) return;
  WriteItems(w, f, drain);
  w.End("pivotField");
}

// Writes the <pivotFields> element (ECMA-376 Part 1, 18.10.1: pivotFields).
void WritePivotFields(XmlWriter& w, const engine::PivotTableDefinition& t, const Drain& drain) {
  w.Start("pivotFields", {{"count", static_cast<int>(t.fields.size())}});
  for (size_t f = 0; f < t.fields.size(); ++f) {
    WritePivotField(w, t.fields[f], t.data.source == static_cast<int>(f), drain);
  }
  w.End("pivotFields");
}

// Writes <rowFields> or <colFields> (ECMA-376 Part 1, 18.10.1.81 rowFields, 18.10.1.14
// colFields).
void WriteAxisFields(XmlWriter& w, const char* tag, const std::vector<int>& fields) {
  if (fields.empty()) return;
  w.Start(tag, {{"count", static_cast<int>(fields.size())}});
  for (int x : fields) w.Empty("field", {{"x", x}});
  w.End(tag);
}

// Writes one <i> line of rowItems or colItems; <x/> stands for position 0 (ECMA-376
// Part 1, 18.10.1.44 i).
void WriteLine(ByteBuffer& out, const engine::PivotLine& line) {
  // <i t="default" r="N"> ... </i>, and per item at most <x v="N"/>.
  constexpr size_t kLineRoom = 64, kItemRoom = sizeof("<x v=\"\"/>") + kMaxIntChars;
  static_assert(kLineRoom >= sizeof("<i t=\"default\" r=\"\"></i>") + kMaxIntChars);
  const size_t room = kLineRoom + kItemRoom * line.x.size();
  SpanWriter w(out.Reserve(room), room);
  w.Raw("<i");
  if (line.type == engine::PivotLine::Type::kDefault) w.Raw(" t=\"default\"");
  if (line.type == engine::PivotLine::Type::kGrand) w.Raw(" t=\"grand\"");
  if (line.repeat > 0) w.Raw(" r=\"").Int(line.repeat).Char('"');
  if (line.x.empty()) {
    w.Raw("/>");
  } else {
    w.Char('>');
    for (int v : line.x) {
      if (v == 0) {
        w.Raw("<x/>");
      } else {
        w.Raw("<x v=\"").Int(v).Raw("\"/>");
      }
    }
    w.Raw("</i>");
  }
  out.Commit(w.end());
}

// Writes <colItems> (rowItems are written in pieces, see PivotTableHead); a table
// without fields on that axis has one empty line.
void WriteAxisItems(XmlWriter& w, const char* tag, const engine::PivotLines& lines,
                    bool has_fields) {
  if (lines.empty()) {
    if (!has_fields) {
      w.Start(tag, {{"count", 1}});
      w.Empty("i");
      w.End(tag);
    }
    return;
  }
  w.Start(tag, {{"count", static_cast<int>(lines.size())}});
  ByteBuffer out;
  for (size_t i = 0; i < lines.size(); ++i) WriteLine(out, lines[i]);
  w.Raw(std::string_view(out.data(), out.size()));
  w.End(tag);
}

// The subtotal attribute of a data function (sum is the default: nullptr).
const char* SubtotalName(engine::DataFunction function) {
  switch (function) {
    case engine::DataFunction::kCount:
      return "count";
    case engine::DataFunction::kSum:
      break;
  }
  return nullptr;
}

// Writes the <dataFields> element (ECMA-376 Part 1, 18.10.1.23 dataFields, 18.10.1.22
// dataField).
void WriteDataFields(XmlWriter& w, const engine::PivotTableDefinition& t) {
  const engine::PivotDataField& data = t.data;
  if (data.source < 0) return;
  w.Start("dataFields", {{"count", 1}});
  std::string name = data.caption;
  if (name.empty() && data.source < static_cast<int>(t.cache_fields().size())) {
    name = "Sum of " + t.cache_fields()[static_cast<size_t>(data.source)].name;
  }
  if (const char* subtotal = SubtotalName(data.function)) {
    w.Empty("dataField", {{"name", name},
                          {"fld", data.source},
                          {"subtotal", subtotal},
                          {"baseField", 0},
                          {"baseItem", 0},
                          {"numFmtId", int{data.num_fmt}}});
  } else {
    w.Empty("dataField", {{"name", name},
                          {"fld", data.source},
                          {"baseField", 0},
                          {"baseItem", 0},
                          {"numFmtId", int{data.num_fmt}}});
  }
  w.End("dataFields");
}

// Writes the <formats> element (ECMA-376 Part 1, 18.10.1: formats, format, pivotArea): one pivot
// format per formatted pivot area, its dxfId counted from `first_dxf`. An area of subtotal lines is
// a reference to the field with count="0" (every item) and defaultSubtotal="1"; labels and data
// together are dataOnly="0", labels alone labelOnly="1" too, and data alone the defaults.
// LibreOffice (24.8 on) applies pivot formats by its own reading: it skips an area of labels
// and data together, and takes a data-only area of every item's subtotals for the item rows
// instead, so of the forms the application writes this one is the one it does not misplace.
void WriteFormats(XmlWriter& w, const engine::PivotTableDefinition& t, int first_dxf) {
  if (t.formats.empty()) return;
  w.Start("formats", {{"count", static_cast<int>(t.formats.size())}});
  for (size_t i = 0; i < t.formats.size(); ++i) {
    const engine::PivotArea& a = t.formats[i].area;
    w.Start("format", {{"dxfId", first_dxf + static_cast<int>(i)}});
    if (a.part == engine::SelectionPart::kDataAndLabels) {
      w.Start("pivotArea", {{"dataOnly", 0}, {"fieldPosition", a.field_position}});
    } else if (a.part == engine::SelectionPart::kLabels) {
      w.Start("pivotArea",
              {{"dataOnly", 0}, {"labelOnly", 1}, {"fieldPosition", a.field_position}});
    } else {
      w.Start("pivotArea", {{"fieldPosition", a.field_position}});
    }
    w.Start("references", {{"count", 1}});
    w.Empty("reference", {{"field", a.field}, {"count", 0}, {"defaultSubtotal", 1}});
    w.End("references");
    w.End("pivotArea");
    w.End("format");
  }
  w.End("formats");
}

// Writes the <pivotTableDefinition> start tag with the classic-layout attributes
// (ECMA-376 Part 1, 18.10.1.73 pivotTableDefinition).
void WriteDefinitionStart(XmlWriter& w, const engine::PivotTableDefinition& t, int cache_id) {
  w.Open("pivotTableDefinition", {{"xmlns", kMainNs},
                                  {"name", t.name},
                                  {"cacheId", cache_id},
                                  {"dataCaption", "Data"},
                                  {"applyNumberFormats", 0},
                                  {"applyBorderFormats", 0},
                                  {"applyFontFormats", 0},
                                  {"applyPatternFormats", 0},
                                  {"applyAlignmentFormats", 0},
                                  {"applyWidthHeightFormats", 1},
                                  {"updatedVersion", 3},
                                  {"minRefreshableVersion", 3},
                                  {"createdVersion", 3},
                                  {"useAutoFormatting", 1},
                                  {"itemPrintTitles", 1},
                                  {"indent", 0},
                                  {"compact", 0},
                                  {"compactData", 0},
                                  {"outline", 0},
                                  {"outlineData", 0},
                                  {"gridDropZones", 1}});
  if (!t.row_grand) w.Attribute("rowGrandTotals", 0);
  if (!t.column_grand) w.Attribute("colGrandTotals", 0);
  if (!t.missing_caption.empty()) w.Attribute("missingCaption", t.missing_caption);
  w.Close(false);
}

// The part up to the first row line (or, without row lines, up to colFields): what
// `drain` was not handed.
std::string PivotTableHead(const engine::PivotTableDefinition& t, int cache_id,
                           const Drain& drain = {}) {
  XmlWriter w;
  w.Declaration();
  WriteDefinitionStart(w, t, cache_id);
  WriteLocation(w, t);
  WritePivotFields(w, t, drain);
  WriteAxisFields(w, "rowFields", t.row_fields);
  if (t.row_items.empty()) {
    WriteAxisItems(w, "rowItems", t.row_items, !t.row_fields.empty());
  } else {
    w.Start("rowItems", {{"count", static_cast<int>(t.row_items.size())}});
  }
  return w.Take();
}

// The part after the last row line.
std::string PivotTableTail(const engine::PivotTableDefinition& t, int first_dxf) {
  XmlWriter w;
  if (!t.row_items.empty()) w.End("rowItems");
  WriteAxisFields(w, "colFields", t.column_fields);
  WriteAxisItems(w, "colItems", t.column_items, !t.column_fields.empty());
  WriteDataFields(w, t);
  WriteFormats(w, t, first_dxf);
  w.Empty("pivotTableStyleInfo", {{"showRowHeaders", 1},
                                  {"showColHeaders", 1},
                                  {"showRowStripes", 0},
                                  {"showColStripes", 0},
                                  {"showLastColumn", 1}});
  w.End("pivotTableDefinition");
  return w.Take();
}

// Row lines per chunk of the streamed part: fixed, so the bytes do not depend on the
// threads.
constexpr size_t kLinesPerChunk = 16384;
// Head XML gathered before it goes on to the stream.
constexpr size_t kHeadPieceBytes = 64 * 1024;

}  // namespace

std::string PivotTableXml(const engine::PivotTableDefinition& t, int cache_id, int first_dxf) {
  ByteBuffer lines;
  for (size_t i = 0; i < t.row_items.size(); ++i) WriteLine(lines, t.row_items[i]);
  return PivotTableHead(t, cache_id) + std::string(lines.data(), lines.size()) +
         PivotTableTail(t, first_dxf);
}

bool WritePivotTableEntry(const engine::PivotTableDefinition& t, int cache_id, int first_dxf,
                          const std::string& name, const WriteContext& context) {
  // Chunk 0 is the head, then the row lines in chunks, then the tail.
  const size_t line_chunks = (t.row_items.size() + kLinesPerChunk - 1) / kLinesPerChunk;
  const int chunks = static_cast<int>(line_chunks) + 2;
  ChunkGenerator generate = [&](int k, ChunkStream& stream) {
    if (k == 0) {
      // The fields' items go on to the stream as they are written: the same bytes,
      // deflated in pieces.
      Drain drain = [&stream](XmlWriter& w) {
        if (w.str().size() < kHeadPieceBytes) return;
        stream.xml().Append(w.str());
        w.Clear();
        stream.Checkpoint();
      };
      return stream.xml().Append(PivotTableHead(t, cache_id, drain));
    }
    if (k == chunks - 1) return stream.xml().Append(PivotTableTail(t, first_dxf));
    size_t first = static_cast<size_t>(k - 1) * kLinesPerChunk;
    size_t last = std::min(t.row_items.size(), first + kLinesPerChunk);
    for (size_t i = first; i < last; ++i) {
      WriteLine(stream.xml(), t.row_items[i]);
      stream.Checkpoint();
    }
  };
  return WriteChunkedEntry(context, name, chunks, generate, 0);
}

}  // namespace xlsx
