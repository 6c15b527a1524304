// The About window: who made the program, and a link to its web site.
#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QPushButton;

namespace velkaro::app {
class Desktop;

// The link's colours: blue until it is first pressed, red while pressed, then purple for the
// rest of the run, as a visited link.
inline const QColor kLinkColour{0x00, 0x00, 0xFF};
inline const QColor kLinkPressedColour{0xFF, 0x00, 0x00};
inline const QColor kLinkVisitedColour{0x80, 0x00, 0x80};

// The web address that the link shows and opens.
inline const QString kWebAddress = QStringLiteral("https://velkaro.example.org");

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  TForm2(Desktop& desktop, QWidget* parent = nullptr);

  QLabel* lbl1;  // author
  QLabel* lbl2;  // e-mail
  QLabel* lbl3;  // web link
  QLabel* lbl4;
  QLabel* lbl5;
  QPushButton* btn_close;

 public slots:
  void btn_closeClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void lbl3MouseDown();
  void lbl3MouseUp();
  void lbl3Click();
  void SetLinkColour(const QColor& colour);

  Desktop& desktop_;
  bool lbl3_pressed_ = false;  // a left press on the link that a release over it makes a click
};

}  // namespace velkaro::app
