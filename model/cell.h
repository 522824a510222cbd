// One cell's content as the sheet stores it: a kind and an 8-byte payload.
#ifndef MODEL_CELL_H_
#define MODEL_CELL_H_

#include <cstdint>
#include <cstring>

namespace engine {

enum class CellKind : uint8_t { kEmpty, kNumber, kText, kBool, kError };

// Error values, by the codes the automation runtime gives them (xlErrNA = 2042 ...).
enum ErrorCode : int32_t {
  kErrNull = 2000,
  kErrDiv0 = 2007,
  kErrValue = 2015,
  kErrRef = 2023,
  kErrName = 2029,
  kErrNum = 2036,
  kErrNA = 2042,
};
const char* ErrorText(int32_t code);  // "#N/A", ...

struct Cell {
  CellKind kind = CellKind::kEmpty;
  uint16_t style = 0;  // index into the workbook's cell formats
  union {
    double number;
    uint32_t text;  // id in the workbook's StringPool
    bool boolean;
    int32_t error;
  };
  Cell() : number(0) {}
  static Cell Number(double v, uint16_t style = 0) {
    Cell c;
    c.kind = CellKind::kNumber;
    c.number = v;
    c.style = style;
    return c;
  }
  static Cell Text(uint32_t id, uint16_t style = 0) {
    Cell c;
    c.kind = CellKind::kText;
    c.text = id;
    c.style = style;
    return c;
  }
  static Cell Bool(bool v, uint16_t style = 0) {
    Cell c;
    c.kind = CellKind::kBool;
    c.boolean = v;
    c.style = style;
    return c;
  }
  static Cell Error(int32_t code, uint16_t style = 0) {
    Cell c;
    c.kind = CellKind::kError;
    c.error = code;
    c.style = style;
    return c;
  }
};

// The cell's 8-byte payload as a column stores it. Only the member in use is copied, so
// the payload of every kind is deterministic.
inline uint64_t PayloadBits(const Cell& cell) {
  uint64_t bits = 0;
  switch (cell.kind) {
    case CellKind::kNumber:
      std::memcpy(&bits, &cell.number, 8);
      break;
    case CellKind::kText:
      bits = cell.text;
      break;
    case CellKind::kBool:
      bits = cell.boolean ? 1 : 0;
      break;
    case CellKind::kError:
      bits = static_cast<uint32_t>(cell.error);
      break;
    case CellKind::kEmpty:
      break;
  }
  return bits;
}

// Sheet limits of the application.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
inline constexpr int kMaxCellText = 32767;

}  // namespace engine

#endif  // MODEL_CELL_H_
