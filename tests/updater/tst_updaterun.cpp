// The updater end to end: an update server on 127.0.0.1 (or a local update
// package), a temporary installation with its database, and the updater's
// window run in this process with scripted prompts, or the real executable.
//
// The main program's name is set to one unique to this test run, and the
// main program of each temporary installation is a copy of the stand-in
// program (tests/updater/standin.cpp): started with "--wait" it is a running
// main program that ends when asked; restarted by the updater it leaves a
// mark. Only copies started here are ever ended.

#include "data/datamodule.h"
#include "httpserver.h"
#include "support/testsupport.h"
#include "updater/signature.h"
#include "updater/updatecatalog.h"
#include "updater/updatewindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Tests that must leave the installation unchanged compare the recorded version with this value.
const QString Installed = QStringLiteral("2026.12.01"); // the schema's TPara row

// The process id makes the name unique to this test run. initTestCase sets it as the main
// program's name through the environment.
QString MainName() {
    return QStringLiteral("RunMain%1").arg(QCoreApplication::applicationPid());
}

// Unlike the helper in the rules test, this one creates the parent folders first. With executable
// set, it adds the owner execute bit after closing the file.
void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
    file.close();
    if (executable)
        QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A main program as an update delivers it: marks that it was started.
QByteArray MainScript(const QByteArray& mark) {
    // A shell script that writes mark into a file named "restarted" beside itself. Tests wait for
    // that file to see that the updater started the main program it delivered.
    return "#!/bin/sh\necho " + mark + " > \"$(dirname \"$0\")/restarted\"\n";
}

QByteArray StandInProgram() {
    return ReadFile(QStringLiteral(STANDIN_EXECUTABLE));
}

// rwxr-x---, set on the installed main program so that a replacement can be checked to keep
// exactly these bits.
const QFile::Permissions MainPermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;

// A temporary program directory with its database and a few program files.
class Installation {
public:
    Installation() {
        WriteFile(dir() + QStringLiteral("readme.txt"), "readme v1");
        WriteFile(dir() + QStringLiteral("help/guide.htm"), "guide v1");
        WriteFile(dir() + MainName(), StandInProgram(), true);
        // This replaces the bits WriteFile left with exactly MainPermissions.
        QFile::setPermissions(dir() + MainName(), MainPermissions);
    }
    QString dir() const { return db.programDir(); }
    QByteArray file(const QString& name) const { return ReadFile(dir() + name); }
    bool exists(const QString& name) const { return QFileInfo::exists(dir() + name); }
    QString clientVersion() const { return DM->GetDataBySQL(QStringLiteral("select ClientVer from TPara")); }
    // The scripts' rows as "stepn", in the order they were written; a server
    // keeps no such order, and its run compares logs of one row only.
    QString log() const {
        // Each row becomes its step text followed by n, joined with commas, as in
        // "second10,first1". A query error, such as a missing table, is returned as its message so
        // that the comparison shows it.
        QStringList steps;
        try {
            const DbRows rows = DM->engine()->query(
                TestDatabase::onServer() ? QStringLiteral("select step, n from TUpdLog")
                                         : QStringLiteral("select step, n from TUpdLog order by rowid"));
            for (const QVector<QVariant>& row : rows.rows)
                steps.append(row[0].toString() + row[1].toString());
        } catch (const EDatabaseError& e) {
            return e.message();
        }
        return steps.join(u',');
    }
    // Looks the table up in sqlite_master, SQLite's list of schema objects. It is true only once a
    // script has created TUpdLog.
    bool hasLog() const {
        return DM->GetDataBySQL(QStringLiteral(
                   "select count(*) from sqlite_master where name = 'TUpdLog'")) == QStringLiteral("1");
    }

    TestDatabase db;
};

// A running copy of the stand-in program at path (copied there when missing).
class Running {
public:
    explicit Running(const QString& path) {
        if (!QFileInfo::exists(path)) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile::copy(QStringLiteral(STANDIN_EXECUTABLE), path);
        }
        m_process.start(path, {QStringLiteral("--wait")});
        // Once it says so it ends on request.
        m_process.waitForReadyRead(5000);
    }
    // Any copy still running when the object goes away is killed and waited for, so no process
    // outlives its test.
    ~Running() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // True only if the process is running now and still running 200 ms later. A process that ends
    // during that wait counts as not running.
    bool running() { return m_process.state() == QProcess::Running && !m_process.waitForFinished(200); }
    // Ended when asked to end (SIGTERM), not killed.
    bool endedOnRequest() {
        return (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(15000)) &&
               m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

// Running copies of the stand-in whose names hold name, none of them the
// file of the installation: one beside it with a longer name (as
// "brimsoll-report" holds "Brimsoll"), one of the same name in another folder.
class Namesakes {
public:
    // m_other is declared before the Running members, so its folder exists when m_elsewhere's path
    // is built; members are built in declaration order. The copy beside the installation is named
    // x, then name, then "-report", so its name contains name without being that file.
    Namesakes(const QString& installationDir, const QString& name)
        : m_beside(installationDir + QStringLiteral("x") + name + QStringLiteral("-report"))
        , m_elsewhere(m_other.filePath(name)) {}
    // True only while both look-alikes still run.
    bool running() { return m_beside.running() && m_elsewhere.running(); }

private:
    QTemporaryDir m_other;
    Running m_beside;
    Running m_elsewhere;
};

void UseServer(const QString& address) {
    // The window's run reads the update server address from this environment variable, so it must
    // be set before the window is made.
    qputenv("RENOVO_UPDATE_URL", address.toUtf8());
}

// An address without a host never resolves, and no name server is asked.
void UseNoNetwork() {
    UseServer(QStringLiteral("http://"));
}

// Shows the window and waits until its run has ended or stopped.
void RunForm(UpdateWindow& form) {
    form.show();
    form.activateWindow();
    // Polls up to 60 s for Ended or Stopped. Events are processed meanwhile, so the run and its
    // prompts go on.
    QTRY_VERIFY_WITH_TIMEOUT(
        form.state() == UpdateWindow::State::Ended || form.state() == UpdateWindow::State::Stopped, 60000);
}

// Texts of the messages that runs end with, shared by several tests.
const QString Done = QStringLiteral("升级已完成！");
const QString NothingNewer = QStringLiteral("没有需要更新的内容，您的版本已经是最新！");
const QString CatalogFailed = QStringLiteral("下载更新目录文件失败！确认您的电脑已经连接到Internet");
const QString CatalogRefused = QStringLiteral("更新目录文件无效，没有进行任何更新！");

// The beginning of every message refusing an update after a failed signature check; the reason
// follows it.
const QString Unverified = QStringLiteral("更新未能通过签名验证，没有进行任何更新！");

// Runs renovo-sign; its exit code (-1 when it did not end normally), with
// its standard error in errors when asked.
int RunSignTool(const QStringList& arguments, QString* errors = nullptr) {
    QProcess tool;
    tool.start(QStringLiteral(RENOVO_SIGN_EXECUTABLE), arguments);
    // A run longer than 30 s, or a crash, gives -1 and leaves errors untouched.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit)
        return -1;
    // Standard error is read only when asked for, and decoded as UTF-8.
    if (errors)
        *errors = QString::fromUtf8(tool.readAllStandardError());
    return tool.exitCode();
}

// An update folder as its publisher keeps it (the server's BrimsollUpdate/ or
// a local update package): files by their path below it.
class UpdateFolder {
public:
    // Files go into a fresh temporary folder, with their subfolders created by WriteFile.
    explicit UpdateFolder(const QList<std::pair<QString, QByteArray>>& files) {
        for (const auto& [name, bytes] : files)
            write(name, bytes);
    }
    QString path() const { return m_dir.path() + u'/'; }
    void write(const QString& name, const QByteArray& bytes) { WriteFile(path() + name, bytes); }
    QByteArray file(const QString& name) const { return ReadFile(path() + name); }
    // Runs the sign tool over the folder. On success the tool writes the manifest and the
    // signature file into it, and the test fails with the tool's error text otherwise.
    void sign(const QString& secretKey) {
        QString errors;
        const int exitCode = RunSignTool(
            {QStringLiteral("sign"), QStringLiteral("--secret"), secretKey, m_dir.path()}, &errors);
        QVERIFY2(exitCode == 0, qPrintable(errors));
    }
    // Serves every file of the folder below "/BrimsollUpdate/".
    void serve(TestHttpServer& server) const {
        // Each file's bytes are read at the time of the call. A write after serve is not served
        // unless serve is called again.
        QDirIterator files(m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            server.setFile(QStringLiteral("/BrimsollUpdate/") + QDir(m_dir.path()).relativeFilePath(file),
                           ReadFile(file));
        }
    }

private:
    QTemporaryDir m_dir;
};

// count fills the first placeholder. The second tells whether the failures reached the log file.
QString FailuresMessage(int count, bool logged = true) {
    return QStringLiteral("升级已完成，但有%1项失败（%2）。")
        .arg(count)
        .arg(logged ? QStringLiteral("已记入Renovo.log") : QStringLiteral("未能记入Renovo.log"));
}

} // namespace

class TestUpdateRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void onlineUpdate();
    void stopsBeforeChanging_data();
    void stopsBeforeChanging();
    void refusedCatalog_data();
    void refusedCatalog();
    void newestEntryOfOneFile_data();
    void newestEntryOfOneFile();
    void stalledTransfer_data();
    void stalledTransfer();
    void closingCancels();
    void failuresReported_data();
    void failuresReported();
    void versionNotRecorded();
    void scriptsRunInTheConfiguredDatabase();
    void offlinePackage();
    void offlineEnds_data();
    void offlineEnds();
    void realExecutable();
    void keygen();
    void signedUpdate_data();
    void signedUpdate();
    void signedPackage_data();
    void signedPackage();
    void keyRotation();
    void signingRefused_data();
    void signingRefused();

private:
    // Key files made by renovo-sign: "a" and "b", each a ".secret" and a ".pub".
    QString key(const QString& name) const { return m_keys.filePath(name); }
    // The keys live as long as the test object, so every test uses the pairs made in initTestCase.
    QTemporaryDir m_keys;
};

void TestUpdateRun::initTestCase() {
    // From here on, every window run in this process treats the unique name as the main program.
    qputenv("RENOVO_MAIN_PROGRAM", MainName().toUtf8());
    // Without this, closing the last window, as closingCancels does, could quit the application in
    // the middle of the tests.
    QApplication::setQuitOnLastWindowClosed(false);
    // Two key pairs, a and b, each a secret and a public file. keygen must exit with 0 for each.
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")})
        QCOMPARE(RunSignTool({QStringLiteral("keygen"), QStringLiteral("--secret"),
                              key(name + QStringLiteral(".secret")), QStringLiteral("--public"),
                              key(name + QStringLiteral(".pub"))}),
                 0);
}

// Scripts in catalog order (a duplicate at its lower line, run once) and their
// statements in file order, files replaced (a program keeps its permissions, a
// new program is executable), the lower-case and unknown sections as fetched
// or not, the running main program ended and nothing else, the failures
// reported, the version recorded, the main program started again; then a
// second run finds nothing to do.
void TestUpdateRun::onlineUpdate() {
    Installation installation;
    TestHttpServer server;
    QVERIFY(server.listen());
    UseServer(server.baseAddress() + u'/');
    const QString main = MainName();
    // Taken before the run, so the replaced main program can be compared with the bits it had.
    const QFile::Permissions mainPermissions = QFileInfo(installation.dir() + main).permissions();
    // The first two lines are not newer than the installed version and are never fetched.
    // first.sql appears twice, its bottom line having the highest version. The DOC line is never
    // requested, and nofolder/x.txt is fetched but cannot be put in place.
    server.setFile(QStringLiteral("/BrimsollUpdate/UpdateCnt.txt"),
                   ToGbk(QStringLiteral("2026.11.01[SQL]old.sql\told.sql\r\n"
                                        "2026.12.01[CLIENT]same.txt\tsame.txt\r\n"
                                        "2027.01.01[SQL]create.sql\tcreate-1.sql\r\n"
                                        "2027.01.01[SQL]first.sql\tfirst.sql\r\n"
                                        "2027.01.01[CLIENT]readme.txt\treadme-2.txt\r\n"
                                        "2027.02.01[SQL]second.sql\tsecond.sql\r\n"
                                        "2027.02.01[CLIENT]%1\tmain-2\r\n"
                                        "2027.02.01[CLIENT]help\\guide.htm\t指南.htm\r\n"
                                        "2027.02.01[CLIENT]brimsoll-report\treport-2\r\n"
                                        "2027.02.01[client]lower.txt\tlower.txt\r\n"
                                        "2027.02.01[sql]lower.sql\tlower.sql\r\n"
                                        "2027.02.01[DOC]manual.pdf\tmanual.pdf\r\n"
                                        "2027.02.01[CLIENT]nofolder/x.txt\tx.txt\r\n"
                                        "2027.03.01[SQL]first.sql\tfirst.sql\r\n")
                             .arg(main)));
    // The last file fetched; its size shows on the progress bar in hundreds of bytes.
    const QByteArray create =
        "CREATE TABLE TUpdLog (step TEXT, n INTEGER)\r\nGO\r\n-- " + QByteArray(1500, '-');
    // Worked size: the text before the dashes is 52 bytes, and 1500 dashes follow, 1552 bytes in
    // all. In hundreds, that gives a bar maximum of 15.
    server.setFile(QStringLiteral("/BrimsollUpdate/SQL/create-1.sql"), create);
    server.setFile(QStringLiteral("/BrimsollUpdate/SQL/first.sql"),
                   "INSERT INTO TUpdLog (step, n) VALUES ('first', 1)\r\n");
    // The INSERT sets n to 1, the bad statement fails, the UPDATE multiplies n by 10, and the last
    // INSERT adds n 2. The log therefore holds "second10,second-last2".
    server.setFile(QStringLiteral("/BrimsollUpdate/SQL/second.sql"),
                   "INSERT INTO TUpdLog (step, n) VALUES ('second', 1)\r\nGO\r\nNOT A STATEMENT\r\n go \r\n"
                   "UPDATE TUpdLog SET n = n * 10 WHERE step = 'second'\r\nGo\r\n"
                   "INSERT INTO TUpdLog (step, n) VALUES ('second-last', 2)");
    server.setFile(QStringLiteral("/BrimsollUpdate/SQL/lower.sql"),
                   "INSERT INTO TUpdLog (step, n) VALUES ('lower', 0)");
    server.setFile(QStringLiteral("/BrimsollUpdate/CLIENT/readme-2.txt"), "readme v2");
    server.setFile(QStringLiteral("/BrimsollUpdate/CLIENT/main-2"), MainScript("v2"));
    // The guide's remote name is redirected elsewhere, so both the requested path and its target
    // appear among the requests.
    server.setRedirect(QStringLiteral("/BrimsollUpdate/CLIENT/指南.htm"),
                       QStringLiteral("/files/guide-2.htm"));
    server.setFile(QStringLiteral("/files/guide-2.htm"), "guide v2");
    server.setFile(QStringLiteral("/BrimsollUpdate/CLIENT/report-2"), "report v2");
    server.setFile(QStringLiteral("/BrimsollUpdate/CLIENT/lower.txt"), "lower");
    server.setFile(QStringLiteral("/BrimsollUpdate/CLIENT/x.txt"), "x");

    {
        // Ending this scope destroys the Running and Namesakes objects, which kill any copy still
        // running before the second run.
        Running mainProgram(installation.dir() + main);
        Namesakes namesakes(installation.dir(), main);
        // The main program must be running before the run, so that its ending on request can be
        // checked.
        QVERIFY(mainProgram.running());
        PromptScript prompts;
        // Two failures are expected: the bad statement in second.sql and nofolder/x.txt.
        prompts.expect(PromptKind::Error, FailuresMessage(2));
        UpdateWindow form;
        RunForm(form);
        QCOMPARE(form.state(), UpdateWindow::State::Ended);
        // The title shows the installed version and the new one.
        QCOMPARE(form.windowTitle(), QStringLiteral("费用分摊软件自动升级  2026.12.01 To 2027.03.01"));
        const QProgressBar* bar = form.findChild<QProgressBar*>(QStringLiteral("downloadProgressBar"));
        // The bar counts hundreds of bytes of the file being fetched. create-1.sql, fetched last,
        // gives 1552 / 100 = 15, and the bar ends full.
        QCOMPARE(bar->maximum(), int(create.size() / 100));
        QCOMPARE(bar->value(), bar->maximum());
        // The main program was ended with SIGTERM, while the copies with similar names or in
        // another folder still run.
        QVERIFY(mainProgram.endedOnRequest());
        QVERIFY(namesakes.running());
        // The details of the last prompt list the failures, so both must be named there.
        const QString details = prompts.seen().constLast().details;
        QVERIFY2(details.contains(QStringLiteral("NOT A STATEMENT")), qPrintable(details));
        QVERIFY2(details.contains(QStringLiteral("nofolder/x.txt")), qPrintable(details));
    }
    // After the busy marker and the catalog, files are requested bottom-up: first.sql from its
    // last line first, create-1.sql last. The guide's path is followed by its redirect target.
    // That makes 13 requests, and old.sql, same.txt and manual.pdf are never asked for.
    QCOMPARE(server.requests(), (QStringList{
                                    "/BrimsollUpdate/NowUpLoad.txt",
                                    "/BrimsollUpdate/UpdateCnt.txt",
                                    "/BrimsollUpdate/SQL/first.sql",
                                    "/BrimsollUpdate/CLIENT/x.txt",
                                    "/BrimsollUpdate/SQL/lower.sql",
                                    "/BrimsollUpdate/CLIENT/lower.txt",
                                    "/BrimsollUpdate/CLIENT/report-2",
                                    QStringLiteral("/BrimsollUpdate/CLIENT/指南.htm"),
                                    "/files/guide-2.htm",
                                    "/BrimsollUpdate/CLIENT/main-2",
                                    "/BrimsollUpdate/SQL/second.sql",
                                    "/BrimsollUpdate/CLIENT/readme-2.txt",
                                    "/BrimsollUpdate/SQL/create-1.sql",
                                }));
    // Scripts ran in catalog order, with first.sql at the place of its bottom line, so after
    // second.sql. lower.sql was fetched but did not run.
    QCOMPARE(installation.log(), QStringLiteral("second10,second-last2,first1"));
    // The highest version in the catalog is recorded.
    QCOMPARE(installation.clientVersion(), QStringLiteral("2027.03.01"));
    QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme v2"));
    QVERIFY(!QFileInfo(installation.dir() + QStringLiteral("readme.txt")).isExecutable());
    QCOMPARE(installation.file(QStringLiteral("help/guide.htm")), QByteArray("guide v2"));
    QCOMPARE(installation.file(main), MainScript("v2"));
    // The replaced main program keeps the permissions it had, not those of a newly written file.
    QCOMPARE(QFileInfo(installation.dir() + main).permissions(), mainPermissions);
    QCOMPARE(installation.file(QStringLiteral("brimsoll-report")), QByteArray("report v2"));
    // The report program is new to the installation and is made executable, while readme.txt above
    // is not.
    QVERIFY(QFileInfo(installation.dir() + QStringLiteral("brimsoll-report")).isExecutable());
    // The lower-case client entry was only downloaded into NetUpdate/CLIENT, never put in place.
    QVERIFY(!installation.exists(QStringLiteral("lower.txt")));
    QVERIFY(installation.exists(QStringLiteral("NetUpdate/CLIENT/lower.txt")));
    // The missing folder of nofolder/x.txt was not created.
    QVERIFY(!installation.exists(QStringLiteral("nofolder")));
    // Waits for the delivered main program, started by the updater, to write its mark.
    QTRY_COMPARE(installation.file(QStringLiteral("restarted")), QByteArray("v2\n"));

    // The same catalog again: nothing to do.
    PromptScript prompts;
    // The same catalog again: every line is now at or below the recorded version.
    prompts.expectMessage(NothingNewer);
    UpdateWindow form;
    RunForm(form);
    QCOMPARE(form.state(), UpdateWindow::State::Ended);
    // Only the busy marker and the catalog were requested again, so 13 + 2 = 15.
    QCOMPARE(server.requests().size(), 15);
}

