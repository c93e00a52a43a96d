// The main window, the open-routine pattern and the prompts module.

#include "classes/classtree.h"
#include "common/appearance.h"
#include "common/dialogs.h"
#include "common/helpers.h"
#include "common/openwindow.h"
#include "common/usersettings.h"
#include "common/widgetprompts.h"
#include "data/datamodule.h"
#include "data/roles.h"
#include "shell/aboutdialog.h"
#include "shell/helpwindow.h"
#include "shell/mainwindow.h"
#include "shell/rebuilddialog.h"
#include "shell/termination.h"
#include "stats/statisticswindow.h"
#include "support/testsupport.h"
#include "widgets/datagrid.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QTimer>
#include <csignal>
#include <unistd.h>

namespace {

// The visible entries of a menu, separators as "-".
QStringList MenuEntries(QMenu* menu) {
    // Example: a menu with Open, a separator and Quit gives {"Open", "-", "Quit"}.
    QStringList entries;
    for (QAction* act : menu->actions())
        entries.append(act->isSeparator() ? QStringLiteral("-") : act->text());
    return entries;
}

QMenu* TopMenu(MainWindow& main, const QString& title) {
    // Matches the exact action text, accelerator marker included, such as "(&S)". Returns nullptr
    // when no top-level entry has that text.
    for (QAction* act : main.menuBar()->actions()) {
        if (act->text() == title)
            return act->menu();
    }
    return nullptr;
}

// A child window that records whether it still exists.
class Probe : public QWidget {
public:
    // The flag is what load returns. Passed to OpenChild as the preparation step, Probe(false)
    // stands for a window whose preparation fails.
    explicit Probe(bool ready)
        : m_ready(ready) {
        // Every probe gets the same title, so the window menu lists them as "&1 …", "&2 …" with
        // only the number differing.
        setWindowTitle(QStringLiteral("窗口"));
    }
    bool load() { return m_ready; }

private:
    bool m_ready;
};

// A resizable child window of a given size whose controls need at least the
// given room.
QPointer<QWidget> OpenSized(const QSize& size, const QSize& least = QSize(120, 80)) {
    // The minimum size of the inner widget becomes the layout's minimum size hint, which the
    // tiling tests compare against.
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("sizedWindow"));
    auto* layout = new QVBoxLayout(window.get());
    auto* content = new QWidget;
    content->setMinimumSize(least);
    layout->addWidget(content);
    window->resize(size);
    // An empty preparation function is passed, and the tests expect the window to open.
    return OpenChild(std::move(window), std::function<bool(QWidget&)>());
}

// A child window whose layout fixes its size, like the formula window.
QPointer<QWidget> OpenFixed() {
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("fixedWindow"));
    auto* layout = new QVBoxLayout(window.get());
    auto* content = new QPushButton(QStringLiteral("计算基本费用"));
    content->setFixedSize(420, 300);
    layout->addWidget(content);
    // SetFixedSize pins the window to its layout's size hint: the 420x300 button plus the layout
    // margins. The tests then expect the frame to keep that size and to show no maximise button.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return OpenChild(std::move(window), std::function<bool(QWidget&)>());
}

QMdiSubWindow* FrameOf(const QWidget* window) {
    // Each child sits inside a QMdiSubWindow parent. qobject_cast gives null for a widget that is
    // not in an MDI area.
    return qobject_cast<QMdiSubWindow*>(window->parentWidget());
}

// A child window with a list and a department tree, as the windows of the
// program have them.
class ListWindow : public QWidget {
public:
    // Both columns are 80 wide, because name starts as a copy of code. The settings test changes
    // only column 1 and expects column 0 to stay at 80.
    ListWindow() {
        // The object names give the window and grid fixed names. The settings test reopens a
        // window with the same names and expects the saved widths and expansions back.
        setObjectName(QStringLiteral("listWindow"));
        grid->setObjectName(QStringLiteral("listGrid"));
        DataGridColumn code;
        code.fieldName = QStringLiteral("Code");
        code.title = QStringLiteral("编码");
        code.width = 80;
        DataGridColumn name = code;
        name.fieldName = QStringLiteral("UserName");
        name.title = QStringLiteral("姓名");
        grid->setColumns({code, name});
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(grid);
        layout->addWidget(tree);
        resize(500, 400);
    }
    // Member initialisers run before the constructor body, so grid and tree exist when the body
    // lays them out. The layout then reparents them to this window.
    DataGrid* grid = new DataGrid;
    ClassTree* tree = new ClassTree;
};

// A main window on screen, connected to a test database, as after start-up.
struct RunningMain {
    RunningMain() {
        // Clears the settings first, so a geometry saved by an earlier test cannot change where
        // things are placed.
        ClearUserSettings();
        main.resize(1200, 800);
        main.show();
        // qFail records the failure, but the test's body still runs after the constructor.
        if (!QTest::qWaitForWindowExposed(&main))
            QTest::qFail("the main window was not shown", __FILE__, __LINE__);
    }
    // Viewport coordinates start at 0,0, the same coordinates as the subwindows' geometry, so
    // room().contains(frame geometry) checks that a frame fits entirely.
    QRect room() const { return main.mdiArea()->viewport()->rect(); }

    // Declared before main, so the test database exists before MainWindow is built and is
    // destroyed after it.
    TestDatabase db;
    MainWindow main;
};

