/*
 * Creates nine insert buttons bound to registered actions and lays them out again at each resize,
 * with a height worked out from the column's own height.
 */
#include "app/window/insertcolumn.h"

#include "app/window/actionregistry.h"
#include "app/window/insertpictures.h"

#include <QToolButton>

#include <algorithm>
#include <cmath>

int InsertButtonHeight(int ColumnHeight) {
  // A column 540 high gives (1 + 1) x 32 = 64, so buttons of 32; from 945 on the cap of 88 holds
  // them at 56.
  const double grown = std::min((ColumnHeight / 540.0 + 1) * 32, 88.0);
  return int(std::lround(grown)) - 32;
}

const std::array<const char *, TInsertColumn::ButtonCount> TInsertColumn::ActionNames = {
    "acShapeAddBitmap",     "acShapeAddPolygonText", "acShapeAddCurvedText",
    "acShape",              "acShapeAddLine",     "acShapeAddFreehand",
    "acShapeAddCalendarSQ", "acShapeAddCalendar", "acshapeaddbackground",
};

TInsertColumn::TInsertColumn(const TActionRegistry &Actions, QWidget *Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("Panel5"));
  for (int i = 0; i < ButtonCount; ++i) {
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("slmen%1").arg(i + 1));
    button->setAutoRaise(true);
    button->setIconSize(QSize(InsertPictureSize, InsertPictureSize));
    // The default action gives the button its text, icon, hint and enabled state and keeps them in
    // step.
    if (QAction *action = Actions.Find(QString::fromLatin1(ActionNames[size_t(i)]))) button->setDefaultAction(action);
    FButtons[size_t(i)] = button;
  }
}

void TInsertColumn::Arrange() {
  const int h = std::max(0, InsertButtonHeight(height()));
  int top = 0;
  for (QToolButton *button : FButtons) {
    button->setGeometry(0, top, width(), h);
    top += h + ButtonGap;
  }
}

void TInsertColumn::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  Arrange();
}
