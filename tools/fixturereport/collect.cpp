/*
 * Gathers the summary.json files found under the given folders into one CSV table, a row for each
 * record. The columns table drives both the header and the rows: valueAt follows a column's path
 * into the JSON and cell turns the value into a field. Work stops at the first folder or file that
 * fails, and the CSV is handed over only when every record went through.
 */
#include "collect.h"

#include "csvwriter.h"
#include "summaryjson.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

// A column: its name, and where its value lies in summary.json ("board/serial").
struct Column
{
    const char *name;
    const char *path;
};

// Header and rows both run over this table, so a column is added or moved here alone. The folder
// column is not in it; collectRecords appends that last.
const Column columns[] = {
    {"record_id", "record_id"},
    {"verdict", "verdict"},
    {"failed", "failed"},
    {"incomplete_because", "incomplete_because"},
    {"test", "test"},
    {"tests_in_log", "tests_in_log"},
    {"stage_c", "stage_c"},
    {"unit", "unit"},
    {"board_serial", "board/serial"},
    {"board_part", "board/part"},
    {"board_product", "board/product"},
    {"operator", "operator"},
    {"fixture", "fixture"},
    {"clock_zone_offset_min", "clock_zone/offset"},
    {"clock_zone_name", "clock_zone/name"},
    {"clock_zone_recorded", "clock_zone/recorded"},
    {"start_request", "start_request/time"},
    {"regulation_start", "regulation_start/time"},
    {"end", "end/time"},
    {"end_by", "end/by"},
    {"regulation_readings", "regulation_readings"},
    {"regulation_s", "durations/regulation_s"},
    {"preheat_s", "durations/preheat_s"},
    {"control_mean_c", "control_mean_c"},
    {"control_share_in_band_pct", "control_share_in_band_pct"},
    {"worst_channel", "worst_channel"},
    {"worst_channel_share_pct", "worst_channel_share_pct"},
    {"highest_c", "highest_c"},
    {"highest_channel", "highest_channel"},
    {"longest_gap_s", "longest_gap/seconds"},
    {"log", "provenance/log"},
    {"log_sha256", "provenance/log_sha256"},
    {"first_line", "provenance/first_line"},
    {"last_line", "provenance/last_line"},
    {"criteria_file", "provenance/criteria_file"},
    {"made", "provenance/made"},
};

// Each step down treats a value that is not an object as an empty one, so a missing "board" makes
// "board/serial" undefined rather than an error, and cell leaves the field empty.
QJsonValue valueAt(const QJsonObject &record, const char *path)
{
    QJsonValue value = record;
    for (const QString &key : QString::fromLatin1(path).split('/'))
        value = value.toObject().value(key);
    return value;
}

// "+08:00" as minutes east of UTC, 480: a number, which no spreadsheet takes for a formula.
QJsonValue offsetMinutes(const QJsonValue &offset)
{
    // Text of another shape passes unchanged, and a missing offset stays undefined. The sign is
    // applied to the whole sum: "-05:30" gives 5 * 60 + 30 = 330, then -330.
    const QString text = offset.toString();
    if (text.size() != 6 || text[3] != ':')
        return offset;
    const int minutes = text.mid(1, 2).toInt() * 60 + text.mid(4, 2).toInt();
    return text[0] == '-' ? -minutes : minutes;
}

// Every text is guarded: units, operators and paths come from outside.
QByteArray cell(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? "true" : "false";
    case QJsonValue::Double:
        return QByteArray::number(value.toDouble(), 'g', 12);
    case QJsonValue::String:
        return csvTextField(value.toString());
    // A list becomes a single field with its items separated by spaces, so it cannot shift the
    // columns after it.
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items << item.toString();
        return csvTextField(items.join(' '));
    }
    // Null and missing values still take up their place as an empty field.
    default:
        return QByteArray();
    }
}

} // namespace

// On failure, error is set and csv stays unassigned, though records may already count the files
// read before. Folders without any summary.json give a table with just the header.
CollectResult collectRecords(const QStringList &folders)
{
    CollectResult result;
    QStringList paths;
    for (const QString &folder : folders) {
        if (!QFileInfo(folder).isDir()) {
            result.error = QString("%1: not a folder").arg(folder);
            return result;
        }
        QDirIterator it(folder, {QStringLiteral("summary.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
    }
    // Directory iteration has no promised order; sorting by path makes the row order repeatable.
    std::sort(paths.begin(), paths.end());
    QByteArray csv;
    for (const Column &c : columns)
        csv += QByteArray(c.name) + ',';
    csv += "folder\r\n";
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            result.error = QString("%1: cannot be read (%2)").arg(path, file.errorString());
            return result;
        }
        // Content that is not a JSON object yields an empty object, whose version reads as 0, so
        // broken files are caught by the version check below.
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        if (record.value("schema_version").toInt() != summarySchemaVersion) {
            result.error = QString("%1: not a record of schema version %2")
                               .arg(path)
                               .arg(summarySchemaVersion);
            return result;
        }
        for (const Column &c : columns) {
            const QJsonValue value = valueAt(record, c.path);
            // The offset is picked out by its path, so this string must change together with the
            // path in the columns table.
            csv += cell(qstrcmp(c.path, "clock_zone/offset") == 0 ? offsetMinutes(value) : value) +
                   ',';
        }
        // The folder is the one holding the summary.json itself, not the one passed in. It closes
        // the row, which is why each cell before it ends in a comma.
        csv += csvTextField(QFileInfo(path).absolutePath()) + "\r\n";
        ++result.records;
    }
    result.csv = csv;
    return result;
}
