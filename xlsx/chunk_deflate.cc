#include "xlsx/chunk_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "parallel/ordered_parallel.h"

namespace xlsx {

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void ByteBuffer::Grow(size_t n) {
  size_t capacity = std::max({capacity_ * 2, size_ + n, size_t{64 * 1024}});
  std::unique_ptr<char[]> data(new char[capacity]);
  if (size_) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void ByteBuffer::Append(std::string_view s) {
  char* p = Reserve(s.size());
  std::memcpy(p, s.data(), s.size());
  Commit(p + s.size());
}

struct ChunkStream::ZState {
  z_stream s{};
};

ChunkStream::ChunkStream() : z_(new ZState) {
  // Raw deflate (no zlib header): the zip entry holds the bare stream. Level 5: every row
  // and cell repeats its row number, which matches the fast levels leave a quarter larger;
  // lazy matching wins that back for a fraction of the time (the chunks run in parallel).
  // It fails only for want of memory.
  if (deflateInit2(&z_->s, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
}

ChunkStream::~ChunkStream() { deflateEnd(&z_->s); }

void ChunkStream::Begin() {
  deflateReset(&z_->s);
  xml_.clear();
  out_.clear();
  crc_ = 0;
  raw_ = 0;
}

void ChunkStream::Deflate(bool end_chunk, bool last) {
  z_stream& s = z_->s;
  double start = Now();
  crc_ = static_cast<uint32_t>(
      crc32(crc_, reinterpret_cast<const Bytef*>(xml_.data()), static_cast<uInt>(xml_.size())));
  raw_ += xml_.size();
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml_.data()));
  s.avail_in = static_cast<uInt>(xml_.size());
  int flush = !end_chunk ? Z_NO_FLUSH : last ? Z_FINISH : Z_FULL_FLUSH;
  for (;;) {
    size_t room = std::max<size_t>(s.avail_in + s.avail_in / 8 + 64, 64 * 1024);
    size_t used = out_.size();
    out_.resize(used + room);
    s.next_out = out_.data() + used;
    s.avail_out = static_cast<uInt>(room);
    int rc = deflate(&s, flush);
    out_.resize(out_.size() - s.avail_out);
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (s.avail_in == 0 && s.avail_out != 0)) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  xml_.clear();
  deflate_seconds_ += Now() - start;
}

// Runs the generators on workers and hands finished chunks to the caller in order.
class ChunkDeflater {
 public:
  ChunkDeflater(int count, const ChunkGenerator& generate) : count_(count), generate_(generate) {}

  // Fills `stream` with chunk k, deflated.
  void Produce(int k, ChunkStream& stream) {
    stream.Begin();
    generate_(k, stream);
    stream.Deflate(true, k == count_ - 1);
  }

 private:
  int count_;
  const ChunkGenerator& generate_;
};

namespace {

// A deflated chunk on its way to the zip entry.
struct Finished {
  std::vector<unsigned char> data;
  uint32_t crc = 0;
  uint64_t raw = 0;
};

}  // namespace

bool DeflateChunks(int count, int threads, const ChunkGenerator& generate, ZipWriter& zip,
                   uint32_t* crc, uint64_t* size, std::string* error, WriteTimes* times) {
  ChunkDeflater deflater(count, generate);
  *crc = 0;
  *size = 0;
  threads = std::max(1, std::min(threads, count));
  // One stream a worker, kept from chunk to chunk; its buffers and the chunks' are reused.
  std::vector<ChunkStream> streams(static_cast<size_t>(threads));
  bool ok = true;
  parallel::RunOrdered<Finished>(
      count, threads, 2 * threads + 1,
      [&](int worker, int k, Finished& chunk) {
        ChunkStream& stream = streams[static_cast<size_t>(worker)];
        deflater.Produce(k, stream);
        chunk.data.swap(stream.deflated());
        chunk.crc = stream.crc();
        chunk.raw = stream.raw_size();
      },
      [&](int, Finished& chunk) {
        *crc =
            static_cast<uint32_t>(crc32_combine(*crc, chunk.crc, static_cast<z_off_t>(chunk.raw)));
        *size += chunk.raw;
        ok = zip.WriteData(chunk.data.data(), chunk.data.size(), error);
        return ok;
      });
  if (times) {
    for (const ChunkStream& stream : streams) times->deflate += stream.deflate_seconds();
  }
  return ok;
}

}  // namespace xlsx
