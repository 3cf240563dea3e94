/*
 * Finds words and sentences in a line, taking and giving positions in characters while QString and
 * QTextBoundaryFinder count UTF-16 units. A query turns its offset into a unit with UnitOf,
 * searches in units and turns the result back with OffsetOf. The word queries share EachSegment,
 * which walks the line from its start until their callback returns true; sentences go straight to
 * the finder.
 */
#include "MemoTextBoundaries.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

struct Segment {
  qsizetype start;  // UTF-16 units
  qsizetype end;
};

// The UTF-16 index of the character `offset`, and back.
qsizetype UnitOf(const QString& text, int offset) {
  qsizetype unit = 0;
  // An offset past the end gives text.size(). With a surrogate pair as the second of three
  // characters, offset 2 is unit 3.
  for (int i = 0; i < offset && unit < text.size(); ++i)
    unit += text.at(unit).isHighSurrogate() && unit + 1 < text.size() &&
                    text.at(unit + 1).isLowSurrogate()
                ? 2
                : 1;
  return unit;
}

int OffsetOf(const QString& text, qsizetype unit) { return CountCharacters(text.left(unit)); }

char32_t CodePointAt(const QString& text, qsizetype unit) {
  if (text.at(unit).isHighSurrogate() && unit + 1 < text.size() &&
      text.at(unit + 1).isLowSurrogate())
    return QChar::surrogateToUcs4(text.at(unit), text.at(unit + 1));
  return text.at(unit).unicode();
}

// Scripts written without spaces between words.
bool IsIdeographic(char32_t c) {
  const QChar::Script script = QChar::script(c);
  return script == QChar::Script_Han || script == QChar::Script_Hiragana ||
         script == QChar::Script_Katakana;
}

bool IsIdeographicRun(const QString& text, const Segment& segment) {
  for (qsizetype unit = segment.start; unit < segment.end; ++unit) {
    const char32_t c = CodePointAt(text, unit);
    if (!IsIdeographic(c)) return false;
    // Steps over the pair's low half, which tested alone belongs to none of these scripts and
    // would end the run.
    if (c > 0xFFFF) ++unit;
  }
  return true;
}

bool IsWord(const QString& text, const Segment& segment) {
  for (qsizetype unit = segment.start; unit < segment.end; ++unit)
    if (QChar::isLetterOrNumber(CodePointAt(text, unit))) return true;
  return false;
}

// Hands each segment of the line between Unicode's word boundaries to `take`,
// runs of ideographs joined, until `take` returns true.
template <class Take>
void EachSegment(const QString& line, Take take) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, line);
  Segment current{0, 0};
  bool ideographic = false;
  // "张三 ok" has boundaries at 1, 2, 3 and 5: the first two segments join into 0 to 2, handed on
  // once the space shows that the run is over. Past the last boundary the finder gives -1, which
  // ends the loop.
  for (qsizetype end = finder.toNextBoundary(); end > current.end; end = finder.toNextBoundary()) {
    const Segment next{current.end, end};
    const bool nextIdeographic = IsIdeographicRun(line, next);
    if (ideographic && nextIdeographic) {
      current.end = end;
      continue;
    }
    if (current.end > current.start && take(current)) return;
    current = next;
    ideographic = nextIdeographic;
  }
  // A segment is handed on only when the next one begins, so the last is still held here.
  if (current.end > current.start) take(current);
}

TextSpan SentenceAround(const QString& line, qsizetype unit) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, line);
  finder.setPosition(unit);
  const qsizetype start = finder.isAtBoundary() ? unit : finder.toPreviousBoundary();
  finder.setPosition(unit);
  qsizetype end = finder.toNextBoundary();
  if (end < 0) end = line.size();
  return {OffsetOf(line, std::max<qsizetype>(start, 0)), OffsetOf(line, end)};
}

}  // namespace

int CountCharacters(const QString& text) {
  int count = 0;
  // A surrogate without its partner counts as one character, as in UnitOf, so that the two agree.
  for (qsizetype unit = 0; unit < text.size(); ++unit, ++count)
    if (text.at(unit).isHighSurrogate() && unit + 1 < text.size() &&
        text.at(unit + 1).isLowSurrogate())
      ++unit;
  return count;
}

TextSpan SpanAround(const QString& line, int offset, QAccessible::TextBoundaryType kind) {
  if (line.isEmpty()) return {0, 0};
  // An offset at or past the end falls back to the last unit, so that it lies inside a segment.
  const qsizetype unit = std::min(UnitOf(line, offset), line.size() - 1);
  if (kind == QAccessible::SentenceBoundary) return SentenceAround(line, unit);
  Segment around{0, line.size()};
  EachSegment(line, [&around, unit](const Segment& segment) {
    around = segment;
    return unit < segment.end;
  });
  return {OffsetOf(line, around.start), OffsetOf(line, around.end)};
}

int NextWordEnd(const QString& line, int offset) {
  const qsizetype unit = UnitOf(line, offset);
  int end = -1;
  // In "ab cd", offset 2 passes over "ab", which ends there, and the space, and gives 5.
  EachSegment(line, [&](const Segment& segment) {
    if (segment.end <= unit || !IsWord(line, segment)) return false;
    end = OffsetOf(line, segment.end);
    return true;
  });
  return end;
}

int PreviousWordStart(const QString& line, int offset) {
  const qsizetype unit = UnitOf(line, offset);
  qsizetype start = -1;
  // Each word replaces the one before: in "ab cd", offset 4 gives 3, but offset 3 gives 0, as "cd"
  // does not start before it.
  EachSegment(line, [&](const Segment& segment) {
    if (segment.start >= unit) return true;
    if (IsWord(line, segment)) start = segment.start;
    return false;
  });
  return start < 0 ? -1 : OffsetOf(line, start);
}
