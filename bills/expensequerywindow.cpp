/*
 * Lists the expense records of a period in a paged grid, with filters and buttons to add, change,
 * delete, export, print and view history. runQuery checks the period and sets up the list from the
 * period, the fixed code filter m_codes and the typed filter clauses. openList then reads the
 * closed periods and opens the paged query. closedRecordLook greys rows dated in a closed period,
 * using m_closed, which openList, markClosedRecords and refusesCurrentRecord each read anew.
 * Changes announced through DataChanges, from the entry dialog and from this window's deletions,
 * reopen the list at its current record or re-mark closed rows.
 */
#include "bills/expensequerywindow.h"

#include "audit/auditwindow.h"
#include "bills/billrules.h"
#include "bills/expenseentrydialog.h"
#include "classes/classpickerdialog.h"
#include "common/datachanges.h"
#include "common/openwindow.h"
#include "common/prompts.h"
#include "common/roleaccess.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/pagedquery.h"
#include "masterdata/categorywindow.h"
#include "masterdata/departmentemployeewindow.h"
#include "output/printpreviewwindow.h"
#include "output/sendtoexcel.h"
#include "output/sheetexport.h"
#include "widgets/datagrid.h"
#include "widgets/inputcontrols.h"

#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QVector<DataGridColumn> QueryColumns() {
    // Every footer is centred; kind decides whether it shows fixed text, a row count or a sum.
    auto footer = [](DataGridFooter::Kind kind, const QString& value, const QString& format) {
        DataGridFooter f;
        f.kind = kind;
        f.value = value;
        f.displayFormat = format;
        f.alignment = Qt::AlignCenter;
        return f;
    };
    DataGridColumn id = GridColumn(QStringLiteral("ID"), QStringLiteral("序号"), 56);
    id.footer = footer(DataGridFooter::Kind::StaticText, QStringLiteral("合计"), QString());
    DataGridColumn date = GridColumn(QStringLiteral("OcrDate"), QStringLiteral("发生日期"), 84);
    date.displayFormat = QStringLiteral("yyyy-MM-dd");
    DataGridColumn contract = GridColumn(QStringLiteral("ContractNo"), QStringLiteral("合同编号"), 100);
    // The row count appears under the contract number column, formatted with 0条.
    contract.footer = footer(DataGridFooter::Kind::Count, QString(), QStringLiteral("0条"));
    DataGridColumn departCode = GridColumn(QStringLiteral("DepartCode"), QStringLiteral("部门代码"), 80);
    // The code columns are part of the grid's column list but hidden; the names are shown instead.
    departCode.visible = false;
    DataGridColumn empId = GridColumn(QStringLiteral("EmpID"), QStringLiteral("雇员编号"), 80);
    empId.visible = false;
    DataGridColumn custCode = GridColumn(QStringLiteral("CustCode"), QStringLiteral("费用代码"), 80);
    custCode.visible = false;
    DataGridColumn total = GridColumn(QStringLiteral("Total"), QStringLiteral("金额"), 96);
    total.displayFormat = QStringLiteral("0.00");
    total.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // The amounts are summed in the footer with two decimals, in the same format as the cells.
    total.footer = footer(DataGridFooter::Kind::Sum, QString(), QStringLiteral("0.00"));
    return {id,
            date,
            contract,
            GridColumn(QStringLiteral("Provider"), QStringLiteral("目标单位"), 150),
            departCode,
            GridColumn(QStringLiteral("DepartName"), QStringLiteral("部门名称"), 100),
            GridColumn(QStringLiteral("EmpName"), QStringLiteral("职员名称"), 72),
            empId,
            custCode,
            GridColumn(QStringLiteral("CustName"), QStringLiteral("费用类别"), 100),
            total,
            GridColumn(QStringLiteral("Desp"), QStringLiteral("备注"), 180)};
}

QLineEdit* MakeFilterBox(QWidget* parent, const QString& name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMinimumWidth(72);
    return box;
}

} // namespace

