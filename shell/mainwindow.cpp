/*
 * The program's main window: an MDI frame for the child windows, menus and a toolbar made of named
 * actions, and a status-bar progress bar for database copies. openDatabase connects DM to the
 * chosen database; only then may followAccess retitle the window and gate commands by role,
 * finding them by object name through action(). The Window menu is rebuilt each time it opens, and
 * updateWindowCommands enables its arrange commands while a child is shown. tileChildren lays the
 * children out in lines, with ShareOut dividing the room.
 */
#include "shell/mainwindow.h"

#include "audit/auditwindow.h"
#include "bills/expenseentrydialog.h"
#include "bills/expensequerywindow.h"
#include "closing/closedstatistics.h"
#include "closing/periodclosedialog.h"
#include "common/appearance.h"
#include "common/dialogs.h"
#include "common/helpers.h"
#include "common/openwindow.h"
#include "common/processprinter.h"
#include "common/prompts.h"
#include "common/roleaccess.h"
#include "common/usersettings.h"
#include "data/backup.h"
#include "data/databasetext.h"
#include "data/datamodule.h"
#include "formula/formuladesignwindow.h"
#include "imports/importwindow.h"
#include "masterdata/categorywindow.h"
#include "masterdata/departmentemployeewindow.h"
#include "masterdata/positionwindow.h"
#include "shell/aboutdialog.h"
#include "shell/helpwindow.h"
#include "shell/rebuilddialog.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace {

// Sizes that fill room: each one its least, and what is left over shared
// equally among those that grow (the last of them takes what division leaves).
QVector<int> ShareOut(const QVector<int>& least, const QVector<bool>& grows, int room) {
    // Example: least {100, 50, 80}, grows {true, false, true}, room 300 gives needed 230, spare 70
    // and growing 2, so the sizes come out as {135, 50, 115}.
    int needed = 0;
    int growing = 0;
    for (int i = 0; i < least.size(); ++i) {
        needed += least[i];
        growing += grows[i] ? 1 : 0;
    }
    // When the room is smaller than the least sizes, spare is 0 and every size stays at its least,
    // reaching past the room.
    const int spare = std::max(0, room - needed);
    QVector<int> sizes = least;
    int given = 0;
    for (int i = 0, grown = 0; i < sizes.size(); ++i) {
        if (!grows[i])
            continue;
        // grown counts the growers met so far; the last one takes the remainder, so a spare of 71
        // shared by two gives 35 and 36. With no growers the loop adds nothing.
        const int extra = ++grown == growing ? spare - given : spare / growing;
        sizes[i] += extra;
        given += extra;
    }
    return sizes;
}

} // namespace

MainWindow::MainWindow()
    : m_mdiArea(new QMdiArea(this))
    , m_copyProgress(new QProgressBar(this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Brimsoll管理系统"));
    setWindowIcon(AppIcon());
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    // The frame's empty area gets this fixed colour.
    m_mdiArea->setBackground(QColor(0xdf, 0xe5, 0xec));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdiArea);
    buildMenus();
    buildToolBar();
    m_copyProgress->setObjectName(QStringLiteral("copyProgressBar"));
    m_copyProgress->setMaximumWidth(240);
    m_copyProgress->hide();
    // A permanent widget sits at the right of the status bar and is not covered by temporary
    // messages.
    statusBar()->addPermanentWidget(m_copyProgress);
    // Registers this frame through SetChildArea; the destructor clears the registration only while
    // it still names this frame.
    SetChildArea(m_mdiArea);
    // The window commands are available whenever a child window is open: checked
    // at once, and again when the frame has finished (a window being closed is
    // still shown while the frame reports it).
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &MainWindow::updateWindowCommands);
    // Qt::QueuedConnection defers this second call until control is back in the event loop.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &MainWindow::updateWindowCommands,
            Qt::QueuedConnection);
    // No child is open yet, so the arrange commands start disabled.
    updateWindowCommands();
}

