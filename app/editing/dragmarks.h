#pragma once
// What a drag of the document's pages or shapes carries: its MIME type, and a mark of the widget
// it comes from, so that the page list takes only its own window's drags.

class QMimeData;
class QObject;

// The MIME type of a page dragged in the page list: its index as decimal text.
inline constexpr const char *PageMimeType = "application/x-orvatia-page";
// The MIME type of shapes dragged from the document view: the focused shape's index.
inline constexpr const char *ShapeMimeType = "application/x-orvatia-shape";
// Pages and shapes on a drag carry their number after a mark of the widget they come from
// ("<process id> <widget address> <number>"), so that a drop takes only its own window's drags.
void WriteDragOf(QMimeData &Data, const char *Type, const QObject &Owner, int Number);
// The number a drag of Type carries when it comes from Owner: by its mark, or (a bare number)
// when Qt names Owner as the source of the running drag. -1 otherwise.
int DraggedNumber(const QMimeData &Data, const char *Type, const QObject &Owner, const QObject *Source);
