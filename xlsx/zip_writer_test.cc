// The zip container's zip64 records: none in a small archive, and where a part or an
// offset passes 4 GiB, records that unzip and Python's zipfile read. The parts past 4 GiB
// are cheap: zeros deflated once and repeated (4 GiB as some megabytes), or zeros in
// stored deflate blocks written as holes of a sparse file.
#include "xlsx/zip_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/report_harness.h"
#include "xlsx/raw_deflate.h"

namespace xlsx {
namespace {

using report_harness::TempDir;

constexpr uint64_t k4GiB = uint64_t{1} << 32;

// Writes to a file; a write of zeros alone becomes a hole, so gigabytes cost no disk.
class SparseFileSink : public OutputSink {
 public:
  explicit SparseFileSink(const std::string& path)
      : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
  ~SparseFileSink() override { Close(); }
  bool Write(const void* data, size_t size, std::string* error) override {
    const char* p = static_cast<const char*>(data);
    bool zeros = size > 0 && p[0] == 0 && std::memcmp(p, p + 1, size - 1) == 0;
    if (zeros ? lseek(fd_, static_cast<off_t>(size), SEEK_CUR) < 0
              : write(fd_, p, size) != static_cast<ssize_t>(size)) {
      *error = std::strerror(errno);
      return false;
    }
    size_ += size;
    return true;
  }
  bool Close() {
    if (fd_ < 0) return true;
    bool ok = ftruncate(fd_, static_cast<off_t>(size_)) == 0;  // a hole at the end too
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

std::string ReadAll(const std::string& path) { return report_harness::ReadFile(path); }

// The last `n` bytes of the file.
std::string Tail(const std::string& path, size_t n) {
  std::string tail(n, '\0');
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  off_t size = lseek(fd, 0, SEEK_END);
  ssize_t got = pread(fd, tail.data(), n, size - static_cast<off_t>(n));
  close(fd);
  tail.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return tail;
}

uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// `count` blocks of `block` zero bytes, streamed as one entry of `zip` (`block` deflated
// once with a full flush and repeated, or as stored blocks); returns its CRC-32.
uint32_t StreamZeros(ZipWriter& zip, uint64_t count, size_t block, bool stored) {
  const std::vector<char> zeros(block, 0);
  std::vector<unsigned char> chunk, last;
  if (stored) {
    chunk = {0x00, 0xFF, 0xFF, 0x00, 0x00};  // a stored block of 65535 bytes, not the last
  } else {
    RawDeflate deflate;
    deflate.Compress(zeros.data(), zeros.size(), RawDeflate::Flush::kFull, chunk);
  }
  RawDeflate end;
  end.Compress(nullptr, 0, RawDeflate::Flush::kFinish, last);
  const uint32_t block_crc = Crc32(0, zeros.data(), zeros.size());
  uint32_t crc = 0;
  std::string error;
  bool ok = true;
  for (uint64_t i = 0; ok && i < count; ++i) {
    ok = zip.WriteData(chunk.data(), chunk.size(), &error) &&
         (!stored || zip.WriteData(zeros.data(), zeros.size(), &error));
    crc = Crc32Combine(crc, block_crc, block);
  }
  EXPECT_TRUE(ok && zip.WriteData(last.data(), last.size(), &error)) << error;
  return crc;
}

// python3's zipfile lists the entries as "name size crc" from the central directory, and
// reads each one's local header and first MiB; the entries named in `whole` it reads to
// their ends, checking their CRCs, and so does unzip -t.
void ExpectReadersAccept(const std::string& path, const std::string& want_listing,
                         const std::vector<std::string>& whole) {
  std::vector<std::string> python = {"/usr/bin/python3", "-c",
                                     "import sys, zipfile\n"
                                     "z = zipfile.ZipFile(sys.argv[1])\n"
                                     "for i in z.infolist():\n"
                                     "    print(i.filename, i.file_size, '%08x' % i.CRC)\n"
                                     "    with z.open(i) as f:\n"
                                     "        if i.filename in sys.argv[2:]:\n"
                                     "            while f.read(1 << 20): pass\n"
                                     "        else:\n"
                                     "            f.read(1 << 20)\n",
                                     path};
  python.insert(python.end(), whole.begin(), whole.end());
  auto listing = report_harness::Run(python);
  EXPECT_EQ(listing.exit_status, 0) << listing.err;
  EXPECT_EQ(listing.out, want_listing);
  std::vector<std::string> unzip = {"/usr/bin/unzip", "-tq", path};
  unzip.insert(unzip.end(), whole.begin(), whole.end());
  auto tested = report_harness::Run(unzip);
  EXPECT_EQ(tested.exit_status, 0) << tested.out << tested.err;
}

std::string Hex(uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

TEST(ZipWriter, ASmallArchiveHasNoZip64Record) {
  TempDir dir;
  std::string path = dir.Join("small.zip");
  uint32_t crc = 0;
  {
    SparseFileSink sink(path);
    ZipWriter zip(sink);
    std::string error;
    ASSERT_TRUE(zip.AddEntry("a.xml", "<a/>", &error)) << error;
    ASSERT_TRUE(zip.BeginEntry("b.xml", &error, 1 << 20)) << error;
    crc = StreamZeros(zip, 3, 1000, false);
    ASSERT_TRUE(zip.EndEntry(crc, 3000, &error)) << error;
    ASSERT_TRUE(zip.Finish(&error)) << error;
    ASSERT_TRUE(sink.Close());
  }
  const std::string bytes = ReadAll(path);
  EXPECT_EQ(bytes.find("PK\x06\x06"), std::string::npos) << "a zip64 end record";
  EXPECT_EQ(bytes.find("PK\x06\x07"), std::string::npos) << "a zip64 locator";
  // Version 2.0 in every header, no extra field, a 16-byte data descriptor.
  for (size_t at = bytes.find("PK"); at != std::string::npos; at = bytes.find("PK", at + 1)) {
    uint32_t signature = Le32(bytes, at);
    if (signature == 0x04034b50) {
      EXPECT_EQ(Le32(bytes, at + 4) & 0xFFFF, 20u) << "local header at " << at;
      EXPECT_EQ(Le32(bytes, at + 26) >> 16, 0u) << "extra field at " << at;
    } else if (signature == 0x02014b50) {
      EXPECT_EQ(Le32(bytes, at + 4), 20u | 20u << 16) << "central header at " << at;
      EXPECT_EQ(Le32(bytes, at + 28) >> 16, 0u) << "extra field at " << at;
    } else if (signature == 0x08074b50) {
      EXPECT_EQ(Le32(bytes, at + 16), 0x02014b50u) << "descriptor at " << at << " not 16 bytes";
    }
  }
  EXPECT_EQ(Le32(bytes, bytes.size() - 22), 0x06054b50u);
  ExpectReadersAccept(path,
                      "a.xml 4 " + Hex(Crc32(0, "<a/>", 4)) + "\nb.xml 3000 " + Hex(crc) + "\n",
                      {"a.xml", "b.xml"});
}

// A part past 4 GiB announced at its start and one not announced, between small parts;
// then an archive past 4 GiB, whose later parts and directory lie beyond 4 GiB. The
// readers check the small parts whole, and the large ones' sizes, CRCs and headers.
TEST(ZipWriter, PartsAndArchivesPast4GiBHaveZip64Records) {
  TempDir dir;
  const uint64_t mib = uint64_t{1} << 20;
  const uint64_t big = k4GiB / mib + 4;  // MiB of zeros in each large part
  const std::string first = "first.xml 8 " + Hex(Crc32(0, "<first/>", 8)) + "\n";
  {
    std::string path = dir.Join("large-parts.zip");
    SparseFileSink sink(path);
    ZipWriter zip(sink);
    std::string error;
    ASSERT_TRUE(zip.AddEntry("first.xml", "<first/>", &error)) << error;
    ASSERT_TRUE(zip.BeginEntry("announced.xml", &error, 5 * k4GiB)) << error;
    const uint32_t crc = StreamZeros(zip, big, mib, false);
    ASSERT_TRUE(zip.EndEntry(crc, big * mib, &error)) << error;
    ASSERT_TRUE(zip.BeginEntry("unannounced.xml", &error)) << error;
    ASSERT_TRUE(zip.EndEntry(StreamZeros(zip, big, mib, false), big * mib, &error)) << error;
    ASSERT_TRUE(zip.AddEntry("last.xml", "<last/>", &error)) << error;
    ASSERT_TRUE(zip.Finish(&error)) << error;
    ASSERT_TRUE(sink.Close());
    const std::string large = std::to_string(big * mib) + " " + Hex(crc) + "\n";
    ExpectReadersAccept(path,
                        first + "announced.xml " + large + "unannounced.xml " + large +
                            "last.xml 7 " + Hex(Crc32(0, "<last/>", 7)) + "\n",
                        {"first.xml", "last.xml"});
  }
  {
    std::string path = dir.Join("large-archive.zip");
    SparseFileSink sink(path);
    ZipWriter zip(sink);
    std::string error;
    const uint64_t blocks = k4GiB / 65535 + 16;
    ASSERT_TRUE(zip.AddEntry("first.xml", "<first/>", &error)) << error;
    ASSERT_TRUE(zip.BeginEntry("stored.bin", &error)) << error;
    const uint32_t crc = StreamZeros(zip, blocks, 65535, true);
    ASSERT_TRUE(zip.EndEntry(crc, blocks * 65535, &error)) << error;
    ASSERT_TRUE(zip.AddEntry("after.xml", "<after/>", &error)) << error;
    ASSERT_TRUE(zip.BeginEntry("streamed-after.xml", &error, 1000)) << error;
    const uint32_t after = StreamZeros(zip, 1, 1000, false);
    ASSERT_TRUE(zip.EndEntry(after, 1000, &error)) << error;
    ASSERT_TRUE(zip.Finish(&error)) << error;
    ASSERT_TRUE(sink.Close());
    EXPECT_NE(Tail(path, 200).find("PK\x06\x06"), std::string::npos) << "no zip64 end record";
    ExpectReadersAccept(path,
                        first + "stored.bin " + std::to_string(blocks * 65535) + " " + Hex(crc) +
                            "\nafter.xml 8 " + Hex(Crc32(0, "<after/>", 8)) +
                            "\nstreamed-after.xml 1000 " + Hex(after) + "\n",
                        {"first.xml", "after.xml", "streamed-after.xml"});
  }
}

}  // namespace
}  // namespace xlsx
