// The pool ids that a workbook's or a sheet's cells hold, in increasing order, by their
// index in the shared strings. Most often they are every id of the pool, and then only
// their count is kept: four bytes a text fewer for each table that holds them.
#ifndef XLSX_TEXT_IDS_H_
#define XLSX_TEXT_IDS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xlsx {

class TextIds {
 public:
  // The ids 0 .. n - 1.
  static TextIds All(size_t n) {
    TextIds ids;
    ids.all_ = n;
    return ids;
  }
  // Adds an id after the last; only to ids not made by All.
  void push_back(uint32_t id) { list_.push_back(id); }
  size_t size() const { return all_ ? all_ : list_.size(); }
  uint32_t operator[](size_t index) const {
    return all_ ? static_cast<uint32_t>(index) : list_[index];
  }
  // Whether these ids are the first of `other`'s.
  bool Lead(const TextIds& other) const {
    if (size() > other.size()) return false;
    if (all_ && other.all_) return true;
    for (size_t i = 0; i < size(); ++i) {
      if ((*this)[i] != other[i]) return false;
    }
    return true;
  }
  std::vector<uint32_t> ToVector() const {
    std::vector<uint32_t> out(size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = (*this)[i];
    return out;
  }

 private:
  size_t all_ = 0;  // when not 0, the ids are 0 .. all_ - 1
  std::vector<uint32_t> list_;
};

}  // namespace xlsx

#endif  // XLSX_TEXT_IDS_H_
