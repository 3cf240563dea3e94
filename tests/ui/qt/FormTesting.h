// What the tests of the main window share: the window opened afresh for every
// test function, the application's real clipboard as UTF-16 text, text
// comparisons that show every code unit, and a watcher of error boxes.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <string_view>

#include "Unit1.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUELVARO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELVARO_ASAN 1
#endif
#endif

inline QString ToQString(std::u16string_view text) {
  return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

inline std::u16string ToU16(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

inline void SetClipboardText(std::u16string_view text) {
  QGuiApplication::clipboard()->setText(ToQString(text));
}

inline std::u16string ClipboardText() { return ToU16(QGuiApplication::clipboard()->text()); }

// How a failed COMPARE_TEXT shows a text; each test file says how much of a
// long text is worth showing.
QString Shown(std::u16string_view text);

#define COMPARE_TEXT(actual, expected)                                    \
  do {                                                                    \
    const std::u16string actual_ = (actual);                              \
    const std::u16string expected_ = (expected);                          \
    if (actual_ != expected_)                                             \
      QFAIL(qPrintable(QStringLiteral("\n  actual:   %1\n  expected: %2") \
                           .arg(Shown(actual_), Shown(expected_))));      \
  } while (false)

// Answers the next error box that opens, within a few seconds, by closing it,
// and keeps what it showed.
class ErrorBoxWatcher : public QObject {
 public:
  ErrorBoxWatcher() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (++ticks_ > 500) timer_.stop();
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      timer_.stop();
      seen_ = true;
      text_ = box->text();
      icon_ = box->icon();
      title_ = box->windowTitle();
      for (const QAbstractButton* button : box->buttons()) buttons_ << button->text();
      box->reject();
    });
    timer_.start();
  }
  bool Seen() const { return seen_; }
  QString Text() const { return text_; }
  QMessageBox::Icon Icon() const { return icon_; }
  QString Title() const { return title_; }
  QStringList Buttons() const { return buttons_; }

 private:
  QTimer timer_;
  int ticks_ = 0;
  bool seen_ = false;
  QString text_;
  QMessageBox::Icon icon_ = QMessageBox::NoIcon;
  QString title_;
  QStringList buttons_;
};

// The main window, opened before every test function and closed after it:
// the test's init() and cleanup() slots call OpenForm() and CloseForm().
class FormFixture {
 protected:
  TForm1& Form() { return *form_; }
  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  void OpenForm() {
    QGuiApplication::clipboard()->clear();
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void CloseForm() {
    Form1 = nullptr;
    form_.reset();
  }

 private:
  std::unique_ptr<TForm1> form_;
};
