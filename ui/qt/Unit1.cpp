#include "Unit1.h"

#include <xcb/xcb.h>

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Application.h"
#include "Interleave.h"
#include "Lines.h"
#include "Memo.h"
#include "ReaderNotice.h"
#include "WindowAccessible.h"
#include "ui_TForm1.h"

TForm1* Form1 = nullptr;

namespace {

// The design's face is 宋体 (SimSun). Where it is missing, as on every Linux
// machine, another Song or Ming style Chinese serif stands in for it, so the
// captions show as characters.
void SubstituteDesignFont() {
  QFont::insertSubstitutions(QStringLiteral("宋体"),
                             {QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                              QStringLiteral("Noto Serif CJK SC")});
}

// Opens the window with the top left corner of its frame at the given screen
// pixels, whatever the screen's density. Qt places a window in its own
// device-independent pixels, which it multiplies by the scale factor
// (QT_SCALE_FACTOR, or Xft.dpi other than 96): at 144 dpi the design's
// 283,143 would become 425,215. Only the font and the controls are meant to
// scale, so the window goes as near as Qt's own pixels come, and on X11 its
// native window then goes to the exact place before it is mapped. Qt learns
// the place from the X server, as it does when a window manager moves it.
// On Wayland the compositor chooses the place; Qt keeps the wish to itself,
// without a word (the Wayland test checks that the program says nothing).
void PlaceAt(QWidget& window, QPoint screenPixels) {
  const qreal scale = window.screen()->devicePixelRatio();
  window.move(screenPixels / scale);
  if (scale == 1.0) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return;
  const auto nativeWindow = static_cast<xcb_window_t>(window.winId());
  const std::uint32_t position[] = {static_cast<std::uint32_t>(screenPixels.x()),
                                    static_cast<std::uint32_t>(screenPixels.y())};
  xcb_configure_window(x11->connection(), nativeWindow, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                       position);
  xcb_flush(x11->connection());
}

// The design's place and size, in screen pixels, where they fit on the
// screen's work area; otherwise the window is shrunk to the work area where
// it is larger, and moved onto it, so that none of it is out of reach.
QPoint KeepOnWorkArea(QWidget& window, QPoint screenPixels) {
  const qreal scale = window.screen()->devicePixelRatio();
  const QRect area = window.screen()->availableGeometry();
  const QSize size = window.size().boundedTo(area.size());
  if (size != window.size()) window.resize(size);
  const QRect areaPixels(area.topLeft() * scale, area.size() * scale);
  const QSize sizePixels = size * scale;
  const int x = std::max(
      areaPixels.left(),
      std::min(screenPixels.x(), areaPixels.left() + areaPixels.width() - sizePixels.width()));
  const int y = std::max(
      areaPixels.top(),
      std::min(screenPixels.y(), areaPixels.top() + areaPixels.height() - sizePixels.height()));
  return {x, y};
}

// Enter and the keypad's Enter press the focused button, as Space does and as
// people who work on Windows expect. Only a button listens: Enter typed in a
// box stays a line break there, and no button is the default for it.
class EnterPressesButton : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    // Held down, the key presses the button once, as Space does.
    if (!key->isAutoRepeat()) static_cast<QPushButton*>(watched)->click();
    return true;
  }
};

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  UseWindowAccessible();
  SubstituteDesignFont();
  Ui::TFORM1 design;
  design.setupUi(this);
  // uic sizes a top-level widget but does not place it; the design keeps the
  // place, the top left corner of the frame, in a property of its own.
  PlaceAt(*this, KeepOnWorkArea(*this, property("designedPosition").toPoint()));

  Label1 = design.Label1;
  Memo1 = design.Memo1;
  Label2 = design.Label2;
  Memo2 = design.Memo2;
  Button1 = design.Button1;
  Button2 = design.Button2;
  Button3 = design.Button3;
  Memo3 = design.Memo3;
  Button4 = design.Button4;

  auto* enterPresses = new EnterPressesButton(this);
  for (QPushButton* button : {Button1, Button2, Button3, Button4})
    button->installEventFilter(enterPresses);

  Connect(Button1, &TForm1::Button1Click, Memo1);
  Connect(Button2, &TForm1::Button2Click, Memo2);
  Connect(Button3, &TForm1::Button3Click, Memo3);
  Connect(Button4, &TForm1::Button4Click, Memo3);
}

// A command that fails, in practice because memory ran out, is reported here,
// before the exception could unwind through Qt's own code, which is not built
// to pass exceptions on; the error box names the command by its button's
// caption. TApplication::notify catches what escapes elsewhere. The click goes
// to the box the command works on (Copy selects the whole result), so that a
// screen reader learns from Qt that the button controls that box.
void TForm1::Connect(QPushButton* button, void (TForm1::*handler)(QObject*), QObject* box) {
  connect(button, &QPushButton::clicked, box, [this, button, handler] {
    try {
      (this->*handler)(button);
    } catch (...) {
      TApplication::HandleException(button->text());
    }
  });
}

void TForm1::Button1Click(QObject* /*Sender*/) {
  const std::optional<QByteArray> text = Memo1->ClipboardText();
  const TMemo::CommandStep step(*Memo1, text && TMemo::HoldsLongLine(*text));
  Memo1->clear();
  if (text) Memo1->PasteText(*text);
  Memo1->ShowStart();
}

void TForm1::Button2Click(QObject* /*Sender*/) {
  const std::optional<QByteArray> pasted = Memo2->ClipboardText();
  const TMemo::CommandStep step(*Memo2, pasted && TMemo::HoldsLongLine(*pasted));
  Memo2->clear();
  if (pasted) Memo2->PasteText(*pasted);
  const std::u16string text = Memo2->Text();
  const quelvaro::TextView<char16_t> trimmed = quelvaro::TrimText<char16_t>(text);
  if (trimmed.size() != text.size()) Memo2->SetText(trimmed);
  Memo2->ShowStart();
}

void TForm1::Button4Click(QObject* /*Sender*/) {
  Memo3->SelectAllFromTheStart();
  Memo3->CopySelection();
}

// The result goes into the box a megabyte at a time, as it is made, rather
// than entry by entry: the text is the same, the box takes it in a fraction of
// a second, and no second whole copy of it is held on the way.
void TForm1::Button3Click(QObject* /*Sender*/) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const std::string_view source = Memo1->HeldUtf8();
  std::string insert = Memo2->Utf8Text();
  // Every line of the result is a line of the source or of the heading.
  const TMemo::CommandStep step(*Memo3,
                                TMemo::HoldsLongLine(source) || TMemo::HoldsLongLine(insert));
  Memo3->clear();
  const quelvaro::LineCount count = quelvaro::CountLines<char>(source);
  Memo3->Reserve(count.lines * (insert.size() + 4) + count.chars);
  quelvaro::InterleaveStream<char> stream(std::move(insert));
  std::string made;
  for (std::size_t at = 0; at < source.size(); at += kPiece) {
    const bool more = stream.Feed(source.substr(at, kPiece), made);
    if (made.size() >= kPiece || !more) {
      Memo3->AppendUtf8(made);
      made.clear();
    }
    if (!more) break;
  }
  stream.Finish(made);
  Memo3->AppendUtf8(made);
  Memo3->ShowStart();
  TellReader(*this, [this] {
    return QStringLiteral("处理完成，%1 行")
        .arg(quelvaro::CountLines<char>(Memo3->HeldUtf8()).lines);
  });
}
