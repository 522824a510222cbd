// xl/pivotCache/pivotCacheDefinitionN.xml: the source area and one cache field per
// source column. Records are not saved and the table is not rebuilt on open: a reader
// shows the stored cells, widths and formats as written, and a refresh the user asks
// for reads the source area.
#include <cmath>
#include <cstdio>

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

// Writes one shared item (ECMA-376 Part 1, 18.10.1: s, n, d, b, e, m): <s v>, <n v> (<d v> in a
// field of dates), <b v>, <e v> or <m/>.
void WriteSharedItem(XmlWriter& w, const engine::PivotSharedItem& item, bool dates) {
  using Kind = engine::PivotSharedItem::Kind;
  switch (item.kind) {
    case Kind::kText:
      w.Empty("s", {{"v", item.text}});
      break;
    case Kind::kNumber:
      if (dates) {
        w.Empty("d", {{"v", DateTimeText(item.number)}});
      } else {
        w.Empty("n", {{"v", item.number}});
      }
      break;
    case Kind::kBool:
      w.Empty("b", {{"v", item.boolean ? 1 : 0}});
      break;
    case Kind::kError:
      w.Empty("e", {{"v", item.text}});
      break;
    case Kind::kBlank:
      w.Empty("m");
      break;
  }
}

// Writes the <sharedItems> element (ECMA-376 Part 1, 18.10.1: sharedItems): the type flags (only
// where they differ from the defaults) and the items when the field is enumerated. A field of dates
// says so, with its first and last date, in place of the number flags.
void WriteSharedItems(XmlWriter& w, const engine::PivotCacheField& f) {
  const int types = (f.contains_string ? 1 : 0) + (f.contains_number ? 1 : 0) +
                    (f.contains_bool ? 1 : 0) + (f.contains_error ? 1 : 0);
  const bool dates = f.contains_number && f.numbers_are_dates;
  const int non_date_types = types - (dates ? 1 : 0);
  bool long_text = false;
  for (const auto& item : f.items) {
    if (item.kind == engine::PivotSharedItem::Kind::kText && item.text.size() > 255) {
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
    w.Attribute("minDate", DateTimeText(f.min_value));
    w.Attribute("maxDate", DateTimeText(f.max_value));
  } else if (f.contains_number) {
    flag("containsNumber", true);
    if (f.contains_integer) flag("containsInteger", true);
    w.Attribute("minValue", f.min_value);
    w.Attribute("maxValue", f.max_value);
  }
  if (f.enumerated) w.Attribute("count", f.items.size());
  if (long_text) flag("longText", true);
  const bool empty = !f.enumerated || f.items.empty();
  w.Close(empty);
  if (empty) return;
  for (const auto& item : f.items) WriteSharedItem(w, item, dates);
  w.End("sharedItems");
}

// Writes the <cacheFields> element (ECMA-376 Part 1, 18.10.1: cacheFields, cacheField).
void WriteCacheFields(XmlWriter& w, const engine::PivotTableDefinition& t) {
  w.Start("cacheFields", {{"count", static_cast<int>(t.cache_fields.size())}});
  for (const engine::PivotCacheField& f : t.cache_fields) {
    w.Start("cacheField", {{"name", f.name}, {"numFmtId", f.num_fmt_id}});
    WriteSharedItems(w, f);
    w.End("cacheField");
  }
  w.End("cacheFields");
}

}  // namespace

std::string PivotCacheXml(const engine::PivotTableDefinition& t) {
  XmlWriter w;
  w.Declaration();
  w.Start("pivotCacheDefinition", {{"xmlns", kMainNs},
                                   {"xmlns:r", kRelNs},
                                   {"saveData", 0},
                                   {"createdVersion", 3},
                                   {"refreshedVersion", 3},
                                   {"minRefreshableVersion", 3}});
  WriteCacheSource(w, t);
  WriteCacheFields(w, t);
  w.End("pivotCacheDefinition");
  return w.Take();
}

}  // namespace xlsx
