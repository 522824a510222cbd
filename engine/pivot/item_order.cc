#include "engine/pivot/item_order.h"

#include <algorithm>
#include <string>
#include <tuple>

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

// Sort key of one item: class, then calendar group and position, then value or text.
struct Rank {
  int cls;  // 0 number, 1 calendar text, 2 other text, 3 FALSE, 4 TRUE, 5 error
  int group = 0, position = 0, form = 0;
  double number = 0;
  std::string folded;
  bool operator<(const Rank& o) const {
    return std::tie(cls, group, position, number, form, folded) <
           std::tie(o.cls, o.group, o.position, o.number, o.form, o.folded);
  }
};

Rank RankOf(const CacheItem& item) {
  Rank r;
  switch (item.kind) {
    case ItemKind::kNumber:
      r.cls = 0;
      r.number = item.number;
      break;
    case ItemKind::kText: {
      r.cls = 2;
      r.folded = FoldCase(item.text);
      int form = 0;
      for (const CalendarList& list : CalendarLists()) {
        for (size_t p = 0; p < list.names.size(); ++p) {
          if (r.folded == list.names[p]) {
            r.cls = 1;
            r.group = list.group;
            r.position = static_cast<int>(p);
            r.form = form % 2;  // the short form ahead of the long one ("May" is both)
            return r;
          }
        }
        ++form;
      }
      break;
    }
    case ItemKind::kBool:
      r.cls = item.boolean ? 4 : 3;
      break;
    case ItemKind::kError:
      r.cls = 5;
      r.number = item.error;
      break;
    case ItemKind::kBlank:
      r.cls = 6;
      break;
  }
  return r;
}

}  // namespace

std::vector<uint32_t> SortedItems(const CacheField& field, bool ascending) {
  // Codes are sorted, not the keys: a key holds a folded text, costly to move.
  std::vector<Rank> ranks;
  std::vector<uint32_t> order;
  ranks.reserve(field.items.size());
  order.reserve(field.items.size());
  for (uint32_t c = 0; c < field.items.size(); ++c) {
    ranks.push_back(RankOf(field.items[c]));
    if (static_cast<int>(c) != field.blank_code) order.push_back(c);
  }
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return ascending ? ranks[a] < ranks[b] : ranks[b] < ranks[a];
  });
  if (field.blank_code >= 0) order.push_back(static_cast<uint32_t>(field.blank_code));
  return order;
}

}  // namespace engine::pivot
