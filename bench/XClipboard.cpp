/*
 * Runs a private Xvfb server and uses xclip as a second program on its clipboard.
 * StartPrivateXServer hands Xvfb the write end of a pipe, reads the display number back and puts
 * it in the environment, where Qt finds it when the application is made. The process id stays in
 * shared state until EndPrivateXServer. XclipOffer and ReadClipboardWithXclip keep the event loop
 * turning while xclip works, so the window can answer clipboard requests.
 */
#include "XClipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <string>

extern char** environ;

namespace quelvaro::bench {

namespace {

// Zero means no server; kill with pid 0 would signal the benchmark's own process group.
pid_t xServer = 0;

// The display number Xvfb writes on the descriptor once it takes clients.
std::string ReadDisplay(int fd) {
  std::string number;
  // The 30 seconds apply to each byte. End of file also ends the loop, so "99\n" gives "99" and a
  // closed pipe gives an empty text.
  pollfd watch{fd, POLLIN, 0};
  char c = 0;
  while (poll(&watch, 1, 30000) > 0 && read(fd, &c, 1) == 1 && c != '\n') number.push_back(c);
  return number;
}

pid_t SpawnXvfb(int displayFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on descriptor 3, named after -displayfd, survives exec although the pipe itself is
  // close-on-exec.
  posix_spawn_file_actions_adddup2(&actions, displayFd, 3);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* const argv[] = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                              "1280x1024x24", "-nolisten",  "tcp", nullptr};
  pid_t pid = 0;
  const int failed =
      posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : 0;
}

// Runs the process to its end with the window's events served meanwhile, for
// the window may be the program it waits on.
bool RunServingEvents(QProcess& process, const QString& program, const QStringList& arguments) {
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  process.start(program, arguments);
  if (!process.waitForStarted()) return false;
  // A process that has already ended has sent its signal, and the loop would then wait for a quit
  // that never comes.
  if (process.state() != QProcess::NotRunning) loop.exec();
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Only the exit code counts: xclip succeeds when some owner answers the TARGETS request.
bool SomeoneOffersText() {
  QProcess targets;
  targets.setStandardOutputFile(QProcess::nullDevice());
  targets.setStandardErrorFile(QProcess::nullDevice());
  return RunServingEvents(targets, QStringLiteral("xclip"),
                          {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                           QStringLiteral("-o"), QStringLiteral("-t"), QStringLiteral("TARGETS")});
}

}  // namespace

QString StartPrivateXServer() {
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    return QStringLiteral("QT_QPA_PLATFORM chooses the platform");
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
    return QStringLiteral("Xvfb is not installed");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return QStringLiteral("no pipe for Xvfb's display");
  xServer = SpawnXvfb(fds[1]);
  // With the parent's write end closed, ReadDisplay sees end of file as soon as Xvfb exits instead
  // of waiting out the timeout.
  close(fds[1]);
  const std::string display = xServer != 0 ? ReadDisplay(fds[0]) : std::string();
  close(fds[0]);
  if (display.empty()) {
    EndPrivateXServer();
    return QStringLiteral("Xvfb did not start");
  }
  qputenv("DISPLAY", QByteArray(":") + QByteArray::fromStdString(display));
  qputenv("QT_QPA_PLATFORM", "xcb");
  qunsetenv("WAYLAND_DISPLAY");
  return {};
}

void EndPrivateXServer() {
  if (xServer == 0) return;
  kill(xServer, SIGTERM);
  // Reaps the child, so no zombie stays behind.
  waitpid(xServer, nullptr, 0);
  xServer = 0;
}

bool OnXClipboard() {
  return QGuiApplication::platformName() == u"xcb" &&
         !QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty();
}

XclipOffer::XclipOffer(const QString& file) : xclip_(new QProcess) {
  // Nobody holds the clipboard until xclip does.
  QGuiApplication::clipboard()->clear();
  xclip_->setStandardOutputFile(QProcess::nullDevice());
  xclip_->setStandardErrorFile(QProcess::nullDevice());
  // -quiet keeps xclip in the foreground, so the state of xclip_ follows the process that owns the
  // clipboard.
  xclip_->start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-i"), QStringLiteral("-quiet"), file});
  if (!xclip_->waitForStarted()) return;
  QElapsedTimer waited;
  waited.start();
  // Stops at the first answer, after 30 seconds or when xclip exits; holds_ keeps the last result.
  while (!(holds_ = SomeoneOffersText()) && waited.elapsed() < 30000 &&
         xclip_->state() == QProcess::Running)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // The window learns of the new owner from the X server.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

XclipOffer::~XclipOffer() {
  // xclip exits by itself once another program takes the clipboard.
  if (xclip_->state() != QProcess::NotRunning) {
    xclip_->terminate();
    xclip_->waitForFinished();
  }
  delete xclip_;
}

double ReadClipboardWithXclip(const QString& into) {
  QProcess xclip;
  xclip.setStandardOutputFile(into.isEmpty() ? QProcess::nullDevice() : into);
  xclip.setStandardErrorFile(QProcess::nullDevice());
  QElapsedTimer timer;
  timer.start();
  const bool read = RunServingEvents(
      xclip, QStringLiteral("xclip"),
      {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
  // The time includes starting xclip; 250,000,000 ns gives 0.25.
  return read ? static_cast<double>(timer.nsecsElapsed()) / 1e9 : -1;
}

}  // namespace quelvaro::bench
