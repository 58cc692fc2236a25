// The widget tree of the main window form, built on a plain QMainWindow: the names, classes
// and places that the window, the chart and the legend rely on.

#include "channeltable.h"
#include "clickframe.h"
#include "stages.h"
#include "ui_mainwindow.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QSet>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

namespace {

// Each test function builds a Form of its own, so nothing done to one window, such as a resize,
// carries over to the next test. setupUi places the widgets under the window, which owns them: the
// pointers in ui are good only as long as the Form lives.
struct Form
{
    Form() { ui.setupUi(&window); }
    QMainWindow window;
    Ui_MainWindow ui;
};

// Where an item sits in a grid layout: row, column, row span, column span.
QVector<int> gridPlace(QGridLayout *grid, int index)
{
    // getItemPosition leaves its outputs alone when the index is out of range, so a bad index
    // comes back as {-1, -1, -1, -1} and matches no expected place.
    int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return {row, column, rowSpan, columnSpan};
}

} // namespace

class FormTree : public QObject
{
    Q_OBJECT

private slots:
    void window();
    void controlRow_data();
    void controlRow();
    void spacers_data();
    void spacers();
    void chartArea();
    void legendEntry_data();
    void legendEntry();
    void legendHoldsExactlyTheSwatches();
    void stageBox();
    void portBox();
    void tabOrder();
    void wideningGrowsOnlyTheSpacerAndTheChart();
};

void FormTree::window()
{
    Form form;
    QCOMPARE(form.window.objectName(), QString("MainWindow"));
    QCOMPARE(form.window.size(), QSize(1200, 900));
    QCOMPARE(form.window.windowTitle(), QString("MainWindow"));
    QCOMPARE(form.window.centralWidget(), form.ui.centralwidget);
    QCOMPARE(form.ui.centralwidget->layout(), form.ui.gridLayout);
    // The bars are searched for among the children because QMainWindow's menuBar() and statusBar()
    // create a missing bar when called, which would change the window under test.
    QVERIFY(!form.window.findChild<QMenuBar *>());
    QVERIFY(!form.window.findChild<QToolBar *>());
    QVERIFY(!form.window.findChild<QStatusBar *>());
}

void FormTree::controlRow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QVector<int>>("place");
    QTest::addColumn<QSize>("minimumSize");
    QTest::addColumn<QString>("text");

    QTest::newRow("port box") << "comboBox"
                              << "QComboBox" << QVector<int>{0, 0, 1, 1} << QSize(120, 0) << "";
    QTest::newRow("BMC button") << "pushButton_BMC"
                                << "QPushButton" << QVector<int>{0, 1, 1, 1} << QSize(0, 0)
                                << "连接BMC";
    QTest::newRow("CPLD button") << "pushButton_CPLD"
                                 << "QPushButton" << QVector<int>{0, 2, 1, 1} << QSize(0, 0)
                                 << "连接CPLD";
    QTest::newRow("stage box") << "comboBox_temp"
                               << "QComboBox" << QVector<int>{0, 4, 1, 1} << QSize(80, 0) << "";
    QTest::newRow("start button") << "start_btn"
                                  << "QPushButton" << QVector<int>{0, 5, 1, 1} << QSize(0, 0)
                                  << "开始测试";
    // The chart area is a layout, not a widget, so controlRow compares neither its size nor its
    // text, and both columns are fillers here. Its place {1, 0, 1, 7} starts in row 1 and covers
    // columns 0 to 6, the full width of the control row above, spacers included.
    QTest::newRow("chart area") << "horizontalLayout_legend"
                                << "QHBoxLayout" << QVector<int>{1, 0, 1, 7} << QSize() << "";
}

void FormTree::controlRow()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QVector<int>, place);
    QFETCH(QSize, minimumSize);
    QFETCH(QString, text);

    Form form;
    // Searching for QObject finds widgets and layouts alike, and asking for all matches exposes a
    // name used twice, where findChild would return just one of them.
    const auto found = form.window.findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    QObject *object = found.first();
    QCOMPARE(QString(object->metaObject()->className()), className);

    QGridLayout *grid = form.ui.gridLayout;
    int index = -1;
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        QCOMPARE(widget->parentWidget(), form.ui.centralwidget);
        QCOMPARE(widget->minimumSize(), minimumSize);
        // A combo box has no "text" property, so the lookup gives an invalid variant that turns
        // into an empty string. That is why the box rows expect "" while the button rows expect
        // their caption.
        QCOMPARE(widget->property("text").toString(), text);
        index = grid->indexOf(widget);
    } else {
        // A nested layout sits in the grid as a QLayoutItem, a base class that QLayout has besides
        // QObject.
        index = grid->indexOf(static_cast<QLayoutItem *>(qobject_cast<QLayout *>(object)));
    }
    QVERIFY(index >= 0);
    QCOMPARE(gridPlace(grid, index), place);
    // An empty alignment lets the item fill its whole cell; any flag would shrink it to its size
    // hint in that direction.
    QCOMPARE(grid->itemAt(index)->alignment(), Qt::Alignment());
}