// Each row gives the catalog, the files served below the update folder, whether the server
// listens, the messages expected, and a path that must never be requested, which is empty when
// none is checked.
void TestUpdateRun::stopsBeforeChanging_data() {
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<QStringList>("served");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("neverAsked");

    const QString update = QStringLiteral("2027.01.01[SQL]create.sql\tcreate.sql\r\n"
                                          "2027.01.01[CLIENT]readme.txt\treadme.txt\r\n");
    const QStringList files{"UpdateCnt.txt", "SQL/create.sql", "CLIENT/readme.txt"};
    // With the busy marker served, the run stops without asking for the catalog.
    QTest::newRow("busy marker") << update << QStringList{"NowUpLoad.txt"} + files << true
                                 << QStringList{QStringLiteral("服务器正在发布更新文件，请稍后再更新数据！")}
                                 << "/BrimsollUpdate/UpdateCnt.txt";
    // Nothing is served, so the catalog request itself fails.
    QTest::newRow("no catalog on the server")
        << update << QStringList{} << true << QStringList{CatalogFailed} << "";
    QTest::newRow("server does not answer") << update << files << false << QStringList{CatalogFailed} << "";
    // Every line is at or below the installed version, so nothing is fetched.
    QTest::newRow("nothing newer") << QStringLiteral("2026.12.01[SQL]create.sql\tcreate.sql\r\n"
                                                     "2026.01.01[CLIENT]readme.txt\treadme.txt\r\n")
                                   << files << true << QStringList{NothingNewer}
                                   << "/BrimsollUpdate/SQL/create.sql";
    // The missing file is on the top line, so it is fetched last, after the other two. The run
    // still stops before any change, which shows that changes begin only once every download has
    // succeeded.
    QTest::newRow("a file missing on the server")
        << QStringLiteral("2027.01.01[CLIENT]tool\tmissing-tool\r\n") + update << files << true
        << QStringList{QStringLiteral("下载文件missing-tool失败！")} << "";
}

// Each of these ends the run before anything in the program directory or the
// database has changed, and before the main program is ended.
void TestUpdateRun::stopsBeforeChanging() {
    QFETCH(QString, catalog);
    QFETCH(QStringList, served);
    QFETCH(bool, serverUp);
    QFETCH(QStringList, messages);
    QFETCH(QString, neverAsked);

    Installation installation;
    TestHttpServer server;
    QVERIFY(server.listen());
    // The catalog is served as GBK text, scripts create the log table, and every other file holds
    // "new".
    for (const QString& name : served) {
        const QString path = QStringLiteral("/BrimsollUpdate/") + name;
        if (name == QStringLiteral("UpdateCnt.txt"))
            server.setFile(path, ToGbk(catalog));
        else if (name.endsWith(QStringLiteral(".sql")))
            server.setFile(path, "CREATE TABLE TUpdLog (step TEXT, n INTEGER)");
        else
            server.setFile(path, "new");
    }
    // closedPort gives a port with no listener, so the connection is refused.
    UseServer(serverUp ? server.baseAddress()
                       : QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::closedPort()));
    Running mainProgram(installation.dir() + MainName());
    PromptScript prompts;
    for (const QString& message : messages)
        prompts.expectMessage(message);
    UpdateWindow form;
    RunForm(form);
    QCOMPARE(form.state(), UpdateWindow::State::Ended);
    prompts.verifyDone();

    // No script ran, no file was replaced, the version is unchanged, and the main program was
    // neither ended nor restarted.
    QVERIFY(!installation.hasLog());
    QCOMPARE(installation.clientVersion(), Installed);
    QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme v1"));
    QCOMPARE(installation.file(MainName()), StandInProgram());
    QVERIFY(mainProgram.running());
    QVERIFY(!installation.exists(QStringLiteral("restarted")));
    if (!neverAsked.isEmpty())
        QVERIFY(!server.requests().contains(neverAsked));
}

// badLine is the line number that the refusal message must name. 0 means an empty catalog, and no
// number is checked.
void TestUpdateRun::refusedCatalog_data() {
    QTest::addColumn<QByteArray>("catalog");
    QTest::addColumn<int>("badLine"); // 0: the catalog is empty

    const QByteArray good = "2027.01.01[CLIENT]readme.txt\treadme.txt\r\n";
    QTest::newRow("error page") << QByteArray("<p>The server is being maintained.</p>\r\n" + good) << 1;
    QTest::newRow("html page") << QByteArray(
                                      "<!DOCTYPE html>\n<html><body>Service Unavailable</body></html>\n")
                               << 1;
    QTest::newRow("empty body") << QByteArray() << 0;
    QTest::newRow("blank lines only") << QByteArray("\r\n  \r\n") << 0;
    // The first two lines are good and the third is the first bad one, yet the whole catalog is
    // refused.
    QTest::newRow("garbage after good lines") << good + good + "hello\r\n" << 3;
    QTest::newRow("entry without a tab") << good + "2027.01.01[CLIENT]notab.txt\r\n" << 2;
    // The version takes ten bytes, so a shorter version swallows the opening bracket and the line
    // has no section.
    QTest::newRow("version of nine characters") << QByteArray("2027.1.01[SQL]a.sql\ta.sql\r\n") << 1;
    QTest::newRow("no section") << QByteArray("2027.01.01readme.txt\treadme.txt\r\n") << 1;
    QTest::newRow("empty local name") << QByteArray("2027.01.01[CLIENT]\treadme.txt\r\n") << 1;
    QTest::newRow("empty remote name") << QByteArray("2027.01.01[CLIENT]readme.txt\t\r\n") << 1;
    // The rows from here on name paths that escape the installation or the download folder through
    // parent steps, absolute paths, drive letters, the server path, or the link made in the test.
    QTest::newRow("parent folder") << good + "2027.01.01[CLIENT]..\\outside.txt\toutside.txt\r\n" << 2;
    QTest::newRow("parent folder further down")
        << QByteArray("2027.01.01[CLIENT]help/../../outside.txt\toutside.txt\r\n") << 1;
    QTest::newRow("absolute path") << QByteArray("2027.01.01[CLIENT]/tmp/outside.txt\toutside.txt\r\n") << 1;
    QTest::newRow("drive letter") << QByteArray("2027.01.01[CLIENT]C:\\outside.txt\toutside.txt\r\n") << 1;
    QTest::newRow("script outside the download folder")
        << QByteArray("2027.01.01[SQL]..\\..\\outside.sql\toutside.sql\r\n") << 1;
    QTest::newRow("server path with a parent folder")
        << QByteArray("2027.01.01[CLIENT]readme.txt\t../../outside.txt\r\n") << 1;
    QTest::newRow("absolute server path")
        << QByteArray("2027.01.01[CLIENT]readme.txt\t/outside.txt\r\n") << 1;
    QTest::newRow("through a link out of the installation")
        << good + "2027.01.01[CLIENT]linked/outside.txt\toutside.txt\r\n"
        << 2;
}

