// Replays every file of one fuzz target's corpus through that target, one test row a file.
#include <QDir>
#include <QFile>
#include <QtTest>
#include <cstdint>

// The entry point that libFuzzer calls. C linkage lets it resolve to whichever target is linked
// in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

class FuzzReplay : public QObject
{
    Q_OBJECT
private slots:
    void corpusIsThere();
    void replay_data();
    void replay();

private:
    static QStringList corpus();
};

QStringList FuzzReplay::corpus()
{
    // Sorting by name keeps the row order the same from run to run.
    return QDir(FUZZ_CORPUS_DIR).entryList(QDir::Files, QDir::Name);
}

void FuzzReplay::corpusIsThere()
{
    // A missing folder gives an empty list, which would leave replay() without inputs. The folder
    // is printed on failure.
    QVERIFY2(corpus().size() >= 5, FUZZ_CORPUS_DIR);
}

void FuzzReplay::replay_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &name : corpus())
        QTest::newRow(qPrintable(name)) << QDir(FUZZ_CORPUS_DIR).filePath(name);
}

void FuzzReplay::replay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    // Zero is the normal return value; a crash in the target ends the whole run.
    QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()),
                                    size_t(input.size())),
             0);
}

QTEST_GUILESS_MAIN(FuzzReplay)
#include "replaymain.moc"
