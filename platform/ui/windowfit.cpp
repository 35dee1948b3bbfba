#include "platform/ui/windowfit.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// A spacer of no height at the end of a window's box layout, as wide as the window's title bar
// needs to be, less the layout's margins.
class TTitleRoom : public QObject {
public:
  TTitleRoom(QWidget &Window, QBoxLayout &Layout) : QObject(&Window), FWindow(Window), FLayout(Layout) {
    FRoom = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    FLayout.addSpacerItem(FRoom);
    Window.installEventFilter(this);
    Fit();
  }

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override {
    if (Watched == &FWindow && (Event->type() == QEvent::WindowTitleChange || Event->type() == QEvent::FontChange))
      Fit();
    return false;
  }

private:
  void Fit() {
    const QMargins margins = FLayout.contentsMargins();
    const int width = std::max(0, TitleBarWidth(FWindow) - margins.left() - margins.right());
    if (width == FRoom->sizeHint().width()) return;
    FRoom->changeSize(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    FLayout.invalidate();
    // At once, so that a window whose title changes as it shows is shown at its new width.
    FLayout.activate();
  }

  QWidget &FWindow;
  QBoxLayout &FLayout;
  QSpacerItem *FRoom; // owned by the layout
};

} // namespace

QSize WithinOwner(QSize Wanted, const QWidget *Owner) {
  const QWidget *window = Owner ? Owner->window() : nullptr;
  if (!window || !window->isVisible()) return Wanted;
  return Wanted.boundedTo(window->size() - (window->frameGeometry().size() - window->size()));
}

int TitleBarWidth(const QWidget &Window) {
  // The program gives Qt no display name, so the window system shows the title as it stands.
  const QString title = Window.windowTitle();
  QFont font = Window.font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  // The icon and three buttons, each about a line high with room around it, and the margins.
  const int furniture = 4 * (metrics.height() + 6) + 2 * metrics.height();
  const int wanted = metrics.horizontalAdvance(title) + furniture;
  const QScreen *screen = Window.screen() ? Window.screen() : QGuiApplication::primaryScreen();
  return screen ? std::min(wanted, screen->availableGeometry().width()) : wanted;
}

void KeepTitleWhole(QWidget &Window) {
  if (auto *layout = qobject_cast<QBoxLayout *>(Window.layout())) new TTitleRoom(Window, *layout);
}
