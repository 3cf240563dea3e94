// How long the window takes over its commands on a whole sheet of rows, side
// by side with Qt's QPlainTextEdit doing the same, and against the least the
// commands could take.
//
// It runs on an X server of its own (Xvfb) when it can start one, as the
// window does on a Linux desktop, with xclip as the other program on the
// clipboard; with QT_QPA_PLATFORM set, on that platform (offscreen: the
// application's own clipboard), without the clipboard's floors.
//
// On 200,000 rows: Paste into the source box, Process and Copy, each in the
// window (/window) and in three QPlainTextEdit boxes of the same size and font
// (/QPlainTextEdit). BM_SetResultText merely puts Process's result into the
// result box, the least any way of showing the result can cost. On 1,048,576
// rows, the most a spreadsheet holds, the three commands once each, with the
// program's peak memory so far (peak_MiB) next to the size of the text, each
// against its floor: Paste against xclip reading the same rows from another
// xclip, Process against the result box merely taking its result, Copy (until
// the window is idle, and with xclip reading the result back) against xclip
// reading the same result from another xclip. Last,
// the processor time the idle window takes with the caret blinking in a line
// of 1 MB (cpu_per_wall, a share of one core), and a keystroke in that line
// and in a line of 1 MB of spreadsheet cells.
// Editing with the whole sheet's result in its box: a keystroke, a caret move
// and a wheel notch with the caret at its end, each against the same in a box
// of ten rows. With a screen reader listening: Process on the whole sheet,
// each question a reader asks at the end of its result (the attribute runs
// also over the whole text selected) and a heard keystroke there, against
// the same in a box of ten rows.
//
// The ratios the goals are set in go to standard error after the run:
// Paste, Process and Copy of a whole sheet together at most 2x the two
// transfers of the clipboard; on 200,000 rows,
// Paste, Process and Copy at least 10x faster than QPlainTextEdit, Process
// within 1.3x of BM_SetResultText; each editing step with its own time
// beside its ratio (goals: at most 50 ms, 100 ms for a key in the long line);
// each reader's question at most 5 ms, a heard keystroke at the end of the
// sheet at most 2x the same in ten rows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "Application.h"
#include "Interleave.h"
#include "Memo.h"
#include "MemoAccessible.h"
#include "Unit1.h"
#include "XClipboard.h"

