/*
 * Stores a column's values as runs in which neighbours always differ, while rows are appended or
 * changed singly. A run's end is the next run's start, so moving one start resizes two runs. The
 * notes in blocks_ hold run numbers, so Set must renew them from the changed block on whenever it
 * inserts or erases a run.
 */
#include "model/row_runs.h"

#include <algorithm>

namespace engine {

void RowRuns::Append(uint16_t v, size_t n) {
  if (n == 0) return;
  if (starts_.empty() || values_.back() != v) {
    starts_.push_back(static_cast<uint32_t>(size_));
    values_.push_back(v);
  }
  size_ += n;
  // A block is noted once its first row exists, and that row lies in the last run: growing from 60
  // to 70 rows adds the note for row 64.
  const uint32_t last = static_cast<uint32_t>(starts_.size() - 1);
  while ((blocks_.size() << kBlockBits) < size_) blocks_.push_back(last);
}

void RowRuns::Set(size_t i, uint16_t v) {
  const size_t r = Find(i);
  if (values_[r] == v) return;
  const size_t s = start(r), e = end(r);
  const bool joins_before = r > 0 && values_[r - 1] == v;
  const bool joins_after = r + 1 < starts_.size() && values_[r + 1] == v;
  // The row that changes run lies at a block's start: that block's note moves.
  auto moved = [&](size_t row, size_t run) {
    if ((row & ((size_t{1} << kBlockBits) - 1)) == 0) {
      blocks_[row >> kBlockBits] = static_cast<uint32_t>(run);
    }
  };
  if (s + 1 == e) {  // a run of one row
    if (joins_before && joins_after) {
      // The later run goes first, so that r still names the right one. The run before then reaches
      // over all three.
      Erase(r + 1);
      Erase(r);
    } else if (joins_before) {
      Erase(r);
    } else if (joins_after) {
      starts_[r + 1] = static_cast<uint32_t>(i);
      Erase(r);
    } else {
      values_[r] = v;
      return;
    }
    Reindex(s >> kBlockBits);
  } else if (i == s && joins_before) {
    // The number of runs stays the same, so at most the note for this one row changes.
    starts_[r] = static_cast<uint32_t>(i + 1);
    moved(i, r - 1);
  } else if (i + 1 == e && joins_after) {
    starts_[r + 1] = static_cast<uint32_t>(i);
    moved(i, r + 1);
  } else if (i == s) {
    Insert(r, i, v);
    starts_[r + 1] = static_cast<uint32_t>(i + 1);
    Reindex(s >> kBlockBits);
  } else if (i + 1 == e) {
    Insert(r + 1, i, v);
    Reindex(s >> kBlockBits);
  } else {
    // Splits the run in three: setting row 4 of a run over rows 0 to 9 leaves starts 0, 4 and 5.
    Insert(r + 1, i, v);
    Insert(r + 2, i + 1, values_[r]);
    Reindex(s >> kBlockBits);
  }
}

void RowRuns::Insert(size_t r, size_t start, uint16_t v) {
  starts_.insert(starts_.begin() + static_cast<ptrdiff_t>(r), static_cast<uint32_t>(start));
  values_.insert(values_.begin() + static_cast<ptrdiff_t>(r), v);
}

void RowRuns::Erase(size_t r) {
  starts_.erase(starts_.begin() + static_cast<ptrdiff_t>(r));
  values_.erase(values_.begin() + static_cast<ptrdiff_t>(r));
}

void RowRuns::Reindex(size_t first) {
  if (first >= blocks_.size()) return;
  const uint32_t row = static_cast<uint32_t>(first << kBlockBits);
  // The last run starting at or before the row; the first run starts at 0, so there is always one.
  size_t r =
      static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), row) - starts_.begin()) -
      1;
  for (size_t b = first; b < blocks_.size(); ++b) {
    const size_t at = b << kBlockBits;
    while (r + 1 < starts_.size() && starts_[r + 1] <= at) ++r;
    blocks_[b] = static_cast<uint32_t>(r);
  }
}

}  // namespace engine
