#pragma once
// The engine's own cursors, registered in the screen cursor list at engine start.

#include "engine/shapes/shapecursors.h"

#include <QString>

// The resource name of an engine cursor ("ROTATION", ...); empty for other numbers.
QString EngineCursorName(int Number);
// The Qt resource path of the named cursor image.
QString EngineCursorPath(const QString &Name);
// Registers the eleven cursors -30 .. -40, each loaded from its resource by name.
void RegisterEngineCursors();