ExpenseQueryWindow::ExpenseQueryWindow()
    : periodStart(MakeDatePicker(this, QStringLiteral("periodStart")))
    , periodEnd(MakeDatePicker(this, QStringLiteral("periodEnd")))
    , departmentBox(MakeFilterBox(this, QStringLiteral("departmentBox")))
    , departmentPickerButton(MakePickerButton(this, QStringLiteral("departmentPickerButton"), QString()))
    , employeeBox(MakeFilterBox(this, QStringLiteral("employeeBox")))
    , employeePickerButton(MakePickerButton(this, QStringLiteral("employeePickerButton"), QString()))
    , categoryBox(MakeFilterBox(this, QStringLiteral("categoryBox")))
    , categoryPickerButton(MakePickerButton(this, QStringLiteral("categoryPickerButton"), QString()))
    , contractNumberBox(MakeFilterBox(this, QStringLiteral("contractNumberBox")))
    , counterpartyBox(MakeFilterBox(this, QStringLiteral("counterpartyBox")))
    , queryButton(MakeNamedButton(this, QStringLiteral("queryButton"), QStringLiteral("查询(&Q)")))
    , selectionLabel(new QLabel(this))
    , expenseGrid(new DataGrid(this))
    , expenses(new TPagedQuery(*DM, this))
    , sendToSpreadsheetButton(
          MakeNamedButton(this, QStringLiteral("sendToSpreadsheetButton"), QStringLiteral("发送到Excel")))
    , printButton(MakeNamedButton(this, QStringLiteral("printButton"), QStringLiteral("打印")))
    , addButton(MakeNamedButton(this, QStringLiteral("addButton"), QStringLiteral("新增(&A)")))
    , changeButton(MakeNamedButton(this, QStringLiteral("changeButton"), QStringLiteral("修改(&L)")))
    , deleteButton(MakeNamedButton(this, QStringLiteral("deleteButton"), QStringLiteral("删除(&D)")))
    , historyButton(MakeNamedButton(this, QStringLiteral("historyButton"), QStringLiteral("历史")))
    , closeButton(MakeNamedButton(this, QStringLiteral("closeButton"), QStringLiteral("退出(&X)"))) {
    setObjectName(QStringLiteral("expenseQueryWindow"));
    setWindowTitle(QStringLiteral("费用单据查询"));
    QHBoxLayout* filters = buildFilters();
    setUpList();
    layOut(filters, buildButtonRow());
    connectSignals();
    // A record opened with a double click is only shown to a user who may not change it.
    RequireRole({addButton, changeButton, deleteButton}, UserRole::Clerk, DM->access());
    // A record's history is the audit trail's, which an accountant reads.
    RequireRole(historyButton, UserRole::Accountant, DM->access());
    const QDate today = QDate::currentDate();
    periodStart->setDate(today.addDays(-91));
    periodEnd->setDate(today);
}

QHBoxLayout* ExpenseQueryWindow::buildFilters() {
    auto* filters = new QHBoxLayout;
    filters->setSpacing(4);
    auto label = [this, filters](const QString& caption) { filters->addWidget(new QLabel(caption, this)); };
    auto gap = [filters] { filters->addSpacing(8); };
    label(QStringLiteral("费用发生期间"));
    filters->addWidget(periodStart);
    label(QStringLiteral("~"));
    filters->addWidget(periodEnd);
    gap();
    label(QStringLiteral("部门"));
    // Stretch factor 1: the filter boxes share the spare width, the labels and buttons do not.
    filters->addWidget(departmentBox, 1);
    filters->addWidget(departmentPickerButton);
    gap();
    label(QStringLiteral("职员"));
    filters->addWidget(employeeBox, 1);
    filters->addWidget(employeePickerButton);
    gap();
    label(QStringLiteral("费用类别"));
    filters->addWidget(categoryBox, 1);
    filters->addWidget(categoryPickerButton);
    gap();
    label(QStringLiteral("合同编号"));
    filters->addWidget(contractNumberBox, 1);
    gap();
    label(QStringLiteral("目标单位"));
    filters->addWidget(counterpartyBox, 1);
    gap();
    filters->addWidget(queryButton);
    return filters;
}

void ExpenseQueryWindow::setUpList() {
    expenseGrid->setObjectName(QStringLiteral("expenseGrid"));
    expenseGrid->setPagedQuery(expenses);
    expenseGrid->setColumns(QueryColumns());
    expenseGrid->setFooterVisible(true);
    // Each row's look is asked for as it is drawn, so rows dated in a closed period show greyed.
    expenseGrid->setRowLooks([this](int row) { return closedRecordLook(row); });
    selectionLabel->setObjectName(QStringLiteral("selectionLabel"));
    // The selection text can be selected and copied.
    selectionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = selectionLabel->font();
    bold.setBold(true);
    selectionLabel->setFont(bold);
    // Hidden unless a selection is given when the window is opened.
    selectionLabel->hide();
}

