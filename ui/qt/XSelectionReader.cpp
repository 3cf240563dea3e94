#include "XSelectionReader.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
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
    const char* const names[] = {"CLIPBOARD", "TARGETS", "UTF8_STRING", "INCR",
                                 "QUELVARO_SELECTION"};
    xcb_atom_t* const atoms[] = {&clipboard_, &targets_, &utf8String_, &incr_, &property_};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i)
      cookies[i] =
          xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    for (std::size_t i = 0; i < std::size(names); ++i) {
      const auto reply = Own(xcb_intern_atom_reply(c_, cookies[i], nullptr));
      *atoms[i] = reply ? reply->atom : XCB_NONE;
    }
  }
  ~Connection() { xcb_disconnect(c_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Works() const { return xcb_connection_has_error(c_) == 0 && property_ != XCB_NONE; }

  std::optional<QByteArray> ReadUtf8String(QClipboard::Mode mode) {
    const xcb_atom_t selection =
        mode == QClipboard::Selection ? xcb_atom_t{XCB_ATOM_PRIMARY} : clipboard_;
    silent_ = false;
    const std::optional<QByteArray> targets = Convert(selection, targets_);
    if (targets && Offers(*targets, utf8String_))
      if (std::optional<QByteArray> text = Convert(selection, utf8String_)) return text;
    // An owner that stopped answering has no text to give, and Qt would wait
    // for it as long again.
    if (silent_) return QByteArray();
    return std::nullopt;
  }

 private:
  static bool Offers(const QByteArray& targets, xcb_atom_t target) {
    const auto count = static_cast<std::size_t>(targets.size()) / sizeof(xcb_atom_t);
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targets.constData());
    return std::find(atoms, atoms + count, target) != atoms + count;
  }

  // Asks the selection's owner for the target and reads what it sends,
  // piece by piece when it sends a large text incrementally.
  std::optional<QByteArray> Convert(xcb_atom_t selection, xcb_atom_t target) {
    xcb_delete_property(c_, window_, property_);
    xcb_convert_selection(c_, window_, selection, target, property_, XCB_CURRENT_TIME);
    xcb_flush(c_);
    const Owned<xcb_generic_event_t> notified = Wait([&](const xcb_generic_event_t& event) {
      const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
      return (event.response_type & 0x7f) == XCB_SELECTION_NOTIFY && notify.requestor == window_ &&
             notify.selection == selection && notify.target == target;
    });
    if (!notified ||
        reinterpret_cast<const xcb_selection_notify_event_t*>(notified.get())->property == XCB_NONE)
      return std::nullopt;
    xcb_atom_t type = XCB_NONE;
    QByteArray value;
    if (!TakeProperty(value, &type)) return std::nullopt;
    if (type != incr_) return value;
    return TakeIncrementally(value);
  }

  // The pieces, each put in the property anew once the last was taken, up
  // to the empty one that ends them; the owner may tell the whole size first.
  std::optional<QByteArray> TakeIncrementally(const QByteArray& sizeHint) {
    QByteArray text;
    if (sizeHint.size() >= 4) {
      std::uint32_t size = 0;
      std::memcpy(&size, sizeHint.constData(), sizeof size);
      text.reserve(static_cast<qsizetype>(size));
    }
    for (;;) {
      const Owned<xcb_generic_event_t> changed = Wait([&](const xcb_generic_event_t& event) {
        const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        return (event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY && property.window == window_ &&
               property.atom == property_ && property.state == XCB_PROPERTY_NEW_VALUE;
      });
      const qsizetype before = text.size();
      if (!changed || !TakeProperty(text, nullptr)) return std::nullopt;
      if (text.size() == before) return text;
    }
  }

  // Adds the property's whole value to the bytes, and deletes the property.
  bool TakeProperty(QByteArray& bytes, xcb_atom_t* type) {
    const auto reply = Own(xcb_get_property_reply(
        c_,
        xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
        nullptr));
    if (!reply) return false;
    if (type != nullptr) *type = reply->type;
    const int length = xcb_get_property_value_length(reply.get());
    // Room made ahead moves the bytes taken so far at most by remapping
    // them, where appending would copy them to a larger place again and again.
    if (bytes.capacity() - bytes.size() < length)
      bytes.reserve(std::max(2 * bytes.capacity(), bytes.size() + length));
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
  xcb_atom_t property_ = XCB_NONE;
  bool silent_ = false;
};

}  // namespace

std::optional<QByteArray> ReadX11Utf8String(QClipboard::Mode mode) {
  if (QGuiApplication::platformName() != u"xcb") return std::nullopt;
  // The program's own text Qt hands over as it is, without the X server.
  const bool own = mode == QClipboard::Selection ? QGuiApplication::clipboard()->ownsSelection()
                                                 : QGuiApplication::clipboard()->ownsClipboard();
  if (own) return std::nullopt;
  static Connection connection(qgetenv("DISPLAY"));
  if (!connection.Works()) return std::nullopt;
  return connection.ReadUtf8String(mode);
}

}  // namespace quelvaro::window
