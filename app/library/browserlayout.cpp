/*
 * Turns a layout state and window width into panel sizes, then applies them as fixed sizes or
 * releases them.
 */
#include "app/library/browserlayout.h"

#include <QWidget>

#include <algorithm>

TBrowserPanelSize BrowserPanelSize(int LayoutState, int FormWidth) {
  TBrowserPanelSize s;
  switch (LayoutState) {
  case 48: s.Height = 28; break;
  // A window 1000 wide gives 984 here and a view of 824 below; max keeps tiny windows at 1.
  case 81: s.Width = std::max(1, FormWidth - 16); break;
  case 82: s.Width = 430; break;
  default: s.Height = 182; break;
  }
  if (s.Width > 0) s.ViewWidth = std::max(1, s.Width - 160);
  return s;
}

void ApplyBrowserPanelSize(QWidget &Panel3, QWidget *View, const TBrowserPanelSize &Size) {
  if (Size.Height > 0) Panel3.setFixedHeight(Size.Height);
  else {
    // Lifts the limits an earlier setFixedHeight left, so the layout can size the panel again.
    Panel3.setMinimumHeight(0);
    Panel3.setMaximumHeight(QWIDGETSIZE_MAX);
  }
  if (Size.Width > 0) Panel3.setFixedWidth(Size.Width);
  else {
    Panel3.setMinimumWidth(0);
    Panel3.setMaximumWidth(QWIDGETSIZE_MAX);
  }
  if (!View) return;
  if (Size.ViewWidth > 0) View->setFixedWidth(Size.ViewWidth);
  else {
    View->setMinimumWidth(0);
    View->setMaximumWidth(QWIDGETSIZE_MAX);
  }
}
