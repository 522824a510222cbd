// Prints the version resource of a program as Windows reads it (GetFileVersionInfoW),
// one "Name=value" line each, for scripts/test-windows.sh:
//   print_version_info.exe PROGRAM.exe
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

// Exits with 2 on wrong usage, 1 when the version resource cannot be read, else 0, even if some
// values are absent.
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: print_version_info PROGRAM.exe\n");
    return 2;
  }
  DWORD size = GetFileVersionInfoSizeW(argv[1], nullptr);
  std::vector<char> data(size);
  // A size of 0 means the first call failed; testing it first skips the second call, so
  // GetLastError still reports that failure.
  if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, data.data())) {
    std::fprintf(stderr, "print_version_info: no version resource (error %lu)\n", GetLastError());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) {
    // Each DWORD packs two parts, high word first: 0x00010002 in dwFileVersionMS prints as 1.2.
    std::printf("FixedFileVersion=%d.%d.%d.%d\n", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                LOWORD(fixed->dwFileVersionLS));
  }
  for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileDescription", L"FileVersion",
                              L"OriginalFilename"}) {
    // The table is picked by language and code page in hex: 0x0409 is US English, 0x04B0 (1200)
    // Unicode.
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* value = nullptr;
    // On success value points into data, so it is not freed; an absent name prints no line.
    if (VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) {
      std::printf("%ls=%ls\n", name, value);
    }
  }
  return 0;
}