namespace {

constexpr int kRows = 200000;
constexpr int kSheetRows = 1048576;

QString ToQString(const std::u16string& text) {
  return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

std::u16string ToU16(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Spreadsheet rows of mixed ASCII and CJK cells, about 60 bytes each in UTF-8,
// with CR LF breaks as a spreadsheet copies them.
std::u16string MakeRows(int rows) {
  const char16_t* const names[] = {u"张伟", u"李娜", u"王芳", u"刘洋", u"陈静", u"Smith"};
  const char16_t* const departments[] = {u"销售部", u"财务部", u"技术部", u"行政部"};
  std::u16string text;
  for (int i = 0; i < rows; ++i) {
    const QString row = QStringLiteral("%1\t%2\t%3\t2024-%4-%5\t%6.00\t%7.50\tA%8\r\n")
                            .arg(100000 + i)
                            .arg(QString::fromUtf16(names[i % 6]))
                            .arg(QString::fromUtf16(departments[i % 4]))
                            .arg(1 + i % 12, 2, 10, QChar(u'0'))
                            .arg(1 + i % 28, 2, 10, QChar(u'0'))
                            .arg(5000 + (i * 37) % 9000)
                            .arg(100 + (i * 13) % 2000)
                            .arg(10000 + (i * 7) % 90000);
    text.append(reinterpret_cast<const char16_t*>(row.utf16()),
                static_cast<std::size_t>(row.size()));
  }
  return text;
}

const std::u16string& Rows(int rows) {
  static std::map<int, std::u16string> made;
  auto found = made.find(rows);
  if (found == made.end()) found = made.emplace(rows, MakeRows(rows)).first;
  return found->second;
}

// A heading row of 40 bytes in UTF-8.
const std::u16string kHeading = u"序号\t姓名\t部门\t日期\t工资\tbonus";

// Mean seconds per iteration of each measured step, for the ratios: the time
// the window is frozen, and the processor time of the program, which other
// programs on a busy machine do not stretch.
std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

std::map<std::string, double>& CpuSecondsOf() {
  static std::map<std::string, double> seconds;
  return seconds;
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Runs the step as many times as the benchmark asks, each followed by the
// events it leaves (painting included), and keeps its mean time under key.
double CpuSeconds();

template <class Step>
void Measure(benchmark::State& state, const std::string& key, Step&& step) {
  double total = 0;
  double cpu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    step();
    Settle();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += CpuSeconds() - cpuStart;
  }
  Seconds()[key] = total / static_cast<double>(state.iterations());
  CpuSecondsOf()[key] = cpu / static_cast<double>(state.iterations());
}

void SetCounters(benchmark::State& state, int rows) {
  state.counters["rows"] = rows;
  state.counters["source_bytes"] = static_cast<double>(ToQString(Rows(rows)).toUtf8().size());
}

// The window, shown.
struct Window {
  TForm1 form;
  Window() {
    form.show();
    Settle();
  }
  // The rows and the heading in their boxes, as the Paste buttons leave them.
  void Fill(int rows) {
    form.Memo1->SetText(Rows(rows));
    form.Memo2->SetText(kHeading);
  }
};

// Three QPlainTextEdit boxes where the window has its boxes, set as the
// window's boxes are: no wrapping, both scroll bars, the window's font.
struct PlainTextWindow {
  QWidget widget;
  QPlainTextEdit* source;
  QPlainTextEdit* insert;
  QPlainTextEdit* result;
  PlainTextWindow() {
    TForm1 design;
    widget.setFont(design.font());
    widget.resize(design.size());
    source = Box(design.Memo1->geometry());
    insert = Box(design.Memo2->geometry());
    result = Box(design.Memo3->geometry());
    widget.show();
    Settle();
  }
  QPlainTextEdit* Box(const QRect& geometry) {
    auto* box = new QPlainTextEdit(&widget);
    box->setGeometry(geometry);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return box;
  }
  void Process() {
    result->clear();
    const std::u16string text = ToU16(source->toPlainText());
    const std::u16string heading = ToU16(insert->toPlainText());
    result->setPlainText(ToQString(quelvaro::InterleaveTitle<char16_t>(text, heading)));
  }
};

void SetClipboard(const std::u16string& text) {
  QGuiApplication::clipboard()->setText(ToQString(text));
}

// --- 200,000 rows ---------------------------------------------------------

void BM_Paste_window(benchmark::State& state) {
  Window window;
  SetClipboard(Rows(kRows));
  Measure(state, "paste/window", [&] { window.form.Button1Click(window.form.Button1); });
  if (window.form.Memo1->lines() != kRows + 1) state.SkipWithError("wrong paste");
  SetCounters(state, kRows);
}

void BM_Paste_QPlainTextEdit(benchmark::State& state) {
  PlainTextWindow window;
  SetClipboard(Rows(kRows));
  Measure(state, "paste/QPlainTextEdit", [&] {
    window.source->clear();
    window.source->paste();
  });
  if (window.source->blockCount() != kRows + 1) state.SkipWithError("wrong paste");
  SetCounters(state, kRows);
}

void BM_Process_window(benchmark::State& state) {
  Window window;
  window.Fill(kRows);
  Settle();
  Measure(state, "process/window", [&] { window.form.Button3Click(window.form.Button3); });
  if (window.form.Memo3->lines() != 2 * kRows + 1) state.SkipWithError("wrong result");
  SetCounters(state, kRows);
}

void BM_Process_QPlainTextEdit(benchmark::State& state) {
  PlainTextWindow window;
  window.source->setPlainText(ToQString(Rows(kRows)));
  window.insert->setPlainText(ToQString(kHeading));
  Settle();
  Measure(state, "process/QPlainTextEdit", [&] { window.Process(); });
  if (window.result->blockCount() != 2 * kRows + 1) state.SkipWithError("wrong result");
  SetCounters(state, kRows);
}

void BM_SetResultText(benchmark::State& state) {
  Window window;
  const QString result = ToQString(quelvaro::InterleaveTitle<char16_t>(Rows(kRows), kHeading));
  const QByteArray utf8 = result.toUtf8();
  Measure(state, "set result", [&] {
    // One step to undo, as Process's own change is.
    const TMemo::CommandStep step(*window.form.Memo3);
    window.form.Memo3->clear();
    window.form.Memo3->AppendUtf8(std::string_view(utf8.constData(), utf8.size()));
  });
  if (window.form.Memo3->lines() != 2 * kRows + 1) state.SkipWithError("wrong result");
  SetCounters(state, kRows);
}

void BM_Copy_window(benchmark::State& state) {
  Window window;
  window.Fill(kRows);
  window.form.Button3Click(window.form.Button3);
  Settle();
  Measure(state, "copy/window", [&] { window.form.Button4Click(window.form.Button4); });
  if (QGuiApplication::clipboard()->text().size() < 2 * kRows) state.SkipWithError("no copy");
  SetCounters(state, kRows);
}

// Copy leaves the text on the clipboard in the box's form and converts it
// when a program reads it; this is Copy and one such read.
void BM_CopyAndRead_window(benchmark::State& state) {
  Window window;
  window.Fill(kRows);
  window.form.Button3Click(window.form.Button3);
  Settle();
  qsizetype read = 0;
  Measure(state, "copy and read/window", [&] {
    window.form.Button4Click(window.form.Button4);
    read = QGuiApplication::clipboard()->text().size();
  });
  if (read < 2 * kRows) state.SkipWithError("no copy");
  SetCounters(state, kRows);
}

void BM_Copy_QPlainTextEdit(benchmark::State& state) {
  PlainTextWindow window;
  window.source->setPlainText(ToQString(Rows(kRows)));
  window.insert->setPlainText(ToQString(kHeading));
  window.Process();
  Settle();
  Measure(state, "copy/QPlainTextEdit", [&] {
    window.result->selectAll();
    window.result->copy();
  });
  if (QGuiApplication::clipboard()->text().size() < 2 * kRows) state.SkipWithError("no copy");
  SetCounters(state, kRows);
}

// --- a whole sheet --------------------------------------------------------
//
// Paste, Process and Copy of a whole sheet, each against its floor in the
// same run: for Paste and Copy, the X clipboard carrying the same bytes from
// one xclip to another; for Process, the result box merely taking the same
// text. Copy is timed until the window is idle, and with its result read back
// by xclip as well. Without an X clipboard (another platform chosen), the
// text goes through the application's own clipboard, without those floors.

Window& SheetWindow() {
  static Window* window = new Window;
  return *window;
}

void SheetCounters(benchmark::State& state) {
  SetCounters(state, kSheetRows);
  state.counters["peak_MiB"] = PeakMiB();
}

// A file of the benchmark's own holding the bytes, for xclip to offer.
QString SheetFile(const QString& name, const QByteArray& bytes = {}) {
  static QTemporaryDir folder;
  const QString path = folder.filePath(name);
  if (!bytes.isEmpty()) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  }
  return path;
}

// The wall and processor seconds of the step and the events it leaves.
template <class Step>
std::pair<double, double> TimeOnce(Step&& step) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  step();
  Settle();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          CpuSeconds() - cpuStart};
}

