#include "recordbuilder.h"

#include "controltemperature.h"
#include "stageinference.h"

#include <cmath>

namespace {

constexpr int maxSharedTexts = 4096;

bool hasRun(const TestRecord &test)
{
    return test.preheat.ticks > 0 || !test.readings.isEmpty();
}

// Lines that a pre-heat tick or a control step never has between its own lines: each of them
// comes from another event of the panel.
bool endsAStep(PanelLine kind)
{
    switch (kind) {
    case PanelLine::Foreign:
    case PanelLine::Malformed:
    case PanelLine::BmcHangUp:
    case PanelLine::CpldHangUp:
    case PanelLine::PositionSaveFailed:
        return false;
    default:
        return true;
    }
}

QString plural(int n, const char *one, const char *many)
{
    return QString("%1 %2").arg(n).arg(n == 1 ? one : many);
}

void absorb(TestRecord &into, const TestRecord &run)
{
    LinkFigures &l = into.links;
    const LinkFigures &r = run.links;
    l.bmcOpened += r.bmcOpened;
    l.bmcOpenFailed += r.bmcOpenFailed;
    l.cpldOpened += r.cpldOpened;
    l.cpldOpenFailed += r.cpldOpenFailed;
    l.bmcHangUps += r.bmcHangUps;
    l.cpldHangUps += r.cpldHangUps;
    l.positionSaveFailures += r.positionSaveFailures;
    into.unrecognisedLines += run.unrecognisedLines;
    into.notes += run.notes;
    if (run.lastTime.isValid())
        into.lastTime = run.lastTime;
    if (!into.firstTime.isValid())
        into.firstTime = run.firstTime;
}

} // namespace

RecordBuilder::RecordBuilder(const QString &logPath, int givenStage)
    : m_logPath(logPath), m_givenStage(givenStage)
{
    m_test.logPath = logPath;
}

void RecordBuilder::add(const LogLine &line, bool utf8)
{
    if (!utf8) {
        // Not the panel's, whatever it resembles: the panel writes UTF-8 only.
        touch(line.stampMs);
        ++m_notUtf8;
        ++m_test.unrecognisedLines;
        return;
    }
    handle(line);
}

