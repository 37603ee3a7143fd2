// Compact Database on a database server, from the Options menu: the same
// question, the refusal while another copy is connected (or the user may not
// maintain the tables), a failure at each step, and a maintenance that works:
// a backup copy the program opens as a database of its own with every row
// and cent, the server's own VACUUM (ANALYZE), and no copy writing meanwhile.
#include "compactionboxes.h"
#include "data/file/signature.h"
#include "data/server/servermaintenance.h"
#include "mainwindowharness.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>

using namespace quillory;
using namespace quillory::test;

namespace {

const QString kLostTitle = QStringLiteral("Database Server");
const QString kErrorTitle = QStringLiteral("ERROR");

const QString kFailureBox =
    QStringLiteral("An error has occurred.  Please contact the\r\nprogram vendor with the "
                   "following information if this problem persists.\r\n-2147467259:\r\ndisk on "
                   "fire");

// The program's writers' locks held on the harness's server database.
int writersHeld(MainWindowHarness& h) {
    return h.program
        .scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype='advisory' AND "
                               "granted AND database=(SELECT oid FROM pg_database WHERE "
                               "datname=current_database())"))
        .toInt();
}

// The program's tables the server's VACUUM and ANALYZE have both been over.
int maintainedTables(MainWindowHarness& h) {
    return h.program
        .scalar(QStringLiteral("SELECT count(*) FROM pg_stat_user_tables WHERE relname IN "
                               "('tblcustomer','tblservices','tblinvoice','tblbusoptions') AND "
                               "last_vacuum IS NOT NULL AND last_analyze IS NOT NULL"))
        .toInt();
}

} // namespace

class ServerMaintenanceTest : public QObject {
    Q_OBJECT

    std::optional<QTemporaryDir> m_temp; // the user's temporary directory, one for each row

private slots:
    void init() {
        noteStoreOfRow(int(Store::Server));
        m_temp.emplace();
        qputenv("TMPDIR", QFile::encodeName(m_temp->path()));
    }
    void cleanup() { compaction::setFailureInjection({}); }

