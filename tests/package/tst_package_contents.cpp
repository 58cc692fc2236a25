// The package's files, their modes and links, and its control data, read from the .deb itself.
#include "debpackage.h"

#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Kept without a leading slash, because it is joined both to the listing's paths, which lose their
// "./", and to m_root.filePath(), where QTemporaryDir accepts relative paths only.
const QString programFolder = QStringLiteral("opt/fixturepanel/bin/");

// One line of the package listing, filled by listEntries(). linkTarget stays empty for anything
// but a symbolic link, so comparing it also proves that a plain file is not a link.
struct Entry
{
    QString mode; // as tar lists it, for instance -rwxr-xr-x
    QString owner;
    QString linkTarget;
};

// What files() demands of one path. The owner has no field here because root/root is required of
// all of them.
struct ExpectedFile
{
    QString path;
    QString mode;
    QString linkTarget;
};

// Drives the expected files, the manual page rows and the library and hardening rows, so a program
// added here is covered by all of these tests at once. REPORT_TOOL_BUILT must be defined by the
// build as a value usable in an if.
QStringList packagedPrograms()
{
    QStringList programs{QStringLiteral("fixturepanel"), QStringLiteral("fixturepanel-record"),
                         QStringLiteral("fixturesim")};
    if (REPORT_TOOL_BUILT)
        programs << QStringLiteral("fixturereport");
    return programs;
}

QString manualPage(const QString &program)
{
    return QStringLiteral("usr/share/man/man1/%1.1.gz").arg(program);
}

// The complete list of what the package may hold besides folders: files() checks that each one is
// there, nothingElse() that there are no others. With three programs it has 3 × 3 + 1 + 6 + 1 = 17
// entries; with the report tool there are 4 × 3 + 1 + 6 + 1 + 1 = 21.
QVector<ExpectedFile> expectedFiles()
{
    QVector<ExpectedFile> files;
    for (const QString &program : packagedPrograms()) {
        files.append({programFolder + program, QStringLiteral("-rwxr-xr-x"), {}});
        // The link text itself is compared, not where it leads. From usr/bin two steps up reach
        // the root, so the expected text is ../../opt/fixturepanel/bin/ and the program's name.
        files.append({QStringLiteral("usr/bin/") + program, QStringLiteral("lrwxrwxrwx"),
                      QStringLiteral("../../") + programFolder + program});
        files.append({manualPage(program), QStringLiteral("-rw-r--r--"), {}});
    }
    // The panel's motor.ini, beside its executable, is the state folder's.
    files.append({programFolder + QStringLiteral("motor.ini"), QStringLiteral("lrwxrwxrwx"),
                  QStringLiteral("../../../var/opt/fixturepanel/motor.ini")});
    for (const char *path :
         {"usr/share/applications/fixturepanel.desktop",
          "usr/share/icons/hicolor/scalable/apps/fixturepanel.svg",
          "usr/share/doc/fixturepanel/examples/99-fixture-serial.rules",
          "usr/share/doc/fixturepanel/copyright", "usr/share/doc/fixturepanel/changelog.gz",
          "usr/share/lintian/overrides/fixturepanel"})
        files.append({QString::fromLatin1(path), QStringLiteral("-rw-r--r--"), {}});
    if (REPORT_TOOL_BUILT)
        files.append(
            {QStringLiteral("etc/fixturepanel/criteria.ini"), QStringLiteral("-rw-r--r--"), {}});
    files.append({QStringLiteral("etc/fixturepanel/limits.ini"), QStringLiteral("-rw-r--r--"), {}});
    return files;
}

// Returns empty bytes when gzip fails. The changelog test then has no entry to read the version
// from, so the failure shows up there.
QByteArray gunzip(const QString &path)
{
    const CommandResult unzip = runCommand(QStringLiteral("gzip"), {"-dc", path});
    return unzip.exitCode == 0 ? unzip.out : QByteArray();
}

