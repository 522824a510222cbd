#include "engine/import/chunk_sink.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// Calls f(i, t) for i = 0 .. n - 1 and t = text(i), a text number of the piece (of hash
// hashes[t]), telling `shared` a few texts ahead what is coming: a lookup in a large pool
// misses the cache at the text's slot, then at the entry the slot names, then at that
// entry's bytes.
template <class Text, class F>
void WithLookAhead(const StringPool& shared, const std::vector<uint32_t>& hashes, size_t n,
                   Text text, F f) {
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < n; ++i) {
    if (i + 3 * kAhead < n) shared.PrefetchSlot(hashes[text(i + 3 * kAhead)]);
    if (i + 2 * kAhead < n) shared.PrefetchEntry(hashes[text(i + 2 * kAhead)]);
    if (i + kAhead < n) shared.PrefetchText(hashes[text(i + kAhead)]);
    f(i, text(i));
  }
}

}  // namespace

void ChunkSink::Begin(NumberReading reading) {
  reading_ = reading;
  record_lines_.clear();
  for (Column& c : columns_) {
    c.kinds.clear();
    c.bits.clear();
    c.formats.clear();
  }
  reserved_rows_ = 0;
  oldest_ = waiting_count_ = 0;
  input_ = {};
  texts_.Clear();
  hashes_.clear();
  shared_ids_.clear();
  missing_.clear();
  formats_used_.clear();
  std::fill(std::begin(format_seen_), std::end(format_seen_), false);
}

void ChunkSink::ReserveRows(size_t rows) {
  reserved_rows_ = rows;
  for (Column& c : columns_) Reserve(c);
}

void ChunkSink::Reserve(Column& c) const {
  c.kinds.reserve(reserved_rows_);
  c.bits.reserve(reserved_rows_);
  c.formats.reserve(reserved_rows_);
}

void ChunkSink::Set(int row, int col, std::string_view text) {
  GeneralValue v = ConvertGeneral(text, reading_);
  if (static_cast<size_t>(col) > columns_.size()) {
    const size_t had = columns_.size();
    columns_.resize(static_cast<size_t>(col));
    for (size_t c = had; c < columns_.size(); ++c) Reserve(columns_[c]);
  }
  Column& c = columns_[static_cast<size_t>(col - 1)];
  // Rows arrive in order: the rows since the column's last cell had no field in it.
  const size_t i = static_cast<size_t>(row - 1);
  c.kinds.resize(i, CellKind::kEmpty);
  c.bits.resize(i, 0);
  c.formats.resize(i, 0);
  uint64_t bits = 0;
  uint8_t format = 0;
  CellKind kind = CellKind::kText;
  switch (v.kind) {
    case GeneralValue::Kind::kText:
      if (text.data() >= input_.data() &&
          text.data() + text.size() <= input_.data() + input_.size()) {
        // Its slot is fetched now and its entry and bytes a few texts later, all before
        // it is interned, in the order the texts come.
        const uint32_t hash = StringPool::Hash(text);
        texts_.PrefetchSlot(hash);
        if (waiting_count_ == kWaiting) InternOldest();
        constexpr size_t kStep = kWaiting / 3;
        if (waiting_count_ >= kStep) {
          texts_.PrefetchEntry(waiting_[(oldest_ + waiting_count_ - kStep) % kWaiting].hash);
        }
        if (waiting_count_ >= 2 * kStep) {
          texts_.PrefetchText(waiting_[(oldest_ + waiting_count_ - 2 * kStep) % kWaiting].hash);
        }
        waiting_[(oldest_ + waiting_count_++) % kWaiting] =
            Waiting{text.data(), static_cast<uint32_t>(text.size()), hash,
                    static_cast<uint32_t>(col - 1), static_cast<uint32_t>(i)};
      } else {
        Flush();
        bits = InternText(text, StringPool::Hash(text));
      }
      break;
    case GeneralValue::Kind::kNumber:
      kind = CellKind::kNumber;
      format = static_cast<uint8_t>(v.format);
      std::memcpy(&bits, &v.number, sizeof bits);
      if (!format_seen_[format]) {
        format_seen_[format] = true;
        formats_used_.push_back(v.format);
      }
      break;
    case GeneralValue::Kind::kBool:
      kind = CellKind::kBool;
      bits = v.boolean ? 1 : 0;
      break;
    case GeneralValue::Kind::kError:
      kind = CellKind::kError;
      bits = static_cast<uint32_t>(v.error);
      break;
  }
  c.kinds.push_back(kind);
  c.bits.push_back(bits);
  c.formats.push_back(format);
}

void ChunkSink::InternOldest() {
  const Waiting& w = waiting_[oldest_];
  columns_[w.column].bits[w.index] = InternText(std::string_view(w.text, w.size), w.hash);
  oldest_ = (oldest_ + 1) % kWaiting;
  --waiting_count_;
}

uint32_t ChunkSink::InternText(std::string_view text, uint32_t hash) {
  const uint32_t t = texts_.Intern(text, hash);
  if (t == hashes_.size()) hashes_.push_back(hash);
  return t;
}

void ChunkSink::Flush() {
  while (waiting_count_ > 0) InternOldest();
}

void ChunkSink::Resolve(const StringPool& shared) {
  Flush();
  const uint32_t n = static_cast<uint32_t>(texts_.size());
  shared_ids_.resize(n);
  StringPool::Reading reading(shared);
  WithLookAhead(
      shared, hashes_, n, [](size_t i) { return static_cast<uint32_t>(i); },
      [&](size_t, uint32_t t) {
        shared_ids_[t] = shared.Find(texts_.Get(t), hashes_[t]);
        if (shared_ids_[t] == StringPool::kNotFound) missing_.push_back(t);
      });
}

void ChunkSink::InternMissing(StringPool& shared) {
  shared.FreeUnreadTables();
  // The first pieces bring most of the file's texts: one growth for each of them.
  shared.Reserve(shared.size() + missing_.size());
  WithLookAhead(
      shared, hashes_, missing_.size(), [this](size_t i) { return missing_[i]; },
      [&](size_t, uint32_t t) { shared_ids_[t] = shared.Intern(texts_.Get(t), hashes_[t]); });
  missing_.clear();
}

}  // namespace engine
