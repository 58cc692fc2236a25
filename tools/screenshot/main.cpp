// Draws the README's picture: the real window with the embedded style sheet, a few hundred
// readings on all 24 curves and one channel highlighted by a click on its swatch.

#include "clickframe.h"
#include "mainwindow.h"
#include "samplereadings.h"
#include "stages.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMouseEvent>
#include <QPixmap>
#include <cstdio>

namespace {

constexpr int readingCount = 230;
const char highlighted[] = "CPU0_CHD";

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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: fixturepanel_screenshot OUTPUT.png\n");
        return 2;
    }

    applyStyleSheet(app);
    MainWindow window;
    // An operator's choices, rather than whatever ports the machine drawing this happens to have.
    window.findChild<QComboBox *>("comboBox")->setEditText("ttyUSB0");
    window.findChild<QComboBox *>("comboBox_temp")->setCurrentIndex(rowOfStage(70));
    window.show();
    QCoreApplication::processEvents();

    SampleReadings readings;
    for (int k = 0; k < readingCount; ++k)
        QMetaObject::invokeMethod(&window, "updatePlot", Qt::DirectConnection,
                                  Q_ARG(QVector<double>, readings.next()));
    click(window.findChild<ClickFrame *>(highlighted));
    QCoreApplication::processEvents();

    if (!window.grab().save(arguments[1])) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(arguments[1]));
        return 1;
    }
    return 0;
}
