#pragma once

#include <QByteArray>

// What `ipmitool fru print 0` prints for a server board's BMC, as it comes over a console, with
// the board serial and without any serial.
inline const QByteArray fruPrintWithSerial =
    "FRU Device Description : Builtin FRU Device (ID 0)\r\n"
    " Chassis Type          : Rack Mount Chassis\r\n"
    " Chassis Part Number   : CSE-819UTS-R1K02P-T\r\n"
    " Chassis Serial        : C8190LI33NS0281\r\n"
    " Board Mfg Date        : Mon Jan  1 00:00:00 1996\r\n"
    " Board Mfg             : Supermicro\r\n"
    " Board Product         : X11DPU\r\n"
    " Board Serial          : ZM18AS011234\r\n"
    " Board Part Number     : X11DPU-R\r\n"
    " Product Manufacturer  : Supermicro\r\n"
    " Product Name          : SYS-1029U-TRT\r\n"
    " Product Part Number   : SYS-1029U-TRT\r\n"
    " Product Serial        : S292412X8A12345\r\n"
    "\r\n";
inline const QByteArray fruPrintWithoutSerial =
    "FRU Device Description : Builtin FRU Device (ID 0)\r\n"
    " Board Mfg             : Supermicro\r\n"
    " Board Product         : X11DPU\r\n"
    " Product Manufacturer  : Supermicro\r\n"
    "\r\n";
