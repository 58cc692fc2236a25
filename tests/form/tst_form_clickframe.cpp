// A legend swatch reports every press, whatever the button, and it does so before its base
// class handles the event. The base class (QWidget) ignores a press, so the event is still
// accepted while clicked() is emitted first, and afterwards goes on to the legend panel.

#include "clickframe.h"
#include "ui_mainwindow.h"

#include <QMainWindow>
#include <QtTest>

namespace {

// Writes down, in order, what the swatch and the legend panel see of one mouse event.
class EventTrail : public QObject
{
public:
    EventTrail(ClickFrame *swatch, QWidget *panel) : m_swatch(swatch), m_panel(panel)
    {
        swatch->installEventFilter(this);
        panel->installEventFilter(this);
        connect(swatch, &ClickFrame::clicked, this, [this] {
            if (!m_current)
                steps << "clicked outside an event";
            else
                steps << (m_current->isAccepted() ? "clicked, event accepted"
                                                  : "clicked, event already ignored");
        });
    }

    QStringList steps;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        if (watched == m_swatch) {
            m_current = event;
            steps << "swatch";
        } else if (watched == m_panel) {
            // Only an event the swatch left ignored travels on to its parent.
            m_current = nullptr;
            steps << "panel";
        }
        return false;
    }

private:
    ClickFrame *m_swatch;
    QWidget *m_panel;
    QEvent *m_current = nullptr;
};

} // namespace

class FormClickFrame : public QObject
{
    Q_OBJECT

private slots:
    void mouseEvent_data();
    void mouseEvent();
};

void FormClickFrame::mouseEvent_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("steps");

    const QStringList reported{"swatch", "clicked, event accepted", "panel"};
    const QStringList passedOn{"swatch", "panel"};

    QTest::newRow("left press") << "press" << int(Qt::LeftButton) << 1 << reported;
    QTest::newRow("right press") << "press" << int(Qt::RightButton) << 1 << reported;
    QTest::newRow("middle press") << "press" << int(Qt::MiddleButton) << 1 << reported;
    QTest::newRow("back press") << "press" << int(Qt::BackButton) << 1 << reported;
    // QWidget treats a double-click event as one more press.
    QTest::newRow("double-click event") << "double" << int(Qt::LeftButton) << 1 << reported;
    QTest::newRow("right double-click event") << "double" << int(Qt::RightButton) << 1 << reported;
    QTest::newRow("release") << "release" << int(Qt::LeftButton) << 0 << passedOn;
}

void FormClickFrame::mouseEvent()
{
    QFETCH(QString, action);
    QFETCH(int, button);
    QFETCH(int, clicks);
    QFETCH(QStringList, steps);

    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    auto *swatch = ui.widgetLegend->findChild<ClickFrame *>("CPU0_CHD");
    QVERIFY(swatch);

    QSignalSpy spy(swatch, &ClickFrame::clicked);
    EventTrail trail(swatch, ui.widgetLegend);
    if (action == "press")
        QTest::mousePress(swatch, Qt::MouseButton(button));
    else if (action == "double")
        QTest::mouseDClick(swatch, Qt::MouseButton(button));
    else
        QTest::mouseRelease(swatch, Qt::MouseButton(button));

    QCOMPARE(spy.count(), clicks);
    QCOMPARE(trail.steps, steps);
}

QTEST_MAIN(FormClickFrame)
#include "tst_form_clickframe.moc"
