#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;
class ThermalModel;

// Runs the thermal model against the wall clock, timeScale plant seconds per
// wall second. Elapsed time is measured, not assumed, so a busy event loop
// slows nothing down.
class PlantClock : public QObject
{
    Q_OBJECT

public:
    PlantClock(ThermalModel *model, double timeScale, QObject *parent = nullptr);

    void start();

signals:
    // The model has moved on to a later plant time.
    void advanced();

private:
    void tick();

    ThermalModel *m_model;
    double m_timeScale;
    QElapsedTimer m_wall;
    qint64 m_lastMs = 0;
    QTimer *m_timer;
};
