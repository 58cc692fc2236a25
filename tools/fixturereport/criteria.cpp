/*
 * Reads, finds and writes the criteria that tests are judged by. One table, criterionKeys(),
 * serves both directions: findKey() and setValue() take names, ranges and target fields from it to
 * read a file, and criteriaFileText() walks it to write one, so a key added there is parsed,
 * checked and documented alike. findCriteria() picks a file and hands it to readCriteria(), which
 * stops at the first line that is wrong. A stage's values are gathered on the way and laid over
 * the top level once the whole file has been read.
 */
#include "criteria.h"

#include "stages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace {

const QString systemFile = QStringLiteral("/etc/fixturepanel/criteria.ini");
const QString section = QStringLiteral("[criteria]");

QString userFile()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A variable that is set but empty counts as unset.
    if (config.isEmpty())
        config = QDir::home().filePath(".config");
    return QDir(config).filePath("fixturepanel/criteria.ini");
}

// The pointer leads into the static table of criterionKeys(), so it stays valid while
// readCriteria() keeps it beside a stage's value. Names are matched with their case; nullptr means
// there is no such key.
const CriterionKey *findKey(const QString &name)
{
    for (const CriterionKey &key : criterionKeys())
        if (name == QLatin1String(key.name))
            return &key;
    return nullptr;
}

// Empty when the value is good and stored in criteria, else what is wrong with it.
QString setValue(const CriterionKey &key, const QString &text, Criteria &criteria)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return QString("\"%1\" is not a number").arg(text);
    if (key.whole && value != std::floor(value))
        return QString("%1 is not a whole number").arg(text);
    // Both ends belong to the range: band takes 0.5 and 20 but not 20.5.
    if (value < key.min || value > key.max)
        return QString("%1 is out of range (%2 to %3)")
            .arg(text, criteriaNumber(key.min), criteriaNumber(key.max));
    // Reached only by a value that passed every check, so a refused one leaves criteria as it was.
    criteria.*key.field = value;
    return QString();
}

// "[40], [70]"
QStringList stageSections()
{
    // Built from panelStages, so the error text and the written file follow the stages the program
    // knows.
    QStringList names;
    for (const PanelStage &stage : panelStages)
        names << QString("[%1]").arg(stage.temperature);
    return names;
}

} // namespace

const QVector<CriterionKey> &criterionKeys()
{
    // Built at the first call and kept for the life of the program. The line breaks inside a
    // meaning are where criteriaFileText() starts a new comment line, so each part has to fit on
    // one line by itself.
    static const QVector<CriterionKey> keys{
        {"band", &Criteria::band, 0.5, 20, false,
         "Half the width of the band around the stage temperature, in °C: the band of\n"
         "70 °C with band = 2 runs from 68 to 72 °C."},
        {"control_share", &Criteria::controlShare, 0, 100, false,
         "Share of the regulation readings, in %, whose control temperature (the mean of\n"
         "CPU0_CHA … CPU0_CHF, the panel's own) must be in the band."},
        {"channel_band", &Criteria::channelBand, 0.5, 50, false,
         "Half the width of the band, in °C around the stage temperature, that each of the\n"
         "24 channels is held to. Wider than band: the channels spread around the control\n"
         "temperature, which is the mean of six of them."},
        {"channel_share", &Criteria::channelShare, 0, 100, false,
         "Share of the regulation readings, in %, that every one of the 24 channels must\n"
         "have in its band (channel_band); 0: each channel's share is shown, not judged."},
        {"max_gap", &Criteria::maxGap, 0, 86400, false,
         "Longest time allowed without a reading, in seconds: between two readings,\n"
         "from regulation's start to its first, and from the last to the test's end."},
        {"max_above", &Criteria::maxAbove, 0, 200, false,
         "Degrees above the stage temperature, in °C, that no channel may reach at any\n"
         "reading of the test."},
        {"min_dwell", &Criteria::minDwell, 0, 10080, false,
         "Time in regulation required, in minutes, from its first reading to its last,\n"
         "the gaps of more than 2 s without a reading left out; 0: not judged. A test\n"
         "that ended sooner is INCOMPLETE."},
        {"heaters_off", &Criteria::heatersOff, 0, 100000, true,
         "Periods allowed in which the panel held the heaters off for want of a reading\n"
         "or after a safety trip."},
    };
    return keys;
}

QString criteriaNumber(double value)
{
    // 'g' leaves out trailing zeros, and ten digits write a limit such as 86400 without an
    // exponent.
    return QString::number(value, 'g', 10);
}

