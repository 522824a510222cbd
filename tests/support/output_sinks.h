// Sinks for the writer's tests: one that keeps every byte, one that fails as a full disk
// does.
#ifndef TESTS_SUPPORT_OUTPUT_SINKS_H_
#define TESTS_SUPPORT_OUTPUT_SINKS_H_

#include <cstddef>
#include <string>

#include "xlsx/writer.h"

namespace output_sinks {

// Keeps the package's bytes in memory.
class StringSink : public xlsx::OutputSink {
 public:
  bool Write(const void* data, size_t size, std::string* /*error*/) override {
    bytes.append(static_cast<const char*>(data), size);
    return true;
  }
  std::string bytes;
};

// Takes `limit` bytes, then refuses every write with "disk full".
class FullDiskSink : public xlsx::OutputSink {
 public:
  explicit FullDiskSink(size_t limit) : limit_(limit) {}
  bool Write(const void* /*data*/, size_t size, std::string* error) override {
    written_ += size;
    if (written_ <= limit_) return true;
    *error = "disk full";
    return false;
  }

 private:
  size_t limit_, written_ = 0;
};

}  // namespace output_sinks

#endif  // TESTS_SUPPORT_OUTPUT_SINKS_H_