    void compactDatabaseOnAServer_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("box");
        QTest::newRow("answered No") << "No" << QString();
        QTest::newRow("done") << "done" << kCompleted;
        QTest::newRow("another copy connected") << "copy" << kPermissionBox;
        QTest::newRow("tables of another owner") << "owner" << kPermissionBox;
        QTest::newRow("failure before the lock") << "Lock" << kFailureBox;
        QTest::newRow("failure before the backup") << "Backup" << kFailureBox;
        QTest::newRow("failure before the vacuum") << "Compact" << kFailureBox;
        QTest::newRow("failure before the check") << "Check" << kFailureBox;
        QTest::newRow("connection lost before the vacuum") << "lost" << kLostTitle;
        // backup.1.mdb cannot become backup.2.mdb: the new copy goes, the
        // copy before stays the newest.
        QTest::newRow("the older copies' names taken by folders") << "taken" << kErrorTitle;
    }
    void compactDatabaseOnAServer() {
        QFETCH(QString, situation);
        QFETCH(QString, box);
        if (!testserver::isConfigured())
            QSKIP("No test server: scripts/test.sh starts one (QUILLORY_TEST_SERVER)");
        MainWindowHarness h;
        QVERIFY(!h.program.serverDatabase().isEmpty());
        h.addCustomer(1, "Smith");
        h.addCustomer(2, QStringLiteral("O'Hara"), QStringLiteral("Анна"));
        for (int i = 1; i <= 40; ++i)
            h.addInvoice(i, 1, 999900, i == 1 ? 123456 : 0, 0);
        if (situation == u"owner") {
            // The tables are the superuser's; the program works as a role
            // that may read and write them, but not maintain them.
            h.program.sql(
                QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA public TO quillory_pw"));
            QString uri = h.program.location();
            uri.replace(QStringLiteral("user=quillory"),
                        QStringLiteral("user=quillory_pw&password=secret-pw"));
            QVERIFY(writeAll(h.program.file("NetworkPath.sfe"), uri.toUtf8() + "\r\n"));
        }
        QVERIFY(testserver::waitUntilNoCopies(h.program.serverDatabase()));
        // A backup copy of an earlier maintenance, kept as the older one.
        const QString backup = servermaintenance::backupPathFor(h.program.location());
        if (situation == u"done" || situation == u"taken") {
            QVERIFY(QDir().mkpath(QFileInfo(backup).absolutePath()));
            QVERIFY(writeAll(backup, "earlier"));
        }
        if (situation == u"taken")
            QVERIFY(QDir().mkpath(QFileInfo(backup).dir().filePath("backup.1.mdb/kept")) &&
                    QDir().mkpath(QFileInfo(backup).dir().filePath("backup.2.mdb/kept")));
        QVERIFY(h.start());
        Database other;
        if (situation == u"copy")
            QVERIFY(other.OpenDatabase());

        // Which steps ran, and whether the writers were held at each.
        QStringList steps;
        bool ended = false; // the connection ended, then the work

        compaction::setFailureInjection([&](compaction::Step step) {
            static const char* names[] = {"Lock", "Backup", "Compact", "Check"};
            const QString name = QString::fromLatin1(names[int(step)]);
            steps.append(name + u'=' + QString::number(writersHeld(h)));
            if (situation == u"lost" && step == compaction::Step::Compact)
                ended = h.program
                            .scalar(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM "
                                                   "pg_stat_activity WHERE "
                                                   "application_name='Quillory' AND datname=?"),
                                    {h.program.serverDatabase()})
                            .toInt() == 1;
            return name == situation ? Error{errnum::Unspecified, "disk on fire"} : Error::none();
        });
        h.prompt.expectMessage("Compress and repair the database?", "Confirmation Required",
                               situation == u"No" ? Prompt::No : Prompt::Yes,
                               Prompt::Buttons::YesNo);
        if (box == kCompleted)
            h.prompt.expectMessage(kCompleted, "Notice");
        else if (box == kPermissionBox)
            h.prompt.expectMessage(kPermissionBox, "Brandlewickery Maintenance Error!", Prompt::Ok,
                                   Prompt::Buttons::Ok, Prompt::Icon::Critical);
        else if (box == kFailureBox)
            h.prompt.expectMessage(kFailureBox, "ERROR", Prompt::Ok, Prompt::Buttons::Ok,
                                   Prompt::Icon::Exclamation);
        else if (!box.isEmpty())
            h.prompt.expectMessageTitled(box);
        // Any box comes once the work has ended.
        if (!box.isEmpty())
            h.prompt.whileShown([&] {
                ended = (situation != u"lost" || ended) &&
                        !h.window->findChild<QWidget*>("dlgCompactProgress") &&
                        !QApplication::overrideCursor();
            });
        h.get<QAction>("mnuOptionsData")->trigger();
        QVERIFY(h.prompt.verifyAllShown());
        QVERIFY(ended || box.isEmpty());

        if (situation == u"done") {
            QCOMPARE(readAll(QFileInfo(backup).dir().filePath("backup.1.mdb")),
                     QByteArray("earlier"));
            // The writers were held from the backup on, and are free again.
            QCOMPARE(steps, QStringList({"Lock=0", "Backup=1", "Compact=1", "Check=1"}));
            QCOMPARE(maintainedTables(h), 4);
            // The backup copy is a database of the program's, hidden as a
            // closed file is, with every row and cent.
            QCOMPARE(header(backup), signature::kMarker);
            QCOMPARE(scalarOn(backup, "SELECT sum(amountdue) FROM tblinvoice"),
                     QVariant(qlonglong(39996000)));
            QCOMPARE(scalarOn(backup, "SELECT sum(amountpaid) FROM tblinvoice"),
                     QVariant(qlonglong(123456)));
            QCOMPARE(scalarOn(backup, "SELECT fname FROM tblcustomer WHERE lname='O''Hara'"),
                     QVariant(QStringLiteral("Анна")));
            Database copy;
            QVERIFY(!copy.openLocation(backup));
            QVERIFY(copy.rsMain.open("SELECT count(*) FROM tblinvoice", copy.cnMain));
            QCOMPARE(copy.rsMain.field(0).toInt(), 40);
        } else if (situation == u"taken") {
            QCOMPARE(readAll(backup), QByteArray("earlier"));
            QCOMPARE(QDir(QFileInfo(backup).absolutePath()).entryList(QDir::Files),
                     QStringList{"backup.mdb"});
            QVERIFY(h.prompt.shown().constLast().text.contains("backup.1.mdb"));
            QCOMPARE(maintainedTables(h), 0);
        } else {
            const bool backedUp =
                situation == u"Compact" || situation == u"Check" || situation == u"lost";
            QVERIFY(!QFile::exists(backup) || backedUp);
            // Nothing half made is left beside it.
            if (QFileInfo::exists(QFileInfo(backup).absolutePath()))
                QCOMPARE(QDir(QFileInfo(backup).absolutePath()).entryList(QDir::Files),
                         QFile::exists(backup) ? QStringList{"backup.mdb"} : QStringList());
            if (!backedUp)
                QCOMPARE(maintainedTables(h), 0);
        }
        // However it ended, no copy is held off writing, and the window goes
        // on working on the server (after a lost connection, from the user's
        // next action, once the event loop has turned).
        QCOMPARE(writersHeld(h), 0);
        QCoreApplication::processEvents();
        QVERIFY(h.db.cnMain.isOpen());
        QVERIFY(h.selectCustomer(QStringLiteral("O'Hara-2")));
        QCOMPARE(h.get<QLineEdit>("txtCustFirst")->text(), QStringLiteral("Анна"));
    }

    // The backup copies' folder is named after the server's address without
    // its password: a new password finds the same copies, and no file name
    // shows it.
    void theBackupFolderIsNamedWithoutThePassword_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("bare");
        QTest::newRow("in the user part") << "postgresql://anna:s3cret@office/books"
                                          << "postgresql://anna@office/books";
        QTest::newRow("as an option alone") << "postgresql://office/books?password=s3cret"
                                            << "postgresql://office/books";
        QTest::newRow("among options")
            << "postgres://office:5433/books?sslmode=require&password=s3cret&connect_timeout=5"
            << "postgres://office:5433/books?sslmode=require&connect_timeout=5";
        QTest::newRow("last of the options") << "postgresql:///books?host=/run/pg&password=s3cret"
                                             << "postgresql:///books?host=/run/pg";
        QTest::newRow("several hosts") << "postgresql://anna:s3cret@h1:5432,h2:5433/books"
                                       << "postgresql://anna@h1:5432,h2:5433/books";
        QTest::newRow("none") << "postgresql://anna@office:5432/books?sslmode=require"
                              << "postgresql://anna@office:5432/books?sslmode=require";
    }
    void theBackupFolderIsNamedWithoutThePassword() {
        QFETCH(QString, uri);
        QFETCH(QString, bare);
        QCOMPARE(servermaintenance::withoutPassword(uri), bare);
        QCOMPARE(servermaintenance::backupPathFor(uri), servermaintenance::backupPathFor(bare));
        QVERIFY(!servermaintenance::backupPathFor(uri).contains(QStringLiteral("s3cret")));
        QVERIFY(servermaintenance::backupPathFor(uri).contains(QStringLiteral("/books-")));
    }
};

QTEST_MAIN(ServerMaintenanceTest)
#include "test_servermaintenance.moc"
