/*
 * Checks how ConsoleText reads a serial console's byte stream: it skips terminal sequences, finds
 * root prompts, gathers the hex digits of a reply and notices a login prompt. scan() reports the
 * prompts with their digits, while scanText() hands over the visible characters and stops at the
 * first prompt. Parsing state lives in the object between calls, so a stream may be cut anywhere.
 * startReply() and reset() differ in how much of that state they drop.
 */
#include "consoletext.h"

#include <QTest>

namespace {

// Each prompt as "end:digits:count": the index just past its "#" in the whole stream, the
// reply's kept digits in hex and how many it had.
QStringList promptsOf(ConsoleText &text, const QByteArrayList &feeds)
{
    QStringList prompts;
    int offset = 0;
    for (const QByteArray &feed : feeds) {
        // The index passed to the callback counts from the start of this feed; adding offset makes
        // it a place in the whole stream, so expected values don't depend on how the stream was
        // cut.
        text.scan(feed.constData(), feed.size(), [&](int end, const uint8_t *digits, int count) {
            QString kept;
            // count is the number of digits that arrived and may exceed what was stored, so the
            // loop stops at the capacity to stay inside the array.
            for (int i = 0; i < std::min(count, int(ConsoleText::replyDigitCapacity)); ++i)
                kept += QString::number(digits[i], 16);
            prompts << QString("%1:%2:%3").arg(offset + end).arg(kept).arg(count);
        });
        offset += feed.size();
    }
    return prompts;
}

} // namespace

class ConsoleTextTest : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void shownText_data();
    void shownText();
    void digitsBeyondCapacity();
    void startReplyDropsDigitsKeepsLogin();
    void resetForgetsLogin();
};