// xclip reading the clipboard whole into a file, held by another xclip,
// before and after the step it is the floor of: the mean of the two.
void MeasureTransfer(const std::string& key, double first) {
  const double second =
      quelvaro::bench::ReadClipboardWithXclip(SheetFile(QStringLiteral("transferred")));
  if (first > 0 && second > 0) Seconds()[key] = (first + second) / 2;
}

void BM_Sheet_1_Paste(benchmark::State& state) {
  TForm1& form = SheetWindow().form;
  if (quelvaro::bench::OnXClipboard()) {
    const quelvaro::bench::XclipOffer rows(
        SheetFile(QStringLiteral("rows"), ToQString(Rows(kSheetRows)).toUtf8()));
    if (!rows.Holds()) state.SkipWithError("xclip did not take the clipboard");
    const double transfer =
        quelvaro::bench::ReadClipboardWithXclip(SheetFile(QStringLiteral("transferred")));
    Measure(state, "sheet paste", [&] { form.Button1Click(form.Button1); });
    MeasureTransfer("sheet paste transfer", transfer);
  } else {
    SetClipboard(Rows(kSheetRows));
    Measure(state, "sheet paste", [&] { form.Button1Click(form.Button1); });
  }
  if (form.Memo1->lines() != kSheetRows + 1) state.SkipWithError("wrong paste");
  SheetCounters(state);
  QGuiApplication::clipboard()->setText(ToQString(kHeading));
  form.Button2Click(form.Button2);
}

// Empties the box without an undo step, as a new window has it.
void Empty(TMemo& box) {
  box.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
  box.clear();
  box.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
  box.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1UL);
  Settle();
}

