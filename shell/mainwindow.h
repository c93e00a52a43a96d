#pragma once
// The main window: a multiple-document frame with the program's menus and
// toolbar. Every command opens its window through that window's open routine.

#include <QMainWindow>

class QAction;
class QMdiArea;
class QMenu;
class QProgressBar;
class QToolBar;

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // Sets the program directory and opens the database; false (after telling
    // the user) when the database cannot be opened.
    bool openDatabase();
    // Shows the window as the user left it last time; maximised the first time.
    void showAsLastLeft();

    QMdiArea* mdiArea() const { return m_mdiArea; }
    QAction* action(const QString& objectName) const;
    // The bar in the status line that shows how far a backup or restore has come.
    QProgressBar* copyProgressBar() const { return m_copyProgress; }

public Q_SLOTS:
    void backupDatabase();              // 备份数据库
    void restoreDatabase();             // 还原数据库
    void openRebuildDialog();           // 系统重建
    void showPrinterSetup();            // 打印设置
    void showUserGuide();               // 使用说明
    void startOnlineUpdate();           // 在线升级
    void openAboutDialog();             // 关于
    void openPositions();               // 职位信息管理
    void openDepartmentsAndEmployees(); // 部门/雇员信息管理
    void openCategories();              // 费用类别管理
    void openFormulaDesign();           // 职位/公式定义
    void openExpenseEntry();            // 费用录入
    void openExpenseImport();           // 导入费用
    void openExpenseQuery();            // 费用明细查询
    void openStatistics();              // 费用统计
    void openPeriodClose();             // 月末结账
    void openAuditTrail();              // 操作记录

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* addCommand(QMenu* menu, const QString& objectName, const QString& caption);
    void buildMenus();
    void buildToolBar();
    // Names the user and role in the title and disables the commands the role does not allow.
    void followAccess();
    void fillWindowMenu();
    void updateWindowCommands();
    void tileChildren(Qt::Orientation stacking);
    // Shows a copy's progress in the status line while it runs.
    void showCopyProgress(int copied, int total);
    void reportLostConnection();

    QMdiArea* m_mdiArea;
    QMenu* m_windowMenu = nullptr;
    QToolBar* m_toolBar = nullptr;
    QProgressBar* m_copyProgress;
    QList<QAction*> m_arrangeActions;
};
