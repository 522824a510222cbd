#include "engine/import/text_import.h"

#ifdef _WIN32
#include "engine/import/windows_file_io.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "base/text.h"
#include "engine/file_descriptor.h"
#include "engine/import/chunk_sink.h"
#include "engine/import/line_start.h"
#include "engine/import/piece_turns.h"
#include "engine/import/record_parser.h"
#include "engine/import/sheet_sink.h"
#include "engine/import/utf16_file.h"
#include "engine/import/windows1252.h"
#include "parallel/ordered_parallel.h"
#include "parallel/usable_cpus.h"

namespace engine {

namespace {

// Input is parsed in slices of this size, so that rows can be reserved from the first
// slice's line length, and a file is read into a buffer of this size that is reused.
constexpr size_t kSliceBytes = size_t{4} << 20;

// A piece of a file parsed on a worker, and where it lies in the file. Its slot is used
// again for a later piece (Reset), so that its buffers are allocated once.
struct Piece {
  ChunkSink cells;
  ParsedExtent extent;
  bool ok = false;
  bool taken = false;           // it follows the piece before; its texts are in the pool
  std::exception_ptr failure;   // what parsing it or its turn threw
  uint64_t begin = 0, end = 0;  // file offsets of its first record and past its last

  void Reset(NumberReading reading) {
    cells.Begin(reading);
    extent = ParsedExtent{};
    ok = taken = false;
    failure = nullptr;
    begin = end = 0;
  }
};

// Rows for the whole input, estimated from the records of the first slice; capacity that
// is never touched costs no memory.
void ReserveRows(Worksheet& sheet, int records, size_t parsed_bytes, uint64_t total_bytes) {
  if (records == 0 || parsed_bytes == 0 || total_bytes <= parsed_bytes) return;
  double per_record = static_cast<double>(parsed_bytes) / records;
  double estimate = static_cast<double>(total_bytes) / per_record * 1.05 + 64;
  sheet.ReserveRows(static_cast<int>(std::min<double>(estimate, kMaxRows)));
}

// Pieces a large file is parsed in on several threads, and the bytes a worker reads past
// its piece's end to finish the record that crosses it.
constexpr uint64_t kChunkBytes = uint64_t{1} << 20;
constexpr uint64_t kChunkMargin = uint64_t{64} << 10;
constexpr uint64_t kMaxMargin = uint64_t{4} << 20;
// Workers beyond this many gain little: reading and setting the cells in order take over.
constexpr int kMaxWorkers = 8;

// What pieces are read from: the file, by offset, or the input held in memory (a UTF-16
// file decoded to UTF-8).
struct PieceSource {
  int fd = -1;
  std::string_view bytes;  // used when fd < 0
  uint64_t size = 0;