// Clicks the restore button of a minimised child window's bar, as the user
// does; false when the bar shows none.
bool ClickRestoreButton(QMdiSubWindow* frame) {
    // Builds the title-bar style option the way the frame paints it, so the style reports where it
    // draws the restore button for this state and these flags.
    QStyleOptionTitleBar bar;
    bar.initFrom(frame);
    bar.titleBarFlags = frame->windowFlags();
    bar.titleBarState = frame->windowState();
    bar.subControls = QStyle::SC_All;
    // Only the bar's height matters for locating its buttons. PM_TitleBarHeight gives it in the
    // same style as the frame.
    bar.rect = QRect(0, 0, frame->width(), frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, frame));
    const QRect button =
        frame->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarNormalButton, frame);
    // Returns false when the style puts no restore button on this bar, so the caller's QVERIFY
    // fails instead of clicking empty space.
    if (!button.isValid() || button.isEmpty())
        return false;
    // Moves the pointer before clicking, as a real click would.
    QTest::mouseMove(frame, button.center());
    QTest::mouseClick(frame, Qt::LeftButton, Qt::NoModifier, button.center());
    return true;
}

} // namespace

// QTest runs the private slots in their declared order. Each slot ending in _data supplies the
// rows of the slot with the same name.
class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menusAndToolbar();
    void missingDatabaseIsReportedOnceAndNothingIsCreated();
    void titleNamesTheOpenDatabase();
    void configuredServerFailuresNeverShowThePassword_data();
    void configuredServerFailuresNeverShowThePassword();
    void childWindowsAreListedAndF10ClosesTheActiveOne();
    void windowCommandsWorkAsSoonAsAChildIsOpen();
    void childWindowsOpenWholeAtTheirSizeCascaded();
    void fixedWindowBesideAMaximisedOneIsShownNormal();
    void everyWindowCanBeRestoredAfterMinimiseAll();
    void maximisedWindowComesBackMaximisedAfterMinimiseAll();
    void tilingKeepsEveryWindowsMinimumSize_data();
    void tilingKeepsEveryWindowsMinimumSize();
    void tilingSideBySideKeepsWideWindowsInsideTheFrame();
    void enterOnAFocusedButtonPressesIt();
    void messageBoxesShowTheirKindAndWholeCaption_data();
    void messageBoxesShowTheirKindAndWholeCaption();
    void chineseLocaleAndStandardTexts();
    void helpOpensInAWindowWithoutABrowser_data();
    void helpOpensInAWindowWithoutABrowser();
    void settingsAreRestoredByASecondStart();
    void settingsKeptUnderOldNamesMoveOnce();
    void failedPreparationDestroysTheWindowUnseen();
    void modalDialogIsReadThenDestroyed();
    void inputBoxReturnsDefaultWhenCancelled();
    void updaterMissingDoesNothing();
    void terminationRequestEndsTheProgramUnderModalDialogs();
};