// Process into the empty result box, and the box merely taking the same text
// as one step to undo, twice each in turn: the means.
void BM_Sheet_2_Process(benchmark::State& state) {
  TForm1& form = SheetWindow().form;
  TMemo& box = *form.Memo3;
  Measure(state, "sheet process", [&] { form.Button3Click(form.Button3); });
  if (box.lines() != 2 * kSheetRows + 1) state.SkipWithError("wrong result");
  SheetCounters(state);
  const std::string result(box.HeldUtf8());
  const auto setResult = [&] {
    const TMemo::CommandStep step(box);
    box.clear();
    box.AppendUtf8(result);
  };
  Empty(box);
  const auto set = TimeOnce(setResult);
  Empty(box);
  const auto process = TimeOnce([&] { form.Button3Click(form.Button3); });
  Empty(box);
  const auto setAgain = TimeOnce(setResult);
  if (box.HeldUtf8() != result) state.SkipWithError("the result box took another text");
  Seconds()["sheet process"] = (Seconds()["sheet process"] + process.first) / 2;
  CpuSecondsOf()["sheet process"] = (CpuSecondsOf()["sheet process"] + process.second) / 2;
  Seconds()["sheet set result"] = (set.first + setAgain.first) / 2;
  CpuSecondsOf()["sheet set result"] = (set.second + setAgain.second) / 2;
}

std::size_t LinesIn(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return static_cast<std::size_t>(file.readAll().count('\n'));
}

void BM_Sheet_3_Copy(benchmark::State& state) {
  TForm1& form = SheetWindow().form;
  Measure(state, "sheet copy", [&] { form.Button4Click(form.Button4); });
  SheetCounters(state);
  if (!quelvaro::bench::OnXClipboard()) {
    if (QGuiApplication::clipboard()->text().size() < 2 * kSheetRows)
      state.SkipWithError("no copy");
    QGuiApplication::clipboard()->clear();
    return;
  }
  // Copy and xclip reading its result back, the read added to the time of Copy.
  const QString copied = SheetFile(QStringLiteral("copied"));
  const double read = quelvaro::bench::ReadClipboardWithXclip(copied);
  state.counters["read_peak_MiB"] = PeakMiB();
  if (read < 0 || LinesIn(copied) != 2 * kSheetRows)
    state.SkipWithError("the copy read back wrong");
  Seconds()["sheet copy and read"] = Seconds()["sheet copy"] + read;
  const quelvaro::bench::XclipOffer result(copied);
  if (!result.Holds()) state.SkipWithError("xclip did not take the clipboard");
  MeasureTransfer("sheet copy transfer", quelvaro::bench::ReadClipboardWithXclip(
                                             SheetFile(QStringLiteral("transferred"))));
}

// --- the caret in a line of 1 MB ------------------------------------------

struct LongLineWindow {
  Window window;
  TMemo& box;
  explicit LongLineWindow(std::size_t length = std::size_t{1} << 20)
      : LongLineWindow(std::u16string(length, u'x')) {}
  explicit LongLineWindow(const std::u16string& line) : box(*window.form.Memo1) {
    const std::size_t length = line.size();
    box.SetText(line);
    QApplication::setActiveWindow(&window.form);
    box.setFocus();
    box.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(length / 2));
    Settle();
  }
};

// Two seconds of the event loop, woken every few milliseconds as a busy
// desktop wakes it: the caret blinks several times meanwhile.
void MeasureIdle(benchmark::State& state, std::size_t length) {
  LongLineWindow window(length);
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const double cpuStart = CpuSeconds();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cpu += CpuSeconds() - cpuStart;
    wall += static_cast<double>(timer.elapsed()) / 1000.0;
  }
  if (!window.box.hasFocus()) state.SkipWithError("the box has no focus");
  state.counters["cpu_per_wall"] = cpu / wall;
}

void BM_IdleCaretInLongLine(benchmark::State& state) { MeasureIdle(state, std::size_t{1} << 20); }

// The same with the caret in a line of ten characters, for comparison.
void BM_IdleCaretInShortLine(benchmark::State& state) { MeasureIdle(state, 10); }

void BM_KeystrokeInLongLine(benchmark::State& state) {
  LongLineWindow window;
  Measure(state, "keystroke/long line", [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&window.box, &press);
  });
  if (window.box.Text().size() <= (1u << 20)) state.SkipWithError("nothing typed");
}

// The same in a line of 1 MB of spreadsheet cells, mixed ASCII and CJK: the
// rows of a sheet joined by blanks.
void BM_KeystrokeInLongMixedLine(benchmark::State& state) {
  std::u16string line;
  for (const char16_t c : Rows(17500))
    if (c != u'\n') line.push_back(c == u'\r' ? u' ' : c);
  LongLineWindow window(line);
  Measure(state, "keystroke/long mixed line", [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&window.box, &press);
  });
  if (window.box.Text().size() <= line.size()) state.SkipWithError("nothing typed");
}

