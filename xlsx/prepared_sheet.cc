#include "xlsx/prepared_sheet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "xlsx/parts.h"

namespace xlsx {

namespace {

double Seconds(std::chrono::steady_clock::time_point from,
               std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

// The jobs that exist. A run may end with its workbook never freed (exit would only free
// it piece by piece), so exit stops the jobs still running; no thread outlives main.
struct PreparedSheet::Registry {
  std::mutex mutex;
  std::vector<PreparedSheet*> live;

  static Registry& Get() {
    static Registry* registry = [] {
      static Registry r;
      std::atexit(StopAll);  // after r: runs before r goes
      return &r;
    }();
    return *registry;
  }
  static void StopAll() {
    Registry& r = Get();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (PreparedSheet* p : r.live) p->Stop();
  }
};

namespace {

// Whether the process may write files of any size. Under a file-size limit a write past
// it raises SIGXFSZ, which would end the run in the middle of the report; the workbook's
// own writes are guarded against it, the temporary file's would not be.
bool FilesUnlimited() {
#ifdef _WIN32
  return true;
#else
  struct rlimit limit;
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
#endif
}

}  // namespace

// Where the deflated chunks wait for the write: an unnamed temporary file, else memory.
class PreparedSheet::KeptChunks {
 public:
  explicit KeptChunks(bool in_memory)
      : file_(in_memory || !FilesUnlimited() ? nullptr : std::tmpfile()) {}
  ~KeptChunks() {
    if (file_) std::fclose(file_);
  }
  KeptChunks(const KeptChunks&) = delete;
  KeptChunks& operator=(const KeptChunks&) = delete;

  // Keeps a copy of `chunk`; false when the file cannot take it.
  bool Keep(const DeflatedChunk& chunk) {
    DeflatedChunk& kept = kept_.emplace_back();
    kept.crc = chunk.crc;
    kept.raw = chunk.raw;
    kept.failed = chunk.failed;
    sizes_.push_back(chunk.data.size());
    if (file_) {
      return std::fwrite(chunk.data.data(), 1, chunk.data.size(), file_) == chunk.data.size();
    }
    // A copy of its exact size: the worker's buffer has room to spare and is reused.
    kept.data.assign(chunk.data.begin(), chunk.data.end());
    return true;
  }
  // True when every chunk kept is whole.
  bool Finish() { return !file_ || std::fflush(file_) == 0; }

  size_t size() const { return kept_.size(); }
  // Chunk i, taken in order from 0 into `out` (whose buffer is reused); false when it
  // cannot be read back.
  bool Take(size_t i, DeflatedChunk& out) {
    if (!file_) {
      out = std::move(kept_[i]);  // the chunk written before goes back
      return true;
    }
    if (i == 0 && std::fseek(file_, 0, SEEK_SET) != 0) return false;
    out.data.resize(sizes_[i]);
    out.crc = kept_[i].crc;
    out.raw = kept_[i].raw;
    out.failed = kept_[i].failed;
    return std::fread(out.data.data(), 1, sizes_[i], file_) == sizes_[i];
  }

 private:
  std::FILE* file_;
  std::vector<DeflatedChunk> kept_;  // bytes only when in memory
  std::vector<size_t> sizes_;
};

std::unique_ptr<PreparedSheet> PreparedSheet::Start(engine::Worksheet& sheet, int threads,
                                                    bool in_memory) {
  // Half the writer's threads, but two where it has two: the report runs beside the job,
  // its pivot engine on threads of its own, and each thread costs address space (its
  // stack, a heap arena).
  if (WorksheetChunks::CountOf(sheet) < 2) return nullptr;  // only chunk 0, written at the end
  const int writer = CompressionThreads(threads);
  const int workers = std::max(std::min(writer, 2), writer / 2);
  std::unique_ptr<PreparedSheet> prepared(new PreparedSheet(sheet, workers));
  const size_t pool_size = sheet.strings().size();
  Registry& registry = Registry::Get();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.live.push_back(prepared.get());
  }
  try {
    prepared->thread_ =
        std::thread([p = prepared.get(), pool_size, in_memory] { p->Run(pool_size, in_memory); });
  } catch (const std::system_error&) {
    return nullptr;  // no thread: the sheet is written at the end
  }
  PreparedSheet* p = prepared.get();
  sheet.set_before_change([p] { p->Discard(); });
  return prepared;
}

PreparedSheet::PreparedSheet(engine::Worksheet& sheet, int threads)
    : sheet_(&sheet), threads_(threads) {}

PreparedSheet::~PreparedSheet() {
  if (sheet_) sheet_->set_before_change(nullptr);
  Stop();
  Registry& registry = Registry::Get();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::erase(registry.live, this);
}

void PreparedSheet::Run(size_t pool_size, bool in_memory) {
  const auto start = std::chrono::steady_clock::now();
  try {
    SharedStrings strings(*sheet_, pool_size);
    WorksheetChunks chunks(*sheet_, false, strings);
    count_ = chunks.count();
    level_ = chunks.level();
    kept_ = std::make_unique<KeptChunks>(in_memory);
    bool kept = true;
    // A stop leaves the chunks in flight empty; they are dropped unread.
    ChunkGenerator generate = [&](int k, ChunkStream& out) {
      if (!stop_.load(std::memory_order_relaxed)) chunks.Generate(k, out);
    };
    DeflateChunkRange(
        1, count_, count_, threads_, generate,
        [&](int, DeflatedChunk& chunk) {
          if (stop_.load(std::memory_order_relaxed)) return false;
          return kept = kept_->Keep(chunk);  // a full disk: the sheet is written at the end
        },
        &times_, level_);
    complete_ = kept && kept_->Finish() && !stop_.load();
    texts_ = strings.count();
    ids_ = std::move(strings).TakeIds();
  } catch (...) {
    failure_ = std::current_exception();
  }
  times_.ahead = Seconds(start, std::chrono::steady_clock::now());
}

void PreparedSheet::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void PreparedSheet::Discard() {
  Stop();
  sheet_ = nullptr;
  failure_ = nullptr;
  kept_.reset();
  ids_ = TextIds();
}

void PreparedSheet::Wait() {
  if (!thread_.joinable()) return;
  const auto start = std::chrono::steady_clock::now();
  thread_.join();
  times_.waited = Seconds(start, std::chrono::steady_clock::now());
}

const engine::Worksheet* PreparedSheet::KnownTexts(const TextIds** ids, uint64_t* texts) {
  if (!sheet_) return nullptr;
  Wait();
  if (failure_ || !complete_) return nullptr;
  *ids = &ids_;
  *texts = texts_;
  return sheet_;
}

bool PreparedSheet::Usable(const engine::Worksheet& sheet, const SharedStrings& strings) {
  if (&sheet != sheet_) return false;
  Wait();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  if (!complete_ || count_ < 2 || WorksheetChunks::LevelOf(sheet) != level_) return false;
  // A text's index is its rank among the ids some cell uses: the job's are right when
  // the sheet's ids lead the workbook's.
  return ids_.Lead(strings.ids());
}

bool PreparedSheet::Write(bool active, const std::string& name, const SharedStrings& strings,
                          const WriteContext& context) {
  ZipWriter& zip = context.zip;
  std::string* error = context.error;
  WriteTimes* times = context.times;
  engine::Worksheet& sheet = *sheet_;
  sheet.set_before_change(nullptr);
  sheet_ = nullptr;
  std::unique_ptr<KeptChunks> kept = std::move(kept_);
  if (times) {
    times->deflate += times_.deflate;
    times->ahead += times_.ahead;
    times->waited += times_.waited;
  }
  WorksheetChunks part(sheet, active, strings);
  if (!zip.BeginEntry(name, error, part.SizeBound())) return false;
  uint32_t crc = 0;
  uint64_t size = 0;
  bool ok = true;
  DeflateChunkRange(
      0, 1, count_, 1, part.generator(),
      [&](int, DeflatedChunk& chunk) { return ok = WriteChunk(chunk, zip, &crc, &size, error); },
      times, level_);
  DeflatedChunk chunk;
  for (size_t i = 0; ok && i < kept->size(); ++i) {
    if (!kept->Take(i, chunk)) {
      *error = "cannot read back the part deflated ahead from its temporary file";
      return false;
    }
    ok = WriteChunk(chunk, zip, &crc, &size, error);
  }
  return ok && zip.EndEntry(crc, size, error);
}

}  // namespace xlsx
