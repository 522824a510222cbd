#include "engine/import/chunk_sink.h"

#include <cstring>

#include "engine/import/general_format.h"

namespace engine {

void ChunkSink::Set(int row, int col, std::string_view text) {
  GeneralValue v = ConvertGeneral(text);
  Entry e{static_cast<uint32_t>(row), static_cast<uint16_t>(col), CellKind::kText, 0, 0};
  switch (v.kind) {
    case GeneralValue::Kind::kText:
      e.bits = strings_.Intern(text);
      break;
    case GeneralValue::Kind::kNumber:
      e.kind = CellKind::kNumber;
      e.format = static_cast<uint8_t>(v.format);
      std::memcpy(&e.bits, &v.number, sizeof e.bits);
      break;
    case GeneralValue::Kind::kBool:
      e.kind = CellKind::kBool;
      e.bits = v.boolean ? 1 : 0;
      break;
    case GeneralValue::Kind::kError:
      e.kind = CellKind::kError;
      e.bits = static_cast<uint32_t>(v.error);
      break;
  }
  cells_.push_back(e);
}

void ChunkSink::HashTexts() {
  hashes_.resize(strings_.size());
  for (uint32_t i = 0; i < hashes_.size(); ++i) hashes_[i] = StringPool::Hash(strings_.Get(i));
}

}  // namespace engine
