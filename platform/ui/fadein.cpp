#include "platform/ui/fadein.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

void FadeInWidget(QWidget *Widget, int Milliseconds) {
  if (!Widget || !Widget->isVisible() || Milliseconds <= 0) return;
  // The widget owns the effect; the effect owns the animation, so replacing either ends both.
  auto *effect = new QGraphicsOpacityEffect(Widget);
  effect->setOpacity(0);
  Widget->setGraphicsEffect(effect);
  auto *animation = new QPropertyAnimation(effect, "opacity", effect);
  animation->setDuration(Milliseconds);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  QObject::connect(animation, &QPropertyAnimation::finished, Widget, [Widget, effect] {
    if (Widget->graphicsEffect() == effect) Widget->setGraphicsEffect(nullptr);
  });
  animation->start();
}
