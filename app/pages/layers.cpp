/*
 * Shows a scrollable list of layer rows and keeps track of which are selected. A click reaches a
 * row directly or through the event filter on its child labels; a toggle flips the row's own flag
 * and fires its callback, while other clicks go to the owning TLayers, which updates the selection
 * and calls OnSelectionChanged. TLayers keeps rows in FRows in display order and selected ones in
 * FSelection in order of selecting, and both lists must drop a row before or as it is deleted. Row
 * looks follow from the flags through pictures, palette and the skinSection property.
 */
#include "app/pages/layers.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int RowHeight = 48;
constexpr int ToggleSize = 16;

// Returning early on an unchanged section spares the restyling, which matters because UpdateHover
// calls this for many rows on each pointer crossing.
void SetSkinSection(QWidget *Widget, const QString &Section) {
  if (Widget->property("skinSection").toString() == Section) return;
  Widget->setProperty("skinSection", Section);
  // A style sheet that selects by the property looks at it again.
  Widget->style()->unpolish(Widget);
  Widget->style()->polish(Widget);
}

QLabel *Toggle(QWidget *Parent, const char *Name) {
  auto *label = new QLabel(Parent);
  label->setObjectName(QString::fromLatin1(Name));
  label->setFixedSize(ToggleSize, ToggleSize);
  label->setCursor(Qt::PointingHandCursor);
  // A first picture only; the row's constructor calls ReloadPictures, which sets the one that fits
  // the flags.
  label->setPixmap(LayerPicture(QStringLiteral("BBBLACKDOT")));
  return label;
}

} // namespace

// Pictures load once per name, from a lower-case resource path: "BBEYE" reads
// ":/layers/bbeye.png". A name without a resource is cached too, as a null pixmap.
QPixmap LayerPicture(const QString &Name) {
  static QHash<QString, QPixmap> cache;
  auto it = cache.find(Name);
  if (it == cache.end())
    it = cache.insert(Name, QPixmap(QStringLiteral(":/layers/%1.png").arg(Name.toLower())));
  return *it;
}

// At 10 pixels a character, "Background" (100) in a width of 75 is tried from 9 letters down; 5
// letters and the dots take 80, 4 take 70, so "Back..." is returned. An empty text comes back
// empty for any width from 0 up.
QString ShortenCaption(const QString &Text, const QFontMetrics &Metrics, int Width) {
  if (Metrics.horizontalAdvance(Text) <= Width) return Text;
  const QString dots = QStringLiteral("...");
  for (qsizetype n = Text.size() - 1; n > 0; --n) {
    const QString candidate = Text.left(n) + dots;
    if (Metrics.horizontalAdvance(candidate) < Width) return candidate;
  }
  return Text.left(1) + dots;
}

// ---- TLayerComponent ----------------------------------------------------------------------

TLayerComponent::TLayerComponent(TLayers *Owner) : FOwner(Owner) {
  // The row is made without a Qt parent; InsertLayer gives it one. FOwner serves for selection and
  // hover calls and does not own the row.
  setFixedHeight(RowHeight);
  setFrameShape(QFrame::StyledPanel);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 1, 0, 1);
  layout->setSpacing(0);
  Icon = new QLabel(this);
  Icon->setObjectName(QStringLiteral("Icon"));
  Icon->setFixedSize(28, 28);
  Icon->setAlignment(Qt::AlignCenter);
  Icon->setContentsMargins(0, 0, 0, 0);
  CaptionLabel = new QLabel(this);
  CaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
  // The Ignored policy and the zero minimum keep a long caption from widening the row. The label
  // takes the width left over, and ShortenLabel cuts the text to it.
  CaptionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  CaptionLabel->setMinimumWidth(0);
  VisibleDot = Toggle(this, "VisibleDot");
  OutlineRect = Toggle(this, "OutlineRect");
  LockDot = Toggle(this, "LockDot");
  layout->addSpacing(10);
  layout->addWidget(Icon);
  layout->addSpacing(16);
  layout->addWidget(CaptionLabel, 1);
  for (QLabel *toggle : {VisibleDot, OutlineRect, LockDot}) {
    layout->addSpacing(10);
    layout->addWidget(toggle);
    // The labels' presses come to this row's eventFilter, which tells the toggles apart by their
    // pointers.
    toggle->installEventFilter(this);
  }
  layout->addSpacing(6);
  Icon->installEventFilter(this);
  CaptionLabel->installEventFilter(this);
  ReloadPictures();
  UpdateLook();
}

