// The keys a listening screen reader sees before the window: each waits for
// the reader's answer, a key the reader takes never reaches the window, the
// reader hears of a key once the key before it has acted, and the keys reach
// the window in the order they were pressed, however late or out of order
// the answers come. Runs on the offscreen platform, the reader played by the
// test.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "Application.h"
#include "ReaderKeys.h"

namespace {

// A window part that notes every key it gets.
class KeyNoter : public QWidget {
 public:
  struct Got {
    QEvent::Type type;
    int key;
    bool operator==(const Got& other) const { return type == other.type && key == other.key; }
  };
  std::vector<Got> got;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
      got.push_back({event->type(), static_cast<QKeyEvent*>(event)->key()});
    return QWidget::event(event);
  }
};

// The reader: the questions it was asked, each answered when the test says.
struct Reader {
  struct Question {
    ReaderKey key;
    std::function<void(ReaderKeys::Answer)> answer;
  };
  std::vector<Question> asked;

  ReaderKeys::Ask Asker() {
    return [this](const ReaderKey& key, std::function<void(ReaderKeys::Answer)> answer) {
      asked.push_back({key, std::move(answer)});
    };
  }
};

TApplication& App() { return *static_cast<TApplication*>(QCoreApplication::instance()); }

constexpr QEvent::Type kPress = QEvent::KeyPress;
constexpr QEvent::Type kRelease = QEvent::KeyRelease;
constexpr ReaderKeys::Answer kLeft = ReaderKeys::Answer::kLeft;
constexpr ReaderKeys::Answer kTaken = ReaderKeys::Answer::kTaken;
constexpr ReaderKeys::Answer kLate = ReaderKeys::Answer::kLate;

}  // namespace

class ReaderKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    App().KeysForReader().AskWith({}, 9000);
    App().KeysForReader().WhenKeyActed({});
  }

  void aKeyWaitsForTheReadersAnswer() {
    Reader reader;
    App().KeysForReader().AskWith(reader.Asker(), 9000);
    KeyNoter window;
    QTest::keyPress(&window, Qt::Key_Down);
    QCOMPARE(reader.asked.size(), 1U);
    QCOMPARE(reader.asked[0].key.name, QStringLiteral("Down"));
    QVERIFY(reader.asked[0].key.pressed);
    QCoreApplication::processEvents();
    QVERIFY(window.got.empty());
    QCOMPARE(App().KeysForReader().Held(), 1);

    reader.asked[0].answer(kLeft);
    QTRY_COMPARE(window.got.size(), 1U);
    QVERIFY((window.got[0] == KeyNoter::Got{kPress, Qt::Key_Down}));
    QCOMPARE(App().KeysForReader().Held(), 0);
  }

  // Flat review's KP_Up, taken by the reader, and the key pressed after it,
  // which the reader hears of once it has answered for KP_Up.
  void aKeyTheReaderTakesNeverReachesTheWindow() {
    Reader reader;
    App().KeysForReader().AskWith(reader.Asker(), 9000);
    KeyNoter window;
    QTest::keyPress(&window, Qt::Key_Up, Qt::KeypadModifier);
    QTest::keyPress(&window, Qt::Key_Down);
    QCOMPARE(reader.asked.size(), 1U);
    QCOMPARE(reader.asked[0].key.name, QStringLiteral("KP_Up"));

    reader.asked[0].answer(kTaken);
    QCOMPARE(reader.asked.size(), 2U);
    reader.asked[1].answer(kLeft);
    QTRY_COMPARE(window.got.size(), 1U);
    QVERIFY((window.got[0] == KeyNoter::Got{kPress, Qt::Key_Down}));
    QCOMPARE(App().KeysForReader().Held(), 0);
  }

  // The reader reads what a key did in the light of the last key it heard:
  // it hears of the next key only after the window has acted on the one
  // before and told what it did.
  void theReaderHearsOfAKeyOnceTheKeyBeforeItHasActed() {
    Reader reader;
    App().KeysForReader().AskWith(reader.Asker(), 9000);
    KeyNoter window;
    std::vector<std::size_t> keysGotWhenActed;
    App().KeysForReader().WhenKeyActed([&] { keysGotWhenActed.push_back(window.got.size()); });
    QTest::keyPress(&window, Qt::Key_A);
    QTest::keyRelease(&window, Qt::Key_A);
    QTest::keyPress(&window, Qt::Key_B);
    QCOMPARE(reader.asked.size(), 1U);

    reader.asked[0].answer(kLeft);
    // An answer that comes twice counts once.
    reader.asked[0].answer(kTaken);
    QCOMPARE(reader.asked.size(), 1U);
    QTRY_COMPARE(reader.asked.size(), 2U);
    QCOMPARE(keysGotWhenActed, std::vector<std::size_t>{1});
    QVERIFY(!reader.asked[1].key.pressed);
    reader.asked[1].answer(kLeft);
    QTRY_COMPARE(reader.asked.size(), 3U);
    reader.asked[2].answer(kLeft);
    QTRY_COMPARE(window.got.size(), 3U);
    const std::vector<KeyNoter::Got> expected{
        {kPress, Qt::Key_A}, {kRelease, Qt::Key_A}, {kPress, Qt::Key_B}};
    QVERIFY(window.got == expected);
    QTRY_COMPARE(keysGotWhenActed, (std::vector<std::size_t>{1, 2, 3}));
  }

  // A reader that lets a key go unanswered holds the keys behind it up once,
  // not once each: they are asked together, and still reach the window in
  // the order pressed.
  void keysBehindAnUnansweredOneAreAskedTogether() {
    Reader reader;
    App().KeysForReader().AskWith(reader.Asker(), 9000);
    KeyNoter window;
    QTest::keyPress(&window, Qt::Key_A);
    QTest::keyPress(&window, Qt::Key_B);
    QTest::keyPress(&window, Qt::Key_C);
    reader.asked[0].answer(kLate);
    QTRY_COMPARE(window.got.size(), 1U);
    QCOMPARE(reader.asked.size(), 3U);
    reader.asked[2].answer(kLeft);
    QCoreApplication::processEvents();
    QCOMPARE(window.got.size(), 1U);
    reader.asked[1].answer(kLeft);
    QTRY_COMPARE(window.got.size(), 3U);
    const std::vector<KeyNoter::Got> expected{
        {kPress, Qt::Key_A}, {kPress, Qt::Key_B}, {kPress, Qt::Key_C}};
    QVERIFY(window.got == expected);

    // Answered in time again, the reader hears of one key at a time.
    QCoreApplication::processEvents();
    QTest::keyPress(&window, Qt::Key_D);
    QTest::keyPress(&window, Qt::Key_E);
    QCOMPARE(reader.asked.size(), 4U);
    reader.asked[3].answer(kLeft);
    QTRY_COMPARE(reader.asked.size(), 5U);
    reader.asked[4].answer(kLeft);
    QTRY_COMPARE(window.got.size(), 5U);
  }

  // With no reader listening the keys go straight on, as in any program.
  void withNoReaderKeysGoStraightOn() {
    KeyNoter window;
    QTest::keyPress(&window, Qt::Key_X);
    QCOMPARE(window.got.size(), 1U);
    QCOMPARE(App().KeysForReader().Held(), 0);
  }

  // The names the reader's key bindings and key echo know, as Qt's own bridge
  // gives them, with the modifiers held.
  void keysAreNamedAsTheReaderKnowsThem() {
    const auto name = [](int key, Qt::KeyboardModifiers held, const QString& text = {}) {
      return ReaderKeyOf(QKeyEvent(QEvent::KeyPress, key, held, text));
    };
    QCOMPARE(name(Qt::Key_Up, Qt::KeypadModifier).name, QStringLiteral("KP_Up"));
    QCOMPARE(name(Qt::Key_PageDown, Qt::KeypadModifier).name, QStringLiteral("KP_Page_Down"));
    QCOMPARE(name(Qt::Key_Clear, Qt::KeypadModifier).name, QStringLiteral("KP_Begin"));
    QCOMPARE(name(Qt::Key_Enter, Qt::KeypadModifier).name, QStringLiteral("Return"));
    QCOMPARE(name(Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+")).name, QStringLiteral("+"));
    QCOMPARE(name(Qt::Key_Home, Qt::NoModifier).name, QStringLiteral("Home"));
    QCOMPARE(name(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")).name,
             QStringLiteral("space"));
    QVERIFY(name(Qt::Key_Home, Qt::NoModifier).isText);
    QVERIFY(!name(Qt::Key_F12, Qt::NoModifier).isText);

    const ReaderKey control = name(Qt::Key_Control, Qt::ControlModifier);
    QCOMPARE(control.name, QStringLiteral("Control_L"));
    QCOMPARE(control.modifiers, 0U);
    QCOMPARE(name(Qt::Key_Home, Qt::ControlModifier).modifiers, 1U << 2);
    QCOMPARE(name(Qt::Key_Backtab, Qt::ShiftModifier).name, QStringLiteral("Backtab"));
    QCOMPARE(name(Qt::Key_Backtab, Qt::ShiftModifier).modifiers, 1U << 0);
    QCOMPARE(name(Qt::Key_Shift, Qt::ShiftModifier).modifiers, 0U);
    // A modifier's release carries the modifiers held before it, its own too.
    const auto released = [](int key, Qt::KeyboardModifiers held) {
      return ReaderKeyOf(QKeyEvent(QEvent::KeyRelease, key, held)).modifiers;
    };
    QCOMPARE(released(Qt::Key_Shift, Qt::ControlModifier), (1U << 0) | (1U << 2));
    QCOMPARE(released(Qt::Key_Control, Qt::NoModifier), 1U << 2);
    QCOMPARE(released(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier), (1U << 0) | (1U << 2));
    QCOMPARE(name(Qt::Key_A, Qt::AltModifier | Qt::MetaModifier, QStringLiteral("a")).modifiers,
             (1U << 3) | (1U << 4));
    QVERIFY(!ReaderKeyOf(QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier)).pressed);
  }
};

int main(int argc, char* argv[]) {
  TApplication app(argc, argv);
  ReaderKeysTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ReaderKeysTest.moc"
