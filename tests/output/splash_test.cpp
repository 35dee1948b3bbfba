// The splash that closes itself, the about box that stays, its translator line and links, and
// the full-screen picture view's keys.

#include "output/slideshow.h"
#include "output/splash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Made once and never destroyed, so that nothing outlives it at exit.
void App() {
  static int argc = 1;
  static char name[] = "splash_test";
  static char *argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

TEST(SplashTest, TheSplashClosesItselfAndTheAboutBoxStays) {
  App();
  QElapsedTimer clock;
  clock.start();
  ShowSplash(TfrmSplash::SplashHeight, TSplashInfo{});
  EXPECT_GE(clock.elapsed(), 1250);
  EXPECT_LT(clock.elapsed(), 3000);

  TfrmSplash about(TfrmSplash::AboutHeight, TSplashInfo{});
  bool stillUp = false;
  QTimer::singleShot(1500, &about, [&] {
    stillUp = about.isVisible();
    about.done(1);
  });
  EXPECT_EQ(about.exec(), 1);
  EXPECT_TRUE(stillUp);
  EXPECT_EQ(about.findChild<QLabel *>(QStringLiteral("sLabelFX1"))->text(), QStringLiteral("2.0"));
}

TEST(SplashTest, TranslatorLineAndLinks) {
  App();
  for (const char *line : {"Translated by:", "Przetłumaczył: A. Nowak"}) {
    TSplashInfo info;
    info.TranslatedBy = QString::fromUtf8(line);
    TfrmSplash about(TfrmSplash::AboutHeight, info);
    about.show();
    EXPECT_EQ(about.findChild<QLabel *>(QStringLiteral("stranslated1"))->isVisible(), info.TranslatedBy != u"Translated by:");
    about.close();
  }
  TSplashInfo info;
  info.UpdateUrl = QStringLiteral("https://example.org/download");
  info.SkinName = QStringLiteral("Top & Blue");
  info.LanguageID = 1045;
  EXPECT_EQ(TfrmSplash::DownloadUrl(info), QStringLiteral("https://example.org/download?v=2.0&th=Top%20%26%20Blue&l=1045"));
  const struct {
    const char *Url;
    bool Kept;
  } urls[] = {{"http://example.org/t", true}, {"https://example.org", true}, {"file:///etc/passwd", false},
              {"javascript:alert(1)", false}, {"", false}};
  for (const auto &u : urls)
    EXPECT_EQ(TfrmSplash::SafeUrl(QString::fromLatin1(u.Url)).isEmpty(), !u.Kept) << u.Url;
  info.UpdateUrl = QStringLiteral("ftp://example.org");
  EXPECT_TRUE(TfrmSplash::DownloadUrl(info).isEmpty());
}

TEST(SlideShowTest, AKeyReleaseHidesItUnlessCtrlAndAltAreHeldOrItIsAShiftKey) {
  App();
  TfrmSlideShow show;
  QImage picture(40, 30, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  show.ShowPicture(picture);
  ASSERT_TRUE(show.isVisible());
  QKeyEvent ctrlAlt(QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  QApplication::sendEvent(&show, &ctrlAlt);
  EXPECT_TRUE(show.isVisible());
  // Letting go of Ctrl and then Alt, in either order, keeps it.
  QKeyEvent letGoCtrl(QEvent::KeyRelease, Qt::Key_Control, Qt::AltModifier);
  QApplication::sendEvent(&show, &letGoCtrl);
  QKeyEvent letGoAlt(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  QApplication::sendEvent(&show, &letGoAlt);
  EXPECT_TRUE(show.isVisible());
  QKeyEvent ctrlOnly(QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier);
  QApplication::sendEvent(&show, &ctrlOnly);
  EXPECT_FALSE(show.isVisible());
  EXPECT_TRUE(show.Picture().isNull());
  show.ShowPicture(picture);
  QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&show, &escape);
  EXPECT_FALSE(show.isVisible());
}

} // namespace
