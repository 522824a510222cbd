// The compressor behind the zip entries, at each level the parts are written at: what it
// writes inflates (with zlib) back to the input, streams ended with a full flush join
// into one stream, a reused compressor writes what a fresh one does; and the CRCs are the
// zip CRC-32.
#include "xlsx/raw_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace xlsx {
namespace {

using Bytes = std::vector<unsigned char>;
using Flush = RawDeflate::Flush;

// Inflates a whole raw deflate stream; fails the test unless it ends exactly at its end.
std::string Inflate(const Bytes& stream) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  std::string out;
  int rc = Z_OK;
  while (rc == Z_OK) {
    char buffer[65536];
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  EXPECT_EQ(rc, Z_STREAM_END) << "the stream is cut short or corrupt";
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
  inflateEnd(&z);
  return out;
}

// Markup like a sheet's rows, which compresses well.
std::string Rows(int first, int count) {
  std::string xml;
  for (int r = first; r < first + count; ++r) {
    std::string n = std::to_string(r);
    xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r % 97) +
           "</v></c><c r=\"B" + n + "\"><v>" + std::to_string(r * 7.25) + "</v></c></row>";
  }
  return xml;
}

// Bytes that do not compress at all.
std::string Noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

// Compresses `pieces` as one stream ended by `last`, all through one input buffer that is
// overwritten for each piece, as the chunk streams do.
Bytes Compress(RawDeflate& deflate, const std::vector<std::string>& pieces, Flush last) {
  Bytes out;
  std::string buffer;
  for (size_t i = 0; i < pieces.size(); ++i) {
    buffer.assign(pieces[i]);
    bool end = i + 1 == pieces.size();
    EXPECT_TRUE(deflate.Compress(buffer.data(), buffer.size(), end ? last : Flush::kNone, out));
    buffer.assign(buffer.size(), 'x');  // the compressor may not keep reading it
  }
  if (pieces.empty()) {
    EXPECT_TRUE(deflate.Compress(nullptr, 0, last, out));
  }
  return out;
}

std::string Join(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& p : pieces) all += p;
  return all;
}

struct StreamCase {
  const char* name;
  std::vector<std::string> pieces;
};

std::vector<StreamCase> StreamCases() {
  return {
      {"nothing", {}},
      {"one empty piece", {""}},
      {"one byte", {"a"}},
      {"rows in one piece", {Rows(1, 20000)}},
      {"rows in pieces, some empty, matches across them",
       {Rows(1, 3000), "", Rows(1, 3000), Rows(3001, 10), "", Rows(1, 5000)}},
      {"noise, larger than the output room it starts with", {Noise(300000, 1)}},
      {"noise then rows", {Noise(70000, 2), Rows(1, 10000), Noise(10, 3)}},
      {"a long run of one byte", {std::string(2000000, 'z')}},
  };
}

// Each level the writer uses; they find their matches in different ways.
class RawDeflateLevelTest : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Levels, RawDeflateLevelTest,
                         testing::Values(RawDeflate::kFastLevel, RawDeflate::kCompactLevel),
                         [](const testing::TestParamInfo<int>& level) {
                           return "Level" + std::to_string(level.param);
                         });

TEST_P(RawDeflateLevelTest, EveryStreamInflatesToItsInput) {
  RawDeflate deflate(GetParam());
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    deflate.Reset();
    Bytes stream = Compress(deflate, c.pieces, Flush::kFinish);
    EXPECT_EQ(Inflate(stream), Join(c.pieces));
  }
}

// The chunked parts: each chunk a stream of its own, ended with a full flush but the last,
// which finishes; the chunks' bytes one after the other are the part's one stream.
TEST_P(RawDeflateLevelTest, FullFlushedStreamsJoinIntoOne) {
  std::vector<std::vector<std::string>> chunks = {
      {Rows(1, 4000), Rows(4001, 4000)}, {""}, {Noise(5000, 4)}, {Rows(1, 4000)}, {}, {"end"}};
  std::vector<Bytes> deflated;
  RawDeflate deflate(GetParam());
  for (size_t k = 0; k < chunks.size(); ++k) {
    deflate.Reset();
    deflated.push_back(
        Compress(deflate, chunks[k], k + 1 == chunks.size() ? Flush::kFinish : Flush::kFull));
  }
  Bytes joined;
  std::string expected;
  for (size_t k = 0; k < chunks.size(); ++k) {
    joined.insert(joined.end(), deflated[k].begin(), deflated[k].end());
    expected += Join(chunks[k]);
  }
  EXPECT_EQ(Inflate(joined), expected);

  // No chunk reaches back into the one before it: each, followed by an empty finished
  // stream, inflates on its own. (A chunk repeating the first chunk's rows would
  // otherwise match them.)
  deflate.Reset();
  Bytes end = Compress(deflate, {}, Flush::kFinish);
  for (size_t k = 0; k + 1 < chunks.size(); ++k) {
    SCOPED_TRACE("chunk " + std::to_string(k));
    Bytes alone = deflated[k];
    alone.insert(alone.end(), end.begin(), end.end());
    EXPECT_EQ(Inflate(alone), Join(chunks[k]));
  }
}

