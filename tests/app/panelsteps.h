#pragma once
// The shape classes whose property panels the edit column shows, and a shape of one of them made
// the focused one, so the main window shows its panel; every such panel in turn; an effect's
// editor shown the same way.

#include "app/editing/editing.h"
#include "app/editing/pictures.h"
#include "app/window/mainwindow.h"
#include "app/window/panelhost.h"
#include "engine/document/document.h"
#include "engine/shapes/shape.h"
#include "engine/shapes/polygonshape.h"
#include "panels/framebase.h"
#include "panels/freffect.h"

#include <QApplication>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

inline constexpr std::array<const char *, 17> PanelShapeClasses = {
    "TdtpTextShape",      "TdtpMemoShape",      "TdtpPolygonText",  "TdtpCurvedText",    "TdtpWavyText",
    "TdtpProjectiveText", "TdtpCropBitmap",     "TdtpBitmapShape",  "TdtpRectangleShape", "TdtpRoundRectShape",
    "TdtpEllipseShape",   "TdtpStarShape",      "TdtpTriangleShape", "TdtpLineShape",     "TdtpCalendarShape",
    "TdtpCalendarListShape", "TdtpExposedMetafile"};

// The shape made, added to the current page and focused alone; nullptr where the class is unknown.
inline TdtpShape *FocusNewShape(TfrmMain &W, std::unique_ptr<TdtpShape> Made) {
  if (!Made) return nullptr;
  TdtpDocument &doc = W.Document();
  Made->SetBounds(10, 10, 40, 30);
  TdtpShape *shape = Made.get();
  doc.ClearSelection();
  doc.AddShape(std::move(Made));
  shape->SetSelected(true);
  doc.SetFocusedShape(shape);
  QApplication::processEvents();
  return shape;
}

// The panel the edit column shows for a new shape of the class named.
inline TfrBase *ShowPanelOf(TfrmMain &W, const char *ClassName) {
  const TShapeClassInfo &info = ShapeRegistryLookup(QString::fromLatin1(ClassName));
  if (info.Name() != QString::fromLatin1(ClassName)) return nullptr;
  if (!FocusNewShape(W, info.Create())) return nullptr;
  return dynamic_cast<TfrBase *>(W.Editing().PanelHost().ShapePanel());
}

// Each shape panel shown in turn in the window, given to Check; its shape deleted after.
inline void ForEachShapePanel(TfrmMain &W, const std::function<void(const char *Name, TfrBase &Panel)> &Check) {
  W.show();
  QApplication::processEvents();
  for (const char *name : PanelShapeClasses) {
    SCOPED_TRACE(name);
    TfrBase *panel = ShowPanelOf(W, name);
    ASSERT_NE(panel, nullptr);
    Check(name, *panel);
    W.Document().DeleteSelection();
  }
}

// The Effect tab's panel for the effect named on a new rectangle, focused alone.
inline TfrEffect *ShowEffectPanelOf(TfrmMain &W, const QString &Effect) {
  if (!FocusNewShape(W, std::make_unique<TdtpRectangleShape>())) return nullptr;
  W.Pictures().SelectEffect(Effect);
  QApplication::processEvents();
  return dynamic_cast<TfrEffect *>(W.Editing().PanelHost().EffectPanel());
}
