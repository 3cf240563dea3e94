/*
 * Holds key events in a queue while a screen reader is asked about them, then posts those it
 * leaves alone to their receivers. Take copies an event into the queue and AskNext asks about it;
 * the answer, from the caller's asker or a D-Bus call to the AT-SPI registry, leads to HandOn,
 * which removes answered keys from the front only, so their order holds. A posted key sets acting_
 * until KeyActed, queued right behind it, clears it and moves the queue on.
 */
#include "ReaderKeys.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QVariant>
#include <utility>

namespace {

// AT-SPI's modifier bits, and X's Lock modifier.
constexpr unsigned kShift = 1U << 0;
constexpr unsigned kShiftLock = 1U << 1;
constexpr unsigned kControl = 1U << 2;
constexpr unsigned kAlt = 1U << 3;
constexpr unsigned kMeta = 1U << 4;
// The same bit as kShiftLock, but tested in the event's native modifiers rather than set in
// AT-SPI's.
constexpr unsigned kXLockMask = 1U << 1;

QString KeyName(const QKeyEvent& event) {
  const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
  const auto either = [keypad](const char* onKeypad, const char* elsewhere) {
    return QString::fromLatin1(keypad ? onKeypad : elsewhere);
  };
  switch (event.key()) {
    case Qt::Key_Tab:
      return QStringLiteral("Tab");
    case Qt::Key_Backtab:
      return QStringLiteral("Backtab");
    case Qt::Key_Control:
      return QStringLiteral("Control_L");
    case Qt::Key_Left:
      return either("KP_Left", "Left");
    case Qt::Key_Right:
      return either("KP_Right", "Right");
    case Qt::Key_Up:
      return either("KP_Up", "Up");
    case Qt::Key_Down:
      return either("KP_Down", "Down");
    case Qt::Key_PageUp:
      return either("KP_Page_Up", "Page_Up");
    case Qt::Key_PageDown:
      return either("KP_Page_Down", "Page_Down");
    case Qt::Key_Home:
      return either("KP_Home", "Home");
    case Qt::Key_End:
      return either("KP_End", "End");
    case Qt::Key_Enter:
    case Qt::Key_Return:
      return QStringLiteral("Return");
    case Qt::Key_Backspace:
      return QStringLiteral("BackSpace");
    case Qt::Key_Delete:
      return QStringLiteral("Delete");
    case Qt::Key_Escape:
      return QStringLiteral("Escape");
    case Qt::Key_Space:
      return QStringLiteral("space");
    case Qt::Key_CapsLock:
      return QStringLiteral("Caps_Lock");
    case Qt::Key_NumLock:
      return QStringLiteral("Num_Lock");
    case Qt::Key_Insert:
      return QStringLiteral("Insert");
    case Qt::Key_Clear:
      if (keypad) return QStringLiteral("KP_Begin");  // the keypad's 5
      break;
    default:
      break;
  }
  // Letters and digits are named by what they type. A key that types nothing and has no case above
  // gets an empty name, and ReaderKeyOf then leaves isText false.
  return event.text();
}

// The caller owns the copy; Qt's event does not outlive its delivery, while the answer may come
// much later.
QKeyEvent* CopyOf(const QKeyEvent& event) {
  // A new event, not a spontaneous one: neither this nor Qt's bridge takes it
  // again.
  return new QKeyEvent(event.type(), event.key(), event.modifiers(), event.nativeScanCode(),
                       event.nativeVirtualKey(), event.nativeModifiers(), event.text(),
                       event.isAutoRepeat(), static_cast<quint16>(event.count()), event.device());
}

}  // namespace

