#include "Unit1.h"

#include <QFont>
#include <QPoint>
#include <QPushButton>
#include <QStringList>
#include <string>
#include <string_view>
#include <utility>

#include "Application.h"
#include "Interleave.h"
#include "Lines.h"
#include "Memo.h"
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

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  SubstituteDesignFont();
  Ui::TFORM1 design;
  design.setupUi(this);
  // uic sizes a top-level widget but does not place it; the design keeps the
  // place, the top left corner of the frame, in a property of its own.
  move(property("designedPosition").toPoint());

  Label1 = design.Label1;
  Memo1 = design.Memo1;
  Label2 = design.Label2;
  Memo2 = design.Memo2;
  Button1 = design.Button1;
  Button2 = design.Button2;
  Button3 = design.Button3;
  Memo3 = design.Memo3;
  Button4 = design.Button4;

  Connect(Button1, &TForm1::Button1Click);
  Connect(Button2, &TForm1::Button2Click);
  Connect(Button3, &TForm1::Button3Click);
  Connect(Button4, &TForm1::Button4Click);
}

// A command that fails, in practice because memory ran out, is reported here,
// before the exception could unwind through Qt's own code, which is not built
// to pass exceptions on. TApplication::notify catches what escapes elsewhere.
void TForm1::Connect(QPushButton* button, void (TForm1::*handler)(QObject*)) {
  connect(button, &QPushButton::clicked, this, [this, button, handler] {
    try {
      (this->*handler)(button);
    } catch (...) {
      TApplication::HandleException();
    }
  });
}

void TForm1::Button1Click(QObject* /*Sender*/) {
  Memo1->clear();
  Memo1->paste();
}

void TForm1::Button2Click(QObject* /*Sender*/) {
  Memo2->clear();
  Memo2->paste();
  const std::u16string text = Memo2->Text();
  const quelvaro::TextView<char16_t> trimmed = quelvaro::TrimText<char16_t>(text);
  if (trimmed.size() != text.size()) Memo2->SetText(trimmed);
}

void TForm1::Button4Click(QObject* /*Sender*/) {
  Memo3->selectAll();
  Memo3->copy();
}

// The result goes into the box a megabyte at a time, as it is made, rather
// than entry by entry: the text is the same, the box takes it in a fraction of
// a second, and no second whole copy of it is held on the way.
void TForm1::Button3Click(QObject* /*Sender*/) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  Memo3->clear();
  const std::string_view source = Memo1->HeldUtf8();
  std::string insert = Memo2->Utf8Text();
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
}
