// How long the window takes over the commands on a large paste, on the
// offscreen platform. BM_Process runs Process on a shown window; next to it,
// BM_SetResultText merely puts the same result into a box of the same size,
// the least any way of showing the result can cost. BM_PasteSource pastes the
// rows into the source box.
#include <benchmark/benchmark.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QPushButton>
#include <QString>
#include <string>

#include "Application.h"
#include "Interleave.h"
#include "Memo.h"
#include "Unit1.h"

namespace {

constexpr int kRows = 100000;

QString ToQString(const std::u16string& text) {
  return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

// 100,000 spreadsheet rows of mixed ASCII and CJK cells, about 60 bytes each
// in UTF-8, with CR LF breaks as a spreadsheet copies them.
const std::u16string& Source() {
  static const std::u16string source = [] {
    const char16_t* const names[] = {u"张伟", u"李娜", u"王芳", u"刘洋", u"陈静", u"Smith"};
    const char16_t* const departments[] = {u"销售部", u"财务部", u"技术部", u"行政部"};
    std::u16string text;
    for (int i = 0; i < kRows; ++i) {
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
  }();
  return source;
}

// A heading row of 40 bytes in UTF-8.
const std::u16string kHeading = u"序号\t姓名\t部门\t日期\t工资\tbonus";

void SetCounters(benchmark::State& state) {
  state.counters["rows"] = kRows;
  state.counters["source_bytes"] = static_cast<double>(ToQString(Source()).toUtf8().size());
  state.counters["heading_bytes"] = static_cast<double>(ToQString(kHeading).toUtf8().size());
}

void ShowWindow(TForm1& form) {
  form.show();
  QCoreApplication::processEvents();
}

void BM_Process(benchmark::State& state) {
  TForm1 form;
  ShowWindow(form);
  form.Memo1->SetText(Source());
  form.Memo2->SetText(kHeading);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    form.Button3Click(form.Button3);
    QCoreApplication::processEvents();
  }
  if (form.Memo3->document()->blockCount() != 2 * kRows + 1) state.SkipWithError("wrong result");
  SetCounters(state);
}

void BM_SetResultText(benchmark::State& state) {
  TForm1 form;
  ShowWindow(form);
  const QString result = ToQString(quelvaro::InterleaveTitle<char16_t>(Source(), kHeading));
  for (auto _ : state) {
    form.Memo3->setPlainText(result);
    QCoreApplication::processEvents();
  }
  if (form.Memo3->document()->blockCount() != 2 * kRows + 1) state.SkipWithError("wrong result");
  SetCounters(state);
}

void BM_PasteSource(benchmark::State& state) {
  TForm1 form;
  ShowWindow(form);
  QGuiApplication::clipboard()->setText(ToQString(Source()));
  for (auto _ : state) {
    form.Button1Click(form.Button1);
    QCoreApplication::processEvents();
  }
  if (form.Memo1->document()->blockCount() != kRows + 1) state.SkipWithError("wrong paste");
  SetCounters(state);
}

BENCHMARK(BM_Process)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SetResultText)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PasteSource)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
