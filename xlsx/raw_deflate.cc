// RawDeflate on libdeflate, built from one source for both platforms with our patch's
// libdeflate_deflate_compress_unfinished (scripts/build-libdeflate.sh).
#include "xlsx/raw_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace xlsx {

namespace {

// What libdeflate_deflate_compress_unfinished needs beyond libdeflate's own bound.
constexpr size_t kEndBytes = 5;

}  // namespace

struct RawDeflate::State {
  libdeflate_compressor* compressor = nullptr;
  std::vector<unsigned char> pending;  // input of the current piece, not yet compressed
  std::unique_ptr<unsigned char[]> scratch;
  size_t scratch_size = 0;

  // libdeflate_free_compressor does not take a null pointer.
  ~State() {
    if (compressor) libdeflate_free_compressor(compressor);
  }

  // Compresses one piece and appends it to `out`: unfinished (followed by more of the
  // stream) or the stream's last. False if libdeflate refuses it.
  bool Piece(const unsigned char* data, size_t size, bool last, std::vector<unsigned char>& out) {
    // Room for any piece, had once: pieces are at most kPieceBytes.
    size_t room = libdeflate_deflate_compress_bound(compressor, size) + kEndBytes;
    if (room > scratch_size) {
      size_t size_for_any = libdeflate_deflate_compress_bound(compressor, kPieceBytes) + kEndBytes;
      scratch.reset(new unsigned char[size_for_any]);  // may throw: then the size stays
      scratch_size = size_for_any;
    }
    size_t n =
        last ? libdeflate_deflate_compress(compressor, data, size, scratch.get(), room)
             : libdeflate_deflate_compress_unfinished(compressor, data, size, scratch.get(), room);
    if (n == 0) return false;
    out.insert(out.end(), scratch.get(), scratch.get() + n);
    return true;
  }
};

RawDeflate::RawDeflate(int level) : state_(new State) {
  // It fails only for want of memory.
  state_->compressor = libdeflate_alloc_compressor(level);
  if (!state_->compressor) throw std::bad_alloc();
}

RawDeflate::~RawDeflate() = default;

void RawDeflate::Reset() { state_->pending.clear(); }

bool RawDeflate::Compress(const void* data, size_t size, Flush flush,
                          std::vector<unsigned char>& out) {
  State& s = *state_;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  // Whole pieces, straight from the input when nothing is pending.
  for (;;) {
    size_t want = kPieceBytes - s.pending.size();
    if (size < want || (size == want && flush == Flush::kFinish)) break;
    bool ok;
    if (s.pending.empty()) {
      ok = s.Piece(p, want, false, out);
    } else {
      s.pending.insert(s.pending.end(), p, p + want);
      ok = s.Piece(s.pending.data(), s.pending.size(), false, out);
      s.pending.clear();
    }
    if (!ok) return false;
    p += want;
    size -= want;
  }
  if (flush == Flush::kNone) {
    if (size == 0) return true;      // whole pieces only: nothing is kept
    s.pending.reserve(kPieceBytes);  // once: the largest it grows to
    s.pending.insert(s.pending.end(), p, p + size);
    return true;
  }
  // A full flush ends a piece early; finishing ends the stream with its last block.
  if (!s.pending.empty()) {
    s.pending.insert(s.pending.end(), p, p + size);
    p = s.pending.data();
    size = s.pending.size();
  }
  bool ok = s.Piece(p, size, flush == Flush::kFinish, out);
  s.pending.clear();
  return ok;
}

}  // namespace xlsx