void TLayerComponent::SetCaption(const QString &Text) {
  FCaption = Text;
  ShortenLabel();
}

QString TLayerComponent::ShownCaption() const { return CaptionLabel->text(); }

void TLayerComponent::SetIcon(const QPixmap &Picture) { Icon->setPixmap(Picture); }

// The setters change flag and picture without firing a callback, so code that fills the list from
// outside does not trigger the handlers meant for clicks.
void TLayerComponent::SetLayerVisible(bool Value) {
  FVisible = Value;
  ReloadPictures();
}

void TLayerComponent::SetLayerLocked(bool Value) {
  FLocked = Value;
  ReloadPictures();
}

void TLayerComponent::SetLayerMoveLocked(bool Value) {
  FMoveLocked = Value;
  ReloadPictures();
}

void TLayerComponent::SetLayerSelected(bool Value) {
  FSelected = Value;
  ReloadPictures();
  UpdateLook();
}

// OutlineRect stands for the move lock and LockDot for the lock. An unset lock shows a dot, white
// on a selected row's highlight and black otherwise, so a change of selection needs a reload as
// well.
void TLayerComponent::ReloadPictures() {
  const QString dot = FSelected ? QStringLiteral("BBWHITEDOT") : QStringLiteral("BBBLACKDOT");
  VisibleDot->setPixmap(LayerPicture(FVisible ? QStringLiteral("BBEYE") : QStringLiteral("BBDELETE")));
  OutlineRect->setPixmap(LayerPicture(FMoveLocked ? QStringLiteral("BBLOCK") : dot));
  LockDot->setPixmap(LayerPicture(FLocked ? QStringLiteral("BBLOCK") : dot));
}

void TLayerComponent::UpdateLook() {
  SetSkinSection(this, FSelected ? QStringLiteral("PANEL_LOW") : QStringLiteral("PANEL"));
  QPalette p = CaptionLabel->palette();
  p.setColor(QPalette::WindowText, palette().color(FSelected ? QPalette::HighlightedText : QPalette::WindowText));
  CaptionLabel->setPalette(p);
  setAutoFillBackground(FSelected);
  QPalette own = palette();
  // Taken from the application's palette, not the row's, whose Window colour this method
  // overwrites; a deselected row thus gets the normal colour back.
  own.setColor(QPalette::Window, QApplication::palette().color(FSelected ? QPalette::Highlight : QPalette::Window));
  setPalette(own);
}

void TLayerComponent::ShortenLabel() {
  // A label wider than its row gives up its width first.
  int width = CaptionLabel->width();
  // Width 0 reduces a caption that is not empty to its first character and "...". The tooltip
  // keeps the full text.
  if (width > this->width()) width = 0;
  CaptionLabel->setText(ShortenCaption(FCaption, CaptionLabel->fontMetrics(), width));
  CaptionLabel->setToolTip(FCaption);
}

// The flag is flipped before the callback runs, so the handler reads the new state from the row.
// The two other click methods keep the same order.
void TLayerComponent::ClickVisible() {
  SetLayerVisible(!FVisible);
  if (OnVisibleChanged) OnVisibleChanged(this);
}

void TLayerComponent::ClickLock() {
  SetLayerLocked(!FLocked);
  if (OnLockChanged) OnLockChanged(this);
}

void TLayerComponent::ClickMoveLock() {
  SetLayerMoveLocked(!FMoveLocked);
  if (OnMoveLockChanged) OnMoveLockChanged(this);
}

void TLayerComponent::mousePressEvent(QMouseEvent *Event) {
  if (Event->button() != Qt::LeftButton || !FOwner) return QFrame::mousePressEvent(Event);
  // A row that is not in its owner's list gives -1, and the press is dropped.
  const int index = FOwner->IndexOfLayer(this);
  if (index < 0) return;
  const bool shift = Event->modifiers() & Qt::ShiftModifier;
  // Shift on a selected row removes it; Shift on another row adds it; a plain click selects this
  // row alone, even if it was one of several.
  if (shift && FSelected) FOwner->DeselectLayer(index);
  else FOwner->SelectLayer(index, shift);
  Event->accept();
}

