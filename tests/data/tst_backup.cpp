// Backup, restore and rebuild: the commands of the main window's system menu.

#include "common/helpers.h"
#include "common/openwindow.h"
#include "data/backup.h"
#include "data/datamodule.h"
#include "shell/mainwindow.h"
#include "shell/rebuilddialog.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <sqlite3.h>
#include <thread>

namespace {

// The warning question every restore asks first; the tests compare it exactly, so it has to match
// the restore command's text word for word.
const QString RestoreWarning = QStringLiteral("警告：还原数据库将会把当前设置状况下的数据覆盖，且不可恢复！\n"
                                              "建议在还原之前先备份数据库！\n请谨慎使用本功能！");
// The single error text shown for every refused restore, whatever was wrong with the chosen file.
const QString RestoreFailed = QStringLiteral("还原数据文件发生错误！");

// Returns the SHA-256 of the whole file, or an empty array when the file can't be opened, so two
// unreadable files hash the same. The restore tests use it to show that the database file was left
// unchanged byte for byte.
QByteArray FileHash(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Replaces the file's content with the given bytes and creates the file when it is missing. The
// test fails if the file can't be opened for writing.
void WriteFile(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Counts rows through the main data module. The table name is pasted into the SQL as it stands, so
// only the test's own table names are passed.
int Count(const QString& table) {
    return DM->GetDataBySQL("select count(*) from " + table).toInt();
}

// Runs statements on a database file (made when missing) through a connection of its own.
bool ExecOn(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // Opens the file for reading and writing and creates it when missing, so the "foreign" case
    // gets a brand-new database that holds only its own table.
    bool ok = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr) == SQLITE_OK;
    // sqlite3_exec runs every statement of a semicolon-separated string. Once the open has failed,
    // ok is false and the statements are skipped.
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closed in every case: sqlite3_close accepts a null handle, and it also frees the handle that
    // a failed open can hand back.
    sqlite3_close(db);
    return ok;
}

// Another connection (standing in for the updater) that inserts rows in one
// transaction, enough to write pages into the database file before it commits.
// While the write is held, `whileHeld` runs on the writer's thread; the writer
// commits after it and `join` gives its result.
class HeldWrite {
public:
    // The number of rows the writer inserts. It must equal the 2000 in the recursive query below,
    // because backupIsCompleteWhileAnotherConnectionWrites expects 1 + Rows rows in the copy.
    static constexpr int Rows = 2000;

    // Starts the writer thread and blocks until the thread has begun its transaction and inserted
    // the rows, or has failed. On return the write is held and started() already has its answer.
    HeldWrite(const QString& file, std::function<bool()> whileHeld) {
        std::promise<bool> started;
        std::future<bool> startedResult = started.get_future();
        // The promise is moved into the lambda, which is why the lambda is mutable. The file name
        // is encoded once here, so the thread gets the bytes that SQLite opens.
        m_thread = std::thread([this, name = QFile::encodeName(file), whileHeld = std::move(whileHeld),
                                started = std::move(started)]() mutable {
            sqlite3* db = nullptr;
            sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            // Waits up to 10 seconds on locks held by other connections. BEGIN IMMEDIATE and
            // COMMIT therefore outlast a backup or restore that holds the file for a while,
            // instead of failing at once with SQLITE_BUSY.
            sqlite3_busy_timeout(db, 10000);
            auto exec = [db](const char* sql) {
                return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
            };
            // BEGIN IMMEDIATE takes the write lock at the start. A 10-page cache is far too small
            // for 2000 rows of 600 hex characters each, so changed pages spill into the database
            // file before COMMIT. The && chain stops at the first failing statement, and ok is
            // then false.
            const bool ok =
                exec("PRAGMA cache_size=10") && exec("BEGIN IMMEDIATE") &&
                exec("insert into TBillDetail (Desp, Total) "
                     "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                     "select hex(randomblob(300)), 1 from n");
            // Releases the constructor before whileHeld runs. A whileHeld that waits on the main
            // thread would otherwise wait on a thread that is still blocked in the constructor.
            started.set_value(ok);
            // whileHeld runs only when the write was set up. Its result is what join() returns.
            m_result = ok && whileHeld();
            // The commit is tried only after whileHeld has returned, so the write stays open for
            // the whole of it.
            m_committed = ok && exec("COMMIT");
            sqlite3_close(db);
        });
        m_started = startedResult.get();
    }
    // Joins the thread, so the thread never outlives the members it writes its results into.
    ~HeldWrite() { join(); }

    bool started() const { return m_started; }
    // Waits for the writer; the result of whileHeld.
    bool join() {
        // Calling join twice is allowed: a finished thread is no longer joinable, and the stored
        // result is returned again.
        if (m_thread.joinable())
            m_thread.join();
        return m_result;
    }
    // Waits for the writer and then tells whether its COMMIT went through.
    bool committed() {
        join();
        return m_committed;
    }

private:
    std::thread m_thread;
    bool m_started = false;
    bool m_result = false;
    bool m_committed = false;
};

// A write that commits on its own after a pause.
std::unique_ptr<HeldWrite> BackgroundWriter(const QString& file) {
    // Holds the write for about 300 ms, long enough for a backup or restore started right after
    // construction to run into it.
    return std::make_unique<HeldWrite>(file, [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
    });
}

// How many open files of this process are the given file.
int OpenCount(const QString& file) {
    // Compares canonical paths, so the file must still exist under this name. Each descriptor link
    // in /proc/self/fd that resolves to it counts once. Where that directory is absent the list is
    // empty and the count is 0.
    const QString target = QFileInfo(file).canonicalFilePath();
    int count = 0;
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (fd.symLinkTarget() == target)
            ++count;
    }
    return count;
}

// Holds a write on the database file until a backup has opened the file as
// well, then moves the file away and finishes its write: the backup copies the
// whole file, but afterwards there is no file to connect to again. join() tells
// whether the file was moved.
std::unique_ptr<HeldWrite> FileMover(const QString& file, const QString& movedTo) {
    return std::make_unique<HeldWrite>(file, [file, movedTo] {
        // Waits at most 8 seconds for a second opener besides the writer's own connection. After
        // the deadline the file is moved anyway.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        // Polls every 5 ms. A count of two means that both the writer and the backup have the file
        // open.
        while (OpenCount(file) < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The rename works while both connections keep the file open. The writer then commits into
        // the moved file through its open handle.
        return QFile::rename(file, movedTo);
    });
}

// True while another connection holds the file's exclusive lock, i.e. is
// writing into the database file itself.
bool FileIsBeingWritten(const QString& file) {
    sqlite3* db = nullptr;
    // A read-only connection opened without the create flag, so a missing file makes the select
    // below fail, but not with SQLITE_BUSY.
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // No busy timeout is set, so the read fails with SQLITE_BUSY at once instead of waiting while
    // the writer holds the file's lock.
    const int rc = sqlite3_exec(db, "select count(*) from TPara", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_BUSY;
}

// Master data in every table, with an employee and a formula naming the position.
void FillAllTables(TestDatabase& db) {
    // Gives every master table at least one row and adds two bill rows, one for each department,
    // so a rebuild test can tell cleared tables from kept ones.
    db.exec(
        "insert into TEmpClass (TypeCode, TypeName, ParTypeCode, nLeveal) values ('0001', '总部', '', 0);"
        "insert into TEmpClass (TypeCode, TypeName, ParTypeCode, nLeveal) values ('00010001', '财务部', "
        "'0001', 1);"
        "insert into TCustClass (TypeCode, TypeName, ParTypeCode, nLeveal) values ('0001', '办公费', '', 0);"
        "insert into TFunc (FuncCode, FuncName) values ('F01', '会计');"
        "insert into TEmployee (Code, UserName, TypeCode, FuncCode) values ('000100010001', '张三', "
        "'00010001', "
        "'F01');"
        "insert into TFormula (FuncCode, CustTypeCode, Formula) values ('F01', '0001', '1');"
        "insert into TBillDetail (OcrDate, CustCode, DepartCode, Total) values ('2024-01-05 00:00:00', "
        "'0001', "
        "'00010001', 12.5);"
        "insert into TBillDetail (OcrDate, CustCode, DepartCode, Total) values ('2024-02-05 00:00:00', "
        "'0001', "
        "'0001', 3)");
}

// A child window that will not close yet (as the statistics window during a fill).
class BusyWindow : public QWidget {
protected:
    // Ignoring each close event keeps the window open whenever the restore or rebuild asks it to
    // close.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// The tables a rebuild keeps unless basic information is chosen as well.
const QStringList MasterTables{"TEmpClass", "TCustClass", "TEmployee", "TFunc", "TFormula"};

// Runs the rebuild dialog from the main window's menu; act sets it up and
// clicks in it. Returns whether the dialog closed accepted.
bool RunRebuild(MainWindow& main, const std::function<void(RebuildDialog&)>& act) {
    // Stays -1 when no modal dialog opens, and the function then returns false.
    int result = -1;
    // The handler runs inside the dialog's modal loop with the dialog that opened. The code it
    // returns is the one the dialog ends with.
    SetModalHandler([&](QDialog& dialog) {
        // The modal dialog is treated as a RebuildDialog, so act can reach its boxes and buttons.
        act(static_cast<RebuildDialog&>(dialog));
        result = dialog.result();
        return result;
    });
    main.action("rebuildSystemAction")->trigger();
    // Removed again, so later modal dialogs in the same test run normally.
    SetModalHandler(nullptr);
    return result == QDialog::Accepted;
}

} // namespace

// Each private slot is one test case run by QTEST_MAIN, and a slot ending in _data supplies the
// rows for the slot of the same name.
class TestBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void backupThenRestoreReturnsTheBackupsData_data();
    void backupThenRestoreReturnsTheBackupsData();
    void backupCancelledOrFailedKeepsTheDatabaseUsable();
    void backupSaysSoWhenTheDatabaseCannotBeOpenedAgain();
    void backupReportsItsProgress();
    void backupOntoAFullDiskSaysSo();
    void restoreOpensWhereTheLastBackupWent();
    void restoreClosesTheChildWindowsFirst();
    void restoreWaitsForAWindowThatWillNotClose();
    void restoreRefusesWhatIsNotADatabaseOfTheSystem_data();
    void restoreRefusesWhatIsNotADatabaseOfTheSystem();
    void backupIsCompleteWhileAnotherConnectionWrites();
    void restoreWaitsForAnotherConnectionsWrite();
    void rebuildDeletesTheChosenData_data();
    void rebuildDeletesTheChosenData();
    void rebuildNeedsAChoiceAndAYes();
    void rebuildThatFailsDeletesNothing();
    void checkBoxesAreLinked();
};

void TestBackup::backupThenRestoreReturnsTheBackupsData_data() {
    QTest::addColumn<QString>("typed"); // empty: the proposed name is taken
    QTest::addColumn<QString>("written");
    // The proposed name is the current date as eight digits of year, month and day, followed by
    // .CBK.
    const QString today = QDate::currentDate().toString("yyyyMMdd");
    QTest::newRow("proposed name") << QString() << "Bak/" + today + ".CBK";
    // A name typed without an extension gets the default suffix CBK appended.
    QTest::newRow("typed without extension") << "mine"
                                             << "Bak/mine.CBK";
    // A typed extension is kept as it is and not replaced by CBK.
    QTest::newRow("typed with another extension") << "mine.old"
                                                  << "Bak/mine.old";
}

void TestBackup::backupThenRestoreReturnsTheBackupsData() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    TestDatabase db;
    // The save dialog opens in the Bak folder under the program folder, so that folder must exist.
    QVERIFY(QDir().mkpath(db.programDir() + "Bak"));
    const QString backup = db.programDir() + written;
    // The target already holds other bytes. IsSystemDatabase after the backup shows that they were
    // replaced by a whole database.
    WriteFile(backup, "an earlier backup of the same name"); // confirmed overwrite
    // These are the data at backup time. The restore must bring back F01 and leave only the 0001
    // bill.
    db.exec("insert into TFunc (FuncCode, FuncName) values ('F01', '会计');"
            "insert into TBillDetail (CustCode, Total) values ('0001', 12.5)");
    MainWindow main;

    {
        PromptScript prompts;
        // With typed empty, the save dialog gets a default-constructed answer. Otherwise it is
        // answered OK with the typed name under Bak.
        prompts.expect(PromptKind::SaveFile, QString(),
                       typed.isEmpty() ? PromptAnswer{}
                                       : PromptAnswer{true, db.programDir() + "Bak/" + typed});
        prompts.expectMessage("备份数据成功！");
        main.action("backupDatabaseAction")->trigger();
        // The first prompt seen is the save dialog. Its caption, folder, filter, default name and
        // suffix are checked as they were shown.
        const Prompt& dialog = prompts.seen().constFirst();
        QCOMPARE(dialog.caption, QStringLiteral("备份文件"));
        QCOMPARE(dialog.directory, db.programDir() + "Bak");
        QCOMPARE(dialog.filter, QStringLiteral("Brimsoll资料备份文件(*.CBK)|*.CBK"));
        QCOMPARE(dialog.defaultText,
                 db.programDir() + "Bak/" + QDate::currentDate().toString("yyyyMMdd") + ".CBK");
        QCOMPARE(dialog.defaultSuffix, QStringLiteral("CBK"));
    }
    QVERIFY(IsSystemDatabase(backup));
    // The backup ends with the data module connected again.
    QVERIFY(DM->isConnected());

    // Changes made after the backup: F01 is deleted and a 0002 bill is added. The restore must
    // undo both.
    db.exec("delete from TFunc; insert into TBillDetail (CustCode, Total) values ('0002', 7)");
    {
        PromptScript prompts;
        // The warning is answered yes, and then the open dialog chooses the backup just written.
        prompts.expectQuestion(RestoreWarning, true);
        prompts.expect(PromptKind::OpenFile, QString(), PromptAnswer{true, backup});
        prompts.expectMessage("数据库还原成功！");
        main.action("restoreDatabaseAction")->trigger();
        // The warning's default button is No, so pressing Enter alone never starts a restore.
        QVERIFY(prompts.seen().constFirst().defaultNo);
        // The second prompt is the open dialog. It opens in Bak because the last backup went
        // there.
        const Prompt& dialog = prompts.seen().at(1);
        QCOMPARE(dialog.caption, QStringLiteral("选择文件还原数据库"));
        QCOMPARE(dialog.directory, db.programDir() + "Bak");
        QCOMPARE(dialog.filter, QStringLiteral("Brimsoll资料备份文件(*.CBK)|*.CBK"));
    }
    QVERIFY(DM->isConnected());
    QCOMPARE(DM->GetDataBySQL("select FuncName from TFunc where FuncCode = 'F01'"), QStringLiteral("会计"));
    // Only the bill that existed at backup time is left.
    QCOMPARE(DM->GetDataBySQL("select group_concat(CustCode) from TBillDetail"), QStringLiteral("0001"));
    // Nothing is left beside the database but the database.
    QCOMPARE(QDir(db.programDir() + "DB").entryList(QDir::Files), QStringList{"Data.MDB"});
}

// The restore dialog opens in the folder of the last backup, also in a later
// session, and in the proposed folder before the first or once it is gone.
void TestBackup::restoreOpensWhereTheLastBackupWent() {
    // Clears stored settings, so no folder left over from an earlier run decides where the dialog
    // opens.
    ClearUserSettings();
    TestDatabase db;
    const QString elsewhere = db.programDir() + "外部备份";
    QVERIFY(QDir().mkpath(elsewhere));
    // Answers the warning yes, cancels the open dialog and returns the folder that dialog opened
    // in.
    auto restoreFolder = [](MainWindow& main) {
        PromptScript prompts;
        prompts.expectQuestion(RestoreWarning, true);
        prompts.expect(PromptKind::OpenFile, QString(), PromptAnswer{false, {}});
        main.action("restoreDatabaseAction")->trigger();
        return prompts.seen().at(1).directory;
    };
    // Backs up to file and expects either the success message or an error prompt, as works says.
    auto backUp = [](MainWindow& main, const QString& file, bool works) {
        PromptScript prompts;
        prompts.expect(PromptKind::SaveFile, QString(), PromptAnswer{true, file});
        if (works)
            prompts.expectMessage("备份数据成功！");
        else
            prompts.expect(PromptKind::Error, QString());
        main.action("backupDatabaseAction")->trigger();
    };
    {
        MainWindow main;
        // Before any backup the dialog opens in the proposed Bak folder.
        QCOMPARE(restoreFolder(main), db.programDir() + "Bak");
        // A successful backup to another folder makes that folder the restore folder.
        backUp(main, elsewhere + "/monthly", true);
        QCOMPARE(restoreFolder(main), elsewhere);
        backUp(main, db.programDir() + "没有的目录/x.CBK", false); // a failed backup changes nothing
        QCOMPARE(restoreFolder(main), elsewhere);
    }
    {
        // A new main window, as in a later session, still opens where the last successful backup
        // went.
        MainWindow main;
        QCOMPARE(restoreFolder(main), elsewhere);
        // Once that folder is gone, the dialog falls back to Bak.
        QVERIFY(QDir(elsewhere).removeRecursively());
        QCOMPARE(restoreFolder(main), db.programDir() + "Bak");
    }
}

void TestBackup::backupCancelledOrFailedKeepsTheDatabaseUsable() {
    TestDatabase db;
    MainWindow main;
    {
        PromptScript prompts;
        // Cancelling the save dialog ends the command with no further prompt.
        prompts.expect(PromptKind::SaveFile, QString(), PromptAnswer{false, {}});
        main.action("backupDatabaseAction")->trigger();
    }
    const QString missingFolder = db.programDir() + "没有的目录";
    {
        PromptScript prompts;
        // The target lies in a folder that does not exist. The backup must fail with the error
        // prompt and must not create the folder.
        prompts.expect(PromptKind::SaveFile, QString(), PromptAnswer{true, missingFolder + "/x.CBK"});
        prompts.expect(PromptKind::Error, "确认目标位置可读写！");
        main.action("backupDatabaseAction")->trigger();
    }
    QVERIFY(!QFileInfo::exists(missingFolder));
    // After both attempts the module is still connected and accepts a write.
    QVERIFY(DM->isConnected());
    db.exec("insert into TFunc (FuncCode, FuncName) values ('F01', '会计')");
    QCOMPARE(Count("TFunc"), 1);
}

void TestBackup::backupSaysSoWhenTheDatabaseCannotBeOpenedAgain() {
    TestDatabase db;
    const QString backup = db.programDir() + "x.CBK";
    const QString moved = db.programDir() + "moved.MDB";
    MainWindow main;
    PromptScript prompts;
    prompts.expect(PromptKind::SaveFile, QString(), PromptAnswer{true, backup});
    prompts.expect(PromptKind::Error, QString());
    DM->close(); // so that the only other opener of the file is the backup
    // The mover holds a write and waits until the backup's own open shows as a second descriptor
    // of the file. It then renames the file away before it commits.
    const auto mover = FileMover(db.databaseFile(), moved);
    QVERIFY(mover->started());
    // The backup copies the whole file, but afterwards it can't reconnect. Its error prompt is
    // checked below.
    main.action("backupDatabaseAction")->trigger();
    // join() is true only when the rename succeeded, so the case under test really took place.
    QVERIFY(mover->join());
    prompts.verifyDone();
    QVERIFY(!DM->isConnected());
    const Prompt& report = prompts.seen().constLast();
    // The report starts with the reconnect failure text and names the database path in native
    // separators.
    QVERIFY2(report.text.startsWith(QStringLiteral("未能重新打开数据库文件！")), qPrintable(report.text));
    QVERIFY(report.text.contains(QDir::toNativeSeparators(db.databaseFile())));
    // The copy itself is a complete database even though reconnecting failed.
    QVERIFY(IsSystemDatabase(backup));
    // Moves the file back to the path the test database uses.
    QVERIFY(QFile::rename(moved, db.databaseFile()));
}

// A backup that finds no room says that the disk is full and leaves nothing
// of itself behind; the database stays open.
void TestBackup::backupOntoAFullDiskSaysSo() {
    TestDatabase db;
    // 300,000 random bytes stored as hex make about 600,000 characters, which is far more than the
    // 64 KiB limit set below.
    db.exec("insert into TBillDetail (Desp) values (hex(randomblob(300000)))");
    QTemporaryDir target;
    MainWindow main;
    {
        PromptScript prompts;
        prompts.expect(PromptKind::SaveFile, QString(), PromptAnswer{true, target.filePath("full.CBK")});
        prompts.expect(PromptKind::Error,
                       QStringLiteral("备份位置的磁盘已满，备份没有完成，也没有留下不完整的备份文件。\n"
                                      "请腾出磁盘空间或换一个位置后再备份！"));
        // The limit is set inside this block right before the backup, so filling the database
        // above is not limited by it.
        const FileSizeLimit full(64 * 1024);
        QVERIFY(full.set());
        main.action("backupDatabaseAction")->trigger();
    }
    // Hidden files are listed too, so neither a temporary file nor a partial copy may remain in
    // the target folder.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(DM->isConnected());
    // The single large row is still there and readable through the open connection.
    QCOMPARE(Count("TBillDetail"), 1);
}

void TestBackup::backupReportsItsProgress() {
    TestDatabase db;
    // 2,000,000 random bytes become 4,000,000 hex characters spread over many pages. The copy
    // therefore runs in several steps and reports progress more than twice.
    db.exec("insert into TBillDetail (Desp) values (hex(randomblob(2000000)))");
    QList<std::pair<int, int>> steps;
    // Called directly with no error string. The callback records each pair of copied and total
    // counts.
    QVERIFY(BackupDatabase(*DM, db.programDir() + "big.CBK", nullptr, [&](int copied, int total) {
        steps.append({copied, total});
    }));
    QVERIFY2(steps.size() > 2, qPrintable(QString::number(steps.size())));
    // Each report must show more copied than the report before it.
    for (int i = 1; i < steps.size(); ++i)
        QVERIFY(steps[i].first > steps[i - 1].first);
    // The last report has copied everything.
    QCOMPARE(steps.constLast().first, steps.constLast().second);

    // The command shows it with a busy cursor, and leaves neither behind.
    MainWindow main;
    PromptScript prompts;
    prompts.expect(PromptKind::SaveFile, QString(), PromptAnswer{true, db.programDir() + "big2.CBK"});
    prompts.expectMessage("备份数据成功！");
    main.action("backupDatabaseAction")->trigger();
    // The command removes its busy cursor when it is done.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(main.copyProgressBar()->isHidden());
    // The bar is hidden afterwards but still shows its full value.
    QCOMPARE(main.copyProgressBar()->value(), main.copyProgressBar()->maximum());
}

void TestBackup::restoreClosesTheChildWindowsFirst() {
    TestDatabase db;
    db.exec("insert into TFunc (FuncCode, FuncName) values ('F01', '会计')");
    const QString backup = db.programDir() + "before.CBK";
    // The backup is taken holding only F01, and F02 is added after it, so a restore leaves one
    // row.
    QVERIFY(BackupDatabase(*DM, backup));
    db.exec("insert into TFunc (FuncCode, FuncName) values ('F02', '出纳')");
    MainWindow main;
    // An open child window, which the restore has to close before it replaces the database.
    QPointer<QWidget> child = OpenChild(std::make_unique<QWidget>(), std::function<bool(QWidget&)>());
    QVERIFY(child);
    {
        // Declining the question leaves everything as it was.
        PromptScript prompts;
        prompts.expectQuestion(RestoreWarning, false);
        main.action("restoreDatabaseAction")->trigger();
    }
    QVERIFY(child);
    QCOMPARE(Count("TFunc"), 2);

    PromptScript prompts;
    prompts.expectQuestion(RestoreWarning, true);
    prompts.expect(PromptKind::OpenFile, QString(), PromptAnswer{true, backup});
    prompts.expectMessage("数据库还原成功！");
    main.action("restoreDatabaseAction")->trigger();
    prompts.verifyDone();
    // QTRY_VERIFY keeps polling with the event loop running, so a window that is deleted after the
    // command returns is also seen.
    QTRY_VERIFY(!child);
    QCOMPARE(Count("TFunc"), 1);
}

void TestBackup::restoreWaitsForAWindowThatWillNotClose() {
    TestDatabase db;
    db.exec("insert into TFunc (FuncCode, FuncName) values ('F01', '会计')");
    const QString backup = db.programDir() + "before.CBK";
    QVERIFY(BackupDatabase(*DM, backup));
    db.exec("insert into TFunc (FuncCode, FuncName) values ('F02', '出纳')");
    MainWindow main;
    // This child ignores every close request.
    QPointer<QWidget> busy = OpenChild(std::make_unique<BusyWindow>(), std::function<bool(BusyWindow&)>());
    PromptScript prompts;
    prompts.expectQuestion(RestoreWarning, true);
    prompts.expect(PromptKind::OpenFile, QString(), PromptAnswer{true, backup});
    // The restore stops with a message asking to close all windows first, and the database keeps
    // both rows.
    prompts.expectMessage("请先关闭所有窗口，再还原数据库！");
    main.action("restoreDatabaseAction")->trigger();
    prompts.verifyDone();
    QVERIFY(busy);
    QCOMPARE(Count("TFunc"), 2);
}

void TestBackup::restoreRefusesWhatIsNotADatabaseOfTheSystem_data() {
    // Each kind is one way in which the chosen file is not a database of the system. For "missing"
    // the file is never written at all.
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << "text";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("database of another program") << "foreign";
    QTest::newRow("database without TPara") << "partial";
    QTest::newRow("backup cut short") << "truncated";
    QTest::newRow("file gone") << "missing";
}

void TestBackup::restoreRefusesWhatIsNotADatabaseOfTheSystem() {
    QFETCH(QString, kind);
    TestDatabase db;
    db.exec("insert into TFunc (FuncCode, FuncName) values ('F01', '会计')");
    QTemporaryDir elsewhere;
    const QString chosen = elsewhere.filePath("chosen.CBK");
    if (kind == "text") {
        // Plain text, which SQLite does not accept as a database.
        WriteFile(chosen, "这不是数据库\n");
    } else if (kind == "empty") {
        WriteFile(chosen, QByteArray());
    } else if (kind == "foreign") {
        // A valid SQLite database that has none of the system's tables.
        QVERIFY(ExecOn(chosen, "create table x (y); insert into x values (1)"));
    } else if (kind == "partial") {
        // A copy of the real database with only TPara dropped, so the check must notice that one
        // table.
        QVERIFY(QFile::copy(db.databaseFile(), chosen));
        QVERIFY(ExecOn(chosen, "drop table TPara"));
    } else if (kind == "truncated") {
        // A larger row makes the backup span many pages, so cutting it in half removes real pages.
        db.exec("insert into TBillDetail (Desp) values (hex(randomblob(20000)))");
        QVERIFY(BackupDatabase(*DM, chosen));
        QFile f(chosen);
        // The first page with its header stays, but the pages after the middle of the file are
        // gone.
        QVERIFY(f.resize(f.size() / 2));
    }
    // Hash of the live database before the restore. The restore must leave it unchanged.
    const QByteArray before = FileHash(db.databaseFile());

    MainWindow main;
    {
        PromptScript prompts;
        prompts.expectQuestion(RestoreWarning, true);
        prompts.expect(PromptKind::OpenFile, QString(), PromptAnswer{true, chosen});
        prompts.expect(PromptKind::Error, RestoreFailed);
        main.action("restoreDatabaseAction")->trigger();
    }
    QCOMPARE(FileHash(db.databaseFile()), before);
    // No leftover file sits beside the database.
    QCOMPARE(QDir(db.programDir() + "DB").entryList(QDir::Files), QStringList{"Data.MDB"});
    QVERIFY(DM->isConnected());
    QCOMPARE(DM->GetDataBySQL("select FuncName from TFunc"), QStringLiteral("会计"));
}

void TestBackup::backupIsCompleteWhileAnotherConnectionWrites() {
    TestDatabase db;
    db.exec("insert into TBillDetail (CustCode, Total) values ('0001', 1)");
    const QString backup = db.programDir() + "during-write.CBK";

    // When this returns, the writer has inserted its rows and commits about 300 ms later.
    const auto writer = BackgroundWriter(db.databaseFile());
    QVERIFY(writer->started());
    // Confirms that the writer really has pages in the file and is not only holding a lock.
    QVERIFY(FileIsBeingWritten(db.databaseFile()));
    QString error;
    // The backup has to wait for the commit rather than copy half a transaction. If it fails, its
    // error text is shown.
    QVERIFY2(BackupDatabase(*DM, backup, &error), qPrintable(error));
    QVERIFY(writer->committed());

    // The copy waited for the commit and holds one whole state of the database.
    QVERIFY2(IsSystemDatabase(backup, &error), qPrintable(error));
    // Connects the main module to the backup itself in order to count its rows.
    QVERIFY(DM->Connect(backup));
    // The one row from before plus every row the writer inserted.
    QCOMPARE(Count("TBillDetail"), 1 + HeldWrite::Rows);
}

void TestBackup::restoreWaitsForAnotherConnectionsWrite() {
    TestDatabase db;
    db.exec("insert into TBillDetail (CustCode, Total) values ('0001', 1)");
    const QString backup = db.programDir() + "before.CBK";
    // The backup holds only the 0001 bill, and 0002 is added after it.
    QVERIFY(BackupDatabase(*DM, backup));
    db.exec("insert into TBillDetail (CustCode, Total) values ('0002', 2)");

    const auto writer = BackgroundWriter(db.databaseFile());
    QVERIFY(writer->started());
    QString error;
    // The restore has to get past the writer's held write before it replaces the file.
    QVERIFY2(RestoreDatabase(*DM, backup, &error), qPrintable(error));
    // Waits for the writer to end before the restored file is examined.
    writer->join();

    // The other connection's unfinished write never reaches the restored file.
    QVERIFY2(IsSystemDatabase(db.databaseFile(), &error), qPrintable(error));
    QVERIFY(DM->isConnected());
    QCOMPARE(DM->GetDataBySQL("select group_concat(CustCode) from TBillDetail"), QStringLiteral("0001"));
}

void TestBackup::rebuildDeletesTheChosenData_data() {
    // basic picks which box is clicked, and question is the exact warning text for that choice.
    QTest::addColumn<bool>("basic");
    QTest::addColumn<QString>("question");
    QTest::newRow("business data only")
        << false
        << QStringLiteral("系统重建将清除所有费用明细（业务数据），以及已结账的期间、结账时保存的统计表和费用导入记录，"
                          "部门、雇员、职位、费用类别和公式将保留。请确认您已经备份了数据库，是否继续？");
    QTest::newRow("business data and basic information")
        << true << QStringLiteral("系统重建将清除所有数据，请确认您已经备份了数据库，是否继续？");
}

void TestBackup::rebuildDeletesTheChosenData() {
    QFETCH(bool, basic);
    QFETCH(QString, question);
    TestDatabase db;
    FillAllTables(db);
    // January closed, with its stored run and history.
    db.exec("insert into TClosingRun (ID, FirstDay, LastDay, ClosedBy, ClosedAt) values (1, '2024-01-01', "
            "'2024-01-31', 'clerk', '2024-02-01 09:00:00');"
            "insert into TClosingTable (RunID, Kind, Content) values (1, 'base', '{}');"
            "insert into TClosingHistory (RunID, Action, ActedBy, ActedAt) values (1, '结账', 'clerk', "
            "'2024-02-01 09:00:00');"
            "insert into TClosedPeriod (FirstDay, LastDay, RunID) values ('2024-01-01', '2024-01-31', 1)");
    MainWindow main;
    // The rebuild has to close open child windows.
    QPointer<QWidget> child = OpenChild(std::make_unique<QWidget>(), std::function<bool(QWidget&)>());
    QVERIFY(child);

    // The question names what will be cleared.
    PromptScript prompts;
    prompts.expectQuestion(question, true);
    prompts.expectMessage("系统重建完成！");
    QVERIFY(RunRebuild(main, [&](RebuildDialog& dialog) {
        (basic ? dialog.clearBasicInformationBox() : dialog.clearBusinessDataBox())->click();
        dialog.rebuildButton()->click();
    }));
    prompts.verifyDone();
    QVERIFY(prompts.seen().constFirst().defaultNo); // Enter alone never wipes anything

    QTRY_VERIFY(!child);
    // These tables are cleared whichever box was chosen.
    for (const char* table :
         {"TBillDetail", "TClosedPeriod", "TClosingRun", "TClosingTable", "TClosingHistory"})
        QVERIFY2(Count(table) == 0, table);
    // Master tables are emptied only when basic information is chosen, and otherwise each keeps
    // its rows.
    for (const QString& table : MasterTables)
        QVERIFY2(basic ? Count(table) == 0 : Count(table) > 0, qPrintable(table));
    // TPara is never cleared, so its ClientVer is still the value the test database holds.
    QCOMPARE(DM->GetDataBySQL("select ClientVer from TPara"), QStringLiteral("2026.12.01"));
}

void TestBackup::rebuildNeedsAChoiceAndAYes() {
    TestDatabase db;
    FillAllTables(db);
    MainWindow main;
    QPointer<QWidget> child = OpenChild(std::make_unique<QWidget>(), std::function<bool(QWidget&)>());

    PromptScript prompts;
    // Expected in this order: first the message that nothing is chosen, then the all-data warning
    // answered No.
    prompts.expectMessage("至少需要选择一项清除项目！");
    prompts.expectQuestion("系统重建将清除所有数据，请确认您已经备份了数据库，是否继续？", false);
    QVERIFY(!RunRebuild(main, [](RebuildDialog& dialog) {
        // The first click, with no box checked, only gives the message.
        dialog.rebuildButton()->click();
        // Checking basic information checks business data as well, so the warning is the all-data
        // one.
        dialog.clearBasicInformationBox()->click();
        dialog.rebuildButton()->click();
        // Cancel closes the dialog rejected, so RunRebuild returns false.
        dialog.cancelButton()->click();
    }));
    prompts.verifyDone();
    QVERIFY(child);
    // Nothing was deleted, and the child window is still open.
    QCOMPARE(Count("TBillDetail"), 2);
    QCOMPARE(Count("TFunc"), 1);
}

void TestBackup::rebuildThatFailsDeletesNothing() {
    TestDatabase db;
    FillAllTables(db);
    // The trigger aborts each delete from TEmpClass with the message kept. It is created through a
    // connection of its own, directly in the file.
    QVERIFY(ExecOn(
        db.databaseFile(),
        "create trigger KeepDepartments before delete on TEmpClass begin select raise(abort, 'kept'); end"));
    MainWindow main;

    PromptScript prompts;
    // The expected question text is empty, so the question's wording is not checked here.
    prompts.expectQuestion(QString(), true);
    // The error names TEmpClass and says that nothing was cleared.
    prompts.expect(PromptKind::Error, "清除数据表TEmpClass时发生错误，系统重建未完成，没有清除任何数据！");
    QVERIFY(!RunRebuild(main, [](RebuildDialog& dialog) {
        dialog.clearBasicInformationBox()->click();
        dialog.rebuildButton()->click();
    }));
    prompts.verifyDone();
    // The statement and the database's words are in the details.
    QCOMPARE(prompts.seen().constLast().details, QStringLiteral("Delete from TEmpClass\nkept"));
    // Nothing was deleted, not even by the statements before it.
    QCOMPARE(Count("TEmpClass"), 2);
    // The tables cleared before TEmpClass in the same rebuild still have their rows.
    QVERIFY(Count("TEmployee") > 0);
    QVERIFY(Count("TFormula") > 0);
    QVERIFY(Count("TBillDetail") > 0);
}

void TestBackup::checkBoxesAreLinked() {
    RebuildDialog dialog;
    QCheckBox* business = dialog.clearBusinessDataBox();
    QCheckBox* basic = dialog.clearBasicInformationBox();
    // Both boxes start unchecked.
    QVERIFY(!business->isChecked() && !basic->isChecked());

    // Checking basic information alone also checks business data.
    basic->click(); // basic information needs the business data
    QVERIFY(business->isChecked() && basic->isChecked());
    // Unchecking business data unchecks basic information as well.
    business->click(); // and goes with it
    QVERIFY(!business->isChecked() && !basic->isChecked());
    // Business data can be checked on its own.
    business->click();
    QVERIFY(business->isChecked() && !basic->isChecked());
    // Checking basic information and unchecking it again leaves business data checked.
    basic->click();
    basic->click(); // clearing basic information keeps the business data
    QVERIFY(business->isChecked() && !basic->isChecked());

    dialog.show();
    // Escape closes the dialog rejected and hides it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
