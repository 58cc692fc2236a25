#pragma once

#include <QRandomGenerator>
#include <QVector>

// Lumped thermal model of the fixture: one node per memory channel (the DIMM
// with the heater pad pressed onto it) plus the board's own sensor.
//
// Channel i (heater i, fan i/6) obeys
//     C_i dT_i/dt = P_i * d_i * c(lift) - G_i(f) * (T_i - T_ambient)
// with
//   P_i    full heater power, 15 W +-5 %,
//   d_i    heater duty 0..1,
//   c      contact factor 1 / (1 + 0.5 * position): the lift presses the pads
//          onto the DIMMs at position 0; every step up opens the gap and
//          passes less heat (position 9 passes 18 %),
//   G_i(f) loss conductance to ambient, (0.010 + 0.060 * f) W/K +-10 %, f the
//          fan duty 0..1 of the channel's fan,
//   C_i    heat capacity of DIMM and pad, 60 J/K +-5 %.
// The fixture is well insulated: the panel's heater law holds 70 C with a
// single-digit duty (about 7 % of full power balances the losses there), and
// a full-power heat-up from 25 to 70 C takes a little over three minutes with
// the fans at 30 %.
//
// The board's sensor sits on the common plate and follows the mean of the
// channels with a first-order lag of 15 s, so it trails the DIMMs while they
// heat up. Channel readings carry seeded Gaussian noise of 0.2 C; the spread
// of P, G and C between channels is drawn from the same seed.
class ThermalModel
{
public:
    static constexpr int kChannels = 24;
    static constexpr int kFans = 4;
    static constexpr int kChannelsPerFan = kChannels / kFans;
    static constexpr int kLiftTop = 9;

    ThermalModel(double ambientCelsius, double startCelsius, quint32 seed);

    void setHeaterDuty(int heater, int percent);
    void setFanDuty(int fan, int percent);
    void setLiftPosition(int position);

    int heaterDuty(int heater) const { return m_heaterDuty.at(heater); }
    int fanDuty(int fan) const { return m_fanDuty.at(fan); }
    int liftPosition() const { return m_liftPosition; }

    // Runs the plant forward by this many seconds of plant time.
    void advance(double seconds);

    double plantSeconds() const { return m_plantSeconds; }
    double ambient() const { return m_ambient; }
    double channelTemperature(int channel) const { return m_temperature.at(channel); }
    double meanTemperature() const;
    double sensorTemperature() const { return m_sensor; }
    // The highest true temperature any channel has had since the start.
    double highestTemperature() const { return m_highest; }

    // What the channel's own thermal sensor reports: true value plus noise.
    double readChannel(int channel);

private:
    void step(double seconds);

    double m_ambient;
    double m_sensor;
    double m_highest;
    double m_plantSeconds = 0.0;
    int m_liftPosition = 0;
    QVector<int> m_heaterDuty;
    QVector<int> m_fanDuty;
    QVector<double> m_temperature;
    QVector<double> m_heaterPower;
    QVector<double> m_capacity;
    QVector<double> m_lossScale;
    QRandomGenerator m_random;
};
