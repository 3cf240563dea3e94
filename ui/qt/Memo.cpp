#include "Memo.h"

#include <QMimeData>
#include <QString>
#include <QStringView>
#include <QTextDocument>
#include <algorithm>

namespace {

// The document keeps U+2029 between its blocks and nothing else of its own.
constexpr char16_t kBlockSeparator = u'\u2029';

}  // namespace

std::u16string TMemo::Text() const {
  const QString raw = document()->toRawText();
  const char16_t* p = reinterpret_cast<const char16_t*>(raw.utf16());
  const char16_t* const end = p + raw.size();
  std::u16string text;
  text.reserve(static_cast<std::size_t>(raw.size() + document()->blockCount()));
  for (;;) {
    const char16_t* const separator = std::find(p, end, kBlockSeparator);
    text.append(p, separator);
    if (separator == end) break;
    text.append(u"\r\n");
    p = separator + 1;
  }
  return text;
}

void TMemo::SetText(std::u16string_view text) {
  // QString::fromUtf16 would take a leading U+FEFF or U+FFFE for a byte order
  // mark; the text is copied as it is instead.
  setPlainText(QStringView(text.data(), static_cast<qsizetype>(text.size())).toString());
}

void TMemo::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || source == nullptr || !source->hasText()) return;
  QString text = source->text();
  if (const qsizetype nul = text.indexOf(QChar(u'\0')); nul >= 0) text.truncate(nul);
  insertPlainText(text);
  ensureCursorVisible();
}

QMimeData* TMemo::createMimeDataFromSelection() const {
  QString text = textCursor().selectedText();
  text.replace(QChar(kBlockSeparator), QChar(u'\n'));
  auto* data = new QMimeData;
  data->setText(text);
  return data;
}
