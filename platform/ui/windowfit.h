#pragma once
// The size a window opened from another one gets: what it asks for, within the window it is
// opened from.

#include <QSize>

class QWidget;

// Wanted, made no larger than the window of Owner when that shows, frame and all, so that a
// window with the same frame fits inside it; Wanted itself without a shown owner.
QSize WithinOwner(QSize Wanted, const QWidget *Owner);
