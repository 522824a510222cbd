// Unsigned integers held in a fixed number of bytes each (1, 2, 3, 4 or 8), the fewest
// the values need: a column of a million pool ids below 2^24 costs 3 MB, not 8. Each
// value is read with one unaligned 8-byte load and a mask, so the array keeps 8 zero
// bytes past its last value.
#ifndef MODEL_PACKED_INTS_H_
#define MODEL_PACKED_INTS_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace engine {

static_assert(std::endian::native == std::endian::little, "values are stored low byte first");

class PackedInts {
 public:
  // The fewest bytes that hold `v`: 1, 2, 3, 4 or 8.
  static int WidthOf(uint64_t v) {
    return v < 0x100 ? 1 : v < 0x10000 ? 2 : v < 0x1000000 ? 3 : v <= 0xFFFFFFFF ? 4 : 8;
  }
  static uint64_t MaskOf(int width) {
    return width == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
  }

  explicit PackedInts(int width = 1) : width_(width), mask_(MaskOf(width)) {}

  int width() const { return width_; }
  size_t size() const { return size_; }
  uint64_t operator[](size_t i) const { return view()[i]; }
  // The values as a reader of many holds them: what it writes meanwhile cannot change
  // them.
  struct View {
    const uint8_t* bytes;
    size_t width;
    uint64_t mask;
    uint64_t operator[](size_t i) const {
      uint64_t v;
      std::memcpy(&v, bytes + i * width, 8);
      return v & mask;
    }
  };
  View view() const { return View{bytes_.data(), static_cast<size_t>(width_), mask_}; }
  // `v` fits the width.
  void Set(size_t i, uint64_t v) { std::memcpy(bytes_.data() + i * width_, &v, width_); }
  void Push(uint64_t v) {
    Grow(1);
    std::memcpy(bytes_.data() + (size_ - 1) * width_, &v, 8);  // its high bytes are zero
  }
  // Appends value(k) for k from 0 to n - 1, each fitting the width.
  template <class F>
  void AppendEach(size_t n, F&& value) {
    const size_t first = Grow(n), width = static_cast<size_t>(width_);
    uint8_t* at = bytes_.data() + first * width;
    for (size_t k = 0; k < n; ++k, at += width) {
      const uint64_t v = value(k);
      std::memcpy(at, &v, 8);  // its high bytes are zero, in the next value's place or the slack
    }
  }
  // Makes room for n more values (zero) and returns the index of the first.
  size_t Grow(size_t n) {
    const size_t first = size_;
    size_ += n;
    bytes_.resize(size_ * width_ + kSlack);
    return first;
  }
  void Reserve(size_t n) { bytes_.reserve(n * width_ + kSlack); }
  size_t capacity() const {
    return bytes_.capacity() < kSlack ? 0 : (bytes_.capacity() - kSlack) / width_;
  }
  // The same values in `width` bytes each, through recode(index, value), in room for
  // `rows` values.
  template <class F>
  void Widen(int width, size_t rows, F&& recode) {
    PackedInts wider(width);
    wider.Reserve(rows > size_ ? rows : size_);
    wider.Grow(size_);
    for (size_t i = 0; i < size_; ++i) wider.Set(i, recode(i, (*this)[i]));
    *this = std::move(wider);
  }

 private:
  static constexpr size_t kSlack = 8;

  int width_;
  uint64_t mask_;
  size_t size_ = 0;
  std::vector<uint8_t> bytes_;  // size_ * width_ + kSlack once anything is held
};

}  // namespace engine

#endif  // MODEL_PACKED_INTS_H_
