#pragma once
// What the document asks of the application shell and its dialogs. The shell implements
// these and hands them to the document; without them the document shows nothing and asks
// nobody.

#include "platform/ui/messdlgs.h"

#include <QString>
#include <cstdint>

class TdtpShellServices {
public:
  virtual ~TdtpShellServices() = default;
  // Shows the screen cursor of that number (the platform's numbers: 0 default, -11
  // hourglass, -19 application start; 1001 to 1005 the shell's tool cursors).
  virtual void SetScreenCursor(int Cursor) = 0;
  // Processes the application's pending messages (long work on the GUI thread).
  virtual void ProcessMessages() = 0;
  // The status bar text; an empty text clears it.
  virtual void SetStatusText(const QString &Text) = 0;
};

// Message box kinds of the shell's multilingual message box; its buttons (TMsgDlgBtn) and
// answers (TModalResult) are the message box's own.
enum class TdtpMessageType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation };

class TdtpMessageService {
public:
  virtual ~TdtpMessageService() = default;
  // Modal, centred on the screen; Buttons is a set of TMsgDlgBtn; returns a TModalResult.
  virtual int MessageDlg(const QString &Text, TdtpMessageType Type, uint8_t Buttons, int HelpContext,
                         int LanguageIndex) = 0;
};
