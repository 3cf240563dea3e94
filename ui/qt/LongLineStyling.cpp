#include "LongLineStyling.h"

#include <Qsci/qsciscintillabase.h>

#include <QObject>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "LookAlikeRuns.h"

namespace quelvaro::window {
namespace {

using Sci = QsciScintillaBase;

// A line shorter than this is laid out, unstyled, in a few dozen
// milliseconds at most: only a longer one is worth a style for every byte of
// the box's text.
constexpr std::size_t kWorthStyles = std::size_t{1} << 16;

// Measured pieces the editor keeps: enough for the runs of a line of several
// megabytes while the box keeps styles, and the editor's own number else.
constexpr long kCachedPieces = 1L << 18;
constexpr long kCachedPiecesUnstyled = 1024;

// Room for a line's bytes and styles, kept from one styling to the next so
// that a long line is not read into freshly mapped memory on every key.
struct Scratch {
  std::string cells;
  std::string bytes;
  std::vector<char> styles;
};

// The line's styles, read from the editor, into scratch.styles.
void ReadStyles(QsciScintillaBase& box, long start, long end, Scratch& scratch) {
  const auto count = static_cast<std::size_t>(end - start);
  scratch.cells.resize(2 * count + 2);
  box.SendScintilla(Sci::SCI_GETSTYLEDTEXT, start, end, scratch.cells.data());
  scratch.styles.resize(count);
  for (std::size_t i = 0; i < count; ++i) scratch.styles[i] = scratch.cells[2 * i + 1];
}

void SetStyles(QsciScintillaBase& box, long at, const char* styles, std::size_t count) {
  box.SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(at));
  box.SendScintilla(Sci::SCI_SETSTYLINGEX, static_cast<unsigned long>(count), styles);
}

void RestyleLongLine(QsciScintillaBase& box, long start, long end, long changed, Scratch& scratch) {
  ReadStyles(box, start, end, scratch);
  std::vector<char>& styles = scratch.styles;
  const auto from = static_cast<std::size_t>(changed - start);
  if (RunsStillShort(styles, from)) return;
  scratch.bytes.resize(static_cast<std::size_t>(end - start) + 1);
  box.SendScintilla(Sci::SCI_GETTEXTRANGE, start, end, scratch.bytes.data());
  const std::string_view line(scratch.bytes.data(), static_cast<std::size_t>(end - start));
  const std::size_t first = RunStart(styles, from);
  const std::size_t last = RestyleRuns(line, styles, from);
  SetStyles(box, start + static_cast<long>(first), styles.data() + first, last - first);
}

// A line that was long and is no longer goes back to the default style.
void UnstyleShortLine(QsciScintillaBase& box, long start, long end, Scratch& scratch) {
  ReadStyles(box, start, end, scratch);
  const std::vector<char>& styles = scratch.styles;
  if (std::all_of(styles.begin(), styles.end(), [](char style) { return style == 0; })) return;
  const std::string zeros(styles.size(), '\0');
  SetStyles(box, start, zeros.data(), zeros.size());
}

long LineOf(QsciScintillaBase& box, long position) {
  return box.SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
}

// The lines changed since they were last styled that the editor may lay out
// now: those in view, the caret's and the last one asked for.
std::vector<long> LinesToStyle(QsciScintillaBase& box, long changed, long position) {
  const long first = LineOf(box, changed);
  const long last = LineOf(box, position);
  const long shown = box.SendScintilla(
      Sci::SCI_DOCLINEFROMVISIBLE,
      static_cast<unsigned long>(box.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE)));
  const long shownLast = shown + box.SendScintilla(Sci::SCI_LINESONSCREEN) + 1;
  std::vector<long> lines;
  for (long line = std::max(first, shown); line <= std::min(last, shownLast); ++line)
    lines.push_back(line);
  const long caret = LineOf(box, box.SendScintilla(Sci::SCI_GETCURRENTPOS));
  for (const long line : {caret, last})
    if (line >= first && line <= last && std::find(lines.begin(), lines.end(), line) == lines.end())
      lines.push_back(line);
  return lines;
}

// The editor asks for the text from the first change on to `position` to be
// styled before it lays it out. Only the lines it may lay out now are: a line
// out of sight is laid out as well unstyled, and is styled when it is
// changed again.
void StyleChangedLines(QsciScintillaBase& box, int position, Scratch& scratch) {
  const bool styled =
      (box.SendScintilla(Sci::SCI_GETDOCUMENTOPTIONS) & Sci::SC_DOCUMENTOPTION_STYLES_NONE) == 0;
  const long pieces = styled ? kCachedPieces : kCachedPiecesUnstyled;
  if (box.SendScintilla(Sci::SCI_GETPOSITIONCACHE) != pieces)
    box.SendScintilla(Sci::SCI_SETPOSITIONCACHE, static_cast<unsigned long>(pieces));
  if (styled) {
    const long changed = box.SendScintilla(Sci::SCI_GETENDSTYLED);
    for (const long line : LinesToStyle(box, changed, position)) {
      const long start =
          box.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
      const long end =
          box.SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
      if (static_cast<std::size_t>(end - start) >= kLongLine)
        RestyleLongLine(box, start, end, std::max(changed, start), scratch);
      else if (end > start)
        UnstyleShortLine(box, start, end, scratch);
    }
  }
  box.SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(position));
}

}  // namespace

bool NeedsStyles(std::size_t lineBytes) { return lineBytes >= kWorthStyles; }

// A line of kWorthStyles bytes or more holds a whole block of half as many
// that starts at a multiple of that half: only the line around a block
// without a break needs measuring.
bool HoldsLineNeedingStyles(std::string_view utf8) {
  constexpr std::size_t kBlock = kWorthStyles / 2;
  const auto breakIn = [](std::string_view part) {
    return std::memchr(part.data(), '\n', part.size()) != nullptr ||
           std::memchr(part.data(), '\r', part.size()) != nullptr;
  };
  for (std::size_t at = 0; at + kBlock <= utf8.size(); at += kBlock) {
    if (breakIn(utf8.substr(at, kBlock))) continue;
    const std::size_t before = utf8.find_last_of("\r\n", at);
    const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
    const std::size_t after = utf8.find_first_of("\r\n", at + kBlock);
    const std::size_t end = after == std::string_view::npos ? utf8.size() : after;
    if (NeedsStyles(end - start)) return true;
  }
  return false;
}

void StyleLongLines(QsciScintillaBase& box) {
  box.SendScintilla(Sci::SCI_SETLEXER, static_cast<unsigned long>(Sci::SCLEX_CONTAINER));
  QObject::connect(&box, &QsciScintillaBase::SCN_STYLENEEDED, &box,
                   [&box, scratch = std::make_shared<Scratch>()](int position) {
                     StyleChangedLines(box, position, *scratch);
                   });
}

}  // namespace quelvaro::window