QHBoxLayout* ExpenseQueryWindow::buildButtonRow() {
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {sendToSpreadsheetButton, printButton})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {addButton, changeButton, deleteButton, historyButton, closeButton})
        buttons->addWidget(b);
    return buttons;
}

void ExpenseQueryWindow::layOut(QHBoxLayout* filters, QHBoxLayout* buttons) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(filters);
    layout->addWidget(selectionLabel);
    layout->addWidget(expenseGrid, 1);
    layout->addLayout(buttons);
    resize(1040, 600);
}

void ExpenseQueryWindow::connectSignals() {
    for (QLineEdit* box : {departmentBox, employeeBox, categoryBox, contractNumberBox, counterpartyBox})
        connect(box, &QLineEdit::returnPressed, this, &ExpenseQueryWindow::runFilteredQuery);
    for (QLineEdit* box : {departmentBox, employeeBox, categoryBox})
        box->installEventFilter(this);
    connect(employeePickerButton, &QToolButton::clicked, this, &ExpenseQueryWindow::pickEmployee);
    connect(departmentPickerButton, &QToolButton::clicked, this, &ExpenseQueryWindow::pickDepartment);
    connect(categoryPickerButton, &QToolButton::clicked, this, &ExpenseQueryWindow::pickCategory);
    connect(queryButton, &QPushButton::clicked, this, &ExpenseQueryWindow::runFilteredQuery);
    connect(addButton, &QPushButton::clicked, this, &ExpenseQueryWindow::addExpense);
    connect(sendToSpreadsheetButton, &QPushButton::clicked, this, &ExpenseQueryWindow::sendListToSpreadsheet);
    connect(printButton, &QPushButton::clicked, this, &ExpenseQueryWindow::printList);
    connect(changeButton, &QPushButton::clicked, this, &ExpenseQueryWindow::changeExpense);
    connect(deleteButton, &QPushButton::clicked, this, &ExpenseQueryWindow::deleteExpense);
    connect(historyButton, &QPushButton::clicked, this, &ExpenseQueryWindow::showHistory);
    // A reset list leaves the grid without a current row unannounced.
    auto offerHistory = [this] {
        historyButton->setEnabled(hasRows() && expenseGrid->currentIndex().isValid());
    };
    // Run once now, so the history button starts disabled before any list is open.
    offerHistory();
    connect(expenseGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, offerHistory);
    connect(expenses, &TPagedQuery::reset, this, offerHistory);
    connect(closeButton, &QPushButton::clicked, this, &ExpenseQueryWindow::closeWindow);
    connect(expenseGrid, &DataGrid::rowDoubleClicked, this, &ExpenseQueryWindow::changeExpense);
    connect(expenseGrid, &DataGrid::titleClicked, this, &ExpenseQueryWindow::sortByTitle);
    // Every announced table change reaches refreshList, which picks the tables it cares about.
    connect(&DataChanges::instance(), &DataChanges::tableChanged, this, &ExpenseQueryWindow::refreshList);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape closes only while the focus is inside this window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &ExpenseQueryWindow::closeWindow);
}

ExpenseQueryWindow::~ExpenseQueryWindow() = default;

