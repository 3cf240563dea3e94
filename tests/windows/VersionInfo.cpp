// Prints the version resource of a program file as Explorer reads it, one
// "Name=value" line each, in UTF-8.
// Usage: version_info PROGRAM.exe
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Called twice: with a null buffer the conversion only reports the bytes needed, and the second
// call fills them in. The length of -1 makes both count the terminating NUL, so "A" gives a size
// of 2 and a one-byte result.
std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.pop_back();  // the terminating NUL
  return utf8;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: version_info PROGRAM.exe\n", stderr);
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  std::vector<char> data(size);
  if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, data.data())) {
    std::fputs("no version resource\n", stderr);
    return 1;
  }

  // The queries below hand back pointers into data, so nothing is freed and data has to outlive
  // them.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) {
    // Two 16-bit parts are packed in each DWORD, the more significant one high: 0x00010002 prints
    // as 1.2.
    std::printf("FixedFileVersion=%u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
                unsigned{LOWORD(fixed->dwFileVersionMS)}, unsigned{HIWORD(fixed->dwFileVersionLS)},
                unsigned{LOWORD(fixed->dwFileVersionLS)});
  }

  // Explorer reads the strings of the first language the file lists.
  struct Translation {
    WORD language;
    WORD codePage;
  }* translation = nullptr;
  // The length is in bytes here, so a block too short for one pair counts as no translation.
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof(Translation)) {
    std::fputs("no translation listed\n", stderr);
    return 1;
  }
  for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription",
                              L"OriginalFilename", L"CompanyName", L"LegalCopyright"}) {
    wchar_t path[128];
    // Language 0x0409 with code page 0x04b0 gives \StringFileInfo\040904b0\ProductName.
    swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
             translation->codePage, name);
    wchar_t* value = nullptr;
    // A name the resource lacks prints no line and leaves the exit code at 0.
    if (VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&value), &length)) {
      std::printf("%s=%s\n", Utf8(name).c_str(), Utf8(value).c_str());
    }
  }
  return 0;
}