MainWindow::~MainWindow() {
    // The frame goes on reporting its windows while the main window is taken down.
    disconnect(m_mdiArea, nullptr, this, nullptr);
    // An area registered by someone else in the meantime is left as it is.
    if (ChildArea() == m_mdiArea)
        SetChildArea(nullptr);
}

bool MainWindow::openDatabase() {
    const DatabaseChoice choice = ChooseDatabase(AppPath());
    // A refused choice carries its own message in refusal, shown as it stands.
    if (choice.refused()) {
        ShowErrorMessage(choice.refusal);
        return false;
    }
    // A null DM counts as a failed connection. The message then depends on the case: a refused
    // schema shows DM's error, a server text shows its display name with details, and a file shows
    // its native path.
    if (!DM || !DM->Connect(choice.database)) {
        if (DM && DM->schemaRefused())
            ShowErrorMessage(DM->lastError());
        else if (IsServerDatabaseText(choice.database))
            ShowErrorDetails(
                QStringLiteral("未能连接数据库服务器！\n%1").arg(DatabaseDisplayName(choice.database)),
                DM ? DM->lastError() : QString());
        else
            ShowErrorMessage(
                QStringLiteral("未能打开数据库文件！\n%1").arg(QDir::toNativeSeparators(choice.database)));
        return false;
    }
    // followAccess reads DM's access and display name, so it runs only after Connect has
    // succeeded.
    followAccess();
    return true;
}

void MainWindow::followAccess() {
    const SessionAccess& access = DM->access();
    // The title tells which database is open, and who works on it as what.
    setWindowTitle(QStringLiteral("Brimsoll管理系统 - %1 - 用户：%2（%3）")
                       .arg(DM->displayName(), access.user, RoleTitle(access.role)));
    // The windows of the masterdata and the formulas open for every role, to
    // read; their own commands that write ask for the role.
    RequireRole({action(QStringLiteral("openExpenseEntryAction")),
                 action(QStringLiteral("openExpenseEntryToolAction")),
                 action(QStringLiteral("openExpenseQueryAction")),
                 action(QStringLiteral("openExpenseQueryToolAction"))},
                UserRole::Clerk, access);
    RequireRole({action(QStringLiteral("openExpenseImportAction")),
                 action(QStringLiteral("openPeriodCloseAction")),
                 action(QStringLiteral("openAuditTrailAction"))},
                UserRole::Accountant, access);
    RequireRole(
        {action(QStringLiteral("backupDatabaseAction")), action(QStringLiteral("restoreDatabaseAction")),
         action(QStringLiteral("rebuildSystemAction")), action(QStringLiteral("startOnlineUpdateAction"))},
        UserRole::Admin, access);
}

void MainWindow::showAsLastLeft() {
    // restoreGeometry fails on empty or unreadable data, as on the first run with nothing saved,
    // and the window then opens maximized.
    if (restoreGeometry(LoadSetting(SettingsKey(this, QStringLiteral("geometry"))).toByteArray()))
        show();
    else
        showMaximized();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Saved on every close request, under the same key that showAsLastLeft reads.
    SaveSetting(SettingsKey(this, QStringLiteral("geometry")), saveGeometry());
    QMainWindow::closeEvent(event);
}

QAction* MainWindow::action(const QString& objectName) const {
    // findChild searches all descendants by object name and gives null when none matches, so a
    // misspelt name yields a null action.
    return findChild<QAction*>(objectName);
}

