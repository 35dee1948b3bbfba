#pragma once
// A small PDF document made in code, for the tests of the PDF reader.

#include <QByteArray>
#include <QList>

#include <cstdint>

// A one-page PDF of W x H points with a blue square of 36 points at its lower left corner.
inline QByteArray Pdf(uint32_t W, uint32_t H) {
  const QByteArray Content("0 0 1 rg 0 0 36 36 re f");
  const QByteArray Objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                QByteArray("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %1 %2] /Contents 4 0 R >>")
                                    .replace("%1", QByteArray::number(W))
                                    .replace("%2", QByteArray::number(H)),
                                "<< /Length " + QByteArray::number(Content.size()) + " >>\nstream\n" + Content +
                                    "\nendstream"};
  QByteArray Out("%PDF-1.4\n");
  QList<qsizetype> Offsets;
  for (int I = 0; I < 4; ++I) {
    Offsets.append(Out.size());
    Out += QByteArray::number(I + 1) + " 0 obj\n" + Objects[I] + "\nendobj\n";
  }
  const qsizetype Xref = Out.size();
  Out += "xref\n0 5\n0000000000 65535 f \n";
  for (qsizetype O : Offsets)
    Out += QByteArray::number(O).rightJustified(10, '0') + " 00000 n \n";
  Out += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(Xref) + "\n%%EOF\n";
  return Out;
}
