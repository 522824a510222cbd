// The few POSIX file calls the text import makes, on Windows: open takes the UTF-8
// path as a wide name and reads bytes as they are (binary mode, no CR LF folding);
// pread reads at an offset through the file's handle, so that several threads can
// read pieces of one file at once (it moves the file offset, unlike POSIX pread, so
// the import positions the offset itself before reading on in order).
#ifndef ENGINE_IMPORT_WINDOWS_FILE_IO_H_
#define ENGINE_IMPORT_WINDOWS_FILE_IO_H_

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "automation/utf16.h"

#define O_CLOEXEC _O_NOINHERIT
#define O_NONBLOCK 0  // no FIFOs to wait for
#define S_ISSOCK(mode) 0
#ifndef S_ISBLK
#define S_ISBLK(mode) 0
#endif

namespace engine::windows_io {

inline int OpenUtf8(const char* path, int flags) {
  return _wopen(automation::Widen(path).c_str(), flags | _O_BINARY);
}

inline long long PositionedRead(int fd, void* buffer, size_t size, long long offset) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
  DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(handle, buffer, chunk, &got, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
  }
  return got;
}

}  // namespace engine::windows_io

#define open(path, flags) ::engine::windows_io::OpenUtf8(path, flags)
#define pread(fd, buffer, size, offset) \
  ::engine::windows_io::PositionedRead(fd, buffer, size, offset)

#endif  // ENGINE_IMPORT_WINDOWS_FILE_IO_H_