// --- editing a whole sheet --------------------------------------------------
//
// A keystroke, a caret move and a wheel notch with the caret at the end of the
// whole sheet's result (2,097,153 lines), each against the same in a box of a
// few rows: editing costs the same wherever the caret is.

void Press(QWidget& target, Qt::Key key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(&target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(&target, &release);
}

// One notch of the wheel down, then one up, over the box's text.
void WheelNotches(TMemo& box) {
  QWidget* viewport = box.viewport();
  const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
  for (const int delta : {-120, 120}) {
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    Settle();
  }
}

// The box focused, with its caret at the end of its text.
void CaretAtEnd(TForm1& form, TMemo& box) {
  QApplication::setActiveWindow(&form);
  box.setFocus();
  box.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
  Settle();
}

TMemo& SmallBox() {
  TForm1& form = SheetWindow().form;
  form.Memo2->SetText(Rows(10));
  return *form.Memo2;
}

// The whole sheet's result, as Process left it.
TMemo& SheetBox(benchmark::State& state) {
  TMemo& box = *SheetWindow().form.Memo3;
  if (box.lines() < 2 * kSheetRows) state.SkipWithError("no sheet in the result box");
  return box;
}

void MeasureKeystroke(benchmark::State& state, TMemo& box, const std::string& key) {
  CaretAtEnd(SheetWindow().form, box);
  const long before = box.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  Measure(state, key, [&] { Press(box, Qt::Key_A, QStringLiteral("a")); });
  if (box.SendScintilla(QsciScintillaBase::SCI_GETLENGTH) != before + state.iterations())
    state.SkipWithError("not typed");
}

void MeasureCaretMove(benchmark::State& state, TMemo& box, const std::string& key) {
  CaretAtEnd(SheetWindow().form, box);
  bool left = true;
  Measure(state, key, [&] {
    Press(box, left ? Qt::Key_Left : Qt::Key_Right);
    left = !left;
  });
}

// The wheel over a box without the focus, its view at the top and its caret
// at the end, as it is after a Paste.
void MeasureWheel(benchmark::State& state, TMemo& box, const std::string& key) {
  TForm1& form = SheetWindow().form;
  CaretAtEnd(form, box);
  form.Button3->setFocus();
  box.SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 0UL);
  Settle();
  Measure(state, key, [&] { WheelNotches(box); });
}

void BM_Keystroke_SmallBox(benchmark::State& state) {
  MeasureKeystroke(state, SmallBox(), "keystroke/small box");
}
void BM_Keystroke_SheetEnd(benchmark::State& state) {
  MeasureKeystroke(state, SheetBox(state), "keystroke/sheet end");
}
void BM_CaretMove_SmallBox(benchmark::State& state) {
  MeasureCaretMove(state, SmallBox(), "caret move/small box");
}
void BM_CaretMove_SheetEnd(benchmark::State& state) {
  MeasureCaretMove(state, SheetBox(state), "caret move/sheet end");
}
void BM_WheelNotches_SmallBox(benchmark::State& state) {
  MeasureWheel(state, SmallBox(), "wheel/small box");
}
void BM_WheelNotches_SheetEnd(benchmark::State& state) {
  MeasureWheel(state, SheetBox(state), "wheel/sheet end");
}

// --- a screen reader listening ------------------------------------------------
//
// The same boxes with a screen reader listening: the boxes told that one is,
// as the offscreen platform has none of its own, and every event the boxes
// send taken as Qt's bridge to AT-SPI takes it (the caret's place read back
// for a caret event, the text of a change carried along). Process on the
// whole sheet once more, heard; then each question a reader asks about the
// text, at the caret at the end of the whole sheet's result, against the same
// in a box of ten rows, and a keystroke heard by the reader.

// The events heard, and what the bridge would have read of them.
int eventsHeard = 0;
volatile long heard = 0;

void HearAsTheBridgeDoes(QAccessibleEvent* event) {
  ++eventsHeard;
  QAccessibleInterface* accessible = event->accessibleInterface();
  if (accessible == nullptr || accessible->textInterface() == nullptr) return;
  switch (event->type()) {
    case QAccessible::TextCaretMoved:
      heard = heard + accessible->textInterface()->cursorPosition();
      break;
    case QAccessible::TextInserted:
      heard = heard + static_cast<int>(
                          static_cast<QAccessibleTextInsertEvent*>(event)->textInserted().size());
      break;
    case QAccessible::TextRemoved:
      heard = heard + static_cast<int>(
                          static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved().size());
      break;
    default:
      break;
  }
}