// "-rwxr-xr-x root/root 1234 2026-01-01 10:00 ./opt/... [-> target]"
QMap<QString, Entry> listEntries(const QByteArray &listing)
{
    // Keyed by path without "./" and without a folder's final slash, the form that expectedFiles()
    // uses. The package's root "./" therefore gets the empty string as its key.
    QMap<QString, Entry> entries;
    for (const QString &line : QString::fromUtf8(listing).split('\n', Qt::SkipEmptyParts)) {
        // Columns are padded with a varying number of spaces, hence the split on runs of white
        // space. This relies on packaged paths that contain no spaces themselves.
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (fields.size() < 6)
            continue;
        QString path = fields[5].mid(2); // without "./"
        if (path.endsWith('/'))
            path.chop(1);
        // For a link, "->" is field 6 and the target field 7: "lrwxrwxrwx root/root 0 2026-01-01
        // 10:00 ./usr/bin/fixturesim -> ../../opt/..." has eight fields. A plain file has six and
        // gets an empty target.
        entries.insert(path, {fields[0], fields[1], fields.size() >= 8 ? fields[7] : QString()});
    }
    return entries;
}

// With a single field named, dpkg-deb -f prints only its value, and trimming removes the line end.
// The exit code is not looked at: a failed call gives whatever was printed, normally an empty
// string, which the comparisons then reject.
QString controlField(const QString &field)
{
    return QString::fromUtf8(
               runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), packageFile(), field})
                   .out)
        .trimmed();
}

// Package names of a Depends field, alternatives included, without versions.
QSet<QString> dependedPackages()
{
    // "libc6 (>= 2.34), liba | libb (>= 1)" becomes libc6, liba and libb. An empty Depends gives a
    // set that holds one empty string, so callers must reject an empty package name before they
    // look it up.
    QSet<QString> packages;
    for (const QString &relation : controlField(QStringLiteral("Depends")).split(',')) {
        for (const QString &alternative : relation.split('|'))
            packages.insert(alternative.trimmed().section(' ', 0, 0));
    }
    return packages;
}

// Tells compiled programs from scripts by the first four bytes. A file that is missing, unreadable
// or shorter than that counts as not ELF.
bool isElf(const QString &path)
{
    QFile file(path);
    // The literal is in two parts because E is a hexadecimal digit: written as one, the escape
    // would take it in as part of the number.
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f"
                                                                        "ELF");
}

// The package that holds a library; Debian's merged /usr lists some under /lib only.
QString owningPackage(const QString &libraryPath)
{
    // dpkg -S matches the path as the package recorded it, which may differ from the one the
    // loader reports. So /usr/lib/x is also tried as /lib/x, and /lib/x as /usr/lib/x, with the
    // reported path first.
    QStringList candidates{libraryPath};
    if (libraryPath.startsWith(QStringLiteral("/usr/lib/")))
        candidates << libraryPath.mid(4);
    else if (libraryPath.startsWith(QStringLiteral("/lib/")))
        candidates << QStringLiteral("/usr") + libraryPath;
    for (const QString &candidate : candidates) {
        const CommandResult search = runCommand(QStringLiteral("dpkg"), {"-S", candidate});
        // The output reads like "libc6:amd64: /lib/...", so the text before the first colon is the
        // name without its architecture, as Depends usually writes it. When no candidate is known
        // to dpkg, the result is empty.
        if (search.exitCode == 0)
            return QString::fromUtf8(search.out).section(':', 0, 0);
    }
    return {};
}

} // namespace

class PackageContents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void files_data();
    void files();
    void nothingElse();
    void control_data();
    void control();
    void maintainerScripts();
    void dependsNameEveryLibrary_data();
    void dependsNameEveryLibrary();
    void menuEntry();
    void iconRenders();
    void lintianClean();
    void manualPagesRender_data();
    void manualPagesRender();
    void panelPageSaysWhereFilesLive();
    void copyrightAndChangelog();
    void hardened_data();
    void hardened();

private:
    // Modes, owners and links are checked from this listing rather than from the unpacked tree,
    // since files unpacked by an ordinary user belong to that user and no longer show root/root.
    QMap<QString, Entry> m_entries;
    // The unpacked package, for tests that need a file's content or run a tool on it. The folder
    // is deleted along with the test object.
    QTemporaryDir m_root;
};