ReaderKey ReaderKeyOf(const QKeyEvent& event) {
  ReaderKey key;
  key.pressed = event.type() == QEvent::KeyPress;
  key.keysym = static_cast<int>(event.nativeVirtualKey());
  key.scanCode = event.nativeScanCode();
  key.timestamp = static_cast<int>(QDateTime::currentMSecsSinceEpoch());
  key.name = KeyName(event);
  key.isText = !key.name.isEmpty();
  // The modifiers held before the key, as X and GTK tell them: a modifier's
  // press is without its own, its release with it. Orca reads what a key
  // did with the modifiers of the last key it heard, often such a release.
  const Qt::KeyboardModifiers held = event.modifiers();
  // With Ctrl held, pressing Shift gives 4 (kControl alone) and releasing it gives 5 (kControl and
  // kShift), whatever Qt reports for Shift itself.
  const auto holds = [&](Qt::KeyboardModifier modifier, Qt::Key own) {
    return event.key() == own ? !key.pressed : (held & modifier) != 0;
  };
  if (holds(Qt::ShiftModifier, Qt::Key_Shift)) key.modifiers |= kShift;
  // Qt's own modifiers have no flag for Caps Lock, so it is read from the native ones.
  if ((event.nativeModifiers() & kXLockMask) != 0) key.modifiers |= kShiftLock;
  if (holds(Qt::ControlModifier, Qt::Key_Control)) key.modifiers |= kControl;
  if (holds(Qt::AltModifier, Qt::Key_Alt)) key.modifiers |= kAlt;
  if (holds(Qt::MetaModifier, Qt::Key_Meta)) key.modifiers |= kMeta;
  return key;
}

ReaderKeys::ReaderKeys(Ask ask, int bound) : ask_(std::move(ask)), bound_(bound) {}

ReaderKeys::~ReaderKeys() {
  if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
}

void ReaderKeys::AskWith(Ask ask, int bound) {
  ask_ = std::move(ask);
  bound_ = bound;
}