void ConsoleTextTest::text_data()
{
    QTest::addColumn<QByteArrayList>("feeds");
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<bool>("asksForLogin");

    // The first line has 7 bytes with its line end and the prompt 11 up to "#", hence 18; the
    // space after "#" is not counted.
    QTest::newRow("reply and prompt")
        << QByteArrayList{"1a 2b\r\nroot@bmc:~# "} << QStringList{"18:1a2b:4"} << false;
    QTest::newRow("hex over several lines") << QByteArrayList{"1a 2b\r\n3C\r\n\t4d \r\nroot@x#"}
                                            << QStringList{"24:1a2b3c4d:8"} << false;
    // One character that is neither hex nor blank disqualifies the line, so the 0x36 and 0x6c of
    // the echo are not taken for reply data.
    QTest::newRow("echoed command line adds no digits")
        << QByteArrayList{"ipmitool raw 0x36 0x6c\r\n1a\r\nroot@x#"} << QStringList{"35:1a:2"}
        << false;
    QTest::newRow("error text adds no digits")
        << QByteArrayList{"1a\r\nerror 42 dead beef\r\n2b\r\nroot@x#"} << QStringList{"35:1a2b:4"}
        << false;
    // Digits standing directly before "root@" still count, as a reply without a final line end
    // runs into the prompt.
    QTest::newRow("reply on the prompt's line")
        << QByteArrayList{"1a2broot@x#"} << QStringList{"11:1a2b:4"} << false;
    // A prompt closes its reply: the second one reports only 2b, although that stands on the line
    // of the first prompt.
    QTest::newRow("two prompts in one feed") << QByteArrayList{"1a\r\nroot@x# 2b\r\nroot@x#"}
                                             << QStringList{"11:1a:2", "23:2b:2"} << false;
    // Ends count raw bytes, sequences included: 37 here for 11 visible characters up to "#". The
    // digits within the colour codes are no reply digits.
    QTest::newRow("colours in the prompt")
        << QByteArrayList{"\x1b[01;32mroot@bmc\x1b[00m:\x1b[01;34m~\x1b[00m# "}
        << QStringList{"37::0"} << false;
    QTest::newRow("colour inside a hex line")
        << QByteArrayList{"1a\x1b[0m2b\r\nroot@x#"} << QStringList{"17:1a2b:4"} << false;
    QTest::newRow("bracketed paste switch")
        << QByteArrayList{"\x1b[?2004hroot@x# "} << QStringList{"15::0"} << false;
    // The title holds a complete prompt and hex digits, and neither may be reported.
    QTest::newRow("window title by BEL hides its text")
        << QByteArrayList{"\x1b]0;root@bmc: 1a#\x07root@x#"} << QStringList{"25::0"} << false;
    QTest::newRow("window title by ESC backslash")
        << QByteArrayList{"\x1b]0;root@a#\x1b\\root@x#"} << QStringList{"20::0"} << false;
    // Without this rule a title that is never closed would swallow the prompts after it.
    QTest::newRow("a stray OSC ends at the line's end")
        << QByteArrayList{"\x1b]0;title\nroot@x#"} << QStringList{"17::0"} << false;
    // The "B" belongs to the sequence and is not counted as a hex digit.
    QTest::newRow("character set switch")
        << QByteArrayList{"\x1b(Broot@x#"} << QStringList{"10::0"} << false;
    QTest::newRow("two-byte escape")
        << QByteArrayList{"\x1b=1a\r\nroot@x#"} << QStringList{"13:1a:2"} << false;
    QTest::newRow("CAN aborts a sequence")
        << QByteArrayList{"\x1b[12\x18root@x#"} << QStringList{"12::0"} << false;
    // The length is given because the literal contains a NUL, at which the plain constructor would
    // stop.
    QTest::newRow("NUL and DEL are no text")
        << QByteArrayList{QByteArray("1\0a\x7f\r\nro\0ot@x#", 14)} << QStringList{"14:1a:2"}
        << false;
    QTest::newRow("line feed cancels a prompt")
        << QByteArrayList{"root@bmc\n:~# "} << QStringList{} << false;
    QTest::newRow("line feed cancels a candidate, the next line is one")
        << QByteArrayList{"root@a\nroot@b#"} << QStringList{"14::0"} << false;
    QTest::newRow("a prompt needs root")
        << QByteArrayList{"admin@bmc:~$ \r\nuser@x# "} << QStringList{} << false;
    // On the second "r" the match must start again with that very character; dropping it would
    // leave "oot@" and miss the prompt.
    QTest::newRow("rroot@ still is one")
        << QByteArrayList{"rroot@x#"} << QStringList{"8::0"} << false;
    QTest::newRow("prompt split over feeds")
        << QByteArrayList{"1", "a\r", "\nro", "ot@b", "mc:~", "#", " "} << QStringList{"15:1a:2"}
        << false;
    QTest::newRow("sequence split over feeds")
        << QByteArrayList{"\x1b", "[01", ";32", "mroot@x#"} << QStringList{"15::0"} << false;
    // The closing ESC ends one feed and its backslash opens the next.
    QTest::newRow("title split over feeds")
        << QByteArrayList{"\x1b]0;root", "@a#\x1b", "\\root@x#"} << QStringList{"20::0"} << false;
    QTest::newRow("login prompt") << QByteArrayList{"\r\nbmc login: "} << QStringList{} << true;
    QTest::newRow("password prompt") << QByteArrayList{"Password:"} << QStringList{} << true;
    QTest::newRow("coloured login prompt")
        << QByteArrayList{"\x1b[1mbmc login:\x1b[0m  "} << QStringList{} << true;
    // The line feed after the answer ends the login state, and the answer "root" without "@"
    // starts no prompt.
    QTest::newRow("login answered, root prompt")
        << QByteArrayList{"bmc login: root\r\nroot@x:~# "} << QStringList{"26::0"} << false;
    // Text after the colon shows that the line is no question waiting for an answer.
    QTest::newRow("login in the middle of a line is none")
        << QByteArrayList{"last login: Mon"} << QStringList{} << false;
}

void ConsoleTextTest::text()
{
    QFETCH(QByteArrayList, feeds);
    QFETCH(QStringList, prompts);
    QFETCH(bool, asksForLogin);

    ConsoleText text;
    QCOMPARE(promptsOf(text, feeds), prompts);
    QCOMPARE(text.asksForLogin(), asksForLogin);

    // Byte by byte the console reads the same.
    ConsoleText bytewise;
    // Cutting after each byte puts a feed border inside every sequence, prompt and number of the
    // row, so state kept only within one call would show up here.
    QByteArrayList bytes;
    const QByteArray whole = feeds.join();
    for (const char c : whole)
        bytes << QByteArray(1, c);
    QCOMPARE(promptsOf(bytewise, bytes), prompts);
    QCOMPARE(bytewise.asksForLogin(), asksForLogin);
}