// A body that is no catalog, or names that would leave the installation (or
// the download folder): refused whole with the first bad line, before
// anything is fetched, ended or changed.
void TestUpdateRun::refusedCatalog() {
    QFETCH(QByteArray, catalog);
    QFETCH(int, badLine);

    Installation installation;
    QTemporaryDir outside;
    // "linked" inside the installation points to a second temporary folder, so a name through it
    // leaves the installation.
    QVERIFY(QFile::link(outside.path(), installation.dir() + QStringLiteral("linked")));
    TestHttpServer server;
    QVERIFY(server.listen());
    UseServer(server.baseAddress());
    server.setFile(QStringLiteral("/BrimsollUpdate/UpdateCnt.txt"), catalog);
    // The files the refused names point to are served, so a refusal cannot be mistaken for a
    // failed download.
    for (const QString& name :
         {QStringLiteral("/BrimsollUpdate/CLIENT/readme.txt"),
          QStringLiteral("/BrimsollUpdate/CLIENT/outside.txt"),
          QStringLiteral("/BrimsollUpdate/SQL/outside.sql"), QStringLiteral("/outside.txt")})
        server.setFile(name, "new");
    Running mainProgram(installation.dir() + MainName());
    PromptScript prompts;
    // The error's text is checked below, from the prompts seen.
    prompts.expect(PromptKind::Error, QString());
    UpdateWindow form;
    RunForm(form);
    QCOMPARE(form.state(), UpdateWindow::State::Ended);
    const QString message = prompts.seen().constLast().text;
    QVERIFY2(message.startsWith(CatalogRefused), qPrintable(message));
    if (badLine > 0)
        QVERIFY2(message.contains(QStringLiteral("第%1行").arg(badLine)), qPrintable(message));

    // Only the marker and the catalog were requested, so nothing is fetched after a refusal.
    QCOMPARE(server.requests(),
             (QStringList{"/BrimsollUpdate/NowUpLoad.txt", "/BrimsollUpdate/UpdateCnt.txt"}));
    QCOMPARE(installation.clientVersion(), Installed);
    QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme v1"));
    // Nothing was downloaded into NetUpdate/CLIENT, and the folder behind the link stays empty.
    QVERIFY(!installation.exists(QStringLiteral("NetUpdate/CLIENT")));
    QVERIFY(QDir(outside.path()).isEmpty());
    // remove returning false shows that no outside.txt exists one folder above the installation.
    QVERIFY(!QFile::remove(installation.dir() + QStringLiteral("../outside.txt")));
    QVERIFY(!installation.exists(QStringLiteral("outside.sql")));
    QVERIFY(mainProgram.running());
    QVERIFY(!installation.exists(QStringLiteral("restarted")));
}

// The same lines in both orders: the newer entries of readme.txt and update.sql sit either below
// or above the older ones.
void TestUpdateRun::newestEntryOfOneFile_data() {
    QTest::addColumn<QByteArray>("catalog");
    const QByteArray january = "2027.01.01[CLIENT]readme.txt\treadme-jan.txt\r\n"
                               "2027.01.01[SQL]update.sql\tupdate-jan.sql\r\n";
    const QByteArray february = "2027.02.01[CLIENT]readme.txt\treadme-feb.txt\r\n"
                                "2027.02.01[SQL]update.sql\tupdate-feb.sql\r\n";
    QTest::newRow("newest below") << january + february;
    QTest::newRow("newest above") << february + january;
}

// Entries of different versions that name one local file: only the newest
// one's file is fetched and put in place (or run).
void TestUpdateRun::newestEntryOfOneFile() {
    QFETCH(QByteArray, catalog);
    Installation installation;
    TestHttpServer server;
    QVERIFY(server.listen());
    UseServer(server.baseAddress());
    server.setFile(QStringLiteral("/BrimsollUpdate/UpdateCnt.txt"), catalog);
    // A jan and a feb copy of each file are served. Each script creates the log table and inserts
    // its month.
    for (const QString& month : {QStringLiteral("jan"), QStringLiteral("feb")}) {
        server.setFile(QStringLiteral("/BrimsollUpdate/CLIENT/readme-%1.txt").arg(month),
                       "readme " + month.toLatin1());
        server.setFile(QStringLiteral("/BrimsollUpdate/SQL/update-%1.sql").arg(month),
                       "CREATE TABLE TUpdLog (step TEXT, n INTEGER)\r\nGO\r\n"
                       "INSERT INTO TUpdLog VALUES ('" +
                           month.toLatin1() + "', 1)\r\n");
    }
    PromptScript prompts;
    prompts.expectMessage(Done);
    UpdateWindow form;
    RunForm(form);
    QCOMPARE(form.state(), UpdateWindow::State::Ended);

    // The older entries are never requested, and only feb's script ran.
    QVERIFY(!server.requests().contains(QStringLiteral("/BrimsollUpdate/CLIENT/readme-jan.txt")));
    QVERIFY(!server.requests().contains(QStringLiteral("/BrimsollUpdate/SQL/update-jan.sql")));
    QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme feb"));
    QCOMPARE(installation.log(), QStringLiteral("feb1"));
    QCOMPARE(installation.clientVersion(), QStringLiteral("2027.02.01"));
}

// stalled is the path that falls silent, and sentFirst is what it sends before that.
void TestUpdateRun::stalledTransfer_data() {
    QTest::addColumn<QString>("stalled");
    QTest::addColumn<QByteArray>("sentFirst");
    QTest::addColumn<QString>("message");
    QTest::newRow("catalog never answered")
        << "/BrimsollUpdate/UpdateCnt.txt" << QByteArray() << CatalogFailed;
    // The head promises 1000 bytes, but only 500 arrive.
    QTest::newRow("file stops half-way")
        << "/BrimsollUpdate/CLIENT/readme.txt"
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n") + QByteArray(500, 'x')
        << QStringLiteral("下载文件readme.txt失败！");
}

// A transfer that receives nothing for the stall time (shortened here) fails
// like any failed download; nothing has changed and the main program runs on.
void TestUpdateRun::stalledTransfer() {
    QFETCH(QString, stalled);
    QFETCH(QByteArray, sentFirst);
    QFETCH(QString, message);
    Installation installation;
    TestHttpServer server;
    QVERIFY(server.listen());
    UseServer(server.baseAddress());
    server.setFile(QStringLiteral("/BrimsollUpdate/UpdateCnt.txt"),
                   "2027.01.01[SQL]create.sql\tcreate.sql\r\n2027.01.01[CLIENT]readme.txt\treadme.txt\r\n");
    server.setFile(QStringLiteral("/BrimsollUpdate/SQL/create.sql"), "CREATE TABLE TUpdLog (step TEXT)");
    server.setStalled(stalled, sentFirst);
    Running mainProgram(installation.dir() + MainName());
    PromptScript prompts;
    prompts.expectMessage(message);
    UpdateWindow form;
    // The stall time is set on the run's HTTP client before RunForm shows the window, so the run
    // works with 300 ms.
    form.run().http().setStallTimeout(300);
    RunForm(form);
    QCOMPARE(form.state(), UpdateWindow::State::Ended);
    // The stalled path was asked for, so the run stopped on the stall and not before it.
    QVERIFY(server.requests().contains(stalled));
    QVERIFY(!installation.hasLog());
    QCOMPARE(installation.clientVersion(), Installed);
    QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme v1"));
    QVERIFY(mainProgram.running());
}