// The same bytes at any thread count rest on this: what a compressor writes after Reset
// does not depend on what it compressed before.
TEST_P(RawDeflateLevelTest, AReusedCompressorWritesWhatAFreshOneDoes) {
  std::vector<std::string> pieces = {Rows(1, 5000), Rows(2, 5000)};
  RawDeflate used(GetParam());
  Compress(used, {Noise(100000, 5)}, Flush::kFull);  // left mid-way at a flush
  used.Reset();
  Compress(used, {Rows(7, 300)}, Flush::kNone);  // left mid-stream
  for (Flush flush : {Flush::kFull, Flush::kFinish}) {
    used.Reset();
    RawDeflate fresh(GetParam());
    EXPECT_EQ(Compress(used, pieces, flush), Compress(fresh, pieces, flush));
  }
}

// The same, on random streams: random lengths (from a byte to past a megabyte, so that
// every end bit position of a last block comes up, and inputs cut into pieces), mixing
// markup and noise, each through one compressor used for all before it and through a
// fresh one; then all the chunks, ended with full flushes, are one stream.
TEST_P(RawDeflateLevelTest, RandomStreamsAreTheSameFreshOrReused) {
  std::mt19937 random(11);
  RawDeflate reused(GetParam());
  Bytes joined;
  std::string expected;
  const int kStreams = 300;
  for (int i = 0; i < kStreams; ++i) {
    SCOPED_TRACE("stream " + std::to_string(i));
    std::vector<std::string> pieces(1 + random() % 4);
    for (std::string& piece : pieces) {
      size_t size = random() % 4 == 0 ? random() % 1500000 : random() % 3000;
      while (piece.size() < size) {
        piece += random() % 3 == 0 ? Noise(1 + random() % 300, random())
                                   : Rows(static_cast<int>(random() % 100000), 1);
      }
      piece.resize(size);
    }
    Flush last = i + 1 == kStreams ? Flush::kFinish : Flush::kFull;
    reused.Reset();
    Bytes stream = Compress(reused, pieces, last);
    RawDeflate fresh(GetParam());
    ASSERT_EQ(stream, Compress(fresh, pieces, last));
    joined.insert(joined.end(), stream.begin(), stream.end());
    expected += Join(pieces);
  }
  EXPECT_TRUE(Inflate(joined) == expected);
}

TEST(RawDeflateTest, Crc32IsTheZipCrc) {
  std::string check = "123456789";
  EXPECT_EQ(Crc32(0, check.data(), check.size()), 0xCBF43926u);  // the standard check value
  EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
  for (const std::string& data : {Rows(1, 1000), Noise(100001, 6), std::string(1, '\0')}) {
    uint32_t zlib = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    EXPECT_EQ(Crc32(0, data.data(), data.size()), zlib);
    // Continued piece by piece, as the chunk streams do.
    size_t cut = data.size() / 3;
    uint32_t first = Crc32(0, data.data(), cut);
    EXPECT_EQ(Crc32(first, data.data() + cut, data.size() - cut), zlib);
  }
}

TEST(RawDeflateTest, Crc32CombineIsTheCrcOfTheJoinedRuns) {
  std::string data = Noise(3 << 20, 7);
  struct Cut {
    size_t first, second;
  } cuts[] = {{0, 0}, {0, 5}, {5, 0}, {1, 1}, {100, 7}, {4096, 65536}, {1 << 20, 2 << 20}};
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(std::to_string(cut.first) + " + " + std::to_string(cut.second));
    uint32_t a = Crc32(0, data.data(), cut.first);
    uint32_t b = Crc32(0, data.data() + cut.first, cut.second);
    EXPECT_EQ(Crc32Combine(a, b, cut.second), Crc32(0, data.data(), cut.first + cut.second));
  }
  // Lengths past 4 GiB, against zlib's own combine.
  for (uint64_t length : {uint64_t{1} << 32, (uint64_t{5} << 32) + 12345}) {
    EXPECT_EQ(Crc32Combine(0x12345678, 0x9ABCDEF0, length),
              static_cast<uint32_t>(crc32_combine64(0x12345678, 0x9ABCDEF0, length)));
  }
}

}  // namespace
}  // namespace xlsx
