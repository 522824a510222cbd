// The pivot cache of a table large enough to be encoded on helper threads: every field's
// items and codes as a plain reading of the cells in record order gives them.
#include "engine/pivot/pivot_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/pivot/item_text.h"

namespace engine::pivot {
namespace {

constexpr int kRecords = 70000;  // past the size that encodes on helper threads
constexpr int kColumns = 9;

// Cell r (1-based record) of column c: texts in several casings, empty texts, blanks,
// truth values, errors and numbers (some shown as dates: `date_style`), so every kind of
// item and every code width shows.
void Fill(Worksheet& ws, int c, int r, uint16_t date_style) {
  const int row = r + 1;
  switch (c) {
    case 1:  // few texts, each first seen in one casing and later in others
      if (r % 11 == 0) return;
      ws.SetText(row, c,
                 (r % 3 == 0   ? "EAST "
                  : r % 3 == 1 ? "east "
                               : "East ") +
                     std::to_string(r % 5));
      return;
    case 2:  // numbers: a column kept as cells
      ws.Set(row, c, Cell::Number((r * 37) % 1000 / 4.0));
      return;
    case 3:  // more than 256 distinct texts: two-byte codes
      ws.SetText(row, c, "P" + std::to_string((r * 7919) % 30011));
      return;
    case 4:  // truth values, errors and texts
      if (r % 4 == 0) return ws.Set(row, c, Cell::Bool(r % 8 == 0));
      if (r % 4 == 1) return ws.Set(row, c, Cell::Error(kErrNA));
      ws.SetText(row, c, r % 2 ? "x" : "X");
      return;
    case 5:  // empty texts count as blank
      ws.SetText(row, c, r % 2 ? "" : "kept");
      return;
    case 6:  // more than 65,536 distinct texts: four-byte codes
      ws.SetText(row, c, "Item " + std::to_string(r));
      return;
    case 7:  // one text throughout
      ws.SetText(row, c, "Same");
      return;
    case 9: {  // numbers, every third cell shown as a date: a column kept with its formats
      Cell cell = Cell::Number(40000 + r % 400);
      if (r % 3 == 0) cell.style = date_style;
      ws.Set(row, c, cell);
      return;
    }
    default: {  // spellings beyond ASCII that fold alike, some to an ASCII one
      static const char* const kSpellings[] = {"École",  "ÉCOLE",     "\u212Aelvin", "kelvin",
                                               "KELVIN", "Straße",    "STRASSE",     "\u017Fun",
                                               "SUN",    "\xC9t\xE9", "\xE9T\xC9"};
      ws.SetText(row, c, std::string(kSpellings[r % 11]) + " " + std::to_string(r % 53));
    }
  }
}

// The item each record should carry, by a plain first-seen reading; blank items last.
struct Expected {
  std::vector<std::string> keys;  // by code
  std::vector<uint32_t> codes;    // by record
};

// What makes two cells one item; empty for a blank.
std::string KeyOf(const Worksheet& ws, const Cell& cell) {
  switch (cell.kind) {
    case CellKind::kText:
      return ws.Text(cell).empty() ? std::string() : "t" + FoldCase(ws.Text(cell));
    case CellKind::kBool:
      return std::string(cell.boolean ? "bT" : "bF");
    case CellKind::kError:
      return "e" + std::to_string(cell.error);
    case CellKind::kNumber:
      return "n" + std::to_string(cell.number);
    case CellKind::kEmpty:
      break;
  }
  return std::string();
}

Expected Read(const Worksheet& ws, int c) {
  Expected e;
  std::map<std::string, uint32_t> seen;
  std::vector<size_t> blank_records;
  for (int r = 1; r <= kRecords; ++r) {
    const std::string key = KeyOf(ws, ws.Get(r + 1, c));
    if (key.empty()) {
      blank_records.push_back(static_cast<size_t>(r - 1));
      e.codes.push_back(0);
      continue;
    }
    auto [it, fresh] = seen.emplace(key, static_cast<uint32_t>(e.keys.size()));
    if (fresh) e.keys.push_back(key);
    e.codes.push_back(it->second);
  }
  if (!blank_records.empty()) {
    for (size_t r : blank_records) e.codes[r] = static_cast<uint32_t>(e.keys.size());
    e.keys.push_back("(blank)");
  }
  return e;
}

TEST(PivotCache, LargeTableEncodesAsARecordOrderReadingDoes) {
  Workbook book("big.txt");
  Worksheet& ws = book.InsertWorksheet(0, "big");
  for (int c = 1; c <= kColumns; ++c) ws.SetText(1, c, "F" + std::to_string(c));
  const uint16_t date_style = book.styles().AddFormat(CellFormat{.num_fmt = 14});
  for (int r = 1; r <= kRecords; ++r) {
    for (int c = 1; c <= kColumns; ++c) Fill(ws, c, r, date_style);
  }
  std::vector<std::string> names;
  for (int c = 1; c <= kColumns; ++c) names.push_back("F" + std::to_string(c));
  PivotCache cache;
  BuildCache(book, ws, Area{1, 1, kRecords + 1, kColumns}, names, &cache);

  ASSERT_EQ(cache.fields.size(), static_cast<size_t>(kColumns));
  EXPECT_EQ(cache.record_count, static_cast<size_t>(kRecords));
  for (int c = 1; c <= kColumns; ++c) {
    SCOPED_TRACE("column " + std::to_string(c));
    const bool numbers = c == 2 || c == 9;
    EXPECT_EQ(cache.fields[c - 1].name, names[c - 1]);
    // Columns without numbers are encoded while the cache is built, the rest on demand.
    EXPECT_EQ(cache.fields[c - 1].encoded, !numbers);
    const PivotCacheField& field = pivot::Encode(cache, static_cast<size_t>(c - 1));
    Expected e = Read(ws, c);
    ASSERT_EQ(field.items.size(), e.keys.size());
    ASSERT_EQ(field.codes.size(), e.codes.size());
    size_t wrong = 0;
    for (size_t r = 0; r < e.codes.size(); ++r) wrong += field.codes[r] != e.codes[r];
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(field.blank_code >= 0, e.keys.back() == "(blank)");
  }
  // A number is shown as its first cell shows it: the value of record r first shows in
  // record r (400 for the value of 0), a date where r is a multiple of three.
  const PivotCacheField& dates = cache.fields[8];
  EXPECT_TRUE(dates.contains_date);
  size_t wrong_formats = 0;
  for (const PivotCacheItem& item : dates.items) {
    int first = static_cast<int>(item.number) - 40000;
    if (first == 0) first = 400;
    const bool date = first % 3 == 0;
    wrong_formats += item.num_fmt != (date ? 14 : 0) || item.date != date;
  }
  EXPECT_EQ(dates.items.size(), 400u);
  EXPECT_EQ(wrong_formats, 0u);
  // Texts are captioned as first seen, whatever casing follows.
  const PivotCacheField& regions = cache.fields[0];
  EXPECT_EQ(cache.Text(regions.items[0]), "east 1");
  EXPECT_EQ(cache.Text(regions.items[1]), "East 2");
  EXPECT_EQ(cache.Text(regions.items[2]), "EAST 3");
}

}  // namespace
}  // namespace engine::pivot
