// Keys a screen reader sees before the window acts on them. A reader such as
// Orca takes some keys for itself (the keypad's in its desktop layout: say
// all, flat review, where am I), so every key goes to it first, through the
// AT-SPI registry, and the window gets a key only once the reader has
// answered that it leaves the key alone.
//
// Qt's own AT-SPI bridge does this too, but waits a tenth of a second for the
// answer and then gives the key to the window as well: on a busy machine a
// reader's key then also acts on the box (KP_Enter types a line break, KP_Up
// moves the caret and ends flat review), and a key that moves the caret
// reaches the reader after the move, when it no longer says the line. Here a
// key waits for the reader's answer as long as GTK's bridge waits (9 s) and
// the window stays responsive meanwhile; the keys reach the window in the
// order they were pressed. Qt's bridge takes only spontaneous keys, so the
// keys handed on here pass it by.
//
// As in GTK, the reader hears of a key only once the key before it has acted
// and the window has told what it did: a reader reads what a key did in the
// light of the last key it heard (Orca says "document selected from cursor
// position" for a selection made while Shift and Ctrl are held with End, and
// otherwise reads the whole selection out, which on a big sheet takes it
// minutes).
#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

// What the reader is told of a key: AT-SPI's device event.
struct ReaderKey {
  bool pressed = true;
  int keysym = 0;
  unsigned scanCode = 0;
  unsigned modifiers = 0;  // AT-SPI's modifier bits
  int timestamp = 0;       // milliseconds
  QString name;            // the keysym's name for a key that types nothing, else its text
  bool isText = false;
};

// The reader's key for the Qt key event, named as Qt's bridge names it, which
// Orca's own key bindings and key echo were checked against.
ReaderKey ReaderKeyOf(const QKeyEvent& event);

class ReaderKeys : public QObject {
 public:
  // What the reader made of a key: left to the window, taken for itself, or
  // no answer within the bound (the window gets the key).
  enum class Answer { kLeft, kTaken, kLate };

  // Asks the reader about the key; answer is called once.
  using Ask = std::function<void(const ReaderKey& key, std::function<void(Answer)> answer)>;

  // With no asker, asks the reader through the AT-SPI registry on the
  // accessibility bus, waiting up to bound milliseconds.
  explicit ReaderKeys(Ask ask = {}, int bound = 9000);
  ~ReaderKeys() override;
  ReaderKeys(const ReaderKeys&) = delete;
  ReaderKeys& operator=(const ReaderKeys&) = delete;

  // Asks with the asker given from now on.
  void AskWith(Ask ask, int bound);

  // Called once a key handed on has acted, before the reader hears of the
  // next key: for the window to tell the reader what the key did.
  void WhenKeyActed(std::function<void()> acted) { acted_ = std::move(acted); }

  // Takes a spontaneous key press or release while a screen reader listens
  // (or always, with an asker of the caller's): returns true when the key
  // waits for the reader's answer, and the window then gets it, unless the
  // reader takes it, as a posted event once every key before it has gone its
  // way. Returns false for any other event, which goes on as usual.
  bool Take(QObject* receiver, QEvent* event);

  // Keys waiting for an answer, or behind one that waits.
  int Held() const { return static_cast<int>(held_.size()); }

 private:
  struct Waiting {
    QPointer<QObject> receiver;
    std::unique_ptr<QKeyEvent> event;
    ReaderKey key;  // as pressed, its time the time it came
    bool asked = false;
    bool answered = false;
    bool taken = false;
  };

  bool CanAsk();
  void ConnectToRegistry();
  void AskNext();
  void AskAbout(const std::shared_ptr<Waiting>& key);
  void AskThroughRegistry(const ReaderKey& key, std::function<void(Answer)> answer);
  void HandOn();
  void KeyActed();

  Ask ask_;
  int bound_;
  std::function<void()> acted_;
  std::deque<std::shared_ptr<Waiting>> held_;
  // A key handed on that has not acted yet.
  bool acting_ = false;
  // The reader let the last question go unanswered: the keys held meanwhile
  // are asked at once rather than each after the one before, so that a
  // reader that hangs holds them up once, not once each.
  bool late_ = false;
  bool connectionTried_ = false;
  QString connectionName_;
};
