#pragma once
// What the document asks of the application shell and its dialogs. The shell implements
// these and hands them to the document; without them the document shows nothing and asks
// nobody.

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

// Message box kinds and answers of the shell's multilingual message box.
enum class TdtpMessageType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation };
enum TdtpMessageButton : uint8_t { mbYes = 0x01, mbNo = 0x02, mbOK = 0x04, mbCancel = 0x08 };
enum TdtpMessageResult : int { mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class TdtpMessageService {
public:
  virtual ~TdtpMessageService() = default;
  // Modal, centred on the screen; Buttons is a set of TdtpMessageButton; returns a
  // TdtpMessageResult.
  virtual int MessageDlg(const QString &Text, TdtpMessageType Type, uint8_t Buttons, int HelpContext,
                         int LanguageIndex) = 0;
};