// Until the first change the window can be closed: the transfer under way is
// cancelled, the program ends without a message, nothing has changed.
void TestUpdateRun::closingCancels() {
    Installation installation;
    TestHttpServer server;
    QVERIFY(server.listen());
    UseServer(server.baseAddress());
    const QString stalled = QStringLiteral("/BrimsollUpdate/CLIENT/readme.txt");
    server.setFile(QStringLiteral("/BrimsollUpdate/UpdateCnt.txt"),
                   "2027.01.01[SQL]create.sql\tcreate.sql\r\n2027.01.01[CLIENT]readme.txt\treadme.txt\r\n");
    server.setFile(QStringLiteral("/BrimsollUpdate/SQL/create.sql"), "CREATE TABLE TUpdLog (step TEXT)");
    // Nothing at all is sent for readme.txt, so the run waits in that transfer until the window is
    // closed.
    server.setStalled(stalled, QByteArray());
    Running mainProgram(installation.dir() + MainName());
    // No prompt is expected: closing ends the run without a message.
    PromptScript prompts;
    UpdateWindow form;
    // The run waits inside the transfer, so the window is closed from a timer.
    QTimer closer;
    // Every 20 ms the timer checks whether the stalled request has arrived. Only then is the
    // window closed, so the close falls inside the transfer.
    connect(&closer, &QTimer::timeout, &form, [&] {
        if (server.requests().contains(stalled))
            form.close();
    });
    closer.start(20);
    RunForm(form);
    QCOMPARE(form.state(), UpdateWindow::State::Ended);
    // The window is closed and the run Ended, with nothing changed and the main program still
    // running.
    QVERIFY(!form.isVisible());
    QVERIFY(!installation.hasLog());
    QCOMPARE(installation.clientVersion(), Installed);
    QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme v1"));
    QVERIFY(mainProgram.running());
    QVERIFY(!installation.exists(QStringLiteral("restarted")));
}

void TestUpdateRun::failuresReported_data() {
    QTest::addColumn<bool>("logWritable");
    QTest::newRow("logged") << true;
    QTest::newRow("log cannot be written") << false;
}

// A failing statement and a file that cannot be put in place (its name is a
// folder) are listed at the end and appended, dated, to Renovo.log (the
// message says when that failed); the rest of the update is applied and the
// version recorded.
void TestUpdateRun::failuresReported() {
    QFETCH(bool, logWritable);
    Installation installation;
    // A folder with the log file's name makes the log impossible to write.
    if (logWritable)
        WriteFile(installation.dir() + QStringLiteral("Renovo.log"), "an earlier run\n");
    else
        QVERIFY(QDir(installation.dir()).mkdir(QStringLiteral("Renovo.log")));
    TestHttpServer server;
    QVERIFY(server.listen());
    UseServer(server.baseAddress());
    // "help" is already a folder in the installation, so putting a file of that name in place
    // fails.
    server.setFile(QStringLiteral("/BrimsollUpdate/UpdateCnt.txt"),
                   "2027.01.01[SQL]create.sql\tcreate.sql\r\n"
                   "2027.01.01[CLIENT]help\thelp.txt\r\n"
                   "2027.01.01[CLIENT]readme.txt\treadme.txt\r\n");
    server.setFile(QStringLiteral("/BrimsollUpdate/SQL/create.sql"),
                   "CREATE TABLE TUpdLog (step TEXT, n INTEGER)\r\nGO\r\n"
                   "INSERT INTO NoSuchTable VALUES (1)\r\nGO\r\n"
                   "INSERT INTO TUpdLog VALUES ('after', 1)\r\n");
    server.setFile(QStringLiteral("/BrimsollUpdate/CLIENT/help.txt"), "help");
    server.setFile(QStringLiteral("/BrimsollUpdate/CLIENT/readme.txt"), "readme v2");
    PromptScript prompts;
    // Two failures are expected, and the message says whether they were logged.
    prompts.expect(PromptKind::Error, FailuresMessage(2, logWritable));
    UpdateWindow form;
    RunForm(form);
    QCOMPARE(form.state(), UpdateWindow::State::Ended);

    // The details hold one failure per line: the statement first, then the file.
    const QStringList failures = prompts.seen().constLast().details.split(u'\n');
    QCOMPARE(failures.size(), 2);
    QVERIFY2(failures[0].contains(QStringLiteral("create.sql")) &&
                 failures[0].contains(QStringLiteral("INSERT INTO NoSuchTable VALUES (1)")) &&
                 failures[0].contains(QStringLiteral("no such table")),
             qPrintable(failures[0]));
    QVERIFY2(failures[1].contains(QStringLiteral("help")), qPrintable(failures[1]));
    // The earlier content stays at the start. New lines are appended with today's date in
    // yyyy-MM-dd form and contain each failure line.
    if (logWritable) {
        const QString log = QString::fromUtf8(installation.file(QStringLiteral("Renovo.log")));
        QVERIFY2(log.startsWith(QStringLiteral("an earlier run\n")), qPrintable(log));
        QVERIFY2(log.contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))), qPrintable(log));
        QVERIFY2(log.contains(failures[0]) && log.contains(failures[1]), qPrintable(log));
    }

    // The statement after the failure ran, the readme was replaced, the guide in the help folder
    // was kept, and the version was recorded despite the failures.
    QCOMPARE(installation.log(), QStringLiteral("after1"));
    QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme v2"));
    QCOMPARE(installation.file(QStringLiteral("help/guide.htm")), QByteArray("guide v1"));
    QCOMPARE(installation.clientVersion(), QStringLiteral("2027.01.01"));
    QTRY_COMPARE(installation.file(QStringLiteral("restarted")), QByteArray("v1\n"));
}

// The run says so when the new version cannot be recorded (here a script
// renamed the parameter table), and starts the main program all the same.
void TestUpdateRun::versionNotRecorded() {
    Installation installation;
    TestHttpServer server;
    QVERIFY(server.listen());
    UseServer(server.baseAddress());
    server.setFile(QStringLiteral("/BrimsollUpdate/UpdateCnt.txt"),
                   "2027.01.01[SQL]rename.sql\trename.sql\r\n");
    // Renaming the parameter table makes recording the new version fail after the script has run.
    server.setFile(QStringLiteral("/BrimsollUpdate/SQL/rename.sql"),
                   "ALTER TABLE TPara RENAME TO TParaOld\r\n");
    PromptScript prompts;
    prompts.expectMessage(
        QStringLiteral("升级文件已更新，但新版本号未能写入数据库，下次升级时将再次执行本次更新！"));
    UpdateWindow form;
    RunForm(form);
    QCOMPARE(form.state(), UpdateWindow::State::Ended);
    // The renamed table still holds the installed version.
    QCOMPARE(DM->GetDataBySQL(QStringLiteral("select ClientVer from TParaOld")), Installed);
    // The unchanged main program is restarted all the same and leaves the mark v1.
    QTRY_COMPARE(installation.file(QStringLiteral("restarted")), QByteArray("v1\n"));
}

// The database the programs are configured for, not the file beside Renovo,
// is the one its scripts and the version are written to.
void TestUpdateRun::scriptsRunInTheConfiguredDatabase() {
    Installation installation;
    QTemporaryDir elsewhere;
    const QString moved = elsewhere.filePath(QStringLiteral("Data.MDB"));
    // The connection is closed before the database file is moved. The environment variable then
    // points the programs at the new place.
    DM->close();
    QVERIFY(QFile::rename(installation.dir() + QStringLiteral("DB/Data.MDB"), moved));
    qputenv("BRIMSOLL_DB", QFile::encodeName(moved));
    TestHttpServer server;
    QVERIFY(server.listen());
    UseServer(server.baseAddress());
    server.setFile(QStringLiteral("/BrimsollUpdate/UpdateCnt.txt"), "2027.01.01[SQL]mark.sql\tmark.sql\r\n");
    server.setFile(QStringLiteral("/BrimsollUpdate/SQL/mark.sql"), "CREATE TABLE TMark (n INTEGER)\r\n");
    {
        // The prompts and the window live in this scope, so the run is over before the variable is
        // cleared.
        PromptScript prompts;
        prompts.expectMessage(Done);
        UpdateWindow form;
        RunForm(form);
        QCOMPARE(form.state(), UpdateWindow::State::Ended);
    }
    // Cleared so that later tests use each installation's own database again.
    qunsetenv("BRIMSOLL_DB");
    QTRY_COMPARE(installation.file(QStringLiteral("restarted")), QByteArray("v1\n"));
    // The file beside the updater was not made again. The moved database holds the new table, with
    // 0 rows, and the new version.
    QVERIFY(!installation.exists(QStringLiteral("DB/Data.MDB")));
    TDM dm;
    QVERIFY(dm.Connect(moved));
    QCOMPARE(dm.GetDataBySQL(QStringLiteral("select count(*) from TMark")), QStringLiteral("0"));
    QCOMPARE(dm.GetDataBySQL(QStringLiteral("select ClientVer from TPara")), QStringLiteral("2027.01.01"));
}

