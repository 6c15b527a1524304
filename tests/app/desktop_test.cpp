#include "desktop.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>

namespace velkaro::app {
namespace {

TEST(QtDesktop, FilterListsBecomeQtNameFilters) {
  const std::pair<QString, QStringList> cases[] = {
      {QStringLiteral("Excellon (.drl)|*.drl|"), {QStringLiteral("Excellon (.drl) (*.drl)")}},
      {QStringLiteral("hpgl (.plt)|*.plt|"), {QStringLiteral("hpgl (.plt) (*.plt)")}},
      {QStringLiteral("AutoCad 2000 (.dxf)|*.dxf|"),
       {QStringLiteral("AutoCad 2000 (.dxf) (*.dxf)")}},
      {QStringLiteral("Mach3 CNC (.tap)|*.tap|All Files (*.*)|*.*|"),
       {QStringLiteral("Mach3 CNC (.tap) (*.tap)"), QStringLiteral("All Files (*)")}},
      {QStringLiteral("AutoCad (.dxf)|*.dxf|All Files (*.*)|*.*|"),
       {QStringLiteral("AutoCad (.dxf) (*.dxf)"), QStringLiteral("All Files (*)")}},
      {QStringLiteral("Drawings|*.dxf;*.plt"), {QStringLiteral("Drawings (*.dxf *.plt)")}},
      {QString(), {}},
  };
  for (const auto& [filter, expected] : cases)
    EXPECT_EQ(QtNameFilters(filter), expected) << filter.toStdString();
}

TEST(QtDesktop, ErrorBoxHasStopIconCaptionTextAndOk) {
  const auto box =
      MakeErrorBox(nullptr, QStringLiteral("Конвертер Morvanta"), QStringLiteral("<b>x</b>."));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Конвертер Morvanta"));
  EXPECT_EQ(box->text(), QStringLiteral("<b>x</b>."));
  EXPECT_EQ(box->textFormat(), Qt::PlainText);  // messages quote source text verbatim
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

TEST(QtDesktop, ConfirmBoxOffersYesByDefaultAndEscapeAnswersNo) {
  const auto box = MakeConfirmBox(nullptr, QStringLiteral("Confirm"),
                                  QStringLiteral("Вы действительно хотите выйти?"));
  EXPECT_EQ(box->icon(), QMessageBox::Question);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm"));
  EXPECT_EQ(box->text(), QStringLiteral("Вы действительно хотите выйти?"));
  const auto buttons = box->buttons();
  ASSERT_EQ(buttons.size(), 2);
  ASSERT_NE(box->defaultButton(), nullptr);
  EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("&Yes"));
  ASSERT_NE(box->escapeButton(), nullptr);
  EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("&No"));
}

// The guide's viewer renders the Markdown it is given.
TEST(GuideViewer, ShowsTheMarkdownAsRichText) {
  QWidget owner;
  QWidget* viewer = MakeGuideViewer(&owner, QStringLiteral("Справка"),
                                    QStringLiteral("# Guide\n\n**Bold** and `code`.\n"));
  EXPECT_TRUE(viewer->isWindow());
  EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Справка"));
  auto* text = viewer->findChild<QTextBrowser*>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->toPlainText(), QStringLiteral("Guide\nBold and code."));
  EXPECT_TRUE(text->openExternalLinks());
}

}  // namespace
}  // namespace velkaro::app
