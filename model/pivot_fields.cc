/*
 * Keeps a pivot cache column's items and codes in the smallest form that holds them. Items start
 * as text pool ids with an optional blank after them; the first one this form cannot hold exactly
 * makes MakeWhole rebuild them all as full records, which then serve every read and write. Codes
 * go into one of three arrays by item count, and width_ tells readers which.
 */
#include "model/pivot_fields.h"

#include <algorithm>
#include <bit>

namespace engine {

bool PivotCacheItems::PlainText(const PivotCacheItem& item) {
  PivotCacheItem rest = item;
  rest.kind = PivotCacheItem::Kind::kBlank;
  rest.text = 0;
  return item.kind == PivotCacheItem::Kind::kText && PlainBlank(rest);
}

bool PivotCacheItems::PlainBlank(const PivotCacheItem& item) {
  // Compares bits because -0.0 equals 0 as a number, yet would come back as +0.0 from the compact
  // form.
  return item.kind == PivotCacheItem::Kind::kBlank && std::bit_cast<uint64_t>(item.number) == 0 &&
         item.text == 0 && item.error == 0 && item.num_fmt == 0 && !item.boolean && !item.date;
}

void PivotCacheItems::MakeWhole() {
  std::vector<PivotCacheItem> items;
  items.reserve(std::max(size(), texts_.capacity()) + 1);
  for (const PivotCacheItem& item : *this) items.push_back(item);
  items_ = std::move(items);
  std::vector<uint32_t>().swap(texts_);
  blank_ = false;
  whole_ = true;
}

void PivotCacheItems::push_back(const PivotCacheItem& item) {
  if (!whole_ && !blank_ && PlainText(item)) return texts_.push_back(item.text);
  if (!whole_ && !blank_ && PlainBlank(item)) {
    blank_ = true;
    return;
  }
  // A text after the blank, or a second blank, also ends here, as blank_ can only describe one
  // last item.
  if (!whole_) MakeWhole();
  items_.push_back(item);
}

void PivotCacheItems::Set(size_t code, const PivotCacheItem& item) {
  if (!whole_ && code < texts_.size() && PlainText(item)) {
    texts_[code] = item.text;
    return;
  }
  if (!whole_ && code == texts_.size() && blank_ && PlainBlank(item)) return;
  if (!whole_) MakeWhole();
  items_[code] = item;
}

void CodeColumn::Assign(const std::vector<uint32_t>& codes, uint32_t item_count) {
  size_ = codes.size();
  narrow_.clear();
  mid_.clear();
  wide_.clear();
  // Codes run from 0 to item_count - 1, so 256 items still fit a byte.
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

void CodeColumn::Assign(std::vector<uint32_t>&& codes, uint32_t item_count) {
  if (item_count <= 0x10000) {
    Assign(codes, item_count);
    std::vector<uint32_t>().swap(codes);
    return;
  }
  size_ = codes.size();
  narrow_.clear();
  mid_.clear();
  width_ = 4;
  wide_ = std::move(codes);
}

}  // namespace engine
