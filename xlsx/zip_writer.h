// The zip container of the package, written by hand: local headers, deflated data,
// data descriptors for streamed entries and the central directory. Timestamps are fixed
// (1980-01-01 00:00) so the same parts give the same bytes. No zip64: an entry or an
// archive past 4 GiB, or more than 65535 entries, is refused with an error.
#ifndef XLSX_ZIP_WRITER_H_
#define XLSX_ZIP_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/raw_deflate.h"
#include "xlsx/writer.h"

namespace xlsx {

class ZipWriter {
 public:
  explicit ZipWriter(OutputSink& out);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Adds a whole part, deflated in one go.
  bool AddEntry(std::string_view name, std::string_view data, std::string* error);

  // A streamed entry: BeginEntry, then the raw deflate stream in pieces, then EndEntry
  // with the CRC-32 and length of the uncompressed data.
  bool BeginEntry(std::string_view name, std::string* error);
  bool WriteData(const void* data, size_t size, std::string* error);
  bool EndEntry(uint32_t crc, uint64_t uncompressed_size, std::string* error);

  // Writes the central directory; the archive is complete after it.
  bool Finish(std::string* error);

 private:
  struct Entry {
    std::string name;
    uint32_t crc = 0;
    uint64_t compressed = 0, uncompressed = 0;
    uint64_t offset = 0;
    bool descriptor = false;
  };
  bool Emit(const void* data, size_t size, std::string* error);
  bool CheckLimits(const Entry& e, std::string* error) const;

  OutputSink& out_;
  uint64_t offset_ = 0;
  uint64_t entry_start_ = 0;  // of the open streamed entry's data
  std::vector<Entry> entries_;
  RawDeflate deflater_;  // for whole parts, reset between them
  std::vector<unsigned char> scratch_;
};

}  // namespace xlsx

#endif  // XLSX_ZIP_WRITER_H_
