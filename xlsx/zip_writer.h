// The zip container of the package, written by hand: local headers, deflated data,
// data descriptors for streamed entries and the central directory. Timestamps are fixed
// (1980-01-01 00:00) so the same parts give the same bytes.
//
// Zip64 records are written only where a value does not fit its 32-bit field: a part or
// an offset past 4 GiB gets a zip64 extended information extra field, and an archive whose
// directory starts past 4 GiB (or holds 65535 entries or more) the zip64 end of central
// directory record and its locator. A streamed part that may pass 4 GiB (its writer says
// so by a bound at BeginEntry) has the extra field in its local header and a data descriptor of
// 8-byte sizes; one that passes 4 GiB unannounced still gets the 8-byte descriptor and
// the central directory's extra field, where readers take its sizes from. Every other
// archive is as without zip64.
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
  // with the CRC-32 and length of the uncompressed data. `size_bound`: at least the
  // part's uncompressed size, 0 when unknown; where the sizes may then not fit 32 bits,
  // the local header announces zip64 sizes.
  bool BeginEntry(std::string_view name, std::string* error, uint64_t size_bound = 0);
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
    bool zip64_local = false;  // the local header has the zip64 extra field
  };
  bool Emit(const void* data, size_t size, std::string* error);

  OutputSink& out_;
  uint64_t offset_ = 0;
  uint64_t entry_start_ = 0;  // of the open streamed entry's data
  std::vector<Entry> entries_;
  RawDeflate deflater_;  // for whole parts, reset between them
  std::vector<unsigned char> scratch_;
};

}  // namespace xlsx

#endif  // XLSX_ZIP_WRITER_H_
