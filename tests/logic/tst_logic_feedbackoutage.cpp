/*
 * Checks the bookkeeping of a feedback outage in fake time, with no real waiting. A row is a
 * script of calls made in turn on one FeedbackOutage; after each call the returned value, the
 * length of the silence and the on state are compared. The silence is counted from a start or the
 * last feedback, and 10 s of it make an outage. The wording of the two log lines is checked apart
 * from that.
 */
#include "feedbackoutage.h"

#include <QTest>

namespace {

// One call on the outage at a moment of fake time, and what it must give.
struct Call
{
    enum Kind { Start, Feedback, Begin, BeginIfDue } kind;
    qint64 atMs;
    // Begin, BeginIfDue: whether the call began the outage. Feedback: whether it ended one.
    bool result = false;
    // Feedback that ended an outage: its length. Otherwise the silence after the call.
    double seconds = 0;
    bool onAfter = false;
};

using Script = QList<Call>;

} // namespace

// QTest keeps column values in a QVariant, which needs the type declared. The macro specialises a
// Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Script)

class FeedbackOutageTest : public QObject
{
    Q_OBJECT

private slots:
    void script_data();
    void script();
    void lines();
};

void FeedbackOutageTest::script_data()
{
    QTest::addColumn<Script>("calls");
    using C = Call;

    // Without a start there is no moment to count from: even at 60 s the silence is 0.
    QTest::newRow("nothing counted before a start")
        << Script{{C::BeginIfDue, 60000, false, 0, false}};
    QTest::newRow("9999 ms of silence is no outage")
        << Script{{C::Start, 1000, false, 0, false}, {C::BeginIfDue, 10999, false, 9.999, false}};
    // The limit is inclusive: 11000 - 1000 is exactly 10 s. The next call returns false because
    // the outage is already on, yet its length goes on growing.
    QTest::newRow("10 s of silence is one") << Script{{C::Start, 1000, false, 0, false},
                                                      {C::BeginIfDue, 11000, true, 10, true},
                                                      {C::BeginIfDue, 12000, false, 11, true}};
    // The length runs from the start of the silence, not from the moment the outage was declared,
    // so it is 23.5 s and not 13.5. Counting begins again at 23500, which makes 33500 the next
    // moment due.
    QTest::newRow("feedback ends it and gives its length")
        << Script{{C::Start, 0, false, 0, false},
                  {C::BeginIfDue, 10000, true, 10, true},
                  {C::Feedback, 23500, true, 23.5, false},
                  {C::BeginIfDue, 33000, false, 9.5, false},
                  {C::BeginIfDue, 33500, true, 10, true}};
    // A start request or a link opened during an outage does not end it: only feedback does.
    QTest::newRow("a start keeps the outage and its length")
        << Script{{C::Start, 0, false, 0, false},
                  {C::BeginIfDue, 10000, true, 10, true},
                  {C::Start, 15000, false, 15, true},
                  {C::Feedback, 20000, true, 20, false}};
    // With no outage on, the second start moves the origin to 8000, so the limit is reached at
    // 18000 and not at 10000.
    QTest::newRow("a start counts the silence afresh")
        << Script{{C::Start, 0, false, 0, false},
                  {C::Start, 8000, false, 0, false},
                  {C::BeginIfDue, 17999, false, 9.999, false},
                  {C::BeginIfDue, 18000, true, 10, true}};
    QTest::newRow("feedback without an outage ends none")
        << Script{{C::Start, 0, false, 0, false}, {C::Feedback, 4000, false, 0, false}};
    // The watch of the readings makes the outage on its own timer.
    QTest::newRow("begun once, whatever the silence")
        << Script{{C::Start, 0, false, 0, false},
                  {C::Begin, 3000, true, 3, true},
                  {C::Begin, 7000, false, 7, true},
                  {C::BeginIfDue, 12000, false, 12, true},
                  {C::Feedback, 12500, true, 12.5, false}};
}

void FeedbackOutageTest::script()
{
    QFETCH(Script, calls);
    FeedbackOutage outage;
    for (int i = 0; i < calls.size(); ++i) {
        // The calls share one object, so each expected value depends on the calls before it in the
        // row.
        const Call &call = calls[i];
        const QByteArray where = "call " + QByteArray::number(i + 1);
        switch (call.kind) {
        case Call::Start:
            outage.startCounting(call.atMs);
            QCOMPARE(outage.seconds(call.atMs), call.seconds);
            break;
        case Call::Feedback: {
            // The result is empty when no outage was on; otherwise it holds the length in seconds.
            const auto ended = outage.feedback(call.atMs);
            QVERIFY2(ended.has_value() == call.result, where);
            if (ended)
                QCOMPARE(*ended, call.seconds);
            // For this kind call.seconds is the length of the ended outage, so the silence after
            // the call is compared with 0 directly.
            QCOMPARE(outage.seconds(call.atMs), 0.0);
            break;
        }
        case Call::Begin:
            // begin() takes no time: it turns the outage on at once, and returns true only if it
            // was off.
            QVERIFY2(outage.begin() == call.result, where);
            QCOMPARE(outage.seconds(call.atMs), call.seconds);
            break;
        case Call::BeginIfDue:
            QVERIFY2(outage.beginIfDue(call.atMs) == call.result, where);
            QCOMPARE(outage.seconds(call.atMs), call.seconds);
            break;
        }
        QVERIFY2(outage.isOn() == call.onAfter, where);
    }
}

void FeedbackOutageTest::lines()
{
    // The caller gives only the opening words; the 10 s and the heaters' state are added by
    // outageLine. The end line takes its closing words from the caller and rounds to one decimal,
    // so 12.04 reads 12.0.
    QCOMPARE(outageLine("no BMC reading for "), QString("no BMC reading for 10 s: heaters off"));
    QCOMPARE(outageEndLine("board temperature back after ", 12.04, ": full power"),
             QString("board temperature back after 12.0 s: full power"));
}

QTEST_APPLESS_MAIN(FeedbackOutageTest)
#include "tst_logic_feedbackoutage.moc"
