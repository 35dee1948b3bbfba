#pragma once
// Panel5: the column of insert buttons slmen1 to slmen9 beside the edit panel. Each button runs
// an insert command (slmen4 is acShape, which repeats the last shape command); the buttons are
// stacked from the top, 2 pixels apart, and grow with the column's height.

#include <QWidget>

#include <array>

class QToolButton;
class TActionRegistry;

// The buttons' height for the column's height: round(min((Height / 540 + 1) x 32, 88)) - 32.
int InsertButtonHeight(int ColumnHeight);

class TInsertColumn : public QWidget {
public:
  static constexpr int ButtonCount = 9;
  static constexpr int ButtonGap = 2;
  // The actions of slmen1 to slmen9, by objectName.
  static const std::array<const char *, ButtonCount> ActionNames;

  // The buttons take their actions from Actions (a missing action leaves its button without).
  TInsertColumn(const TActionRegistry &Actions, QWidget *Parent);

  QToolButton *Button(int Index) const { return FButtons.at(size_t(Index)); }
  // The buttons sized and stacked for the column's height.
  void Arrange();

protected:
  void resizeEvent(QResizeEvent *Event) override;

private:
  std::array<QToolButton *, ButtonCount> FButtons{};
};
