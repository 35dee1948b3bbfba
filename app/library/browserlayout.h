#pragma once
// The size of the browser panel Panel3 for the browser's layout state and the window's width:
// in the editor (47 expanded, 48 collapsed) it lies under the document as wide as it; in the
// full-window browser it is 430 pixels wide beside the large preview (82) or spans the window
// (81), its thumbnail view 160 pixels narrower.

class QWidget;

struct TBrowserPanelSize {
  int Height = -1;    // fixed height; -1: the window's height
  int Width = -1;     // fixed width; -1: as wide as the document panel
  int ViewWidth = -1; // the thumbnail view's width; -1: the panel's width less the tree
};

TBrowserPanelSize BrowserPanelSize(int LayoutState, int FormWidth);

// Gives Panel3 that size; View is the thumbnail view (may be nil).
void ApplyBrowserPanelSize(QWidget &Panel3, QWidget *View, const TBrowserPanelSize &Size);