void RecordBuilder::handle(const LogLine &line)
{
    const PanelLine kind = line.kind;
    if (kind != PanelLine::Foreign && kind != PanelLine::Malformed)
        ++m_panelLines;

    // A position line after a reading that no duty line followed was no control step's: it
    // was the position that a new start of the panel loaded.
    if (m_expect == Expect::ControlDuties && endsAStep(kind) && kind != PanelLine::Duties) {
        m_expect = Expect::Nothing;
        startRun(m_pendingPosition);
    }
    if (m_expect != Expect::ControlDuties && endsAStep(kind) && kind != PanelLine::Position)
        m_expect = Expect::Nothing;

    if (kind == PanelLine::Position && m_expect == Expect::Nothing)
        startRun(line.number);
    if (kind == PanelLine::Tick) {
        // The tick counter starts again with the program; ticks after readings come from a
        // new start request.
        if (line.number <= m_lastTick)
            startRun(std::nullopt);
        else if (!m_test.readings.isEmpty())
            startTest();
    }
    touch(line.stampMs);

    switch (kind) {
    case PanelLine::Foreign:
        ++m_test.unrecognisedLines;
        break;
    case PanelLine::Malformed:
        ++m_malformed;
        ++m_test.unrecognisedLines;
        break;
    case PanelLine::Position:
        if (m_expect == Expect::TickPosition) {
            liftStep(line.number);
            m_expect = Expect::Nothing;
        } else if (m_expect == Expect::ControlPosition) {
            m_pendingPosition = line.number;
            m_pendingPositionText = intern(line.first);
            m_expect = Expect::ControlDuties;
        }
        break;
    case PanelLine::Tick:
        m_lastTick = line.number;
        ++m_test.preheat.ticks;
        if (m_firstTickMs < 0)
            m_firstTickMs = line.stampMs;
        m_lastPreheatMs = line.stampMs;
        m_expect = Expect::TickPosition;
        break;
    case PanelLine::TemperatureFrame:
        m_lastPreheatMs = line.stampMs;
        break;
    case PanelLine::CrcError:
        ++m_test.preheat.crcErrors;
        m_lastPreheatMs = line.stampMs;
        break;
    case PanelLine::Sensor:
        if (m_test.preheat.firstSensor < 0)
            m_test.preheat.firstSensor = line.number;
        m_test.preheat.lastSensor = line.number;
        m_lastPreheatMs = line.stampMs;
        break;
    case PanelLine::Reading: {
        Reading reading;
        reading.temps = line.temps;
        if (line.stampMs >= 0)
            reading.timeS = (line.stampMs - m_logOriginMs) / 1000.0;
        else
            ++m_unstampedReadings;
        m_test.readings.append(reading);
        if (!std::isnan(controlTemperature(reading)))
            m_expect = Expect::ControlPosition;
        break;
    }
    case PanelLine::Duties:
        if (m_expect == Expect::ControlDuties) {
            commitControlStep(&line);
            m_expect = Expect::Nothing;
        } else {
            ++m_strayDuties;
            ++m_test.unrecognisedLines;
        }
        break;
    case PanelLine::BmcOpened:
        ++m_test.links.bmcOpened;
        break;
    case PanelLine::BmcOpenFailed:
        ++m_test.links.bmcOpenFailed;
        break;
    case PanelLine::CpldOpened:
        ++m_test.links.cpldOpened;
        break;
    case PanelLine::CpldOpenFailed:
        ++m_test.links.cpldOpenFailed;
        break;
    case PanelLine::BmcHangUp:
        ++m_test.links.bmcHangUps;
        break;
    case PanelLine::CpldHangUp:
        ++m_test.links.cpldHangUps;
        break;
    case PanelLine::PositionSaveFailed:
        ++m_test.links.positionSaveFailures;
        break;
    case PanelLine::BmcOpenError:
    case PanelLine::CpldOpenError:
        break;
    }
}

void RecordBuilder::touch(qint64 stampMs)
{
    if (stampMs < 0)
        return;
    if (m_logOriginMs < 0)
        m_logOriginMs = stampMs;
    if (m_firstMs < 0) {
        m_firstMs = stampMs;
        m_test.firstTime = stampToDateTime(stampMs);
    }
    m_lastMs = stampMs;
}

void RecordBuilder::startRun(std::optional<int> loadedPosition)
{
    if (hasRun(m_test))
        startTest();
    else if (m_runStarted)
        ++m_runsWithoutTest;
    m_runStarted = true;
    m_lastTick = 0;
    m_position = loadedPosition;
    m_test.lift.startPosition = loadedPosition.value_or(-1);
    m_test.lift.endPosition = m_test.lift.startPosition;
}

void RecordBuilder::startTest()
{
    finishTest();
    m_test = TestRecord();
    m_test.logPath = m_logPath;
    m_test.lift.startPosition = m_position.value_or(-1);
    m_test.lift.endPosition = m_test.lift.startPosition;
    m_firstMs = m_lastMs = m_firstTickMs = m_lastPreheatMs = -1;
    m_notUtf8 = m_malformed = m_unstampedReadings = m_strayDuties = m_jumps = 0;
    m_runsWithoutTest = 0;
    m_firstJump.clear();
}

void RecordBuilder::liftStep(int position)
{
    LiftFigures &lift = m_test.lift;
    if (m_position) {
        const int change = position - *m_position;
        if (change == 1)
            ++lift.stepsUp;
        else if (change == -1)
            ++lift.stepsDown;
        else if (change == 0)
            ++lift.stepsRefused;
        else if (m_jumps++ == 0)
            m_firstJump = QString("%1 to %2").arg(*m_position).arg(position);
    }
    if (lift.startPosition < 0 && !m_position)
        lift.startPosition = position;
    m_position = position;
    lift.endPosition = position;
}

