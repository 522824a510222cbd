#include "engine/pivot/item_order.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/pivot/item_text.h"

namespace engine::pivot {

namespace {

// The built-in lists that order texts by the calendar, in the order they are tried.
struct CalendarList {
  int group;  // weekdays 0, months 1
  std::vector<const char*> names;
};
const std::vector<CalendarList>& CalendarLists() {
  static const std::vector<CalendarList> lists = {
      {0, {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}},
      {0, {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"}},
      {1, {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"}},
      {1,
       {"january", "february", "march", "april", "may", "june", "july", "august", "september",
        "october", "november", "december"}},
  };
  return lists;
}

// Where a text stands on the calendar lists: group (weekdays 0, months 1), position,
// and form (the short form ahead of the long one: "May" is both); -1 for other texts.
int CalendarRank(std::string_view text) {
  // Folding keeps the length of "sun" to "september" within 3 to 27 bytes.
  if (text.size() < 3 || text.size() > 27) return -1;
  std::string folded = FoldCase(text);
  int form = 0;
  for (const CalendarList& list : CalendarLists()) {
    for (size_t p = 0; p < list.names.size(); ++p) {
      if (folded == list.names[p]) return (list.group * 16 + static_cast<int>(p)) * 2 + form % 2;
    }
    ++form;
  }
  return -1;
}

// A text item by its collation key; the key's first bytes are held here, so that most
// comparisons touch nothing else.
struct TextEntry {
  uint64_t head;  // the key's first 8 bytes, big-endian, zero-padded
  uint32_t code;
  uint32_t size;
  size_t offset;  // of the key in the field's key buffer
};

struct NumberEntry {
  double value;
  uint32_t code;
};

}  // namespace

std::vector<uint32_t> SortedItems(const CacheField& field, bool ascending) {
  // Each kind is sorted on its own and the kinds joined in their order: numbers, texts on
  // the calendar lists, other texts, FALSE, TRUE, errors. A text's key is made once.
  std::vector<NumberEntry> numbers, calendar, errors;
  std::vector<TextEntry> texts;
  uint32_t bools[2] = {UINT32_MAX, UINT32_MAX};
  std::string keys;
  for (uint32_t c = 0; c < field.items.size(); ++c) {
    const CacheItem& item = field.items[c];
    switch (item.kind) {
      case ItemKind::kNumber:
        numbers.push_back({item.number, c});
        break;
      case ItemKind::kText: {
        if (int rank = CalendarRank(item.text); rank >= 0) {
          calendar.push_back({static_cast<double>(rank), c});
          break;
        }
        TextEntry e{0, c, 0, keys.size()};
        AppendSortKey(item.text, &keys);
        e.size = static_cast<uint32_t>(keys.size() - e.offset);
        for (uint32_t i = 0; i < 8; ++i) {
          e.head = e.head << 8 | (i < e.size ? static_cast<uint8_t>(keys[e.offset + i]) : 0);
        }
        texts.push_back(e);
        break;
      }
      case ItemKind::kBool:
        bools[item.boolean ? 1 : 0] = c;
        break;
      case ItemKind::kError:
        errors.push_back({static_cast<double>(item.error), c});
        break;
      case ItemKind::kBlank:
        break;
    }
  }
  auto by_value = [](const NumberEntry& a, const NumberEntry& b) {
    return a.value != b.value ? a.value < b.value : a.code < b.code;
  };
  std::sort(numbers.begin(), numbers.end(), by_value);
  std::sort(calendar.begin(), calendar.end(), by_value);
  std::sort(errors.begin(), errors.end(), by_value);
  std::sort(texts.begin(), texts.end(), [&](const TextEntry& a, const TextEntry& b) {
    if (a.head != b.head) return a.head < b.head;
    uint32_t n = std::min(a.size, b.size);
    int c = n > 8 ? std::memcmp(keys.data() + a.offset + 8, keys.data() + b.offset + 8, n - 8) : 0;
    if (c == 0 && a.size != b.size) c = a.size < b.size ? -1 : 1;
    // Texts the collation cannot tell apart ("ﬁ" and "fi"): by their bytes.
    if (c == 0) c = field.items[a.code].text.compare(field.items[b.code].text);
    return c != 0 ? c < 0 : a.code < b.code;
  });

  std::vector<uint32_t> order;
  order.reserve(field.items.size());
  for (const NumberEntry& e : numbers) order.push_back(e.code);
  for (const NumberEntry& e : calendar) order.push_back(e.code);
  for (const TextEntry& e : texts) order.push_back(e.code);
  for (uint32_t code : bools) {
    if (code != UINT32_MAX) order.push_back(code);
  }
  for (const NumberEntry& e : errors) order.push_back(e.code);
  if (!ascending) std::reverse(order.begin(), order.end());
  if (field.blank_code >= 0) order.push_back(static_cast<uint32_t>(field.blank_code));
  return order;
}

}  // namespace engine::pivot
