#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "Unit2.h"
#include "etg.h"
#include "scripted_desktop.h"

namespace velkaro::app {
namespace {

class About : public ::testing::Test {
 protected:
  About() : form(desktop), about(desktop, &form) {
    form.SetAboutWindow(&about);
    form.show();
  }

  QColor LinkColour() const { return about.lbl3->palette().color(QPalette::WindowText); }

  testing::ScriptedDesktop desktop;
  TForm1 form;
  TForm2 about;
};

TEST_F(About, ShowsWithoutBlockingTheMainWindow) {
  EXPECT_FALSE(about.isVisible());
  form.N7->trigger();
  EXPECT_TRUE(about.isVisible());
  EXPECT_FALSE(about.isModal());
  EXPECT_EQ(about.windowTitle(), QStringLiteral("О Программе"));
  EXPECT_EQ(about.size(), QSize(235, 159));
  EXPECT_EQ(about.minimumSize(), about.maximumSize());
  EXPECT_TRUE(about.lbl1->text().startsWith(QStringLiteral("Autor: ")));
  EXPECT_TRUE(about.lbl2->text().startsWith(QStringLiteral("email:  ")));
  EXPECT_EQ(about.lbl3->text(), QStringLiteral("web: ") + kWebAddress);
  const std::pair<QWidget*, QPoint> places[] = {
      {about.lbl1, {64, 16}}, {about.lbl2, {48, 32}}, {about.lbl3, {56, 48}},
      {about.lbl4, {56, 80}}, {about.lbl5, {40, 96}}, {about.btn_close, {80, 120}},
  };
  for (const auto& [widget, place] : places) {
    EXPECT_EQ(widget->pos(), place);
    EXPECT_LE(widget->geometry().right(), 234);  // whole inside the window
  }
  EXPECT_EQ(about.btn_close->text(), QStringLiteral("ОК"));
  EXPECT_EQ(about.btn_close->size(), QSize(75, 25));

  // The main window still takes commands.
  EXPECT_TRUE(form.isEnabled());
  desktop.file_answers = {std::nullopt};
  form.HPGL1->trigger();
  EXPECT_EQ(form.SourceKind, SourceKind::Hpgl);

  // ОК hides it; showing it again brings the same window back.
  about.btn_close->click();
  EXPECT_FALSE(about.isVisible());
  form.N7->trigger();
  form.N7->trigger();
  EXPECT_TRUE(about.isVisible());
}

TEST_F(About, LinkTurnsRedWhilePressedThenStaysPurple) {
  form.N7->trigger();
  EXPECT_EQ(LinkColour(), QColor(0, 0, 255));

  QTest::mousePress(about.lbl3, Qt::LeftButton);
  EXPECT_EQ(LinkColour(), QColor(255, 0, 0));
  EXPECT_TRUE(desktop.opened_urls.empty());
  QTest::mouseRelease(about.lbl3, Qt::LeftButton);
  EXPECT_EQ(LinkColour(), QColor(128, 0, 128));
  ASSERT_EQ(desktop.opened_urls.size(), 1u);
  EXPECT_EQ(desktop.opened_urls[0], QUrl(kWebAddress));

  // A visited link stays purple when the window is closed and shown again.
  about.btn_close->click();
  form.N7->trigger();
  EXPECT_EQ(LinkColour(), QColor(128, 0, 128));
}

TEST_F(About, OnlyALeftClickOnTheLinkOpensTheAddress) {
  form.N7->trigger();
  const struct {
    const char* name;
    Qt::MouseButton button;
    QPoint release_at;  // relative to the link
  } cases[] = {
      {"right button", Qt::RightButton, {2, 2}},
      {"released beside the link", Qt::LeftButton, {-5, -5}},
  };
  for (const auto& c : cases) {
    QTest::mousePress(about.lbl3, c.button, {}, {2, 2});
    EXPECT_EQ(LinkColour(), QColor(255, 0, 0)) << c.name;
    QTest::mouseRelease(about.lbl3, c.button, {}, c.release_at);
    EXPECT_EQ(LinkColour(), QColor(128, 0, 128)) << c.name;
  }
  EXPECT_TRUE(desktop.opened_urls.empty());
}

}  // namespace
}  // namespace velkaro::app
