// Renders the main window after one typical use (rows pasted, heading pasted,
// Process pressed) into a PNG, for the README.
// Usage: window_screenshot OUTPUT.png   (with QT_QPA_PLATFORM=offscreen)
#include <QClipboard>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "Application.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
  TApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: window_screenshot OUTPUT.png\n", stderr);
    return 2;
  }
  TForm1 form;
  Form1 = &form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;

  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(
      QStringLiteral("张伟\t销售部\t8500\t1200\t9700\r\n"
                     "李娜\t财务部\t7800\t800\t8600\r\n"
                     "王芳\t技术部\t12000\t2000\t14000\r\n"
                     "刘洋\t行政部\t6500\t500\t7000\r\n"));
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  clipboard->setText(QStringLiteral("姓名\t部门\t基本工资\t奖金\t实发\r\n"));
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  QTest::mouseClick(form.Button3, Qt::LeftButton);
  QTest::qWait(50);

  if (!form.grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "window_screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