QAction* MainWindow::addCommand(QMenu* menu, const QString& objectName, const QString& caption) {
    // Parenting to the window makes it own the action, and the object name is what action() and
    // followAccess look it up by.
    auto* act = new QAction(caption, this);
    act->setObjectName(objectName);
    menu->addAction(act);
    return act;
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();

    QMenu* system = bar->addMenu(QStringLiteral("系统(&S)"));
    system->setObjectName(QStringLiteral("systemMenu"));
    connect(addCommand(system, QStringLiteral("backupDatabaseAction"), QStringLiteral("备份数据库(&B)")),
            &QAction::triggered, this, &MainWindow::backupDatabase);
    connect(addCommand(system, QStringLiteral("restoreDatabaseAction"), QStringLiteral("还原数据库(&R)")),
            &QAction::triggered, this, &MainWindow::restoreDatabase);
    system->addSeparator();
    connect(addCommand(system, QStringLiteral("rebuildSystemAction"), QStringLiteral("系统重建")),
            &QAction::triggered, this, &MainWindow::openRebuildDialog);
    connect(addCommand(system, QStringLiteral("openAuditTrailAction"), QStringLiteral("操作记录")),
            &QAction::triggered, this, &MainWindow::openAuditTrail);
    system->addSeparator();
    connect(addCommand(system, QStringLiteral("printerSetupAction"), QStringLiteral("打印设置")),
            &QAction::triggered, this, &MainWindow::showPrinterSetup);
    system->addSeparator();
    connect(addCommand(system, QStringLiteral("exitAction"), QStringLiteral("退出(&X)")), &QAction::triggered,
            this, &MainWindow::close);

    QMenu* expenses = bar->addMenu(QStringLiteral("费用统计(&C)"));
    expenses->setObjectName(QStringLiteral("expensesMenu"));
    connect(addCommand(expenses, QStringLiteral("openExpenseEntryAction"), QStringLiteral("费用录入(&R)")),
            &QAction::triggered, this, &MainWindow::openExpenseEntry);
    connect(addCommand(expenses, QStringLiteral("openExpenseImportAction"), QStringLiteral("导入费用")),
            &QAction::triggered, this, &MainWindow::openExpenseImport);
    expenses->addSeparator();
    connect(
        addCommand(expenses, QStringLiteral("openExpenseQueryAction"), QStringLiteral("费用明细查询(&C)")),
        &QAction::triggered, this, &MainWindow::openExpenseQuery);
    expenses->addSeparator();
    connect(addCommand(expenses, QStringLiteral("openStatisticsAction"), QStringLiteral("费用统计")),
            &QAction::triggered, this, &MainWindow::openStatistics);
    connect(addCommand(expenses, QStringLiteral("openPeriodCloseAction"), QStringLiteral("月末结账")),
            &QAction::triggered, this, &MainWindow::openPeriodClose);

    QMenu* basic = bar->addMenu(QStringLiteral("基本信息(&B)"));
    basic->setObjectName(QStringLiteral("basicInformationMenu"));
    connect(addCommand(basic, QStringLiteral("openPositionsAction"), QStringLiteral("职位信息管理(&P)")),
            &QAction::triggered, this, &MainWindow::openPositions);
    basic->addSeparator();
    connect(addCommand(basic, QStringLiteral("openDepartmentsAndEmployeesAction"),
                       QStringLiteral("部门/雇员信息管理(&E)")),
            &QAction::triggered, this, &MainWindow::openDepartmentsAndEmployees);
    connect(addCommand(basic, QStringLiteral("openCategoriesAction"), QStringLiteral("费用类别管理(&C)")),
            &QAction::triggered, this, &MainWindow::openCategories);
    basic->addSeparator();
    connect(addCommand(basic, QStringLiteral("openFormulaDesignAction"), QStringLiteral("职位/公式定义(&F)")),
            &QAction::triggered, this, &MainWindow::openFormulaDesign);

    m_windowMenu = bar->addMenu(QStringLiteral("窗口(&W)"));
    m_windowMenu->setObjectName(QStringLiteral("windowMenu"));
    // Each arrange command is recorded in m_arrangeActions; fillWindowMenu keeps those entries,
    // and updateWindowCommands enables or disables them.
    auto arrange = [this](const QString& name, const QString& caption, auto&& handler) {
        QAction* act = addCommand(m_windowMenu, name, caption);
        connect(act, &QAction::triggered, this, handler);
        m_arrangeActions.append(act);
        return act;
    };
    arrange(QStringLiteral("cascadeWindowsAction"), QStringLiteral("层叠平铺(&C)"),
            [this] { m_mdiArea->cascadeSubWindows(); });
    // Horizontal arrangement passes Qt::Vertical, meaning full-width strips stacked one above
    // another; vertical arrangement passes Qt::Horizontal, meaning side by side.
    arrange(QStringLiteral("tileWindowsHorizontallyAction"), QStringLiteral("水平排列(&H)"),
            [this] { tileChildren(Qt::Vertical); });
    arrange(QStringLiteral("tileWindowsVerticallyAction"), QStringLiteral("垂直排列(&V)"),
            [this] { tileChildren(Qt::Horizontal); });
    arrange(QStringLiteral("minimizeAllWindowsAction"), QStringLiteral("全部最小化(&M)"), [this] {
        for (QMdiSubWindow* sub : m_mdiArea->subWindowList())
            sub->showMinimized();
    });
    arrange(QStringLiteral("closeActiveWindowAction"), QStringLiteral("关闭活动窗口"), [this] {
        m_mdiArea->closeActiveSubWindow();
    })->setShortcut(QKeySequence(Qt::Key_F10));
    // The window list goes stale as children open and close, so it is rebuilt at each opening; the
    // call below fills it once at startup.
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MainWindow::fillWindowMenu);
    fillWindowMenu();

    QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("helpMenu"));
    connect(addCommand(help, QStringLiteral("showUserGuideAction"), QStringLiteral("使用说明(&H)")),
            &QAction::triggered, this, &MainWindow::showUserGuide);
    connect(addCommand(help, QStringLiteral("startOnlineUpdateAction"), QStringLiteral("在线升级")),
            &QAction::triggered, this, &MainWindow::startOnlineUpdate);
    help->addSeparator();
    connect(addCommand(help, QStringLiteral("openAboutDialogAction"), QStringLiteral("关于(&A)...")),
            &QAction::triggered, this, &MainWindow::openAboutDialog);
}