// Qt Test runs this before the other slots and their data functions, and runs none of them if it
// fails. They can therefore rely on m_entries and m_root being filled, which
// dependsNameEveryLibrary_data() needs to choose its rows.
void PackageContents::initTestCase()
{
    QVERIFY2(QFile::exists(packageFile()),
             qPrintable(packageFile() + " is missing; scripts/package builds it"));
    const CommandResult listing =
        runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), packageFile()});
    QVERIFY2(listing.exitCode == 0, qPrintable(listing.describe()));
    m_entries = listEntries(listing.out);
    QString error;
    QVERIFY2(unpackPackage(m_root.path(), &error), qPrintable(error));
}

void PackageContents::files_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("linkTarget");
    for (const ExpectedFile &file : expectedFiles())
        QTest::newRow(qPrintable(file.path)) << file.path << file.mode << file.linkTarget;
}

// The presence check comes first because value() would return an empty Entry for an unknown path,
// and the failure would then be about a mode rather than about the missing file.
void PackageContents::files()
{
    QFETCH(QString, path);
    QFETCH(QString, mode);
    QFETCH(QString, linkTarget);
    QVERIFY2(m_entries.contains(path), qPrintable(path + " is not in the package"));
    const Entry entry = m_entries.value(path);
    QCOMPARE(entry.mode, mode);
    QCOMPARE(entry.owner, QStringLiteral("root/root"));
    QCOMPARE(entry.linkTarget, linkTarget);
}

// Compares whole sets, so a stray file fails just as a missing one does. Folders are not listed in
// expectedFiles(); they only have to be root's with mode 0755, and that includes the package's
// root.
void PackageContents::nothingElse()
{
    QSet<QString> expected;
    for (const ExpectedFile &file : expectedFiles())
        expected.insert(file.path);
    QSet<QString> packaged;
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) {
        if (entry->mode.startsWith('d'))
            QVERIFY2(entry->mode == QStringLiteral("drwxr-xr-x") &&
                         entry->owner == QStringLiteral("root/root"),
                     qPrintable(entry.key() + ": " + entry->mode + " " + entry->owner));
        else
            packaged.insert(entry.key());
    }
    QCOMPARE(packaged, expected);
    // The state folder is the maintainer scripts' to make: a folder of the package would be
    // set back to root's on every upgrade and removed with the package.
    QVERIFY(!m_entries.contains(QStringLiteral("var/opt/fixturepanel")));
}

void PackageContents::control_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("Package") << "Package"
                             << "fixturepanel";
    QTest::newRow("Version") << "Version" << PACKAGE_VERSION;
    QTest::newRow("Architecture") << "Architecture" << debArchitecture();
}

// Goes through the same controlField() as the Depends test, so the value is compared without
// surrounding white space.
void PackageContents::control()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QCOMPARE(controlField(field), value);
}

