#include "model/pivot_fields.h"

namespace engine {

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

}  // namespace engine
