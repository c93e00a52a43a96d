/*
 * Builds the shared test fixtures. A static object constructed before main() moves per-user
 * settings into a temporary folder. TestDatabase either creates a database file from the schema or
 * creates a new database through a maintenance connection to a server, and then connects the one
 * global data module to it. PromptScript installs a prompt handler that checks each prompt against
 * a queue of expected ones and answers from that queue. The remaining helpers limit file sizes,
 * run programs and write files.
 */
#include "support/testsupport.h"

#include "common/helpers.h"
#include "data/databasefile.h"
#include "data/datamodule.h"
#include "data/dataset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <csignal>

namespace {

// Points the per-user settings at a temporary folder before main() runs, so no
// test reads or writes the settings of the user running it.
class PrivateConfigHome {
public:
    // m_dir is constructed before this body runs, so its folder already exists when it becomes the
    // configuration home.
    PrivateConfigHome() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
        // Nor does the user's choice of database reach a test.
        qunsetenv("BRIMSOLL_DB");
    }

private:
    QTemporaryDir m_dir;
};
const PrivateConfigHome privateConfigHome;

QString KindName(PromptKind kind) {
    switch (kind) {
    case PromptKind::Information:
        return QStringLiteral("message");
    case PromptKind::Warning:
        return QStringLiteral("warning");
    case PromptKind::Error:
        return QStringLiteral("error");
    case PromptKind::Question:
        return QStringLiteral("question");
    case PromptKind::Input:
        return QStringLiteral("input");
    case PromptKind::OpenFile:
        return QStringLiteral("open-file dialog");
    case PromptKind::SaveFile:
        return QStringLiteral("save-file dialog");
    }
    return QString();
}

// The server the tests run against: the connection text, without a database
// name, that the cluster fixture wrote; empty when they run on files.
QString ServerConnection() {
    // Read once, on the first call, so later changes to the variable or the file are not seen. An
    // unreadable file stops the whole program rather than letting the tests run on files.
    static const QString connection = [] {
        const QString file = qEnvironmentVariable("BRIMSOLL_TEST_SERVER");
        if (file.isEmpty())
            return QString();
        QFile info(file);
        if (!info.open(QIODevice::ReadOnly))
            qFatal("cannot read the test server's connection text from %s", qPrintable(file));
        // Trimmed so that a trailing newline does not come between the text and the dbname= part
        // appended to it.
        return QString::fromUtf8(info.readAll()).trimmed();
    }();
    return connection;
}

// The connection to the server's maintenance database, where the tests'
// databases are created and dropped; it lives for the whole test program.
DbEngine& ServerAdmin() {
    // Opened on the first call and kept. A database cannot be created or dropped over a connection
    // to itself, so this connects to the maintenance database.
    static std::unique_ptr<DbEngine> admin;
    if (!admin) {
        QString error;
        admin = OpenPgEngine(ServerConnection() + QStringLiteral(" dbname=postgres"), &error);
        if (!admin)
            qFatal("cannot reach the test server: %s", qPrintable(error));
    }
    return *admin;
}

QString ReadText(const QString& file) {
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(source.readAll());
}

} // namespace

void ClearUserSettings() {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brimsoll"),
                       QStringLiteral("Brimsoll"));
    // QSettings' native format follows XDG_CONFIG_HOME, which the static object above points at
    // its temporary folder, so only that copy is emptied.
    settings.clear();
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    // SIGXFSZ is ignored first, so a write past the limit fails with an error instead of ending
    // the process. The old handler and limit are kept for the destructor.
    m_signal = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_before);
    rlimit limit = m_before;
    // Only the soft limit changes. setrlimit fails, and set() then reports false, when bytes
    // exceeds the hard limit.
    limit.rlim_cur = bytes;
    m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    // The limit is lifted before the old signal action comes back, so no oversized write can meet
    // a default action that ends the process.
    setrlimit(RLIMIT_FSIZE, &m_before);
    std::signal(SIGXFSZ, m_signal);
}

bool MakeSchemaDatabase(const QString& file, const QStringList& extraScripts, QString* error) {
    QStringList scripts{QStringLiteral(BRIMSOLL_SOURCE_DIR "/db/schema.sql")};
    scripts += extraScripts;
    return CreateDatabaseFile(file, scripts, error);
}

bool TestDatabase::onServer() {
    return !ServerConnection().isEmpty();
}

