#pragma once

#include <QByteArray>
#include <QVector>
#include <cstdint>

// The fixture's far ends at stream speed, for soaks, benches and fuzzing: temperature frames
// with a chosen CRC, replies from floating-point readings, and a receiver that splits what the
// program sends to the board into frames. The bytes themselves come from wirebytes.
namespace FixtureTraffic {

// CRC-16/CCITT-FALSE, as the board computes it.
uint16_t crc16(const uint8_t *data, int len);

// A 35-byte temperature frame reporting the sensor temperature; with goodCrc false the CRC
// bytes are wrong.
QByteArray temperatureFrame(int sensor, bool goodCrc = true);

// The console's answer to one poll: 48 bytes in hex, 16 to a line as ipmitool prints them,
// then the shell prompt. Channel i reports temps[i] (NaN as 0xFF).
QByteArray bmcReply(const QVector<double> &temps);
extern const char bmcPrompt[];

// Splits the byte stream the program sends to the board into its frames (request, control,
// lift) and counts the control frames that are complete.
class BoardReceiver
{
public:
    // Returns the number of control frames completed by these bytes.
    int feed(const QByteArray &bytes);
    int controlFrames() const { return m_controlFrames; }
    int liftFrames() const { return m_liftFrames; }
    int strayBytes() const { return m_strayBytes; }
    QByteArray lastControlFrame() const { return m_lastControl; }

private:
    QByteArray m_pending;
    int m_controlFrames = 0;
    int m_liftFrames = 0;
    int m_strayBytes = 0;
    QByteArray m_lastControl;
};

} // namespace FixtureTraffic
