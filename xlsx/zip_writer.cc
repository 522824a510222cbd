#include "xlsx/zip_writer.h"

#include <algorithm>
#include <vector>

namespace xlsx {

namespace {

constexpr uint64_t kLimit = 0xFFFFFFFFull;  // a 32-bit field holding this means "see zip64"
constexpr uint16_t kVersion = 20;           // 2.0: deflate
constexpr uint16_t kVersionZip64 = 45;      // 4.5: zip64
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kDosTime = 0;                        // 00:00:00
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr uint16_t kZip64ExtraId = 0x0001;

void Put16(std::string* b, uint32_t v) {
  b->push_back(static_cast<char>(v & 0xFF));
  b->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* b, uint64_t v) {
  Put16(b, static_cast<uint32_t>(v & 0xFFFF));
  Put16(b, static_cast<uint32_t>((v >> 16) & 0xFFFF));
}
void Put64(std::string* b, uint64_t v) {
  Put32(b, v & 0xFFFFFFFFull);
  Put32(b, v >> 32);
}
// A 32-bit field: the value, or kLimit when it takes the zip64 extra field.
uint64_t Field32(uint64_t v) { return v >= kLimit ? kLimit : v; }

// The fields that local and central headers share, from "version needed" to the extra
// field's length.
void PutCommon(std::string* b, uint16_t version, uint16_t flags, uint32_t crc, uint64_t csize,
               uint64_t usize, size_t name_length, size_t extra_length) {
  Put16(b, version);
  Put16(b, flags);
  Put16(b, kMethodDeflate);
  Put16(b, kDosTime);
  Put16(b, kDosDate);
  Put32(b, crc);
  Put32(b, csize);
  Put32(b, usize);
  Put16(b, static_cast<uint32_t>(name_length));
  Put16(b, static_cast<uint32_t>(extra_length));
}

// A zip64 extended information extra field holding `values` (8 bytes each, in the order
// uncompressed size, compressed size, local header offset, of those that need it).
std::string Zip64Extra(const std::vector<uint64_t>& values) {
  std::string extra;
  Put16(&extra, kZip64ExtraId);
  Put16(&extra, static_cast<uint32_t>(8 * values.size()));
  for (uint64_t v : values) Put64(&extra, v);
  return extra;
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
  // Sizes past 32 bits go in the zip64 extra field, both of them, as a local header must.
  e.zip64_local = e.compressed >= kLimit || e.uncompressed >= kLimit;
  const std::string extra = e.zip64_local ? Zip64Extra({e.uncompressed, e.compressed}) : "";
  std::string header;
  Put32(&header, 0x04034b50);
  PutCommon(&header, e.zip64_local ? kVersionZip64 : kVersion, 0, e.crc,
            e.zip64_local ? kLimit : e.compressed, e.zip64_local ? kLimit : e.uncompressed,
            name.size(), extra.size());
  header.append(name);
  header.append(extra);
  if (!Emit(header.data(), header.size(), error) || !Emit(scratch_.data(), csize, error)) {
    return false;
  }
  entries_.push_back(std::move(e));
  return true;
}

bool ZipWriter::BeginEntry(std::string_view name, std::string* error, uint64_t size_bound) {
  // Deflate adds well under 1/256 to incompressible data, and a few bytes a flush.
  const bool may_pass_4gib = size_bound + size_bound / 256 + 65536 >= kLimit;
  Entry e;
  e.name = std::string(name);
  e.offset = offset_;
  e.descriptor = true;
  e.zip64_local = may_pass_4gib;
  // The sizes come in the data descriptor; zip64 marks them with all ones and zeros in
  // the extra field.
  const std::string extra = may_pass_4gib ? Zip64Extra({0, 0}) : "";
  std::string header;
  Put32(&header, 0x04034b50);
  PutCommon(&header, may_pass_4gib ? kVersionZip64 : kVersion, kFlagDescriptor, 0,
            may_pass_4gib ? kLimit : 0, may_pass_4gib ? kLimit : 0, name.size(), extra.size());
  header.append(name);
  header.append(extra);
  if (!Emit(header.data(), header.size(), error)) return false;
  entry_start_ = offset_;
  entries_.push_back(std::move(e));
  return true;
}

bool ZipWriter::WriteData(const void* data, size_t size, std::string* error) {
  return Emit(data, size, error);
}

bool ZipWriter::EndEntry(uint32_t crc, uint64_t uncompressed_size, std::string* error) {
  Entry& e = entries_.back();
  e.crc = crc;
  e.compressed = offset_ - entry_start_;
  e.uncompressed = uncompressed_size;
  // 8-byte sizes where the local header announced zip64 or a size needs them.
  const bool wide = e.zip64_local || e.compressed >= kLimit || e.uncompressed >= kLimit;
  std::string d;
  Put32(&d, 0x08074b50);
  Put32(&d, e.crc);
  if (wide) {
    Put64(&d, e.compressed);
    Put64(&d, e.uncompressed);
  } else {
    Put32(&d, e.compressed);
    Put32(&d, e.uncompressed);
  }
  return Emit(d.data(), d.size(), error);
}

bool ZipWriter::Finish(std::string* error) {
  const uint64_t start = offset_;
  std::string dir;
  for (const Entry& e : entries_) {
    std::vector<uint64_t> wide;  // the values the zip64 extra field holds, in its order
    if (e.uncompressed >= kLimit) wide.push_back(e.uncompressed);
    if (e.compressed >= kLimit) wide.push_back(e.compressed);
    if (e.offset >= kLimit) wide.push_back(e.offset);
    const std::string extra = wide.empty() ? "" : Zip64Extra(wide);
    const uint16_t version = wide.empty() && !e.zip64_local ? kVersion : kVersionZip64;
    Put32(&dir, 0x02014b50);
    Put16(&dir, version);  // made by: MS-DOS, the version needed
    PutCommon(&dir, version, e.descriptor ? kFlagDescriptor : 0, e.crc, Field32(e.compressed),
              Field32(e.uncompressed), e.name.size(), extra.size());
    Put16(&dir, 0);  // comment length
    Put16(&dir, 0);  // disk number
    Put16(&dir, 0);  // internal attributes
    Put32(&dir, 0);  // external attributes
    Put32(&dir, Field32(e.offset));
    dir.append(e.name);
    dir.append(extra);
  }
  const uint64_t dir_size = dir.size();
  const uint64_t count = entries_.size();
  if (count >= 0xFFFF || dir_size >= kLimit || start >= kLimit) {
    // The zip64 end of central directory record, then its locator.
    const uint64_t record = start + dir_size;
    Put32(&dir, 0x06064b50);
    Put64(&dir, 44);  // the record's size after this field
    Put16(&dir, kVersionZip64);
    Put16(&dir, kVersionZip64);
    Put32(&dir, 0);  // this disk
    Put32(&dir, 0);  // disk of the directory
    Put64(&dir, count);
    Put64(&dir, count);
    Put64(&dir, dir_size);
    Put64(&dir, start);
    Put32(&dir, 0x07064b50);
    Put32(&dir, 0);  // disk of the zip64 record
    Put64(&dir, record);
    Put32(&dir, 1);  // disks
  }
  Put32(&dir, 0x06054b50);
  Put16(&dir, 0);  // this disk
  Put16(&dir, 0);  // disk of the directory
  Put16(&dir, static_cast<uint32_t>(std::min<uint64_t>(count, 0xFFFF)));
  Put16(&dir, static_cast<uint32_t>(std::min<uint64_t>(count, 0xFFFF)));
  Put32(&dir, Field32(dir_size));
  Put32(&dir, Field32(start));
  Put16(&dir, 0);  // comment length
  return Emit(dir.data(), dir.size(), error);
}

}  // namespace xlsx
