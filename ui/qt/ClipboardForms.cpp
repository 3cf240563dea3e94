#include "ClipboardForms.h"

#include <QStringDecoder>
#include <algorithm>
#include <chrono>
#include <string_view>

#include "Utf16Utf8.h"

namespace quelvaro::window {

namespace {

// Calls copy(run) for every run of the bytes between CRs, and lineFeed()
// for every CR and CR LF between them; an LF alone stays in its run.
template <class Copy, class LineFeed>
void WithLfBreaks(std::string_view bytes, Copy&& copy, LineFeed&& lineFeed) {
  while (!bytes.empty()) {
    const std::size_t cr = bytes.find('\r');
    const std::size_t run = cr == std::string_view::npos ? bytes.size() : cr;
    copy(bytes.substr(0, run));
    if (run == bytes.size()) break;
    lineFeed();
    bytes.remove_prefix(run + 1);
    if (!bytes.empty() && bytes.front() == '\n') bytes.remove_prefix(1);
  }
}

// The selection as the clipboard gets it: every line break as LF.
QString ClipboardText(std::string_view bytes) {
  if (HoldsSurrogate(bytes)) return FromUtf8<QString>(bytes, Breaks::kLf);
  // The common case: Qt's own quick decoding, a run between two CRs at a time.
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  WithLfBreaks(
      bytes,
      [&](std::string_view run) {
        out = decoder.appendToBuffer(
            out, QByteArrayView(run.data(), static_cast<qsizetype>(run.size())));
      },
      [&] { *out++ = QChar(u'\n'); });
  text.truncate(out - text.constData());
  return text;
}

// The same text in UTF-8, as every program but this one writes it: the box's
// bytes already, but for their line breaks, unless they hold a surrogate of
// the box's own.
QByteArray ClipboardBytes(std::string_view bytes) {
  if (HoldsSurrogate(bytes)) return ClipboardText(bytes).toUtf8();
  QByteArray text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  char* out = text.data();
  WithLfBreaks(
      bytes, [&](std::string_view run) { out = std::copy(run.begin(), run.end(), out); },
      [&] { *out++ = '\n'; });
  text.truncate(out - text.constData());
  return text;
}

// The charset of a plain-text format, lower case and unquoted; empty for a
// format that is not plain text, "-" for plain text without a charset.
QString PlainTextCharset(const QString& format) {
  const QStringList parts = format.split(u';');
  if (parts.value(0).trimmed().compare(u"text/plain", Qt::CaseInsensitive) != 0) return {};
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString parameter = parts[i].trimmed();
    if (!parameter.startsWith(u"charset=", Qt::CaseInsensitive)) continue;
    QString charset = parameter.mid(8).trimmed().toLower();
    if (charset.size() >= 2 && charset.startsWith(u'"') && charset.endsWith(u'"'))
      charset = charset.mid(1, charset.size() - 2);
    return charset;
  }
  return QStringLiteral("-");
}

bool IsUtf8(const QString& charset) { return charset == u"utf-8" || charset == u"utf8"; }

}  // namespace

QByteArray TextOfUtf8(QByteArray bytes) {
  if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) bytes.truncate(nul);
  if (IsWellFormedUtf8(bytes)) return bytes;
  return ToUtf8(QString::fromUtf8(bytes));
}

QByteArray OfferedText(const QMimeData& source) {
  const QStringList formats = source.formats();
  // The program's own copy is read as the text it is made from, unpaired
  // surrogates included, which no UTF-8 form can carry.
  const bool own = dynamic_cast<const PlainTextOnDemand*>(&source) != nullptr;
  for (const QString& format : formats) {
    if (own || !IsUtf8(PlainTextCharset(format))) continue;
    return TextOfUtf8(source.data(format));
  }
  QString text;
  if (source.hasText()) {
    text = source.text();
  } else {
    for (const QString& format : formats) {
      const QString charset = PlainTextCharset(format);
      if (charset.isEmpty() || charset == u"-") continue;
      QStringDecoder decoder(charset.toLatin1().constData());
      if (!decoder.isValid()) continue;
      text = decoder.decode(source.data(format));
      break;
    }
  }
  if (const qsizetype nul = text.indexOf(QChar(u'\0')); nul >= 0) text.truncate(nul);
  return ToUtf8(text);
}

bool OffersPlainText(const QMimeData& source) {
  if (source.hasText()) return true;
  const QStringList formats = source.formats();
  return std::any_of(formats.begin(), formats.end(), [](const QString& format) {
    const QString charset = PlainTextCharset(format);
    if (charset.isEmpty()) return false;
    return charset == u"-" || IsUtf8(charset) || QStringDecoder(charset.toLatin1()).isValid();
  });
}

namespace {

// The names the text goes under, the one Wayland's text readers ask for first.
const QStringList& PlainTextNames() {
  static const QStringList names = {QStringLiteral("text/plain;charset=utf-8"),
                                    QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain")};
  return names;
}

}  // namespace

QStringList PlainTextOnDemand::formats() const { return PlainTextNames(); }

bool PlainTextOnDemand::hasFormat(const QString& format) const {
  return PlainTextNames().contains(format);
}

// As long as Qt itself waits on a requestor that has stopped reading, before
// it gives the transfer up.
constexpr std::chrono::seconds kShareMadeBytes(5);

void PlainTextOnDemand::ForgetLater() {
  forget_.setSingleShot(true);
  forget_.setInterval(kShareMadeBytes);
  connect(&forget_, &QTimer::timeout, this, [this] { made_ = QByteArray(); });
}

QVariant PlainTextOnDemand::retrieveData(const QString& format, QMetaType type) const {
  if (!hasFormat(format)) return {};
  const std::string_view bytes = text_->Bytes();
  if (type.id() != QMetaType::QByteArray) return ClipboardText(bytes);
  if (made_.isNull()) made_ = ClipboardBytes(bytes);
  forget_.start();
  return made_;
}

}  // namespace quelvaro::window
