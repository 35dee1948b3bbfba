#pragma once
// The animated repaint of a view: the widget fades in from transparent to full opacity.

class QWidget;

// Starts the fade and returns at once; the widget paints normally again when it ends. A widget
// that is not visible is left alone. A fade already running on the widget starts over.
void FadeInWidget(QWidget *Widget, int Milliseconds = 150);