void FormTree::spacers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("column");
    QTest::addColumn<QSize>("sizeHint");
    QTest::addColumn<int>("horizontal");

    // Column 3 lies between the CPLD button in column 2 and the stage box in column 4; column 6
    // follows the start button in column 5.
    QTest::newRow("fixed gap") << "horizontalSpacer_2" << 3 << QSize(300, 20)
                               << int(QSizePolicy::Fixed);
    QTest::newRow("expanding end")
        << "horizontalSpacer" << 6 << QSize(1043, 20) << int(QSizePolicy::Expanding);
}

void FormTree::spacers()
{
    QFETCH(QString, name);
    QFETCH(int, column);
    QFETCH(QSize, sizeHint);
    QFETCH(int, horizontal);

    Form form;
    // A QSpacerItem is no QObject and cannot be found by name, so the row's name picks the pointer
    // from the form. A new data row needs a branch here, as any other name selects
    // horizontalSpacer_2.
    QSpacerItem *spacer =
        name == "horizontalSpacer" ? form.ui.horizontalSpacer : form.ui.horizontalSpacer_2;
    QCOMPARE(spacer->sizeHint(), sizeHint);
    QCOMPARE(int(spacer->sizePolicy().horizontalPolicy()), horizontal);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);

    const int index = form.ui.gridLayout->indexOf(spacer);
    QVERIFY(index >= 0);
    QCOMPARE(gridPlace(form.ui.gridLayout, index), (QVector<int>{0, column, 1, 1}));
}

void FormTree::chartArea()
{
    Form form;
    QHBoxLayout *area = form.ui.horizontalLayout_legend;
    QCOMPARE(area->count(), 2);
    QCOMPARE(area->itemAt(0)->widget(), static_cast<QWidget *>(form.ui.customPlot));
    QCOMPARE(area->itemAt(1)->widget(), form.ui.widgetLegend);
    // With a stretch of 8 against 0 the chart takes the extra width and the legend keeps its own.
    // The widening test relies on this.
    QCOMPARE(area->stretch(0), 8);
    QCOMPARE(area->stretch(1), 0);
    QCOMPARE(area->spacing(), 0);
    QCOMPARE(area->contentsMargins(), QMargins(5, 5, 5, 5));

    // The search by the general type followed by the cast checks name and class together; a
    // missing widget fails too, since casting null gives null.
    QVERIFY(qobject_cast<QCustomPlot *>(form.window.findChild<QWidget *>("customPlot")));

    QWidget *legend = form.window.findChild<QWidget *>("widgetLegend");
    QVERIFY(legend);
    QCOMPARE(QString(legend->metaObject()->className()), QString("QWidget"));
    QVERIFY(legend->styleSheet().isEmpty());

    auto *grid = qobject_cast<QGridLayout *>(legend->layout());
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QString("gridLayout_5"));
    QCOMPARE(grid->horizontalSpacing(), 6);
    QCOMPARE(grid->verticalSpacing(), 6);
    QCOMPARE(grid->contentsMargins(), QMargins(10, 0, 10, 0));
}

void FormTree::legendEntry_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("label");

    // Each channel gives one row, tagged with its name. The name serves as the swatch's object
    // name and as the label's text, while c.label is the object name of that label. A channel at
    // row 1, column 2 would need its label at row 1, column 3.
    for (const Channel &c : channels)
        QTest::newRow(c.name) << c.name << c.row << c.column << c.label;
}

void FormTree::legendEntry()
{
    QFETCH(QString, channel);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, label);

    Form form;
    QWidget *legend = form.ui.widgetLegend;
    QGridLayout *grid = form.ui.gridLayout_5;

    auto *swatch = legend->findChild<ClickFrame *>(channel);
    QVERIFY(swatch);
    QCOMPARE(swatch->parentWidget(), legend);
    const int index = grid->indexOf(swatch);
    QVERIFY(index >= 0);
    QCOMPARE(gridPlace(grid, index), (QVector<int>{row, column, 1, 1}));
    QCOMPARE(grid->itemAt(index)->alignment(), Qt::Alignment());
    QCOMPARE(swatch->minimumSize(), QSize(20, 12));
    // 16777215 is Qt's QWIDGETSIZE_MAX, meaning no limit, so only the height is capped.
    QCOMPARE(swatch->maximumSize(), QSize(16777215, 10));
    QVERIFY(swatch->styleSheet().isEmpty());
    QCOMPARE(swatch->frameShape(), QFrame::StyledPanel);
    QCOMPARE(swatch->frameShadow(), QFrame::Raised);

    // The label directly to the right names the swatch's own channel.
    QLayoutItem *right = grid->itemAtPosition(row, column + 1);
    QVERIFY(right);
    auto *text = qobject_cast<QLabel *>(right->widget());
    QVERIFY(text);
    QCOMPARE(text->objectName(), label);
    QCOMPARE(text->text(), channel);
    QCOMPARE(text->font().pointSize(), 10);
    QCOMPARE(text->parentWidget(), legend);
    QCOMPARE(gridPlace(grid, grid->indexOf(text)), (QVector<int>{row, column + 1, 1, 1}));
}

