// Commands follow the user's role: the shared mechanism, and the main window
// and the windows as each role sees them. The roles other than the owner's
// are logins made on the test server.

#include "bills/expenseentrydialog.h"
#include "bills/expensequerywindow.h"
#include "classes/classtree.h"
#include "closing/closedstatistics.h"
#include "closing/periodclosedialog.h"
#include "common/roleaccess.h"
#include "data/datamodule.h"
#include "data/roles.h"
#include "formula/formuladesignwindow.h"
#include "imports/importwindow.h"
#include "masterdata/categorywindow.h"
#include "masterdata/departmentemployeewindow.h"
#include "masterdata/employeedialog.h"
#include "masterdata/positiondialog.h"
#include "masterdata/positionwindow.h"
#include "shell/mainwindow.h"
#include "stats/statisticswindow.h"
#include "support/testsupport.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

// A login of the test server holding the group role (none for None; the
// schema makes the group roles), made if missing, that may read every table of
// the test database.
void MakeLogin(TDM& dm, const QString& login, UserRole role) {
    DbEngine& server = *dm.engine();
    const auto missing = [&server](const QString& name) {
        return server.query(QStringLiteral("select 1 from pg_roles where rolname = ?"), {name})
            .rows.isEmpty();
    };
    if (missing(login))
        server.executeNativeScript(QStringLiteral("CREATE ROLE %1 LOGIN").arg(login));
    if (role != UserRole::None)
        server.executeNativeScript(QStringLiteral("GRANT %1 TO %2").arg(RoleServerName(role), login));
    server.executeNativeScript(
        QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(login));
}

// A command of a window (by the objects' names) and the role it needs.
struct Gate {
    const char* window;
    const char* command;
    UserRole needed;
};

const Gate Gates[] = {
    {"mainWindow", "openExpenseEntryAction", UserRole::Clerk},
    {"mainWindow", "openExpenseQueryToolAction", UserRole::Clerk},
    {"mainWindow", "openExpenseImportAction", UserRole::Accountant},
    {"mainWindow", "openPeriodCloseAction", UserRole::Accountant},
    {"mainWindow", "openAuditTrailAction", UserRole::Accountant},
    {"mainWindow", "backupDatabaseAction", UserRole::Admin},
    {"mainWindow", "rebuildSystemAction", UserRole::Admin},
    {"mainWindow", "startOnlineUpdateAction", UserRole::Admin},
    // Open to read for every role.
    {"mainWindow", "openPositionsAction", UserRole::None},
    {"mainWindow", "openFormulaDesignAction", UserRole::None},
    {"mainWindow", "openStatisticsAction", UserRole::None},
    {"positionWindow", "deleteButton", UserRole::Accountant},
    {"positionDialog", "confirmButton", UserRole::Accountant},
    {"categoryWindow", "renameButton", UserRole::Accountant},
    {"departmentEmployeeWindow", "addEmployeeButton", UserRole::Accountant},
    {"employeeDialog", "saveButton", UserRole::Accountant},
    {"formulaDesignWindow", "editButton", UserRole::Accountant},
    {"expenseQueryWindow", "deleteButton", UserRole::Clerk},
    {"expenseEntryDialog", "saveAndNewButton", UserRole::Clerk},
    // Enabled by the window itself once it has listed a batch to take back.
    {"expenseImportWindow", "undoButton", UserRole::Accountant},
    {"periodCloseDialog", "closePeriodButton", UserRole::Accountant},
    {"statisticsWindow", "closePeriodButton", UserRole::Accountant},
};

} // namespace

class TestRoleAccess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandsStayOffBelowTheirRole();
    void eachRoleIsOfferedItsCommands_data();
    void eachRoleIsOfferedItsCommands();
};

