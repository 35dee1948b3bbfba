/*
 * Passes the colour through the dialog as a TColor and leaves Chosen untouched when the user
 * cancels.
 */
#include "effects/dialoghost.h"

#include "engine/pixels/gr32helpers.h"
#include "platform/ui/colordialogex.h"

bool TEffectDialogHost::ChooseColor(QWidget *Parent, TColor32 Initial, TColor32 &Chosen) {
  TsColorDialogEx dialog;
  TColor colour = Color32ToWinColor(Initial);
  if (!dialog.Choose(Parent, colour)) return false;
  Chosen = WinColorToColor32(colour);
  return true;
}
