// Draws the README's pictures: the real window with the embedded style sheet, fed with seeded
// readings on a clock of its own that advances 500 ms a reading. The first picture shows
// regulation (status line, the stage's band, one channel highlighted by a click on its
// swatch), the second the pre-heat before it.

#include "clickframe.h"
#include "fixturestatus.h"
#include "mainwindow.h"
#include "samplereadings.h"
#include "stages.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMouseEvent>
#include <QPixmap>
#include <cstdio>
#include <memory>
#include <qcustomplot.h>

namespace {

constexpr int readingCount = 230;
// The readings of the pre-heat picture, and of the pre-heat in the regulation picture.
constexpr int preheatReadings = 90;
constexpr int readingMs = 500;
// The stage box's row of the 70 °C stage.
const int stageRow = rowOfStage(70);
const char highlighted[] = "CPU0_CHD";
const char bmcDevice[] = "/dev/serial/by-id/usb-FTDI_FT232R_BMC-if00-port0";
const char cpldDevice[] = "/dev/serial/by-id/usb-Silicon_Labs_CP2102_CPLD-if00-port0";

void applyStyleSheet(QApplication &app)
{
    QFile file(":/resources/style.qss");
    if (file.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(file.readAll()));
}

void click(QWidget *widget)
{
    const QPointF centre = widget->rect().center();
    const QPointF global = widget->mapToGlobal(centre.toPoint());
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

// A window as the operator has it: both links open, the 70 °C stage chosen and started.
class Scene
{
public:
    Scene()
    {
        // An operator's choices, rather than whatever ports the machine drawing this has.
        window.findChild<QComboBox *>("comboBox")->setEditText("ttyUSB0");
        window.findChild<QComboBox *>("comboBox_temp")->setCurrentIndex(stageRow);
        window.setClock([this] { return *now; });
        window.show();
        QCoreApplication::processEvents();

        status.bmcDevice = bmcDevice;
        status.cpldDevice = cpldDevice;
        status.stageRow = stageRow;
        status.phase = FixtureStatus::Preheat;
        status.starts = 1;
        tell();
    }

    void tell()
    {
        QMetaObject::invokeMethod(&window, "showStatus", Qt::DirectConnection,
                                  Q_ARG(FixtureStatus, status));
    }

    void feed(const QVector<double> &values)
    {
        *now += readingMs;
        QMetaObject::invokeMethod(&window, "updatePlot", Qt::DirectConnection,
                                  Q_ARG(QVector<double>, values));
    }

    bool save(const QString &path)
    {
        // The picture is taken a moment after the last reading.
        *now += readingMs / 2;
        QCoreApplication::processEvents();
        window.findChild<QCustomPlot *>("customPlot")->replot();
        return window.grab().save(path);
    }

    std::shared_ptr<qint64> now = std::make_shared<qint64>(0);
    MainWindow window;
    FixtureStatus status;
};

bool drawRegulation(const QString &path)
{
    Scene scene;
    SampleReadings readings;
    for (int k = 0; k < readingCount; ++k) {
        const QVector<double> values = readings.next();
        if (k < preheatReadings)
            scene.status.sensorTemperature = int(values[0]) - 3;
        if (k == preheatReadings) {
            scene.status.sensorTemperature = 70;
            scene.status.phase = FixtureStatus::Regulation;
        }
        if (k <= preheatReadings)
            scene.tell();
        scene.feed(values);
    }
    click(scene.window.findChild<ClickFrame *>(highlighted));
    return scene.save(path);
}

bool drawPreheat(const QString &path)
{
    Scene scene;
    SampleReadings readings;
    for (int k = 0; k < preheatReadings; ++k) {
        const QVector<double> values = readings.next();
        scene.status.sensorTemperature = int(values[0]) - 3;
        scene.tell();
        scene.feed(values);
    }
    return scene.save(path);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: fixturepanel_screenshot REGULATION.png PREHEAT.png\n");
        return 2;
    }

    applyStyleSheet(app);
    if (!drawRegulation(arguments[1]) || !drawPreheat(arguments[2])) {
        std::fprintf(stderr, "cannot write %s or %s\n", qPrintable(arguments[1]),
                     qPrintable(arguments[2]));
        return 1;
    }
    return 0;
}