  // Bytes [from, to) of the input: a view of `bytes`, or read into `buffer`. False when
  // the file cannot be read.
  bool Read(uint64_t from, uint64_t to, std::vector<char>& buffer, std::string_view* out) const {
    if (fd < 0) {
      *out = bytes.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
      return true;
    }
    buffer.resize(static_cast<size_t>(to - from));
    for (size_t got = 0; got < buffer.size();) {
      ssize_t r =
          pread(fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(from + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    *out = std::string_view(buffer.data(), buffer.size());
    return true;
  }
};

// Parses piece `k` of the file: the records from the first line start at or after
// k * kChunkBytes up to the first line start at or after the next piece's. The piece is
// good (`ok`) when its records end exactly there; a quoted field holding a line break
// across the boundary, or any error, makes it not good, and the file is then parsed on
// from this piece in order. A line longer than the margin read past the piece's end is
// read further, in larger reads, up to kMaxMargin: a longer line (a field far past the
// cell limit, most likely) is left to the parse in order, which reads no more of it than
// it needs.
void ParseChunk(const PieceSource& source, int k, Decoding decoding,
                const TextImportOptions& options, const StringPool& shared,
                std::vector<char>& buffer, Piece* out) {
  const uint64_t size = source.size;
  const uint64_t nominal = static_cast<uint64_t>(k) * kChunkBytes;
  const uint64_t from = nominal == 0 ? 0 : nominal - 1;
  const uint64_t next = nominal + kChunkBytes;
  constexpr uint64_t kNone = ~uint64_t{0};
  uint64_t to = 0, begin = kNone, end = kNone;
  std::string_view data;
  for (uint64_t margin = kChunkMargin; begin == kNone || end == kNone; margin *= 4) {
    if (to == size || margin > kMaxMargin) return;
    to = std::min(size, next + margin);
    if (!source.Read(from, to, buffer, &data)) return;
    begin = nominal == 0 ? 0 : NextLineStart(data, from, nominal - 1, to == size);
    end = next >= size ? size : NextLineStart(data, from, next - 1, to == size);
  }
  if (begin > end) return;
  // Its lines, as many as its records or more (a quoted field may hold a line break).
  const char* first = data.data() + (begin - from);
  const size_t bytes = static_cast<size_t>(end - begin);
  size_t lines = static_cast<size_t>(std::count(first, first + bytes, '\n'));
  if (lines == 0) lines = static_cast<size_t>(std::count(first, first + bytes, '\r'));
  out->cells.ReserveRows(lines + 1);
  out->begin = begin;
  out->end = end;
  ImportError error;
  RecordParser parser(options, &error, decoding);
  const char* base = data.data() - from;  // file offset -> pointer
  parser.StopAt(base + end, nominal == 0);
  size_t consumed = 0;
  std::string_view text(base + begin, static_cast<size_t>(to - begin));
  out->cells.set_input(text);
  if (!parser.Feed(text, to == size, &consumed, out->cells)) return;
  if (begin + consumed != end) return;
  out->extent = parser.extent();
  out->cells.Resolve(shared);
  out->ok = true;
}

// Imports the file in pieces parsed on workers and set into the sheet in file order by
// `sink`, as long as the pieces are good; `parser` passes over them. Returns the file
// offset the import reached (a record start; `size` when done).
uint64_t ImportChunks(RecordParser& parser, SheetSink& sink, Worksheet& sheet,
                      const PieceSource& source, Decoding decoding,
                      const TextImportOptions& options,
                      const std::function<void(double)>& progress) {
  const uint64_t size = source.size;
  const int count = static_cast<int>((size + kChunkBytes - 1) / kChunkBytes);
  const int threads = parallel::WorkersFor(count, kMaxWorkers);
  if (count < 4 || threads < 2 || options.start_row > 1) return 0;

  // A window of pieces in flight: a worker starts piece k only once piece k - window is
  // set. Setting the cells in order is quick beside parsing, so a piece for each worker
  // and one being set keep every worker busy.
  const int window = threads + 1;
  uint64_t reached = 0;
  bool reserved = false;
  // Workers look the pieces' texts up in the pool while the piece in turn interns its
  // new ones.
  StringPool& pool = sheet.strings();
  struct SharedReads {
    StringPool& pool;
    explicit SharedReads(StringPool& p) : pool(p) { pool.set_shared_reads(true); }
    ~SharedReads() { pool.set_shared_reads(false); }
  } shared_reads(pool);
  // The pieces by k % window, for their turns; where the pieces taken so far end, and
  // their records, which the thread taking a turn reads and moves.
  std::vector<Piece*> pieces(static_cast<size_t>(window));
  uint64_t taken_end = 0;
  int64_t taken_records = parser.records();
  PieceTurns turns(window, [&](int k) {
    Piece& piece = *pieces[static_cast<size_t>(k % window)];
    // A piece must start where the one before ended, and fit below the sheet's last row.
    piece.taken = piece.ok && piece.begin == taken_end &&
                  taken_records + static_cast<int64_t>(piece.extent.records) <= kMaxRows;
    if (!piece.taken) return false;
    try {
      piece.cells.InternMissing(pool);
    } catch (...) {
      piece.taken = false;
      piece.failure = std::current_exception();
      return false;
    }
    taken_end = piece.end;
    taken_records += piece.extent.records;
    return true;
  });
  // Each worker reads its pieces into a buffer of its own.
  // The buffers are allocated here, whichever workers come to use them.
  std::vector<std::vector<char>> buffers(static_cast<size_t>(threads));
  if (source.fd >= 0) {
    for (auto& b : buffers) b.reserve(static_cast<size_t>(kChunkBytes + kChunkMargin + 1));
  }
  parallel::RunOrderedEarly<Piece>(
      count, threads, window,
      [&](int worker, int k, Piece& piece, const std::function<void()>& done) {
        piece.Reset(options.numbers);
        try {
          ParseChunk(source, k, decoding, options, pool, buffers[static_cast<size_t>(worker)],
                     &piece);
        } catch (...) {
          piece.ok = false;  // its turn ends the turns; the failure is thrown in its turn
          piece.failure = std::current_exception();  // to be set
        }
        pieces[static_cast<size_t>(k % window)] = &piece;
        // Handed over first: the cells are set once its turn is over, on whichever thread
        // it runs, while this one may take the turns of the pieces after it.
        done();
        turns.Ready(k);
      },
      [&](int k, Piece& piece) {
        try {
          if (!turns.WaitFor(k) || !piece.taken) {
            if (piece.failure) std::rethrow_exception(piece.failure);
            return false;
          }
          sink.Merge(piece.cells, parser.records(), parser.extent().lines);
          parser.Skip(piece.extent);
          reached = piece.end;
          if (!reserved) {
            ReserveRows(sheet, parser.records(), static_cast<size_t>(piece.end), size);
            reserved = true;
          }
          if (progress) progress(static_cast<double>(k + 1) / count);
        } catch (...) {
          turns.End();  // no turn starts while the workers are stopped and joined
          throw;
        }
        return true;
      });
  return reached;
}

std::string ErrnoText(int err) {
  switch (err) {
    case ENOENT:
      return "no such file";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EISDIR:
      return "is a directory";
    case ENOTDIR:
      return "a folder on the path is not a directory";
    case ENXIO:
      return "is not a regular file (a socket or a device without a reader)";
    default: {
      std::string s = std::strerror(err);
      if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
      return s;
    }
  }
}

automation::Cause CauseOfErrno(int err) {
  switch (err) {
    case ENOENT:
      return automation::Cause::kExportMissing;
    case EACCES:
    case EPERM:
      return automation::Cause::kExportUnreadable;
    case EISDIR:
    case ENXIO:
      return automation::Cause::kExportNotAFile;
    default:
      return automation::Cause::kUnspecified;
  }
}

std::string FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is not a regular file (a FIFO)";
  if (S_ISCHR(mode)) return "is not a regular file (a character device)";
  if (S_ISBLK(mode)) return "is not a regular file (a block device)";
  if (S_ISSOCK(mode)) return "is not a regular file (a socket)";
  return "is not a regular file";
}

// Reads `size` bytes of `fd` from `offset` into `out`; false (errno set) when it cannot.
bool ReadAt(int fd, uint64_t offset, char* out, size_t size) {
  for (size_t got = 0; got < size;) {
    ssize_t r = pread(fd, out + got, size - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) {
      errno = EIO;  // the file has shrunk
      return false;
    }
    got += static_cast<size_t>(r);
  }
  return true;
}

// Whether the file is valid UTF-8 throughout, read in slices; a sequence cut by a
// slice's end is read again with the next.
bool FileIsValidUtf8(int fd, uint64_t size) {
  std::vector<char> buffer(kSliceBytes);
  for (uint64_t at = 0; at < size;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - at));
    if (!ReadAt(fd, at, buffer.data(), n)) return false;
    size_t valid = ValidUtf8Prefix(buffer.data(), buffer.data() + n);
    bool last = at + n == size;
    if (valid < n && (last || n - valid >= 4)) return false;
    at += valid;
  }
  return true;
}

// The decoding of an input that starts with `head` and has no UTF-16 mark. A UTF-8 mark
// says UTF-8; otherwise the decision waits for the input's end, unless the pool holds
// texts already (deferring needs a pool of this import's texts alone): then the whole
// input is checked first.
Decoding DecodingFor(std::string_view head, const StringPool& pool,
                     const std::function<bool()>& input_is_utf8) {
  if (head.starts_with("\xEF\xBB\xBF")) return Decoding::kUtf8;
  if (pool.size() == 0) return Decoding::kDeferred;
  return input_is_utf8() ? Decoding::kUtf8 : Decoding::kWindows1252;
}

// Imports bytes held in memory, which need no check of a UTF-16 mark; `in_pieces` says
// whether a large input is parsed in pieces on several threads.
bool ImportBytes(std::string_view bytes, const TextImportOptions& options, Workbook& book,
                 Worksheet& sheet, ImportError* error, Decoding decoding, bool in_pieces,
                 const std::function<void(double)>& progress = {}) {
  const uint32_t first_new_text = static_cast<uint32_t>(sheet.strings().size());
  RecordParser parser(options, error, decoding);
  SheetSink sink(sheet, book.styles(), options.numbers);
  parser.set_input_check([bytes] { return IsValidUtf8(bytes); });
  size_t pos = 0;
  if (in_pieces) {
    PieceSource source{-1, bytes, bytes.size()};
    pos =
        static_cast<size_t>(ImportChunks(parser, sink, sheet, source, decoding, options, progress));
    if (pos == bytes.size() && pos > 0) {
      if (parser.settled_as_windows1252()) sink.DecodeAsWindows1252(first_new_text);
      return true;
    }
  }
  size_t slice = kSliceBytes;
  bool reserved = pos > 0;
  while (true) {
    size_t n = std::min(slice, bytes.size() - pos);
    bool final = pos + n == bytes.size();
    size_t consumed = 0;
    if (!parser.Feed(bytes.substr(pos, n), final, &consumed, sink)) return false;
    pos += consumed;
    if (final) {
      if (parser.settled_as_windows1252()) sink.DecodeAsWindows1252(first_new_text);
      return true;
    }
    if (!reserved && parser.records() > 0) {
      ReserveRows(sheet, parser.records(), pos, bytes.size());
      reserved = true;
    }
    // A record longer than the slice: take a larger one.
    slice = consumed == 0 ? slice * 2 : kSliceBytes;
  }
}

// A UTF-16 text with its mark, decoded as a whole to UTF-8 and imported as such.
bool ImportUtf16(std::string_view bytes, const TextImportOptions& options, Workbook& book,
                 Worksheet& sheet, ImportError* error) {
  std::string text;
  AppendUtf16AsUtf8(text, bytes.substr(2), FindUtf16Mark(bytes));
  return ImportBytes(text, options, book, sheet, error, Decoding::kUtf8, false);
}

// The pool's full lookup table while an import interns, given back when it ends: after
// it few texts are interned (a report's captions and titles).
class ImportLookup {
 public:
  explicit ImportLookup(StringPool& pool) : pool_(pool) { pool_.FullLookup(); }
  ~ImportLookup() { pool_.CompactLookup(); }
  ImportLookup(const ImportLookup&) = delete;
  ImportLookup& operator=(const ImportLookup&) = delete;