TestDatabase::TestDatabase() {
    QString error;
    bool made = m_dir.isValid();
    if (made && onServer()) {
        // Counts the fixtures of this program. Together with the process id it gives names that
        // are unique across parallel test programs; for example, the second fixture of process
        // 4242 gets test_4242_2.
        static int counter = 0;
        m_serverDatabase =
            QStringLiteral("test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        try {
            ServerAdmin().executeNativeScript(QStringLiteral("CREATE DATABASE %1").arg(m_serverDatabase));
        } catch (const EDatabaseError& e) {
            error = e.message();
            // Cleared so that made turns false and the destructor has nothing to drop.
            m_serverDatabase.clear();
        }
        made = !m_serverDatabase.isEmpty();
    } else if (made) {
        made = MakeSchemaDatabase(databaseFile(), {}, &error);
    }
    if (!made) {
        QTest::qFail(qPrintable(QStringLiteral("cannot make the test database: %1").arg(error)), __FILE__,
                     __LINE__);
        return;
    }
    SetAppPath(programDir());
    // The whole program uses one data module. Each fixture points the global DM at it and
    // reconnects it, so code holding DM sees the current test database.
    static TDM* shared = nullptr;
    if (!shared)
        shared = new TDM; // lives for the whole test program
    DM = shared;
    m_valid = DM->Connect(databaseText());
    // A new server database is empty and gets its schema only now, after connecting. A database
    // file already carries its schema from MakeSchemaDatabase.
    if (m_valid && onServer()) {
        // The programs started by a test find the same database.
        qputenv("BRIMSOLL_DB", databaseText().toUtf8());
        try {
            DM->engine()->executeNativeScript(
                ReadText(QStringLiteral(BRIMSOLL_SOURCE_DIR "/db/schema-postgresql.sql")));
        } catch (const EDatabaseError& e) {
            m_valid = false;
            QTest::qFail(qPrintable(QStringLiteral("cannot create the schema: %1").arg(e.message())),
                         __FILE__, __LINE__);
        }
    }
    if (!m_valid)
        QTest::qFail(qPrintable(DM->lastError()), __FILE__, __LINE__);
}

TestDatabase::~TestDatabase() {
    // DM is closed, not deleted, because the next fixture reconnects the same module.
    if (DM)
        DM->close();
    if (!m_serverDatabase.isEmpty()) {
        // Unset first so that programs started later do not look for a database that is about to
        // go. WITH (FORCE) ends any sessions still connected to it.
        qunsetenv("BRIMSOLL_DB");
        try {
            ServerAdmin().executeNativeScript(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_serverDatabase));
        } catch (const EDatabaseError&) {
            // The cluster is removed as a whole when the tests end.
        }
    }
}

QString TestDatabase::databaseText() const {
    if (!m_serverDatabase.isEmpty())
        return ServerConnection() + QStringLiteral(" dbname=") + m_serverDatabase;
    return databaseFile();
}

void TestDatabase::refuse(const QString& operation, const QString& table) {
    // allow() builds the same name; for example, Insert on TEmployee gives RefuseInsertTEmployee.
    // Refusing the same pair twice fails the test, because the trigger already exists.
    const QString trigger = QStringLiteral("Refuse%1%2").arg(operation, table);
    // The server needs a trigger function, which is created or replaced on each call and shared by
    // all such triggers. The file dialect raises the abort inside the trigger body itself.
    if (onServer())
        native(QStringLiteral("CREATE OR REPLACE FUNCTION Refuse() RETURNS trigger LANGUAGE plpgsql AS "
                              "$$BEGIN RAISE EXCEPTION 'refused'; END$$; "
                              "CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION Refuse()")
                   .arg(trigger, operation, table));
    else
        exec(QStringLiteral("Create Trigger %1 Before %2 on %3 Begin Select Raise(Abort,'refused'); End")
                 .arg(trigger, operation, table));
}

void TestDatabase::allow(const QString& operation, const QString& table) {
    const QString trigger = QStringLiteral("Refuse%1%2").arg(operation, table);
    // The server scopes trigger names by table, so its DROP TRIGGER must name the table.
    if (onServer())
        native(QStringLiteral("DROP TRIGGER %1 ON %2").arg(trigger, table));
    else
        exec(QStringLiteral("Drop Trigger %1").arg(trigger));
}