// A reader listens while it lives.
struct ReaderListening {
  ReaderListening() { ListenAsScreenReader(HearAsTheBridgeDoes); }
  ~ReaderListening() { ListenAsScreenReader(nullptr); }
  ReaderListening(const ReaderListening&) = delete;
  ReaderListening& operator=(const ReaderListening&) = delete;
};

// The character, word or line `back` characters before the caret.
void AskAtCaret(QAccessibleTextInterface& text, int back, QAccessible::TextBoundaryType boundary) {
  int start = 0;
  int end = 0;
  benchmark::DoNotOptimize(text.textAtOffset(text.cursorPosition() - back, boundary, &start, &end));
}

// The attribute runs over the text from start to end, asked as Orca asks
// for them over a line it speaks or a selection: one run after another,
// each from where the last one ended, or from the next character.
void AskRunsOver(QAccessibleTextInterface& text, int start, int end) {
  for (int offset = start; offset < end;) {
    int runStart = 0;
    int runEnd = 0;
    benchmark::DoNotOptimize(text.attributes(offset, &runStart, &runEnd));
    offset = std::max(runEnd, offset + 1);
  }
}

// The questions, each as AT-SPI asks it of Qt's bridge, at the caret.
using Question = void (*)(QAccessibleTextInterface&);
const std::pair<const char*, Question> kQuestions[] = {
    {"count",
     [](QAccessibleTextInterface& text) { benchmark::DoNotOptimize(text.characterCount()); }},
    {"caret",
     [](QAccessibleTextInterface& text) { benchmark::DoNotOptimize(text.cursorPosition()); }},
    {"character at the caret",
     [](QAccessibleTextInterface& text) { AskAtCaret(text, 1, QAccessible::CharBoundary); }},
    {"word at the caret",
     [](QAccessibleTextInterface& text) { AskAtCaret(text, 2, QAccessible::WordBoundary); }},
    {"line at the caret",
     [](QAccessibleTextInterface& text) { AskAtCaret(text, 2, QAccessible::LineBoundary); }},
    {"text before the caret",
     [](QAccessibleTextInterface& text) {
       const int caret = text.cursorPosition();
       benchmark::DoNotOptimize(text.text(caret - 80, caret + 5));
     }},
    {"selection",
     [](QAccessibleTextInterface& text) {
       int start = 0;
       int end = 0;
       text.setSelection(0, text.characterCount() - 10, text.characterCount() - 3);
       text.selection(0, &start, &end);
       benchmark::DoNotOptimize(start + end);
     }},
    {"attribute run at the caret",
     [](QAccessibleTextInterface& text) {
       int start = 0;
       int end = 0;
       benchmark::DoNotOptimize(text.attributes(text.cursorPosition() - 2, &start, &end));
     }},
    {"attribute runs, all text selected", [](QAccessibleTextInterface& text) {
       text.setSelection(0, 0, text.characterCount());
       int start = 0;
       int end = 0;
       text.selection(0, &start, &end);
       AskRunsOver(text, start, end);
       text.setSelection(0, end, end);
     }}};

void MeasureQuestions(benchmark::State& state, TMemo& box, const std::string& where) {
  const ReaderListening reader;
  CaretAtEnd(SheetWindow().form, box);
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&box)->textInterface();
  // The editor builds its index of the lines on the first question.
  const auto first = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(text->characterCount());
  Seconds()["reader/first question/" + where] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
  for (const auto& [name, ask] : kQuestions) {
    const std::string key = std::string("reader/") + name + "/" + where;
    // Measure runs each question as often as the benchmark asks.
    double total = 0;
    const int times = 20;
    for (int i = 0; i < times; ++i) {
      const auto start = std::chrono::steady_clock::now();
      ask(*text);
      total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Seconds()[key] = total / times;
  }
  for (auto _ : state) benchmark::DoNotOptimize(text->cursorPosition());
}

void BM_Sheet_4_ProcessHeard(benchmark::State& state) {
  TForm1& form = SheetWindow().form;
  form.Memo2->SetText(kHeading);
  const ReaderListening reader;
  eventsHeard = 0;
  Measure(state, "sheet process heard", [&] { form.Button3Click(form.Button3); });
  if (form.Memo3->lines() != 2 * kSheetRows + 1) state.SkipWithError("wrong result");
  if (eventsHeard == 0) state.SkipWithError("the reader heard nothing");
  SheetCounters(state);
}