 private:
  StringPool& pool_;
};

}  // namespace

bool ImportText(std::string_view bytes, const TextImportOptions& options, Workbook& book,
                Worksheet& sheet, ImportError* error) {
  *error = ImportError{};
  ImportLookup lookup(sheet.strings());
  if (FindUtf16Mark(bytes) != Utf16Order::kNone) {
    return ImportUtf16(bytes, options, book, sheet, error);
  }
  Decoding decoding =
      DecodingFor(bytes.substr(0, 3), sheet.strings(), [bytes] { return IsValidUtf8(bytes); });
  return ImportBytes(bytes, options, book, sheet, error, decoding, false);
}

bool ImportTextFile(const std::string& path, const TextImportOptions& options, Workbook& book,
                    Worksheet& sheet, ImportError* error,
                    const std::function<void(double)>& progress) {
  *error = ImportError{};
  ImportLookup lookup(sheet.strings());
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    error->cause = CauseOfErrno(errno);
    error->message = "'" + path + "' cannot be opened: " + ErrnoText(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0) {
    error->cause = CauseOfErrno(errno);
    error->message = "'" + path + "' cannot be read: " + ErrnoText(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error->message = "'" + path + "' " + FileKind(st.st_mode);
    error->cause = automation::Cause::kExportNotAFile;
    return false;
  }

  const uint64_t size = static_cast<uint64_t>(st.st_size);
  char head_bytes[3] = {};
  const size_t head_size = static_cast<size_t>(std::min<uint64_t>(size, 3));
  if (!ReadAt(fd.get(), 0, head_bytes, head_size)) {
    error->cause = CauseOfErrno(errno);
    error->message = "'" + path + "' cannot be read: " + ErrnoText(errno);
    return false;
  }
  const std::string_view head(head_bytes, head_size);
  if (FindUtf16Mark(head) != Utf16Order::kNone) {
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!ReadAt(fd.get(), 0, bytes.data(), bytes.size())) {
      error->cause = CauseOfErrno(errno);
      error->message = "'" + path + "' cannot be read: " + ErrnoText(errno);
      return false;
    }
    std::string text;
    AppendUtf16AsUtf8(text, std::string_view(bytes).substr(2), FindUtf16Mark(head));
    std::string().swap(bytes);  // the decoded text takes its place
    return ImportBytes(text, options, book, sheet, error, Decoding::kUtf8, true, progress);
  }
  auto file_is_utf8 = [&fd, size] { return FileIsValidUtf8(fd.get(), size); };
  const Decoding decoding = DecodingFor(head, sheet.strings(), file_is_utf8);
  const uint32_t first_new_text = static_cast<uint32_t>(sheet.strings().size());
  RecordParser parser(options, error, decoding);
  SheetSink sink(sheet, book.styles(), options.numbers);
  parser.set_input_check(file_is_utf8);
  // A large file is parsed in pieces on several threads, as far as that gives the same
  // cells as parsing it in order; the rest (all of it, at worst) is parsed here.
  uint64_t parsed = ImportChunks(parser, sink, sheet, PieceSource{fd.get(), {}, size}, decoding,
                                 options, progress);
  if (parsed == size && size > 0) {
    if (parser.settled_as_windows1252()) sink.DecodeAsWindows1252(first_new_text);
    return true;
  }
  // Positioned explicitly: a positioned read of the pieces may have moved the offset.
  if (lseek(fd.get(), static_cast<off_t>(parsed), SEEK_SET) < 0) {
    error->cause = CauseOfErrno(errno);
    error->message = "'" + path + "' cannot be read: " + ErrnoText(errno);
    return false;
  }
  size_t capacity = kSliceBytes;
  std::unique_ptr<char[]> buffer(new char[capacity]);
  size_t have = 0;  // bytes in the buffer not parsed yet
  bool eof = false, reserved = parsed > 0;
  while (true) {
    while (have < capacity && !eof) {
      ssize_t r = read(fd.get(), buffer.get() + have, capacity - have);
      if (r < 0) {
        if (errno == EINTR) continue;
        error->cause = CauseOfErrno(errno);
        error->message = "'" + path + "' cannot be read: " + ErrnoText(errno);
        return false;
      }
      if (r == 0) eof = true;
      have += static_cast<size_t>(r);
    }
    size_t consumed = 0;
    if (!parser.Feed(std::string_view(buffer.get(), have), eof, &consumed, sink)) return false;
    if (eof) {
      if (parser.settled_as_windows1252()) sink.DecodeAsWindows1252(first_new_text);
      return true;
    }
    parsed += consumed;
    if (progress && st.st_size > 0) {
      progress(static_cast<double>(parsed) / static_cast<double>(st.st_size));
    }
    if (!reserved && parser.records() > 0) {
      ReserveRows(sheet, parser.records(), parsed, static_cast<uint64_t>(st.st_size));
      reserved = true;
    }
    std::memmove(buffer.get(), buffer.get() + consumed, have - consumed);
    have -= consumed;
    if (have == capacity) {  // one record fills the buffer: make room for more of it
      std::unique_ptr<char[]> bigger(new char[capacity * 2]);
      std::memcpy(bigger.get(), buffer.get(), have);
      buffer = std::move(bigger);
      capacity *= 2;
    }
  }
}

std::string SheetNameForStem(std::string_view name) {
  // A Linux file name is bytes: UTF-8 when it is valid UTF-8, else Windows-1252.
  std::string decoded;
  if (IsValidUtf8(name)) {
    decoded.assign(name);
  } else {
    AppendWindows1252(decoded, name.data(), name.data() + name.size());
  }
  // Cut to the longest name, counted in UTF-16 units as the application counts it; a
  // character of two units that would pass the limit is left out whole.
  std::string result;
  size_t units = 0;
  for (size_t i = 0; i < decoded.size();) {
    unsigned char b = static_cast<unsigned char>(decoded[i]);
    size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    units += n == 4 ? 2 : 1;
    if (units > kMaxSheetName) break;
    // Characters a sheet name cannot hold, control characters among them, become "_".
    if (std::string_view(":\\/?*[]").find(decoded[i]) != std::string_view::npos || b < 0x20 ||
        b == 0x7F) {
      result.push_back('_');
    } else {
      result.append(decoded, i, n);
    }
    i += n;
  }
  if (result.empty()) return "Sheet";
  if (result.front() == '\'') result.front() = '_';
  if (result.back() == '\'') result.back() = '_';
  // The application keeps "History" for a shared workbook's change history and refuses
  // it as a sheet name; an export named so gets the name with "_" added instead.
  if (base::EqualsIgnoreCase(result, "History")) result += '_';
  return result;
}

}  // namespace engine