void PackageContents::maintainerScripts()
{
    QTemporaryDir control;
    const CommandResult extract = runCommand(QStringLiteral("dpkg-deb"),
                                             {QStringLiteral("-e"), packageFile(), control.path()});
    QVERIFY2(extract.exitCode == 0, qPrintable(extract.describe()));
    for (const char *name : {"preinst", "postinst", "postrm"}) {
        const QString path = control.filePath(QString::fromLatin1(name));
        QVERIFY2(QFile::exists(path), name);
        // The mask drops the 0x0700 bits, which Qt uses for the rights of the user running the
        // test and which vary with who that is. What remains must be exactly 0755.
        QCOMPARE(QFile::permissions(path) & 0x7077,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        // sh -n parses the script without executing it, so the test changes nothing on the machine
        // that runs it.
        const CommandResult syntax = runCommand(QStringLiteral("sh"), {"-n", path});
        QVERIFY2(syntax.exitCode == 0, qPrintable(syntax.describe()));
    }
    // The report's criteria and the heater checks' limits are the configuration files;
    // motor.ini is state, not one.
    QFile conffiles(control.filePath(QStringLiteral("conffiles")));
    QVERIFY(conffiles.open(QIODevice::ReadOnly));
    // An exact comparison, including order and line ends: criteria.ini, if built, comes before
    // limits.ini. dpkg treats the files listed here as the administrator's and keeps local changes
    // on upgrade, so an extra name matters as much as a missing one.
    QCOMPARE(conffiles.readAll(),
             QByteArray(REPORT_TOOL_BUILT ? "/etc/fixturepanel/criteria.ini\n" : "") +
                 "/etc/fixturepanel/limits.ini\n");
}

void PackageContents::dependsNameEveryLibrary_data()
{
    QTest::addColumn<QString>("program");
    for (const QString &program : packagedPrograms()) {
        // Scripts have no dynamic section for objdump or readelf to read, so they get no row. A
        // missing program gets none either; files() is the test that reports it.
        if (isElf(m_root.filePath(programFolder + program)))
            QTest::newRow(qPrintable(program)) << program;
    }
}

// Each library a program loads by name must come from a package that Depends names, so that
// the package cannot be installed without it.
void PackageContents::dependsNameEveryLibrary()
{
    QFETCH(QString, program);
    const QString path = m_root.filePath(programFolder + program);

    const CommandResult resolved = runCommand(QStringLiteral("ldd"), {path});
    // ldd can exit with 0 although a library is missing, so its text is searched as well.
    QVERIFY2(resolved.exitCode == 0 && !resolved.out.contains("not found"),
             qPrintable(resolved.describe()));
    QMap<QString, QString> libraryPaths;
    // Takes "libc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x...)" apart into name and path. Lines
    // without an arrow and a path, such as the one for the kernel's vdso, do not match.
    const QRegularExpression resolvedLine(QStringLiteral("^\\s*(\\S+) => (/\\S+)"),
                                          QRegularExpression::MultilineOption);
    for (auto match = resolvedLine.globalMatch(QString::fromUtf8(resolved.out)); match.hasNext();) {
        const QRegularExpressionMatch line = match.next();
        libraryPaths.insert(line.captured(1), line.captured(2));
    }

    // ldd also lists the libraries that other libraries pull in, which are for those libraries'
    // packages to depend on. The NEEDED entries name just the ones this program asks for itself,
    // and the map from ldd supplies their paths.
    const CommandResult headers = runCommand(QStringLiteral("objdump"), {"-p", path});
    QVERIFY2(headers.exitCode == 0, qPrintable(headers.describe()));
    const QRegularExpression neededLine(QStringLiteral("^\\s*NEEDED\\s+(\\S+)"),
                                        QRegularExpression::MultilineOption);
    const QSet<QString> depended = dependedPackages();
    int needed = 0;
    for (auto match = neededLine.globalMatch(QString::fromUtf8(headers.out)); match.hasNext();) {
        const QString library = match.next().captured(1);
        ++needed;
        QVERIFY2(libraryPaths.contains(library), qPrintable(library + " is not resolved"));
        const QString package = owningPackage(libraryPaths.value(library));
        // Must come before the lookup in depended: if Depends were empty, the set would hold an
        // empty string and an unowned library would seem to be covered.
        QVERIFY2(!package.isEmpty(), qPrintable(library + " belongs to no package"));
        QVERIFY2(depended.contains(package),
                 qPrintable(library + " comes from " + package + ", which Depends does not name"));
    }
    // If objdump's format stopped matching the expression, the loop would check nothing and the
    // test would pass; the count prevents that.
    QVERIFY2(needed > 0, "objdump listed no needed library");
}

void PackageContents::menuEntry()
{
    const QString entry =
        m_root.filePath(QStringLiteral("usr/share/applications/fixturepanel.desktop"));
    const CommandResult validate = runCommand(QStringLiteral("desktop-file-validate"), {entry});
    // The validator can print warnings and hints while still exiting with 0, so any output counts
    // as a failure.
    QVERIFY2(validate.exitCode == 0 && validate.out.isEmpty() && validate.err.isEmpty(),
             qPrintable(validate.describe()));

    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Reads the first line that starts with the key and an equals sign. A missing key gives an
    // empty string, which fails the comparisons below.
    const auto value = [&text](const QString &key) {
        return QRegularExpression(QStringLiteral("^%1=(.*)$").arg(key),
                                  QRegularExpression::MultilineOption)
            .match(text)
            .captured(1);
    };
    // The menu starts the launcher that keeps the log, found on the PATH through /usr/bin.
    QCOMPARE(value(QStringLiteral("Exec")), QStringLiteral("fixturepanel-record"));
    QVERIFY(m_entries.contains(QStringLiteral("usr/bin/fixturepanel-record")));
    // Icon holds a bare name, without folder or extension, so the path is put together the way the
    // icon theme lays it out.
    QVERIFY(m_entries.contains(QStringLiteral("usr/share/icons/hicolor/scalable/apps/") +
                               value(QStringLiteral("Icon")) + QStringLiteral(".svg")));
}

void PackageContents::iconRenders()
{
    const QString icon =
        m_root.filePath(QStringLiteral("usr/share/icons/hicolor/scalable/apps/fixturepanel.svg"));
    const CommandResult render =
        runCommand(QStringLiteral("rsvg-convert"), {"-w", "48", "-h", "48", icon});
    QVERIFY2(render.exitCode == 0, qPrintable(render.describe()));
    const QImage image = QImage::fromData(render.out, "PNG");
    // Data that is not a readable PNG gives a null image of size 0 × 0, so this also catches a
    // failed decode.
    QCOMPARE(image.size(), QSize(48, 48));

    int opaque = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Half-transparent pixels, such as smoothed edges, count neither as filled nor as
            // colours; otherwise the blending alone could supply enough different colours.
            if (qAlpha(pixel) == 255) {
                ++opaque;
                colours.insert(pixel);
            }
        }
    }
    // A drawing that fills its square, in more than a flat colour or two.
    QVERIFY2(opaque > image.width() * image.height() * 3 / 4, qPrintable(QString::number(opaque)));
    QVERIFY2(colours.size() > 4, qPrintable(QString::number(colours.size())));
}

