#pragma once
// Drawing helpers of the main window that the browser's views use: the soft shadow behind a
// picture, the skin's background for a thumbnail view and the skin's colours for the rulers
// and thumbnail views.

#include <QColor>
#include <QImage>

class QAbstractItemView;
class QPainter;
class QWidget;

// The picture DrawImageShadow paints: (Width + 15) x (Height + 15) pixels, transparent, with
// a blurred rectangle of Colour of Width x Height at (7, 7) (offset 2, 2 from where the
// picture goes). A null image for a size below 1.
QImage ImageShadow(const QColor &Colour, int Width, int Height);
// Paints the soft shadow of a Width x Height picture at (X, Y): ImageShadow drawn at
// (X - 5, Y - 5).
void DrawImageShadow(QPainter &Canvas, int X, int Y, const QColor &Colour, int Width, int Height);

// Gives View the look of Control (its parent when nil) behind it: the region of Control's
// rendering under the view becomes the view's background, its pixel at (100, 100) (the
// nearest one in a smaller view) the colour of the view's base and of its thumbnails'
// border. Answers that colour.
QColor ApplySkinBackground(QAbstractItemView &View, QWidget *Control = nullptr);

// The skin's colours on Window's rulers and thumbnail views: Background becomes the rulers'
// face and scale colour and the views' background (the picture grids, the effect tiles
// "ImageEnMView2" and the browser's "Browser1"); Text the rulers' ticks and numbers and the
// border of the grids' thumbnails.
void ApplySkinColors(QWidget &Window, const QColor &Background, const QColor &Text);
