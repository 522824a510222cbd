#include "engine/pivot/pivot_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "automation/value.h"
#include "engine/progress.h"

namespace engine::pivot {

void CodeColumn::Assign(const std::vector<uint32_t>& codes, uint32_t item_count) {
  size_ = codes.size();
  narrow_.clear();
  mid_.clear();
  wide_.clear();
  if (item_count <= 0x100) {
    width_ = 1;
    narrow_.assign(codes.begin(), codes.end());
  } else if (item_count <= 0x10000) {
    width_ = 2;
    mid_.assign(codes.begin(), codes.end());
  } else {
    width_ = 4;
    wide_ = codes;
  }
}

std::string FoldCase(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // UTF-8 of U+00C0..U+00DE (Latin-1 capitals, the multiplication sign excepted).
      unsigned char d = static_cast<unsigned char>(out[i + 1]);
      if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
      ++i;
    }
  }
  return out;
}

std::string ItemCaption(const CacheItem& item, const StyleTable& styles) {
  switch (item.kind) {
    case ItemKind::kText:
      return item.text;
    case ItemKind::kNumber:
      if (styles.IsDateFormat(item.num_fmt)) return automation::Value::Date(item.number).AsString();
      return automation::FormatDouble(item.number);
    case ItemKind::kBool:
      return item.boolean ? "TRUE" : "FALSE";
    case ItemKind::kError:
      return ErrorText(item.error);
    case ItemKind::kBlank:
      break;
  }
  return "(blank)";
}

namespace {

constexpr uint32_t kUnset = 0xFFFFFFFFu;

// Open addressing from the bits of a number to its item code: a million distinct
// numbers cost one probe each, without a node allocation per entry.
class NumberCodes {
 public:
  NumberCodes() : keys_(1024), codes_(1024, kUnset) {}
  // The code stored for `bits`, or kUnset after reserving its slot for `fresh`.
  uint32_t FindOrAdd(uint64_t bits, uint32_t fresh) {
    if ((count_ + 1) * 2 > keys_.size()) Grow();
    size_t mask = keys_.size() - 1;
    for (size_t i = Hash(bits) & mask;; i = (i + 1) & mask) {
      if (codes_[i] == kUnset) {
        keys_[i] = bits;
        codes_[i] = fresh;
        ++count_;
        return kUnset;
      }
      if (keys_[i] == bits) return codes_[i];
    }
  }

 private:
  static size_t Hash(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<size_t>(x);
  }
  void Grow() {
    std::vector<uint64_t> keys(keys_.size() * 2);
    std::vector<uint32_t> codes(keys_.size() * 2, kUnset);
    size_t mask = keys.size() - 1;
    for (size_t j = 0; j < keys_.size(); ++j) {
      if (codes_[j] == kUnset) continue;
      size_t i = Hash(keys_[j]) & mask;
      while (codes[i] != kUnset) i = (i + 1) & mask;
      keys[i] = keys_[j];
      codes[i] = codes_[j];
    }
    keys_ = std::move(keys);
    codes_ = std::move(codes);
  }
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> codes_;
  size_t count_ = 0;
};

void EncodeColumn(const Workbook& book, const Worksheet& sheet, int col, int first_row,
                  size_t records, bool blank_tail, CacheField* field) {
  const StyleTable& styles = book.styles();
  const StringPool& pool = sheet.strings();
  std::vector<uint32_t> codes(records);
  std::vector<uint32_t> text_codes;  // by pool id
  std::unordered_map<std::string, uint32_t> folded_codes;
  NumberCodes number_codes;
  uint32_t bool_codes[2] = {kUnset, kUnset};
  std::unordered_map<int32_t, uint32_t> error_codes;
  bool blank = blank_tail, all_integral = true;
  double lo = 0, hi = 0;
  auto add = [&](CacheItem item) {
    field->items.push_back(std::move(item));
    return static_cast<uint32_t>(field->items.size() - 1);
  };

  const Column* column = sheet.column(col);
  for (size_t r = 0; r < records; ++r) {
    Cell cell = column ? column->Get(first_row + static_cast<int>(r)) : Cell{};
    uint32_t code = kUnset;
    switch (cell.kind) {
      case CellKind::kText: {
        if (cell.text >= text_codes.size()) text_codes.resize(pool.size(), kUnset);
        code = text_codes[cell.text];
        if (code != kUnset) break;
        std::string_view text = pool.Get(cell.text);
        if (text.empty()) break;  // an empty text shows as an empty cell
        auto [it, fresh] = folded_codes.emplace(FoldCase(text), 0);
        if (fresh) {
          CacheItem item;
          item.kind = ItemKind::kText;
          item.text = std::string(text);
          it->second = add(std::move(item));
        }
        code = text_codes[cell.text] = it->second;
        field->contains_string = true;
        break;
      }
      case CellKind::kNumber: {
        double v = cell.number == 0 ? 0.0 : cell.number;  // -0 and 0 are one item
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        code = number_codes.FindOrAdd(bits, static_cast<uint32_t>(field->items.size()));
        if (code != kUnset) break;
        CacheItem item;
        item.kind = ItemKind::kNumber;
        item.number = v;
        item.num_fmt = styles.format(cell.style).num_fmt;
        code = add(std::move(item));
        if (!field->contains_number) {
          lo = hi = v;
          field->contains_number = true;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (v != std::floor(v)) all_integral = false;
        break;
      }
      case CellKind::kBool: {
        uint32_t& slot = bool_codes[cell.boolean ? 1 : 0];
        if (slot == kUnset) {
          CacheItem item;
          item.kind = ItemKind::kBool;
          item.boolean = cell.boolean;
          slot = add(std::move(item));
        }
        code = slot;
        field->contains_bool = true;
        break;
      }
      case CellKind::kError: {
        auto [it, fresh] = error_codes.emplace(cell.error, 0);
        if (fresh) {
          CacheItem item;
          item.kind = ItemKind::kError;
          item.error = cell.error;
          it->second = add(std::move(item));
        }
        code = it->second;
        field->contains_error = true;
        break;
      }
      case CellKind::kEmpty:
        break;
    }
    if (code == kUnset) blank = true;
    codes[r] = code;
  }
  if (blank) {
    // The blank item comes last, whatever row first shows it.
    field->blank_code = static_cast<int>(add(CacheItem{}));
    for (uint32_t& c : codes) {
      if (c == kUnset) c = static_cast<uint32_t>(field->blank_code);
    }
  }
  field->contains_blank = blank;
  field->contains_integer = field->contains_number && all_integral;
  field->min_value = lo;
  field->max_value = hi;
  field->codes.Assign(codes, static_cast<uint32_t>(field->items.size()));
}

}  // namespace

void BuildCache(const Workbook& book, const Worksheet& sheet, const Area& area,
                std::vector<std::string> names, PivotCache* cache) {
  Phase phase("pivot cache");
  int used_last = std::min(area.last_row, std::max(sheet.max_row(), area.first_row));
  cache->record_count = static_cast<size_t>(used_last - area.first_row);
  cache->tail_count = area.last_row - used_last;
  cache->fields.clear();
  cache->fields.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    CacheField& f = cache->fields[i];
    f.name = std::move(names[i]);
    EncodeColumn(book, sheet, area.first_col + static_cast<int>(i), area.first_row + 1,
                 cache->record_count, cache->tail_count > 0, &f);
  }
}

}  // namespace engine::pivot
