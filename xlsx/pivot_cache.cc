// xl/pivotCache/pivotCacheDefinitionN.xml: the source area and one cache field per
// source column. Records are not saved and the table is not rebuilt on open: a reader
// shows the stored cells, widths and formats as written, and a refresh the user asks
// for reads the source area.
#include "xlsx/parts.h"

namespace xlsx {

namespace {

// "A1:E1048576": whole columns written out, as the source must be.
std::string ExplicitArea(const engine::Area& a) {
  return engine::ColumnName(a.first_col) + std::to_string(a.first_row) + ":" +
         engine::ColumnName(a.last_col) + std::to_string(a.last_row);
}

// Writes the <cacheSource> element.
void WriteCacheSource(XmlWriter& w, const engine::PivotTableDefinition& t) {
  w.Start("cacheSource", {{"type", "worksheet"}});
  w.Empty("worksheetSource", {{"ref", ExplicitArea(t.source)}, {"sheet", t.source_sheet}});
  w.End("cacheSource");
}

// Writes one shared item: <s v>, <n v>, <b v>, <e v> or <m/>.
void WriteSharedItem(XmlWriter& w, const engine::PivotSharedItem& item) {
  using Kind = engine::PivotSharedItem::Kind;
  switch (item.kind) {
    case Kind::kText:
      w.Empty("s", {{"v", item.text}});
      break;
    case Kind::kNumber:
      w.Empty("n", {{"v", item.number}});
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

// Writes the <sharedItems> element: the type flags (only where they differ from the
// defaults) and the items when the field is enumerated.
void WriteSharedItems(XmlWriter& w, const engine::PivotCacheField& f) {
  const int types = (f.contains_string ? 1 : 0) + (f.contains_number ? 1 : 0) +
                    (f.contains_bool ? 1 : 0) + (f.contains_error ? 1 : 0);
  bool long_text = false;
  for (const auto& item : f.items) {
    if (item.kind == engine::PivotSharedItem::Kind::kText && item.text.size() > 255) {
      long_text = true;
    }
  }
  std::string xml = "<sharedItems";
  auto flag = [&](const char* name, bool value) {
    xml += ' ';
    xml += name;
    xml += value ? "=\"1\"" : "=\"0\"";
  };
  // Semi-mixed: text, or blanks beside other values; the default is true.
  if (!f.contains_string && !f.contains_blank) flag("containsSemiMixedTypes", false);
  if (types == 0) flag("containsNonDate", false);
  if (!f.contains_string) flag("containsString", false);
  if (f.contains_blank) flag("containsBlank", true);
  if (types > 1) flag("containsMixedTypes", true);
  if (f.contains_number) {
    flag("containsNumber", true);
    if (f.contains_integer) flag("containsInteger", true);
    xml += " minValue=\"" + NumberText(f.min_value) + "\" maxValue=\"" + NumberText(f.max_value) +
           "\"";
  }
  if (f.enumerated) xml += " count=\"" + std::to_string(f.items.size()) + "\"";
  if (long_text) flag("longText", true);
  if (!f.enumerated || f.items.empty()) {
    w.Raw(xml + "/>");
    return;
  }
  w.Raw(xml + ">");
  for (const auto& item : f.items) WriteSharedItem(w, item);
  w.End("sharedItems");
}

// Writes the <cacheFields> element.
void WriteCacheFields(XmlWriter& w, const engine::PivotTableDefinition& t) {
  w.Start("cacheFields", {{"count", static_cast<int>(t.cache_fields.size())}});
  for (const engine::PivotCacheField& f : t.cache_fields) {
    w.Start("cacheField", {{"name", f.name}, {"numFmtId", 0}});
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
