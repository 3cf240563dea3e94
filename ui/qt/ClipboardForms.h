// The forms text takes on the clipboard: the plain text the box puts there,
// and which of the forms another program offers the box reads.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <memory>
#include <utility>

#include "LentText.h"

namespace quelvaro::window {

// The clipboard's plain text, lent by the box in its UTF-8 (see LentText.h)
// and turned into the clipboard's form only when a program asks for it, each
// time anew, in one pass over the box's bytes: Copy returns at once, however
// large the selection, and takes no memory until a program reads the text.
// Every line break goes out as LF, which the platform's clipboard turns into
// its own.
//
// It is offered under each name a text reader asks for, the same UTF-8 text
// under every name. On Wayland, GTK programs (GNOME's editors, Firefox,
// LibreOffice) read only text/plain;charset=utf-8 and X11's UTF8_STRING;
// Qt's Wayland plugin would add the first itself, by asking for the whole
// text at once, but only to a clipboard class that keeps what it is given.
// On X11, Qt offers text/plain under X11's names as well.
//
// The UTF-8 bytes made for one program are shared with every request that
// comes within a few seconds after it: Qt hands a large text out in pieces,
// holding the bytes until the requestor has read them all or stopped reading
// for a while, and a program that asks many times without reading (or asks
// for the text under many names at once, in one MULTIPLE request) then costs
// one copy of it rather than one for each request.
class PlainTextOnDemand : public QMimeData {
 public:
  explicit PlainTextOnDemand(std::shared_ptr<const LentText> text) : text_(std::move(text)) {
    ForgetLater();
  }
  explicit PlainTextOnDemand(QByteArray bytes)
      : text_(std::make_shared<const LentText>(std::move(bytes))) {
    ForgetLater();
  }

  QStringList formats() const override;
  bool hasFormat(const QString& format) const override;

 protected:
  QVariant retrieveData(const QString& format, QMetaType type) const override;

 private:
  void ForgetLater();

  std::shared_ptr<const LentText> text_;
  // The bytes last made, until a while after the last request for them.
  mutable QByteArray made_;
  mutable QTimer forget_;
};

// Whether the source offers text in a plain-text form the box can read.
bool OffersPlainText(const QMimeData& source);

// The box's bytes for text offered in UTF-8, cut at its first NUL; bytes that
// are not UTF-8 are read as Qt reads them.
QByteArray TextOfUtf8(QByteArray bytes);

// The box's bytes for the text offered, cut at its first NUL: the UTF-8 form
// if there is one, else the plain text Qt reads, else any other plain-text
// form in a charset Qt knows.
QByteArray OfferedText(const QMimeData& source);

}  // namespace quelvaro::window
