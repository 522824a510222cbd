// The compressor behind the zip entries: a raw deflate stream (no zlib or gzip wrapper)
// fed in pieces, on libdeflate (raw_deflate.cc), and the CRC-32 of the uncompressed bytes,
// on libdeflate too (crc32.cc). Both platforms link the same libdeflate, built from one source, so
// the same input gives the same bytes on every run and every platform.
#ifndef XLSX_RAW_DEFLATE_H_
#define XLSX_RAW_DEFLATE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace xlsx {

class RawDeflate {
 public:
  // How the input given to one Compress call ends.
  enum class Flush {
    kNone,    // more of the stream follows
    kFull,    // byte-aligned, and no match reaches back past it: another stream's output
              // may follow, as the chunks of a part follow each other
    kFinish,  // the end of the stream: its last block
  };

  // libdeflate's levels the parts are written at. Fast, for most parts: on the sheets'
  // markup twice zlib level 2's speed, a tenth smaller. Compact (lazy matching), for the
  // sheet that holds a pivot table: its lines repeat the same few cells, which it writes
  // 16% smaller for 2.5 times the time. On the data sheet, the bulk of a report's
  // compression, it would cost 2.7 times the time for 15%; on the table's definition,
  // whose head with every item is one chunk on one thread, 9% for twice the time there.
  static constexpr int kFastLevel = 1;
  static constexpr int kCompactLevel = 5;

  // libdeflate compresses whole buffers: the input is compressed in pieces of this many
  // bytes, each its own sub-stream ended as a full flush ends. The cuts fall at fixed
  // offsets from the stream's start (or its last full flush), whatever sizes the calls
  // came in; input given in whole pieces is compressed where it lies, without a copy.
  // A piece's matches reach back only within it, which costs 0.1-0.15% against whole
  // chunks of a sheet; the pieces bound the memory a stream holds.
  static constexpr size_t kPieceBytes = 512 * 1024;

  // Throws std::bad_alloc when the compressor's memory cannot be had.
  explicit RawDeflate(int level = kFastLevel);
  ~RawDeflate();
  RawDeflate(const RawDeflate&) = delete;
  RawDeflate& operator=(const RawDeflate&) = delete;

  // Starts a new stream, keeping the memory.
  void Reset();
  // Compresses `size` bytes and appends what comes out to `out`. False only when the
  // library refuses the call, which a correct caller never sees.
  bool Compress(const void* data, size_t size, Flush flush, std::vector<unsigned char>& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The zip CRC-32 of `size` bytes, continuing `crc` (0 to start).
uint32_t Crc32(uint32_t crc, const void* data, size_t size);
// The CRC-32 of two byte runs one after the other, from their CRCs and the second's length.
uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t second_size);

}  // namespace xlsx

#endif  // XLSX_RAW_DEFLATE_H_
