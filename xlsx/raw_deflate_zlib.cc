// RawDeflate on zlib.
#include <zlib.h>

#include <algorithm>
#include <new>

#include "xlsx/raw_deflate.h"

namespace xlsx {

namespace {

// Level 2: on the sheets' markup (every row and cell repeats its row number) it writes
// 5% less than level 1 for a tenth more time; level 3 saves 5% more for half again the
// time, level 5 a fifth less than level 1 for twice the time. Compression is most of a
// large report's CPU.
constexpr int kLevel = 2;

}  // namespace

struct RawDeflate::State {
  z_stream stream{};
};

RawDeflate::RawDeflate() : state_(new State) {
  // Negative window bits: raw deflate, no zlib header. It fails only for want of memory.
  if (deflateInit2(&state_->stream, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
}

RawDeflate::~RawDeflate() { deflateEnd(&state_->stream); }

void RawDeflate::Reset() { deflateReset(&state_->stream); }

bool RawDeflate::Compress(const void* data, size_t size, Flush flush,
                          std::vector<unsigned char>& out) {
  z_stream& s = state_->stream;
  s.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  s.avail_in = static_cast<uInt>(size);
  int mode = flush == Flush::kNone ? Z_NO_FLUSH : flush == Flush::kFull ? Z_FULL_FLUSH : Z_FINISH;
  for (;;) {
    // Room for markup deflated about fourfold, more in further rounds if it is not:
    // room for all of the input would grow each chunk's buffer to several times its
    // deflated size, and a window of chunks in flight holds that many buffers. How the
    // room is split changes no byte of the output.
    size_t room = std::max<size_t>(s.avail_in / 4 + 64, 16 * 1024);
    size_t used = out.size();
    out.resize(used + room);
    s.next_out = out.data() + used;
    s.avail_out = static_cast<uInt>(room);
    int rc = deflate(&s, mode);
    out.resize(out.size() - s.avail_out);
    if (mode == Z_FINISH ? rc == Z_STREAM_END : (s.avail_in == 0 && s.avail_out != 0)) {
      return true;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
  }
}

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  // zlib takes at most 4 GiB - 1 a call.
  const Bytef* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    uInt n = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    crc = static_cast<uint32_t>(crc32(crc, p, n));
    p += n;
    size -= n;
  }
  return crc;
}

}  // namespace xlsx
