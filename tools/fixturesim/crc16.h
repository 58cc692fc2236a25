#pragma once

#include <QByteArray>
#include <QtGlobal>

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, MSB first,
// no final XOR. The fixture link seals every frame with it.
quint16 crc16CcittFalse(const char *data, int length);

inline quint16 crc16CcittFalse(const QByteArray &bytes)
{
    return crc16CcittFalse(bytes.constData(), bytes.size());
}