void ConsoleTextTest::shownText_data()
{
    QTest::addColumn<QByteArrayList>("feeds");
    QTest::addColumn<QByteArray>("shown");
    // Where the first prompt ends in the whole stream; -1 for none.
    QTest::addColumn<int>("promptEnd");

    QTest::newRow("text up to the prompt") << QByteArrayList{" Board Serial : A1\r\nroot@x# rest"}
                                           << QByteArray(" Board Serial : A1\r\nroot@x#") << 27;
    // promptEnd counts the 31 raw bytes although only 11 are shown, so it can't be used as an
    // index into the shown text.
    QTest::newRow("sequences and NUL removed")
        << QByteArrayList{QByteArray("\x1b[1mA\x1b[0m\0B\x7f\x1b]0;title\x07"
                                     "C\nroot@x#",
                                     31)}
        << QByteArray("ABC\nroot@x#") << 31;
    QTest::newRow("an OSC cut by a line feed keeps the line feed")
        << QByteArrayList{"A\x1b]0;t\nB"} << QByteArray("A\nB") << -1;
    QTest::newRow("split feeds") << QByteArrayList{"Se", "rial\x1b", "[0m : 1\r\nro", "ot@x", "# "}
                                 << QByteArray("Serial : 1\r\nroot@x#") << 23;
    QTest::newRow("no prompt") << QByteArrayList{"login: "} << QByteArray("login: ") << -1;
}

void ConsoleTextTest::shownText()
{
    QFETCH(QByteArrayList, feeds);
    QFETCH(QByteArray, shown);
    QFETCH(int, promptEnd);

    ConsoleText text;
    QByteArray seen;
    int offset = 0;
    int end = -1;
    for (const QByteArray &feed : feeds) {
        // A negative result means that this feed held no prompt. After the first prompt the loop
        // ends, so the remaining feeds are not read.
        const int at = text.scanText(feed.constData(), feed.size(), [&](char c) { seen += c; });
        if (at >= 0) {
            end = offset + at;
            break;
        }
        offset += feed.size();
    }
    QCOMPARE(seen, shown);
    QCOMPARE(end, promptEnd);
}

void ConsoleTextTest::digitsBeyondCapacity()
{
    ConsoleText text;
    // 100 digits, 2 bytes of line end and 7 of prompt give 109. The count stays 100 while the kept
    // digits end at the capacity, so the test needs a capacity of at most 100.
    const QByteArray reply = QByteArray(100, 'f') + "\r\nroot@x#";
    const QStringList prompts = promptsOf(text, {reply});
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts[0], QString("109:%1:100").arg(QString(ConsoleText::replyDigitCapacity, 'f')));
}

void ConsoleTextTest::startReplyDropsDigitsKeepsLogin()
{
    ConsoleText text;
    // The reply is cut in the middle of a prompt. startReply() must forget both 1a and the
    // half-matched "roo", or the "t@x#" that follows would complete a prompt.
    promptsOf(text, {"1a\r\nroo"});
    text.startReply();
    QCOMPARE(promptsOf(text, {"t@x#\r\n2b\r\nroot@x#"}), QStringList{"17:2b:2"});

    ConsoleText login;
    promptsOf(login, {"bmc login: "});
    // A login prompt still waits for its answer when a new reply is awaited, so this state
    // outlives startReply(); only the test below, with reset(), clears it.
    login.startReply();
    QVERIFY(login.asksForLogin());
}

void ConsoleTextTest::resetForgetsLogin()
{
    ConsoleText text;
    promptsOf(text, {"bmc login: "});
    text.reset();
    QVERIFY(!text.asksForLogin());
}

QTEST_APPLESS_MAIN(ConsoleTextTest)
#include "tst_logic_consoletext.moc"