bool TLayerComponent::eventFilter(QObject *Watched, QEvent *Event) {
  // A second click soon after the first comes as a double click: it toggles again.
  if (Event->type() != QEvent::MouseButtonPress && Event->type() != QEvent::MouseButtonDblClick)
    return QFrame::eventFilter(Watched, Event);
  auto *mouse = static_cast<QMouseEvent *>(Event);
  if (mouse->button() != Qt::LeftButton) return false;
  if (Watched == VisibleDot) ClickVisible();
  else if (Watched == LockDot) ClickLock();
  else if (Watched == OutlineRect) ClickMoveLock();
  else {
    // The label and the icon select as the row does.
    mousePressEvent(mouse);
  }
  // Consuming the event keeps a click on a toggle from going on to the row and selecting it too.
  return true;
}

void TLayerComponent::resizeEvent(QResizeEvent *Event) {
  QFrame::resizeEvent(Event);
  // The label's room changes with the row, so the text is cut anew from the full FCaption, and a
  // wider row shows more of it again.
  ShortenLabel();
}

void TLayerComponent::enterEvent(QEnterEvent *Event) {
  QFrame::enterEvent(Event);
  if (FOwner) FOwner->UpdateHover();
}

void TLayerComponent::leaveEvent(QEvent *Event) {
  QFrame::leaveEvent(Event);
  if (FOwner) FOwner->UpdateHover();
}

// ---- TLayers ------------------------------------------------------------------------------

TLayers::TLayers(QWidget *Parent) : QFrame(Parent) {
  setObjectName(QStringLiteral("Layers"));
  setProperty("skinSection", QStringLiteral("WEBBUTTON"));
  setMinimumSize(100, 100);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto *header = new QWidget(this);
  header->setObjectName(QStringLiteral("LayersHeader"));
  header->setFixedHeight(25);
  auto *headerLayout = new QHBoxLayout(header);
  // Right margin: the column pictures stand over the rows' toggles.
  headerLayout->setContentsMargins(0, 2, 2, 4);
  headerLayout->addStretch(1);
  ButtonsPanel = new QWidget(header);
  ButtonsPanel->setObjectName(QStringLiteral("ButtonsPanel"));
  ButtonsPanel->setProperty("skinSection", QStringLiteral("WEBBUTTON"));
  ButtonsPanel->setFixedWidth(82);
  // Each number is a left edge in the panel. With the panel 75 wide and a right margin of 2, the
  // pictures start 75, 49 and 21 pixels from the right side; the rows' toggles, 16 wide with gaps
  // of 10 and 6 at the end, start at 74, 48 and 22, not counting the row's frame.
  const std::pair<const char *, int> columns[] = {{"BBEYE", 2}, {"BBRECT", 28}, {"BBLOCK", 56}};
  for (const auto &[name, left] : columns) {
    auto *picture = new QLabel(ButtonsPanel);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setPixmap(LayerPicture(QString::fromLatin1(name)));
    picture->setGeometry(left, 3, ToggleSize, ToggleSize);
  }
  headerLayout->addWidget(ButtonsPanel);
  layout->addWidget(header);

  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  ScrollBox->setProperty("skinSection", QStringLiteral("WEBBUTTON"));
  ScrollBox->setFrameShape(QFrame::NoFrame);
  ScrollBox->setWidgetResizable(true);
  ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox->setContentsMargins(0, 8, 0, 0);
  FRowHost = new QWidget(ScrollBox);
  FRowLayout = new QVBoxLayout(FRowHost);
  FRowLayout->setContentsMargins(0, 0, 0, 0);
  FRowLayout->setSpacing(2);
  // The stretch stays behind the rows and holds them at the top. A row's layout index therefore
  // equals its index in FRows, which InsertLayer relies on.
  FRowLayout->addStretch(1);
  ScrollBox->setWidget(FRowHost);
  layout->addSpacing(8);
  layout->addWidget(ScrollBox, 1);
  SizeButtonsPanel();
}

// The rows are children of the row host, so Qt deletes them after this body, when the lists here
// are already gone.
TLayers::~TLayers() {
  // Rows fire nothing while the panel goes.
  for (TLayerComponent *row : FRows) row->OnLockChanged = row->OnVisibleChanged = row->OnMoveLockChanged = nullptr;
  OnSelectionChanged = nullptr;
}

