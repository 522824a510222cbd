/*
 * Writes a zip archive front to back into a sink, never seeking back. Every byte goes through
 * Emit, whose running offset_ supplies the header positions and the compressed sizes of streamed
 * entries. Each part leaves a record in entries_, from which Finish builds the central directory,
 * so Finish comes last. A streamed entry must be ended before another is added, because WriteData
 * and EndEntry work on the last record.
 */
#include "xlsx/zip_writer.h"

namespace xlsx {

namespace {

// Largest value a 32-bit size or offset field can hold.
constexpr uint64_t kLimit = 0xFFFFFFFFull;
constexpr uint16_t kVersion = 20;  // 2.0: deflate
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kDosTime = 0;                        // 00:00:00
// Years count from 1980 in the top bits, then month and day, giving 0x0021.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01

void Put16(std::string* b, uint32_t v) {
  b->push_back(static_cast<char>(v & 0xFF));
  b->push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low byte first, so 0x04034b50 comes out as 50 4B 03 04, the "PK" signature. Bits above 32 are
// dropped, which is why callers check sizes and offsets against kLimit.
void Put32(std::string* b, uint64_t v) {
  Put16(b, static_cast<uint32_t>(v & 0xFFFF));
  Put16(b, static_cast<uint32_t>((v >> 16) & 0xFFFF));
}

// The fields that local and central headers share, from "version needed" to the name length.
void PutCommon(std::string* b, uint16_t flags, uint32_t crc, uint64_t csize, uint64_t usize,
               size_t name_length) {
  Put16(b, kVersion);
  Put16(b, flags);
  Put16(b, kMethodDeflate);
  Put16(b, kDosTime);
  Put16(b, kDosDate);
  Put32(b, crc);
  Put32(b, csize);
  Put32(b, usize);
  Put16(b, static_cast<uint32_t>(name_length));
  Put16(b, 0);  // extra field length
}

}  // namespace

ZipWriter::ZipWriter(OutputSink& out) : out_(out) {}

ZipWriter::~ZipWriter() = default;

bool ZipWriter::Emit(const void* data, size_t size, std::string* error) {
  if (!out_.Write(data, size, error)) return false;
  // Advances only after a successful write.
  offset_ += size;
  return true;
}

bool ZipWriter::CheckLimits(const Entry& e, std::string* error) const {
  if (e.compressed > kLimit || e.uncompressed > kLimit || e.offset > kLimit) {
    *error = "the package part " + e.name + " passes the zip limit of 4 GiB";
    return false;
  }
  // Runs before the new entry is recorded: with 65534 present one more is accepted, with 65535 it
  // is refused. The count therefore fits the 16-bit fields in Finish.
  if (entries_.size() >= 0xFFFF) {
    *error = "the package exceeds the zip limit of 65535 parts";
    return false;
  }
  return true;
}

bool ZipWriter::AddEntry(std::string_view name, std::string_view data, std::string* error) {
  deflater_.Reset();
  scratch_.clear();
  if (!deflater_.Compress(data.data(), data.size(), RawDeflate::Flush::kFinish, scratch_)) {
    *error = "cannot compress the package part " + std::string(name);
    return false;
  }
  size_t csize = scratch_.size();
  Entry e;
  e.name = std::string(name);
  e.crc = Crc32(0, data.data(), data.size());
  e.compressed = csize;
  e.uncompressed = data.size();
  e.offset = offset_;
  // Checked before anything is emitted, so a refused part leaves no bytes in the archive.
  if (!CheckLimits(e, error)) return false;
  std::string header;
  Put32(&header, 0x04034b50);
  // Sizes and CRC are already known here, so the flags are 0 and no descriptor follows the data.
  PutCommon(&header, 0, e.crc, e.compressed, e.uncompressed, name.size());
  header.append(name);
  if (!Emit(header.data(), header.size(), error) || !Emit(scratch_.data(), csize, error)) {
    return false;
  }
  entries_.push_back(std::move(e));
  return true;
}

bool ZipWriter::BeginEntry(std::string_view name, std::string* error) {
  Entry e;
  e.name = std::string(name);
  e.offset = offset_;
  e.descriptor = true;
  if (!CheckLimits(e, error)) return false;
  std::string header;
  Put32(&header, 0x04034b50);
  // CRC and sizes are still unknown, so they are written as zero and the flag tells readers to
  // look for them after the data.
  PutCommon(&header, kFlagDescriptor, 0, 0, 0, name.size());
  header.append(name);
  if (!Emit(header.data(), header.size(), error)) return false;
  // Taken after the header is out, so that the compressed size counts the data alone.
  entry_start_ = offset_;
  entries_.push_back(std::move(e));
  return true;
}

bool ZipWriter::WriteData(const void* data, size_t size, std::string* error) {
  // Counts the bytes already written for this entry plus the new piece, before writing it.
  if (offset_ - entry_start_ + size > kLimit) {
    *error = "the package part " + entries_.back().name + " passes the zip limit of 4 GiB";
    return false;
  }
  return Emit(data, size, error);
}

bool ZipWriter::EndEntry(uint32_t crc, uint64_t uncompressed_size, std::string* error) {
  Entry& e = entries_.back();
  e.crc = crc;
  // Must be read before the descriptor is emitted, since that moves offset_ too. WriteData has
  // already kept this size within the limit.
  e.compressed = offset_ - entry_start_;
  e.uncompressed = uncompressed_size;
  if (e.uncompressed > kLimit) {
    *error = "the package part " + e.name + " passes the zip limit of 4 GiB";
    return false;
  }
  std::string d;
  Put32(&d, 0x08074b50);
  Put32(&d, e.crc);
  Put32(&d, e.compressed);
  Put32(&d, e.uncompressed);
  return Emit(d.data(), d.size(), error);
}

bool ZipWriter::Finish(std::string* error) {
  uint64_t start = offset_;
  std::string dir;
  for (const Entry& e : entries_) {
    Put32(&dir, 0x02014b50);
    Put16(&dir, kVersion);  // made by: MS-DOS, 2.0
    // Streamed entries repeat their descriptor flag, but here the CRC and sizes are the real ones
    // that EndEntry stored.
    PutCommon(&dir, e.descriptor ? kFlagDescriptor : 0, e.crc, e.compressed, e.uncompressed,
              e.name.size());
    Put16(&dir, 0);  // comment length
    Put16(&dir, 0);  // disk number
    Put16(&dir, 0);  // internal attributes
    Put32(&dir, 0);  // external attributes
    Put32(&dir, e.offset);
    dir.append(e.name);
  }
  // Bounds both the directory's start and its size, which the end record stores in 32 bits.
  if (start + dir.size() > kLimit) {
    *error = "the package passes the zip limit of 4 GiB";
    return false;
  }
  // Saved now because the end record is appended to the same string and must not be counted in the
  // directory size.
  const uint64_t dir_size = dir.size();
  Put32(&dir, 0x06054b50);
  Put16(&dir, 0);  // this disk
  Put16(&dir, 0);  // disk of the directory
  Put16(&dir, static_cast<uint32_t>(entries_.size()));
  Put16(&dir, static_cast<uint32_t>(entries_.size()));
  Put32(&dir, dir_size);
  Put32(&dir, start);
  Put16(&dir, 0);  // comment length
  return Emit(dir.data(), dir.size(), error);
}

}  // namespace xlsx