void BM_ReaderQuestions_SmallBox(benchmark::State& state) {
  MeasureQuestions(state, SmallBox(), "small box");
}
void BM_ReaderQuestions_SheetEnd(benchmark::State& state) {
  MeasureQuestions(state, SheetBox(state), "sheet end");
}
void MeasureReaderKeystroke(benchmark::State& state, TMemo& box, const std::string& key) {
  const ReaderListening reader;
  eventsHeard = 0;
  MeasureKeystroke(state, box, key);
  // An insertion and a caret move for every key.
  if (eventsHeard < 2 * state.iterations()) state.SkipWithError("the reader heard too little");
}
void BM_ReaderKeystroke_SmallBox(benchmark::State& state) {
  MeasureReaderKeystroke(state, SmallBox(), "reader keystroke/small box");
}
void BM_ReaderKeystroke_SheetEnd(benchmark::State& state) {
  MeasureReaderKeystroke(state, SheetBox(state), "reader keystroke/sheet end");
}

// The whole sheet first, so that its peak memory is the window's alone.
BENCHMARK(BM_Sheet_1_Paste)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sheet_2_Process)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sheet_3_Copy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Keystroke_SmallBox)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Keystroke_SheetEnd)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CaretMove_SmallBox)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CaretMove_SheetEnd)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_WheelNotches_SmallBox)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WheelNotches_SheetEnd)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Sheet_4_ProcessHeard)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReaderQuestions_SmallBox)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReaderQuestions_SheetEnd)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReaderKeystroke_SmallBox)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ReaderKeystroke_SheetEnd)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Paste_window)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Paste_QPlainTextEdit)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Process_window)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SetResultText)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Process_QPlainTextEdit)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Copy_window)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CopyAndRead_window)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Copy_QPlainTextEdit)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_IdleCaretInLongLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IdleCaretInShortLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_KeystrokeInLongLine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KeystrokeInLongMixedLine)->Unit(benchmark::kMillisecond)->Iterations(10);

void PrintRatio(const char* what, const std::string& slow, const std::string& fast,
                const char* goal) {
  const auto& wall = Seconds();
  const auto& cpu = CpuSecondsOf();
  if (!wall.count(slow) || !wall.count(fast) || wall.at(fast) <= 0 || cpu.at(fast) <= 0) return;
  std::fprintf(stderr, "%-36s %7.2fx  %7.2fx  (%s)\n", what, wall.at(slow) / wall.at(fast),
               cpu.at(slow) / cpu.at(fast), goal);
}

// An editing step against its baseline, and its own time against the most
// it may take on this machine (per step, where one measured step is several).
void PrintEditing(const char* what, const std::string& slow, const std::string& fast, double mostMs,
                  int steps = 1) {
  const auto& wall = Seconds();
  if (!wall.count(slow) || !wall.count(fast) || wall.at(fast) <= 0) return;
  const double ms = wall.at(slow) * 1000.0 / steps;
  std::fprintf(stderr, "%-40s %7.2fx  %7.2f ms  (goal: at most %.0f ms)\n", what,
               wall.at(slow) / wall.at(fast), ms, mostMs);
}

// A screen reader's question, in microseconds, against its goal in ms.
void PrintQuestion(const char* what, const std::string& slow, const std::string& fast,
                   double mostMs) {
  const auto& wall = Seconds();
  if (!wall.count(slow) || !wall.count(fast) || wall.at(fast) <= 0) return;
  const double ms = wall.at(slow) * 1000.0;
  std::fprintf(stderr, "%-40s %7.2fx  %9.3f ms  %6.4f of the goal (at most %.0f ms)\n", what,
               wall.at(slow) / wall.at(fast), ms, ms / mostMs, mostMs);
}

// A whole-sheet step against its floor, both in seconds of wall time (the
// floors are other programs' and the X server's time as much as the window's).
void PrintFloor(const char* what, const std::string& step, const std::string& floor,
                const char* goal) {
  const auto& wall = Seconds();
  if (!wall.count(step) || !wall.count(floor) || wall.at(floor) <= 0) return;
  std::fprintf(stderr, "%-52s %7.2fx  %7.3f s  %7.3f s  (%s)\n", what,
               wall.at(step) / wall.at(floor), wall.at(step), wall.at(floor), goal);
}

