// Deflates a large part in chunks on a few threads. The part's XML is cut into chunks
// whose boundaries depend only on the content (the caller's chunk numbering), each chunk
// is generated and deflated by a worker ending with a full flush (the last with finish),
// so the chunks concatenate into one raw deflate stream; their CRCs are combined. Chunks
// reach the zip entry in order, with a bounded window of them in flight, so neither the
// whole XML nor the whole compressed part is held in memory. The bytes do not depend on
// the thread count.
#ifndef XLSX_CHUNK_DEFLATE_H_
#define XLSX_CHUNK_DEFLATE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parallel/usable_cpus.h"
#include "xlsx/raw_deflate.h"
#include "xlsx/writer.h"
#include "xlsx/zip_writer.h"

namespace xlsx {

// A growable byte buffer written through raw pointers: Reserve room, write, Commit.
class ByteBuffer {
 public:
  // A pointer with room for `n` more bytes after the current end.
  char* Reserve(size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_.get() + size_;
  }
  void Commit(char* end) { size_ = static_cast<size_t>(end - data_.get()); }
  void Append(std::string_view s);
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  void clear() { size_ = 0; }
  // Removes the first `n` bytes (at most size()), moving the rest to the front.
  void DropFront(size_t n);

 private:
  void Grow(size_t n);
  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

// Takes deflated bytes of a chunk as they come, on the thread that makes the chunk;
// false when it cannot (it is then handed no more).
using ChunkSpill = std::function<bool(const unsigned char* data, size_t size)>;

// What a chunk generator writes into: XML bytes, deflated piecewise as they pile up.
class ChunkStream {
 public:
  explicit ChunkStream(int level = RawDeflate::kFastLevel);
  ~ChunkStream();
  ChunkStream(const ChunkStream&) = delete;
  ChunkStream& operator=(const ChunkStream&) = delete;

  ByteBuffer& xml() { return xml_; }
  // Call at row ends: deflates the XML gathered once it holds a whole piece of the
  // compressor's, so memory stays bounded and the piece is compressed where it was
  // written; the rest waits for the next.
  void Checkpoint() {
    if (xml_.size() >= RawDeflate::kPieceBytes) Deflate(false, false);
  }

  // The finished chunk: deflated bytes, CRC-32 and length of its XML.
  std::vector<unsigned char>& deflated() { return out_; }
  uint32_t crc() const { return crc_; }
  uint64_t raw_size() const { return raw_; }
  // Seconds spent in deflate since this stream was made.
  double deflate_seconds() const { return deflate_seconds_; }
  // Whether the compressor refused a call for the current chunk (never expected).
  bool failed() const { return failed_; }

 private:
  friend class ChunkDeflater;
  void Begin();
  void Deflate(bool end_chunk, bool last);

  RawDeflate deflate_;
  const ChunkSpill* spill_ = nullptr;  // takes the deflated bytes as they come, while set
  ByteBuffer xml_;
  std::vector<unsigned char> out_;
  uint32_t crc_ = 0;
  uint64_t raw_ = 0;
  double deflate_seconds_ = 0;
  bool failed_ = false;
};

// Writes chunk `k` of a part (k = 0 .. count-1).
using ChunkGenerator = std::function<void(int k, ChunkStream& out)>;

// A deflated chunk held in memory: its bytes, and the CRC-32 and length of its XML.
struct DeflatedChunk {
  std::vector<unsigned char> data;
  uint32_t crc = 0;
  uint64_t raw = 0;
  bool failed = false;  // the compressor refused it (never expected)
};

// Receives chunk k on the calling thread, in order; may take the chunk's bytes (swap
// them out). Returns false to stop: no later chunk is received.
using ChunkTaker = std::function<bool(int k, DeflatedChunk& chunk)>;

// Deflates chunks [first, end) of a part of `count` chunks on up to `threads` workers,
// as WriteChunkedEntry does, handing each to `take`. Adds the workers' deflate time to
// `times` when it is set. With `spill_first`, chunk `first` hands its deflated bytes to
// it as they come, on the thread that makes the chunk, and `take` then gets only the
// rest: a first chunk that holds most of a part (the pivot table's head, with every
// item) is never held whole. Nothing else may use what the spill writes to until chunk
// `first` is taken, which happens only once it is made.
void DeflateChunkRange(int first, int end, int count, int threads, const ChunkGenerator& generate,
                       const ChunkTaker& take, WriteTimes* times = nullptr,
                       int level = RawDeflate::kFastLevel, const ChunkSpill* spill_first = nullptr);

// Appends a deflated chunk to the open streamed entry of `zip` and folds its CRC and
// length into `crc` and `size` (0 and 0 before the first chunk); a failed chunk fails.
bool WriteChunk(const DeflatedChunk& chunk, ZipWriter& zip, uint32_t* crc, uint64_t* size,
                std::string* error);

// What the streamed parts of one package are written with: the zip they go into, the
// compression threads, where a failure's message goes, and the timings the workers' deflate
// time adds to (null: none kept).
struct WriteContext {
  ZipWriter& zip;
  int threads;
  std::string* error;
  WriteTimes* times = nullptr;
};

// Writes the part `name` as a streamed entry of the context's zip: chunks 0..count-1
// (count >= 1) deflated at libdeflate's `level` on the context's threads. `size_bound`: at
// least the part's uncompressed size, 0 when unknown (ZipWriter::BeginEntry).
bool WriteChunkedEntry(const WriteContext& context, const std::string& name, int count,
                       const ChunkGenerator& generate, uint64_t size_bound = 0,
                       int level = RawDeflate::kFastLevel);

// Compression threads: `requested` when above 0, else one a usable core, up to 32
// (compression is most of a large report's CPU: on 15 cores 14 threads wrote a
// million-line report in 0.42 s where 8 took 0.49 s).
inline int CompressionThreads(int requested) {
  if (requested > 0) return requested;
  int cpus = parallel::UsableCpus();
  return cpus < 1 ? 1 : cpus > 32 ? 32 : cpus;
}

}  // namespace xlsx

#endif  // XLSX_CHUNK_DEFLATE_H_
