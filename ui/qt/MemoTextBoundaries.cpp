#include "MemoTextBoundaries.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

// The UTF-16 index of the character `offset`, and back.
qsizetype UnitOf(const QString& text, int offset) {
  qsizetype unit = 0;
  for (int i = 0; i < offset && unit < text.size(); ++i)
    unit += text.at(unit).isHighSurrogate() && unit + 1 < text.size() &&
                    text.at(unit + 1).isLowSurrogate()
                ? 2
                : 1;
  return unit;
}

int OffsetOf(const QString& text, qsizetype unit) { return CountCharacters(text.left(unit)); }

}  // namespace

int CountCharacters(const QString& text) {
  int count = 0;
  for (qsizetype unit = 0; unit < text.size(); ++unit, ++count)
    if (text.at(unit).isHighSurrogate() && unit + 1 < text.size() &&
        text.at(unit + 1).isLowSurrogate())
      ++unit;
  return count;
}

TextSpan SpanAround(const QString& line, int offset, QAccessible::TextBoundaryType kind) {
  if (line.isEmpty()) return {0, 0};
  const QTextBoundaryFinder::BoundaryType type = kind == QAccessible::SentenceBoundary
                                                     ? QTextBoundaryFinder::Sentence
                                                     : QTextBoundaryFinder::Word;
  QTextBoundaryFinder finder(type, line);
  qsizetype unit = std::min(UnitOf(line, offset), line.size() - 1);
  finder.setPosition(unit);
  const qsizetype start = finder.isAtBoundary() ? unit : finder.toPreviousBoundary();
  finder.setPosition(unit);
  qsizetype end = finder.toNextBoundary();
  if (end < 0) end = line.size();
  return {OffsetOf(line, std::max<qsizetype>(start, 0)), OffsetOf(line, end)};
}