TLayerComponent *TLayers::GetLayerComponent(int Index) const {
  return Index >= 0 && Index < LayerCount() ? FRows[size_t(Index)] : nullptr;
}

int TLayers::IndexOfLayer(const TLayerComponent *Row) const {
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i] == Row) return int(i);
  return -1;
}

void TLayers::InsertLayer(int Index, std::unique_ptr<TLayerComponent> Row) {
  if (!Row) return;
  // An index out of range is moved to the nearest end: with 3 rows, 10 becomes 3 and appends, -1
  // becomes 0.
  Index = std::clamp(Index, 0, LayerCount());
  TLayerComponent *row = Row.release();
  // From here the row host owns the row that release() gave up, and FRows keeps a plain pointer.
  row->setParent(FRowHost);
  FRowLayout->insertWidget(Index, row);
  FRows.insert(FRows.begin() + Index, row);
  row->show();
  SizeButtonsPanel();
}

void TLayers::SetLayerComponent(int Index, std::unique_ptr<TLayerComponent> Row) {
  TLayerComponent *old = GetLayerComponent(Index);
  if (!old || !Row) return;
  // The old row leaves both lists before it is deleted, so neither holds a dangling pointer. With
  // a bad index or a null Row nothing changes, and a passed Row is freed on return.
  std::erase(FSelection, old);
  FRows.erase(FRows.begin() + Index);
  delete old;
  InsertLayer(Index, std::move(Row));
}

void TLayers::ClearLayers() {
  FSelection.clear();
  FCurrent = -1;
  for (TLayerComponent *row : FRows) delete row;
  FRows.clear();
  SizeButtonsPanel();
}

void TLayers::Changed() {
  if (OnSelectionChanged) OnSelectionChanged();
}

// A plain selection calls Changed twice: first with the empty list, when CurrentLayerIndex gives
// -1, then with the new row in it. An additive one calls it once, and a row already selected keeps
// its place in the order.
void TLayers::SelectLayer(int Index, bool Additive) {
  TLayerComponent *row = GetLayerComponent(Index);
  if (!row) return;
  if (!Additive) {
    for (TLayerComponent *r : FRows)
      if (r->LayerSelected()) r->SetLayerSelected(false);
    FSelection.clear();
    Changed();
  }
  if (std::find(FSelection.begin(), FSelection.end(), row) == FSelection.end()) FSelection.push_back(row);
  row->SetLayerSelected(true);
  FCurrent = Index;
  Changed();
}

void TLayers::DeselectLayer(int Index) {
  TLayerComponent *row = GetLayerComponent(Index);
  if (!row) return;
  // The deselected row becomes the current one, and CurrentLayerIndex reports it as long as other
  // rows remain selected.
  FCurrent = Index;
  row->SetLayerSelected(false);
  std::erase(FSelection, row);
  Changed();
}

TLayerComponent *TLayers::GetSelection(int Index) const {
  return Index >= 0 && Index < LayerSelectionCount() ? FSelection[size_t(Index)] : nullptr;
}

// Every unselected row is tested against the pointer's screen position, so the result does not
// depend on whether the leave or the enter event comes first. Selected rows are skipped and keep
// the section UpdateLook gave them.
void TLayers::UpdateHover() {
  const QPoint pointer = QCursor::pos();
  for (TLayerComponent *row : FRows) {
    if (row->LayerSelected()) continue;
    const QRect screen(row->mapToGlobal(QPoint(0, 0)), row->size());
    SetSkinSection(row, screen.contains(pointer) ? QStringLiteral("BUTTON") : QStringLiteral("PANEL"));
  }
}

// A visible scroll bar pushes the rows' toggles to the left, and the header panel grows by the
// bar's width to follow them: with a bar of 17 pixels, 75 becomes 92.
void TLayers::SizeButtonsPanel() {
  int width = 75;
  if (ScrollBox && ScrollBox->verticalScrollBar()->isVisible())
    width += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  ButtonsPanel->setFixedWidth(width);
}

void TLayers::resizeEvent(QResizeEvent *Event) {
  QFrame::resizeEvent(Event);
  SizeButtonsPanel();
}