// Without the network a local package is chosen; its SERVER entries are put
// in place too (a missing folder is created one level deep), and the running
// server program among them is ended, but none that only shares its name.
void TestUpdateRun::offlinePackage() {
    Installation installation;
    UseNoNetwork();
    QTemporaryDir package;
    const QString folder = package.path() + u'/';
    // A server program name unique to this run, delivered as a SERVER entry.
    const QString serverProgram = QStringLiteral("Srv%1").arg(QCoreApplication::applicationPid());
    // SERVER entries take their files from the package's SERVER folder. srv/settings.ini goes into
    // a folder the installation lacks.
    WriteFile(folder + QStringLiteral("UpdateCnt.txt"), "2027.01.01[SQL]create.sql\tcreate.sql\r\n"
                                                        "2027.01.01[CLIENT]readme.txt\treadme.txt\r\n"
                                                        "2027.02.01[SERVER]srv/settings.ini\tsettings.ini\r\n"
                                                        "2027.02.01[SERVER]server.conf\tserver.conf\r\n"
                                                        "2027.02.01[SERVER]" +
                                                            serverProgram.toUtf8() + "\tsrv\r\n");
    WriteFile(
        folder + QStringLiteral("SQL/create.sql"),
        "CREATE TABLE TUpdLog (step TEXT, n INTEGER)\r\nGO\r\nINSERT INTO TUpdLog VALUES ('offline', 1)\r\n");
    WriteFile(folder + QStringLiteral("CLIENT/readme.txt"), "readme v2");
    WriteFile(folder + QStringLiteral("SERVER/srv/settings.ini"), "settings");
    WriteFile(folder + QStringLiteral("SERVER/server.conf"), "conf");
    WriteFile(folder + QStringLiteral("SERVER/") + serverProgram, "server v2");

    Running mainProgram(installation.dir() + MainName());
    // The server program runs from the installation, and look-alikes of it run beside it and in
    // another folder.
    Running serverRunning(installation.dir() + serverProgram);
    Namesakes namesakes(installation.dir(), serverProgram);
    PromptScript prompts;
    // Prompts come in order: the resolve failure, the question answered Yes, the file dialog, then
    // Done. The chosen path names a file that does not exist, yet the package is read, so only its
    // folder counts.
    prompts.expectMessage(QStringLiteral("域名解析失败！确认您的电脑已经连接到Internet"))
        .expectQuestion(
            QStringLiteral("不能联网的情况下，可以通过其他渠道获得更新包文件！可以直接选择更新包\n"
                           "是否选择更新包？"),
            true)
        .expect(PromptKind::OpenFile, QString(), PromptAnswer{true, folder + QStringLiteral("chosen.txt")})
        .expectMessage(Done);
    UpdateWindow form;
    RunForm(form);
    QCOMPARE(form.state(), UpdateWindow::State::Ended);
    // In this run the title carries no versions.
    QCOMPARE(form.windowTitle(), QStringLiteral("Brimsoll软件自动升级"));
    // The third prompt seen is the file dialog, whose caption, filter and default name are
    // checked.
    const Prompt dialog = prompts.seen().at(2);
    QCOMPARE(dialog.caption, QStringLiteral("选择更新目录文件"));
    QCOMPARE(dialog.filter, QStringLiteral("UpdateCnt.txt|UpdateCnt.txt"));
    QCOMPARE(dialog.defaultText, QStringLiteral("UpdateCnt.txt"));

    QCOMPARE(installation.log(), QStringLiteral("offline1"));
    QCOMPARE(installation.clientVersion(), QStringLiteral("2027.02.01"));
    QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme v2"));
    QCOMPARE(installation.file(QStringLiteral("srv/settings.ini")), QByteArray("settings"));
    QCOMPARE(installation.file(QStringLiteral("server.conf")), QByteArray("conf"));
    QCOMPARE(installation.file(serverProgram), QByteArray("server v2"));
    // A local package is used where it lies, so no download folder is created.
    QVERIFY(!installation.exists(QStringLiteral("NetUpdate")));
    QVERIFY(mainProgram.endedOnRequest());
    // The running server program was ended on request too, while its look-alikes still run.
    QVERIFY(serverRunning.endedOnRequest());
    QVERIFY(namesakes.running());
    QTRY_COMPARE(installation.file(QStringLiteral("restarted")), QByteArray("v1\n"));
}

// Each row gives whether the question is answered Yes, whether a file is chosen in the dialog, and
// the state the window must reach.
void TestUpdateRun::offlineEnds_data() {
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("chooseFile");
    QTest::addColumn<UpdateWindow::State>("state");
    QTest::newRow("not answered Yes") << false << false << UpdateWindow::State::Ended;
    QTest::newRow("file dialog cancelled") << true << false << UpdateWindow::State::Ended;
    // Shown as an error; the window stays open without further action.
    QTest::newRow("package without a catalog") << true << true << UpdateWindow::State::Stopped;
}

void TestUpdateRun::offlineEnds() {
    QFETCH(bool, answerYes);
    QFETCH(bool, chooseFile);
    QFETCH(UpdateWindow::State, state);
    Installation installation;
    UseNoNetwork();
    QTemporaryDir package;
    PromptScript prompts;
    prompts.expectMessage(QStringLiteral("域名解析失败！确认您的电脑已经连接到Internet"));
    prompts.expectQuestion(QString(), answerYes);
    if (answerYes)
        prompts.expect(PromptKind::OpenFile, QString(),
                       PromptAnswer{chooseFile, package.filePath(QStringLiteral("UpdateCnt.txt"))});
    if (chooseFile)
        prompts.expect(PromptKind::Error, QString());
    UpdateWindow form;
    RunForm(form);
    QCOMPARE(form.state(), state);
    // The window stays visible only when the run stopped.
    QCOMPARE(form.isVisible(), state == UpdateWindow::State::Stopped);
    QCOMPARE(installation.clientVersion(), Installed);
    QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme v1"));
}

// The program itself, unattended: messages on standard error, exit code 0.
// Its file name holds the main program's name too, yet it never ends itself,
// and it can replace its own file. The catalog carries a UTF-8 byte-order mark.
void TestUpdateRun::realExecutable() {
    Installation installation;
    TestHttpServer server;
    QVERIFY(server.listen());
    // The updater's file name contains the main program's name, yet the updater must not end
    // itself.
    const QString updater = QStringLiteral("Renovo-") + MainName();
    // The catalog starts with a UTF-8 byte-order mark. Its last entry has the highest version and
    // replaces the updater's own file.
    server.setFile(QStringLiteral("/BrimsollUpdate/UpdateCnt.txt"),
                   ("\xEF\xBB\xBF"
                    "2027.01.01[SQL]create.sql\tcreate.sql\r\n"
                    "2027.01.01[CLIENT]readme.txt\treadme.txt\r\n"
                    "2027.01.02[CLIENT]" +
                    updater.toUtf8() + "\trenovo\r\n"));
    server.setFile(QStringLiteral("/BrimsollUpdate/SQL/create.sql"),
                   "CREATE TABLE TUpdLog (step TEXT, n INTEGER)");
    server.setFile(QStringLiteral("/BrimsollUpdate/CLIENT/readme.txt"), "readme v2");
    server.setFile(QStringLiteral("/BrimsollUpdate/CLIENT/renovo"), "new updater");
    QVERIFY(QFile::copy(QStringLiteral(RENOVO_EXECUTABLE), installation.dir() + updater));

    Running mainProgram(installation.dir() + MainName());
    QProcess renovo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RENOVO_UPDATE_URL"), server.baseAddress());
    environment.insert(QStringLiteral("RENOVO_MAIN_PROGRAM"), MainName());
    // Unattended, the run writes its messages to standard error. The offscreen platform lets the
    // window run without a display.
    environment.insert(QStringLiteral("RENOVO_UNATTENDED"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    renovo.setProcessEnvironment(environment);
    renovo.start(installation.dir() + updater, {});
    QVERIFY(renovo.waitForStarted());
    // Polls until the process has exited, up to 60 s. It must then have exited normally with code
    // 0.
    QTRY_VERIFY_WITH_TIMEOUT(renovo.state() == QProcess::NotRunning, 60000);
    const QString errors = QString::fromLocal8Bit(renovo.readAllStandardError());
    QCOMPARE(renovo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(renovo.exitCode(), 0);
    QVERIFY2(errors.contains(Done), qPrintable(errors));

    QVERIFY(installation.hasLog());
    QCOMPARE(installation.clientVersion(), QStringLiteral("2027.01.02"));
    QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme v2"));
    // The running updater's own file now holds the new bytes.
    QCOMPARE(installation.file(updater), QByteArray("new updater"));
    QVERIFY(mainProgram.endedOnRequest());
    QTRY_COMPARE(installation.file(QStringLiteral("restarted")), QByteArray("v1\n"));
}

// The secret key is readable by its owner only; existing key files are never
// overwritten.
void TestUpdateRun::keygen() {
    // Every group and other bit; none may be set on the secret key.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QString secret = key(QStringLiteral("a.secret"));
    QVERIFY(QFileInfo(secret).permissions().testFlag(QFile::ReadOwner));
    QCOMPARE(QFileInfo(secret).permissions() & others, QFile::Permissions());
    const QByteArray before = ReadFile(secret);
    QTemporaryDir dir;
    QString errors;
    // keygen with an existing secret file must exit with 1 and name the file in its error. It must
    // leave the secret unchanged and not write the new public file.
    QCOMPARE(RunSignTool({QStringLiteral("keygen"), QStringLiteral("--secret"), secret,
                          QStringLiteral("--public"), dir.filePath(QStringLiteral("new.pub"))},
                         &errors),
             1);
    QVERIFY2(errors.contains(secret), qPrintable(errors));
    QCOMPARE(ReadFile(secret), before);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("new.pub"))));
}