void MainWindow::buildToolBar() {
    m_toolBar = addToolBar(QStringLiteral("toolBar"));
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(32, 32));
    // The toolbar actions get their own names ending in ToolAction, so that followAccess can find
    // and gate them beside their menu twins.
    auto button = [this](const QString& name, const QString& caption, const QString& glyph,
                         const QColor& colour) {
        auto* act = new QAction(GlyphIcon(glyph, colour), caption, this);
        act->setObjectName(name);
        m_toolBar->addAction(act);
        return act;
    };
    // Each toolbar button does what its menu item does (and is available when it is).
    connect(button(QStringLiteral("openExpenseEntryToolAction"), QStringLiteral("费用录入"),
                   QStringLiteral("录"), QColor(0x2f, 0x8f, 0x5b)),
            &QAction::triggered, this, &MainWindow::openExpenseEntry);
    connect(button(QStringLiteral("openExpenseQueryToolAction"), QStringLiteral("单据查询"),
                   QStringLiteral("查"), QColor(0x2f, 0x6f, 0xa8)),
            &QAction::triggered, this, &MainWindow::openExpenseQuery);
    connect(button(QStringLiteral("openStatisticsToolAction"), QStringLiteral("费用统计"),
                   QStringLiteral("统"), QColor(0xb0, 0x6a, 0x1f)),
            &QAction::triggered, this, &MainWindow::openStatistics);
    m_toolBar->addSeparator();
    connect(button(QStringLiteral("exitToolAction"), QStringLiteral("退出"), QStringLiteral("退"),
                   QColor(0x9b, 0x3b, 0x3b)),
            &QAction::triggered, this, &MainWindow::close);
}

