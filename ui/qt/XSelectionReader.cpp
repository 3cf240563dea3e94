#include "XSelectionReader.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

namespace quelvaro::window {

namespace {

using Clock = std::chrono::steady_clock;

// How long the owner may keep the reader waiting for the next piece, as long
// as Qt waits on the X clipboard.
constexpr auto kPatience = std::chrono::seconds(5);

template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
Owned<Reply> Own(Reply* reply) {
  return {reply, &std::free};
}

// A connection of the reader's own to the X server Qt shows the window on,
// with a window to receive the text on: its events are the reader's alone,
// where Qt's connection hands every event to Qt.
//
// Every answer is told apart from the answers to earlier requests, which an
// owner may send long after the reader gave up on them: each paste asks with
// a time of the server's own, which the owner's answer carries back, and
// after a request goes unanswered the text is received in a property of
// another name, which no late answer names.
class Connection {
 public:
  explicit Connection(const QByteArray& display)
      : c_(xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr)) {
    if (xcb_connection_has_error(c_) != 0) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    // All asked at once, for one round trip.
    const char* const names[] = {"CLIPBOARD",
                                 "TARGETS",
                                 "UTF8_STRING",
                                 "INCR",
                                 "QUELVARO_SELECTION",
                                 "QUELVARO_TIME",
                                 "text/plain;charset=utf-8"};
    xcb_atom_t* const atoms[] = {&clipboard_, &targets_,      &utf8String_,   &incr_,
                                 &property_,  &timeProperty_, &plainTextUtf8_};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i) cookies[i] = Intern(names[i]);
    for (std::size_t i = 0; i < std::size(names); ++i) *atoms[i] = Atom(cookies[i]);
  }
  ~Connection() { xcb_disconnect(c_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Works() const {
    return xcb_connection_has_error(c_) == 0 && property_ != XCB_NONE && timeProperty_ != XCB_NONE;
  }

  std::optional<QByteArray> ReadText(QClipboard::Mode mode) {
    const xcb_atom_t selection =
        mode == QClipboard::Selection ? xcb_atom_t{XCB_ATOM_PRIMARY} : clipboard_;
    silent_ = false;
    // What came in since the last paste answers none of this one's requests.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) std::free(event);
    std::optional<QByteArray> text = ReadForms(selection);
    if (silent_) {
      // An owner that stopped answering has no text to give, and Qt would
      // wait for it as long again. Its answer may still come, into the
      // property it was asked for: the next paste receives in another.
      FreshProperty();
      return QByteArray();
    }
    return text;
  }

 private:
  xcb_intern_atom_cookie_t Intern(const char* name) {
    return xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  }
  xcb_atom_t Atom(xcb_intern_atom_cookie_t cookie) {
    const auto reply = Own(xcb_intern_atom_reply(c_, cookie, nullptr));
    return reply ? reply->atom : XCB_NONE;
  }

  // The first form the owner lists that it also sends, in UTF-8.
  std::optional<QByteArray> ReadForms(xcb_atom_t selection) {
    if (!AskTime()) return std::nullopt;
    const std::optional<QByteArray> targets = Convert(selection, targets_);
    if (!targets) return std::nullopt;
    for (const xcb_atom_t form : {utf8String_, plainTextUtf8_, xcb_atom_t{XCB_ATOM_STRING}}) {
      if (!Offers(*targets, form)) continue;
      if (std::optional<QByteArray> text = Convert(selection, form))
        // STRING carries Latin-1.
        return form == XCB_ATOM_STRING ? QString::fromLatin1(*text).toUtf8() : *std::move(text);
      if (silent_) return std::nullopt;
    }
    return std::nullopt;
  }

  static bool Offers(const QByteArray& targets, xcb_atom_t target) {
    for (qsizetype at = 0; at + qsizetype{sizeof target} <= targets.size();
         at += qsizetype{sizeof target}) {
      xcb_atom_t atom = XCB_NONE;
      std::memcpy(&atom, targets.constData() + at, sizeof atom);
      if (atom == target) return true;
    }
    return false;
  }

  // A time of the server's, later than any earlier paste's: the time a
  // property of the reader's window changes, by nothing.
  bool AskTime() {
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, timeProperty_, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(c_);
    const Owned<xcb_generic_event_t> changed = Wait([&](const xcb_generic_event_t& event) {
      const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      return (event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY && property.window == window_ &&
             property.atom == timeProperty_;
    });
    if (!changed) return false;
    time_ = reinterpret_cast<const xcb_property_notify_event_t*>(changed.get())->time;
    return true;
  }

  // Another property to receive text in, for a later paste, once an owner
  // left a request unanswered.
  void FreshProperty() {
    xcb_delete_property(c_, window_, property_);
    const QByteArray name = "QUELVARO_SELECTION_" + QByteArray::number(++abandoned_);
    const xcb_atom_t fresh = Atom(Intern(name.constData()));
    if (fresh != XCB_NONE) property_ = fresh;
  }

  // Asks the selection's owner for the target and reads what it sends,
  // piece by piece when it sends a large text incrementally. Only an answer
  // to this request counts: to the reader's window, for this selection and
  // target, carrying this paste's time (or none, as some owners send) and
  // naming this request's property or none.
  std::optional<QByteArray> Convert(xcb_atom_t selection, xcb_atom_t target) {
    xcb_delete_property(c_, window_, property_);
    xcb_convert_selection(c_, window_, selection, target, property_, time_);
    xcb_flush(c_);
    const Owned<xcb_generic_event_t> notified = Wait([&](const xcb_generic_event_t& event) {
      const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
      return (event.response_type & 0x7f) == XCB_SELECTION_NOTIFY && notify.requestor == window_ &&
             notify.selection == selection && notify.target == target &&
             (notify.time == time_ || notify.time == XCB_CURRENT_TIME) &&
             (notify.property == property_ || notify.property == XCB_NONE);
    });
    if (!notified ||
        reinterpret_cast<const xcb_selection_notify_event_t*>(notified.get())->property == XCB_NONE)
      return std::nullopt;
    xcb_atom_t type = XCB_NONE;
    QByteArray value;
    if (!TakeProperty(value, &type, 0)) return std::nullopt;
    if (type != incr_) return value;
    return TakeIncrementally(value);
  }

  // The pieces, each put in the property anew once the last was taken, up
  // to the empty one that ends them. The owner may tell the whole size
  // first, but what it tells may be anything: memory follows the pieces that
  // arrive, and the size told only keeps the room made for them from
  // growing past it.
  std::optional<QByteArray> TakeIncrementally(const QByteArray& sizeTold) {
    std::uint32_t size = 0;
    if (sizeTold.size() >= qsizetype{sizeof size})
      std::memcpy(&size, sizeTold.constData(), sizeof size);
    QByteArray text;
    for (;;) {
      const Owned<xcb_generic_event_t> changed = Wait([&](const xcb_generic_event_t& event) {
        const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        return (event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY && property.window == window_ &&
               property.atom == property_ && property.state == XCB_PROPERTY_NEW_VALUE;
      });
      const qsizetype before = text.size();
      if (!changed || !TakeProperty(text, nullptr, size)) return std::nullopt;
      if (text.size() == before) return text;
    }
  }

  // Adds the property's whole value to the bytes, and deletes the property.
  // The room made ahead, never past the size told unless more than that
  // arrives, moves the bytes taken so far at most by remapping them, where
  // appending would copy them to a larger place again and again.
  bool TakeProperty(QByteArray& bytes, xcb_atom_t* type, std::uint32_t sizeTold) {
    const auto reply = Own(xcb_get_property_reply(
        c_,
        xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
        nullptr));
    if (!reply) return false;
    if (type != nullptr) *type = reply->type;
    const int length = xcb_get_property_value_length(reply.get());
    if (bytes.capacity() - bytes.size() < length) {
      const qsizetype needed = bytes.size() + length;
      qsizetype room = std::max(2 * bytes.capacity(), needed);
      if (static_cast<qsizetype>(sizeTold) >= needed)
        room = std::min(room, static_cast<qsizetype>(sizeTold));
      bytes.reserve(room);
    }
    bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    return true;
  }

  // The first event that matches, other events dropped; nothing if the
  // owner lets the reader wait too long or the connection breaks.
  template <class Matches>
  Owned<xcb_generic_event_t> Wait(Matches&& matches) {
    const Clock::time_point deadline = Clock::now() + kPatience;
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        Owned<xcb_generic_event_t> owned = Own(event);
        if (matches(*event)) return owned;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || xcb_connection_has_error(c_) != 0) {
        silent_ = true;
        return Own<xcb_generic_event_t>(nullptr);
      }
      pollfd ready{xcb_get_file_descriptor(c_), POLLIN, 0};
      poll(&ready, 1, static_cast<int>(left));
    }
  }

  xcb_connection_t* c_;
  xcb_window_t window_ = XCB_NONE;
  xcb_atom_t clipboard_ = XCB_NONE;
  xcb_atom_t targets_ = XCB_NONE;
  xcb_atom_t utf8String_ = XCB_NONE;
  xcb_atom_t incr_ = XCB_NONE;
  xcb_atom_t plainTextUtf8_ = XCB_NONE;
  xcb_atom_t property_ = XCB_NONE;
  xcb_atom_t timeProperty_ = XCB_NONE;
  xcb_timestamp_t time_ = XCB_CURRENT_TIME;
  unsigned abandoned_ = 0;
  bool silent_ = false;
};

}  // namespace

std::optional<QByteArray> ReadX11Text(QClipboard::Mode mode) {
  if (QGuiApplication::platformName() != u"xcb") return std::nullopt;
  // The program's own text Qt hands over as it is, without the X server.
  const bool own = mode == QClipboard::Selection ? QGuiApplication::clipboard()->ownsSelection()
                                                 : QGuiApplication::clipboard()->ownsClipboard();
  if (own) return std::nullopt;
  static Connection connection(qgetenv("DISPLAY"));
  if (!connection.Works()) return std::nullopt;
  return connection.ReadText(mode);
}

}  // namespace quelvaro::window
