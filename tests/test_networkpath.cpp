// Finding the database: NetworkPath.sfe as it is read and written, and the
// database it names.
#include "data/database.h"
#include "data/file/schema.h"
#include "data/file/signature.h"
#include "data/server/serveraddress.h"
#include "scoped.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace quillory;
using test::header;
using test::kFileNotFoundText;
using test::kInitFailed;
using test::readAll;
using test::writeAll;

class TestNetworkPath : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { test::pinEnglishUs(); }

    // --- Reading NetworkPath.sfe --------------------------------------------------

    void theFirstFieldOfNetworkPath_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain path")
            << QByteArray("/srv/data/records.mdb") << "/srv/data/records.mdb";
        QTest::newRow("CR LF ending")
            << QByteArray("/srv/data/records.mdb\r\n") << "/srv/data/records.mdb";
        QTest::newRow("LF ending")
            << QByteArray("/srv/data/records.mdb\nsecond line\n") << "/srv/data/records.mdb";
        QTest::newRow("only the first line")
            << QByteArray("/a/records.mdb\r\n/b/records.mdb\r\n") << "/a/records.mdb";
        QTest::newRow("leading blanks skipped")
            << QByteArray("   \t /srv/data/records.mdb\r\n") << "/srv/data/records.mdb";
        QTest::newRow("quoted path with a comma")
            << QByteArray("\"/srv/Smith, Jones/records.mdb\"\r\n")
            << "/srv/Smith, Jones/records.mdb";
        QTest::newRow("quoted after blanks")
            << QByteArray("  \"/srv/a,b/records.mdb\",next\r\n") << "/srv/a,b/records.mdb";
        QTest::newRow("unquoted path with a comma")
            << QByteArray("/srv/Smith, Jones/records.mdb\r\n") << "/srv/Smith";
        QTest::newRow("blanks inside kept")
            << QByteArray("/srv/my data/records.mdb\r\n") << "/srv/my data/records.mdb";
        QTest::newRow("non-Latin letters")
            << QString::fromUtf8("/srv/\u65e5\u672c/records.mdb\r\n").toUtf8()
            << QString::fromUtf8("/srv/\u65e5\u672c/records.mdb");
        QTest::newRow("empty file") << QByteArray() << "";
        QTest::newRow("empty line") << QByteArray("\r\n/srv/records.mdb\r\n") << "";
        QTest::newRow("doubled quote inside quotes")
            << QByteArray("\"/srv/The \"\"Best\"\" Co/records.mdb\"\r\n")
            << "/srv/The \"Best\" Co/records.mdb";
        QTest::newRow("an open quote ends with the line")
            << QByteArray("\"/srv/a\r\nb\"\r\n") << "/srv/a";
        QTest::newRow("no more of a line than a path can be")
            << QByteArray(10'000'000, 'a') << QString(16 * 1024, u'a');
        // A server's URI is the whole line, commas (several hosts) included.
        QTest::newRow("server URI with commas")
            << QByteArray("postgresql://h1,h2:5433/quillory?sslmode=prefer\r\nnext\r\n")
            << "postgresql://h1,h2:5433/quillory?sslmode=prefer";
        QTest::newRow("server URI between blanks")
            << QByteArray(" \t POSTGRES://office/quillory  \r\n") << "POSTGRES://office/quillory";
        QTest::newRow("quoted server URI")
            << QByteArray("\"postgresql://a,b/q\",x\r\n") << "postgresql://a,b/q";
        QTest::newRow("a path that only names a server")
            << QByteArray("/srv/postgresql://x,y\r\n") << "/srv/postgresql://x";
    }
    void theFirstFieldOfNetworkPath() {
        QFETCH(QByteArray, text);
        QFETCH(QString, field);
        QCOMPARE(readLocation(text), field);
        if (!isServerLocation(field))
            QCOMPARE(readFirstField(text), field);
    }

    // What the program writes reads back as the same path; a plain path is
    // written as it stands.
    void aWrittenPathReadsBackWhole_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("quoted");
        QTest::newRow("plain") << "/opt/quillory/records.mdb" << false;
        QTest::newRow("blanks inside") << "/opt/my programs/records.mdb" << false;
        QTest::newRow("a comma") << "/opt/Smith, Co/quillory/records.mdb" << true;
        QTest::newRow("a quote") << "/opt/The \"Best\" Co/records.mdb" << true;
        QTest::newRow("a comma and a quote") << "/opt/\"A\", B/records.mdb" << true;
        QTest::newRow("a leading blank") << " opt/records.mdb" << true;
        QTest::newRow("a trailing blank") << "/opt/x /records.mdb " << false;
        QTest::newRow("non-Latin letters")
            << QString::fromUtf8("/opt/\u65e5\u672c, \u00e9/r.mdb") << true;
    }
    void aWrittenPathReadsBackWhole() {
        QFETCH(QString, path);
        QFETCH(bool, quoted);
        const QByteArray line = networkPathLine(path);
        QVERIFY(line.endsWith("\r\n"));
        QCOMPARE(line.startsWith('"'), quoted);
        if (!quoted)
            QCOMPARE(line, (path + QStringLiteral("\r\n")).toUtf8());
        QCOMPARE(readFirstField(line), path);
    }

    // A server's address that libpq cannot read is refused with libpq's
    // reason, but never with the part it quotes: that may be the password.
    void aServerAddressThatCannotBeReadNeverShowsItsPassword_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("says"); // empty: the address is read
        QTest::newRow("read") << "postgresql://alice:s3cret@office/books?sslmode=prefer"
                              << "";
        QTest::newRow("a bare % in the password")
            << "postgresql://alice:50%off@office/books"
            << "cannot be read: invalid percent-encoded token.";
        QTest::newRow("an IPv6 host left open") << "postgresql://alice:s3cret@[::1/books"
                                                << "cannot be read: end of string reached";
        QTest::newRow("a ; in an option")
            << "postgresql://alice:s3cret@office/books?sslmode=require;x"
            << "holds a \";\" in its \"sslmode\"";
    }
    void aServerAddressThatCannotBeReadNeverShowsItsPassword() {
        QFETCH(QString, uri);
        QFETCH(QString, says);
        Error error;
        const bool read = ServerAddress::parse(uri, &error).has_value();
        QCOMPARE(read, says.isEmpty());
        QVERIFY2(error.description.contains(says), qPrintable(error.description));
        for (const char* secret : {"s3cret", "50%off"})
            QVERIFY2(!error.description.contains(QLatin1String(secret)),
                     qPrintable(error.description));
    }

    // --- Opening --------------------------------------------------------------------

    void aFirstStartWritesNetworkPathAndOpensTheProgramDatabase() {
        test::TempProgram program;
        test::ScriptedPrompt prompt;
        const QString sfe = program.file(QStringLiteral("NetworkPath.sfe"));
        QVERIFY(!QFile::exists(sfe));
        Database db;
        QVERIFY(db.OpenDatabase());
        QCOMPARE(readAll(sfe), (program.dir() + QStringLiteral("/records.mdb\r\n")).toUtf8());
        QVERIFY(db.strDataPath.isEmpty());
        QCOMPARE(QFileInfo(db.databasePath()).canonicalFilePath(),
                 QFileInfo(program.databasePath()).canonicalFilePath());
        QVERIFY(db.cnMain.isOpen());
        QVERIFY(db.rsMain.isOpen());
        QVERIFY(db.rsMain.eof());
        QCOMPARE(db.rsMain.fieldCount(), 14);
        db.CloseDatabase();
        QVERIFY(!db.cnMain.isOpen());
        QVERIFY(!db.rsMain.isOpen());

        // The next start reads the file it wrote.
        Database again;
        QVERIFY(again.OpenDatabase());
        QCOMPARE(again.strDataPath, program.dir() + QStringLiteral("/records.mdb"));
        QVERIFY(prompt.verifyAllShown());
        QVERIFY(!QFile::exists(program.file(QStringLiteral("ErrLog.err"))));
    }

    void aProgramFolderWithACommaStartsAgainAndAgain() {
        test::TempProgram program(true, QStringLiteral("Smith, Co"));
        test::ScriptedPrompt prompt;
        for (int start = 1; start <= 2; ++start) {
            Database db;
            QVERIFY2(db.OpenDatabase(), qPrintable(QStringLiteral("start %1").arg(start)));
            QCOMPARE(db.databasePath(), program.databasePath());
            db.CloseDatabase();
        }
        QCOMPARE(readAll(program.file(QStringLiteral("NetworkPath.sfe"))),
                 (u'"' + program.databasePath() + QStringLiteral("\"\r\n")).toUtf8());
        QVERIFY(prompt.verifyAllShown());
    }

    // A full disk at the first start: nothing half written stays behind, the
    // failure is reported, and the next start writes the file.
    void aNetworkPathThatCannotBeWrittenIsReportedAndLeavesNoFile() {
        test::TempProgram program;
        test::ScriptedPrompt prompt;
        prompt.expectMessageTitled(QStringLiteral("ERROR"));
        prompt.expectMessage(kInitFailed, QStringLiteral("Quillory"));
        {
            const test::FileSizeLimit full(0);
            Database db;
            QVERIFY(!db.OpenDatabase());
        }
        QVERIFY(prompt.verifyAllShown());
        QVERIFY2(prompt.shown().first().text.contains(QStringLiteral("\r\n61:\r\nCannot write ")),
                 qPrintable(prompt.shown().first().text));
        QStringList files = QDir(program.dir()).entryList(QDir::Files | QDir::Hidden);
        files.removeAll(QStringLiteral("ErrLog.err"));
        QCOMPARE(files, QStringList{QStringLiteral("records.mdb")});
        QCOMPARE(header(program.databasePath()), signature::kMarker);

        Database db;
        QVERIFY(db.OpenDatabase());
        QCOMPARE(readAll(program.file(QStringLiteral("NetworkPath.sfe"))),
                 networkPathLine(program.databasePath()));
    }

    void aNetworkPathWithAnEndlessFirstLineFailsAtOnce() {
        test::TempProgram program;
        test::ScriptedPrompt prompt;
        QVERIFY(writeAll(program.file(QStringLiteral("NetworkPath.sfe")),
                         QByteArray(10'000'000, '/') + "\r\n"));
        prompt.expectMessageTitled(QStringLiteral("File not found"));
        prompt.expectMessage(kInitFailed, QStringLiteral("Quillory"));
        Database db;
        QVERIFY(!db.OpenDatabase());
        QVERIFY(prompt.verifyAllShown());
        QVERIFY(prompt.shown().first().text.size() < 1000);
    }

    // The database NetworkPath.sfe names is the one opened, written and
    // marked again at the end: a relative path from the program's folder
    // (while the current folder holds a database of the same name), a folder
    // whose name means something in a file URL, a comma inside quotes or
    // ending the path. The program's own database is neither made nor touched.
    void aNetworkPathOpensTheDatabaseItNames_data() {
        QTest::addColumn<bool>("programDatabase");
        QTest::addColumn<QString>("line");     // {shared}: a folder elsewhere
        QTest::addColumn<QString>("database"); // the path the program opens
        QTest::addColumn<QString>("dataPath"); // as the program keeps it
        QTest::newRow("relative: from the program's folder, not the current one")
            << false << "data/office.mdb"
            << "{program}/data/office.mdb"
            << "data/office.mdb";
        QTest::newRow("a folder with blanks, # and %")
            << false << "{shared}/Office #2 50%20 ?\u00e9/office.mdb"
            << "{shared}/Office #2 50%20 ?\u00e9/office.mdb"
            << "{shared}/Office #2 50%20 ?\u00e9/office.mdb";
        QTest::newRow("quoted, with a comma") << false << "\"{shared}/Smith, Jones/records.mdb\""
                                              << "{shared}/Smith, Jones/records.mdb"
                                              << "{shared}/Smith, Jones/records.mdb";
        QTest::newRow("unquoted, with a comma: the part before it")
            << false << "{shared}/records.mdb,old copy"
            << "{shared}/records.mdb"
            << "{shared}/records.mdb";
        QTest::newRow("another database beside the program's") << true << "{shared}/records.mdb"
                                                               << "{shared}/records.mdb"
                                                               << "{shared}/records.mdb";
    }
    void aNetworkPathOpensTheDatabaseItNames() {
        QFETCH(bool, programDatabase);
        QFETCH(QString, line);
        QFETCH(QString, database);
        QFETCH(QString, dataPath);
        test::TempProgram program(programDatabase);
        test::ScriptedPrompt prompt;
        QTemporaryDir shared;
        QTemporaryDir current;
        const auto place = [&](QString text) {
            return text.replace(QStringLiteral("{shared}"), shared.path())
                .replace(QStringLiteral("{program}"), program.dir());
        };
        database = place(database);
        const QString decoy = current.filePath(QStringLiteral("data/office.mdb"));
        for (const QString& path : {database, decoy}) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(createDatabaseFile(path));
        }
        const QByteArray programBefore = readAll(program.databasePath());
        QVERIFY(writeAll(program.file(QStringLiteral("NetworkPath.sfe")),
                         (place(line) + QStringLiteral("\r\n")).toUtf8()));
        const QString wasCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(current.path()));
        {
            Database db;
            const bool opened = db.OpenDatabase();
            QDir::setCurrent(wasCurrent);
            QVERIFY(opened);
            QCOMPARE(db.databasePath(), database);
            QCOMPARE(db.strDataPath, place(dataPath));
            QCOMPARE(header(database), signature::kPlain);
            QVERIFY(db.cnMain.execute(
                QStringLiteral("INSERT INTO tblcustomer (id, lname) VALUES (1, 'Named')")));
        }
        QVERIFY(prompt.verifyAllShown());
        QCOMPARE(header(database), signature::kMarker);
        QCOMPARE(
            test::scalarOn(database, QStringLiteral("SELECT lname FROM tblcustomer")).toString(),
            QStringLiteral("Named"));
        QCOMPARE(header(decoy), signature::kMarker);
        QCOMPARE(readAll(program.databasePath()), programBefore);
        if (!programDatabase)
            QVERIFY(!QFile::exists(program.databasePath()));
    }

    void aNetworkPathNamingAMissingFileFailsAndCreatesNothing() {
        test::TempProgram program(false);
        test::ScriptedPrompt prompt;
        QTemporaryDir shared;
        const QString missing = shared.filePath(QStringLiteral("gone/records.mdb"));
        QVERIFY(writeAll(program.file(QStringLiteral("NetworkPath.sfe")),
                         (missing + QStringLiteral("\r\n")).toUtf8()));
        prompt.expectMessageTitled(QStringLiteral("File not found"));
        prompt.expectMessage(kInitFailed, QStringLiteral("Quillory"));

        Database db;
        QVERIFY(!db.OpenDatabase());
        QVERIFY(prompt.verifyAllShown());
        QCOMPARE(prompt.shown().size(), 2);
        const test::ShownBox box = prompt.shown().first();
        QVERIFY2(box.text.startsWith(kFileNotFoundText + QStringLiteral("53:\r\n")),
                 qPrintable(box.text));
        QVERIFY2(box.text.contains(missing), qPrintable(box.text));
        QCOMPARE(box.icon, Prompt::Icon::Exclamation);
        QCOMPARE(box.buttons, Prompt::Buttons::Ok);

        QVERIFY(!db.cnMain.isOpen());
        QVERIFY(!db.rsMain.isOpen());
        QVERIFY(!QFile::exists(missing));
        QVERIFY(!QFile::exists(QFileInfo(missing).path()));
        QVERIFY(!QFile::exists(program.databasePath()));
        // Error 53 is shown, not logged.
        QVERIFY(!QFile::exists(program.file(QStringLiteral("ErrLog.err"))));
        db.CloseDatabase();
        QVERIFY(!QFile::exists(missing));
    }

    void aFirstStartWithoutTheDatabaseWritesNetworkPathAndFails() {
        test::TempProgram program(false);
        test::ScriptedPrompt prompt;
        prompt.expectMessageTitled(QStringLiteral("File not found"));
        prompt.expectMessage(kInitFailed, QStringLiteral("Quillory"));
        Database db;
        QVERIFY(!db.OpenDatabase());
        QVERIFY(prompt.verifyAllShown());
        QCOMPARE(readAll(program.file(QStringLiteral("NetworkPath.sfe"))),
                 (program.dir() + QStringLiteral("/records.mdb\r\n")).toUtf8());
        QVERIFY(!QFile::exists(program.databasePath()));
    }
};

QTEST_MAIN(TestNetworkPath)
#include "test_networkpath.moc"