bool ExpenseQueryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == departmentBox) {
            pickDepartment();
            return true;
        }
        if (watched == employeeBox) {
            pickEmployee();
            return true;
        }
        if (watched == categoryBox) {
            pickCategory();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ExpenseQueryWindow::runQuery(const BoundSql& filter) {
    // A period refused by BillPeriodProblem leaves the list as it was.
    const QString periodProblem = BillPeriodProblem(periodStart->date(), periodEnd->date());
    if (!periodProblem.isEmpty()) {
        ShowMessage(periodProblem);
        return false;
    }
    // Only the label text is set here; whether it shows is decided when the window is opened.
    if (!m_selection.isEmpty())
        selectionLabel->setText(QStringLiteral("只列出：%1 · %2 至 %3 的记录")
                                    .arg(m_selection,
                                         periodStart->date().toString(QStringLiteral("yyyy-MM-dd")),
                                         periodEnd->date().toString(QStringLiteral("yyyy-MM-dd"))));
    expenses->close();
    // The code clauses of m_codes come first and the typed filter is appended; an empty filter
    // lists the whole period.
    SetUpBillList(*expenses, periodStart->date(), periodEnd->date(), BillCodeClauses(m_codes) + filter);
    return openList();
}

bool ExpenseQueryWindow::openList() {
    expenses->close();
    try {
        // Closed days are read before opening, so the first rows drawn are marked from the current
        // data.
        m_closed = ReadClosedDays(*DM);
        expenses->open();
    } catch (const EDatabaseError& e) {
        // Closed again on failure, so hasRows is false and nothing can be changed or deleted.
        expenses->close();
        ShowMessage(SaveFailureText(e, QStringLiteral("读取本地数据发生错误！")));
        return false;
    }
    return true;
}

bool ExpenseQueryWindow::markClosedRecords() {
    try {
        // On a read failure m_closed keeps its earlier content.
        m_closed = ReadClosedDays(*DM);
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("读取本地数据发生错误！")));
        return false;
    }
    // The look function is set anew after m_closed has changed.
    expenseGrid->setRowLooks([this](int row) { return closedRecordLook(row); });
    return true;
}

DataGridRowLook ExpenseQueryWindow::closedRecordLook(int row) const {
    DataGridRowLook look;
    QDate day;
    try {
        // valueAt can throw for a page of the paged query that cannot be read.
        const QVariant stored = expenses->valueAt(row, expenses->fieldIndex(QStringLiteral("OcrDate")));
        // The stored date is read as text and converted with DateTimeFromStorage.
        day = DateTimeFromStorage(stored.toString()).date();
    } catch (const EDatabaseError&) {
        // A page that cannot be read now shows empty, and unmarked.
        return look;
    }
    if (const ClosedDays* period = ClosedDaysHolding(m_closed, day)) {
        // A closed record is drawn in the disabled text colour, and its tooltip names the period.
        look.foreground = expenseGrid->palette().color(QPalette::Disabled, QPalette::Text);
        look.toolTip = QStringLiteral("已结账\n") + ClosedPeriodMessage(*period);
    }
    return look;
}

bool ExpenseQueryWindow::refusesCurrentRecord() {
    // Read anew: a period may have been closed since the list was read.
    if (!markClosedRecords())
        return true;
    const ClosedDays* period =
        ClosedDaysHolding(m_closed, expenses->asDateTime(QStringLiteral("OcrDate")).date());
    if (!period)
        return false;
    ShowMessage(ClosedPeriodMessage(*period));
    return true;
}

void ExpenseQueryWindow::refreshList(const QString& table) {
    // A closed-period change only re-marks the rows; the records themselves are not reread.
    if (table == QStringLiteral("TClosedPeriod")) {
        if (expenses->active())
            markClosedRecords();
        return;
    }
    // The records, and the names the filters match them by.
    static const QStringList shown{QStringLiteral("TBillDetail"), QStringLiteral("TEmpClass"),
                                   QStringLiteral("TEmployee"), QStringLiteral("TCustClass")};
    if (!expenses->active() || !shown.contains(table))
        return;
    // The current ID is kept so the list reopens on the same record; with no rows there is none.
    const QVariant currentId = hasRows() ? expenses->value(QStringLiteral("ID")) : QVariant();
    try {
        expenses->reopenAt(currentId);
    } catch (const EDatabaseError& e) {
        // On failure the list is closed, so no stale rows stay on view.
        expenses->close();
        ShowMessage(SaveFailureText(e, QStringLiteral("读取本地数据发生错误！")));
        return;
    }
    // The grid's current row follows the record the query stands on after reopening.
    expenseGrid->followRecNo();
}

void ExpenseQueryWindow::runFilteredQuery() {
    // The five texts go in this order: department, employee, category, contract number,
    // counterparty.
    runQuery(BillFilterClauses({departmentBox->text(), employeeBox->text(), categoryBox->text(),
                                contractNumberBox->text(), counterpartyBox->text()}));
}

bool ExpenseQueryWindow::hasRows() const {
    // Past the last row counts as no row, so the buttons act only on a record actually under the
    // cursor.
    return expenses->active() && !expenses->isEmpty() && !expenses->eof();
}

