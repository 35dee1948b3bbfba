#pragma once
// The template browser's picture tiles: tbi_thumb, a picture stretched over the control with a
// one-pixel 3-D frame, and the layout that places the tiles and their captions in rows.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

class tbi_thumb : public QWidget {
public:
  explicit tbi_thumb(QWidget *Parent = nullptr);
  void SetImage(const QImage &Image);
  const QImage &Image() const { return FImage; }
  std::function<void()> OnClick;

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;

private:
  QImage FImage;
};

// Where one tile and its caption go.
struct TTilePlace {
  QRect Tile;
  QPoint Caption;
};

// Tiles of the picture sizes given, in order, in a box BoxWidth pixels wide at tile zoom Zoom
// (1 or 2): 150 x 100 pixels divided by the zoom, 152 apart, the first at (5, 5); a portrait
// picture's tile is 67 wide and moved 42 right, a square one's 100 wide and moved 25 (each
// divided by the zoom). A row wraps once BoxWidth - 153 / Zoom is below the next tile's x; rows
// are 124 / Zoom apart at zoom 1 and 104 / Zoom at zoom 2. Captions, 150 wide, start at (5, 107)
// and step 152 across and 124 down on the unzoomed grid.
std::vector<TTilePlace> LayoutTiles(const std::vector<QSize> &Pictures, int BoxWidth, int Zoom);
