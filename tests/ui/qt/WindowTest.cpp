// The main window as a user meets it: the four commands through real clicks
// and the application's real clipboard, and the design values that a slip in
// the form would break. Runs on the offscreen platform.
#include <sys/resource.h>
#include <unistd.h>

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusFrame>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "Application.h"
#include "FormTesting.h"
#include "Memo.h"
#include "Unit1.h"

using namespace std::string_literals;
using namespace std::string_view_literals;

// Columns of test data hold values of this type, and addColumn and QFETCH look types up in Qt's
// meta-type system. The macro specializes a Qt template, so it has to stand at global scope and
// ahead of the first use.
Q_DECLARE_METATYPE(std::u16string)
Q_DECLARE_METATYPE(std::exception_ptr)

// Test failures print the texts as UTF-16 code units, so that blanks, breaks
// and unpaired surrogates can be told apart.
QString Shown(std::u16string_view text) {
  // Printable ASCII goes through as it is, and the rest becomes four hex digits in angle brackets:
  // "a b" gives a<0020>b, a CR LF gives <000d><000a>, and an emoji gives two groups, one for each
  // half of its surrogate pair.
  QString shown;
  for (const char16_t c : text) {
    // The range starts above the blank (0x20) and stops below DEL (0x7f), so both of these show up
    // as codes.
    if (c >= 0x21 && c < 0x7f)
      shown += QChar(c);
    else
      shown += QStringLiteral("<%1>").arg(static_cast<unsigned>(c), 4, 16, QChar(u'0'));
  }
  return shown;
}

namespace {

// The lines the box shows, without their breaks.
QStringList ShownLines(const TMemo& box) {
  // A text that ends with a break has one more, empty, line after it: "a\r\n" gives the two
  // entries "a" and "". Tests that compare with this list must count that last entry.
  QStringList lines;
  for (int line = 0; line < box.lines(); ++line) {
    // The text of a line carries its own break, which may be two characters long, hence the loop
    // that chops until neither CR nor LF is left.
    QString text = box.text(line);
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) text.chop(1);
    lines << text;
  }
  return lines;
}

// Qt leaves the types from QEvent::User upward to applications, so this number does not clash with
// an event that Qt itself sends.
const auto kFailingEvent = static_cast<QEvent::Type>(QEvent::User + 1);

// Counts the events of type kFailingEvent it receives.
class EventCounter : public QObject {
 public:
  // Read directly by the tests after the events have been delivered.
  int count = 0;
  // Returning true marks the event as handled. Other types still go to QObject, which needs them
  // for its own work, such as deferred deletion.
  bool event(QEvent* event) override {
    if (event->type() != kFailingEvent) return QObject::event(event);
    ++count;
    return true;
  }
};

// Fails on every event of type kFailingEvent, with a std::exception or with
// something else.
class FailingReceiver : public EventCounter {
 public:
  // The flag picks which of the two kinds of failure this receiver throws for its whole life.
  explicit FailingReceiver(bool standard) : standard_(standard) {}
  // The base class counts the event before anything is thrown, so count also includes the
  // deliveries that failed. A test can tell from it that a failed event was delivered once and not
  // tried again.
  bool event(QEvent* event) override {
    const bool result = EventCounter::event(event);
    if (event->type() != kFailingEvent) return result;
    if (standard_) throw std::runtime_error("the handler failed");
    // An int has no what() and is not caught as a std::exception, so it exercises the path for
    // failures of unknown type.
    throw 42;
  }

 private:
  // True throws a std::runtime_error, false throws an int.
  bool standard_;
};

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the test of the same name, which then runs once for each row and reads its
// values with QFETCH. init opens the form before each test and each row, and cleanup closes it
// afterwards, so tests must not rely on text that an earlier one left in the boxes. The clipboard
// belongs to the application and does outlast a test, so tests set or clear it themselves where it
// matters.
class WindowTest : public QObject, private FormFixture {
  Q_OBJECT

 private:
 private slots:
  void init() { OpenForm(); }
  // Runs after a failed test too. The row "the window closed" of copiedTextOutlivesChangesOfTheBox
  // has already closed the form itself, so CloseForm has to bear a second call.
  void cleanup() { CloseForm(); }

  // --- the design -----------------------------------------------------------

