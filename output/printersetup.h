#pragma once
// Printer settings files: one per printer in the settings folder, holding the printer's
// device, driver and port names and its device mode. Layout (little-endian): the length byte
// 6, "PRNCFG", one unused byte, three names of 1024 UTF-16 units each (NUL-terminated), the
// 32-bit size n of the device mode at 6152, then n bytes of device mode at 6156. The device
// mode is a versioned record of the QPrinter's state: page layout, resolution, duplex, colour
// mode and copies.

#include "platform/core/exception.h"

#include <QByteArray>
#include <QString>

class QPrinter;
class TPrinterService;

ORV_DECLARE_EXCEPTION(EPrinterSetup, Exception);

constexpr int PrinterSetupHeaderSize = 6156;
// The largest device mode a file may carry.
constexpr int32_t PrinterSetupMaxDeviceMode = 64 * 1024;

// The device mode record of a printer's state, and its reverse; a record of another kind or
// version raises EPrinterSetup.
QByteArray PrinterDeviceMode(const QPrinter &Printer);
void ApplyPrinterDeviceMode(QPrinter &Printer, const QByteArray &DeviceMode);

// Writes the current printer's names and device mode into a new file (replacing an old one
// only once the new one is complete); raises EPrinterSetup when it cannot be written.
void SavePrinterSetup(TPrinterService &Printers, const QString &FileName);
// Makes the stored printer with the stored device mode current. A missing file raises
// EFileNoExists "El archivo %s no existe", a wrong signature EInvalidFile "El archivo %s no es
// valido"; a short file, a size n outside 0 .. 64 KiB or beyond the file, an unknown record or
// a printer no longer listed raise EPrinterSetup.
void LoadPrinterSetup(TPrinterService &Printers, const QString &FileName);
