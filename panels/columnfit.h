#pragma once
// The rules that keep a panel as narrow as the edit column, in every language: a caption that
// is wider than its column wraps onto more lines, and a form row whose caption and field do not
// fit side by side puts the field below the caption.

class QWidget;

// Applies the rules to every plain-text label and form layout under Content; a label breaks its
// text only between words.
void FitToColumn(QWidget *Content);
