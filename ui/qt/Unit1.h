// The main window: the source box and the insert box side by side at the top,
// each with its label above and its Paste button below, and the result box
// under them with the Process and Copy buttons to its left.
#pragma once

#include <QObject>
#include <QWidget>

class QLabel;
class QPushButton;
class TMemo;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The controls, built from the design TFORM1. Memo1 holds the source rows,
  // Memo2 the heading that goes before each of them, Memo3 the result.
  QLabel* Label1;
  TMemo* Memo1;
  QLabel* Label2;
  TMemo* Memo2;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  TMemo* Memo3;
  QPushButton* Button4;

 public slots:
  // Paste into the source box: the clipboard's text, as it is.
  void Button1Click(QObject* Sender);
  // Paste into the insert box: the clipboard's text without the blanks and
  // control characters at its ends.
  void Button2Click(QObject* Sender);
  // Copy: the whole result to the clipboard, left selected.
  void Button4Click(QObject* Sender);
  // Process: the heading, then a source row, for every source row.
  void Button3Click(QObject* Sender);

 public:
  explicit TForm1(QWidget* parent = nullptr);

 private:
  void Connect(QPushButton* button, void (TForm1::*handler)(QObject*), QObject* box);
};

// The program's one main window.
extern TForm1* Form1;