void FormTree::legendHoldsExactlyTheSwatches()
{
    Form form;
    const auto swatches = form.ui.widgetLegend->findChildren<ClickFrame *>();
    QCOMPARE(swatches.size(), channelCount);
    // The same count over the whole window shows that no ClickFrame sits outside the legend.
    QCOMPARE(form.window.findChildren<ClickFrame *>().size(), channelCount);

    QSet<QString> names;
    for (const ClickFrame *swatch : swatches)
        names.insert(swatch->objectName());
    QSet<QString> expected;
    for (const Channel &c : channels)
        expected.insert(c.name);
    // Sets are compared because the order of the children does not matter here, only which names
    // exist.
    QCOMPARE(names, expected);

    QGridLayout *grid = form.ui.gridLayout_5;
    // Each channel fills two cells, swatch and label, so a further item of any kind, even a
    // spacer, breaks the count.
    QCOMPARE(grid->count(), 2 * channelCount);
    for (int row : {4, 5})
        for (int column = 0; column < 4; ++column)
            QVERIFY2(!grid->itemAtPosition(row, column),
                     qPrintable(QString("cell %1,%2").arg(row).arg(column)));
}

void FormTree::stageBox()
{
    Form form;
    QComboBox *stage = form.ui.comboBox_temp;
    QCOMPARE(stage->count(), panelStageCount);
    // The rows must follow the order of panelStages, and they carry no item data: row number and
    // text are all that link a choice to its stage.
    for (int row = 0; row < panelStageCount; ++row) {
        QCOMPARE(stage->itemText(row), QString(panelStages[row].name));
        QVERIFY(!stage->itemData(row).isValid());
    }
    QCOMPARE(stage->currentIndex(), 0);
    QCOMPARE(stage->currentText(), QString(panelStages[0].name));
    QVERIFY(!stage->isEditable());
}

void FormTree::portBox()
{
    Form form;
    QComboBox *port = form.ui.comboBox;
    QCOMPARE(port->count(), 0);
    QVERIFY(port->currentText().isEmpty());
    // Operators type device paths that the system does not list.
    QVERIFY(port->isEditable());
}

void FormTree::tabOrder()
{
    // No tab order is set, so the focus chain is the creation order.
    Form form;
    const QStringList named{"comboBox",  "pushButton_BMC", "pushButton_CPLD", "comboBox_temp",
                            "start_btn", "customPlot",     "widgetLegend"};
    QStringList created;
    QStringList tabbed;
    // The focus chain is a ring, so the walk ends when it is back at the window. The guard stops
    // it after 1000 steps should it never get there.
    QWidget *w = form.window.nextInFocusChain();
    for (int guard = 0; w != &form.window && guard < 1000; ++guard, w = w->nextInFocusChain()) {
        // This list is limited to the known names and ignores focus policy, so customPlot and
        // widgetLegend appear in it although neither is a Tab stop. The tabbed list has no name
        // filter, so an unexpected extra Tab stop shows up there.
        if (named.contains(w->objectName()))
            created << w->objectName();
        // The port box's line edit forwards its focus to the box: no Tab stop of its own.
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            tabbed << w->objectName();
    }
    QCOMPARE(created, (QStringList{"pushButton_BMC", "comboBox_temp", "start_btn", "customPlot",
                                   "widgetLegend", "pushButton_CPLD", "comboBox"}));
    QCOMPARE(tabbed, (QStringList{"pushButton_BMC", "comboBox_temp", "start_btn", "pushButton_CPLD",
                                  "comboBox"}));
}

void FormTree::wideningGrowsOnlyTheSpacerAndTheChart()
{
    Form form;
    form.window.show();
    // The layout must have placed the widgets before they are measured; geometry read before the
    // window is shown would not be the real starting point.
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));

    const QList<QWidget *> controls{form.ui.comboBox, form.ui.pushButton_BMC,
                                    form.ui.pushButton_CPLD, form.ui.comboBox_temp,
                                    form.ui.start_btn};
    QList<QRect> before;
    for (QWidget *control : controls)
        before << control->geometry();
    const int chartWidth = form.ui.customPlot->width();
    const int legendWidth = form.ui.widgetLegend->width();

    // From 1200 to 1600 the window gains 400 pixels. In the control row the expanding spacer in
    // column 6 takes them, in the row below the chart does. The height stays at 900 so that
    // nothing moves vertically.
    form.window.resize(1600, 900);
    // The new size may arrive only after events are processed, hence the retrying comparison. Once
    // the chart has grown, the legend and the controls can be compared directly.
    QTRY_COMPARE(form.ui.customPlot->width(), chartWidth + 400);
    QCOMPARE(form.ui.widgetLegend->width(), legendWidth);
    for (int i = 0; i < controls.size(); ++i)
        QCOMPARE(controls[i]->geometry(), before[i]);
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(FormTree)
#include "tst_form_tree.moc"
