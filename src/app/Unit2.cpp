#include "Unit2.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "desktop.h"
#include "etg.h"

namespace velkaro::app {
namespace {

QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->move(left, top);
  label->adjustSize();
  return label;
}

}  // namespace

TForm2::TForm2(Desktop& desktop, QWidget* parent) : QDialog(parent), desktop_(desktop) {
  setFont(WindowFont());
  setWindowTitle(QStringLiteral("О Программе"));
  // Fixed size, no minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(235, 159);
  setModal(false);

  lbl1 = MakeLabel(this, QStringLiteral("Autor: Velkaro developers"), 64, 16);
  lbl2 = MakeLabel(this, QStringLiteral("email:  velkaro@example.org"), 48, 32);
  lbl3 = new QLabel(QStringLiteral("web: ") + kWebAddress, this);
  QFont link_font = font();
  link_font.setUnderline(true);
  lbl3->setFont(link_font);
  lbl3->move(56, 48);
  lbl3->adjustSize();
  lbl3->setCursor(Qt::PointingHandCursor);
  lbl3->installEventFilter(this);
  lbl4 = MakeLabel(this, QStringLiteral("Программы для станков с ЧПУ:"), 56, 80);
  lbl5 = MakeLabel(this, QStringLiteral("сверление, гравировка, фрезеровка"), 40, 96);

  btn_close = new QPushButton(QStringLiteral("ОК"), this);
  btn_close->setGeometry(80, 120, 75, 25);
  connect(btn_close, &QPushButton::clicked, this, &TForm2::btn_closeClick);

  move(251, 706);
  FormCreate();
}

void TForm2::FormCreate() {
  SetLinkColour(kLinkColour);
}

void TForm2::btn_closeClick() {
  hide();
}

void TForm2::lbl3MouseDown() {
  SetLinkColour(kLinkPressedColour);
}

void TForm2::lbl3MouseUp() {
  SetLinkColour(kLinkVisitedColour);
}

void TForm2::lbl3Click() {
  desktop_.OpenUrl(this, QUrl(kWebAddress));
}

void TForm2::SetLinkColour(const QColor& colour) {
  QPalette palette = lbl3->palette();
  palette.setColor(QPalette::WindowText, colour);
  lbl3->setPalette(palette);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbl3) {
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      lbl3_pressed_ = mouse->button() == Qt::LeftButton;
      lbl3MouseDown();
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // A click is a left press and release over the link; it opens the address before the
      // colour turns.
      if (mouse->button() == Qt::LeftButton && lbl3_pressed_ &&
          lbl3->rect().contains(mouse->position().toPoint()))
        lbl3Click();
      lbl3_pressed_ = false;
      lbl3MouseUp();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace velkaro::app
