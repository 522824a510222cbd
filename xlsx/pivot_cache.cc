// xl/pivotCache/pivotCacheDefinitionN.xml: the source area and one cache field per
// source column. Records are not saved and the table is not rebuilt on open: a reader
// shows the stored cells, widths and formats as written, and a refresh the user asks
// for reads the source area. A field of distinct values lists a million items: the part
// is written in chunks of items, deflated in parallel like a worksheet.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "xlsx/parts.h"

namespace xlsx {

namespace {

// "A1:E1048576": whole columns written out, as the source must be.
std::string ExplicitArea(const engine::Area& a) {
  return engine::ColumnName(a.first_col) + std::to_string(a.first_row) + ":" +
         engine::ColumnName(a.last_col) + std::to_string(a.last_row);
}

// Writes the <cacheSource> element (ECMA-376 Part 1, 18.10.1: cacheSource, worksheetSource).
void WriteCacheSource(XmlWriter& w, const engine::PivotTableDefinition& t) {
  w.Start("cacheSource", {{"type", "worksheet"}});
  w.Empty("worksheetSource", {{"ref", ExplicitArea(t.source)}, {"sheet", t.source_sheet}});
  w.End("cacheSource");
}

}  // namespace

std::string DateTimeText(double serial) {
  // Whole seconds from 1899-12-30, the day before serial 1, as the application writes
  // them (it counts no phantom 29 February 1900 here).
  long long seconds = std::llround(serial * 86400.0);
  long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  long long rest = seconds - days * 86400;
  // Civil date from days since 1970-01-01 (1899-12-30 is 25569 days before it).
  long long z = days - 25569 + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long d = doy - (153 * mp + 2) / 5 + 1;
  long long m = mp < 10 ? mp + 3 : mp - 9;
  long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char buf[128];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", y, m, d, rest / 3600,
                rest / 60 % 60, rest % 60);
  return buf;
}

