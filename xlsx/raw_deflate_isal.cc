// RawDeflate on ISA-L's igzip: a few times faster than zlib at the sizes of its fast
// levels, and streamed with full flushes as the chunked parts need.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>

#include "xlsx/raw_deflate.h"

namespace xlsx {

namespace {

// igzip's level, of 0 to 3. On the sheets' markup level 1 writes a little less than
// zlib's level 1 in a third of its time; level 2 saves nearly nothing over it, and level
// 3 saves 4-10% for two and a half times the time. zlib's level 5 wrote a fifth less,
// for six times the time.
constexpr uint32_t kLevel = 1;
constexpr uint32_t kLevelBufferSize = ISAL_DEF_LVL1_DEFAULT;

}  // namespace

struct RawDeflate::State {
  isal_zstream stream{};
  std::unique_ptr<uint8_t[]> level_buffer{new uint8_t[kLevelBufferSize]};
};

RawDeflate::RawDeflate() : state_(new State) {
  isal_zstream& s = state_->stream;
  isal_deflate_init(&s);
  s.level = kLevel;
  s.level_buf = state_->level_buffer.get();
  s.level_buf_size = kLevelBufferSize;
  s.gzip_flag = IGZIP_DEFLATE;
}

RawDeflate::~RawDeflate() = default;

void RawDeflate::Reset() { isal_deflate_reset(&state_->stream); }

bool RawDeflate::Compress(const void* data, size_t size, Flush flush,
                          std::vector<unsigned char>& out) {
  isal_zstream& s = state_->stream;
  s.next_in = static_cast<uint8_t*>(const_cast<void*>(data));
  s.avail_in = static_cast<uint32_t>(size);
  s.flush = flush == Flush::kFull ? FULL_FLUSH : NO_FLUSH;
  s.end_of_stream = flush == Flush::kFinish;
  // Calls that neither take input nor write output in a row: a stream that cannot end.
  int idle = 0;
  for (;;) {
    size_t room = std::max<size_t>(s.avail_in + s.avail_in / 8 + 1024, 64 * 1024);
    size_t used = out.size();
    out.resize(used + room);
    s.next_out = out.data() + used;
    s.avail_out = static_cast<uint32_t>(room);
    uint32_t avail_in = s.avail_in;
    int rc = isal_deflate(&s);
    out.resize(out.size() - s.avail_out);
    if (rc != COMP_OK) return false;
    idle = s.avail_in == avail_in && s.avail_out == room ? idle + 1 : 0;
    if (idle > 3) return false;
    // Done when the input is taken and, for a flush or the end, written out in full.
    if (s.avail_in != 0 || s.avail_out == 0) continue;
    if (flush == Flush::kNone) return true;
    isal_zstate_state state = s.internal_state.state;
    if (flush == Flush::kFinish ? state == ZSTATE_END : state == ZSTATE_NEW_HDR) return true;
  }
}

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
}

}  // namespace xlsx
