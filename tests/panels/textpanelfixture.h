#pragma once
// The fixture of the panel tests: a real document with undo, the panel and its services, and
// (for the text panels) text shapes placed on the page and selected.

#include "engine/document/document.h"
#include "engine/engine.h"
#include "panels/decimalspinedit.h"
#include "tests/panels/fakepanelservices.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

template <class TPanel> class TTextPanelFixture : public ::testing::Test {
protected:
  void SetUp() override {
    StartEngine();
    Doc.SetUndoEnabled(true);
  }
  // A 40 x 15 mm text at Left, 10 with that text and name, added and selected.
  template <class TShape> TShape *Place(float Left, const QString &Text, const QString &Name = QString()) {
    auto S = std::make_unique<TShape>();
    S->SetBounds(Left, 10, 40, 15);
    S->SetText(Text);
    S->SetName(Name);
    TShape *P = S.get();
    Doc.AddShape(std::move(S));
    P->SetSelected(true);
    return P;
  }
  void Bind() {
    Doc.ClearUndo();
    Panel.SetDocument(&Doc);
  }
  // Focus moves only within an active window.
  void Activate() {
    Panel.show();
    Panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Panel));
  }
  void ExpectBalanced() {
    EXPECT_EQ(Doc.UpdateCount(), 0);
    EXPECT_EQ(Doc.UndoStack().GroupCount(), 0);
  }
  static void Type(TsDecimalSpinEdit *Edit, const QString &Text) {
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClicks(Edit, Text);
  }

  QApplication &Application = PanelTestApp();
  TFakePanelServices Services;
  TdtpDocument Doc;
  TPanel Panel{Services};
};
