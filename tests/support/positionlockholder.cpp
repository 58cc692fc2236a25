// Holds a lock file the way another panel's save holds motor.ini.lock: Qt's own lock, taken
// by a live process. Prints "locked" once it holds it and lets go when its standard input
// ends or a line arrives; killed, it leaves the lock behind as a crashed panel would.
//   positionlockholder PATH.lock
#include <QCoreApplication>
#include <QLockFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: positionlockholder PATH.lock\n");
        return 2;
    }
    QLockFile lock(QString::fromLocal8Bit(argv[1]));
    if (!lock.tryLock(0)) {
        std::fprintf(stderr, "cannot take %s (error %d)\n", argv[1], int(lock.error()));
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
    lock.unlock();
    return 0;
}
