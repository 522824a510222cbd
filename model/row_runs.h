// Values of a column's rows held as runs of equal values: a million rows of one kind, or
// of one format broken by a few dozen others, cost a few runs. The run holding a row is
// found in constant time through the run noted at the start of each block of rows.
#ifndef MODEL_ROW_RUNS_H_
#define MODEL_ROW_RUNS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class RowRuns {
 public:
  size_t size() const { return size_; }  // rows, indices 0 to size() - 1
  size_t runs() const { return starts_.size(); }
  uint16_t value(size_t r) const { return values_[r]; }
  size_t start(size_t r) const { return starts_[r]; }
  size_t end(size_t r) const { return r + 1 < starts_.size() ? starts_[r + 1] : size_; }
  // The run holding row i, i < size().
  size_t Find(size_t i) const {
    size_t r = blocks_[i >> kBlockBits];
    while (r + 1 < starts_.size() && starts_[r + 1] <= i) ++r;
    return r;
  }
  uint16_t Get(size_t i) const { return i < size_ ? values_[Find(i)] : 0; }
  // n more rows of value v.
  void Append(uint16_t v, size_t n);
  // Row i, i < size(), takes value v; neighbouring runs of one value are joined.
  void Set(size_t i, uint16_t v);

 private:
  static constexpr int kBlockBits = 6;  // 64 rows a block

  void Insert(size_t r, size_t start, uint16_t v);
  void Erase(size_t r);
  // Notes again the run at the start of each block from block `first`.
  void Reindex(size_t first);

  std::vector<uint32_t> starts_;  // first row of each run, increasing from 0
  std::vector<uint16_t> values_;
  std::vector<uint32_t> blocks_;  // the run holding the first row of each block
  size_t size_ = 0;
};

}  // namespace engine

#endif  // MODEL_ROW_RUNS_H_
