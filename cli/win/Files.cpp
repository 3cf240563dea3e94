#include "Files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

#include "Console.h"
#include "Encoding.h"
#include "Options.h"
#include "Trace.h"
#include "Unicode.h"

namespace quelvaro::cli {

namespace {

constexpr int kStdin = 0;
constexpr int kStdout = 1;
constexpr int kStderr = 2;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The messages are the ones the program gives on Linux, so that a cause
// reads the same everywhere.
constexpr std::string_view kNotFound = "No such file or directory";
constexpr std::string_view kNotFolder = "Not a directory";
constexpr std::string_view kIsFolder = "Is a directory";
constexpr std::string_view kDenied = "Permission denied";

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text, size);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L'.' || message.back() == L' '))
    message.pop_back();
  if (message.empty()) return "system error " + std::to_string(error);
  return Narrow(message);
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A path that is not there: "Not a directory" when one of the folders on the
// way is a file, as Linux says.
std::string MissingCause(const std::string& path) {
  for (std::size_t slash = path.find_first_of("/\\"); slash != std::string::npos;
       slash = path.find_first_of("/\\", slash + 1)) {
    if (slash == 0) continue;
    const DWORD attributes = GetFileAttributesW(Wide(path.substr(0, slash)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) break;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::string(kNotFolder);
  }
  return std::string(kNotFound);
}

std::string Cause(const std::string& path, DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return MissingCause(path);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::string(IsFolder(path) ? kIsFolder : kDenied);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Cannot allocate memory";
    case ERROR_CANT_RESOLVE_FILENAME:
      return "Too many levels of symbolic links";
    case ERROR_INVALID_HANDLE:
      return "Bad file descriptor";
    default:
      return SystemMessage(error);
  }
}

[[noreturn]] void ThrowLastError(const std::string& path, const std::string& name) {
  const DWORD error = GetLastError();
  throw RunError(name, Cause(path, error));
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Hands a Windows handle to the C runtime, which numbers it like a POSIX
// descriptor.
Fd Adopt(HANDLE handle, int flags, const std::string& name) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    throw RunError(name, "Too many open files");
  }
  return Fd(fd);
}