void MainWindow::fillWindowMenu() {
    // The arrangement actions, then one entry per open child window.
    for (QAction* act : m_windowMenu->actions()) {
        // Everything that is not an arrange command goes, which covers the previous separator and
        // the window entries.
        if (!m_arrangeActions.contains(act)) {
            m_windowMenu->removeAction(act);
            // Only actions owned by the menu are deleted, and deleteLater defers that until
            // control returns to the event loop.
            if (act->parent() == m_windowMenu)
                act->deleteLater();
        }
    }
    const QList<QMdiSubWindow*> children = m_mdiArea->subWindowList();
    // Opening the menu also refreshes the arrange commands, so they reflect windows closed since
    // the last check.
    updateWindowCommands();
    if (children.isEmpty())
        return;
    m_windowMenu->addSeparator();
    auto* group = new QActionGroup(m_windowMenu);
    int number = 1;
    for (QMdiSubWindow* sub : children) {
        // The ampersand makes the number a mnemonic, so the first entry reads "&1 " followed by
        // its window's title.
        auto* act = new QAction(QStringLiteral("&%1 %2").arg(number++).arg(sub->windowTitle()), m_windowMenu);
        act->setCheckable(true);
        // The entries share an exclusive group, so only the active window's entry is checked.
        act->setChecked(sub == m_mdiArea->activeSubWindow());
        act->setActionGroup(group);
        // Each entry captures its own subwindow and activates it when chosen.
        connect(act, &QAction::triggered, this, [this, sub] { m_mdiArea->setActiveSubWindow(sub); });
        m_windowMenu->addAction(act);
    }
}

void MainWindow::updateWindowCommands() {
    bool open = false;
    // A child counts only while it is not hidden, so a list holding only hidden windows disables
    // the commands.
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList())
        open = open || !sub->isHidden();
    for (QAction* act : m_arrangeActions)
        act->setEnabled(open);
}

