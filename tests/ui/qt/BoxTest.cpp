// The text boxes of the main window as plain edit boxes: keys, the right-click
// menu, input methods, screen readers, what the editor underneath must not
// add, and a whole sheet of rows through the real clipboard. Runs on the
// offscreen platform.
#include <Qsci/qsciscintilla.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Application.h"
#include "FormTesting.h"
#include "LookAlikeRuns.h"
#include "Memo.h"
#include "MemoAccessible.h"
#include "Unit1.h"

using namespace std::string_literals;
using namespace std::string_view_literals;

// Test failures print the texts as UTF-16 code units; of a long text, a
// whole sheet among them, the first 200 and the length.
QString Shown(std::u16string_view text) {
  QString shown;
  for (const char16_t c : text.substr(0, 200)) {
    if (c >= 0x21 && c < 0x7f)
      shown += QChar(c);
    else
      shown += QStringLiteral("<%1>").arg(static_cast<unsigned>(c), 4, 16, QChar(u'0'));
  }
  if (text.size() > 200) shown += QStringLiteral("... (%1 code units)").arg(text.size());
  return shown;
}

namespace {

long Send(const TMemo& box, unsigned int message, unsigned long wParam = 0, long lParam = 0) {
  return box.SendScintilla(message, wParam, lParam);
}

// The action texts of a menu without their mnemonics and shortcuts.
QStringList ActionTexts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    texts << action->text().remove(u'&').section(u'\t', 0, 0);
  }
  return texts;
}

// What a reader hears of a box's text attributes: the font it draws with,
// its size in points and the colours of the text and its paper, black on
// white.
QString BoxAttributes(const TMemo& box) {
  const QFontInfo font(box.font());
  return QStringLiteral(
             "font-family:%1;font-size:%2pt;color:rgb(0,0,0);"
             "background-color:rgb(255,255,255);")
      .arg(font.family(), QString::number(font.pointSizeF()));
}

// Opens a box's menu by `open`, notes what it offers and where, and
// triggers the action named `choose` (or none).
struct MenuChoice {
  QStringList offered;
  QStringList hints;
  QStringList enabled;
  QPoint at;
  bool opened = false;
};

template <class Open>
MenuChoice ChooseFromMenu(const QString& choose, Open&& open) {
  MenuChoice choice;
  QTimer timer;
  timer.setInterval(10);
  int ticks = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++ticks > 300) timer.stop();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    timer.stop();
    choice.opened = true;
    choice.at = menu->pos();
    choice.offered = ActionTexts(*menu);
    for (const QAction* action : menu->actions())
      if (!action->isSeparator()) choice.hints << action->text().section(u'\t', 1);
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      const QString text = action->text().remove(u'&').section(u'\t', 0, 0);
      if (action->isEnabled()) choice.enabled << text;
      if (text == choose) chosen = action;
    }
    if (chosen != nullptr)
      menu->setActiveAction(chosen), QTest::keyClick(menu, Qt::Key_Return);
    else
      menu->close();
  });
  timer.start();
  open();
  for (int i = 0; i < 500 && timer.isActive(); ++i) QTest::qWait(10);
  QCoreApplication::processEvents();
  return choice;
}

// Opens the box's right-click menu as a right click does.
MenuChoice RightClick(TMemo& box, const QString& choose) {
  return ChooseFromMenu(choose, [&box] {
    const QPoint at(20, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, box.viewport()->mapToGlobal(at));
    QApplication::sendEvent(box.viewport(), &event);
  });
}

// Whether the picture holds a dark square of 3 by 3 pixels, which no stroke
// of a letter at the window's size makes.
// The maximal stretches of one style of a styled line, as [start, end).
std::vector<std::pair<std::size_t, std::size_t>> Runs(const std::vector<char>& styles) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t start = 0, end = 0; start < styles.size(); start = end) {
    for (end = start; end < styles.size() && styles[end] == styles[start];) ++end;
    runs.emplace_back(start, end);
  }
  return runs;
}

// Whether the runs of a styled line are as the editor's cache needs them:
// each in one of the run styles, and each no longer than the cache keeps
// where the text may be cut, or the whole line where it may not.
QString FaultInRuns(std::string_view line, const std::vector<char>& styles, bool cuttable) {
  for (std::size_t i = 0; i < styles.size(); ++i)
    if (styles[i] < 1 || styles[i] > 3)
      return QStringLiteral("style %1 at %2").arg(int(styles[i])).arg(i);
  for (const auto& [start, end] : Runs(styles)) {
    if ((static_cast<unsigned char>(line[start]) & 0xC0) == 0x80)
      return QStringLiteral("a cut inside a character at %1").arg(start);
    if (cuttable && end - start > quelvaro::window::kLongestRun)
      return QStringLiteral("a run of %1 bytes at %2").arg(end - start).arg(start);
    if (!cuttable && end - start != line.size())
      return QStringLiteral("a cut at %1 in a script whose characters join").arg(start);
  }
  return {};
}

bool HoldsDarkBlock(const QImage& picture) {
  const auto dark = [&picture](int x, int y) { return qGray(picture.pixel(x, y)) < 96; };
  for (int y = 0; y + 2 < picture.height(); ++y)
    for (int x = 0; x + 2 < picture.width(); ++x) {
      bool block = true;
      for (int i = 0; i < 9 && block; ++i) block = dark(x + i % 3, y + i / 3);
      if (block) return true;
    }
  return false;
}

// What a listening screen reader is told of the text: an insertion or a
// removal where it happened, with its text, or the caret's new place.
struct HeardChange {
  QAccessible::Event type;
  int offset;
  QString text;
  bool operator==(const HeardChange&) const = default;
};
std::vector<HeardChange> heardChanges;

ReaderKeys& KeysForReader() {
  return static_cast<TApplication*>(QCoreApplication::instance())->KeysForReader();
}

void HearTextChange(QAccessibleEvent* event) {
  if (event->type() == QAccessible::TextInserted) {
    const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
    heardChanges.push_back({event->type(), inserted->changePosition(), inserted->textInserted()});
  } else if (event->type() == QAccessible::TextRemoved) {
    const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
    heardChanges.push_back({event->type(), removed->changePosition(), removed->textRemoved()});
  }
}

void HearTextChangeOrCaret(QAccessibleEvent* event) {
  if (event->type() == QAccessible::TextCaretMoved)
    heardChanges.push_back(
        {event->type(), static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), {}});
  else
    HearTextChange(event);
}

}  // namespace

class BoxTest : public QObject, private FormFixture {
  Q_OBJECT

