// The worker's exchange of the board's FRU at each BMC connect.

#include "boardfru.h"
#include "serialworker.h"

#include <QDebug>
#include <QSerialPort>
#include <QTimer>

namespace {

// A FRU print is some 1 KiB; a console that shows more without a prompt is not printing one.
constexpr int fruTextCap = 16 * 1024;
// A console whose echo was still on shows the line it was typed.
const char echoOffLine[] = "stty -echo";

} // namespace

void SerialWorker::beginBoardFru()
{
    if (!fruTimer) {
        fruTimer = new QTimer(this);
        fruTimer->setSingleShot(true);
        connect(fruTimer, &QTimer::timeout, this, &SerialWorker::onBoardFruSilence);
    }
    m_fruStep = FruStep::AwaitEchoOff;
    m_fruConsole.reset();
    m_fruScanned = 0;
    m_fruText.clear();
    connect(m_portBMC, &QSerialPort::readyRead, this, &SerialWorker::onReadyReadFru,
            Qt::UniqueConnection);
}

void SerialWorker::onReadyReadFru()
{
    if (m_fruStep == FruStep::Off)
        return;
    const QByteArray shown = m_portBMC->peek(m_portBMC->bytesAvailable());
    // What the port held at the peek, less what the prompts since took of it.
    int taken = 0;
    while (taken + m_fruScanned < shown.size() && m_fruStep != FruStep::Off) {
        const int from = taken + m_fruScanned;
        const int end =
            m_fruConsole.scanText(shown.constData() + from, shown.size() - from, [this](char c) {
                if (m_fruText.size() < fruTextCap)
                    m_fruText += c;
            });
        if (end < 0) {
            m_fruScanned = shown.size() - taken;
            break;
        }
        m_fruScanned += end;
        const int held = m_fruScanned;
        boardFruPrompt(m_fruConsole.promptDigits() == ConsoleText::replyDigitCapacity);
        if (m_fruScanned == 0)
            taken += held;
    }
    // Nothing is typed at a login prompt: a FRU command would be taken for a user name.
    if (m_fruStep == FruStep::AwaitEchoOff && m_fruConsole.asksForLogin())
        endBoardFru(boardfru::noneLine(QStringLiteral("the console asks for a login")));
    else if (m_fruStep == FruStep::AwaitReply && m_fruText.size() >= fruTextCap)
        endBoardFru(boardfru::noneLine(QStringLiteral("no FRU in the console's text")));
}

void SerialWorker::boardFruPrompt(bool fullReading)
{
    // The console still answers polls, a panel's before: its reading goes where readings go,
    // and this console's FRU is not read.
    if (fullReading) {
        endBoardFru(boardfru::noneLine(QStringLiteral("the console prints readings")));
        return;
    }
    m_portBMC->read(m_fruScanned);
    m_fruScanned = 0;
    m_pacer.promptUnread(false);
    // A prompt right after the echo of "stty -echo" is its answer, though an earlier one (the
    // shell's first, shown as the port opened) was taken for it.
    const bool answersEchoOff =
        m_fruStep == FruStep::AwaitEchoOff || m_fruText.contains(echoOffLine);
    if (!answersEchoOff) {
        endBoardFru(boardfru::lineOfReply(m_fruText));
        return;
    }
    m_fruText.clear();
    if (m_fruStep == FruStep::AwaitReply)
        return;
    m_portBMC->write(boardfru::command, sizeof(boardfru::command) - 1);
    m_portBMC->flush();
    m_pacer.lineTyped(m_clock.elapsed());
    m_fruStep = FruStep::AwaitReply;
    fruTimer->start(boardfru::replyLimitMs);
}

void SerialWorker::onBoardFruSilence()
{
    if (m_fruStep == FruStep::AwaitReply)
        endBoardFru(boardfru::noneLine(boardfru::noReplyReason()));
}

// A poll is typed only once the FRU is read. A console that has not answered "stty -echo"
// by the first poll gets no FRU command: the polls come first.
bool SerialWorker::boardFruLetsPoll()
{
    if (m_fruStep == FruStep::AwaitEchoOff)
        endBoardFru(boardfru::noneLine(QStringLiteral("no root prompt before the first poll")));
    return m_fruStep == FruStep::Off;
}

void SerialWorker::endBoardFru(const QString &line)
{
    qDebug().noquote() << line;
    stopBoardFru();
    if (!m_readingBMC)
        return;
    // The console's silence counts from now, and what it has shown since is read as in
    // regulation.
    clearBmcInput();
    if (m_portBMC->isOpen() && m_portBMC->bytesAvailable() > 0)
        onReadyReadBMC();
}

void SerialWorker::stopBoardFru()
{
    if (m_fruStep == FruStep::Off)
        return;
    m_fruStep = FruStep::Off;
    m_fruText.clear();
    m_fruScanned = 0;
    if (fruTimer)
        fruTimer->stop();
    if (m_portBMC)
        disconnect(m_portBMC, &QSerialPort::readyRead, this, &SerialWorker::onReadyReadFru);
}