void RecordBuilder::commitControlStep(const LogLine *duties)
{
    Reading &reading = m_test.readings.last();
    reading.liftPosition = m_pendingPositionText;
    if (duties) {
        reading.heaterDuty = intern(duties->first);
        reading.fanDuty = intern(duties->second);
    }
    liftStep(m_pendingPosition);
}

QString RecordBuilder::intern(const TextSpan &text)
{
    const QByteArray key = QByteArray::fromRawData(text.data, text.size);
    auto it = m_texts.constFind(key);
    if (it != m_texts.constEnd())
        return *it;
    if (m_texts.size() >= maxSharedTexts)
        m_texts.clear();
    const QString value = QString::fromLatin1(text.data, text.size);
    m_texts.insert(QByteArray(text.data, text.size), value);
    return value;
}

void RecordBuilder::applyStage(TestRecord &t) const
{
    const int inferred = inferStage(t);
    if (m_givenStage != 0) {
        t.stage = m_givenStage;
        if (inferred != 0 && inferred != m_givenStage)
            t.notes << QString("The stage was given as %1 °C, but the log looks like the %2 °C "
                               "stage.")
                           .arg(m_givenStage)
                           .arg(inferred);
    } else {
        t.stage = inferred;
        t.stageInferred = true;
        if (inferred == 0)
            t.notes << "The log does not tell the stage; give it with --stage.";
    }
}

QStringList RecordBuilder::countedNotes() const
{
    QStringList notes;
    if (m_test.preheat.ticks == 0 && !m_test.readings.isEmpty())
        notes << "The log begins inside a test: its pre-heat is not in it.";
    if (m_runsWithoutTest > 0)
        notes << QString("Counted with this test: %1 of the panel that started no test.")
                     .arg(plural(m_runsWithoutTest, "earlier run", "earlier runs"));
    if (m_notUtf8 > 0)
        notes << QString("%1 not valid UTF-8 (counted as not recognised).")
                     .arg(plural(m_notUtf8, "line is", "lines are"));
    if (m_malformed > 0)
        notes << QString("%1 like the panel's but cannot be read (counted as not recognised).")
                     .arg(plural(m_malformed, "line looks", "lines look"));
    if (m_strayDuties > 0)
        notes << QString("%1 without a reading and lift step before it (counted as not "
                         "recognised).")
                     .arg(plural(m_strayDuties, "duty line", "duty lines"));
    if (m_jumps > 0)
        notes << QString("The lift position jumped by more than one step %1 (first from %2).")
                     .arg(plural(m_jumps, "time", "times"), m_firstJump);
    if (m_firstMs >= 0 && m_unstampedReadings > 0)
        notes << QString("%1 no timestamp.")
                     .arg(plural(m_unstampedReadings, "reading has", "readings have"));
    return notes;
}

void RecordBuilder::closeTest()
{
    m_test.lastTime = stampToDateTime(m_lastMs);
    if (m_firstTickMs >= 0 && m_lastPreheatMs >= 0)
        m_test.preheat.seconds = (m_lastPreheatMs - m_firstTickMs) / 1000.0;
    m_test.notes += countedNotes();
}

void RecordBuilder::finishTest()
{
    closeTest();
    applyStage(m_test);
    m_tests.append(m_test);
}

QVector<TestRecord> RecordBuilder::finish(bool lastLineCut)
{
    if (m_expect == Expect::ControlDuties) {
        commitControlStep(nullptr);
        m_test.notes << "The log ends inside a control step: the last reading has its lift "
                        "step but no duties.";
    }
    if (lastLineCut)
        m_test.notes << "The log's last line has no line end: it was cut off while being "
                        "written, and is left out.";

    if (!hasRun(m_test) && !m_tests.isEmpty()) {
        // A run without a test at the end belongs to the test before it.
        closeTest();
        absorb(m_tests.last(), m_test);
        m_tests.last().notes << "Counted with this test: a later run of the panel that "
                                "started no test.";
    } else {
        finishTest();
    }
    for (int i = 0; i < m_tests.size(); ++i) {
        m_tests[i].number = i + 1;
        m_tests[i].testsInLog = m_tests.size();
    }
    return m_tests;
}
