#pragma once
// The expense query window: the expense records of a period, newest first,
// filtered by department, employee, category, contract number and
// counterparty; records are added, changed and deleted from it. The list is
// read again whenever the program announces a change of the records it shows.
// Records dated in a closed period are shown in grey and can be neither
// changed nor deleted; the marks follow the closing and reopening of periods.

#include "bills/billrules.h"
#include "widgets/datagridcolumn.h"

#include <QDate>
#include <QWidget>

class DataGrid;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TPagedQuery;

class ExpenseQueryWindow final : public QWidget {
    Q_OBJECT
public:
    ExpenseQueryWindow();
    ~ExpenseQueryWindow() override;

    // Runs the query for the period with the filter clauses; false (after
    // telling the user) when the period starts after it ends, leaving the list
    // as it was, or when the statement fails, leaving the list empty.
    bool runQuery(const BoundSql& filter);

    // Runs the query with the filters in the boxes (查询, Enter in a box).
    void runFilteredQuery();
    void addExpense();    // 新增
    void changeExpense(); // 修改, double-click on a row
    void deleteExpense(); // 删除
    void showHistory();   // 历史: the chosen record's audit trail
    void sendListToSpreadsheet();
    void printList();
    void closeWindow();
    // Sorts the list by a clicked column title.
    void sortByTitle(int column);
    // Fill a filter box from its picker, then query.
    void pickEmployee();
    void pickDepartment();
    void pickCategory();

    QDateEdit* periodStart;
    QDateEdit* periodEnd;
    QLineEdit* departmentBox;
    QToolButton* departmentPickerButton;
    QLineEdit* employeeBox;
    QToolButton* employeePickerButton;
    QLineEdit* categoryBox;
    QToolButton* categoryPickerButton;
    QLineEdit* contractNumberBox;
    QLineEdit* counterpartyBox;
    QPushButton* queryButton;
    // Under the filters of a window that lists the records behind a statistics
    // cell: which records those are; hidden in the ordinary window.
    QLabel* selectionLabel;
    // The list and its rows; the spreadsheet export and the print preview read them.
    DataGrid* expenseGrid;
    TPagedQuery* expenses;
    QPushButton* sendToSpreadsheetButton;
    QPushButton* printButton;
    QPushButton* addButton;
    QPushButton* changeButton;
    QPushButton* deleteButton;
    QPushButton* historyButton; // enabled while a record is chosen
    QPushButton* closeButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The row of filters above the list, with the query button.
    QHBoxLayout* buildFilters();
    // The list and the line above it that says what it is limited to.
    void setUpList();
    QHBoxLayout* buildButtonRow();
    void layOut(QHBoxLayout* filters, QHBoxLayout* buttons);
    void connectSignals();
    bool hasRows() const;
    // Reads the closed periods again and marks the listed records dated in
    // them; false (after telling the user) when they cannot be read.
    bool markClosedRecords();
    // True, after telling the user, when the current record is not to be
    // changed or deleted: it lies in a closed period, or the closed periods
    // cannot be read.
    bool refusesCurrentRecord();
    // How a listed row looks: grey, with the closed period in its tooltip,
    // when its record is dated in one.
    DataGridRowLook closedRecordLook(int row) const;
    // Reads the closed periods, and the list with the statement set on it;
    // false (after telling the user) when either fails.
    bool openList();
    // Reads the list again with the conditions it was read with, in the order
    // the user sorted it by and on the same record where that record is still
    // listed: after records it may show were added, changed or deleted.
    void refreshList(const QString& table);

    // The codes every query of this window keeps to (the records behind a
    // statistics cell); none set for the ordinary window.
    BillCodeFilter m_codes;
    // The periods closed when they were last read.
    QVector<ClosedDays> m_closed;
    // What the code clauses pick, by name.
    QString m_selection;
    friend ExpenseQueryWindow* ShowExpenseQueryWindow(const QDate& first, const QDate& last,
                                                      const BillCodeFilter& codes, const QString& selection);
};

// Opens a new query window on the last 91 days; false when its first query failed.
bool ShowExpenseQueryWindow();
// Opens a new query window on the period that keeps to the records the codes
// pick, and says so under its filters with selection,
// what those records are ("管理费用\办公费 · 销售部（含下级）"); nullptr when its
// first query failed or was refused.
ExpenseQueryWindow* ShowExpenseQueryWindow(const QDate& first, const QDate& last, const BillCodeFilter& codes,
                                           const QString& selection);
