// PresentWorkbook on Windows: the same contract as on POSIX systems. The workbook is
// written to a hidden temporary file in the output folder that the system deletes when the
// process ends, flushed, and renamed through its handle to the first free name; a rename
// never replaces an existing file.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "automation/utf16.h"
#include "engine/present.h"
#include "engine/progress.h"
#include "engine/write_phases.h"
#include "xlsx/writer.h"

namespace engine {

namespace {

using automation::Narrow;
using automation::Widen;

// The system's text for an error code, without the trailing line break and full stop.
std::string SystemMessage(DWORD code) {
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address here,
  // hence the cast below; LocalFree releases it once it is copied.
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::wstring message = n && text ? std::wstring(text, n) : L"";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L'.' || message.back() == L' ')) {
    message.pop_back();
  }
  // A code without a system text still gives something to report, such as "error 1234".
  if (message.empty()) return "error " + std::to_string(code);
  if (message[0] >= L'A' && message[0] <= L'Z') message[0] = message[0] - L'A' + L'a';
  return Narrow(message);
}

// Reads the calling thread's last error, so it must run before another system call replaces that
// code.
std::string LastError(const std::string& what) {
  return what + ": " + SystemMessage(GetLastError());
}

// Borrows the handle, which PresentWorkbook creates and closes. Write returns true only once the
// whole buffer has gone out.
class HandleSink : public xlsx::OutputSink {
 public:
  explicit HandleSink(HANDLE handle) : handle_(handle) {}
  bool Write(const void* data, size_t size, std::string* error) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      // WriteFile takes a 32-bit count, so one call is given at most 1 GiB: a 2.5 GiB buffer needs
      // at least three calls.
      DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!WriteFile(handle_, p, chunk, &written, nullptr)) {
        *error = LastError("cannot write the workbook");
        return false;
      }
      p += written;
      size -= written;
    }
    return true;
  }

 private:
  HANDLE handle_;
};

// Sets whether the system deletes the file when its last handle is closed, which it does
// however the process ends.
bool SetDeletePending(HANDLE file, bool pending) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = pending ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// What renames a file to `path`, never replacing an existing file (RenameByHandle).
std::vector<char> RenameTo(const std::wstring& path) {
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, path.data(), path.size() * sizeof(wchar_t));
  return buffer;
}

// Gives the open file the name `rename` holds; allocates nothing.
bool RenameByHandle(HANDLE file, std::vector<char>& rename) {
  return SetFileInformationByHandle(file, FileRenameInfo, rename.data(),
                                    static_cast<DWORD>(rename.size()));
}

// The workbook's attributes once it is named: neither hidden nor temporary.
bool SetNormalAttributes(HANDLE file) {
  FILE_BASIC_INFO basic = {};  // zero times: left as they are
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

automation::Cause CauseOfWriteError(DWORD code) {
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return automation::Cause::kOutputFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return automation::Cause::kOutputNotWritable;
    default:
      return automation::Cause::kUnspecified;
  }
}

}  // namespace

PresentResult PresentWorkbook(const Workbook& book, const std::string& export_stem,
                              const std::string& report_name, const ApplicationSettings& settings,
                              xlsx::PreparedSheet* prepared) {
  PresentResult result;
  std::wstring setting = Widen(settings.output_dir.empty() ? "." : settings.output_dir);
  std::wstring full(32768, L'\0');
  DWORD length =
      GetFullPathNameW(setting.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) {
    result.error = LastError("cannot use the output folder '" + Narrow(setting) + "'");
    result.cause = automation::Cause::kOutputFolderUnusable;
    return result;
  }
  full.resize(length);
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    result.error = LastError("cannot use the output folder '" + Narrow(setting) + "'");
    result.cause = automation::Cause::kOutputFolderUnusable;
    return result;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    result.error = "cannot use the output folder '" + Narrow(setting) + "': not a directory";
    result.cause = automation::Cause::kOutputFolderUnusable;
    return result;
  }
  const std::string dir = Narrow(full);
  const std::wstring folder = full.back() == L'\\' ? full : full + L"\\";

  // A temporary name no one else uses, created exclusively, hidden and marked for deletion
  // at once: until it is named, the system removes it whenever the process ends, even
  // when it is killed.
  std::string stem = (export_stem.empty() ? "report" : export_stem) + "-" + report_name;
  std::random_device rd;
  std::wstring tmp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
    tmp = folder + Widen("." + stem + "." + suffix + ".tmp");
    file =
        CreateFileW(tmp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    result.cause = CauseOfWriteError(GetLastError());
    result.error = LastError("cannot create a file in '" + dir + "'");
    return result;
  }
  // Closing the handle removes the file while it is marked; unmarked, it is deleted by name.
  bool pending = SetDeletePending(file, true);
  auto fail = [&](std::string why) {
    if (result.cause == automation::Cause::kUnspecified) {
      result.cause = CauseOfWriteError(GetLastError());
    }
    if (!pending) SetDeletePending(file, true);
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    result.error = std::move(why);
    return result;
  };
  if (!pending)
    return fail(LastError("cannot mark the temporary file in '" + dir + "' for deletion"));

  // A write or a naming that throws (no memory, a failed job rethrown) closes the file on
  // the way out, marked, so that it goes at once rather than when the process ends.
  try {
    HandleSink sink(file);
    xlsx::WriteOptions options;
    options.pivot_parts = settings.pivot_parts;
    options.threads = settings.threads;  // the file is the same whatever it is
    options.prepared = prepared;
    xlsx::WriteTimes times;
    options.times = &times;
    std::string error;
    bool written = xlsx::WriteWorkbook(book, options, sink, &error);
    AddWritePhases(times);
    if (!written) return fail(error);
    {
      // The file is on disk before it is given its name.
      Phase phase("fsync");
      if (!FlushFileBuffers(file)) return fail(LastError("cannot flush the workbook to disk"));
    }
    if (!SetNormalAttributes(file)) return fail(LastError("cannot finish writing the workbook"));

    // Name the finished file by its handle with the first free name; an existing file is never
    // replaced. The deletion mark is cleared only for the moment of each attempt. What the
    // attempt and its success need is made before the mark is cleared, so that a run that
    // finds no memory never leaves the file unmarked, under either name.
    std::string final_name;
    std::wstring target;
    std::string path;  // the result's
    for (int n = 1; n < 10000; ++n) {
      final_name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".xlsx";
      target = folder + Widen(final_name);
      path = Narrow(folder) + final_name;
      std::vector<char> rename = RenameTo(target);
      if (!SetDeletePending(file, false)) {
        return fail(LastError("cannot keep the workbook '" + final_name + "'"));
      }
      pending = false;
      if (RenameByHandle(file, rename)) break;
      DWORD code = GetLastError();
      pending = SetDeletePending(file, true);
      SetLastError(code);
      if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
        return fail(LastError("cannot name the workbook '" + final_name + "'"));
      }
      final_name.clear();
    }
    if (final_name.empty()) return fail("every name for the workbook in '" + dir + "' is taken");
    const bool closed = CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (!closed) {
      const DWORD code = GetLastError();
      DeleteFileW(target.c_str());
      SetLastError(code);
      result.cause = CauseOfWriteError(code);
      result.error = LastError("cannot finish writing the workbook '" + final_name + "'");
      return result;
    }
    result.ok = true;
    result.path.swap(path);
    return result;
  } catch (...) {
    if (file != INVALID_HANDLE_VALUE) {
      if (!pending) SetDeletePending(file, true);
      CloseHandle(file);
    }
    throw;
  }
}

}  // namespace engine
