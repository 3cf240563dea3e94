#include "Files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <optional>
#include <vector>

namespace quelvaro::cli {

namespace {

// As many symbolic links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

// The temporary output file, for the signal handlers to remove when a signal
// ends the program.
char gTempPath[PATH_MAX];
volatile std::sig_atomic_t gHaveTemp = 0;

// Every signal whose default is to end the program and that can be caught.
std::vector<int> ListFatalSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};
#ifdef SIGPOLL
  signals.push_back(SIGPOLL);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

const std::vector<int>& FatalSignals() {
  static const std::vector<int> signals = ListFatalSignals();
  return signals;
}

extern "C" void RemoveTempAndStop(int signal) {
  if (gHaveTemp) unlink(gTempPath);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void RemoveTempOnFatalSignals() {
  for (int signal : FatalSignals()) {
    struct sigaction old = {};
    sigaction(signal, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // as under nohup: stays ignored
    struct sigaction action = {};
    action.sa_handler = RemoveTempAndStop;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

// Holds back the fatal signals while it lives, so that the temporary file
// and the handlers' note of it come into being together: a signal between
// the two would leave the file behind.
class TFatalSignalsHeld {
 public:
  TFatalSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : FatalSignals()) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~TFatalSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  TFatalSignalsHeld(const TFatalSignalsHeld&) = delete;
  TFatalSignalsHeld& operator=(const TFatalSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// Makes the temporary file from the template, noted for the signal handlers
// from the moment it exists. Returns its descriptor, or -1 with errno set.
int MakeTempFile(const std::string& pathTemplate) {
  const TFatalSignalsHeld held;
  std::memcpy(gTempPath, pathTemplate.c_str(), pathTemplate.size() + 1);
  const int fd = mkstemp(gTempPath);
  const int error = errno;
  if (fd >= 0) gHaveTemp = 1;
  errno = error;
  return fd;
}

struct stat StatOrThrow(int fd, const std::string& name) {
  struct stat st = {};
  if (fstat(fd, &st) != 0) throw RunError(name, errno);
  return st;
}

// stat of a path, "-" being standard input.
bool StatInput(const std::string& path, struct stat& st) {
  return (path == "-" ? fstat(STDIN_FILENO, &st) : stat(path.c_str(), &st)) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The mode a new file gets: 0666 less the umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The number N when `path` is /proc/<our id>/fd/N (or /dev/fd/N, which the
// system links there): a descriptor the program holds already.
std::optional<int> OwnDescriptor(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string base = path.substr(folder.size());
  int fd = -1;
  const auto [end, error] = std::from_chars(base.data(), base.data() + base.size(), fd);
  if (folder.empty() || error != std::errc() || end != base.data() + base.size()) return {};
  char real[PATH_MAX];
  if (realpath(folder.c_str(), real) == nullptr) return {};
  const std::string own = "/proc/" + std::to_string(getpid()) + "/";
  const std::string_view folderReal = real;
  if (!folderReal.starts_with(own) || !folderReal.ends_with("/fd")) return {};
  const std::string_view between = folderReal.substr(own.size());
  if (between != "fd" && !between.starts_with("task/")) return {};
  return fd;
}

// Where the symbolic link `path` points, as a path from where we are.
std::string FollowLink(const std::string& path) {
  std::vector<char> target(PATH_MAX);
  const ssize_t size = readlink(path.c_str(), target.data(), target.size());
  if (size < 0) throw RunError(path, errno);
  std::string to(target.data(), static_cast<std::size_t>(size));
  return to.starts_with('/') ? to : FolderOf(path) + to;
}

// Gives the temporary file the owner and group of the file it replaces as
// far as the system lets us, then its mode. A set-user-ID or set-group-ID
// bit is kept only with the owner or group it was for. Returns 0 or the
// error number of the failure.
int KeepOwnerAndMode(int fd, const struct stat& old) {
  mode_t mode = old.st_mode & 07777;
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    mode &= ~S_ISUID;
    if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) mode &= ~S_ISGID;
  }
  return fchmod(fd, mode) == 0 ? 0 : errno;
}

}  // namespace

bool OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened != fd) return false;
  }
  return true;
}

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

void CheckNotHeadingFile(const std::string& headingFile, const std::string& input) {
  struct stat heading = {};
  struct stat in = {};
  if (StatInput(headingFile, heading) && StatInput(input, in) && SameFile(heading, in))
    throw RunError(DisplayName(headingFile),
                   "heading file is also an input (" + DisplayName(input) + ")");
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

bool InputPauses(int fd, int milliseconds) {
  struct pollfd ready = {.fd = fd, .events = POLLIN, .revents = 0};
  int got = 0;
  while ((got = poll(&ready, 1, milliseconds)) < 0 && errno == EINTR) {
  }
  return got == 0;
}

// A terminal reads the bytes in its own locale's encoding.
Output::Output(const Encoding& /*encoding*/) : fd_(STDOUT_FILENO), name_("standard output") {}

Output::Output(const std::string& path) : name_(path) {
  std::string target = path;
  for (int links = 0;; ++links) {
    if (const std::optional<int> own = OwnDescriptor(target)) {
      fd_ = Fd(fcntl(*own, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
      if (fd_.Get() < 0) throw RunError(path, errno);
      return;
    }
    struct stat st = {};
    if (lstat(target.c_str(), &st) != 0) {
      if (errno != ENOENT) throw RunError(path, errno);
      break;  // a new file, where the last link points
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (links == kMaxLinks) throw RunError(path, ELOOP);
    target = FollowLink(target);
  }
  Replace(target);
}

// Opens the temporary file that will replace `target`, or `target` itself
// when it is no regular file.
void Output::Replace(const std::string& target) {
  struct stat old = {};
  fd_ = Fd(open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (fd_.Get() >= 0) {
    old = StatOrThrow(fd_.Get(), name_);
    if (!S_ISREG(old.st_mode)) return;  // a device or a FIFO: written directly
    fd_.Reset();
  } else if (errno == ENOENT) {
    old.st_mode = NewFileMode();
    old.st_uid = static_cast<uid_t>(-1);  // ours
    old.st_gid = static_cast<gid_t>(-1);  // the one the folder gives
  } else {
    throw RunError(name_, errno);
  }
  target_ = target;

  const std::string folder = FolderOf(target_);
  const std::string base = target_.substr(folder.size(), 100);
  std::string temp = folder + "." + base + ".quelvaro-XXXXXX";
  if (temp.size() >= sizeof gTempPath) throw RunError(name_, ENAMETOOLONG);

  RemoveTempOnFatalSignals();
  fd_ = Fd(MakeTempFile(temp));
  // The file is made in the folder, which is what a refusal is about.
  if (fd_.Get() < 0)
    throw RunError(
        folder.empty() ? "." : folder,
        "cannot make the file that replaces " + QuotedName(name_) + ": " + std::strerror(errno));
  tempPath_ = gTempPath;
  if (const int error = KeepOwnerAndMode(fd_.Get(), old); error != 0) {
    Discard();
    throw RunError(name_, error);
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

void Output::CheckNotInput(const std::string& path) const {
  if (!tempPath_.empty()) return;
  struct stat out = {};
  if (fstat(fd_.Get(), &out) != 0 || !S_ISREG(out.st_mode)) return;
  struct stat in = {};
  if (StatInput(path, in) && SameFile(in, out))
    throw RunError(DisplayName(path), "input file is output file");
}

// UTF-16 goes out as bytes wherever it goes, as the rows of every other
// encoding do.
void Output::WriteAsUtf16(ByteOrder order) { utf16_.emplace(order); }

void Output::WriteBytes(std::string_view data) {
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