// trusted is the name of a key file made in initTestCase, empty for none, or other text written as
// a damaged key. change names what is altered on the server after signing.
void TestUpdateRun::signedUpdate_data() {
    QTest::addColumn<QString>("trusted"); // the installation's Renovo.pub: a key file, "" none, or text
    QTest::addColumn<QString>("signer");  // the secret key that signs, "" none
    QTest::addColumn<QString>("change");  // what is changed on the server after signing
    QTest::addColumn<QString>("refusal"); // the reason the update is refused; "" when it installs
    QTest::addColumn<QString>("logged");  // in Renovo.log

    const QString mismatch = QStringLiteral("签名与更新目录和文件清单不符");
    const QString verified = QStringLiteral("已通过签名验证");
    const QString unverified = QStringLiteral("未经签名验证");
    const QString refused = QStringLiteral("未能通过签名验证，没有进行任何更新");
    QTest::newRow("signed") << "a.pub"
                            << "a.secret"
                            << ""
                            << "" << verified;
    QTest::newRow("no trusted key, unsigned") << ""
                                              << ""
                                              << ""
                                              << "" << unverified;
    QTest::newRow("no trusted key, signed") << ""
                                            << "a.secret"
                                            << ""
                                            << "" << unverified;
    // Only the file changed, so its hash no longer matches the manifest.
    QTest::newRow("file changed after signing")
        << "a.pub"
        << "a.secret"
        << "file" << QStringLiteral("文件CLIENT/readme.txt与签名时的内容不符") << refused;
    // The manifest is updated to the changed file's hash, so the file matches the manifest but the
    // signature no longer matches the manifest.
    QTest::newRow("file and manifest changed after signing") << "a.pub"
                                                             << "a.secret"
                                                             << "file and manifest" << mismatch << refused;
    QTest::newRow("catalog changed after signing") << "a.pub"
                                                   << "a.secret"
                                                   << "catalog" << mismatch << refused;
    // A trusted key is present but there is no signature file.
    QTest::newRow("unsigned catalog") << "a.pub"
                                      << ""
                                      << "" << QStringLiteral("缺少签名文件UpdateCnt.sig") << refused;
    QTest::newRow("signed with another key") << "a.pub"
                                             << "b.secret"
                                             << "" << mismatch << refused;
    // "not a key" names no key file, so that text itself is written as the trusted key.
    QTest::newRow("trusted key file damaged")
        << "not a key"
        << "a.secret"
        << "" << QStringLiteral("Renovo.pub不是有效的公钥文件") << refused;
}

// With a trusted key only what it signed is installed; anything else is
// refused whole before a script runs, a file is replaced or the main program
// is ended, and the refusal goes to Renovo.log. Without a key the update is
// installed as before and the log says it was not verified.
void TestUpdateRun::signedUpdate() {
    QFETCH(QString, trusted);
    QFETCH(QString, signer);
    QFETCH(QString, change);
    QFETCH(QString, refusal);
    QFETCH(QString, logged);

    Installation installation;
    // A name of an existing key file copies that key, and any other text is written as it is.
    if (!trusted.isEmpty())
        WriteFile(installation.dir() + TrustedKeyFileName,
                  QFileInfo::exists(key(trusted)) ? ReadFile(key(trusted)) : trusted.toUtf8());
    // Kept to show that a refused update leaves the trusted key as it was.
    const QByteArray trustedBefore = installation.file(TrustedKeyFileName);
    UpdateFolder update({{QStringLiteral("UpdateCnt.txt"), "2027.01.01[SQL]create.sql\tcreate.sql\r\n"
                                                           "2027.01.01[CLIENT]readme.txt\treadme.txt\r\n"},
                         {QStringLiteral("SQL/create.sql"), "CREATE TABLE TUpdLog (step TEXT, n INTEGER)"},
                         {QStringLiteral("CLIENT/readme.txt"), "readme v2"}});
    if (!signer.isEmpty())
        update.sign(key(signer));
    if (change.startsWith(QStringLiteral("file"))) {
        update.write(QStringLiteral("CLIENT/readme.txt"), "readme v2, changed");
        if (change.endsWith(QStringLiteral("manifest"))) {
            const std::optional<QByteArray> hash =
                FileSha256(update.path() + QStringLiteral("CLIENT/readme.txt"));
            QVERIFY(hash);
            QByteArray manifest = update.file(ManifestFileName);
            // Manifest lines are 64 hex digits, two blanks and the name. The hash therefore starts
            // 64 bytes before the found blanks, and it is overwritten in place.
            const qsizetype line = manifest.indexOf("  CLIENT/readme.txt\n");
            QVERIFY(line >= 64);
            manifest.replace(line - 64, 64, *hash);
            update.write(ManifestFileName, manifest);
        }
    } else if (change == QStringLiteral("catalog")) {
        // A new entry and its file are added after signing, so the catalog differs from what was
        // signed.
        update.write(QStringLiteral("UpdateCnt.txt"), update.file(QStringLiteral("UpdateCnt.txt")) +
                                                          "2027.01.01[CLIENT]evil.txt\tevil.txt\r\n");
        update.write(QStringLiteral("CLIENT/evil.txt"), "evil");
    }
    TestHttpServer server;
    QVERIFY(server.listen());
    UseServer(server.baseAddress());
    // Served only after every change, since serve reads the bytes at the time of the call.
    update.serve(server);

    Running mainProgram(installation.dir() + MainName());
    PromptScript prompts;
    if (refusal.isEmpty())
        prompts.expectMessage(Done);
    else
        prompts.expect(PromptKind::Error, QString());
    UpdateWindow form;
    RunForm(form);
    QCOMPARE(form.state(), UpdateWindow::State::Ended);
    prompts.verifyDone();
    const QString log = QString::fromUtf8(installation.file(QStringLiteral("Renovo.log")));
    // In every row the log names the outcome: verified, not verified, or refused.
    QVERIFY2(log.contains(logged), qPrintable(log));

    // An installed update ran its script, replaced the readme, recorded the version and restarted
    // the main program.
    if (refusal.isEmpty()) {
        QCOMPARE(installation.clientVersion(), QStringLiteral("2027.01.01"));
        QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme v2"));
        QVERIFY(installation.hasLog());
        QVERIFY(mainProgram.endedOnRequest());
        QTRY_COMPARE(installation.file(QStringLiteral("restarted")), QByteArray("v1\n"));
        return;
    }
    const QString message = prompts.seen().constLast().text;
    // The refusal message starts with Unverified and contains the reason. The log holds the reason
    // too, and nothing changed.
    QVERIFY2(message.startsWith(Unverified) && message.contains(refusal), qPrintable(message));
    QVERIFY2(log.contains(refusal), qPrintable(log));
    QCOMPARE(installation.clientVersion(), Installed);
    QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme v1"));
    QVERIFY(!installation.exists(QStringLiteral("evil.txt")));
    QVERIFY(!installation.hasLog());
    QCOMPARE(installation.file(TrustedKeyFileName), trustedBefore);
    QVERIFY(mainProgram.running());
    QVERIFY(!installation.exists(QStringLiteral("restarted")));
}

void TestUpdateRun::signedPackage_data() {
    QTest::addColumn<bool>("sign");
    // changed is a file of the package, relative to its folder, that is altered after signing.
    QTest::addColumn<QString>("changed"); // a file of the package changed after signing
    QTest::addColumn<QString>("refusal");
    QTest::newRow("signed") << true << ""
                            << "";
    QTest::newRow("server file changed after signing")
        << true << "SERVER/server.conf" << QStringLiteral("文件SERVER/server.conf与签名时的内容不符");
    QTest::newRow("script changed after signing")
        << true << "SQL/create.sql" << QStringLiteral("文件SQL/create.sql与签名时的内容不符");
    QTest::newRow("unsigned") << false << "" << QStringLiteral("缺少签名文件UpdateCnt.sig");
}

