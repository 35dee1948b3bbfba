#pragma once
// The peak resident memory of this process (VmHWM), and a reset of it, for tests that bound
// what a hostile file costs.

#include <QFile>

// Sets the peak to the present resident memory; false where the system does not offer it.
inline bool ResetPeakMemory() {
  QFile F(QStringLiteral("/proc/self/clear_refs"));
  return F.open(QIODevice::WriteOnly) && F.write("5") == 1;
}

// In kilobytes; -1 where the system does not tell it.
inline qint64 PeakMemoryKb() {
  QFile F(QStringLiteral("/proc/self/status"));
  if (!F.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &Line : F.readAll().split('\n'))
    if (Line.startsWith("VmHWM:")) return Line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}