void TestDatabase::copyFrom(const QString& file) {
    QString error;
    const std::unique_ptr<DbEngine> source = OpenSqliteEngine(file, &error);
    try {
        if (!source)
            throw EDatabaseError(error);
        DbEngine& target = *DM->engine();
        // All rows go in within one transaction, table by table, in the listed order.
        target.beginTransaction();
        for (const char* table :
             {"TEmpClass", "TCustClass", "TFunc", "TEmployee", "TFormula", "TBillDetail"}) {
            const DbRows rows = source->query(QStringLiteral("Select * from %1").arg(QLatin1String(table)));
            // The column list comes from the source's own fields, with one placeholder for each;
            // three fields give Values (?,?,?).
            const QString insert = QStringLiteral("Insert into %1 (%2) Values (%3)")
                                       .arg(QLatin1String(table), rows.fields.join(u','),
                                            QStringList(rows.fields.size(), QStringLiteral("?")).join(u','));
            for (const QVector<QVariant>& row : rows.rows)
                target.execute(insert, QVariantList(row.begin(), row.end()));
        }
        target.commit();
    } catch (const EDatabaseError& e) {
        QTest::qFail(qPrintable(QStringLiteral("cannot copy %1: %2").arg(file, e.message())), __FILE__,
                     __LINE__);
    }
}

void TestDatabase::native(const QString& script) {
    try {
        // Unlike exec(), this hands the script to the engine in its own dialect, untranslated.
        DM->engine()->executeNativeScript(script);
    } catch (const EDatabaseError& e) {
        QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(script, e.message())), __FILE__, __LINE__);
    }
}

QString TestDatabase::programDir() const {
    return m_dir.path() + u'/';
}

QString TestDatabase::databaseFile() const {
    return programDir() + QStringLiteral("DB/Data.MDB");
}

TDM& TestDatabase::dm() {
    return *DM;
}

void TestDatabase::exec(const QString& sql) {
    try {
        if (!DM || !DM->engine())
            throw EDatabaseError(QStringLiteral("not connected"));
        DM->engine()->executeScript(sql);
    } catch (const EDatabaseError& e) {
        QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(sql, e.message())), __FILE__, __LINE__);
    }
}

PromptScript::PromptScript()
    : m_previous(CurrentPromptHandler()) {
    SetPromptHandler([this](const Prompt& prompt) -> PromptAnswer {
        m_seen.append(prompt);
        if (m_expected.isEmpty()) {
            QTest::qFail(
                qPrintable(QStringLiteral("unexpected %1: %2").arg(KindName(prompt.kind), prompt.text)),
                __FILE__, __LINE__);
            return {false, {}};
        }
        const Expected next = m_expected.takeFirst();
        // A mismatch fails the test but still uses up the step and returns its answer, so the
        // prompts after it stay paired with their own steps.
        if (next.kind != prompt.kind || (!next.text.isEmpty() && next.text != prompt.text)) {
            QTest::qFail(
                qPrintable(QStringLiteral("expected %1 \"%2\", got %3 \"%4\"")
                               .arg(KindName(next.kind), next.text, KindName(prompt.kind), prompt.text)),
                __FILE__, __LINE__);
        }
        return next.answer;
    });
}

PromptScript::~PromptScript() {
    verifyDone();
    SetPromptHandler(m_previous);
}

PromptScript& PromptScript::expect(PromptKind kind, const QString& text, PromptAnswer answer) {
    m_expected.append({kind, text, std::move(answer)});
    return *this;
}

void PromptScript::verifyDone() {
    if (!m_expected.isEmpty()) {
        const Expected& next = m_expected.constFirst();
        QTest::qFail(qPrintable(QStringLiteral("%1 expected prompt(s) not shown, first: %2 \"%3\"")
                                    .arg(m_expected.size())
                                    .arg(KindName(next.kind), next.text)),
                     __FILE__, __LINE__);
        // Cleared after failing, so a later call, such as the destructor's, does not report the
        // same prompts again.
        m_expected.clear();
    }
}

ProgramRun RunProgram(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    ProgramRun run;
    // The limit is two minutes. On a timeout or a failed start the run keeps exitCode -1 and no
    // output, and the QProcess ends the program when it goes out of scope.
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString WriteTestFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    // Opening for writing truncates any file of that name, and a short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}