  void windowDesign() {
    QCOMPARE(Form().objectName(), QStringLiteral("Form1"));
    QCOMPARE(Form().windowTitle(), QStringLiteral("Quelvaro"));
    QCOMPARE(Form().size(), QSize(678, 601));
    // frameGeometry includes the window's frame, so this is the corner of the frame and not that
    // of the area inside it.
    QCOMPARE(Form().frameGeometry().topLeft(), QPoint(283, 143));
    QVERIFY(Form().isWindow());
    // The flags are read from the native window, which exists only once the form has been created
    // on the platform. Before that windowHandle() would be null.
    const Qt::WindowFlags flags = Form().windowHandle()->flags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    // Zero and QWIDGETSIZE_MAX are Qt's own defaults, so these two lines check that the form sets
    // no limit on its size.
    QCOMPARE(Form().minimumSize(), QSize(0, 0));
    QCOMPARE(Form().maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QCOMPARE(Form().backgroundRole(), QPalette::Window);
    // The controls stand at fixed places. A layout would move them when the window is resized,
    // which resizingMovesNothing rules out as well.
    QVERIFY(Form().layout() == nullptr);

    // Nine controls and nothing else: no menu, no status bar. The boxes'
    // focus frames are Qt's drawing of the focus, no controls of their own.
    QStringList names;
    // Restricting the search to direct children leaves out the parts the boxes are built of, such
    // as their viewports and scroll bars.
    for (const QWidget* child : Form().findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (qobject_cast<const QFocusFrame*>(child) == nullptr) names << child->objectName();
    // findChildren returns the children in the order they are stacked or were created. Sorting
    // keeps the check independent of that, and the expected list below must stay in alphabetical
    // order.
    names.sort();
    QCOMPARE(names, QStringList({"Button1", "Button2", "Button3", "Button4", "Label1", "Label2",
                                 "Memo1", "Memo2", "Memo3"}));
  }

  void controlDesign_data() {
    // The values of a row are streamed in the order of these columns, and each has to be of its
    // column's type. For the boxes the caption stays empty, since controlDesign checks their text
    // instead.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Label1") << "Label1"
                            << "QLabel" << QRect(144, 16, 96, 16) << "要处理的文本";
    QTest::newRow("Label2") << "Label2"
                            << "QLabel" << QRect(472, 16, 80, 16) << "插入的内容";
    QTest::newRow("Memo1") << "Memo1"
                           << "TMemo" << QRect(24, 40, 297, 161) << "";
    QTest::newRow("Memo2") << "Memo2"
                           << "TMemo" << QRect(336, 40, 305, 161) << "";
    QTest::newRow("Button1") << "Button1"
                             << "QPushButton" << QRect(120, 208, 81, 41) << "粘贴";
    QTest::newRow("Button2") << "Button2"
                             << "QPushButton" << QRect(440, 208, 81, 41) << "粘贴";
    QTest::newRow("Button3") << "Button3"
                             << "QPushButton" << QRect(40, 360, 57, 41) << "处理";
    QTest::newRow("Memo3") << "Memo3"
                           << "TMemo" << QRect(128, 328, 497, 249) << "";
    QTest::newRow("Button4") << "Button4"
                             << "QPushButton" << QRect(40, 440, 57, 41) << "复制";
  }

  void controlDesign() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    // Looked up as a plain QWidget so that one test serves labels, boxes and buttons. The class is
    // checked separately by the next steps.
    auto* control = Form().findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(control != nullptr);
    // inherits() goes by the class names in the meta-object, so a class derived from the named one
    // would pass too.
    QVERIFY(control->inherits(kind.toLatin1()));
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());
    QCOMPARE(control->font(), Form().font());
    // The cast gives null for a control of another class, so of these three lines just the one
    // that fits the control has an effect.
    if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), caption);
    if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), caption);
    if (auto* box = qobject_cast<TMemo*>(control)) QVERIFY(box->Text().empty());
  }

  void fieldsAreTheDesignsControls() {
    // The other design tests find controls by object name, which would not notice two of the
    // form's pointers being swapped. This table ties each member to the name its control must
    // have.
    const QList<QPair<QWidget*, const char*>> fields = {
        {Form().Label1, "Label1"},   {Form().Memo1, "Memo1"},     {Form().Label2, "Label2"},
        {Form().Memo2, "Memo2"},     {Form().Button1, "Button1"}, {Form().Button2, "Button2"},
        {Form().Button3, "Button3"}, {Form().Memo3, "Memo3"},     {Form().Button4, "Button4"}};
    for (const auto& [field, name] : fields) {
      QVERIFY(field != nullptr);
      QCOMPARE(field->objectName(), QString::fromLatin1(name));
      QCOMPARE(field->parentWidget(), &Form());
    }
  }

  void handlersAreSlotsInDeclaredOrder() {
    // The meta-object lists the slots of a class in the order of their declaration, so rising
    // indexes prove the order. Button4Click comes before Button3Click in it.
    const QMetaObject* meta = Form().metaObject();
    int previous = -1;
    for (const char* handler : {"Button1Click(QObject*)", "Button2Click(QObject*)",
                                "Button4Click(QObject*)", "Button3Click(QObject*)"}) {
      // The signature has to match exactly, parameter type included. A name that is not found
      // gives -1, which the first check reports before the order is looked at.
      const int index = meta->indexOfSlot(handler);
      QVERIFY2(index >= 0, handler);
      QVERIFY2(index > previous, handler);
      previous = index;
    }
  }

  void boxSettings_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("Memo1") << "Memo1";
    QTest::newRow("Memo2") << "Memo2";
    QTest::newRow("Memo3") << "Memo3";
  }

  void boxSettings() {
    QFETCH(QString, name);
    auto* box = Form().findChild<TMemo*>(name);
    QVERIFY(box != nullptr);
    // The wrap mode is the setting, and the two checks after the long line below test its effect.
    QCOMPARE(box->wrapMode(), QsciScintilla::WrapNone);
    QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(box->horizontalScrollBar()->isVisible());
    QVERIFY(box->verticalScrollBar()->isVisible());
    QVERIFY(!box->isReadOnly());

    // A line far wider than the box stays one line and scrolls sideways.
    box->SetText(std::u16string(400, u'字'));
    // Lets pending layout and painting run, so that the scroll bar's range belongs to the new text
    // when it is read.
    QCoreApplication::processEvents();
    QCOMPARE(box->lines(), 1);
    QCOMPARE(box->SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, 0UL), 1L);
    QVERIFY(box->horizontalScrollBar()->maximum() > 0);
  }

  void font() {
    const QFont font = Form().font();
    // value(0) gives an empty string when the list is empty, so a font without families fails the
    // comparison instead of stopping the program.
    QCOMPARE(font.families().value(0), QStringLiteral("宋体"));
    // QFont holds what was asked for, QFontInfo what the system found for it. Size, weight and
    // slant are checked on the face that is really used.
    const QFontInfo info(font);
    QCOMPARE(info.pixelSize(), 16);
    QCOMPARE(info.weight(), static_cast<int>(QFont::Normal));
    QVERIFY(!info.italic());
    // Without 宋体 itself a Song or Ming style face stands in, one that has
    // every character of the captions.
    const QStringList faces = {"宋体", "SimSun", "AR PL UMing CN", "Noto Serif CJK SC"};
    // On failure the message names the family the system chose, which shows at once which font the
    // machine lacks.
    QVERIFY2(faces.contains(info.family()), qPrintable(info.family()));
    const QFontMetrics metrics(font);
    for (const QString caption : {"要处理的文本", "插入的内容", "粘贴", "处理", "复制"})
      for (const QChar c : caption) QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
  }

  void tabOrder() {
    // A widget gets the focus only in an active window, so without activation and the wait
    // focusWidget() could be null and the key clicks below would have no target.
    Form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Form()));
    Form().Memo1->setFocus();
    QCOMPARE(QApplication::focusWidget(), Form().Memo1);
    QStringList order;
    // Three boxes and four buttons take the focus. The seventh Tab must therefore lead back to
    // Memo1, which shows that the chain closes.
    for (int i = 0; i < 7; ++i) {
      // The key is sent to whichever control has the focus at that moment, so each step starts
      // from where the last one ended.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order,
             QStringList({"Memo2", "Button1", "Button2", "Button3", "Memo3", "Button4", "Memo1"}));
    // Tab moved the focus and typed nothing.
    for (const TMemo* box : {Form().Memo1, Form().Memo2, Form().Memo3})
      QVERIFY(box->Text().empty());
  }

  void enterTypesBreak() {
    QTest::keyClicks(Form().Memo1, QStringLiteral("ab"));
    // Return has to put a CR LF into the text, the form of break that the rest of the program's
    // texts use.
    QTest::keyClick(Form().Memo1, Qt::Key_Return);
    QTest::keyClicks(Form().Memo1, QStringLiteral("c"));
    COMPARE_TEXT(Form().Memo1->Text(), u"ab\r\nc"s);
  }

  void keyPressesTheFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    // Qt reports the Enter key of the number pad as Key_Enter with KeypadModifier, so this row
    // covers a modifier that must not keep the button from being pressed.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
  }

  // The key goes to the window as a user's does, and reaches the button that
  // has the focus; each button runs its command once.
  void keyPressesTheFocusedButton() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Form()));
    const QList<QPushButton*> buttons = {Form().Button1, Form().Button2, Form().Button3,
                                         Form().Button4};
    // A QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds pointers
    // to the spies.
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (QPushButton* button : buttons)
      clicks.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    // The window hands a key to the control that has the focus, so the focus has to be moved and
    // confirmed before the key is sent.
    const auto press = [&](QPushButton* button) {
      button->setFocus();
      QCOMPARE(QApplication::focusWidget(), button);
      QTest::keyClick(Form().windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    };

    // The four presses build on one another: two rows, then a heading that is trimmed to "H", then
    // the result made of both, then its copy.
    SetClipboardText(u"a\r\nb\r\n");
    press(Form().Button1);
    SetClipboardText(u"\tH\r\n");
    press(Form().Button2);
    press(Form().Button3);
    // Emptied so that the text found on the clipboard at the end can come only from the press of
    // Button4.
    QGuiApplication::clipboard()->clear();
    press(Form().Button4);

    COMPARE_TEXT(Form().Memo1->Text(), u"a\r\nb\r\n"s);
    COMPARE_TEXT(Form().Memo2->Text(), u"H"s);
    COMPARE_TEXT(Form().Memo3->Text(), u"H\r\na\r\nH\r\nb\r\n"s);
    COMPARE_TEXT(ClipboardText(), u"H\na\nH\nb\n"s);
    // A count of 2 would mean that the press and the release of the key had each clicked the
    // button.
    for (const auto& spy : clicks) QCOMPARE(spy->count(), 1);
  }

  void enterWithAModifierOrHeldDownPressesNothingMore() {
    // Box and clipboard differ, so a paste that should not happen would show in the text as well
    // as in the count.
    Form().Memo1->SetText(u"kept");
    SetClipboardText(u"new");
    QSignalSpy clicks(Form().Button1, &QPushButton::clicked);
    Form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Form()));
    Form().Button1->setFocus();
    for (const Qt::KeyboardModifier modifier :
         {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
      QTest::keyClick(Form().windowHandle(), Qt::Key_Return, modifier);
    // Checked before the plain key is sent, because that one does click and would hide a wrong
    // click made here.
    QCOMPARE(clicks.count(), 0);
    COMPARE_TEXT(Form().Memo1->Text(), u"kept"s);

    // Held down: the first press clicks, the repeats do not.
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(Form().Button1, &first);
    for (int i = 0; i < 3; ++i) {
      // The last argument, true, marks the event as an automatic repeat. It is the one difference
      // from the first press.
      QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                       true);
      QApplication::sendEvent(Form().Button1, &repeat);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(Form().Button1, &release);
    // Counted after the release, so a button that clicked again on letting go would be caught here
    // too.
    QCOMPARE(clicks.count(), 1);
    COMPARE_TEXT(Form().Memo1->Text(), u"new"s);
  }

  void enterInABoxPressesNoButton() {
    Form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Form()));
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (QPushButton* button : {Form().Button1, Form().Button2, Form().Button3, Form().Button4})
      clicks.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    // With text on the clipboard, a paste button that reacted to Enter would change a box as well
    // as raise its count.
    SetClipboardText(u"from the clipboard");
    for (TMemo* box : {Form().Memo1, Form().Memo2, Form().Memo3}) {
      box->setFocus();
      QCOMPARE(QApplication::focusWidget(), box);
      QTest::keyClick(Form().windowHandle(), 'x');
      // Return and the keypad's Enter each add a break between x and y, hence the two breaks in
      // the expected text.
      QTest::keyClick(Form().windowHandle(), Qt::Key_Return);
      QTest::keyClick(Form().windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
      QTest::keyClick(Form().windowHandle(), 'y');
      COMPARE_TEXT(box->Text(), u"x\r\n\r\ny"s);
    }
    for (const auto& spy : clicks) QCOMPARE(spy->count(), 0);
  }

  void resizingMovesNothing() {
    QList<QRect> before;
    const auto controls = Form().findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* control : controls) before << control->geometry();
    // One size larger than the design, one too small to hold all controls, then the design size
    // again. At 300 by 200 Memo3, which starts at 128, 328, lies outside the window and must still
    // keep its place.
    for (const QSize size : {QSize(1000, 900), QSize(300, 200), QSize(678, 601)}) {
      Form().resize(size);
      QCoreApplication::processEvents();
      QList<QRect> after;
      for (const QWidget* control : controls) after << control->geometry();
      QCOMPARE(after, before);
    }
  }

  void icon() {
    const QImage image(QStringLiteral(":/MAINICON"));
    QCOMPARE(image.size(), QSize(128, 128));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(image.depth(), 32);
    // The picture is a page on a clear ground: the corners are transparent.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QVERIFY(!Form().windowIcon().isNull());
    // QIcon may return a smaller picture than asked for but does not enlarge one, so the full size
    // proves that the icon holds a picture at least that large.
    QCOMPARE(Form().windowIcon().pixmap(128, 128).size(), QSize(128, 128));
  }

  // --- Paste into the source box --------------------------------------------

  void pasteSource_data() {
    // The expected texts follow three rules: CR LF, a lone CR and a lone LF each become one CR LF,
    // the text ends at the first NUL, and the other characters stay as they are.
    QTest::addColumn<std::u16string>("clipboard");
    QTest::addColumn<std::u16string>("expected");
    QTest::newRow("rows with CR LF") << u"a\tb\r\nc\td\r\n"s << u"a\tb\r\nc\td\r\n"s;
    QTest::newRow("lone LF and lone CR") << u"a\nb\rc"s << u"a\r\nb\r\nc"s;
    QTest::newRow("LF CR is two breaks") << u"a\n\rb"s << u"a\r\n\r\nb"s;
    QTest::newRow("blanks kept") << u"  \t a \t\r\n\r\n"s << u"  \t a \t\r\n\r\n"s;
    // The s suffix gives the literal its full length. Without it the string would be built from a
    // pointer and would already end at the NUL, so the row would test nothing.
    QTest::newRow("NUL ends the text") << u"a\r\nb\0c\r\nd"s << u"a\r\nb"s;
    QTest::newRow("NUL first") << u"\0abc"s << u""s;
    QTest::newRow("empty text") << u""s << u""s;
    QTest::newRow("CJK, emoji, no-break space")
        << u"姓名\t😀\u00a0x\u3000y"s << u"姓名\t😀\u00a0x\u3000y"s;
    // The literals are split because a hex escape takes in as many hex digits as follow: written
    // in one piece, the letter a would become part of the number.
    QTest::newRow("unpaired surrogates") << u"\xd800"
                                            u"a\xdc00"s
                                         << u"\xd800"
                                            u"a\xdc00"s;
    QTest::newRow("byte order marks") << u"\ufeffa\r\n\ufffeb"s << u"\ufeffa\r\n\ufffeb"s;
    QTest::newRow("line separator kept") << u"a\u2028b"s << u"a\u2028b"s;
  }

  void pasteSource() {
    QFETCH(std::u16string, clipboard);
    QFETCH(std::u16string, expected);
    // Old text of two lines, so that anything a paste leaves behind shows in the comparison.
    Form().Memo1->SetText(u"old\r\ntext");
    SetClipboardText(clipboard);
    Click(Form().Button1);
    COMPARE_TEXT(Form().Memo1->Text(), expected);
    // Pasting again gives the same: the box is emptied first.
    Click(Form().Button1);
    COMPARE_TEXT(Form().Memo1->Text(), expected);
    // The command for the first box must not touch the second.
    COMPARE_TEXT(Form().Memo2->Text(), u""s);
  }

  void pasteWithoutTextEmptiesTheBox_data() {
    QTest::addColumn<bool>("image");
    QTest::newRow("empty clipboard") << false;
    QTest::newRow("picture only") << true;
  }

  void pasteWithoutTextEmptiesTheBox() {
    QFETCH(bool, image);
    if (image) {
      // A picture alone gives the clipboard data but no text, which is a different case from a
      // clipboard with nothing on it.
      QImage picture(4, 4, QImage::Format_ARGB32);
      picture.fill(Qt::green);
      QGuiApplication::clipboard()->setImage(picture);
    } else {
      QGuiApplication::clipboard()->clear();
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Makes sure the test's premise holds. The null check comes first because a cleared clipboard
    // may have no data object at all.
    QVERIFY(data == nullptr || !data->hasText());
    Form().Memo1->SetText(u"old");
    Form().Memo2->SetText(u"old");
    Click(Form().Button1);
    // Both paste commands must empty their box when there is no text, rather than leave the old
    // one standing.
    Click(Form().Button2);
    COMPARE_TEXT(Form().Memo1->Text(), u""s);
    COMPARE_TEXT(Form().Memo2->Text(), u""s);
  }

  // --- Paste into the insert box --------------------------------------------

  void pasteInsert_data() {
    // Trimming removes characters from U+0000 up to the blank, U+0020, at both ends and leaves the
    // inside alone. Breaks are brought to CR LF as in the source box.
    QTest::addColumn<std::u16string>("clipboard");
    QTest::addColumn<std::u16string>("expected");
    QTest::newRow("TAB and break go, inner TAB stays") << u"\ta\tb\r\n"s << u"a\tb"s;
    QTest::newRow("inner break stays") << u"\r\na\r\nb\r\n"s << u"a\r\nb"s;
    QTest::newRow("lone LF inside") << u" h1\nh2 "s << u"h1\r\nh2"s;
    QTest::newRow("nothing to trim") << u"a  b"s << u"a  b"s;
    QTest::newRow("only blanks") << u" \t\r\n "s << u""s;
    // 0x01, 0x1f and 0x1b lie below the blank and go. DEL, 0x7f, lies above it and stays, although
    // it is a control character too.
    QTest::newRow("control characters") << u"\x01\x1f"
                                           u"H\x7f\x1b"s
                                        << u"H\x7f"s;
    // U+3000 and U+00A0 have codes above U+0020. A trim that went by Unicode's idea of white space
    // would wrongly remove them.
    QTest::newRow("wide and no-break spaces are content") << u"\u3000H\u00a0"s << u"\u3000H\u00a0"s;
    // The text is cut at the NUL first, which leaves " H ", and is then trimmed to "H".
    QTest::newRow("NUL ends the text") << u" H \0 rest"s << u"H"s;
    QTest::newRow("CJK and emoji") << u"\t姓名\t😀\t\r\n"s << u"姓名\t😀"s;
    // The final blank goes, but the half of a surrogate pair before it is content and must not be
    // dropped or replaced.
    QTest::newRow("unpaired surrogate at the end") << u" x\xd83d "s << u"x\xd83d"s;
  }

  void pasteInsert() {
    QFETCH(std::u16string, clipboard);
    QFETCH(std::u16string, expected);
    Form().Memo2->SetText(u"old");
    SetClipboardText(clipboard);
    Click(Form().Button2);
    COMPARE_TEXT(Form().Memo2->Text(), expected);
    Click(Form().Button2);
    COMPARE_TEXT(Form().Memo2->Text(), expected);
    COMPARE_TEXT(Form().Memo1->Text(), u""s);
  }

  void pasteInsertReplacesTheTextOnlyWhenTrimmed() {
    // A pasted heading with nothing to trim stays the box's own paste, which
    // the user can undo; a trimmed one replaces the box's whole text.
    SetClipboardText(u"H");
    Click(Form().Button2);
    // Shows that the paste went into the box's undo history.
    QVERIFY(Form().Memo2->isUndoAvailable());
    SetClipboardText(u" H");
    Click(Form().Button2);
    COMPARE_TEXT(Form().Memo2->Text(), u"H"s);
  }

  // --- a command is one step to undo -----------------------------------------

  void commandIsOneStepToUndo_data() {
    // Button and box are numbers counted from 1, as in the names of the controls. The test
    // subtracts 1 to index its arrays.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("clipboard");  // none: nothing at all
    QTest::addColumn<QString>("result");
    QTest::newRow("Paste into the source box") << 1 << 1 << "r1\r\nr2"
                                               << "r1\r\nr2";
    QTest::newRow("Paste with no text on the clipboard") << 1 << 1 << "none"
                                                         << "";
    QTest::newRow("Paste into the insert box, trimmed") << 2 << 2 << "\tH\r\n"
                                                        << "H";
    // All three boxes start with "old", so Process has one row "old" under the heading "old" and
    // gives two lines.
    QTest::newRow("Process") << 3 << 3 << "none"
                             << "old\r\nold\r\n";
  }

  void commandIsOneStepToUndo() {
    QFETCH(int, button);
    QFETCH(int, box);
    QFETCH(QString, clipboard);
    QFETCH(QString, result);
    TMemo* const boxes[] = {Form().Memo1, Form().Memo2, Form().Memo3};
    QPushButton* const buttons[] = {Form().Button1, Form().Button2, Form().Button3};
    TMemo& target = *boxes[box - 1];
    for (TMemo* each : boxes) each->SetText(u"old");
    // Typed into the box before the command: the command's step comes after it.
    target.setFocus();
    // The caret stands at the start after SetText, so the box now holds "!old". That is the text
    // one undo of the command must bring back.
    QTest::keyClicks(&target, "!");
    // "none" is a marker in the table and never reaches the clipboard.
    if (clipboard == u"none")
      QGuiApplication::clipboard()->clear();
    else
      SetClipboardText(ToU16(clipboard));
    Click(buttons[button - 1]);
    COMPARE_TEXT(target.Text(), ToU16(result));
    // The command empties the box and fills it again. If these were two steps, a single undo would
    // show an empty box here instead of "!old".
    QTest::keyClick(&target, Qt::Key_Z, Qt::ControlModifier);
    COMPARE_TEXT(target.Text(), u"!old"s);
    // Redo is tried by both of its shortcuts, Ctrl+Shift+Z here and Ctrl+Y below. The undo between
    // them gives the second one something to redo.
    QTest::keyClick(&target, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    COMPARE_TEXT(target.Text(), ToU16(result));
    QTest::keyClick(&target, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&target, Qt::Key_Y, Qt::ControlModifier);
    COMPARE_TEXT(target.Text(), ToU16(result));
  }

  // The command's step among the box's own edits: keys typed before and
  // after Process, undone and redone in turn by each way the box offers, the
  // steps' order kept, and a new edit after an undo ending what could be
  // redone, as in any text box.
  void commandStepAmongEdits_data() {
    QTest::addColumn<QString>("keys");  // u: undo, r: redo, a letter: typed at the end
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("undoable");
    QTest::addColumn<bool>("redoable");
    // Process gives H and a, x is typed after them, and the undo takes back x alone. The command
    // can still be undone and x redone.
    QTest::newRow("typed after, undone") << "xu"
                                         << "H\r\na\r\n"
                                         << true << true;
    // The second undo takes back the command. Undo is then expected to stop, so the "!" typed
    // before the command is no longer a step of its own.
    QTest::newRow("typed after, undone with the command") << "xuu"
                                                          << "!old" << false << true;
    QTest::newRow("both undone, both redone") << "xuurr"
                                              << "H\r\na\r\nx" << true << false;
    // The last u finds nothing left to undo. It must leave both the text and the step that can be
    // redone as they are.
    QTest::newRow("undone and redone twice") << "uruu"
                                             << "!old" << false << true;
    // The command is undone and y typed at the end. That ends what could be redone, so r changes
    // nothing and the result of Process does not come back.
    QTest::newRow("typed after the command was undone") << "uyr"
                                                        << "!oldy" << true << false;
    // Here the redo has a step to bring back, but it is the typed y and not the command that was
    // undone before it.
    QTest::newRow("typed and undone after the command was undone") << "uyur"
                                                                   << "!oldy" << true << false;
  }

  void commandStepAmongEdits() {
    QFETCH(QString, keys);
    QFETCH(QString, result);
    QFETCH(bool, undoable);
    QFETCH(bool, redoable);
    TMemo& box = *Form().Memo3;
    Form().Memo1->SetText(u"a");
    Form().Memo2->SetText(u"H");
    box.SetText(u"old");
    box.setFocus();
    // Puts the caret at the start, so that the "!" typed next lands in front of "old".
    box.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
    QTest::keyClicks(&box, "!");
    Click(Form().Button3);
    box.setFocus();
    // Counts the undos within the row and picks the way each is done. In "uruu" the first is
    // Ctrl+Z, the second Alt+Backspace and the third the box's own undo().
    int undos = 0;
    for (const QChar key : keys) {
      if (key == u'u') {
        // Ctrl+Z, Alt+Backspace and the menu's undo, in turn.
        if (undos % 3 == 0) QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
        if (undos % 3 == 1) QTest::keyClick(&box, Qt::Key_Backspace, Qt::AltModifier);
        if (undos % 3 == 2) box.undo();
        ++undos;
      } else if (key == u'r') {
        QTest::keyClick(&box, Qt::Key_Y, Qt::ControlModifier);
      } else {
        // After an undo or redo the caret may stand anywhere, so it is moved to the end, where the
        // table says letters are typed.
        box.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        QTest::keyClicks(&box, QString(key));
      }
    }
    COMPARE_TEXT(box.Text(), ToU16(result));
    QCOMPARE(box.isUndoAvailable(), undoable);
    QCOMPARE(box.isRedoAvailable(), redoable);
  }

  void boxFilledByACommandShowsTheTextsStart_data() {
    QTest::addColumn<int>("button");
    QTest::newRow("Paste into the source box") << 1;
    QTest::newRow("Paste into the insert box") << 2;
    QTest::newRow("Process") << 3;
  }

  void boxFilledByACommandShowsTheTextsStart() {
    // A heading far wider than the box, without a break after it, and rows
    // far more than the box shows.
    QFETCH(int, button);
    TMemo* const boxes[] = {Form().Memo1, Form().Memo2, Form().Memo3};
    QPushButton* const buttons[] = {Form().Button1, Form().Button2, Form().Button3};
    // The first line becomes 42 columns wide and 200 rows follow it, so a view that followed the
    // caret to the end would have to scroll in the box.
    std::u16string text = u"姓名 部门";
    for (int i = 0; i < 40; ++i) text += u"\t列" + ToU16(QString::number(i));
    for (int i = 0; i < 200; ++i) text += u"\r\nrow";
    Form().Memo1->SetText(text);
    Form().Memo2->SetText(u"H");
    SetClipboardText(text);
    TMemo& box = *boxes[button - 1];
    Click(buttons[button - 1]);
    QCoreApplication::processEvents();
    // An empty box would also report zero for both offsets below, so this check gives them their
    // meaning.
    QVERIFY(box.SendScintilla(QsciScintillaBase::SCI_GETLENGTH) > 0);
    // Zero means not scrolled sideways, and the next check says the same for the first line on
    // top.
    QCOMPARE(box.SendScintilla(QsciScintillaBase::SCI_GETXOFFSET), 0L);
    QCOMPARE(box.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), 0L);
  }

  void typedHeadingIsNotTrimmed() {
    SetClipboardText(u"a");
    Click(Form().Button1);
    // Trimming belongs to the paste command. Typed blanks and the typed break stay in the box and
    // are used by Process as they are.
    QTest::keyClicks(Form().Memo2, QStringLiteral(" H "));
    QTest::keyClick(Form().Memo2, Qt::Key_Return);
    Click(Form().Button3);
    COMPARE_TEXT(Form().Memo2->Text(), u" H \r\n"s);
    // The heading " H \r\n" gets its own break added after it, like any heading, which makes the
    // empty line before the row.
    COMPARE_TEXT(Form().Memo3->Text(), u" H \r\n\r\na\r\n"s);
  }

  // --- Process ----------------------------------------------------------------

  void process_data() {
    // For each row of the source the result takes the heading, a CR LF, the row and a CR LF. A
    // heading is used whole, with its inner breaks and blanks.
    QTest::addColumn<std::u16string>("source");
    QTest::addColumn<std::u16string>("insert");
    QTest::addColumn<std::u16string>("expected");
    QTest::newRow("two rows") << u"a\r\nb\r\n"s << u"H"s << u"H\r\na\r\nH\r\nb\r\n"s;
    // The final break of the source closes the last row and does not start another, so this gives
    // the same as the row above it.
    QTest::newRow("no final break") << u"a\r\nb"s << u"H"s << u"H\r\na\r\nH\r\nb\r\n"s;
    // No rows means no heading either, so the result is empty and not a lone heading.
    QTest::newRow("empty source") << u""s << u"H"s << u""s;
    // A single break is one row without characters, unlike the empty source above, so a heading
    // does appear.
    QTest::newRow("one empty row") << u"\r\n"s << u"H"s << u"H\r\n\r\n"s;
    QTest::newRow("empty row between")
        << u"a\r\n\r\nb"s << u"H"s << u"H\r\na\r\nH\r\n\r\nH\r\nb\r\n"s;
    // An empty heading still takes up its line, so an empty line stands before each row.
    QTest::newRow("empty heading") << u"a\r\nb"s << u""s << u"\r\na\r\n\r\nb\r\n"s;
    QTest::newRow("heading of two lines") << u"a"s << u"h1\r\nh2"s << u"h1\r\nh2\r\na\r\n"s;
    QTest::newRow("heading typed with Enter") << u"a"s << u"H\r\n"s << u"H\r\n\r\na\r\n"s;
    QTest::newRow("row blanks kept") << u" a\t"s << u"H"s << u"H\r\n a\t\r\n"s;
    QTest::newRow("heading opens with U+FEFF") << u"a"s << u"\ufeffH"s << u"\ufeffH\r\na\r\n"s;
    QTest::newRow("heading opens with U+FFFE") << u"a"s << u"\ufffeH"s << u"\ufffeH\r\na\r\n"s;
    QTest::newRow("every character kept") << u"\ufeff😀\xd800\u00a0\u2028x"s << u"标题\xdc00"s
                                          << u"标题\xdc00\r\n\ufeff😀\xd800\u00a0\u2028x\r\n"s;
  }

  void process() {
    QFETCH(std::u16string, source);
    QFETCH(std::u16string, insert);
    QFETCH(std::u16string, expected);
    Form().Memo1->SetText(source);
    Form().Memo2->SetText(insert);
    // Read back after SetText, so the later comparison is with what the box really holds and does
    // not depend on how SetText treats breaks.
    const std::u16string sourceBefore = Form().Memo1->Text();
    const std::u16string insertBefore = Form().Memo2->Text();
    Form().Memo3->SetText(u"left from before\r\n");
    Click(Form().Button3);
    COMPARE_TEXT(Form().Memo3->Text(), expected);
    // Once more: the result box is emptied first, the other boxes are only read.
    Click(Form().Button3);
    COMPARE_TEXT(Form().Memo3->Text(), expected);
    COMPARE_TEXT(Form().Memo1->Text(), sourceBefore);
    COMPARE_TEXT(Form().Memo2->Text(), insertBefore);
  }

  void processShowsOneLinePerEntry() {
    Form().Memo1->SetText(u"a\nb");
    Form().Memo2->SetText(u"h1\r\nh2");
    Click(Form().Button3);
    // Two rows under a heading of two lines make six lines, and the break after the last one adds
    // the empty seventh.
    QCOMPARE(ShownLines(*Form().Memo3), QStringList({"h1", "h2", "a", "h1", "h2", "b", ""}));
  }

  // --- NUL: what the box shows is what Process uses -----------------------

  void nulOnTheClipboard() {
    // The sv suffix keeps the part behind the NUL in the view. Everything after "r2" must vanish,
    // the later line "r4" included.
    SetClipboardText(u"r1\r\nr2\0r3\r\nr4"sv);
    Click(Form().Button1);
    QCOMPARE(ShownLines(*Form().Memo1), QStringList({"r1", "r2"}));
    SetClipboardText(u"H\0junk"sv);
    Click(Form().Button2);
    Click(Form().Button3);
    COMPARE_TEXT(Form().Memo3->Text(), u"H\r\nr1\r\nH\r\nr2\r\n"s);
  }

  void nulThroughCtrlV() {
    Form().Memo1->SetText(u"x");
    // Moves the caret behind the x, so the pasted text is appended to it and not put before it.
    Form().Memo1->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    SetClipboardText(u"a\r\nb\0c"sv);
    // The box's own paste is under test here, not the form's button, and it has to cut at the NUL
    // in the same way.
    QTest::keyClick(Form().Memo1, Qt::Key_V, Qt::ControlModifier);
    COMPARE_TEXT(Form().Memo1->Text(), u"xa\r\nb"s);
  }

  void nulThroughDrop() {
    // The events below keep only a pointer to this object, so it must live until the drop has been
    // handled.
    QMimeData data;
    data.setText(ToQString(u"a\0b"sv));
    // A scroll area receives drags on its viewport, so that is where the events are sent.
    QWidget* viewport = Form().Memo1->viewport();
    const QPoint at(10, 10);
    // Enter, move and drop come in the order of a real drag. A control may prepare on the first
    // two what it needs for the drop.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
    COMPARE_TEXT(Form().Memo1->Text(), u"a"s);
  }

  // --- Copy -------------------------------------------------------------------

  void copyAfterProcess() {
    SetClipboardText(u"a\tb\r\nc\td\r\n");
    Click(Form().Button1);
    SetClipboardText(u"\tK1\tK2\r\n");
    Click(Form().Button2);
    Click(Form().Button3);
    Click(Form().Button4);
    // The platform's line break, LF here, after every line, the last included.
    COMPARE_TEXT(ClipboardText(), u"K1\tK2\na\tb\nK1\tK2\nc\td\n"s);
    // The same UTF-8 text under every name a text reader asks for, the one
    // GTK programs on Wayland read first.
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    // The order is part of the check, since a reader may take the first format it knows.
    QCOMPARE(copied->formats(),
             QStringList({"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"}));
    for (const QString& format : copied->formats())
      QCOMPARE(copied->data(format), QByteArray("K1\tK2\na\tb\nK1\tK2\nc\td\n"));
    // The selection stays, spanning the whole text, with the caret on the
    // first row, which a reader coming back to the box reads.
    const TMemo& box = *Form().Memo3;
    QCOMPARE(box.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 0L);
    // End of the selection equal to the length, together with the start at 0, means the whole text
    // is selected. The length check after it rules out an empty box, where this would hold
    // trivially.
    QCOMPARE(box.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND),
             box.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    QVERIFY(box.SendScintilla(QsciScintillaBase::SCI_GETLENGTH) > 0);
    // The caret at 0 while the selection reaches the end means that the anchor stands at the end.
    QCOMPARE(box.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 0L);
  }

  void everyCharacterSurvivesPasteProcessCopy() {
    // Holds what a conversion tends to lose: both byte order mark codes, an emoji, a no-break
    // space, a line separator, and halves of surrogate pairs that find no partner beside them.
    const std::u16string rows = u"\ufeff张三\t😀\t\xd800\r\n李四\t\u00a0\u2028\t\xdc01\ufffe\r\n"s;
    SetClipboardText(rows);
    Click(Form().Button1);
    COMPARE_TEXT(Form().Memo1->Text(), rows);
    // The break and TAB in front and the TAB and break behind are trimmed. The lone surrogate
    // before them must remain as the heading's last character.
    SetClipboardText(u"\r\n\t姓名\t表情\t\xdbff\t\r\n"s);
    Click(Form().Button2);
    COMPARE_TEXT(Form().Memo2->Text(), u"姓名\t表情\t\xdbff"s);
    Click(Form().Button3);
    Click(Form().Button4);
    COMPARE_TEXT(ClipboardText(),
                 u"姓名\t表情\t\xdbff\n\ufeff张三\t😀\t\xd800\n"
                 u"姓名\t表情\t\xdbff\n李四\t\u00a0\u2028\t\xdc01\ufffe\n"s);
  }

  // Copy lends the box's text to the clipboard rather than copying it: what a
  // program reads later is still the text that was copied, whatever became
  // of the box since, read as often as it likes.
  void copiedTextOutlivesChangesOfTheBox_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("a key typed at the start") << "key";
    QTest::newRow("a key typed at the end") << "key at the end";
    QTest::newRow("Process again, on other rows") << "process";
    QTest::newRow("a key typed, then it and Process undone") << "undo";
    QTest::newRow("the box emptied") << "clear";
    QTest::newRow("Process of a long line, which moves the box to a document with styles")
        << "long line";
    QTest::newRow("the window closed") << "close";
    QTest::newRow("a part copied by Ctrl+C, then deleted") << "part";
    QTest::newRow("a part copied by Ctrl+C, a key typed before it") << "part, key before";
    QTest::newRow("a part copied by Ctrl+C, a key typed within it") << "part, key within";
    QTest::newRow("a part copied by Ctrl+C, the text before it deleted") << "part, cut before";
  }

  void copiedTextOutlivesChangesOfTheBox() {
    QFETCH(QString, change);
    SetClipboardText(u"a\r\nb\r\n");
    Click(Form().Button1);
    SetClipboardText(u"H");
    Click(Form().Button2);
    Click(Form().Button3);
    TMemo& box = *Form().Memo3;
    std::u16string copied = u"H\na\nH\nb\n"s;
    if (change.startsWith(u"part")) {
      box.setFocus();
      // The box holds H, CR, LF, a, CR, LF, H from position 0 on, so 3 to 7 covers "a\r\nH". The
      // first argument is the caret and the second the anchor.
      box.SendScintilla(QsciScintillaBase::SCI_SETSELECTION, 7UL, 3L);
      QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
      copied = u"a\nH"s;
    } else {
      Click(Form().Button4);
    }
    COMPARE_TEXT(ClipboardText(), copied);
    // Puts the caret at the given position and types an x there, which also drops the selection
    // left by the copy.
    const auto typeAt = [&box](unsigned long position) {
      box.setFocus();
      box.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, position);
      QTest::keyClick(&box, Qt::Key_X);
    };
    if (change == u"key") {
      typeAt(0);
    } else if (change == u"key at the end") {
      typeAt(static_cast<unsigned long>(box.SendScintilla(QsciScintillaBase::SCI_GETLENGTH)));
    } else if (change == u"part, key before") {
      // Position 1 lies before the copied part, which starts at 3, so the key moves that part
      // along within the box.
      typeAt(1);
    } else if (change == u"part, key within") {
      // Position 4 lies between the a and its break, inside the copied part.
      typeAt(4);
    } else if (change == u"part, cut before") {
      // Deletes three characters, the first "H" and its break, so the copied part moves to the
      // front.
      box.SendScintilla(QsciScintillaBase::SCI_DELETERANGE, 0UL, 3L);
    } else if (change == u"process") {
      Form().Memo1->SetText(u"c\r\n");
      Click(Form().Button3);
    } else if (change == u"undo") {
      typeAt(0);
      // The first undo takes back the x, the second takes back Process, so the copied text is then
      // gone from the box.
      box.undo();
      box.undo();
    } else if (change == u"clear") {
      box.clear();
    } else if (change == u"long line") {
      Form().Memo1->SetText(std::u16string(70000, u'x'));
      Click(Form().Button3);
    } else if (change == u"close") {
      // After this the reference box points to a form that is gone, so nothing below may use it in
      // this row.
      CloseForm();
    } else if (change == u"part") {
      // The part is still selected from the copy, so Delete removes all of it.
      QTest::keyClick(&box, Qt::Key_Delete);
    }
    // Proves that the change really altered the box, as otherwise an unchanged clipboard would say
    // nothing. The row that closed the window is left out, since box may not be used there.
    if (change != u"close") QVERIFY(box.Text() != u"H\r\na\r\nH\r\nb\r\n"s);
    // Read twice, in each form a program may ask for.
    for (int read = 0; read < 2; ++read) {
      COMPARE_TEXT(ClipboardText(), copied);
      QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("UTF8_STRING")),
               ToQString(copied).toUtf8());
    }
  }

  void copyOfAnEmptyResultEmptiesTheClipboard() {
    SetClipboardText(u"copied earlier");
    // An empty box is a separate case because there is nothing to select.
    Form().Memo3->clear();
    Click(Form().Button4);
    // The clipboard must offer a text of length zero. Leaving it alone would keep "copied
    // earlier", and clearing it would leave no text format.
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasText());
    COMPARE_TEXT(ClipboardText(), u""s);
  }

  void copyOfAPartGoesOutAsPlainText() {
    // Ctrl+C on a selection of the box: the same plain text rules.
    Form().Memo1->SetText(u"a\u00a0b\r\nc");
    Form().Memo1->selectAll();
    QTest::keyClick(Form().Memo1, Qt::Key_C, Qt::ControlModifier);
    // The no-break space must not come out as a plain blank, while CR LF becomes LF as with the
    // Copy button.
    COMPARE_TEXT(ClipboardText(), u"a\u00a0b\nc"s);
  }

  // --- failures ---------------------------------------------------------------

  void exceptionFromAnEventHandlerIsShownAndTheLoopGoesOn_data() {
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("message");
    QTest::newRow("std::exception") << true << "发生了意外错误，操作未能完成。";
    QTest::newRow("anything else") << false << "发生了意外错误，操作未能完成。";
  }

  void exceptionFromAnEventHandlerIsShownAndTheLoopGoesOn() {
    QFETCH(bool, standard);
    QFETCH(QString, message);
    Form().Memo1->SetText(u"a");
    Form().Memo2->SetText(u"H");
    FailingReceiver failing(standard);
    EventCounter after;
    {
      // Sent straight to the receiver.
      ErrorBoxWatcher watcher;
      QEvent event(kFailingEvent);
      // sendEvent delivers before it returns, so the error box must have been seen by the next
      // line and no waiting is needed.
      QCoreApplication::sendEvent(&failing, &event);
      QVERIFY(watcher.Seen());
      QCOMPARE(watcher.Text(), message);
      QCOMPARE(watcher.Icon(), QMessageBox::Critical);
    }
    {
      // Posted, so that the event loop delivers it, and an event after it.
      ErrorBoxWatcher watcher;
      // postEvent takes ownership of the event, so it must be made with new, unlike the one on the
      // stack above.
      QCoreApplication::postEvent(&failing, new QEvent(kFailingEvent));
      QCoreApplication::postEvent(&after, new QEvent(kFailingEvent));
      // A posted event is delivered only when the event loop runs, which this macro lets happen
      // while it waits.
      QTRY_VERIFY(watcher.Seen());
      QCOMPARE(watcher.Text(), message);
      // This event was queued behind the failing one, so its arrival shows that the loop went on.
      QTRY_COMPARE(after.count, 1);
    }
    // One delivery was sent and one posted. A third would mean that a failed event had been
    // repeated.
    QCOMPARE(failing.count, 2);
    COMPARE_TEXT(Form().Memo1->Text(), u"a"s);
    COMPARE_TEXT(Form().Memo2->Text(), u"H"s);
    // The window still answers clicks.
    SetClipboardText(u"b");
    Click(Form().Button1);
    COMPARE_TEXT(Form().Memo1->Text(), u"b"s);
  }

  void failureMessage_data() {
    // An exception_ptr can hold a thrown object of any type, so one table covers standard and
    // other failures without throwing them here.
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    // Added where less text would help, which is for lack of memory and for a string that is too
    // long, but not for other failures.
    const QString lessText = QStringLiteral("\n请减少文本后再试。");
    QTest::newRow("out of memory in Process") << std::make_exception_ptr(std::bad_alloc()) << "处理"
                                              << "内存不足，“处理”未能完成。" + lessText;
    // bad_array_new_length derives from bad_alloc, so it must get the same message.
    QTest::newRow("array too large in Paste")
        << std::make_exception_ptr(std::bad_array_new_length()) << "粘贴"
        << "内存不足，“粘贴”未能完成。" + lessText;
    // The exception carries the library's own wording, which must not appear in what the user
    // reads.
    QTest::newRow("string too long in Copy")
        << std::make_exception_ptr(std::length_error("basic_string::_M_create")) << "复制"
        << "文本太长，“复制”未能完成。" + lessText;
    QTest::newRow("other standard failure")
        << std::make_exception_ptr(std::runtime_error("vector::_M_range_check")) << "处理"
        << "发生了意外错误，“处理”未能完成。";
    QTest::newRow("a bad cast") << std::make_exception_ptr(std::bad_cast()) << "粘贴"
                                << "发生了意外错误，“粘贴”未能完成。";
    QTest::newRow("not a standard exception") << std::make_exception_ptr(42) << "处理"
                                              << "发生了意外错误，“处理”未能完成。";
    // An empty command name stands for a failure outside the buttons' commands, and the message
    // then speaks of the operation in general.
    QTest::newRow("out of memory outside a command")
        << std::make_exception_ptr(std::bad_alloc()) << ""
        << "内存不足，操作未能完成。" + lessText;
    // A null exception_ptr may not be rethrown, so the general message has to be reached without
    // doing that.
    QTest::newRow("no exception at all") << std::exception_ptr() << ""
                                         << "发生了意外错误，操作未能完成。";
  }

  void failureMessage() {
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, command);
    QFETCH(QString, message);
    QCOMPARE(TApplication::FailureMessage(failure, command), message);
  }

  void errorBoxSpeaksTheWindowsLanguage() {
    FailingReceiver failing(true);
    ErrorBoxWatcher watcher;
    QCoreApplication::postEvent(&failing, new QEvent(kFailingEvent));
    QTRY_VERIFY(watcher.Seen());
    QCOMPARE(watcher.Icon(), QMessageBox::Critical);
    // Checks that the one button is labelled in Chinese, where Qt without a translation would show
    // an English text.
    QCOMPARE(watcher.Buttons(), QStringList({"确定"}));
    // Titled as the window is, not as the program's file is named.
    QCOMPARE(watcher.Title(), QStringLiteral("Quelvaro"));
  }

  void outOfMemoryInProcess() {
#ifdef QUELVARO_ASAN
    QSKIP("AddressSanitizer ends the program when memory runs out instead of throwing");
#else
    // 100,000 rows under a heading of 20,000 characters make a result of
    // 4 GB, far beyond what the address space is limited to here.
    std::u16string rows;
    for (int i = 0; i < 100000; ++i) rows += u"r\r\n";
    Form().Memo1->SetText(rows);
    Form().Memo2->SetText(std::u16string(20000, u'H'));
    Form().Memo3->SetText(u"an earlier result");
    // Both texts are read before the limit is set, so these copies do not use up memory the limit
    // leaves.
    const std::u16string sourceBefore = Form().Memo1->Text();
    const std::u16string insertBefore = Form().Memo2->Text();

    // The first number in statm is the size of the whole address space in pages, the same quantity
    // that RLIMIT_AS restricts.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    QVERIFY(pages > 0);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
    // Copying the old limits keeps the hard limit as it is. Only the soft one is lowered, and so
    // it can be raised again afterwards.
    rlimit limited = old;
    // Pages times page size gives the bytes in use now, and 512 shifted by 20 adds 512 MB. That is
    // room for the error box but not for a result of 4 GB.
    limited.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                       (rlim_t{512} << 20);
    QCOMPARE(setrlimit(RLIMIT_AS, &limited), 0);
    // Outcome and text are kept in variables and checked only after the limit is lifted. A failed
    // check returns from the test at once and would otherwise leave the limit in force for the
    // tests that follow.
    bool seen = false;
    QString text;
    {
      ErrorBoxWatcher watcher;
      Click(Form().Button3);
      seen = watcher.Seen();
      text = watcher.Text();
    }
    QCOMPARE(setrlimit(RLIMIT_AS, &old), 0);

    QVERIFY(seen);
    QCOMPARE(text, QStringLiteral("内存不足，“处理”未能完成。\n请减少文本后再试。"));
    COMPARE_TEXT(Form().Memo1->Text(), sourceBefore);
    COMPARE_TEXT(Form().Memo2->Text(), insertBefore);
    // The result box keeps its earlier result, still on its own.
    COMPARE_TEXT(Form().Memo3->Text(), u"an earlier result"s);
    // No undo step means that the failed command left no trace in the box's history either.
    QVERIFY(!Form().Memo3->isUndoAvailable());
    // With memory back, Process works again.
    Form().Memo1->SetText(u"a");
    Click(Form().Button3);
    COMPARE_TEXT(Form().Memo3->Text(), std::u16string(20000, u'H') + u"\r\na\r\n");
#endif
  }
};

int main(int argc, char* argv[]) {
  // Widgets and the clipboard need an application object, so it is made before the test object and
  // destroyed after it.
  TApplication app(argc, argv);
  WindowTest test;
  // qExec returns the number of failed tests, so the program's exit status is 0 only when none
  // failed.
  return QTest::qExec(&test, argc, argv);
}

#include "WindowTest.moc"
