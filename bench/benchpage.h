#pragma once
// An A4 page of 50 shapes (some turned, some half-transparent) for the render benchmarks, and
// Qt's raster engine drawing the same shapes. The shapes fill their box with one colour. The
// shapes come from a random generator with a fixed start value, the same in every run.

#include "engine/shapes/shape.h"

#include <QImage>

#include <memory>

constexpr float BenchPageW = 210, BenchPageH = 297;

// The page, its shapes laid out in millimetres.
std::unique_ptr<TdtpShape> MakeBenchPage();
// A printer context at Dpm dots per mm.
TDeviceContext BenchPrintContext(float Dpm);
// Clears Target to white and renders the whole page into it at Dpm.
void RenderBenchPage(TdtpShape &Page, TBitmap32 &Target, float Dpm);
// Fills Image white and draws the page's shapes into it with QPainter at Dpm.
void PaintBenchPage(QImage &Image, float Dpm);
