// The document's font manager, kept apart from the shape headers.

#include "engine/dtpfont.h"

#include <memory>

class TdtpFontManager;
struct TFontManagerDeleter {
  void operator()(TdtpFontManager *Manager) const;
};

void TFontManagerDeleter::operator()(TdtpFontManager *Manager) const { delete Manager; }

std::unique_ptr<TdtpFontManager, TFontManagerDeleter> CreateDocumentFontManager() {
  return std::unique_ptr<TdtpFontManager, TFontManagerDeleter>(new TdtpFontManager());
}

void ClearDocumentFonts(TdtpFontManager &Manager) { Manager.Clear(); }
