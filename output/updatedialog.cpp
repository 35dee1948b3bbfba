/*
 * Shows the update question and returns the answer as the dialog's result code. Caption and
 * setting come from callbacks that the owner assigns before showing; each may stay unset, which
 * leaves the built-in caption or an unsaved check box.
 */
#include "output/updatedialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TfrmUpdate::TfrmUpdate(QWidget *Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("frmUpdate"));
  setWindowTitle(QStringLiteral("Check for updates"));
  auto *layout = new QVBoxLayout(this);
  auto *picture = new QLabel(QStringLiteral("Orvatia"), this);
  picture->setObjectName(QStringLiteral("Image1"));
  QFont big = picture->font();
  big.setPointSize(18);
  big.setBold(true);
  picture->setFont(big);
  layout->addWidget(picture);
  sLabel1 = new QLabel(QStringLiteral("A newer version of Orvatia is available. Visit the home page to download it?"), this);
  sLabel1->setObjectName(QStringLiteral("sLabel1"));
  sLabel1->setWordWrap(true);
  layout->addWidget(sLabel1);
  sCheckAuto1 = new QCheckBox(QStringLiteral("Automatycznie sprawdzaj aktualizacje"), this);
  sCheckAuto1->setObjectName(QStringLiteral("sCheckAuto1"));
  layout->addWidget(sCheckAuto1);
  // The clicked signal comes only from the user, so the setChecked call in FormShow does not write
  // the setting back.
  connect(sCheckAuto1, &QCheckBox::clicked, this, [this](bool On) {
    if (SetAutoUpdate) SetAutoUpdate(On);
  });
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  const std::pair<const char *, int> answers[] = {{"Tak", 6}, {"Nie", 7}};
  for (const auto &[caption, result] : answers) {
    auto *button = new QPushButton(QString::fromUtf8(caption), this);
    // Results 6 and 7 give the object names sButton1 and sButton2.
    button->setObjectName(QStringLiteral("sButton%1").arg(result - 5));
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
}

TfrmUpdate::~TfrmUpdate() = default;

void TfrmUpdate::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  // Spontaneous show events come from the window system, for example on restoring a minimized
  // window; they must not reset the check box.
  if (!Event->spontaneous()) FormShow();
}

void TfrmUpdate::FormShow() {
  if (CaptionText) setWindowTitle(CaptionText());
  if (GetAutoUpdate) sCheckAuto1->setChecked(GetAutoUpdate());
}
