/*
 * A repeating timer wakes the clock, and each tick hands the model the scaled wall time measured
 * since the tick before.
 */
#include "plantclock.h"

#include "thermalmodel.h"

#include <QTimer>

namespace {

constexpr int kTickMs = 20;

} // namespace

PlantClock::PlantClock(ThermalModel *model, double timeScale, QObject *parent)
    : QObject(parent), m_model(model), m_timeScale(timeScale), m_timer(new QTimer(this))
{
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &PlantClock::tick);
}

void PlantClock::start()
{
    m_wall.start();
    m_lastMs = 0;
    m_timer->start();
}

void PlantClock::tick()
{
    const qint64 now = m_wall.elapsed();
    // With a scale of 10, a 25 ms gap moves the plant on by 0.25 s.
    m_model->advance((now - m_lastMs) / 1000.0 * m_timeScale);
    m_lastMs = now;
    emit advanced();
}