// A local update package is checked as an update from the server, its
// server files included.
void TestUpdateRun::signedPackage() {
    QFETCH(bool, sign);
    QFETCH(QString, changed);
    QFETCH(QString, refusal);

    Installation installation;
    // The installation trusts key a.
    WriteFile(installation.dir() + TrustedKeyFileName, ReadFile(key(QStringLiteral("a.pub"))));
    UseNoNetwork();
    UpdateFolder package({{QStringLiteral("UpdateCnt.txt"), "2027.01.01[SQL]create.sql\tcreate.sql\r\n"
                                                            "2027.01.01[CLIENT]readme.txt\treadme.txt\r\n"
                                                            "2027.02.01[SERVER]server.conf\tserver.conf\r\n"},
                          {QStringLiteral("SQL/create.sql"), "CREATE TABLE TUpdLog (step TEXT, n INTEGER)"},
                          {QStringLiteral("CLIENT/readme.txt"), "readme v2"},
                          {QStringLiteral("SERVER/server.conf"), "conf"}});
    if (sign)
        package.sign(key(QStringLiteral("a.secret")));
    if (!changed.isEmpty())
        package.write(changed, package.file(changed) + " changed");

    PromptScript prompts;
    // Prompts come in order: the resolve failure, Yes, the package's catalog chosen, then Done or
    // an error.
    prompts.expectMessage(QStringLiteral("域名解析失败！确认您的电脑已经连接到Internet"))
        .expectQuestion(QString(), true)
        .expect(PromptKind::OpenFile, QString(),
                PromptAnswer{true, package.path() + QStringLiteral("UpdateCnt.txt")});
    if (refusal.isEmpty())
        prompts.expectMessage(Done);
    else
        prompts.expect(PromptKind::Error, QString());
    UpdateWindow form;
    RunForm(form);
    QCOMPARE(form.state(), UpdateWindow::State::Ended);
    prompts.verifyDone();

    if (refusal.isEmpty()) {
        QCOMPARE(installation.clientVersion(), QStringLiteral("2027.02.01"));
        // A signed package installs its SERVER file as well.
        QCOMPARE(installation.file(QStringLiteral("server.conf")), QByteArray("conf"));
        QVERIFY(installation.hasLog());
        return;
    }
    const QString message = prompts.seen().constLast().text;
    QVERIFY2(message.startsWith(Unverified) && message.contains(refusal), qPrintable(message));
    QCOMPARE(installation.clientVersion(), Installed);
    QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme v1"));
    // A refused package puts no file in place, the SERVER file included.
    QVERIFY(!installation.exists(QStringLiteral("server.conf")));
    QVERIFY(!installation.hasLog());
}

// A signed update may bring a new Renovo.pub: the update that brings it is
// checked with the key trusted before it, the next one with the new key.
void TestUpdateRun::keyRotation() {
    Installation installation;
    const QByteArray keyA = ReadFile(key(QStringLiteral("a.pub")));
    const QByteArray keyB = ReadFile(key(QStringLiteral("b.pub")));
    WriteFile(installation.dir() + TrustedKeyFileName, keyA);
    TestHttpServer server;
    QVERIFY(server.listen());
    UseServer(server.baseAddress());
    // Each call builds a fresh update folder with the given catalog and files, signs it with
    // signer, serves it and runs the window. It expects Done, or exactly the refusal text.
    const auto run = [&](const QByteArray& catalog, const QList<std::pair<QString, QByteArray>>& files,
                         const QString& signer, bool installs) {
        UpdateFolder update(files);
        update.write(QStringLiteral("UpdateCnt.txt"), catalog);
        update.sign(key(signer));
        update.serve(server);
        PromptScript prompts;
        if (installs)
            prompts.expectMessage(Done);
        else
            prompts.expect(PromptKind::Error, Unverified + QStringLiteral("\n签名与更新目录和文件清单不符，"
                                                                          "或不是用信任的密钥签署的"));
        UpdateWindow form;
        RunForm(form);
        prompts.verifyDone();
    };
    // The rotation update brings key b as a CLIENT file for the trusted key, together with a
    // readme.
    const QByteArray rotation = "2027.01.01[CLIENT]Renovo.pub\tRenovo.pub\r\n"
                                "2027.01.01[CLIENT]readme.txt\treadme.txt\r\n";
    const QList<std::pair<QString, QByteArray>> rotationFiles{
        {QStringLiteral("CLIENT/Renovo.pub"), keyB}, {QStringLiteral("CLIENT/readme.txt"), "readme v2"}};
    // Signed with the key it brings: refused.
    run(rotation, rotationFiles, QStringLiteral("b.secret"), false);
    QCOMPARE(installation.file(TrustedKeyFileName), keyA);
    // Signed with the key trusted so far: installed, the new key in place.
    run(rotation, rotationFiles, QStringLiteral("a.secret"), true);
    // After the installed rotation, the trusted key file holds key b, as delivered.
    QCOMPARE(installation.file(TrustedKeyFileName), keyB);
    QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme v2"));

    // next keeps the rotation lines and adds a higher version of the readme. The files served add
    // readme-3.
    const QByteArray next = rotation + "2027.02.01[CLIENT]readme.txt\treadme-3.txt\r\n";
    const QList<std::pair<QString, QByteArray>> nextFiles =
        rotationFiles +
        QList<std::pair<QString, QByteArray>>{{QStringLiteral("CLIENT/readme-3.txt"), "readme v3"}};
    // From now on the old key is no longer trusted, the new one is.
    run(next, nextFiles, QStringLiteral("a.secret"), false);
    // Refused under key b, so the version stays at the rotation's.
    QCOMPARE(installation.clientVersion(), QStringLiteral("2027.01.01"));
    run(next, nextFiles, QStringLiteral("b.secret"), true);
    // Signed with b, the update installs and the readme-3 content is in place.
    QCOMPARE(installation.clientVersion(), QStringLiteral("2027.02.01"));
    QCOMPARE(installation.file(QStringLiteral("readme.txt")), QByteArray("readme v3"));
}

// arguments holds placeholders that are replaced for each row. The rows expect exit code 1 when
// the sign tool refuses the catalog, a file or the key, and 2 for a faulty command line.
void TestUpdateRun::signingRefused_data() {
    QTest::addColumn<QByteArray>("catalog");
    QTest::addColumn<QStringList>("arguments"); // %s the secret key, %p the public key, %d the folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QByteArray good = "2027.01.01[CLIENT]readme.txt\treadme.txt\r\n";
    const QStringList sign{"sign", "--secret", "%s", "%d"};
    // The sign tool applies the updater's catalog rules and names the first bad line.
    QTest::newRow("catalog the updater refuses") << good + "2027.01.01[CLIENT]..\\outside.txt\treadme.txt\r\n"
                                                 << sign << 1 << QStringLiteral("第2行");
    QTest::newRow("not a catalog") << QByteArray("<html>Not Found</html>\r\n") << sign << 1
                                   << QStringLiteral("第1行");
    QTest::newRow("empty catalog") << QByteArray() << sign << 1 << QStringLiteral("更新目录无效");
    // An entry whose file is absent from the folder is refused, naming its path below the folder.
    QTest::newRow("file missing") << good + "2027.01.01[SQL]a.sql\tmissing.sql\r\n"
                                  << sign << 1 << QStringLiteral("SQL/missing.sql");
    QTest::newRow("public key given as the secret one")
        << good << QStringList{"sign", "--secret", "%p", "%d"} << 1 << QStringLiteral("不是私钥文件");
    QTest::newRow("no folder") << good << QStringList{"sign", "--secret", "%s"} << 2
                               << QStringLiteral("sign 必须给出更新文件夹");
    QTest::newRow("unknown option") << good << QStringList{"sign", "--force", "--secret", "%s", "%d"} << 2
                                    << QStringLiteral("未知的选项 --force");
    QTest::newRow("unknown command") << good << QStringList{"verify", "--secret", "%s", "%d"} << 2
                                     << QStringLiteral("未知的命令 verify");
}

// renovo-sign refuses, one line in Chinese and English and the exit code,
// and writes nothing.
void TestUpdateRun::signingRefused() {
    QFETCH(QByteArray, catalog);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    UpdateFolder folder(
        {{QStringLiteral("UpdateCnt.txt"), catalog}, {QStringLiteral("CLIENT/readme.txt"), "readme"}});
    // The placeholders become the key files and the folder path.
    arguments.replaceInStrings(QStringLiteral("%s"), key(QStringLiteral("a.secret")));
    arguments.replaceInStrings(QStringLiteral("%p"), key(QStringLiteral("a.pub")));
    arguments.replaceInStrings(QStringLiteral("%d"), folder.path());
    QString errors;
    QCOMPARE(RunSignTool(arguments, &errors), exitCode);
    // Every refusal starts with the tool's prefix and contains the row's text and a full-width
    // opening parenthesis.
    QVERIFY2(errors.startsWith(QStringLiteral("renovo-sign: ")) && errors.contains(message) &&
                 errors.contains(QStringLiteral("（")),
             qPrintable(errors));
    // Neither the manifest nor the signature file was written.
    QVERIFY(!QFileInfo::exists(folder.path() + ManifestFileName));
    QVERIFY(!QFileInfo::exists(folder.path() + SignatureFileName));
}

QTEST_MAIN(TestUpdateRun)
#include "tst_updaterun.moc"
