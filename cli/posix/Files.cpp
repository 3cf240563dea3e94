#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quelvaro::cli {

namespace {

// The temporary output file, for the signal handlers to remove when the
// program is interrupted.
char gTempPath[PATH_MAX];
volatile std::sig_atomic_t gHaveTemp = 0;
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTempAndStop(int signal) {
  if (gHaveTemp) unlink(gTempPath);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void RemoveTempOnInterrupt() {
  for (int signal : kInterrupts) {
    struct sigaction old = {};
    sigaction(signal, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // as under nohup: stays ignored
    struct sigaction action = {};
    action.sa_handler = RemoveTempAndStop;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

struct stat StatOrThrow(int fd, const std::string& name) {
  struct stat st = {};
  if (fstat(fd, &st) != 0) throw RunError(name, errno);
  return st;
}

// The mode a new file gets: 0666 less the umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void Fd::Reset() {
  if (fd_ > STDERR_FILENO) close(fd_);
  fd_ = -1;
}

void CheckInput(const std::string& path) {
  if (path == "-") return;
  struct stat st = {};
  if (stat(path.c_str(), &st) != 0) throw RunError(path, errno);
  if (S_ISDIR(st.st_mode)) throw RunError(path, EISDIR);
  if (access(path.c_str(), R_OK) != 0) throw RunError(path, errno);
}

void CheckNotStandardOutput(const std::string& path) {
  struct stat out = {};
  if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return;
  struct stat in = {};
  const int got = path == "-" ? fstat(STDIN_FILENO, &in) : stat(path.c_str(), &in);
  if (got == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    throw RunError(DisplayName(path), "input file is output file");
}

Fd OpenInput(const std::string& path) {
  if (path == "-") return Fd(STDIN_FILENO);
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.Get() < 0) throw RunError(path, errno);
  if (S_ISDIR(StatOrThrow(fd.Get(), path).st_mode)) throw RunError(path, EISDIR);
  return fd;
}

std::size_t ReadSome(int fd, char* data, std::size_t size, const std::string& name) {
  for (;;) {
    const ssize_t got = read(fd, data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw RunError(DisplayName(name), errno);
  }
}

Output::Output() : fd_(STDOUT_FILENO), name_("standard output") {}

Output::Output(const std::string& path) : name_(path) {
  fd_ = Fd(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  mode_t mode = 0;
  if (fd_.Get() >= 0) {
    const struct stat st = StatOrThrow(fd_.Get(), path);
    if (!S_ISREG(st.st_mode)) return;  // a device or a FIFO: written directly
    mode = st.st_mode & 07777;
    fd_.Reset();
    // Through a symbolic link, the file it points to is replaced.
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                           &std::free);
    if (!real) throw RunError(path, errno);
    target_ = real.get();
  } else if (errno == ENOENT) {
    mode = NewFileMode();
    target_ = path;
  } else {
    throw RunError(path, errno);
  }

  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string base = target_.substr(folder.size(), 100);
  std::string temp = folder + "." + base + ".quelvaro-XXXXXX";
  if (temp.size() >= sizeof gTempPath) throw RunError(path, ENAMETOOLONG);

  std::memcpy(gTempPath, temp.c_str(), temp.size() + 1);
  RemoveTempOnInterrupt();
  fd_ = Fd(mkstemp(gTempPath));
  if (fd_.Get() < 0) throw RunError(path, errno);
  tempPath_ = gTempPath;
  gHaveTemp = 1;
  if (fchmod(fd_.Get(), mode) != 0) {
    const int error = errno;
    Discard();
    throw RunError(path, error);
  }
}

Output::~Output() { Discard(); }

void Output::Discard() noexcept {
  if (tempPath_.empty()) return;
  fd_.Reset();
  unlink(tempPath_.c_str());
  gHaveTemp = 0;
  tempPath_.clear();
}

void Output::Write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t put = write(fd_.Get(), data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      throw RunError(name_, errno);
    }
    data.remove_prefix(static_cast<std::size_t>(put));
  }
}

void Output::Commit() {
  if (tempPath_.empty()) return;
  if (fsync(fd_.Get()) != 0 || close(fd_.Release()) != 0 ||
      rename(tempPath_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Discard();
    throw RunError(name_, error);
  }
  gHaveTemp = 0;
  tempPath_.clear();
}

}  // namespace quelvaro::cli