CriteriaResult readCriteria(const QString &path)
{
    CriteriaResult result;
    result.source = path;
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        result.error = QString("%1: cannot be read (%2)")
                           .arg(path, QFileInfo(path).isDir() ? "a folder" : file.errorString());
        return result;
    }
    // The first = splits the line, and the blanks around it belong to neither side: "band = 2"
    // gives "band" and "2". A line "band =" matches with an empty value, which setValue() then
    // refuses as not a number.
    static const QRegularExpression assignment("^([^=]*?)\\s*=\\s*(.*)$");
    QStringList seen;
    int number = 0;
    // The section the lines are in: 0 the top level, else a stage's temperature.
    int stage = 0;
    QStringList sections;
    // Kept for each stage apart from seen, so a key may stand once at the top level and once more
    // in each stage's section.
    QMap<int, QStringList> stageKeys;
    QMap<int, QVector<QPair<const CriterionKey *, double>>> stageValues;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        ++number;
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        // This heading may be left out or repeated before the first stage's section. After one it
        // falls through to the check of stage headings and is refused, so a file cannot return to
        // the top level.
        if (line == section && stage == 0)
            continue;
        // Returns a copy of the result with the error set, so that a caller can write "return
        // fail(…)". Keys read before the bad line are still in that copy; error tells whether the
        // criteria may be used.
        const auto fail = [&](const QString &key, const QString &what) {
            result.error = QString("%1:%2: %3%4")
                               .arg(path)
                               .arg(number)
                               .arg(key.isEmpty() ? QString() : key + ": ", what);
            return result;
        };
        if (line.startsWith('[')) {
            // "[70]" without its brackets is 70. The heading is then rebuilt from the number and
            // compared, since toInt() would also take "070" or "+70"; with one spelling for each
            // stage, the search for a repeated heading can compare plain text.
            const int temperature = line.mid(1, line.size() - 2).toInt();
            if (!line.endsWith(']') || rowOfStage(temperature) < 0 ||
                line != QString("[%1]").arg(temperature))
                return fail(QString(), QString("%1: the sections are %2 and a stage's, %3")
                                           .arg(line, section, stageSections().join(", ")));
            if (sections.contains(line))
                return fail(QString(), QString("%1: given twice").arg(line));
            sections << line;
            stage = temperature;
            continue;
        }
        const auto m = assignment.match(line);
        if (!m.hasMatch())
            return fail(QString(), QString("\"%1\" is not key = value").arg(line));
        const QString name = m.captured(1);
        const CriterionKey *key = findKey(name);
        if (!key)
            return fail(name, "unknown key");
        QStringList &keys = stage == 0 ? seen : stageKeys[stage];
        if (keys.contains(name))
            return fail(name, "given twice");
        keys << name;
        // A scratch copy for a stage's value: setValue() checks and stores it there, and just that
        // one field is carried over to stageValues. The top level is written directly.
        Criteria own;
        const QString wrong = setValue(*key, m.captured(2), stage == 0 ? result.criteria : own);
        if (!wrong.isEmpty())
            return fail(name, wrong);
        if (stage != 0)
            stageValues[stage] << qMakePair(key, own.*key->field);
    }
    // A stage's section holds its own keys over the top level, wherever the top level's are.
    for (auto it = stageValues.cbegin(); it != stageValues.cend(); ++it) {
        // Starts from the finished top level and replaces only the keys the section gave: with
        // band = 3 at the top and max_gap = 5 under [70], stage 70 gets band 3 and max_gap 5. A
        // section without keys gets no entry here, and criteriaFor() then falls back to the top
        // level.
        Criteria own = result.criteria;
        for (const auto &value : it.value())
            own.*value.first->field = value.second;
        result.stages.insert(it.key(), own);
    }
    return result;
}

CriteriaResult findCriteria()
{
    // The first file that exists decides alone: it is not merged with the other, and when it is
    // unreadable or wrong its error is returned instead of trying the next.
    for (const QString &path : {userFile(), systemFile})
        if (QFileInfo::exists(path))
            return readCriteria(path);
    CriteriaResult builtIn;
    builtIn.source = QStringLiteral("built-in");
    return builtIn;
}

QString criteriaFileText()
{
    QString text = "# What fixturereport holds each test to. A test passes when it meets every\n"
                   "# criterion below and has at least one reading; the record lists each with\n"
                   "# its limit and the figure the test reached.\n"
                   "# A user's ~/.config/fixturepanel/criteria.ini comes before this file, and\n"
                   "# fixturereport --criteria FILE before both.\n"
                   "\n" +
                   section + '\n';
    // The values written come from the defaults of Criteria itself, the same ones findCriteria()
    // returns when there is no file, so the two cannot drift apart.
    const Criteria defaults;
    for (const CriterionKey &key : criterionKeys()) {
        text += '\n';
        for (const QString &line : QString::fromUtf8(key.meaning).split('\n'))
            text += "# " + line + '\n';
        text += QString("# From %1 to %2.\n").arg(criteriaNumber(key.min), criteriaNumber(key.max));
        text += QString("%1 = %2\n").arg(key.name, criteriaNumber(defaults.*key.field));
    }
    // The sample section stays commented out, so the file as written sets nothing for a single
    // stage.
    text += "\n# A stage's own criteria come in its section, after the keys above, which are\n"
            "# the default for every stage: a test of that stage is held to the keys given\n"
            "# there and to the ones above for the rest. Sections: " +
            stageSections().join(", ") +
            ". For instance:\n"
            "# [40]\n"
            "# channel_band = 4\n";
    return text;
}