 private:
  void Focus(TMemo* box) {
    Form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Form()));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
  }

 private slots:
  void init() { OpenForm(); }
  void cleanup() { CloseForm(); }

  // --- keys -------------------------------------------------------------------

  void tabMovesTheFocusAndTypesNothing_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QString>("next");
    QTest::newRow("Memo1, Tab") << "Memo1" << false << "Memo2";
    QTest::newRow("Memo2, Tab") << "Memo2" << false << "Button1";
    QTest::newRow("Memo3, Tab") << "Memo3" << false << "Button4";
    QTest::newRow("Memo2, Shift+Tab") << "Memo2" << true << "Memo1";
    QTest::newRow("Memo3, Shift+Tab") << "Memo3" << true << "Button3";
  }

  void tabMovesTheFocusAndTypesNothing() {
    QFETCH(QString, box);
    QFETCH(bool, backwards);
    QFETCH(QString, next);
    auto* memo = Form().findChild<TMemo*>(box);
    memo->SetText(u"a\tb\r\nc");
    Focus(memo);
    Send(*memo, QsciScintillaBase::SCI_GOTOPOS, 1);
    if (backwards)
      QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
    else
      QTest::keyClick(memo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), next);
    COMPARE_TEXT(memo->Text(), u"a\tb\r\nc"s);
  }

  // Keys of a plain text box, on a row whose first cell is empty, the caret
  // after "b": the text and the selection (anchor, caret) they leave.
  void plainTextBoxKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    const QString row = QStringLiteral("x\r\n\tb");
    QTest::newRow("Home") << int(Qt::Key_Home) << int(Qt::NoModifier) << row << 3 << 3;
    QTest::newRow("Shift+Home") << int(Qt::Key_Home) << int(Qt::ShiftModifier) << row << 5 << 3;
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier)
                              << QStringLiteral("x\r\n\tb\t") << 6 << 6;
  }

  void plainTextBoxKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    TMemo& box = *Form().Memo2;
    box.SetText(u"x\r\n\tb");
    Focus(&box);
    Send(box, QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClick(&box, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    COMPARE_TEXT(box.Text(), ToU16(text));
    QCOMPARE(Send(box, QsciScintillaBase::SCI_GETANCHOR), long{anchor});
    QCOMPARE(Send(box, QsciScintillaBase::SCI_GETCURRENTPOS), long{caret});
    QCOMPARE(QApplication::focusWidget(), &box);
  }

  void typedBreaksAreTheBoxsOwn() {
    Focus(Form().Memo2);
    QTest::keyClicks(Form().Memo2, QStringLiteral("ab"));
    QTest::keyClick(Form().Memo2, Qt::Key_Enter);
    QTest::keyClicks(Form().Memo2, QStringLiteral("c"));
    QCOMPARE(Form().Memo2->HeldUtf8(), "ab\r\nc"sv);
    COMPARE_TEXT(Form().Memo2->Text(), u"ab\r\nc"s);
  }

  void editorKeysTypeNothingAndChangeNothing_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+D, duplicate line") << int(Qt::Key_D) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+L, cut line") << int(Qt::Key_L) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift+L, delete line")
        << int(Qt::Key_L) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+T, swap lines") << int(Qt::Key_T) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+U, lower case") << int(Qt::Key_U) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift+U, upper case")
        << int(Qt::Key_U) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Plus, zoom") << int(Qt::Key_Plus) << int(Qt::ControlModifier);
  }

  void editorKeysTypeNothingAndChangeNothing() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TMemo& box = *Form().Memo1;
    box.SetText(u"Ab\r\ncD");
    Focus(&box);
    box.selectAll();
    QTest::keyClick(&box, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    COMPARE_TEXT(box.Text(), u"Ab\r\ncD"s);
    QCOMPARE(Send(box, QsciScintillaBase::SCI_GETZOOM), 0L);
  }

  void insertDoesNotSwitchToOvertype() {
    TMemo& box = *Form().Memo1;
    box.SetText(u"abc");
    Focus(&box);
    Send(box, QsciScintillaBase::SCI_GOTOPOS, 0);
    QTest::keyClick(&box, Qt::Key_Insert);
    QTest::keyClicks(&box, QStringLiteral("x"));
    COMPARE_TEXT(box.Text(), u"xabc"s);
  }

  void ctrlWheelDoesNotZoom() {
    TMemo& box = *Form().Memo1;
    box.SetText(u"abc");
    const QPointF at(20, 10);
    QWheelEvent wheel(at, box.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box.viewport(), &wheel);
    QCoreApplication::processEvents();
    QCOMPARE(Send(box, QsciScintillaBase::SCI_GETZOOM), 0L);
  }

  // --- the right-click menu --------------------------------------------------

  void rightClickMenu() {
    TMemo& box = *Form().Memo1;
    box.SetText(u"abc");
    Focus(&box);
    box.setSelection(0, 1, 0, 2);
    QCoreApplication::processEvents();
    SetClipboardText(u"XY");

    // The window's language, with the access keys and key hints of a text
    // box's menu on Windows.
    MenuChoice choice = RightClick(box, "剪切(T)");
    QVERIFY(choice.opened);
    QCOMPARE(choice.offered, QStringList({"撤消(U)", "重做(R)", "剪切(T)", "复制(C)", "粘贴(P)",
                                          "删除(D)", "全选(A)"}));
    QCOMPARE(choice.hints,
             QStringList({"Ctrl+Z", "Ctrl+Y", "Ctrl+X", "Ctrl+C", "Ctrl+V", "Del", "Ctrl+A"}));
    QCOMPARE(choice.enabled,
             QStringList({"撤消(U)", "剪切(T)", "复制(C)", "粘贴(P)", "删除(D)", "全选(A)"}));
    COMPARE_TEXT(box.Text(), u"ac"s);
    COMPARE_TEXT(ClipboardText(), u"b"s);

    choice = RightClick(box, "撤消(U)");
    QVERIFY(choice.enabled.contains("撤消(U)"));
    COMPARE_TEXT(box.Text(), u"abc"s);

    choice = RightClick(box, "重做(R)");
    QVERIFY(choice.enabled.contains("重做(R)"));
    COMPARE_TEXT(box.Text(), u"ac"s);
    box.undo();

    choice = RightClick(box, "全选(A)");
    QCOMPARE(Send(box, QsciScintillaBase::SCI_GETSELECTIONSTART), 0L);
    QCOMPARE(Send(box, QsciScintillaBase::SCI_GETSELECTIONEND), 3L);

    choice = RightClick(box, "复制(C)");
    COMPARE_TEXT(ClipboardText(), u"abc"s);

    SetClipboardText(u"p\nq\0r"sv);
    choice = RightClick(box, "粘贴(P)");
    COMPARE_TEXT(box.Text(), u"p\r\nq"s);

    box.selectAll();
    choice = RightClick(box, "删除(D)");
    COMPARE_TEXT(box.Text(), u""s);
  }

  void shiftF10OpensTheMenuBelowTheCaret() {
    TMemo& box = *Form().Memo1;
    box.SetText(u"a\r\nbcd");
    Focus(&box);
    box.setSelection(1, 0, 1, 2);
    QCoreApplication::processEvents();
    SetClipboardText(u"XY");
    const MenuChoice choice = ChooseFromMenu(
        "剪切(T)", [&box] { QTest::keyClick(&box, Qt::Key_F10, Qt::ShiftModifier); });
    QVERIFY(choice.opened);
    QCOMPARE(choice.offered, QStringList({"撤消(U)", "重做(R)", "剪切(T)", "复制(C)", "粘贴(P)",
                                          "删除(D)", "全选(A)"}));
    const long lineHeight = Send(box, QsciScintillaBase::SCI_TEXTHEIGHT, 1);
    QVERIFY2(choice.at.y() >= box.viewport()->mapToGlobal(QPoint(0, 2 * lineHeight)).y(),
             "the menu opens below the caret's line");
    COMPARE_TEXT(box.Text(), u"a\r\nd"s);
  }

  void rightClickMenuOffersPasteOnlyForText_data() {
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("pastes");
    QTest::newRow("text") << "text" << true;
    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("a picture only") << "picture" << false;
    QTest::newRow("HTML only") << "html" << false;
  }

  void rightClickMenuOffersPasteOnlyForText() {
    QFETCH(QString, offered);
    QFETCH(bool, pastes);
    auto* data = new QMimeData;
    if (offered == u"text") data->setText(QStringLiteral("t"));
    if (offered == u"picture") data->setImageData(QImage(2, 2, QImage::Format_ARGB32));
    if (offered == u"html") data->setData(QStringLiteral("text/html"), "<b>t</b>");
    QGuiApplication::clipboard()->setMimeData(data);
    TMemo& box = *Form().Memo1;
    box.SetText(u"rows");
    Focus(&box);
    const MenuChoice choice = RightClick(box, "");
    QVERIFY(choice.opened);
    QCOMPARE(choice.enabled.contains("粘贴(P)"), pastes);
  }

  void rightClickMenuKeepsTheSelectionShown() {
    // While the menu is open, the selection the menu acts on stays in view.
    TMemo& box = *Form().Memo3;
    box.SetText(u"result");
    Focus(&box);
    box.selectAll();
    QVERIFY(RightClick(box, "复制(C)").opened);
    COMPARE_TEXT(ClipboardText(), u"result"s);
  }

  // --- what shows -------------------------------------------------------------

  void selectionShowsOnlyWithTheFocus() {
    TMemo& box = *Form().Memo1;
    box.SetText(u"selected text\r\nmore of it");
    Send(box, QsciScintillaBase::SCI_SETCARETPERIOD, 0);
    Form().Button1->setFocus();
    QTRY_VERIFY(!box.hasFocus());
    QCoreApplication::processEvents();
    const QImage plain = box.viewport()->grab().toImage();
    box.selectAll();
    QCoreApplication::processEvents();
    QCOMPARE(box.viewport()->grab().toImage(), plain);
    Focus(&box);
    box.selectAll();
    QCoreApplication::processEvents();
    QVERIFY(box.viewport()->grab().toImage() != plain);
    Form().Button1->setFocus();
    QTRY_VERIFY(!box.hasFocus());
    QCoreApplication::processEvents();
    QCOMPARE(box.viewport()->grab().toImage(), plain);
    // The selection itself stays, only its showing goes.
    QCOMPARE(Send(box, QsciScintillaBase::SCI_GETSELECTIONEND),
             Send(box, QsciScintillaBase::SCI_GETLENGTH));
  }

  void everyCharacterInTheWindowsFont() {
    const QFont font = Form().font();
    for (const TMemo* box : {Form().Memo1, Form().Memo2, Form().Memo3}) {
      QCOMPARE(box->font(), font);
      for (const int style :
           {int(QsciScintillaBase::STYLE_DEFAULT), 0, int(QsciScintillaBase::STYLE_CONTROLCHAR)}) {
        char face[64] = {};
        box->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, static_cast<unsigned long>(style),
                           static_cast<void*>(face));
        QCOMPARE(QString::fromUtf8(face), QStringLiteral("宋体"));
        QCOMPARE(Send(*box, QsciScintillaBase::SCI_STYLEGETSIZEFRACTIONAL,
                      static_cast<unsigned long>(style)),
                 static_cast<long>(font.pointSizeF() * 100));
        QCOMPARE(Send(*box, QsciScintillaBase::SCI_STYLEGETBOLD, static_cast<unsigned long>(style)),
                 0L);
        QCOMPARE(
            Send(*box, QsciScintillaBase::SCI_STYLEGETITALIC, static_cast<unsigned long>(style)),
            0L);
      }
      QCOMPARE(Send(*box, QsciScintillaBase::SCI_GETZOOM), 0L);
    }
    QCOMPARE(QFontInfo(font).pixelSize(), 16);
  }

  void nothingAnEditorForProgramsAdds() {
    for (TMemo* box : {Form().Memo1, Form().Memo2, Form().Memo3}) {
      for (int margin = 0; margin < box->margins(); ++margin) QCOMPARE(box->marginWidth(margin), 0);
      QVERIFY(box->lexer() == nullptr);
      QCOMPARE(box->folding(), QsciScintilla::NoFoldStyle);
      QCOMPARE(Send(*box, QsciScintillaBase::SCI_GETCARETLINEVISIBLE), 0L);
      QCOMPARE(box->autoCompletionSource(), QsciScintilla::AcsNone);
      QCOMPARE(box->braceMatching(), QsciScintilla::NoBraceMatch);
      QVERIFY(!box->autoIndent());
      QCOMPARE(Send(*box, QsciScintillaBase::SCI_GETINDENTATIONGUIDES), 0L);
      QCOMPARE(Send(*box, QsciScintillaBase::SCI_GETVIEWWS), 0L);
      QCOMPARE(Send(*box, QsciScintillaBase::SCI_GETVIEWEOL), 0L);
      QCOMPARE(Send(*box, QsciScintillaBase::SCI_GETMULTIPLESELECTION), 0L);
      QCOMPARE(Send(*box, QsciScintillaBase::SCI_GETWRAPMODE), 0L);
    }
    // Typing an opening bracket or a word completes nothing.
    TMemo& box = *Form().Memo1;
    Focus(&box);
    QTest::keyClicks(&box, QStringLiteral("(abc ab"));
    QTest::keyClick(&box, Qt::Key_Return);
    COMPARE_TEXT(box.Text(), u"(abc ab\r\n"s);
  }

  void horizontalScrollBarFollowsTheLongestLine() {
    TMemo& box = *Form().Memo1;
    // The long line is far below what the box shows.
    std::u16string rows;
    for (int i = 0; i < 5000; ++i) rows += u"r\r\n";
    rows += std::u16string(300, u'字') + u"\r\nend";
    SetClipboardText(rows);
    Click(Form().Button1);
    QCoreApplication::processEvents();
    const int wide = box.horizontalScrollBar()->maximum();
    QVERIFY2(wide > 300 * 10, qPrintable(QString::number(wide)));
    // Short lines again: the bar has nothing to scroll.
    SetClipboardText(u"a\r\nb");
    Click(Form().Button1);
    QCoreApplication::processEvents();
    QCOMPARE(box.horizontalScrollBar()->maximum(), 0);
    // Typing a long line widens it once more.
    Focus(&box);
    QTest::keyClicks(&box, QString(100, u'x'));
    QCoreApplication::processEvents();
    QVERIFY(box.horizontalScrollBar()->maximum() > 0);
  }

  void controlCharactersShowAsAPlainBoxShowsThem_data() {
    QTest::addColumn<QString>("character");
    for (const char16_t c : {u'\u2028', u'\u2029', u'\u0085', u'\v', u'\f', u'\x01', u'\x1b'})
      QTest::newRow(qPrintable(QStringLiteral("U+%1").arg(int(c), 4, 16, QChar(u'0'))))
          << QString(QChar(c));
  }

  void controlCharactersShowAsAPlainBoxShowsThem() {
    // As a blank or the font's own glyph, never as a black block with the
    // character's name in it; the text stays as it is.
    QFETCH(QString, character);
    TMemo& box = *Form().Memo1;
    Send(box, QsciScintillaBase::SCI_SETCARETPERIOD, 0);
    const std::u16string text = ToU16(QStringLiteral("a") + character + QStringLiteral("b"));
    box.SetText(text);
    QCoreApplication::processEvents();
    QVERIFY(!HoldsDarkBlock(box.viewport()->grab().toImage()));
    COMPARE_TEXT(box.Text(), text);
  }

  void textSitsAFewPixelsFromTheBorder() {
    TMemo& box = *Form().Memo1;
    box.SetText(u"█");
    Send(box, QsciScintillaBase::SCI_SETCARETPERIOD, 0);
    QCoreApplication::processEvents();
    const QImage shown = box.viewport()->grab().toImage();
    const QRgb paper = shown.pixel(shown.width() - 1, shown.height() - 1);
    int left = shown.width();
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < left; ++x)
        if (shown.pixel(x, y) != paper) left = x;
    QVERIFY2(left >= 3 && left < 10, qPrintable(QString::number(left)));
  }

  void horizontalScrollBarEndsAtTheLinesEnd_data() {
    QTest::addColumn<int>("length");
    QTest::newRow("a line of 300 characters") << 300;
    QTest::newRow("a line of 200,000 characters") << 200000;
  }

  void horizontalScrollBarEndsAtTheLinesEnd() {
    // At the line's end (End), the bar is at the end of its range, but for
    // the few pixels left for the caret, and the line's last character is in
    // view near the right edge.
    QFETCH(int, length);
    TMemo& box = *Form().Memo1;
    SetClipboardText(std::u16string(static_cast<std::size_t>(length), u'x') + u"y");
    Click(Form().Button1);
    Focus(&box);
    QTest::keyClick(&box, Qt::Key_End);
    QCoreApplication::processEvents();
    const QScrollBar& bar = *box.horizontalScrollBar();
    QVERIFY2(bar.maximum() - bar.value() <= 8,
             qPrintable(QStringLiteral("%1 of %2").arg(bar.value()).arg(bar.maximum())));
    const long end = Send(box, QsciScintillaBase::SCI_GETLENGTH);
    const long x = Send(box, QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, end);
    const int textWidth = box.viewport()->width();
    QVERIFY2(x > textWidth - 40 && x <= textWidth, qPrintable(QString::number(x)));
  }

  // --- text in and out --------------------------------------------------------

  void pastedBreaksStayAsTheyCame() {
    // The box keeps the clipboard's own breaks; a command reads them as CR LF.
    SetClipboardText(u"a\nb\rc\r\nd\u2029e\u2028f");
    Click(Form().Button1);
    QCOMPARE(QByteArray::fromStdString(std::string(Form().Memo1->HeldUtf8())),
             QByteArray("a\nb\rc\r\nd\u2029e\u2028f"));
    COMPARE_TEXT(Form().Memo1->Text(), u"a\r\nb\r\nc\r\nd\u2029e\u2028f"s);
    // U+2028 and U+2029 are characters of a row, not breaks.
    QCOMPARE(Form().Memo1->lines(), 4);
    Form().Memo2->SetText(u"H");
    Click(Form().Button3);
    COMPARE_TEXT(Form().Memo3->Text(), u"H\r\na\r\nH\r\nb\r\nH\r\nc\r\nH\r\nd\u2029e\u2028f\r\n"s);
  }

  void droppedTextKeepsEveryBreakAndEndsAtNul() {
    QMimeData data;
    data.setText(ToQString(u"a\nb\rc\n\rd\0e"sv));
    QWidget* viewport = Form().Memo1->viewport();
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    COMPARE_TEXT(Form().Memo1->Text(), u"a\r\nb\r\nc\r\n\r\nd"s);
  }

  void mouseDragSelectsRowsNotARectangle_data() {
    QTest::addColumn<int>("modifiers");
    QTest::newRow("no key") << int(Qt::NoModifier);
    QTest::newRow("Alt") << int(Qt::AltModifier);
  }

  void mouseDragSelectsRowsNotARectangle() {
    QFETCH(int, modifiers);
    TMemo& box = *Form().Memo1;
    box.SetText(u"abcdef\r\nghijkl\r\nmnopqr");
    Focus(&box);
    QCoreApplication::processEvents();
    const auto point = [&box](int position) {
      return QPoint(
          static_cast<int>(Send(box, QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, position)) + 2,
          static_cast<int>(Send(box, QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, position)) + 4);
    };
    const auto keys = Qt::KeyboardModifiers(modifiers);
    QTest::mousePress(box.viewport(), Qt::LeftButton, keys, point(1));
    QTest::mouseMove(box.viewport(), point(11));
    QTest::mouseMove(box.viewport(), point(19));
    QTest::mouseRelease(box.viewport(), Qt::LeftButton, keys, point(19));
    QCOMPARE(Send(box, QsciScintillaBase::SCI_SELECTIONISRECTANGLE), 0L);
    QCOMPARE(Send(box, QsciScintillaBase::SCI_GETSELECTIONS), 1L);
    QVERIFY(Send(box, QsciScintillaBase::SCI_GETSELECTIONEND) -
                Send(box, QsciScintillaBase::SCI_GETSELECTIONSTART) >
            8);
  }

  void plainTextOfferedInOtherForms_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<std::u16string>("expected");
    QTest::newRow("UTF-8 only") << "text/plain;charset=utf-8" << QByteArray("张三\t1\r\n")
                                << u"张三\t1\r\n"s;
    QTest::newRow("UTF-8, spelled otherwise")
        << "text/plain; charset=\"UTF-8\"" << QByteArray("李四") << u"李四"s;
    QTest::newRow("UTF-8 with a NUL")
        << "text/plain;charset=utf-8" << QByteArray("a\0b", 3) << u"a"s;
    QTest::newRow("broken UTF-8") << "text/plain;charset=utf-8"
                                  << QByteArray(
                                         "a\xff"
                                         "b")
                                  << u"a\ufffdb"s;
    QTest::newRow("UTF-16") << "text/plain;charset=utf-16le" << QByteArray("\x20\x5f\x1f\x4f", 4)
                            << u"张伟"s;
  }

  void plainTextOfferedInOtherForms() {
    QFETCH(QString, format);
    QFETCH(QByteArray, data);
    QFETCH(std::u16string, expected);
    auto* offered = new QMimeData;
    offered->setData(format, data);
    QGuiApplication::clipboard()->setMimeData(offered);
    Form().Memo1->SetText(u"old");
    Click(Form().Button1);
    COMPARE_TEXT(Form().Memo1->Text(), expected);
  }

  void utf8PreferredOverOtherForms() {
    auto* offered = new QMimeData;
    offered->setData("text/plain;charset=iso-8859-1", QByteArray("?"));
    offered->setData("text/plain;charset=utf-8", QByteArray("王芳"));
    QGuiApplication::clipboard()->setMimeData(offered);
    Click(Form().Button1);
    COMPARE_TEXT(Form().Memo1->Text(), u"王芳"s);
  }

  // --- input methods and screen readers -------------------------------------

  void everyTypedCharacterArrives_data() {
    QTest::addColumn<bool>("inputMethod");
    QTest::newRow("keys") << false;
    QTest::newRow("input method commits") << true;
  }

  void everyTypedCharacterArrives() {
    QFETCH(bool, inputMethod);
    TMemo& box = *Form().Memo1;
    box.clear();
    Focus(&box);
    // CJK Extension B and an emoji lie beyond the Basic Multilingual Plane.
    for (const QString& typed : {QStringLiteral("A"), QStringLiteral("𠮷"), QStringLiteral("B"),
                                 QStringLiteral("😀"), QStringLiteral("C")}) {
      if (inputMethod) {
        QInputMethodEvent committed;
        committed.setCommitString(typed);
        QApplication::sendEvent(&box, &committed);
      } else {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(&box, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(&box, &release);
      }
    }
    COMPARE_TEXT(box.Text(), u"A𠮷B😀C"s);
  }

  void inputMethodTypesChinese() {
    TMemo& box = *Form().Memo2;
    box.SetText(u"姓名\t");
    Focus(&box);
    Send(box, QsciScintillaBase::SCI_DOCUMENTEND);
    QVERIFY(box.testAttribute(Qt::WA_InputMethodEnabled));
    QInputMethodEvent composing(QStringLiteral("bu men"), {});
    QApplication::sendEvent(&box, &composing);
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("部门"));
    QApplication::sendEvent(&box, &committed);
    COMPARE_TEXT(box.Text(), u"姓名\t部门"s);
    const QRect caret = static_cast<QWidget&>(box).inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY(box.rect().contains(caret.center()));
  }

  void screenReadersReadTheText() {
    TMemo& box = *Form().Memo1;
    SetClipboardText(u"张三\t8500\r\n李四");
    Click(Form().Button1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text != nullptr);
    QCOMPARE(text->characterCount(), 11);
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("张三\t8500\r\n李四"));
    // Places count characters (code points), as AT-SPI does, from any line.
    box.SetText(u"a😀b\r\n𠮷c");
    Send(box, QsciScintillaBase::SCI_DOCUMENTEND);
    QCOMPARE(text->characterCount(), 7);
    QCOMPARE(text->cursorPosition(), 7);
    QCOMPARE(text->text(2, 6), QStringLiteral("b\r\n𠮷"));
    QCOMPARE(text->text(5, 12), QStringLiteral("𠮷c"));
    text->setCursorPosition(6);
    QCOMPARE(Send(box, QsciScintillaBase::SCI_GETCURRENTPOS), 12L);
    text->setSelection(0, 1, 3);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    QCOMPARE(std::make_pair(start, end), std::make_pair(1, 3));
  }

  void screenReadersReadLinesAndWords_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    // 0: a𠮷b 😀c CR LF, 8: 行二 中文词语 CR LF, 17: hello world
    QTest::newRow("astral character")
        << 1 << int(QAccessible::CharBoundary) << QStringLiteral("𠮷") << 1;
    QTest::newRow("ideograph") << 8 << int(QAccessible::CharBoundary) << QStringLiteral("行") << 8;
    QTest::newRow("first line") << 5 << int(QAccessible::LineBoundary)
                                << QStringLiteral("a𠮷b 😀c\r\n") << 0;
    QTest::newRow("Chinese line") << 12 << int(QAccessible::LineBoundary)
                                  << QStringLiteral("行二 中文词语\r\n") << 8;
    QTest::newRow("last line") << 28 << int(QAccessible::LineBoundary)
                               << QStringLiteral("hello world") << 17;
    QTest::newRow("word") << 19 << int(QAccessible::WordBoundary) << QStringLiteral("hello") << 17;
    QTest::newRow("run of ideographs as one word")
        << 12 << int(QAccessible::WordBoundary) << QStringLiteral("中文词语") << 11;
    QTest::newRow("word before the line break")
        << 14 << int(QAccessible::WordBoundary) << QStringLiteral("中文词语") << 11;
    QTest::newRow("space between words")
        << 10 << int(QAccessible::WordBoundary) << QStringLiteral(" ") << 10;
  }

  void screenReadersReadLinesAndWords() {
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(QString, expected);
    QFETCH(int, start);
    TMemo& box = *Form().Memo1;
    box.SetText(u"a𠮷b 😀c\r\n行二 中文词语\r\nhello world");
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&box)->textInterface();
    QCOMPARE(text->characterCount(), 28);
    int from = -1;
    int to = -1;
    const auto kind = static_cast<QAccessible::TextBoundaryType>(boundary);
    QCOMPARE(text->textAtOffset(offset, kind, &from, &to), expected);
    QCOMPARE(from, start);
    QCOMPARE(to - from, static_cast<int>(expected.toUcs4().size()));
    QCOMPARE(text->text(from, to), expected);
  }

  // Ctrl+Right and Ctrl+Left stop at the ends and starts of words, as in
  // GTK's boxes: an amount and a name in Chinese are one word each, and
  // tabs, spaces and punctuation are no stop. The caret is read as a screen
  // reader reads it, in characters.
  void ctrlArrowsMoveByWords_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("stops");
    // 0: 张三 TAB 12,500.50 TAB 2024-01 CR LF, 22: 合计 二万九千八百元整 TAB 29,800.75
    QTest::newRow("right") << int(Qt::Key_Right) << 0 << QList<int>{2, 12, 17, 20, 24, 33, 43, 43};
    QTest::newRow("left") << int(Qt::Key_Left) << 43 << QList<int>{34, 25, 22, 18, 13, 3, 0, 0};
    QTest::newRow("right from inside a word") << int(Qt::Key_Right) << 5 << QList<int>{12};
    QTest::newRow("left from inside a word") << int(Qt::Key_Left) << 28 << QList<int>{25};
  }

  void ctrlArrowsMoveByWords() {
    QFETCH(int, key);
    QFETCH(int, from);
    QFETCH(QList<int>, stops);
    TMemo& box = *Form().Memo1;
    box.SetText(u"张三\t12,500.50\t2024-01\r\n合计 二万九千八百元整\t29,800.75");
    Focus(&box);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&box)->textInterface();
    text->setCursorPosition(from);
    QList<int> reached;
    for (qsizetype step = 0; step < stops.size(); ++step) {
      QTest::keyClick(&box, static_cast<Qt::Key>(key), Qt::ControlModifier);
      reached.append(text->cursorPosition());
    }
    QCOMPARE(reached, stops);
  }

  void shiftCtrlRightSelectsTheWord() {
    TMemo& box = *Form().Memo1;
    box.SetText(u"张三\t12,500.50");
    Focus(&box);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&box)->textInterface();
    text->setCursorPosition(0);
    QTest::keyClick(&box, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&box, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(text->text(start, end), QStringLiteral("张三\t12,500.50"));
  }

  // The attribute runs: the whole text is one run, whatever the offset asked
  // about. Orca speaks a line as the runs that hold it, from the first run
  // at the line's start to the last one, cut to the line: every line comes
  // out whole, and a line or a whole selection takes a single question.
  void screenReadersReadAttributeRuns_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("line");
    // 0: a𠮷b 😀c CR LF, 8: 7 CR LF, 11: CR LF, 13: 张三 TAB 8500 CR LF,
    // 22: hello world
    QTest::newRow("start of the text") << 0 << QStringLiteral("a𠮷b 😀c");
    QTest::newRow("emoji") << 4 << QStringLiteral("a𠮷b 😀c");
    QTest::newRow("last character of a line") << 5 << QStringLiteral("a𠮷b 😀c");
    QTest::newRow("line break") << 6 << QStringLiteral("a𠮷b 😀c");
    QTest::newRow("row of one character") << 8 << QStringLiteral("7");
    QTest::newRow("empty row") << 11 << QString();
    QTest::newRow("cells") << 15 << QStringLiteral("张三\t8500");
    QTest::newRow("last line") << 30 << QStringLiteral("hello world");
    QTest::newRow("end of the text") << 33 << QStringLiteral("hello world");
  }

  void screenReadersReadAttributeRuns() {
    QFETCH(int, offset);
    QFETCH(QString, line);
    TMemo& box = *Form().Memo1;
    box.SetText(u"a𠮷b 😀c\r\n7\r\n\r\n张三\t8500\r\nhello world");
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&box)->textInterface();
    const int count = text->characterCount();
    QCOMPARE(count, 33);
    int start = -1;
    int end = -1;
    QCOMPARE(text->attributes(offset, &start, &end), BoxAttributes(box));
    QCOMPARE(std::make_pair(start, end), std::make_pair(0, count));
    // The line as Orca builds it from the runs, and the questions it takes.
    int lineStart = 0;
    int lineEnd = 0;
    text->textAtOffset(offset, QAccessible::LineBoundary, &lineStart, &lineEnd);
    QString spoken;
    int questions = 0;
    for (int at = lineStart; at < lineEnd; ++questions) {
      text->attributes(at, &start, &end);
      spoken += text->text(std::max(start, at), std::min(end, lineEnd));
      at = std::max(end, at + 1);
    }
    while (spoken.endsWith(u'\n') || spoken.endsWith(u'\r')) spoken.chop(1);
    QCOMPARE(spoken, line);
    QVERIFY(questions <= 1);
  }

  void screenReadersReadAttributeRunsOfAnEmptyBox() {
    TMemo& box = *Form().Memo2;
    box.clear();
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&box)->textInterface();
    int start = -1;
    int end = -1;
    QCOMPARE(text->attributes(0, &start, &end), BoxAttributes(box));
    QCOMPARE(std::make_pair(start, end), std::make_pair(0, 0));
  }

  // A box without the focus hides its selection, and a reader is not told of
  // it: Copy's select-all in the result box is not read out. In the box
  // with the focus, a change of the selection is told: by the caret's move
  // where the caret moves (aReaderHearsWhatAKeyDidBeforeTheNextKey), else as
  // a selection.
  void screenReadersHearTheSelectionOfTheFocusedBox() {
    static std::vector<std::pair<QObject*, std::pair<int, int>>> selections;
    static std::vector<QObject*> carets;
    TMemo& result = *Form().Memo3;
    result.SetText(u"Head\r\nrow 1\r\nHead\r\nrow 2\r\n");
    Focus(Form().Memo1);
    selections.clear();
    carets.clear();
    ListenAsScreenReader([](QAccessibleEvent* event) {
      if (event->type() == QAccessible::TextSelectionChanged) {
        const auto* selected = static_cast<QAccessibleTextSelectionEvent*>(event);
        selections.push_back(
            {event->object(), {selected->selectionStart(), selected->selectionEnd()}});
      } else if (event->type() == QAccessible::TextCaretMoved) {
        carets.push_back(event->object());
      }
    });
    Click(Form().Button4);
    QCoreApplication::processEvents();
    const auto selectionsAfterCopy = selections;
    const bool caretToldAfterCopy =
        std::find(carets.begin(), carets.end(), &result) != carets.end();
    Focus(&result);
    Send(result, QsciScintillaBase::SCI_DOCUMENTSTART);
    QCoreApplication::processEvents();
    Send(result, QsciScintillaBase::SCI_SETANCHOR, 4);
    QCoreApplication::processEvents();
    ListenAsScreenReader(nullptr);
    QVERIFY(selectionsAfterCopy.empty());
    QVERIFY(caretToldAfterCopy);
    QVERIFY(!selections.empty());
    QCOMPARE(selections.back().first, &result);
    QCOMPARE(selections.back().second, std::make_pair(0, 4));
  }

  // A paste of megabytes is told to a listening reader as insertions of at
  // most a megabyte each, of whole rows, one after the other; a paste over
  // it as removals of the same pieces, each from the same place. Put
  // together they are the text, at the places of its characters. The first
  // piece of each is the first row alone, short enough for a reader that
  // passes over long insertions (Orca, over 1000 UTF-16 units) to take in.
  void screenReadersHearABigPasteInPieces() {
    std::vector<HeardChange>& heard = heardChanges;
    std::u16string rows;
    for (int row = 0; rows.size() < (3u << 20); ++row)
      rows.append(ToU16(QStringLiteral("第%1行\t😀 salary 8500\r\n").arg(row)));
    TMemo& box = *Form().Memo1;
    box.SetText(u"x");
    heard.clear();
    ListenAsScreenReader(HearTextChange);
    for (const std::u16string& pasted : {rows, u"y"s}) {
      SetClipboardText(pasted);
      Click(Form().Button1);
      QCoreApplication::processEvents();
    }
    ListenAsScreenReader(nullptr);
    QString inserted;
    QString removed;
    int insertions = 0;
    int removals = 0;
    const QString firstRow = QString::fromStdU16String(rows.substr(0, rows.find(u'\n') + 1));
    for (const HeardChange& piece : heard) {
      QVERIFY(piece.text.toUtf8().size() <= (1 << 20));
      const int& told = piece.type == QAccessible::TextInserted ? insertions : removals;
      if (told == 0 && piece.text.size() > 1) QCOMPARE(piece.text, firstRow);
      if (piece.type == QAccessible::TextInserted && piece.text != QStringLiteral("y")) {
        QCOMPARE(piece.offset, static_cast<int>(inserted.toUcs4().size()));
        inserted += piece.text;
        ++insertions;
      } else if (piece.type == QAccessible::TextRemoved && piece.text != QStringLiteral("x")) {
        QCOMPARE(piece.offset, 0);
        removed += piece.text;
        ++removals;
      }
    }
    QVERIFY(insertions > 2);
    QCOMPARE(removals, insertions);
    COMPARE_TEXT(ToU16(inserted), rows);
    COMPARE_TEXT(ToU16(removed), rows);
    for (const HeardChange& piece : heard)
      QVERIFY2(piece.text.endsWith(u'\n') || piece.text.size() == 1,
               qPrintable(piece.text.right(20)));
  }

  // A reader hears where a key left the caret, and with it the selection,
  // before it hears of the next key: Orca reads a selection in the light of
  // the modifiers of the last key it heard, here Shift+End's rather than the
  // Shift's release. It learns the selection from the caret's move, and is
  // not told it a second time.
  void aReaderHearsWhatAKeyDidBeforeTheNextKey() {
    TMemo& box = *Form().Memo1;
    box.SetText(u"first\nsecond\n");
    Focus(&box);
    Send(box, QsciScintillaBase::SCI_DOCUMENTSTART);
    QCoreApplication::processEvents();
    heardChanges.clear();
    ListenAsScreenReader([](QAccessibleEvent* event) {
      if (event->type() == QAccessible::TextCaretMoved)
        heardChanges.push_back(
            {event->type(), static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), {}});
      if (event->type() == QAccessible::TextSelectionChanged)
        heardChanges.push_back({event->type(),
                                static_cast<QAccessibleTextSelectionEvent*>(event)->selectionEnd(),
                                {}});
    });
    struct Question {
      ReaderKey key;
      std::vector<HeardChange> heardBefore;
    };
    std::vector<Question> asked;
    KeysForReader().AskWith(
        [&asked](const ReaderKey& key, std::function<void(ReaderKeys::Answer)> answer) {
          asked.push_back({key, heardChanges});
          answer(ReaderKeys::Answer::kLeft);
        },
        9000);
    struct PlayedHere {
      ~PlayedHere() {
        KeysForReader().AskWith({}, 9000);
        ListenAsScreenReader(nullptr);
      }
    } played;
    QTest::keyPress(&box, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyRelease(&box, Qt::Key_Shift, Qt::NoModifier);
    const auto endPressed = [&asked] {
      return std::find_if(asked.begin(), asked.end(), [](const Question& question) {
        return question.key.name == QStringLiteral("End") && question.key.pressed;
      });
    };
    QTRY_VERIFY(endPressed() != asked.end() && endPressed() + 1 != asked.end());
    const std::vector<HeardChange>& before = endPressed()->heardBefore;
    const std::vector<HeardChange>& after = (endPressed() + 1)->heardBefore;
    const std::vector<HeardChange> toldBetween(after.begin() + static_cast<long>(before.size()),
                                               after.end());
    const std::vector<HeardChange> expected = {{QAccessible::TextCaretMoved, 5, {}}};
    QVERIFY(toldBetween == expected);
  }

  // What a listening screen reader hears as keys are typed after an emoji:
  // each insertion where it went, counted in characters, then the caret's
  // new place; and a removal with the text it took.
  void screenReadersHearEveryKey() {
    std::vector<HeardChange>& heard = heardChanges;
    TMemo& box = *Form().Memo2;
    box.SetText(u"😀");
    Focus(&box);
    Send(box, QsciScintillaBase::SCI_DOCUMENTEND);
    heard.clear();
    ListenAsScreenReader(HearTextChangeOrCaret);
    for (const QString& typed : {QStringLiteral("a"), QStringLiteral("中"), QStringLiteral("b")}) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
      QApplication::sendEvent(&box, &press);
      QCoreApplication::processEvents();
    }
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCoreApplication::processEvents();
    ListenAsScreenReader(nullptr);
    COMPARE_TEXT(box.Text(), u"😀a中"s);
    const std::vector<HeardChange> expected = {
        {QAccessible::TextInserted, 1, QStringLiteral("a")},  {QAccessible::TextCaretMoved, 2, {}},
        {QAccessible::TextInserted, 2, QStringLiteral("中")}, {QAccessible::TextCaretMoved, 3, {}},
        {QAccessible::TextInserted, 3, QStringLiteral("b")},  {QAccessible::TextCaretMoved, 4, {}},
        {QAccessible::TextRemoved, 3, QStringLiteral("b")},   {QAccessible::TextCaretMoved, 3, {}},
    };
    QVERIFY(heard == expected);
  }

  void screenReadersEditOneUndoStepEach() {
    TMemo& box = *Form().Memo2;
    box.clear();
    QAccessibleEditableTextInterface* editable =
        QAccessible::queryAccessibleInterface(&box)->editableTextInterface();
    QVERIFY(editable != nullptr);
    editable->replaceText(0, 0, QStringLiteral("x😀y"));
    editable->insertText(1, QStringLiteral("中"));
    editable->insertText(2, QStringLiteral("文"));
    editable->deleteText(3, 4);
    COMPARE_TEXT(box.Text(), u"x中文y"s);
    for (const std::u16string& undone : {u"x中文😀y"s, u"x中😀y"s, u"x😀y"s}) {
      box.undo();
      COMPARE_TEXT(box.Text(), undone);
    }
  }

  void focusedBoxShowsItsFocus() {
    // The ring just around the box shows the style's focus frame of a line
    // edit while the box has the focus, and the window's background again
    // once the focus moved on.
    TMemo& box = *Form().Memo2;
    const QRect around = box.geometry().adjusted(-2, -2, 2, 2);
    const auto ring = [&] {
      const QImage image = Form().grab(around).toImage();
      QList<QRgb> pixels;
      for (int y = 3; y < image.height() - 3; ++y)
        pixels << image.pixel(0, y) << image.pixel(image.width() - 1, y);
      return pixels;
    };
    Focus(Form().Memo1);
    const QList<QRgb> unfocused = ring();
    Focus(&box);
    const QList<QRgb> focused = ring();
    const QColor highlight = box.palette().color(QPalette::Highlight);
    QVERIFY(focused != unfocused);
    QVERIFY(std::all_of(focused.begin(), focused.end(), [&](QRgb pixel) {
      return QColor(pixel).hue() == -1 || std::abs(QColor(pixel).hue() - highlight.hue()) < 30;
    }));
    Focus(Form().Memo1);
    QCOMPARE(ring(), unfocused);
  }

  void dropLeavesNoCaretBehind() {
    // Text dragged from one box into another: the box it went into shows no
    // caret while the focus is elsewhere, as if the text had been put there.
    TMemo& target = *Form().Memo3;
    Focus(Form().Memo1);
    target.SetText(u"some dropped rows\r\nand more");
    QCoreApplication::processEvents();
    const QImage put = target.viewport()->grab().toImage();
    target.SetText(u"some rows\r\nand more");
    QMimeData data;
    data.setText(QStringLiteral("dropped "));
    QWidget* viewport = target.viewport();
    // Between "some " and "rows".
    const QPoint at(
        static_cast<int>(Send(target, QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, 5)) + 1,
        static_cast<int>(Send(target, QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, 5)) + 4);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    COMPARE_TEXT(target.Text(), u"some dropped rows\r\nand more"s);
    QVERIFY(Form().Memo1->hasFocus());
    QCoreApplication::processEvents();
    QVERIFY(viewport->grab().toImage() == put);
  }

  void pasteThatRunsOutOfMemoryFailsAloud_data() {
    QTest::addColumn<int>("spareMiB");
    QTest::newRow("memory runs out while the text is read") << 96;
    QTest::newRow("memory runs out while the box takes it") << 400;
  }

  void pasteThatRunsOutOfMemoryFailsAloud() {
    QFETCH(int, spareMiB);
#ifdef QUELVARO_ASAN
    Q_UNUSED(spareMiB);
    QSKIP("AddressSanitizer ends the program when memory runs out instead of throwing");
#else
    // 100 MB of rows on the clipboard, with far less memory left than the
    // box needs to hold them: the failure must show, and the box must not
    // be left holding part of the rows as if the paste had worked.
    const QString rows = QString(QStringLiteral("row\t1234567890\r\n")).repeated(100 << 20 >> 4);
    QGuiApplication::clipboard()->setText(rows);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    QVERIFY(pages > 0);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                       (static_cast<rlim_t>(spareMiB) << 20);
    QCOMPARE(setrlimit(RLIMIT_AS, &limited), 0);
    bool seen = false;
    {
      ErrorBoxWatcher watcher;
      Click(Form().Button1);
      seen = watcher.Seen();
    }
    QCOMPARE(setrlimit(RLIMIT_AS, &old), 0);
    QVERIFY(seen);
    const long held = Send(*Form().Memo1, QsciScintillaBase::SCI_GETLENGTH);
    QVERIFY2(held == 0 || held == rows.size(), qPrintable(QString::number(held)));
    // With memory back, Paste works.
    SetClipboardText(u"a\r\nb");
    Click(Form().Button1);
    COMPARE_TEXT(Form().Memo1->Text(), u"a\r\nb"s);
#endif
  }

  // --- a long line -----------------------------------------------------------

  void longLineCutIntoShortRuns_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("cuttable");
    QTest::addColumn<bool>("local");
    QTest::newRow("words") << QStringLiteral("the quick brown fox, 12 jumps; ") << true << true;
    QTest::newRow("one letter") << QStringLiteral("x") << true << false;
    QTest::newRow("cells of a sheet")
        << QStringLiteral("100%1	张伟	销售部	2024-01-%1	5037.00 ") << true << true;
    QTest::newRow("CJK") << QStringLiteral("序号姓名部门日期工资%1。") << true << true;
    QTest::newRow("joined letters") << QStringLiteral("مرحبا بالعالم ") << false << false;
    QTest::newRow("combining marks") << QStringLiteral("e\u0301") << false << false;
  }

  void longLineCutIntoShortRuns() {
    // Runs short enough for the editor's cache and never inside a character
    // or a cluster; after a character is typed in the middle, the runs are
    // again so when restyled, and where the text varies only those next to
    // it change.
    QFETCH(QString, pattern);
    QFETCH(bool, cuttable);
    QFETCH(bool, local);
    std::string line;
    for (int i = 0; line.size() < quelvaro::window::kLongLine * 4; ++i)
      line += (pattern.contains(u'%') ? pattern.arg(i % 97) : pattern).toStdString();
    std::vector<char> styles(line.size(), 0);
    QCOMPARE(quelvaro::window::RestyleRuns(line, styles, 0), line.size());
    QVERIFY2(FaultInRuns(line, styles, cuttable).isEmpty(),
             qPrintable(FaultInRuns(line, styles, cuttable)));
    std::size_t middle = line.size() / 2;
    while ((static_cast<unsigned char>(line[middle]) & 0xC0) == 0x80) ++middle;
    // A character typed has no style yet.
    line.insert(line.begin() + static_cast<std::ptrdiff_t>(middle), 'a');
    styles.insert(styles.begin() + static_cast<std::ptrdiff_t>(middle), 0);
    // A character typed leaves runs short enough as they are; more than a
    // word typed or pasted does not.
    QCOMPARE(quelvaro::window::RunsStillShort(styles, middle), cuttable);
    std::vector<char> pasted = styles;
    pasted.insert(pasted.begin() + static_cast<std::ptrdiff_t>(middle), 300, 0);
    QVERIFY(!quelvaro::window::RunsStillShort(pasted, middle));
    const std::size_t from = quelvaro::window::RunStart(styles, middle);
    const std::size_t to = quelvaro::window::RestyleRuns(line, styles, middle);
    QVERIFY(from <= middle && to > middle);
    if (local) QVERIFY2(to - from < 1024, qPrintable(QStringLiteral("%1 to %2").arg(from).arg(to)));
    if (cuttable)
      QVERIFY2(FaultInRuns(line, styles, cuttable).isEmpty(),
               qPrintable(FaultInRuns(line, styles, cuttable)));
  }

  void longLineFoundWherever_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<bool>("found");
    constexpr int kLong = 1 << 16;
    QTest::newRow("just long enough, after rows") << 100 << kLong << "\r\n" << true;
    QTest::newRow("a byte short, after rows") << 100 << kLong - 1 << "\r\n" << false;
    QTest::newRow("just long enough, at the start") << 0 << kLong << "\n" << true;
    QTest::newRow("a byte short, across a block") << kLong / 2 - 7 << kLong - 1 << "\r" << false;
    QTest::newRow("just long enough, across a block") << kLong / 2 - 7 << kLong << "\r" << true;
  }

  void longLineFoundWherever() {
    // Rows of 10 bytes, a line of the given length, rows again: the long
    // line is found wherever it starts, by its length alone.
    QFETCH(int, before);
    QFETCH(int, length);
    QFETCH(QString, lineBreak);
    QFETCH(bool, found);
    const std::string row = "123456789" + lineBreak.toStdString();
    std::string text;
    while (text.size() + row.size() <= static_cast<std::size_t>(before)) text += row;
    text += std::string(static_cast<std::size_t>(before) - text.size(), 'r');
    text += lineBreak.toStdString() + std::string(static_cast<std::size_t>(length), 'x') +
            lineBreak.toStdString();
    for (int i = 0; i < 10000; ++i) text += row;
    QCOMPARE(TMemo::HoldsLongLine(text), found);
  }

  void longLineLooksAsAShortOne() {
    // A long line's start looks exactly as the same text in a short line
    // does, before and after an edit, and its text stays exact.
    TMemo& box = *Form().Memo1;
    const QString start = QStringLiteral("序号 Name\t姓名 AVATAR Type 部门, fi ffl 12.50 ");
    std::u16string line;
    while (line.size() < (std::size_t{1} << 17)) line += ToU16(start);
    const std::u16string shortLine = line.substr(0, 400);
    const auto shown = [&box](const std::u16string& text) {
      box.SetText(text);
      // The caret at the start, shown without blinking.
      Send(box, QsciScintillaBase::SCI_SETCARETPERIOD, 0);
      box.ShowStart();
      QCoreApplication::processEvents();
      // After 序号 N.
      box.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 8UL, "ü");
      QCoreApplication::processEvents();
      return box.viewport()->grab().toImage();
    };
    const QImage asShort = shown(shortLine);
    const QImage asLong = shown(line);
    // The long line is cut into runs indeed.
    QVERIFY(Send(box, QsciScintillaBase::SCI_GETSTYLEAT, 40) != 0);
    QVERIFY(asLong == asShort);
    COMPARE_TEXT(box.Text(), line.substr(0, 4) + u"ü" + line.substr(4));
  }

  void longLineComesAndGoesUndoably() {
    // A box taking a line of 1 MB keeps styles for it, and lets them go when
    // a command puts short lines in again; the commands and a paste are
    // undone as ever.
    TMemo& box = *Form().Memo1;
    const auto keepsStyles = [&box] {
      return (Send(box, QsciScintillaBase::SCI_GETDOCUMENTOPTIONS) &
              QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE) == 0;
    };
    const std::u16string line(std::size_t{1} << 20, u'x');
    SetClipboardText(u"a\r\nb");
    Click(Form().Button1);
    QVERIFY(!keepsStyles());
    SetClipboardText(line);
    Click(Form().Button1);
    QVERIFY(keepsStyles());
    COMPARE_TEXT(box.Text(), line);
    Focus(&box);
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    COMPARE_TEXT(box.Text(), u"a\r\nb"s);
    QTest::keyClick(&box, Qt::Key_Y, Qt::ControlModifier);
    COMPARE_TEXT(box.Text(), line);
    SetClipboardText(u"c\r\nd");
    Click(Form().Button1);
    QVERIFY(!keepsStyles());
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    COMPARE_TEXT(box.Text(), line);
    // Pasted by key into a box without styles, after a command: the box
    // keeps its document, so that its undo history stays whole.
    SetClipboardText(u"c\r\nd");
    Click(Form().Button1);
    Focus(&box);
    QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    SetClipboardText(line);
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(!keepsStyles());
    COMPARE_TEXT(box.Text(), u"c\r\nd"s + line);
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    COMPARE_TEXT(box.Text(), u"c\r\nd"s);
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    COMPARE_TEXT(box.Text(), line);
    // Into a box with nothing to undo, it moves to a document with styles.
    TMemo& fresh = *Form().Memo2;
    QVERIFY(Send(fresh, QsciScintillaBase::SCI_CANUNDO) == 0);
    Focus(&fresh);
    QTest::keyClick(&fresh, Qt::Key_V, Qt::ControlModifier);
    QVERIFY((Send(fresh, QsciScintillaBase::SCI_GETDOCUMENTOPTIONS) &
             QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE) == 0);
    COMPARE_TEXT(fresh.Text(), line);
    QTest::keyClick(&fresh, Qt::Key_Z, Qt::ControlModifier);
    COMPARE_TEXT(fresh.Text(), u""s);
  }

  // --- a whole sheet ----------------------------------------------------------

  void wholeSheetThroughTheClipboard() {
    // 1,048,576 rows, the most a spreadsheet holds, in and out again.
    constexpr int kRows = 1048576;
    std::u16string rows;
    rows.reserve(kRows * 12);
    for (int i = 0; i < kRows; ++i) {
      rows += u'r';
      rows += ToU16(QString::number(i));
      rows += u"\t值\r\n";
    }
    SetClipboardText(rows);
    Click(Form().Button1);
    QCOMPARE(Form().Memo1->lines(), kRows + 1);
    COMPARE_TEXT(Form().Memo1->Text(), rows);
    SetClipboardText(u"\t名\t值\r\n");
    Click(Form().Button2);
    Click(Form().Button3);
    QCOMPARE(Form().Memo3->lines(), 2 * kRows + 1);
    Click(Form().Button4);
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY(copied.startsWith(QStringLiteral("名\t值\nr0\t值\n名\t值\nr1\t值\n")));
    QVERIFY(copied.endsWith(QStringLiteral("名\t值\nr1048575\t值\n")));
    QCOMPARE(copied.count(u'\n'), 2 * kRows);
    QCOMPARE(static_cast<std::size_t>(copied.size()), kRows * 4 + (rows.size() - kRows));
  }
};

int main(int argc, char* argv[]) {
  TApplication app(argc, argv);
  BoxTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "BoxTest.moc"