void TestMainWindow::menusAndToolbar() {
    // Built with no database and never shown. Menus and toolbar are checked as constructed.
    MainWindow main;
    QCOMPARE(main.windowTitle(), QStringLiteral("Brimsoll管理系统"));
    QStringList titles;
    for (QAction* act : main.menuBar()->actions())
        titles.append(act->text());
    // Titles are compared with their '&' accelerators. In the lists below, "-" marks separators.
    QCOMPARE(titles, (QStringList{"系统(&S)", "费用统计(&C)", "基本信息(&B)", "窗口(&W)", "帮助(&H)"}));
    QCOMPARE(
        MenuEntries(TopMenu(main, "系统(&S)")),
        (QStringList{"备份数据库(&B)", "还原数据库(&R)", "-", "系统重建", "操作记录", "-", "打印设置", "-",
                     "退出(&X)"}));
    QCOMPARE(MenuEntries(TopMenu(main, "费用统计(&C)")),
             (QStringList{"费用录入(&R)", "导入费用", "-", "费用明细查询(&C)", "-", "费用统计", "月末结账"}));
    QCOMPARE(MenuEntries(TopMenu(main, "基本信息(&B)")),
             (QStringList{"职位信息管理(&P)", "-", "部门/雇员信息管理(&E)", "费用类别管理(&C)", "-",
                          "职位/公式定义(&F)"}));
    // These are the fixed window commands only. The list of open windows is added when the menu is
    // about to show.
    QCOMPARE(MenuEntries(TopMenu(main, "窗口(&W)")),
             (QStringList{"层叠平铺(&C)", "水平排列(&H)", "垂直排列(&V)", "全部最小化(&M)", "关闭活动窗口"}));
    QCOMPARE(main.action("closeActiveWindowAction")->shortcut(), QKeySequence(Qt::Key_F10));
    QCOMPARE(MenuEntries(TopMenu(main, "帮助(&H)")),
             (QStringList{"使用说明(&H)", "在线升级", "-", "关于(&A)..."}));

    auto* toolBar = main.findChild<QToolBar*>(QStringLiteral("toolBar"));
    QVERIFY(toolBar);
    QStringList buttons;
    for (QAction* act : toolBar->actions())
        buttons.append(act->isSeparator() ? QStringLiteral("-") : act->text());
    QCOMPARE(buttons, (QStringList{"费用录入", "单据查询", "费用统计", "-", "退出"}));
    QCOMPARE(toolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

void TestMainWindow::missingDatabaseIsReportedOnceAndNothingIsCreated() {
    QTemporaryDir dir;
    // The program folder has a space in its name and does not exist yet. The expected error quotes
    // the full database path under it.
    SetAppPath(dir.path() + QStringLiteral("/程序 目录/"));
    TDM dm;
    // DM is global and points to this stack object only for this test. It is reset to nullptr at
    // the end.
    DM = &dm;
    {
        PromptScript prompts;
        prompts.expect(PromptKind::Error,
                       QStringLiteral("未能打开数据库文件！\n%1程序 目录/DB/Data.MDB").arg(dir.path() + "/"));
        MainWindow main;
        QVERIFY(!main.openDatabase());
    }
    // Failing to open must create neither the database file nor any folder: the temporary folder
    // stays empty.
    QVERIFY(!QFile::exists(AppPath() + QStringLiteral("DB/Data.MDB")));
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    DM = nullptr;
}

void TestMainWindow::titleNamesTheOpenDatabase() {
    TestDatabase db;
    MainWindow main;
    QVERIFY(main.openDatabase());
    // The title joins the product name, the native-separator path of the database and the user
    // label.
    QCOMPARE(main.windowTitle(), "Brimsoll管理系统 - " + QDir::toNativeSeparators(db.databaseFile()) +
                                     " - 用户：" + OsUserName() + "（管理员）");
}

void TestMainWindow::configuredServerFailuresNeverShowThePassword_data() {
    QTest::addColumn<bool>("inIni");
    QTest::addColumn<QString>("message"); // "@" stands for the server's folder
    // "@@" is replaced by '@' plus the temporary folder. With folder /tmp/x the expected text ends
    // "acme@/tmp/x".
    QTest::newRow("environment: the server's message")
        << false << "未能连接数据库服务器！\nPostgreSQL acme@@";
    QTest::newRow("Brimsoll.ini: refused") << true
                                           << "Brimsoll.ini 的数据库连接中含有密码，不能使用。\n"
                                              "请删去 Connection= 中的密码，把密码写入 ~/.pgpass 文件。";
}

void TestMainWindow::configuredServerFailuresNeverShowThePassword() {
    QFETCH(bool, inIni);
    QFETCH(QString, message);
    QTemporaryDir dir;
    SetAppPath(dir.path() + u'/');
    // No server listens in the folder.
    const QString connection = "host=" + dir.path() + " dbname=acme password=geheim connect_timeout=2";
    if (inIni) {
        QFile ini(AppPath() + QStringLiteral("Brimsoll.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Database]\nConnection=" + connection.toUtf8() + '\n');
    } else {
        // The same connection string is given through the environment instead of the ini file.
        qputenv("BRIMSOLL_DB", connection.toUtf8());
    }
    TDM dm;
    DM = &dm;
    {
        PromptScript prompts;
        prompts.expect(PromptKind::Error, message.replace(QStringLiteral("@@"), u'@' + dir.path()));
        MainWindow main;
        QVERIFY(!main.openDatabase());
        // Exactly one prompt is shown. Neither its text nor its details may contain the password.
        QCOMPARE(prompts.seen().size(), 1);
        const Prompt& shown = prompts.seen().constFirst();
        QVERIFY(!shown.text.contains(QStringLiteral("geheim")));
        QVERIFY(!shown.details.contains(QStringLiteral("geheim")));
        // From the ini file the connection is refused with text only. From the environment the
        // details carry the server's message.
        QCOMPARE(shown.details.isEmpty(), inIni);
    }
    // Unset so that later tests do not connect through this string.
    qunsetenv("BRIMSOLL_DB");
    DM = nullptr;
}

void TestMainWindow::childWindowsAreListedAndF10ClosesTheActiveOne() {
    TestDatabase db;
    MainWindow main;
    QVERIFY(main.openDatabase());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    main.action("closeActiveWindowAction")->trigger(); // no child: nothing happens

    QPointer<Probe> first =
        OpenChild(std::make_unique<Probe>(true), std::function<bool(Probe&)>(&Probe::load));
    QPointer<Probe> second =
        OpenChild(std::make_unique<Probe>(true), std::function<bool(Probe&)>(&Probe::load));
    QVERIFY(first && second);
    QCOMPARE(main.mdiArea()->subWindowList().size(), 2);

    QMenu* windows = TopMenu(main, "窗口(&W)");
    // Emits aboutToShow by name so the window list is filled without opening the menu.
    QMetaObject::invokeMethod(windows, "aboutToShow");
    const QStringList entries = MenuEntries(windows);
    // mid(5) skips the five fixed commands, leaving a separator and one numbered entry per child.
    QCOMPARE(entries.mid(5), (QStringList{"-", "&1 窗口", "&2 窗口"}));

    // Activates the first child explicitly, since the one opened last would otherwise be active.
    main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->parentWidget()));
    main.action("closeActiveWindowAction")->trigger();
    // QTRY_VERIFY keeps the event loop running until the QPointer turns null, so a close that
    // completes later still passes.
    QTRY_VERIFY(!first);
    QVERIFY(second);
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
}

void TestMainWindow::failedPreparationDestroysTheWindowUnseen() {
    // A bare MDI area serves as the child area. No main window is involved.
    QMdiArea area;
    SetChildArea(&area);
    // load returns false, so OpenChild gives null and no subwindow is added.
    Probe* shown = OpenChild(std::make_unique<Probe>(false), std::function<bool(Probe&)>(&Probe::load));
    QVERIFY(!shown);
    QVERIFY(area.subWindowList().isEmpty());

    int modalShown = 0;
    // The handler counts modal runs. A preparation that returns false must leave the count at 0.
    SetModalHandler([&](QDialog&) { return ++modalShown, int(QDialog::Accepted); });
    auto dialog = RunModal<AboutDialog>(std::make_unique<AboutDialog>(), [](AboutDialog&) { return false; });
    QVERIFY(!dialog);
    QCOMPARE(modalShown, 0);
    // Resets both global hooks so later tests get the normal behaviour.
    SetModalHandler(nullptr);
    SetChildArea(nullptr);
}

void TestMainWindow::modalDialogIsReadThenDestroyed() {
    QString caption;
    QString defaultButton;
    // The handler stands in for exec. It reads the dialog while it still exists, presses close and
    // returns the resulting code.
    SetModalHandler([&](QDialog& dialog) {
        auto& about = static_cast<AboutDialog&>(dialog);
        caption = about.windowTitle();
        defaultButton = about.closeButton()->isDefault() ? about.closeButton()->text() : QString();
        about.closeButton()->click();
        return about.result();
    });
    ShowAbout();
    SetModalHandler(nullptr);
    QCOMPARE(caption, QStringLiteral("关于.."));
    QCOMPARE(defaultButton, QStringLiteral("关闭(&X)"));
}

void TestMainWindow::inputBoxReturnsDefaultWhenCancelled() {
    PromptScript prompts;
    // Answers are used in order: the first is cancelled, the second accepted, and the third is
    // only expected.
    prompts.expectInput(QStringLiteral("输入新的部门分类名称"), QStringLiteral("typed"), false)
        .expectInput(QStringLiteral("输入新的部门分类名称"), QStringLiteral("typed"), true)
        .expect(PromptKind::Input, QStringLiteral("输入新的部门分类名称"));
    bool accepted = true;
    // Cancelled, the call gives back the default "old" even though "typed" was entered, and it
    // clears the accepted flag.
    QCOMPARE(InputBox("c", QStringLiteral("输入新的部门分类名称"), "old", &accepted), QStringLiteral("old"));
    QVERIFY(!accepted);
    QCOMPARE(InputBox("c", QStringLiteral("输入新的部门分类名称"), "old", &accepted),
             QStringLiteral("typed"));
    QVERIFY(accepted);
    // Without a pointer for the flag, the call again gives back the default.
    QCOMPARE(InputBox("c", QStringLiteral("输入新的部门分类名称"), "old"), QStringLiteral("old"));
}

void TestMainWindow::updaterMissingDoesNothing() {
    QTemporaryDir dir;
    SetAppPath(dir.path());
    // The script expects no prompt at all, so any message from the missing updater would be
    // unexpected.
    PromptScript noPrompts;
    MainWindow main;
    main.startOnlineUpdate();
    // No file or folder may appear in the program folder.
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestMainWindow::windowCommandsWorkAsSoonAsAChildIsOpen() {
    RunningMain run;
    // Waits until the window is active so the F10 key clicks below reach it.
    QVERIFY(QTest::qWaitForWindowActive(&run.main));
    QPointer<QWidget> first = OpenSized(QSize(400, 300));
    QPointer<QWidget> second = OpenSized(QSize(400, 300));
    // The window menu was never opened: its commands work all the same.
    for (const char* name :
         {"cascadeWindowsAction", "tileWindowsHorizontallyAction", "tileWindowsVerticallyAction",
          "minimizeAllWindowsAction", "closeActiveWindowAction"})
        QVERIFY2(run.main.action(name)->isEnabled(), name);
    // F10 closes the active child, which is the one opened last, so second goes first.
    QTest::keyClick(&run.main, Qt::Key_F10);
    QTRY_VERIFY(!second);
    QVERIFY(first);
    QTest::keyClick(&run.main, Qt::Key_F10);
    QTRY_VERIFY(!first);
    // Polled, since the command may be disabled only after the close has been processed.
    QTRY_VERIFY(!run.main.action("closeActiveWindowAction")->isEnabled()); // nothing left to close
}

void TestMainWindow::childWindowsOpenWholeAtTheirSizeCascaded() {
    RunningMain run;
    const QRect room = run.room();
    // Sizes are checked on the widgets themselves. The frames add a title bar and borders.
    QPointer<QWidget> query = OpenSized(QSize(1040, 600));
    QPointer<QWidget> stats = OpenSized(QSize(1000, 620));
    QPointer<QWidget> small = OpenSized(QSize(300, 200));
    for (QWidget* window : {query.data(), stats.data(), small.data()})
        QVERIFY2(room.contains(FrameOf(window)->geometry()), qPrintable(window->windowTitle()));
    QCOMPARE(query->size(), QSize(1040, 600));
    QCOMPARE(stats->size(), QSize(1000, 620));
    // The first child opens at the origin.
    QCOMPARE(FrameOf(query)->pos(), QPoint(0, 0));
    // Cascaded from the last one: below and to the right of it.
    QVERIFY(FrameOf(stats)->x() > 0 && FrameOf(stats)->y() > 0);
    // The cascade step stays the same. If stats sits at (30,30), small must sit at (60,60).
    QCOMPARE(FrameOf(small)->pos() - FrameOf(stats)->pos(), FrameOf(stats)->pos() - FrameOf(query)->pos());

    // A window larger than the frame is made to fit it.
    QPointer<QWidget> huge = OpenSized(QSize(3000, 2000));
    QVERIFY(room.contains(FrameOf(huge)->geometry()));
}

void TestMainWindow::fixedWindowBesideAMaximisedOneIsShownNormal() {
    RunningMain run;
    QPointer<QWidget> query = OpenSized(QSize(600, 400));
    // QMdiArea normally carries a maximised state over to the window it activates. The fixed
    // window must not take it.
    FrameOf(query)->showMaximized();
    QPointer<QWidget> fixed = OpenFixed();
    QMdiSubWindow* frame = FrameOf(fixed);
    QVERIFY(!frame->isMaximized());
    QVERIFY(run.room().contains(frame->geometry()));
    QCOMPARE(run.main.mdiArea()->activeSubWindow(), frame);
    // Choosing it again while the other is maximised keeps it normal, with its
    // title bar above its controls.
    run.main.mdiArea()->setActiveSubWindow(FrameOf(query));
    run.main.mdiArea()->setActiveSubWindow(frame);
    QVERIFY(!frame->isMaximized());
    // The content starts below the frame's title bar, not hidden under it.
    QVERIFY(fixed->y() > 0);
    // A fixed-size window offers no maximise button.
    QVERIFY(!(frame->windowFlags() & Qt::WindowMaximizeButtonHint));
}

void TestMainWindow::everyWindowCanBeRestoredAfterMinimiseAll() {
    RunningMain run;
    QPointer<QWidget> sized = OpenSized(QSize(500, 400));
    QPointer<QWidget> fixed = OpenFixed();
    // Minimises both the resizable and the fixed child in one command.
    run.main.action("minimizeAllWindowsAction")->trigger();
    for (QWidget* window : {sized.data(), fixed.data()}) {
        QMdiSubWindow* frame = FrameOf(window);
        QVERIFY(frame->isMinimized());
        // Restores through the title-bar button, as a user would, instead of calling showNormal.
        QVERIFY(ClickRestoreButton(frame));
        QTRY_VERIFY2(!frame->isMinimized(), qPrintable(window->objectName()));
    }
    // After restoring, the fixed window is back at its layout's size.
    QCOMPARE(fixed->size(), QSize(fixed->sizeHint()));
}

// A window that was maximised comes back maximised; one that was not, normal.
void TestMainWindow::maximisedWindowComesBackMaximisedAfterMinimiseAll() {
    RunningMain run;
    QPointer<QWidget> normal = OpenSized(QSize(500, 400));
    QPointer<QWidget> maximised = OpenSized(QSize(600, 400));
    FrameOf(maximised)->showMaximized();
    run.main.action("minimizeAllWindowsAction")->trigger();
    QVERIFY(FrameOf(maximised)->isMinimized());
    QVERIFY(ClickRestoreButton(FrameOf(maximised)));
    // It was maximised before minimising, so restoring brings that state back.
    QTRY_VERIFY(FrameOf(maximised)->isMaximized());
    QVERIFY(!FrameOf(maximised)->isMinimized());
    // Restored from its bar as the restore button does.
    FrameOf(normal)->showNormal();
    QTRY_VERIFY(!FrameOf(normal)->isMinimized());
    // A short wait lets any deferred geometry change take effect before the negative check, which
    // cannot be polled.
    QTest::qWait(50);
    QVERIFY(!FrameOf(normal)->isMaximized());
    // Restored again from maximised, it takes its normal place.
    FrameOf(maximised)->showNormal();
    QTest::qWait(50);
    QVERIFY(!FrameOf(maximised)->isMaximized());
}

void TestMainWindow::tilingKeepsEveryWindowsMinimumSize_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("horizontal") << "tileWindowsHorizontallyAction";
    QTest::newRow("vertical") << "tileWindowsVerticallyAction";
}

void TestMainWindow::tilingKeepsEveryWindowsMinimumSize() {
    QFETCH(QString, command);
    RunningMain run;
    QList<QPointer<QWidget>> windows;
    // Four windows that each need at least 520x330, plus a fixed one. Side by side, 4 × 520 = 2080
    // px is far wider than the 1200-wide main window, so tiling must arrange them without going
    // below any minimum.
    for (int i = 0; i < 4; ++i)
        windows.append(OpenSized(QSize(700, 500), QSize(520, 330)));
    windows.append(OpenFixed());
    run.main.action(command)->trigger();
    for (const QPointer<QWidget>& window : windows) {
        QMdiSubWindow* frame = FrameOf(window);
        QVERIFY(!frame->isMinimized());
        // The frame's minimum includes its title bar and borders. The widget's own minimum is
        // checked below as well.
        QVERIFY2(frame->width() >= frame->minimumSizeHint().width() &&
                     frame->height() >= frame->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1x%2").arg(frame->width()).arg(frame->height())));
        QVERIFY(window->width() >= window->minimumSizeHint().width());
        QVERIFY(window->height() >= window->minimumSizeHint().height());
    }
    // The fixed window keeps its size hint through tiling.
    QCOMPARE(windows.last()->size(), windows.last()->sizeHint());
}

// Two wide windows (a query window's filters need most of the frame's width)
// tiled side by side: rather than one of them being pushed out of the frame,
// they go in two lines, each whole, its buttons included, inside the frame.
void TestMainWindow::tilingSideBySideKeepsWideWindowsInsideTheFrame() {
    RunningMain run;
    const QRect room = run.room();
    // The minimum widths add up to 3/4 + 1/2 = 5/4 of the room. With a room 1180 wide that is 885
    // + 590 = 1475 px, so the two cannot sit side by side and must go on two lines.
    QPointer<QWidget> query = OpenSized(QSize(room.width() - 40, 300), QSize(room.width() * 3 / 4, 150));
    QPointer<QWidget> stats = OpenSized(QSize(room.width() - 40, 300), QSize(room.width() / 2, 150));
    run.main.action("tileWindowsVerticallyAction")->trigger();
    for (const QPointer<QWidget>& window : {query, stats}) {
        QVERIFY2(room.contains(FrameOf(window)->geometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(FrameOf(window)->x())
                                .arg(FrameOf(window)->y())
                                .arg(FrameOf(window)->width())
                                .arg(FrameOf(window)->height())));
        QVERIFY(window->width() >= window->minimumSizeHint().width());
    }
    // The two frames must not overlap.
    QVERIFY(!FrameOf(query)->geometry().intersects(FrameOf(stats)->geometry()));
}

void TestMainWindow::enterOnAFocusedButtonPressesIt() {
    // A dialog whose keys go through Enter-as-Tab, with no default button.
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    auto* save = new QPushButton(QStringLiteral("保存"), &dialog);
    // autoDefault is off, so Return on the button is not taken by the default-button mechanism.
    save->setAutoDefault(false);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(save);
    InstallEnterAsTab(&dialog);
    int saved = 0;
    connect(save, &QPushButton::clicked, &dialog, [&] { ++saved; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    // With Enter-as-Tab, Return in the edit moves focus on instead of pressing anything.
    QTest::keyClick(edit, Qt::Key_Return); // moves on to the button
    QTRY_VERIFY(save->hasFocus());
    QCOMPARE(saved, 0);
    // Return on the focused button clicks it exactly once.
    QTest::keyClick(save, Qt::Key_Return);
    QCOMPARE(saved, 1);

    // Any other dialog of the program, here the rebuild dialog.
    InstallButtonEnter();
    RebuildDialog rebuild;
    rebuild.show();
    QVERIFY(QTest::qWaitForWindowActive(&rebuild));
    rebuild.cancelButton()->setFocus();
    QTest::keyClick(rebuild.cancelButton(), Qt::Key_Enter, Qt::KeypadModifier);
    // Pressing Cancel rejects the dialog and hides it.
    QCOMPARE(rebuild.result(), int(QDialog::Rejected));
    QVERIFY(!rebuild.isVisible());
}

void TestMainWindow::messageBoxesShowTheirKindAndWholeCaption_data() {
    // Kinds, icons and buttons are passed as ints and cast back in the test.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("defaultNo");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("defaultButton");
    QTest::newRow("message") << int(PromptKind::Information) << false << int(QMessageBox::Information)
                             << int(QMessageBox::Ok);
    QTest::newRow("warning") << int(PromptKind::Warning) << false << int(QMessageBox::Warning)
                             << int(QMessageBox::Ok);
    QTest::newRow("error") << int(PromptKind::Error) << false << int(QMessageBox::Critical)
                           << int(QMessageBox::Ok);
    QTest::newRow("question") << int(PromptKind::Question) << false << int(QMessageBox::Question)
                              << int(QMessageBox::Yes);
    // defaultNo makes No the default button of a question.
    QTest::newRow("destructive question")
        << int(PromptKind::Question) << true << int(QMessageBox::Question) << int(QMessageBox::No);
}

void TestMainWindow::messageBoxesShowTheirKindAndWholeCaption() {
    QFETCH(int, kind);
    QFETCH(bool, defaultNo);
    QFETCH(int, icon);
    QFETCH(int, defaultButton);
    Prompt prompt;
    prompt.kind = PromptKind(kind);
    // The caption is deliberately longer than the text, so the box would be sized by its text
    // alone.
    prompt.caption = QStringLiteral("选择文件还原数据库——一个相当长的标题，比正文还长得多");
    prompt.text = QStringLiteral("完成！");
    prompt.defaultNo = defaultNo;
    std::unique_ptr<QMessageBox> box = MakeMessageBox(prompt);
    QCOMPARE(int(box->icon()), icon);
    QVERIFY(box->defaultButton());
    QCOMPARE(int(box->standardButton(box->defaultButton())), defaultButton);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // The box must be wider than the caption's text width, so the caption is not cut.
    QVERIFY(box->width() > box->fontMetrics().horizontalAdvance(prompt.caption));
}

void TestMainWindow::chineseLocaleAndStandardTexts() {
    ApplyAppearance(*qApp);
    QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    QDateEdit picker;
    picker.setCalendarPopup(true);
    QCOMPARE(picker.calendarWidget()->locale().name(), QStringLiteral("zh_CN"));
    // Day 1 is Monday. The expected short name shows that the calendar popup uses the Chinese
    // locale.
    QCOMPARE(picker.calendarWidget()->locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    // On failure, the message shows the actual button text.
    QVERIFY2(buttons.button(QDialogButtonBox::Yes)->text().contains(QStringLiteral("是")),
             qPrintable(buttons.button(QDialogButtonBox::Yes)->text()));
    QVERIFY(buttons.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("取消")));
}

void TestMainWindow::helpOpensInAWindowWithoutABrowser_data() {
    QTest::addColumn<QString>("opener");
    QTest::addColumn<bool>("window");
    // A missing opener and the "false" command, which exits non-zero, both count as failed
    // openers. "true" exits 0 and counts as success.
    QTest::newRow("no opener on the desktop") << "/nonexistent/xdg-open" << true;
    QTest::newRow("opener finds no browser") << "false" << true;
    QTest::newRow("browser opens it") << "true" << false;
}

void TestMainWindow::helpOpensInAWindowWithoutABrowser() {
    QFETCH(QString, opener);
    QFETCH(bool, window);
    RunningMain run;
    // The guide goes where the program looks for its help file, under the program folder.
    QVERIFY(QDir().mkpath(AppPath() + "help"));
    QFile guide(AppPath() + "help/help.htm");
    QVERIFY(guide.open(QIODevice::WriteOnly));
    guide.write("<html><head><meta charset=\"utf-8\"><title>使用说明书</title></head>"
                "<body><h1>费用录入</h1></body></html>");
    guide.close();
    SetDesktopOpener(opener);
    run.main.action("showUserGuideAction")->trigger();
    if (window) {
        // The help appears as a child window, and its title is taken from the page's <title>.
        QTRY_COMPARE(run.main.mdiArea()->subWindowList().size(), 1);
        auto* help = run.main.mdiArea()->subWindowList().constFirst()->widget()->findChild<QTextBrowser*>();
        QVERIFY(help);
        QVERIFY(help->toPlainText().contains(QStringLiteral("费用录入")));
        QCOMPARE(run.main.mdiArea()->subWindowList().constFirst()->windowTitle(),
                 QStringLiteral("使用说明书"));
    } else {
        // Absence cannot be polled, so the test waits a while and then checks that no child
        // opened.
        QTest::qWait(300);
        QVERIFY(run.main.mdiArea()->subWindowList().isEmpty());
    }
    // Restores the default opener for later tests.
    SetDesktopOpener(QStringLiteral("xdg-open"));
}

void TestMainWindow::settingsAreRestoredByASecondStart() {
    ClearUserSettings();
    TestDatabase db;
    // Each department code extends its parent's code by four digits. This gives nodes 0001 and
    // 00010001 to expand.
    db.exec(
        "insert into TEmpClass (TypeCode, TypeName, ParTypeCode, nLeveal) values ('0001', '总部', '', 0),"
        "('00010001', '财务部', '0001', 1), ('000100010001', '出纳组', '00010001', 2),"
        "('0002', '分部', '', 0), ('00020001', '销售部', '0002', 1);"
        "insert into TCustClass (TypeCode, TypeName, ParTypeCode, nLeveal) values ('0001', '办公费', '', 0)");
    const QDate first(2026, 3, 1);
    const QDate last(2026, 5, 31);
    const QRect placed(150, 90, 640, 420);
    const QRect mainPlaced(60, 40, 1200, 800);
    {
        MainWindow main;
        main.showAsLastLeft();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The first start has no saved geometry and shows the window maximised.
        QVERIFY(main.isMaximized()); // the first time
        main.showNormal();
        main.setGeometry(mainPlaced);
        QPointer<ListWindow> list =
            OpenChild(std::make_unique<ListWindow>(), std::function<bool(ListWindow&)>());
        QVERIFY(list->tree->loadClassTable(ClassTable::Departments, ClassForest::Linking::Linked));
        FrameOf(list)->setGeometry(placed);
        // The user drags the edge of the name column and opens two departments.
        QWidget* titles = list->grid->horizontalHeader()->viewport();
        // The resize is wrapped in a press and a release on the header, as a drag by the user
        // would be.
        QTest::mousePress(titles, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        list->grid->horizontalHeader()->resizeSection(1, 233);
        QTest::mouseRelease(titles, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        list->tree->findNode("0001")->setExpanded(true);
        list->tree->findNode("00010001")->setExpanded(true);
        // Closing the child triggers saving of its frame, column and tree state. QTRY waits for it
        // to be destroyed.
        FrameOf(list)->close();
        QTRY_VERIFY(!list);

        // The statistics choices are set and the statistics filled before the main window closes,
        // so they are saved in this first start.
        StatisticsWindow stats;
        stats.periodStart->setDate(first);
        stats.periodEnd->setDate(last);
        stats.includeSubLevelsBox->setChecked(true);
        stats.fillBaseTable();
        main.close();
    }
    // QSettings stores the organisation/application pair under XDG_CONFIG_HOME as
    // Brimsoll/Brimsoll.conf. A non-empty file shows that something was written.
    QVERIFY(QFileInfo(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + "/Brimsoll/Brimsoll.conf").size() > 0);

    // The second start must come back normal, at the exact geometry set above.
    MainWindow main;
    main.showAsLastLeft();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(!main.isMaximized());
    QCOMPARE(main.geometry(), mainPlaced);
    QPointer<ListWindow> list = OpenChild(std::make_unique<ListWindow>(), std::function<bool(ListWindow&)>());
    QVERIFY(list->tree->loadClassTable(ClassTable::Departments, ClassForest::Linking::Linked));
    QCOMPARE(FrameOf(list)->geometry(), placed);
    QCOMPARE(list->grid->columnWidth(1), 233);
    QCOMPARE(list->grid->columnWidth(0), 80);
    QVERIFY(list->tree->findNode("0001")->isExpanded());
    QVERIFY(list->tree->findNode("00010001")->isExpanded());

    // A new statistics window reads the saved period and check box while it is built.
    StatisticsWindow stats;
    QCOMPARE(stats.periodStart->date(), first);
    QCOMPARE(stats.periodEnd->date(), last);
    QVERIFY(stats.includeSubLevelsBox->isChecked());
}

// SIGTERM (the updater or an administrator asking the program to end) ends it
// even while a modal dialog, with another dialog above it, is open: both come
// back cancelled, nothing more is asked, every window closes and the
// application's event loop returns.
void TestMainWindow::terminationRequestEndsTheProgramUnderModalDialogs() {
    RunningMain run;
    QPointer<Probe> child =
        OpenChild(std::make_unique<Probe>(true), std::function<bool(Probe&)>(&Probe::load));
    QVERIFY(child);
    // A 60 s fallback is set here. The ::alarm(0) below cancels it once the loop has returned.
    EndOnTerminationRequest(&run.main, std::chrono::seconds(60));
    int outerResult = -1, innerResult = -1;
    bool askedAfterwards = true;
    // Zero-delay timers run the nesting only once the application loop is going: outer runs inside
    // it, inner inside outer's loop, and the signal is raised inside inner's loop after text has
    // been typed.
    QTimer::singleShot(0, &run.main, [&] {
        QDialog outer(&run.main);
        outer.setObjectName(QStringLiteral("departmentEmployeeWindow"));
        QTimer::singleShot(0, &outer, [&] {
            QDialog inner(&outer);
            auto* name = new QLineEdit(&inner);
            QTimer::singleShot(0, &inner, [name] {
                name->setText(QStringLiteral("输入了一半"));
                // raise returns 0 when the signal was sent.
                QCOMPARE(::raise(SIGTERM), 0);
            });
            innerResult = inner.exec();
            // Whatever the dialog's caller asks next is answered No, unseen.
            askedAfterwards = AskYesNo(QStringLiteral("保存修改吗？"));
            // A dialog opened meanwhile comes back cancelled without a loop of its own.
            QDialog later(&outer);
            QCOMPARE(ExecModal(later), int(QDialog::Rejected));
        });
        // outer.exec returns only after inner's chain above has finished.
        outerResult = outer.exec();
    });
    QElapsedTimer clock;
    clock.start();
    // This returns only when the termination handling ends the application's loop. The 10 s check
    // below shows it did not hang.
    QApplication::exec();
    ::alarm(0); // the test goes on: the fallback that ends a stuck program is not wanted here
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(innerResult, int(QDialog::Rejected));
    QCOMPARE(outerResult, int(QDialog::Rejected));
    QVERIFY(!askedAfterwards);
    QVERIFY(TerminationRequested());
    QVERIFY(!run.main.isVisible());
    // The child is either already deleted or at least hidden.
    QVERIFY(!child || !child->isVisible());
    // Undoes the automatic No answers and the modal handler left in place by the termination, so
    // later tests prompt normally.
    DeclineAllPrompts(false);
    SetModalHandler({});
}

// QTEST_MAIN expands to main(). Its place among the definitions does not matter, since every slot
// is declared in the class above.
QTEST_MAIN(TestMainWindow)
void TestMainWindow::settingsKeptUnderOldNamesMoveOnce() {
    ClearUserSettings();
    {
        // The same organisation and application names as the program's own store, which
        // LoadSetting reads.
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brimsoll"),
                        QStringLiteral("Brimsoll"));
        store.setValue(QStringLiteral("frmMain/geometry"), QByteArray("old main"));
        store.setValue(QStringLiteral("frmSelectClass/Tree/expanded"), QStringList{QStringLiteral("0001")});
        store.setValue(QStringLiteral("frmSelectClass/geometry"), QRect(1, 2, 3, 4));
        store.setValue(QStringLiteral("frmHelp/geometry"), QRect(5, 6, 7, 8));
        // The present name already exists. It keeps its value over the old frmHelp entry, which is
        // removed.
        store.setValue(QStringLiteral("helpWindow/geometry"), QRect(9, 9, 9, 9)); // kept since
        store.setValue(QStringLiteral("frmCustCount/PageControl1/GridCalc/columns"),
                       QStringLiteral("widths"));
        store.setValue(QStringLiteral("frmEmployee/Tree/expanded"), QStringLiteral("nodes"));
        // A key under no known old name must be left as it is.
        store.setValue(QStringLiteral("unknownWindow/Grid/columns"), QStringLiteral("untouched"));
    }
    // Each old key shown is moved to its present name, its path parts renamed one by one.
    MoveRenamedSettings();
    QCOMPARE(LoadSetting(QStringLiteral("mainWindow/geometry")).toByteArray(), QByteArray("old main"));
    QCOMPARE(LoadSetting(QStringLiteral("classPickerDialog/departmentTree/expanded")).toStringList(),
             QStringList{QStringLiteral("0001")});
    QCOMPARE(LoadSetting(QStringLiteral("classPickerDialog/geometry")).toRect(), QRect(1, 2, 3, 4));
    QCOMPARE(LoadSetting(QStringLiteral("helpWindow/geometry")).toRect(), QRect(9, 9, 9, 9));
    QVERIFY(!LoadSetting(QStringLiteral("frmMain/geometry")).isValid());
    QVERIFY(!LoadSetting(QStringLiteral("frmHelp/geometry")).isValid());
    QCOMPARE(LoadSetting(QStringLiteral("statisticsWindow/pages/allocationGrid/columns")).toString(),
             QStringLiteral("widths"));
    QCOMPARE(LoadSetting(QStringLiteral("departmentEmployeeWindow/departmentTree/expanded")).toString(),
             QStringLiteral("nodes"));
    QCOMPARE(LoadSetting(QStringLiteral("unknownWindow/Grid/columns")).toString(),
             QStringLiteral("untouched"));
    // Once moved, a key of an old name is no longer taken for the present one.
    SaveSetting(QStringLiteral("frmMain/geometry"), QByteArray("later"));
    MoveRenamedSettings();
    QCOMPARE(LoadSetting(QStringLiteral("mainWindow/geometry")).toByteArray(), QByteArray("old main"));
    // Clears the store so later tests start without these keys.
    ClearUserSettings();
}

#include "tst_mainwindow.moc"