// stacking says which way a line of windows runs: Qt::Vertical stacks strips top to bottom,
// Qt::Horizontal places windows left to right.
void MainWindow::tileChildren(Qt::Orientation stacking) {
    QList<QMdiSubWindow*> children;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList()) {
        // Minimized windows are left out and stay minimized.
        if (!sub->isMinimized())
            children.append(sub);
    }
    if (children.isEmpty())
        return;
    // showNormal undoes maximizing, so the geometry set below takes effect.
    for (QMdiSubWindow* sub : children)
        sub->showNormal();
    // Windows are laid one above the other (strips) or side by side, each with
    // an equal share of the frame but never less than it needs to show its
    // controls whole; a window of fixed size keeps its size. When they do not
    // all fit in one line at their least size, they go in as many lines as it
    // takes, so that no window is pushed out of the frame.
    const bool strips = stacking == Qt::Vertical;
    // along measures within a line of windows and across measures between lines: for strips, along
    // is height and across is width.
    const auto along = [strips](const QSize& s) { return strips ? s.height() : s.width(); };
    const auto across = [strips](const QSize& s) { return strips ? s.width() : s.height(); };
    const auto sized = [strips](int alongSize, int acrossSize) {
        return strips ? QSize(acrossSize, alongSize) : QSize(alongSize, acrossSize);
    };
    const int count = int(children.size());
    QVector<QSize> least;
    QVector<bool> fixed;
    for (QMdiSubWindow* sub : children) {
        const QWidget* content = sub->widget();
        // A window whose content has equal minimum and maximum sizes counts as fixed.
        fixed.append(content && content->minimumSize() == content->maximumSize());
        // A fixed window keeps its current size; any other is held no smaller than its minimum
        // size hint.
        least.append(fixed.last() ? sub->size() : sub->minimumSizeHint());
    }
    // The windows in order, cut into lines of (nearly) equal numbers.
    const auto linesOf = [&](int lineCount) {
        QVector<QVector<int>> lines(lineCount);
        for (int i = 0; i < count; ++i)
            lines[i * lineCount / count].append(i);
        return lines;
    };
    const auto fits = [&](const QVector<QVector<int>>& lines, int room) {
        for (const QVector<int>& line : lines) {
            int needed = 0;
            for (int i : line)
                needed += along(least[i]);
            if (needed > room)
                return false;
        }
        return true;
    };
    const QSize area = m_mdiArea->viewport()->size();
    int lineCount = 1;
    // The number of lines grows from 1 until each line's least sizes fit along the frame, stopping
    // at one window per line even if that still overflows.
    while (lineCount < count && !fits(linesOf(lineCount), along(area)))
        ++lineCount;
    const QVector<QVector<int>> lines = linesOf(lineCount);

    // Places the windows in a room of the given size; returns how far they reach.
    const auto place = [&](int alongRoom, int acrossRoom) {
        QVector<int> lineLeast;
        for (const QVector<int>& line : lines) {
            int most = 0;
            for (int i : line)
                most = std::max(most, across(least[i]));
            lineLeast.append(most);
        }
        // Each line is at least as thick as its thickest window, and any spare thickness is shared
        // equally among all the lines.
        const QVector<int> lineAcross = ShareOut(lineLeast, QVector<bool>(lineCount, true), acrossRoom);
        int acrossOffset = 0;
        int alongReach = 0;
        for (int l = 0; l < lineCount; ++l) {
            QVector<int> leastAlong;
            QVector<bool> grows;
            for (int i : lines[l]) {
                leastAlong.append(along(least[i]));
                grows.append(!fixed[i]);
            }
            // Within a line, the fixed windows do not grow; the others share what is left along
            // the frame.
            const QVector<int> alongSizes = ShareOut(leastAlong, grows, alongRoom);
            int alongOffset = 0;
            for (int k = 0; k < lines[l].size(); ++k) {
                const int i = lines[l][k];
                // A growing window takes its shared length and the full thickness of its line.
                const QSize size = fixed[i] ? least[i] : sized(alongSizes[k], lineAcross[l]);
                children[i]->setGeometry(QRect(
                    strips ? QPoint(acrossOffset, alongOffset) : QPoint(alongOffset, acrossOffset), size));
                alongOffset += along(size);
            }
            alongReach = std::max(alongReach, alongOffset);
            acrossOffset += lineAcross[l];
        }
        // The farthest extent placed, which is larger than the room when windows overflow.
        return sized(alongReach, acrossOffset);
    };
    // Windows that need more room than the frame has make it scroll; its scroll
    // bar then takes its width from the room.
    const int bar = m_mdiArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_mdiArea);
    // The first pass uses the whole viewport; its reach shows whether scroll bars will appear.
    const QSize reach = place(along(area), across(area));
    // Overflow across brings a scroll bar that eats room along, and the other way round, so the
    // windows are placed again in the smaller room. Example: strips in an 800x600 frame that reach
    // 900 wide are placed again with a height of 600 minus the bar's extent.
    if (along(reach) > along(area) || across(reach) > across(area))
        place(along(area) - (across(reach) > across(area) ? bar : 0),
              across(area) - (along(reach) > along(area) ? bar : 0));
}

void MainWindow::showCopyProgress(int copied, int total) {
    // With a total of 0 the range would be 0 to 0, which Qt shows as a busy bar; a floor of 1
    // shows 0 of 1 instead.
    m_copyProgress->setRange(0, std::max(total, 1));
    m_copyProgress->setValue(copied);
    m_copyProgress->show();
    // Repaint the bar without taking the user's input meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::reportLostConnection() {
    // The display name is shown with DM's last error as details.
    ShowErrorDetails(
        QStringLiteral("未能重新打开数据库文件！请退出后重新启动程序。\n%1").arg(DM->displayName()),
        DM->lastError());
}