bool ReaderKeys::Take(QObject* receiver, QEvent* event) {
  if (!event->spontaneous() ||
      (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
    return false;
  if (!ask_ && !QAccessible::isActive()) return false;
  // No accessibility bus: the key goes on as usual, to Qt's bridge and on.
  if (!CanAsk()) return false;

  auto held = std::make_shared<Waiting>();
  held->receiver = receiver;
  held->event.reset(CopyOf(*static_cast<QKeyEvent*>(event)));
  held->key = ReaderKeyOf(*held->event);
  held_.push_back(held);
  // An asker may answer before this returns. Even then the key is posted, not sent, so the
  // receiver does not get it inside Take.
  AskNext();
  return true;
}

void ReaderKeys::AskNext() {
  if (late_) {
    // Walks a copy, because an answer that comes at once runs HandOn, which takes keys off held_
    // during the loop.
    for (const auto& key : std::deque<std::shared_ptr<Waiting>>(held_))
      if (!key->asked) AskAbout(key);
  } else if (!acting_ && !held_.empty() && !held_.front()->asked) {
    AskAbout(held_.front());
  }
}

void ReaderKeys::AskAbout(const std::shared_ptr<Waiting>& key) {
  // Set before asking: an immediate answer comes back into AskNext, which must not ask about this
  // key again.
  key->asked = true;
  // The answer may come at once, or after this object has gone.
  std::function<void(Answer)> answer = [this, weak = std::weak_ptr<Waiting>(key)](Answer made) {
    // The queue owns the key, so the lock fails once this object and its queue are gone; `this` is
    // not touched before that check. A second answer for the same key is ignored.
    const std::shared_ptr<Waiting> waiting = weak.lock();
    if (waiting == nullptr || waiting->answered) return;
    waiting->answered = true;
    waiting->taken = made == Answer::kTaken;
    // Set anew by each answer, so one that comes in time brings back asking one key at a time.
    late_ = made == Answer::kLate;
    HandOn();
  };
  if (ask_)
    ask_(key->key, std::move(answer));
  else
    AskThroughRegistry(key->key, std::move(answer));
}

void ReaderKeys::HandOn() {
  // With A taken and B and C left to the window, A is dropped, B is posted and ends the loop
  // through acting_, and C waits for KeyActed. An answered key behind an unanswered one waits too.
  while (!acting_ && !held_.empty() && held_.front()->answered) {
    const std::shared_ptr<Waiting> done = held_.front();
    held_.pop_front();
    // The receiver may have been destroyed while the key waited; its QPointer is then null and the
    // key is dropped.
    if (done->taken || done->receiver == nullptr) continue;
    acting_ = true;
    // postEvent takes ownership of the event, hence the release.
    QCoreApplication::postEvent(done->receiver, done->event.release());
    // Posted after the key, so it runs once the key has acted.
    QMetaObject::invokeMethod(this, &ReaderKeys::KeyActed, Qt::QueuedConnection);
  }
  AskNext();
}

void ReaderKeys::KeyActed() {
  acting_ = false;
  if (acted_) acted_();
  // Not just AskNext: after a late answer the next key may have been asked about already and have
  // its answer.
  HandOn();
}

bool ReaderKeys::CanAsk() {
  if (ask_) return true;
  if (!connectionTried_) ConnectToRegistry();
  return !connectionName_.isEmpty();
}

void ReaderKeys::ConnectToRegistry() {
  // One try for the object's life, even if it fails. The GetAddress call below blocks the thread
  // for up to bound_ milliseconds, which must not happen again at every key.
  connectionTried_ = true;
  QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
  if (address.isEmpty()) {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, bound_);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
      address = reply.arguments().constFirst().toString();
  }
  const QString name = QStringLiteral("quelvaro-reader-keys");
  // connectionName_ is set only for a working connection, so CanAsk and the destructor can take an
  // empty name to mean there is none.
  if (!address.isEmpty() && QDBusConnection::connectToBus(address, name).isConnected())
    connectionName_ = name;
  else
    QDBusConnection::disconnectFromBus(name);
}

void ReaderKeys::AskThroughRegistry(const ReaderKey& key, std::function<void(Answer)> answer) {
  QDBusMessage question = QDBusMessage::createMethodCall(
      QStringLiteral("org.a11y.atspi.Registry"),
      QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
      QStringLiteral("org.a11y.atspi.DeviceEventController"),
      QStringLiteral("NotifyListenersSync"));
  // AT-SPI's device event as the toolkits hand it to the registry,
  // (uinnisb): the registry turns away its other form.
  QDBusArgument device;
  device.beginStructure();
  // The casts fix the D-Bus signature, as Qt derives each field's type from its C++ type; a
  // changed cast or order changes the form sent.
  device << static_cast<quint32>(key.pressed ? 0 : 1) << static_cast<qint32>(key.keysym)
         << static_cast<qint16>(key.scanCode) << static_cast<qint16>(key.modifiers)
         << static_cast<qint32>(key.timestamp) << key.name << key.isText;
  device.endStructure();
  question << QVariant::fromValue(device);

  auto* watcher = new QDBusPendingCallWatcher(
      QDBusConnection(connectionName_).asyncCall(question, bound_), this);
  // The name and bound are copied, since the key may have left the queue and AskWith may have
  // changed bound_ by the time the reply comes.
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [answer = std::move(answer), name = key.name,
           bound = bound_](QDBusPendingCallWatcher* finished) {
            const QDBusPendingReply<bool> reply = *finished;
            finished->deleteLater();
            // Any error counts as late, not only a timeout: with no registry on the bus the call
            // fails, and the window still gets the key.
            if (!reply.isError()) {
              answer(reply.value() ? Answer::kTaken : Answer::kLeft);
              return;
            }
            qWarning(
                "Quelvaro: the screen reader did not answer a key (%s) within %d ms: %s; "
                "the window gets it",
                qUtf8Printable(name), bound, qUtf8Printable(reply.error().message()));
            answer(Answer::kLate);
          });
}
