#include "MemoFocusFrame.h"

#include <QEvent>
#include <QFocusFrame>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include "Memo.h"

namespace {

// Qt's focus frame follows the box around, stays out of the way of the mouse
// and of screen readers, and is masked to the ring outside the box.
class BoxFocusFrame : public QFocusFrame {
 public:
  explicit BoxFocusFrame(TMemo& box) : QFocusFrame(&box) {
    setWidget(&box);
    setVisible(box.hasFocus());
  }

 protected:
  // Qt's focus frame shows whenever its box shows; this one only while the
  // box has the focus.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool handled = QFocusFrame::eventFilter(watched, event);
    if (watched == widget()) {
      const bool focused = widget()->hasFocus();
      if (isVisible() != focused) setVisible(focused);
    }
    return handled;
  }

  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(widget());
    option.rect = rect();
    option.state |= QStyle::State_HasFocus | QStyle::State_Sunken;
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, widget());
    option.midLineWidth = 0;
    style()->drawPrimitive(QStyle::PE_FrameLineEdit, &option, &painter, widget());
  }
};

}  // namespace

void ShowFocusFrame(TMemo& box) { new BoxFocusFrame(box); }