void PrintSheet(const QString& noX) {
  std::fprintf(stderr, "\nA whole sheet (%d rows), each step against its floor:\n", kSheetRows);
  if (!quelvaro::bench::OnXClipboard()) {
    std::fprintf(stderr, "(no X clipboard: %s; the clipboard's floors are left out)\n",
                 qPrintable(noX.isEmpty() ? QStringLiteral("xclip is not installed") : noX));
  }
  std::fprintf(stderr, "%-52s %8s  %9s  %9s\n", "", "ratio", "step", "floor");
  PrintFloor("Paste / xclip reading the rows from xclip", "sheet paste", "sheet paste transfer",
             "no goal of its own");
  PrintFloor("Process / the result box merely taking its result", "sheet process",
             "sheet set result", "no goal of its own");
  PrintFloor("Copy until idle / xclip reading the result", "sheet copy", "sheet copy transfer",
             "no goal of its own");
  PrintFloor("Copy and xclip reading it / xclip reading it", "sheet copy and read",
             "sheet copy transfer", "no goal of its own");
  auto& wall = Seconds();
  if (wall.count("sheet paste transfer") && wall.count("sheet copy transfer")) {
    wall["sheet steps"] = wall["sheet paste"] + wall["sheet process"] + wall["sheet copy"];
    wall["sheet steps and read"] =
        wall["sheet steps"] - wall["sheet copy"] + wall["sheet copy and read"];
    wall["sheet transfers"] = wall["sheet paste transfer"] + wall["sheet copy transfer"];
    PrintFloor("Paste, Process and Copy / the two transfers", "sheet steps", "sheet transfers",
               "goal: at most 2");
    PrintFloor("... with the result read back", "sheet steps and read", "sheet transfers",
               "goal: at most 2");
  }
}

}  // namespace

// The X server the benchmark started, ended after the application.
struct PrivateXServer {
  QString absent = quelvaro::bench::StartPrivateXServer();
  ~PrivateXServer() { quelvaro::bench::EndPrivateXServer(); }
};

int main(int argc, char** argv) {
  const PrivateXServer x;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Standard error, so that --benchmark_format=json stays JSON.
  PrintSheet(x.absent);
  std::fprintf(stderr, "\n200,000 rows, the window against QPlainTextEdit:\n");
  std::fprintf(stderr, "%-36s %8s  %8s\n", "", "time", "cpu");
  PrintRatio("Paste: QPlainTextEdit / window", "paste/QPlainTextEdit", "paste/window",
             "goal: at least 10");
  PrintRatio("Process: QPlainTextEdit / window", "process/QPlainTextEdit", "process/window",
             "goal: at least 10");
  PrintRatio("Copy: QPlainTextEdit / window", "copy/QPlainTextEdit", "copy/window",
             "goal: at least 10");
  PrintRatio("Copy and a read: QPlainTextEdit / window", "copy/QPlainTextEdit",
             "copy and read/window", "the clipboard read once as well");
  PrintRatio("Process / setting its result", "process/window", "set result", "goal: at most 1.3");
  std::fprintf(stderr, "\nEditing, against the same in a box of ten rows:\n");
  PrintEditing("Keystroke at the end of a whole sheet", "keystroke/sheet end",
               "keystroke/small box", 50);
  PrintEditing("Caret move at the end of a whole sheet", "caret move/sheet end",
               "caret move/small box", 50);
  PrintEditing("Wheel notch over a whole sheet", "wheel/sheet end", "wheel/small box", 50, 2);
  PrintEditing("Keystroke in a line of 1 MB", "keystroke/long line", "keystroke/small box", 100);
  PrintEditing("Keystroke in a line of 1 MB of cells", "keystroke/long mixed line",
               "keystroke/small box", 100);
  std::fprintf(stderr,
               "\nA screen reader listening, at the end of a whole sheet's result, against the "
               "same in a box of ten rows:\n");
  for (const auto& [name, ask] : kQuestions) {
    static_cast<void>(ask);
    const std::string base = std::string("reader/") + name;
    PrintQuestion(name, base + "/sheet end", base + "/small box", 5);
  }
  PrintQuestion("first question (the line index built)", "reader/first question/sheet end",
                "reader/first question/small box", 5);
  PrintRatio("Process on a whole sheet: heard / not", "sheet process heard", "sheet process",
             "no goal; the index of characters per line grows with the text");
  PrintRatio("Keystroke heard: sheet end / ten rows", "reader keystroke/sheet end",
             "reader keystroke/small box", "goal: at most 2");
  benchmark::Shutdown();
  return 0;
}