void TestRoleAccess::commandsStayOffBelowTheirRole() {
    const SessionAccess clerk{QStringLiteral("张三"), UserRole::Clerk};
    QWidget window;
    auto* save = new QPushButton(QStringLiteral("保存"), &window);
    save->setToolTip(QStringLiteral("保存这一笔"));
    auto* remove = new QPushButton(QStringLiteral("删除"), &window);
    QMenu menu;
    QAction* backup = menu.addAction(QStringLiteral("备份数据库"));
    RequireRole(save, UserRole::Clerk, clerk);
    RequireRole(remove, UserRole::Accountant, clerk);
    RequireRole(backup, UserRole::Admin, clerk);

    QVERIFY(save->isEnabled());
    QCOMPARE(save->toolTip(), QStringLiteral("保存这一笔"));
    QVERIFY(!remove->isEnabled());
    QCOMPARE(remove->toolTip(), QStringLiteral("需要“会计”角色（brimsoll_accountant）"));
    QVERIFY(!backup->isEnabled());
    QCOMPARE(backup->toolTip(), QStringLiteral("需要“管理员”角色（brimsoll_admin）"));
    QVERIFY(menu.toolTipsVisible());

    // The windows turn their commands on and off as they go; a command the
    // role allows follows them, one it does not stays off.
    for (bool enabled : {false, true}) {
        save->setEnabled(enabled);
        remove->setEnabled(enabled);
        backup->setEnabled(enabled);
        window.setEnabled(enabled);
    }
    QVERIFY(save->isEnabled());
    QVERIFY(!remove->isEnabled());
    QVERIFY(!backup->isEnabled());
}

void TestRoleAccess::eachRoleIsOfferedItsCommands_data() {
    QTest::addColumn<QString>("login"); // empty: the database's owner
    QTest::addColumn<UserRole>("role");
    QTest::newRow("owner") << QString() << UserRole::Admin;
    QTest::newRow("accountant") << QStringLiteral("accountant_test") << UserRole::Accountant;
    QTest::newRow("clerk") << QStringLiteral("clerk_test") << UserRole::Clerk;
    QTest::newRow("no role") << QStringLiteral("reader_test") << UserRole::None;
}

void TestRoleAccess::eachRoleIsOfferedItsCommands() {
    QFETCH(QString, login);
    QFETCH(UserRole, role);
    if (!login.isEmpty() && !TestDatabase::onServer())
        QSKIP("on the file every user is admin");
    TestDatabase db;
    QVERIFY(db.isValid());
    db.exec("Insert into TImportBatch (FileName,ImportedBy,ImportedAt,Records,Total) "
            "Values ('一月.csv','王五','2026-01-05 09:00:00',0,0);"
            "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','管理费用','',0)");
    const QString owner = db.dm().access().user;
    if (!login.isEmpty()) {
        MakeLogin(db.dm(), login, role);
        // The main window opens the database BRIMSOLL_DB names (the test database drops it).
        qputenv("BRIMSOLL_DB", (db.databaseText() + QStringLiteral(" user=") + login).toUtf8());
    }
    MainWindow main;
    QVERIFY(main.openDatabase());
    QCOMPARE(db.dm().access().role, role);
    QVERIFY2(main.windowTitle().endsWith(
                 QStringLiteral(" - 用户：%1（%2）").arg(login.isEmpty() ? owner : login, RoleTitle(role))),
             qPrintable(main.windowTitle()));

    PositionWindow positions;
    PositionDialog position(-1);
    CategoryWindow categories;
    DepartmentEmployeeWindow departments;
    EmployeeDialog employee{QString()};
    FormulaDesignWindow formulas;
    ExpenseQueryWindow expenses;
    ExpenseEntryDialog entry;
    ExpenseImportWindow imports;
    QVERIFY(imports.prepare());
    PeriodCloseDialog closing;
    StatisticsWindow statistics;
    new StatisticsClosing(&statistics);
    const QList<QObject*> windows{&main,     &positions, &position, &categories, &departments, &employee,
                                  &formulas, &expenses,  &entry,    &imports,    &closing,     &statistics};
    for (const Gate& gate : Gates) {
        const QString name = QStringLiteral("%1/%2").arg(gate.window, gate.command);
        QObject* command = nullptr;
        for (QObject* window : windows) {
            if (window->objectName() == QLatin1String(gate.window))
                command = window->findChild<QObject*>(QLatin1String(gate.command));
        }
        QVERIFY2(command, qPrintable(name));
        const bool allowed = role >= gate.needed;
        QVERIFY2(command->property("enabled").toBool() == allowed, qPrintable(name));
        QVERIFY2((command->property("toolTip").toString() == RoleNeededText(gate.needed)) == !allowed,
                 qPrintable(name));
    }

    // A double click on a category renames it: a user who may not is asked nothing.
    if (role < UserRole::Accountant) {
        QVERIFY(categories.loadCategories());
        categories.categoryTree->selectFirst();
        const PromptScript nothingAsked;
        Q_EMIT categories.categoryTree->nodeDoubleClicked(categories.categoryTree->selectedNode());
    }
}

QTEST_MAIN(TestRoleAccess)
#include "tst_roleaccess.moc"
