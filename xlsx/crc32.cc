// The zip CRC-32, on zlib: the same function on every platform.
#include <zlib.h>

#include <algorithm>

#include "xlsx/raw_deflate.h"

namespace xlsx {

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