void MainWindow::backupDatabase() {
    const QString file =
        AskSaveFileName(QStringLiteral("备份文件"), BackupFolder(AppPath()), BackupFileFilter(),
                        ProposedBackupFile(AppPath(), QDate::currentDate()), BackupFileSuffix());
    // An empty name means the user cancelled.
    if (file.isEmpty())
        return;
    bool copied;
    QString error;
    {
        // The bar is hidden inside the scope, before BusyCursor's destruction restores the cursor.
        BusyCursor busy;
        // The extension is added both to the copied file and to the folder remembered below, so
        // both refer to the same file.
        copied = BackupDatabase(*DM, WithBackupExtension(file), &error,
                                [this](int done, int total) { showCopyProgress(done, total); });
        m_copyProgress->hide();
    }
    // A lost connection is reported ahead of the copy's result, because the database can no longer
    // be used either way.
    if (!DM->isConnected())
        reportLostConnection();
    else if (copied) {
        // This folder is where restoreDatabase's file dialog opens next.
        SaveSetting(SettingsKey(this, QStringLiteral("lastBackupFolder")),
                    QFileInfo(WithBackupExtension(file)).absolutePath());
        ShowMessage(QStringLiteral("备份数据成功！"));
    } else
        ShowErrorMessage(error);
}

void MainWindow::restoreDatabase() {
    // Nothing is touched unless the user confirms.
    if (!AskDestructive(QStringLiteral("警告：还原数据库将会把当前设置状况下的数据覆盖，且不可恢复！\n"
                                       "建议在还原之前先备份数据库！\n请谨慎使用本功能！")))
        return;
    // The dialog opens where the last backup went, while that folder is there.
    const QString lastFolder = LoadSetting(SettingsKey(this, QStringLiteral("lastBackupFolder"))).toString();
    const QString file = AskOpenFileName(
        QStringLiteral("选择文件还原数据库"),
        !lastFolder.isEmpty() && QFileInfo(lastFolder).isDir() ? lastFolder : BackupFolder(AppPath()),
        BackupFileFilter());
    if (file.isEmpty())
        return;
    // No open window may go on showing, or writing back, rows of the replaced file.
    if (!CloseChildWindows()) {
        ShowMessage(QStringLiteral("请先关闭所有窗口，再还原数据库！"));
        return;
    }
    // Only a database of this system replaces the current one; otherwise the
    // current one stays as it was, and open.
    bool restored;
    {
        BusyCursor busy;
        // No error text is asked for, so any failure gets the fixed message below.
        restored = RestoreDatabase(*DM, file, nullptr,
                                   [this](int done, int total) { showCopyProgress(done, total); });
        m_copyProgress->hide();
    }
    // As with backup, a lost connection outranks the result.
    if (!DM->isConnected())
        reportLostConnection();
    else if (restored)
        ShowMessage(QStringLiteral("数据库还原成功！"));
    else
        ShowErrorMessage(QStringLiteral("还原数据文件发生错误！"));
}

void MainWindow::openRebuildDialog() {
    ShowRebuildDialog();
}

void MainWindow::showPrinterSetup() {
    ShowPrinterSetup(this);
}

void MainWindow::showUserGuide() {
    // The path is joined without a separator, so it is right only when AppPath ends with one.
    ShowHelp(AppPath() + QStringLiteral("help/help.htm"));
}

void MainWindow::startOnlineUpdate() {
    // Starts the update program from the application folder, passing an empty second argument.
    ShellRun(AppPath() + QStringLiteral("Renovo"), QString());
}

void MainWindow::openAboutDialog() {
    ShowAbout();
}

void MainWindow::openExpenseEntry() {
    ShowExpenseEntryDialog(-1);
}

void MainWindow::openExpenseImport() {
    ShowExpenseImportWindow();
}

void MainWindow::openExpenseQuery() {
    ShowExpenseQueryWindow();
}

void MainWindow::openStatistics() {
    ShowStatisticsWindow();
}

void MainWindow::openPeriodClose() {
    // The period offered is derived by DefaultStatPeriod from today's date.
    ShowPeriodCloseDialog(DefaultStatPeriod(QDate::currentDate()));
}

void MainWindow::openAuditTrail() {
    ShowAuditWindow();
}

void MainWindow::openPositions() {
    ShowPositionWindow();
}

void MainWindow::openDepartmentsAndEmployees() {
    ShowDepartmentEmployeeWindow();
}

void MainWindow::openCategories() {
    ShowCategoryWindow();
}

void MainWindow::openFormulaDesign() {
    ShowFormulaDesignWindow();
}