// The list follows what is saved through the announcement of the change.
void ExpenseQueryWindow::addExpense() {
    ShowExpenseEntryDialog(-1);
}

void ExpenseQueryWindow::changeExpense() {
    // A record dated in a closed period is not opened, and a message names the period.
    if (!hasRows() || refusesCurrentRecord())
        return;
    ShowExpenseEntryDialog(int(expenses->asInteger(QStringLiteral("ID"))));
}

void ExpenseQueryWindow::deleteExpense() {
    if (!hasRows() || refusesCurrentRecord())
        return;
    // The question shows the record's date, category name and amount; a no leaves it untouched.
    if (!AskDestructive(BillDeletionQuestion(expenses->asDateTime(QStringLiteral("OcrDate")).date(),
                                             expenses->asString(QStringLiteral("CustName")),
                                             expenses->asFloat(QStringLiteral("Total")))))
        return;
    try {
        expenses->deleteRow();
    } catch (const EDatabaseError& e) {
        // The record is still there: say so, and keep it in the list.
        ShowMessage(SaveFailureText(e, QStringLiteral("删除数据发生错误！")));
        return;
    }
    // The announcement comes back through refreshList, which reopens the list without the deleted
    // row.
    DataChanges::announce(QStringLiteral("TBillDetail"));
}

void ExpenseQueryWindow::showHistory() {
    if (hasRows())
        ShowRecordHistory(QStringLiteral("TBillDetail"), expenses->asInteger(QStringLiteral("ID")));
}

void ExpenseQueryWindow::sortByTitle(int column) {
    // FlipBillSortDirection gives the direction for this click.
    expenseGrid->sortByColumn(column, FlipBillSortDirection());
}

void ExpenseQueryWindow::pickEmployee() {
    // The filters hold names, not codes: the picker gets the current names and fills names back
    // in.
    const EmployeeChoice choice = SelectEmployee(departmentBox->text(), employeeBox->text());
    if (!choice.chosen)
        return;
    departmentBox->setText(choice.departmentName);
    employeeBox->setText(choice.employeeName);
    // Choosing in a picker runs the query at once, as Enter in a box does.
    runFilteredQuery();
}

void ExpenseQueryWindow::pickDepartment() {
    const ClassChoice choice = ShowClassPicker(departmentBox->text());
    if (!choice.chosen)
        return;
    departmentBox->setText(choice.name);
    runFilteredQuery();
}

void ExpenseQueryWindow::pickCategory() {
    const ClassChoice choice = SelectCategory(categoryBox->text());
    if (!choice.chosen)
        return;
    categoryBox->setText(choice.name);
    runFilteredQuery();
}

void ExpenseQueryWindow::closeWindow() {
    CloseChildWindow(this);
}

void ExpenseQueryWindow::sendListToSpreadsheet() {
    SendToExcel(
        QString(), expenseGrid,
        ProposedFileName(windowTitle(), periodStart->date(), periodEnd->date(), QStringLiteral("xlsx")));
}

void ExpenseQueryWindow::printList() {
    PreviewDataGrid(windowTitle(), expenseGrid, expenses);
}

bool ShowExpenseQueryWindow() {
    // Opened with an empty filter, as all filter boxes are empty at first.
    return OpenChild<ExpenseQueryWindow>(std::make_unique<ExpenseQueryWindow>(),
                                         [](ExpenseQueryWindow& window) { return window.runQuery({}); }) !=
           nullptr;
}

ExpenseQueryWindow* ShowExpenseQueryWindow(const QDate& first, const QDate& last, const BillCodeFilter& codes,
                                           const QString& selection) {
    return OpenChild<ExpenseQueryWindow>(std::make_unique<ExpenseQueryWindow>(),
                                         [&](ExpenseQueryWindow& window) {
                                             window.periodStart->setDate(first);
                                             window.periodEnd->setDate(last);
                                             // m_codes and m_selection must be set before
                                             // runQuery, which builds the list from them.
                                             window.m_codes = codes;
                                             window.m_selection = selection;
                                             // The label shows only when a selection is given;
                                             // runQuery fills in its text.
                                             window.selectionLabel->setVisible(!selection.isEmpty());
                                             return window.runQuery({});
                                         });
}
