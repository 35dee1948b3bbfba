#pragma once
// The multilingual message box: a dialog of its own whose title and button captions come from
// a built-in table of 35 languages chosen by the caller's language index (0 English; an index
// outside the table uses English). The message is shown as plain text.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>

enum class TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons, in their order of appearance; a set is an OR of them.
enum TMsgDlgBtn : uint16_t {
  mbYes = 1 << 0,
  mbNo = 1 << 1,
  mbOK = 1 << 2,
  mbCancel = 1 << 3,
  mbAbort = 1 << 4,
  mbRetry = 1 << 5,
  mbIgnore = 1 << 6,
  mbAll = 1 << 7,
  mbNoToAll = 1 << 8,
  mbYesToAll = 1 << 9,
  mbHelp = 1 << 10,
};
using TMsgDlgButtons = uint16_t;

// Dialog results.
enum TModalResult : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
  mrAll = 12, mrNoToAll = 13, mrYesToAll = 14
};

constexpr int MessageLanguageCount = 35;

// The built form, not shown. Esc gives the result of the cancel button (Cancel, else No, else
// OK); closing by the title bar gives mrCancel. The panel filling the form is "Panel", the text
// label "Message", the icon "Image" and each button is named after the table ("Yes", "No", ...).
std::unique_ptr<QDialog> CreateLocalizedMessageDialog(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                                      int LanguageIndex);
// Modal; X and Y of 0 or more place the left and top edge there. Returns the TModalResult.
int LocalizedMessageDlgPos(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpContext, int X,
                           int Y, int LanguageIndex);
// Centred on the screen.
int LocalizedMessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpContext,
                        int LanguageIndex);
// The table's text: Column 0 .. 3 the titles of warning, error, information and confirmation,
// 4 .. 14 the captions of the buttons Yes .. Help.
QString MessageDialogText(int LanguageIndex, int Column);

// The application's title: the caption of custom messages and of the program's own error
// boxes. It is kept by the application object, not given to Qt as its display name, which the
// window system would show after every window's title (the main window's already starts with
// it). Empty without an application.
void SetApplicationTitle(const QString &Title);
QString ApplicationTitle();
