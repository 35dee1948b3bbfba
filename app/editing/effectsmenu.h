#pragma once
// The Effects menu's data and command without widgets: the listed effect classes in
// registry order with their captions, and choosing one for the focused shape (added, or
// found when the shape has one already).

#include <QString>
#include <QStringList>

class TdtpDocument;

struct TEffectMenuEntry {
  QString ClassName;
  QString Caption;
};

// The caption of entry Index for an effect class: its display name ("Shadow" for
// TdtpShadowEffect) or, for a class without one, "effekt" and the index.
QString EffectMenuCaption(const QString &ClassName, int Index);
// One entry per listed effect class, in registry order.
QList<TEffectMenuEntry> EffectMenuEntries();

// The index of the effect of that class on the focused effect shape: the last one of the
// class when there is one, else a new enabled one, inserted before a trailing soft-proofing
// effect or appended; one undo step. -1 without a focused effect shape (nothing changes).
int SelectEffectForFocusedShape(TdtpDocument &Document, const QString &ClassName);