// Debian's conventions, beyond the tags the package overrides, each with its reason. An
// override that no longer matches a tag is reported too (unused-override).
void PackageContents::lintianClean()
{
    // Lintian unpacks and inspects the whole package, so it gets four minutes in place of the
    // default one. Its exit code can be 0 with tags printed, hence the demand for empty output,
    // informational tags included.
    const CommandResult lintian =
        runCommand(QStringLiteral("lintian"), {"--display-info", packageFile()}, 240000);
    QVERIFY2(lintian.finished && lintian.exitCode == 0 && lintian.out.isEmpty(),
             qPrintable(lintian.describe()));
}

void PackageContents::manualPagesRender_data()
{
    QTest::addColumn<QString>("program");
    for (const QString &program : packagedPrograms())
        QTest::newRow(qPrintable(program)) << program;
}

void PackageContents::manualPagesRender()
{
    QFETCH(QString, program);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A fixed locale and width keep the rendered text the same whatever the environment of the
    // test run, since the check below compares line breaks and indentation.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    const CommandResult page =
        runCommand(QStringLiteral("man"),
                   {"--warnings", "-l", m_root.filePath(manualPage(program))}, 60000, environment);
    // With --warnings the formatter's complaints go to standard error while the page still
    // renders, so standard error must be empty too.
    QVERIFY2(page.exitCode == 0 && page.err.isEmpty(), qPrintable(page.describe()));
    const QString text = QString::fromUtf8(page.out);
    QVERIFY2(text.contains(QStringLiteral("NAME\n       ") + program + " - "),
             qPrintable(text.left(500)));
    for (const char *section : {"SYNOPSIS", "DESCRIPTION", "SEE ALSO"})
        QVERIFY2(text.contains(QLatin1String(section)), section);
}

