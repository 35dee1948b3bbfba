/*
 * Compares two XML trees node by node and fills a document with repeatable content that tests can
 * save and load. SameDocument walks the top-level nodes of both documents in step and hands each
 * pair to SameTree, which descends the same way and returns the first difference it meets. Both
 * comparisons only read their documents. FillPage adds to the root element that is already there,
 * so its document must have one.
 */
#pragma once
// Shared helpers of the XML tests: tree comparison and a sample shape-like document.

#include "platform/xml/nativexml.h"

#include <QString>
#include <gtest/gtest.h>

// Recursively compares kind, name, value, quote style and sub-nodes.
inline ::testing::AssertionResult SameTree(const TXmlNode *A, const TXmlNode *B, const QString &Path = {}) {
  // The path grows by one name per level, so a difference deep down is reported as, say,
  // /PageK/Shape/Anchors.
  const QString Here = Path + u'/' + A->Name();
  // The equal node counts tested here let the loop below index B with A's positions.
  if (A->ElementType() != B->ElementType() || A->Name() != B->Name() || A->QuoteStyle() != B->QuoteStyle() ||
      A->Value() != B->Value() || A->HasOwnValue() != B->HasOwnValue() || A->NodeCount() != B->NodeCount() ||
      A->AttributeCount() != B->AttributeCount())
    return ::testing::AssertionFailure() << "differs at " << Here.toStdString() << " (" << B->Name().toStdString()
                                         << ", value \"" << B->Value().toStdString() << "\")";
  for (int i = 0; i < A->NodeCount(); ++i) {
    auto R = SameTree(A->Nodes(i), B->Nodes(i), Here);
    if (!R) return R;
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SameDocument(const TNativeXml &A, const TNativeXml &B) {
  // The declaration and comments count as top-level nodes too, so losing one is a difference even
  // when the root elements match.
  if (A.RootNodeCount() != B.RootNodeCount())
    return ::testing::AssertionFailure() << "top-level counts " << A.RootNodeCount() << " and " << B.RootNodeCount();
  for (int i = 0; i < A.RootNodeCount(); ++i) {
    auto R = SameTree(A.RootNodes(i), B.RootNodes(i));
    if (!R) return R;
  }
  return ::testing::AssertionSuccess();
}

// A page-like document: Shapes shapes of Values typed values each, nested "Anchors", an
// attribute "Index" per shape, guides named "0", "1", and texts that need escaping.
inline void FillPage(TNativeXml &Xml, int Shapes, int Values) {
  TXmlNode *Root = Xml.Root();
  Root->WriteAttributeInteger(QStringLiteral("Index"), 1);
  TXmlNode *Guides = Root->NodeNew(QStringLiteral("PageGuides"));
  Guides->WriteInteger(QStringLiteral("Cnt"), 2);
  for (int g = 0; g < 2; ++g) {
    TXmlNode *Guide = Guides->NodeNew(QString::number(g));
    Guide->WriteFloat(QStringLiteral("SPX"), 10.5 * g);
    Guide->WriteFloat(QStringLiteral("SPY"), 0);
  }
  for (int s = 0; s < Shapes; ++s) {
    TXmlNode *Shape = Root->NodeNew(QStringLiteral("Shape"));
    Shape->WriteAttributeInteger(QStringLiteral("Index"), s + 1);
    Shape->WriteString(QStringLiteral("ClassName"), QStringLiteral("TdtpRectangleShape"));
    Shape->WriteColor(QStringLiteral("BHandleEdgeColor"), TColor(0xFFFFFF));
    TXmlNode *Anchors = Shape->NodeNew(QStringLiteral("Anchors"));
    Anchors->WriteBool(QStringLiteral("default"), true);
    Anchors->WriteBool(QStringLiteral("LeftLock"), s % 2 == 0);
    // ClassName, BHandleEdgeColor, Anchors and Name make up the other four: Values of 12 gives
    // Value0 to Value7, and 4 or less gives none.
    for (int v = 0; v < Values - 4; ++v) {
      const QString Name = QStringLiteral("Value%1").arg(v);
      switch (v % 4) {
      case 0: Shape->WriteFloat(Name, s * 1.25 + v / 3.0); break;
      case 1: Shape->WriteBool(Name, (s + v) % 3 == 0); break;
      case 2: Shape->WriteInteger(Name, s * 1000 + v); break;
      default: Shape->WriteHex(Name, uint32_t(s * 77 + v), 2); break;
      }
    }
    Shape->WriteString(QStringLiteral("Name"), QStringLiteral("Shape <%1> & \"co\" 'x' \u00e9\u20ac").arg(s));
  }
}
