#pragma once
// The size a window opened from another one gets: what it asks for, within the window it is
// opened from; and the width a window's title bar needs for its title.

#include <QSize>

class QWidget;

// Wanted, made no larger than the window of Owner when that shows, frame and all, so that a
// window with the same frame fits inside it; Wanted itself without a shown owner.
QSize WithinOwner(QSize Wanted, const QWidget *Owner);

// The width at which Window's title bar shows its whole title, at the usual title-bar font (the
// window's font, bold), beside the bar's icon and three buttons. No wider than the available
// width of the window's screen.
int TitleBarWidth(const QWidget &Window);

// Keeps Window, whose layout is a box layout, at least as wide as TitleBarWidth asks for, as its
// title and font change (a translation as it shows).
void KeepTitleWhole(QWidget &Window);
