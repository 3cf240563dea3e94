// The X clipboard for bench_window: an X server of the benchmark's own, and
// xclip as the other program on its clipboard, offering text to the window or
// reading what the window copied, as a spreadsheet would.
#pragma once

#include <QString>

class QProcess;

namespace quelvaro::bench {

// Starts Xvfb on a display of its own and points Qt at it, unless the
// environment chooses the platform already; call before the application is
// made. Returns an empty text, or why the window does not run on X.
QString StartPrivateXServer();

// Ends that X server, if one was started.
void EndPrivateXServer();

// Whether the window runs on an X server and xclip is at hand.
bool OnXClipboard();

// xclip offering a file's bytes as UTF8_STRING text, from the moment it
// holds the clipboard until another program takes it or the offer ends.
class XclipOffer {
 public:
  explicit XclipOffer(const QString& file);
  ~XclipOffer();
  XclipOffer(const XclipOffer&) = delete;
  XclipOffer& operator=(const XclipOffer&) = delete;

  bool Holds() const { return holds_; }

 private:
  QProcess* xclip_;
  bool holds_ = false;
};

// The seconds xclip takes to read the clipboard's text whole into the file
// (an empty name: into nothing), the window's events served meanwhile, as
// they must be while the window is the one offering; negative if xclip
// failed.
double ReadClipboardWithXclip(const QString& into = {});

}  // namespace quelvaro::bench