namespace {

// Writes one shared item (ECMA-376 Part 1, 18.10.1: s, n, d, b, e, m): <s v>, <n v> (<d v> for
// a number shown as a date, among numbers or not), <b v>, <e v> or <m/>.
void WriteSharedItem(XmlWriter& w, const engine::PivotCache& cache,
                     const engine::PivotCacheItem& item) {
  using Kind = engine::PivotCacheItem::Kind;
  switch (item.kind) {
    case Kind::kText:
      w.Empty("s", {{"v", cache.Text(item)}});
      break;
    case Kind::kNumber:
      if (item.date) {
        w.Empty("d", {{"v", DateTimeText(item.number)}});
      } else {
        w.Empty("n", {{"v", item.number}});
      }
      break;
    case Kind::kBool:
      w.Empty("b", {{"v", item.boolean ? 1 : 0}});
      break;
    case Kind::kError:
      w.Empty("e", {{"v", engine::ErrorText(item.error)}});
      break;
    case Kind::kBlank:
      w.Empty("m");
      break;
  }
}

// Whether cache field `f` lists its items: an enumerated field with some.
bool ListsItems(const engine::PivotTableDefinition& t, size_t f) {
  return t.Enumerated(f) && !t.cache_fields()[f].items.empty();
}

// Writes the start of one cache field (ECMA-376 Part 1, 18.10.1: cacheField, sharedItems):
// the <sharedItems> element's type flags (only where they differ from the defaults), whole
// when the field has no items to list. A field with dates says so, with its first and last
// date, in place of the number flags, as the application writes it even when other numbers
// stand among the dates (dates and numbers are then mixed types).
void WriteFieldStart(XmlWriter& w, const engine::PivotTableDefinition& t, size_t index) {
  const engine::PivotCacheField& f = t.cache_fields()[index];
  const bool enumerated = t.Enumerated(index);
  w.Start("cacheField",
          {{"name", f.name}, {"numFmtId", f.numbers_are_dates ? int{f.date_num_fmt} : 0}});
  const bool dates = f.contains_number && f.contains_date;
  const bool other_numbers = f.contains_number && !f.numbers_are_dates;
  const int non_date_types = (f.contains_string ? 1 : 0) + (other_numbers ? 1 : 0) +
                             (f.contains_bool ? 1 : 0) + (f.contains_error ? 1 : 0);
  const int types = non_date_types + (dates ? 1 : 0);
  bool long_text = false;
  for (size_t i = 0; enumerated && i < f.items.size(); ++i) {
    const engine::PivotCacheItem& item = f.items[i];
    if (item.kind == engine::PivotCacheItem::Kind::kText && t.cache->Text(item).size() > 255) {
      long_text = true;
    }
  }
  w.Open("sharedItems");
  auto flag = [&](const char* name, bool value) { w.Attribute(name, value ? 1 : 0); };
  // Semi-mixed: text, or blanks beside other values; the default is true.
  if (!f.contains_string && !f.contains_blank) flag("containsSemiMixedTypes", false);
  if (non_date_types == 0) flag("containsNonDate", false);
  if (dates) flag("containsDate", true);
  if (!f.contains_string) flag("containsString", false);
  if (f.contains_blank) flag("containsBlank", true);
  if (types > 1) flag("containsMixedTypes", true);
  if (dates) {
    w.Attribute("minDate", DateTimeText(f.min_date));
    w.Attribute("maxDate", DateTimeText(f.max_date));
  } else if (f.contains_number) {
    flag("containsNumber", true);
    if (f.contains_integer) flag("containsInteger", true);
    w.Attribute("minValue", f.min_value);
    w.Attribute("maxValue", f.max_value);
  }
  if (enumerated) w.Attribute("count", f.items.size());
  if (long_text) flag("longText", true);
  w.Close(!ListsItems(t, index));
}

// Items listed per chunk of the part: fixed, so the bytes do not depend on the threads.
constexpr size_t kItemsPerChunk = 8192;

// A piece of the part, in the order the part holds them.
struct Segment {
  enum Kind { kHead, kFieldStart, kItems, kFieldEnd, kTail } kind;
  size_t field = 0;
  size_t first = 0, last = 0;  // items [first, last) of kItems
};

std::vector<Segment> Segments(const engine::PivotTableDefinition& t) {
  std::vector<Segment> out{{Segment::kHead}};
  for (size_t f = 0; f < t.cache_fields().size(); ++f) {
    out.push_back({Segment::kFieldStart, f});
    const engine::PivotCacheField& field = t.cache_fields()[f];
    if (ListsItems(t, f)) {
      for (size_t i = 0; i < field.items.size(); i += kItemsPerChunk) {
        out.push_back({Segment::kItems, f, i, std::min(field.items.size(), i + kItemsPerChunk)});
      }
    }
    out.push_back({Segment::kFieldEnd, f});
  }
  out.push_back({Segment::kTail});
  return out;
}

void WriteSegment(XmlWriter& w, const engine::PivotTableDefinition& t, const Segment& s) {
  switch (s.kind) {
    case Segment::kHead:
      w.Declaration();
      w.Start("pivotCacheDefinition", {{"xmlns", kMainNs},
                                       {"xmlns:r", kRelNs},
                                       {"saveData", 0},
                                       {"createdVersion", 3},
                                       {"refreshedVersion", 3},
                                       {"minRefreshableVersion", 3}});
      WriteCacheSource(w, t);
      w.Start("cacheFields", {{"count", static_cast<int>(t.cache_fields().size())}});
      break;
    case Segment::kFieldStart:
      WriteFieldStart(w, t, s.field);
      break;
    case Segment::kItems: {
      const engine::PivotCacheField& f = t.cache_fields()[s.field];
      for (size_t i = s.first; i < s.last; ++i) WriteSharedItem(w, *t.cache, f.items[i]);
      break;
    }
    case Segment::kFieldEnd:
      if (ListsItems(t, s.field)) w.End("sharedItems");
      w.End("cacheField");
      break;
    case Segment::kTail:
      w.End("cacheFields");
      w.End("pivotCacheDefinition");
      break;
  }
}

}  // namespace

std::string PivotCacheXml(const engine::PivotTableDefinition& t) {
  XmlWriter w;
  for (const Segment& s : Segments(t)) WriteSegment(w, t, s);
  return w.Take();
}

bool WritePivotCacheEntry(const engine::PivotTableDefinition& t, const std::string& name,
                          const WriteContext& context) {
  // A chunk of each run of items, with the small pieces before and after it.
  const std::vector<Segment> segments = Segments(t);
  std::vector<size_t> starts{0};
  bool items = false;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].kind != Segment::kItems) continue;
    if (items) starts.push_back(i);
    items = true;
  }
  starts.push_back(segments.size());
  const int chunks = static_cast<int>(starts.size()) - 1;
  ChunkGenerator generate = [&](int k, ChunkStream& stream) {
    XmlWriter w;
    for (size_t i = starts[static_cast<size_t>(k)]; i < starts[static_cast<size_t>(k) + 1]; ++i) {
      WriteSegment(w, t, segments[i]);
    }
    stream.xml().Append(w.str());
  };
  return WriteChunkedEntry(context, name, chunks, generate);
}

}  // namespace xlsx