void PackageContents::panelPageSaysWhereFilesLive()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Wide enough to keep the facts on one line: at 80 columns a phrase such as "never as root"
    // could be broken between two words and would not be found.
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("500"));
    const CommandResult page = runCommand(
        QStringLiteral("man"), {"-l", m_root.filePath(manualPage(QStringLiteral("fixturepanel")))},
        60000, environment);
    QVERIFY2(page.exitCode == 0, qPrintable(page.describe()));
    // Hyphens as man renders them for the terminal.
    const QString text = QString::fromUtf8(page.out).replace(QChar(0x2010), '-');
    for (const char *fact : {"/var/opt/fixturepanel/motor.ini", "/opt/fixturepanel/bin/motor.ini",
                             "~/fixturepanel-logs/", "fixturepanel-record", "dialout", "115200",
                             "921600", "never as root", "fixturereport"})
        QVERIFY2(text.contains(QLatin1String(fact)), fact);
}

void PackageContents::copyrightAndChangelog()
{
    QFile copyright(m_root.filePath(QStringLiteral("usr/share/doc/fixturepanel/copyright")));
    QVERIFY(copyright.open(QIODevice::ReadOnly));
    const QByteArray text = copyright.readAll();
    QVERIFY(text.startsWith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    QVERIFY(text.contains("\nLicense: GPL-3.0-or-later\n"));
    QVERIFY(text.contains("/usr/share/common-licenses/GPL-3"));

    // The changelog's latest entry is this version.
    QTemporaryDir work;
    const QString changelog = work.filePath(QStringLiteral("changelog"));
    QFile plain(changelog);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write(gunzip(m_root.filePath(QStringLiteral("usr/share/doc/fixturepanel/changelog.gz"))));
    // Closing writes out QFile's buffer. Without it, dpkg-parsechangelog could read an empty or
    // incomplete file.
    plain.close();
    const CommandResult parsed = runCommand(QStringLiteral("dpkg-parsechangelog"),
                                            {"-l", changelog, "--show-field", "Version"});
    QVERIFY2(parsed.exitCode == 0, qPrintable(parsed.describe()));
    QCOMPARE(QString::fromUtf8(parsed.out).trimmed(), QStringLiteral(PACKAGE_VERSION));
}

void PackageContents::hardened_data()
{
    // The same rows as the library test, compiled programs only, since readelf has nothing to say
    // about a script.
    dependsNameEveryLibrary_data();
}

// The flags a Debian build sets: the programs parse what comes in over the serial lines.
void PackageContents::hardened()
{
    QFETCH(QString, program);
    const QString path = m_root.filePath(programFolder + program);
    // -W keeps each entry on one line, which the expressions below need because their dot does not
    // match a line end.
    const CommandResult dynamic = runCommand(QStringLiteral("readelf"), {"-W", "-d", "-l", path});
    QVERIFY2(dynamic.exitCode == 0, qPrintable(dynamic.describe()));
    const QString text = QString::fromUtf8(dynamic.out);
    // RELRO and BIND_NOW belong together: all symbols are resolved at start, so the whole table of
    // their addresses can then be made read-only. With RELRO alone a part of it stays writable.
    QVERIFY2(text.contains(QStringLiteral("GNU_RELRO")), "no RELRO");
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\(FLAGS\\)\\s+BIND_NOW"))),
             "no bind-now");
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\(FLAGS_1\\)\\s+Flags:.*PIE"))),
             "not position-independent");
    // The dynamic symbols remain in a stripped program, so this works on the binaries as packaged.
    // The import of __stack_chk_fail shows that protected functions were compiled in, not that
    // each function is protected.
    const CommandResult symbols = runCommand(QStringLiteral("readelf"), {"-W", "--dyn-syms", path});
    QVERIFY2(symbols.exitCode == 0, qPrintable(symbols.describe()));
    QVERIFY2(symbols.out.contains("__stack_chk_fail"), "no stack protector");
    // The simulator and the report tool call C library functions of sizes known only at run
    // time, so fortify leaves its checking variants in them; the panel calls none (see its
    // lintian override).
    if (program != QStringLiteral("fixturepanel"))
        QVERIFY2(QString::fromUtf8(symbols.out)
                     .contains(QRegularExpression(QStringLiteral("__\\w+_chk@"))),
                 "no fortified function");
}

// Creates a QCoreApplication only, so the tests need no display; QImage works without a GUI
// application.
QTEST_GUILESS_MAIN(PackageContents)
#include "tst_package_contents.moc"