HANDLE OpenForReading(const std::string& path) {
  return CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// Whether two handles are the same file. Wine tells no volume for a standard
// handle; the file's number then decides alone.
bool SameFile(HANDLE a, HANDLE b) {
  FILE_ID_INFO aId = {};
  FILE_ID_INFO bId = {};
  if (GetFileType(a) != FILE_TYPE_DISK || GetFileType(b) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(a, FileIdInfo, &aId, sizeof aId) ||
      !GetFileInformationByHandleEx(b, FileIdInfo, &bId, sizeof bId))
    return false;
  return std::memcmp(&aId.FileId, &bId.FileId, sizeof aId.FileId) == 0 &&
         (aId.VolumeSerialNumber == bId.VolumeSerialNumber || aId.VolumeSerialNumber == 0 ||
          bId.VolumeSerialNumber == 0);
}

// Whether the input `path` ("-": standard input) is the file `handle` is.
bool IsFile(const std::string& path, HANDLE handle) {
  if (path == "-") return SameFile(HandleOf(kStdin), handle);
  const HANDLE in = OpenForReading(path);
  if (in == INVALID_HANDLE_VALUE) return false;
  const bool same = SameFile(in, handle);
  CloseHandle(in);
  return same;
}

// The temporary output file, open while it exists, for the console handler
// to remove when the program is stopped with Ctrl+C, Ctrl+Break or the
// console closing. The handler runs on a thread of its own: the lock keeps it
// out while the file is being made, written, closed or moved, so that it
// never misses a file that exists and never closes one under a write. Once
// the handler has the lock it keeps it: the program ends.
SRWLOCK gTempLock = SRWLOCK_INIT;
HANDLE gTemp = nullptr;

class TTempLock {
 public:
  TTempLock() { AcquireSRWLockExclusive(&gTempLock); }
  ~TTempLock() { ReleaseSRWLockExclusive(&gTempLock); }
  TTempLock(const TTempLock&) = delete;
  TTempLock& operator=(const TTempLock&) = delete;
};

// Marks an open file to go when it is closed.
void MarkForDeletion(HANDLE file) {
  FILE_DISPOSITION_INFO deletion = {TRUE};
  SetFileInformationByHandle(file, FileDispositionInfo, &deletion, sizeof deletion);
}

BOOL WINAPI RemoveTempAndStop(DWORD event) {
  AcquireSRWLockExclusive(&gTempLock);
  if (gTemp != nullptr) {
    // Closed here, not left to the end of the program: Wine closes what a
    // program leaves open only after the program has gone, so the file would
    // outlive it for a while.
    MarkForDeletion(gTemp);
    CloseHandle(gTemp);
    gTemp = nullptr;
  }
  // Stopped as a program stopped by Ctrl+C is, whoever's default handler
  // comes next; other events end the program in their own way.
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(STATUS_CONTROL_C_EXIT);
  return FALSE;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// At most `size` bytes of `text`, not cutting a character in two.
std::string_view Prefix(std::string_view text, std::size_t size) {
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

// Creates a new file `.NAME.quelvaro-XXXXXX` beside the target. It may be
// deleted while open, so that Ctrl+C can remove it at once.
HANDLE CreateTemp(const std::string& target, std::wstring& tempPath) {
  const std::string folder = FolderOf(target);
  const std::string base(Prefix(std::string_view(target).substr(folder.size()), 100));
  const std::wstring stem = Wide(folder + "." + base + ".quelvaro-");
  static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  ULONGLONG seed = GetTickCount64() * 6364136223846793005ULL + GetCurrentProcessId();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = stem;
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      path += kLetters[(seed >> 33) % 36];
    }
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
      tempPath = path;
      return handle;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// The file a symbolic link or junction leads to; otherwise the path itself.
std::string ResolveLink(const std::string& path, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  const HANDLE handle = OpenForReading(path);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError(path, path);
  std::wstring final(32768, L'\0');
  const DWORD size =
      GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
  CloseHandle(handle);
  if (size == 0 || size >= final.size()) ThrowLastError(path, path);
  final.resize(size);
  return Narrow(final);
}

}  // namespace

bool OpenStandardDescriptors() {
  for (int fd = kStdin; fd <= kStderr; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    // Opened the other way round, so that using it fails as using the
    // closed one would.
    const DWORD access = fd == kStdin ? GENERIC_WRITE : GENERIC_READ;
    const HANDLE null = CreateFileW(L"NUL", access, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (null == INVALID_HANDLE_VALUE) return false;
    const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(null), _O_BINARY);
    if (opened < 0) {
      CloseHandle(null);
      return false;
    }
    if (opened != fd) {
      const bool moved = _dup2(opened, fd) == 0;
      _close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

void Fd::Reset() {
  if (fd_ > kStderr) _close(fd_);
  fd_ = -1;
}

void CheckInput(const std::string& path) {
  if (path == "-") return;
  const HANDLE handle = OpenForReading(path);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError(path, path);
  CloseHandle(handle);
  if (IsFolder(path)) throw RunError(path, kIsFolder);
}

void CheckNotHeadingFile(const std::string& headingFile, const std::string& input) {
  const HANDLE heading = headingFile == "-" ? HandleOf(kStdin) : OpenForReading(headingFile);
  if (heading == INVALID_HANDLE_VALUE) return;
  const bool same = IsFile(input, heading);
  if (headingFile != "-") CloseHandle(heading);
  if (same)
    throw RunError(DisplayName(headingFile),
                   "heading file is also an input (" + DisplayName(input) + ")");
}

Fd OpenInput(const std::string& path) {
  if (path == "-") return Fd(kStdin);
  if (IsFolder(path)) throw RunError(path, kIsFolder);
  const HANDLE handle = OpenForReading(path);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError(path, path);
  return Adopt(handle, _O_RDONLY, path);
}

std::size_t ReadSome(int fd, char* data, std::size_t size, const std::string& name) {
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
  if (ReadFile(HandleOf(fd), data, want, &got, nullptr)) return got;
  const DWORD error = GetLastError();
  // The writer of a pipe went away: that is its end.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  throw RunError(DisplayName(name), Cause(name, error));
}

bool InputPauses(int fd, int milliseconds) {
  const HANDLE handle = HandleOf(fd);
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE:
      // A pipe cannot be waited on: look into it now and then.
      for (int waited = 0; waited < milliseconds; ++waited) {
        DWORD ready = 0;
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &ready, nullptr)) {
          // At its end the read returns at once. A pipe that cannot be
          // looked into (Wine's from a Unix pipe) may pause: what is ready
          // goes out before each read.
          const DWORD error = GetLastError();
          return error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF;
        }
        if (ready > 0) return false;
        Sleep(1);
      }
      return true;
    case FILE_TYPE_CHAR:
      return true;  // a person typing: each line goes out as it comes
    default:
      return false;
  }
}

bool CanPause(int fd) {
  const DWORD type = GetFileType(HandleOf(fd));
  return type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

namespace {

// Standard output's console, when it is one: the console reads bytes in its
// own code page, not the rows' encoding, so it gets the rows' characters.
std::optional<ConsoleWriter> gConsole;

bool ToConsole(int fd) { return gConsole && fd == kStdout; }

}  // namespace

// UTF-16 reaches the writer as UTF-8, and a console gets its characters.
Output::Output(const Encoding& encoding) : fd_(kStdout), name_("standard output") {
  if (IsConsole(HandleOf(kStdout)))
    gConsole.emplace(HandleOf(kStdout), IsUtf16(encoding) ? CP_UTF8 : encoding.codePage);
}

void Output::WriteAsUtf16(ByteOrder order) {
  if (!ToConsole(fd_.Get())) utf16_.emplace(order);
}

Output::Output(const std::string& path) : name_(path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND)
      throw RunError(path, Cause(path, error));
    Replace(path);  // a new file
    return;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw RunError(path, kIsFolder);
  const HANDLE handle =
      CreateFileW(Wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError(path, path);
  if (GetFileType(handle) != FILE_TYPE_DISK) {  // a device or a pipe: written directly
    fd_ = Adopt(handle, _O_WRONLY, path);
    return;
  }
  CloseHandle(handle);
  Replace(ResolveLink(path, attributes));
}

// Opens the temporary file that will replace `target`.
void Output::Replace(const std::string& target) {
  target_ = target;
  SetConsoleCtrlHandler(RemoveTempAndStop, TRUE);
  const TTempLock lock;
  std::wstring temp;
  const HANDLE handle = CreateTemp(target_, temp);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError(FolderOf(target_) + ".", name_);
  tempPath_ = Narrow(temp);
  fd_ = Adopt(handle, _O_WRONLY, name_);
  gTemp = handle;
}

Output::~Output() { Discard(); }

void Output::Discard() noexcept {
  if (tempPath_.empty()) return;
  const TTempLock lock;
  MarkForDeletion(HandleOf(fd_.Get()));
  fd_.Reset();
  gTemp = nullptr;
  tempPath_.clear();
}

void Output::CheckNotInput(const std::string& path) const {
  if (tempPath_.empty() && IsFile(path, HandleOf(fd_.Get())))
    throw RunError(DisplayName(path), "input file is output file");
}

void Output::WriteBytes(std::string_view data) {
  if (ToConsole(fd_.Get())) {
    if (!gConsole->Write(data)) throw RunError(name_, Cause(name_, GetLastError()));
    return;
  }
  // The console handler does not close the temporary file under a write.
  std::optional<TTempLock> lock;
  if (!tempPath_.empty()) lock.emplace();
  const HANDLE handle = HandleOf(fd_.Get());
  while (!data.empty()) {
    DWORD put = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 30));
    if (!WriteFile(handle, data.data(), size, &put, nullptr)) {
      const DWORD error = GetLastError();
      // A reader that goes away (| more) ends the program quietly, as a
      // broken pipe does on Linux; there is no temporary file on a pipe.
      if ((error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
           error == ERROR_PIPE_NOT_CONNECTED) &&
          tempPath_.empty()) {
        TraceEnd(kExitFailure,
                 "standard output's reader went away (error " + std::to_string(error) + ")");
        ExitProcess(kExitFailure);
      }
      throw RunError(name_, Cause(name_, error));
    }
    data.remove_prefix(put);
  }
}

void Output::Commit() {
  if (ToConsole(fd_.Get()) && !gConsole->Finish())
    throw RunError(name_, Cause(name_, GetLastError()));
  if (tempPath_.empty()) return;
  const std::wstring temp = Wide(tempPath_);
  const std::wstring target = Wide(target_);
  DWORD error = ERROR_SUCCESS;
  {
    const TTempLock lock;
    const int fd = fd_.Release();
    gTemp = nullptr;
    if (!FlushFileBuffers(HandleOf(fd))) error = GetLastError();
    _close(fd);
    if (error == ERROR_SUCCESS && !MoveFileExW(temp.c_str(), target.c_str(),
                                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      error = GetLastError();
    if (error != ERROR_SUCCESS) DeleteFileW(temp.c_str());
    tempPath_.clear();
  }
  if (error != ERROR_SUCCESS) throw RunError(name_, Cause(target_, error));
}

}  // namespace quelvaro::cli
