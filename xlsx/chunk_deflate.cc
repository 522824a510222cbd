#include "xlsx/chunk_deflate.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <new>

#include "parallel/ordered_parallel.h"

namespace xlsx {

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Takes the largest of double the capacity, the bytes needed and 64 KiB: with 60000 bytes held in
// 65536, a request for 100000 gives 160000. Only committed bytes are copied, and pointers from an
// earlier Reserve become invalid.
void ByteBuffer::Grow(size_t n) {
  size_t capacity = std::max({capacity_ * 2, size_ + n, size_t{64 * 1024}});
  std::unique_ptr<char[]> data(new char[capacity]);
  if (size_) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void ByteBuffer::DropFront(size_t n) {
  if (n < size_) std::memmove(data_.get(), data_.get() + n, size_ - n);
  size_ -= std::min(n, size_);
}

void ByteBuffer::Append(std::string_view s) {
  char* p = Reserve(s.size());
  std::memcpy(p, s.data(), s.size());
  Commit(p + s.size());
}

ChunkStream::ChunkStream(int level) : deflate_(level) {}
ChunkStream::~ChunkStream() = default;

// Leaves deflate_seconds_ alone, as it adds up over all chunks of the worker.
void ChunkStream::Begin() {
  deflate_.Reset();
  xml_.clear();
  out_.clear();
  crc_ = 0;
  raw_ = 0;
  failed_ = false;
}

void ChunkStream::Deflate(bool end_chunk, bool last) {
  double start = Now();
  // Mid-chunk, whole pieces only, which the compressor takes without copying them; the
  // tail (less than a row) moves to the front of the buffer.
  const size_t n =
      end_chunk ? xml_.size() : xml_.size() / RawDeflate::kPieceBytes * RawDeflate::kPieceBytes;
  crc_ = Crc32(crc_, xml_.data(), n);
  raw_ += n;
  RawDeflate::Flush flush = !end_chunk ? RawDeflate::Flush::kNone
                            : last     ? RawDeflate::Flush::kFinish
                                       : RawDeflate::Flush::kFull;
  if (!deflate_.Compress(xml_.data(), n, flush, out_)) failed_ = true;
  xml_.DropFront(n);
  if (spill_ && !out_.empty()) {
    if (!(*spill_)(out_.data(), out_.size())) spill_ = nullptr;
    out_.clear();
  }
  deflate_seconds_ += Now() - start;
}

// Runs the generators on workers and hands finished chunks to the caller in order.
class ChunkDeflater {
 public:
  ChunkDeflater(int count, const ChunkGenerator& generate) : count_(count), generate_(generate) {}

  // Fills `stream` with chunk k, deflated; with `spill`, what is deflated goes to it as
  // it comes and the stream keeps only what it refused.
  void Produce(int k, ChunkStream& stream, const ChunkSpill* spill = nullptr) {
    stream.Begin();
    stream.spill_ = spill;
    generate_(k, stream);
    stream.Deflate(true, k == count_ - 1);
    stream.spill_ = nullptr;
  }

 private:
  int count_;
  const ChunkGenerator& generate_;
};

void DeflateChunkRange(int first, int end, int count, int threads, const ChunkGenerator& generate,
                       const ChunkTaker& take, WriteTimes* times, int level,
                       const ChunkSpill* spill_first) {
  if (end <= first) return;
  ChunkDeflater deflater(count, generate);
  threads = std::max(1, std::min(threads, end - first));
  // One stream a worker, kept from chunk to chunk; its buffers and the chunks' are reused.
  std::deque<ChunkStream> streams;
  for (int i = 0; i < threads; ++i) streams.emplace_back(level);
  parallel::RunOrdered<DeflatedChunk>(
      end - first, threads, 2 * threads + 1,
      [&](int worker, int i, DeflatedChunk& chunk) {
        ChunkStream& stream = streams[static_cast<size_t>(worker)];
        deflater.Produce(first + i, stream, i == 0 ? spill_first : nullptr);
        chunk.data.swap(stream.deflated());
        chunk.crc = stream.crc();
        chunk.raw = stream.raw_size();
        chunk.failed = stream.failed();
      },
      [&](int i, DeflatedChunk& chunk) { return take(first + i, chunk); });
  if (times) {
    for (const ChunkStream& stream : streams) times->deflate += stream.deflate_seconds();
  }
}

bool WriteChunk(const DeflatedChunk& chunk, ZipWriter& zip, uint32_t* crc, uint64_t* size,
                std::string* error) {
  if (chunk.failed) {
    *error = "cannot compress a package part";
    return false;
  }
  *crc = Crc32Combine(*crc, chunk.crc, chunk.raw);
  *size += chunk.raw;
  return zip.WriteData(chunk.data.data(), chunk.data.size(), error);
}

bool WriteChunkedEntry(const WriteContext& context, const std::string& name, int count,
                       const ChunkGenerator& generate, uint64_t size_bound, int level) {
  if (!context.zip.BeginEntry(name, context.error, size_bound)) return false;
  uint32_t crc = 0;
  uint64_t size = 0;
  bool ok = true;
  // Chunk 0 goes into the entry as it is deflated: the entry's first bytes, and the
  // calling thread touches the zip again only once it has taken it.
  bool spilled = true;
  const ChunkSpill spill = [&](const unsigned char* data, size_t n) {
    return spilled = context.zip.WriteData(data, n, context.error);
  };
  DeflateChunkRange(
      0, count, count, context.threads, generate,
      [&](int, DeflatedChunk& chunk) {
        return ok = spilled && WriteChunk(chunk, context.zip, &crc, &size, context.error);
      },
      context.times, level, &spill);
  return ok && context.zip.EndEntry(crc, size, context.error);
}

}  // namespace xlsx
