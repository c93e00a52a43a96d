/*
 * Runs the dialog that enters or changes one expense row. The constructor builds the boxes, keys,
 * matchers and connections before any data is read. loadExpense then fills the three candidate
 * lists and the row; the matchers hold references to those member lists, so they offer nothing
 * until it has run. The chosen codes live in m_categoryCode, m_departmentCode and m_employeeCode,
 * set by a chosen match, by a picker or from the stored row, while the boxes only show names.
 * saveExpense settles the boxes, checks codes, amount, date and closed periods, posts through
 * expenseRow and announces TBillDetail so that open lists reload.
 */
#include "bills/expenseentrydialog.h"

#include "bills/billrules.h"
#include "classes/employeepickerdialog.h"
#include "common/datachanges.h"
#include "common/dialogs.h"
#include "common/openwindow.h"
#include "common/prompts.h"
#include "common/roleaccess.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "masterdata/categorywindow.h"
#include "widgets/datebox.h"
#include "widgets/inputcontrols.h"
#include "widgets/matchbox.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

namespace {

// A box that shows a chosen name and takes typing to choose another.
MatchBox* MakeChoiceBox(QWidget* parent, const QString& name) {
    auto* box = new MatchBox(parent);
    box->setObjectName(name);
    box->setPlaceholderText(QStringLiteral("编码、名称或拼音首字母"));
    return box;
}

// The list rows of the matches: the code and the path; for an employee the
// code, the name and the department's path.
MatchBox::Matcher CandidateMatcher(const QVector<EntryCandidate>& candidates, bool employees) {
    // The candidates are captured by reference: the lambda must not outlive the vector, and it
    // sees whatever the vector holds when the user types, not what it held when the matcher was
    // set.
    return [&candidates, employees](const QString& typed) {
        const EntryMatches found = MatchEntryCandidates(candidates, typed);
        MatchBox::Matches matches;
        matches.keys = found.matches;
        // exactCode is -1 when no code alone fits the text, which MatchBox gets as takenAtOnce.
        matches.takenAtOnce = found.exactCode;
        for (int i : found.matches) {
            const EntryCandidate& c = candidates[i];
            // Employees get three columns (code, name, department path), the others two (code,
            // path).
            matches.rows.append(employees ? QStringList{c.code, c.name, c.departmentPath}
                                          : QStringList{c.code, c.path});
        }
        return matches;
    };
}

} // namespace

ExpenseEntryDialog::ExpenseEntryDialog()
    : expenseRow(new TDataSet(*DM, this)) {
    setObjectName(QStringLiteral("expenseEntryDialog"));
    setWindowTitle(QStringLiteral("费用录入"));
    buildBoxes();
    buildButtons();
    layOut();
    setUpKeys();
    offerMatches();
    connectSignals();
    // The current date with its time of day; a new record keeps that time unless another day is
    // picked.
    datePicker->setDateTime(QDateTime::currentDateTime());
    m_notSaved = true;
    fillCounterparties();
}

void ExpenseEntryDialog::buildBoxes() {
    categoryBox = MakeChoiceBox(this, QStringLiteral("categoryBox"));
    categoryPickerButton =
        MakePickerButton(this, QStringLiteral("categoryPickerButton"), QStringLiteral("选择费用类型"));
    contractNumberBox = new QLineEdit(this);
    contractNumberBox->setObjectName(QStringLiteral("contractNumberBox"));
    counterpartyBox = new QComboBox(this);
    counterpartyBox->setObjectName(QStringLiteral("counterpartyBox"));
    // Editable with NoInsert: a typed counterparty stays only as the edit text and is never added
    // to the list.
    counterpartyBox->setEditable(true);
    counterpartyBox->setInsertPolicy(QComboBox::NoInsert);
    departmentBox = MakeChoiceBox(this, QStringLiteral("departmentBox"));
    employeeBox = MakeChoiceBox(this, QStringLiteral("employeeBox"));
    employeePickerButton =
        MakePickerButton(this, QStringLiteral("employeePickerButton"), QStringLiteral("选择部门/人员"));
    amountBox = new QLineEdit(AmountText(0), this);
    amountBox->setObjectName(QStringLiteral("amountBox"));
    amountBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    datePicker = new DateBox(this);
    datePicker->setObjectName(QStringLiteral("datePicker"));
    calendarButton = MakePickerButton(this, QStringLiteral("calendarButton"), QStringLiteral("选择日期"));
    remarkBox = new QPlainTextEdit(this);
    remarkBox->setObjectName(QStringLiteral("remarkBox"));
    // Tab leaves the remark rather than inserting a tab character.
    remarkBox->setTabChangesFocus(true);
    remarkBox->setFixedHeight(80);
}

void ExpenseEntryDialog::buildButtons() {
    // No default button: Enter moves on.
    saveButton = MakeNamedButton(this, QStringLiteral("saveButton"), QStringLiteral("保存"));
    saveAndNewButton =
        MakeNamedButton(this, QStringLiteral("saveAndNewButton"), QStringLiteral("保存并新增(Ctrl+Enter)"));
    saveAndNewButton->setToolTip(QStringLiteral("保存这一笔，再以同样的类型、部门、人员和日期录入下一笔"));
    cancelButton = MakeNamedButton(this, QStringLiteral("cancelButton"), QStringLiteral("取消"));
}

void ExpenseEntryDialog::layOut() {
    // Labels, boxes and picker buttons in two groups of columns, so that the
    // boxes of one group line up whether or not they have a button.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    auto label = [this, grid](const QString& caption, int row, int column) {
        grid->addWidget(new QLabel(caption, this), row, column, Qt::AlignRight | Qt::AlignVCenter);
    };
    label(QStringLiteral("费用类型"), 0, 0);
    grid->addWidget(categoryBox, 0, 1);
    grid->addWidget(categoryPickerButton, 0, 2);
    label(QStringLiteral("合同编号"), 0, 3);
    grid->addWidget(contractNumberBox, 0, 4);
    label(QStringLiteral("目标单位"), 1, 0);
    // The counterparty and, below, the remark span columns 1 to 4, the width of both box groups
    // and the gap between them.
    grid->addWidget(counterpartyBox, 1, 1, 1, 4);
    label(QStringLiteral("发生部门"), 2, 0);
    grid->addWidget(departmentBox, 2, 1);
    label(QStringLiteral("发生人员"), 2, 3);
    grid->addWidget(employeeBox, 2, 4);
    grid->addWidget(employeePickerButton, 2, 5);
    label(QStringLiteral("发生金额"), 3, 0);
    grid->addWidget(amountBox, 3, 1);
    label(QStringLiteral("发生日期"), 3, 3);
    grid->addWidget(datePicker, 3, 4);
    grid->addWidget(calendarButton, 3, 5);
    grid->addWidget(new QLabel(QStringLiteral("备注"), this), 4, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(remarkBox, 4, 1, 1, 4);
    grid->setColumnMinimumWidth(1, 180);
    grid->setColumnMinimumWidth(4, 180);
    // Column 5 holds both the employee picker and the calendar button; sizing it to the picker
    // keeps the two lined up.
    grid->setColumnMinimumWidth(5, employeePickerButton->sizeHint().width());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(saveAndNewButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);
}

void ExpenseEntryDialog::setUpKeys() {
    // The boxes top to bottom and left to right, then the buttons.
    QWidget* order[] = {categoryBox, contractNumberBox, counterpartyBox, departmentBox,
                        employeeBox, amountBox,         datePicker,      remarkBox,
                        saveButton,  saveAndNewButton,  cancelButton};
    // Each widget is chained to the next, so i + 1 stays within the array.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    MakeFixedDialog(this);
    SetCancelButton(this, cancelButton);
    InstallEnterAsTab(this);
    // Seen before the Enter-as-Tab of the dialog: the picker keys, and Enter in the remark.
    for (QWidget* box : std::initializer_list<QWidget*>{categoryBox, contractNumberBox, departmentBox,
                                                        employeeBox, remarkBox})
        box->installEventFilter(this);
    // Typing starts in the category box.
    categoryBox->setFocus();
    // Both Return and the keypad Enter, each with Ctrl, save and start the next record.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // The keys press the button: nothing while it is off.
        auto* saveAndNew = new QShortcut(keys, this);
        connect(saveAndNew, &QShortcut::activated, saveAndNewButton, &QPushButton::click);
    }
}

void ExpenseEntryDialog::connectSignals() {
    RequireRole({saveButton, saveAndNewButton}, UserRole::Clerk, DM->access());
    connect(saveButton, &QPushButton::clicked, this, &ExpenseEntryDialog::saveAndClose);
    connect(saveAndNewButton, &QPushButton::clicked, this, &ExpenseEntryDialog::saveAndStartNext);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(categoryPickerButton, &QToolButton::clicked, this, &ExpenseEntryDialog::pickCategory);
    connect(employeePickerButton, &QToolButton::clicked, this, &ExpenseEntryDialog::pickEmployee);
    connect(calendarButton, &QToolButton::clicked, datePicker, &DateBox::showCalendar);
}

ExpenseEntryDialog::~ExpenseEntryDialog() = default;

void ExpenseEntryDialog::fillCounterparties() {
    // A failing query leaves the list as far as it was filled.
    QStringList counterparties;
    if (DM)
        DM->GetDataBySQLToItems(CounterpartyListStatement(), counterparties, true);
    counterpartyBox->clear();
    counterpartyBox->addItems(CounterpartyEntries(counterparties));
    // No item is current and the edit text is empty, so a new record starts with no counterparty.
    counterpartyBox->setCurrentIndex(-1);
    counterpartyBox->clearEditText();
}

void ExpenseEntryDialog::offerMatches() {
    categoryBox->setMatcher(CandidateMatcher(m_categories, false));
    departmentBox->setMatcher(CandidateMatcher(m_departments, false));
    employeeBox->setMatcher(CandidateMatcher(m_employees, true));
    // The index from matchChosen is one of the keys the matcher returned, i.e. a position in the
    // same member list.
    connect(categoryBox, &MatchBox::matchChosen, this, [this](int i) { chooseCategory(m_categories[i]); });
    connect(departmentBox, &MatchBox::matchChosen, this,
            [this](int i) { chooseDepartment(m_departments[i]); });
    connect(employeeBox, &MatchBox::matchChosen, this, [this](int i) { chooseEmployee(m_employees[i]); });
    connect(categoryBox, &MatchBox::choiceCleared, this, [this] { m_categoryCode.clear(); });
    // Clearing the department also clears the employee, since an employee always belongs to the
    // chosen department.
    connect(departmentBox, &MatchBox::choiceCleared, this, [this] {
        m_departmentCode.clear();
        clearEmployee();
    });
    connect(employeeBox, &MatchBox::choiceCleared, this, &ExpenseEntryDialog::clearEmployee);
}

void ExpenseEntryDialog::chooseCategory(const EntryCandidate& category) {
    m_categoryCode = category.code;
    categoryBox->showChoice(category.name);
}

void ExpenseEntryDialog::chooseDepartment(const EntryCandidate& department) {
    // An employee of another department does not stay with it.
    if (department.code != m_departmentCode)
        clearEmployee();
    m_departmentCode = department.code;
    departmentBox->showChoice(department.name);
}

void ExpenseEntryDialog::chooseEmployee(const EntryCandidate& employee) {
    // Choosing an employee sets the department as well, so department and employee always agree.
    m_departmentCode = employee.departmentCode;
    departmentBox->showChoice(employee.departmentName);
    m_employeeCode = employee.code;
    employeeBox->showChoice(employee.name);
}

void ExpenseEntryDialog::clearEmployee() {
    m_employeeCode.clear();
    // An empty choice leaves the box blank and the code empty.
    employeeBox->showChoice(QString());
}

void ExpenseEntryDialog::openPickerByKey(QObject* box) {
    // The department box has no picker of its own: it opens the department/employee picker.
    if (box == categoryBox)
        pickCategory();
    else
        pickEmployee();
    // Back from the picker, the typing goes on in this box.
    activateWindow();
}

bool ExpenseEntryDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // In the remark Enter moves on as in every box, Shift+Enter is a line break.
        if (watched == remarkBox && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // The keypad flag is masked so the keypad Enter acts like Return.
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if (modifiers == Qt::NoModifier) {
                focusNextChild();
                // Returning true keeps the event from both the plain-text edit, which would insert
                // a line break, and the dialog's Enter-as-Tab. Other modifiers, Ctrl among them,
                // fall through.
                return true;
            }
            if (modifiers == Qt::ShiftModifier) {
                remarkBox->insertPlainText(QStringLiteral("\n"));
                return true;
            }
        }
        // F4, Alt+Down or Space on a chosen-name box opens its picker.
        if (watched == categoryBox || watched == departmentBox || watched == employeeBox) {
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            // Because Space opens the picker, a space cannot be typed into these three boxes.
            const bool opens = (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
                               (key->key() == Qt::Key_Down && modifiers == Qt::AltModifier) ||
                               (key->key() == Qt::Key_Space && modifiers == Qt::NoModifier);
            if (opens) {
                openPickerByKey(watched);
                return true;
            }
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        // A double click on the contract number box opens the category picker too.
        if (watched == categoryBox || watched == contractNumberBox) {
            pickCategory();
            return true;
        }
        if (watched == departmentBox || watched == employeeBox) {
            pickEmployee();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool ExpenseEntryDialog::loadExpense(int id) {
    // Without the master data the boxes offer nothing to type; the pickers remain.
    ReadCategoryCandidates(*DM, m_categories);
    ReadDepartmentCandidates(*DM, m_departments);
    ReadEmployeeCandidates(*DM, m_employees);
    try {
        // The row is closed before its statement changes, as one loaded for an earlier id may
        // still be open.
        expenseRow->close();
        expenseRow->setCommandText(BillRowStatement(id));
        expenseRow->open();
        // No stored row for this id, -1 included: a new record is appended.
        if (expenseRow->isEmpty()) {
            startNewRecord();
        } else {
            setWindowTitle(QStringLiteral("修改费用发生记录"));
            // The codes come from the row, the boxes only show the stored names.
            m_categoryCode = expenseRow->asString(QStringLiteral("CustCode"));
            m_departmentCode = expenseRow->asString(QStringLiteral("DepartCode"));
            m_employeeCode = expenseRow->asString(QStringLiteral("EmpID"));
            categoryBox->showChoice(expenseRow->asString(QStringLiteral("CustName")));
            departmentBox->showChoice(expenseRow->asString(QStringLiteral("DepartName")));
            employeeBox->showChoice(expenseRow->asString(QStringLiteral("EmpName")));
            // The amount text shown is remembered with the stored value; saveExpense compares the
            // box against it.
            m_storedAmount = expenseRow->asFloat(QStringLiteral("Total"));
            m_storedAmountText = AmountText(m_storedAmount);
            amountBox->setText(m_storedAmountText);
            remarkBox->setPlainText(expenseRow->asString(QStringLiteral("Desp")));
            contractNumberBox->setText(expenseRow->asString(QStringLiteral("ContractNo")));
            counterpartyBox->setEditText(expenseRow->asString(QStringLiteral("Provider")));
            // The stored date with its time of day: saved unchanged unless
            // the user picks another day, which keeps the time of day.
            const QDateTime stored = expenseRow->asDateTime(QStringLiteral("OcrDate"));
            // An invalid stored date leaves the picker at the current date and time.
            if (stored.isValid())
                datePicker->setDateTime(stored);
            // An invalid stored date gives an invalid m_storedDay, the same as a new record.
            m_storedDay = stored.date();
        }
    } catch (const EDatabaseError& e) {
        // Any read error shows the message and returns false before the dialog is shown.
        ShowMessage(SaveFailureText(e, QStringLiteral("读取本地数据发生错误！")));
        return false;
    }
    return true;
}

void ExpenseEntryDialog::startNewRecord() {
    setWindowTitle(QStringLiteral("新增费用发生纪录"));
    // A new record has no stored day, so only the picked date can be checked against closed
    // periods.
    m_storedDay = QDate();
    expenseRow->append();
}

bool ExpenseEntryDialog::saveExpense() {
    // Typing not yet ended (Ctrl+Enter in a box) counts as if the box were left.
    for (MatchBox* box : {categoryBox, departmentBox, employeeBox})
        box->settle();
    BillEntry entry;
    entry.custCode = m_categoryCode;
    entry.departCode = m_departmentCode;
    entry.empId = m_employeeCode;
    // Only the three codes are set at this point, so only they are checked here.
    const QString problem = BillEntryProblem(entry);
    if (!problem.isEmpty()) {
        ShowMessage(problem);
        return false;
    }
    // While the box still holds the exact text shown on load, the stored double is saved;
    // otherwise the text is parsed. For a new record m_storedAmountText is null, so the text is
    // always parsed.
    const std::optional<double> amount =
        !m_storedAmountText.isNull() && amountBox->text() == m_storedAmountText
            ? m_storedAmount
            : AmountFromText(amountBox->text());
    if (!amount) {
        ShowMessage(InvalidAmountMessage);
        amountBox->setFocus();
        return false;
    }
    if (!datePicker->date().isValid()) {
        ShowMessage(InvalidDateMessage);
        datePicker->setFocus();
        return false;
    }
    // The database refuses a record in a closed period, entered, changed,
    // moved into or out of it: the user is told which period before anything
    // is written.
    QVector<ClosedDays> closed;
    try {
        closed = ReadClosedDays(*DM);
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("读取本地数据发生错误！")));
        return false;
    }
    // m_storedDay is checked first: a record stored in a closed period cannot be moved out by
    // picking an open day, and a record cannot be moved into one.
    for (const QDate& day : {m_storedDay, datePicker->date()}) {
        if (const ClosedDays* period = ClosedDaysHolding(closed, day)) {
            ShowMessage(ClosedPeriodMessage(*period));
            datePicker->setFocus();
            return false;
        }
    }
    // Both texts go through SpaceIfEmpty and back into their boxes before they are read into the
    // entry below.
    contractNumberBox->setText(SpaceIfEmpty(contractNumberBox->text()));
    counterpartyBox->setEditText(SpaceIfEmpty(counterpartyBox->currentText()));
    // dateTime carries the time of day, kept from the stored or current value.
    entry.ocrDate = datePicker->dateTime();
    entry.total = *amount;
    entry.desp = remarkBox->toPlainText();
    // The names are taken from what the boxes show, beside the codes set earlier.
    entry.departName = departmentBox->text();
    entry.empName = employeeBox->text();
    entry.custName = categoryBox->text();
    entry.contractNo = contractNumberBox->text();
    entry.provider = counterpartyBox->currentText();
    try {
        PostBillEntry(*expenseRow, entry);
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("保存数据发生错误！")));
        return false;
    }
    // Announcing TBillDetail makes open query windows reload their lists.
    DataChanges::announce(QStringLiteral("TBillDetail"));
    return true;
}

void ExpenseEntryDialog::saveAndClose() {
    if (saveExpense()) {
        // Set only after a successful save, so isSaved is false for a cancelled dialog.
        m_notSaved = false;
        accept();
    }
}

void ExpenseEntryDialog::saveAndStartNext() {
    if (!saveExpense())
        return;
    // Set before reopening, so a failure below still reports the saved record.
    m_notSaved = false;
    // The next record: same category, department, employee and date; a new
    // amount, contract number, counterparty and remark.
    try {
        expenseRow->close();
        expenseRow->setCommandText(BillRowStatement(-1));
        expenseRow->open();
        startNewRecord();
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("读取本地数据发生错误！")));
        // The record is saved but no next one can be started, so the dialog closes as accepted.
        accept();
        return;
    }
    // A null text makes the next save parse the amount box instead of reusing the stored amount.
    m_storedAmountText = QString();
    amountBox->setText(AmountText(0));
    contractNumberBox->clear();
    fillCounterparties();
    remarkBox->clear();
    // With the 0 amount selected, typing replaces it at once.
    amountBox->setFocus();
    amountBox->selectAll();
}

void ExpenseEntryDialog::pickCategory() {
    const ClassChoice choice = SelectCategory(m_categoryCode);
    // A cancelled picker leaves code and box as they were.
    if (!choice.chosen)
        return;
    m_categoryCode = choice.code;
    categoryBox->showChoice(choice.name);
}

void ExpenseEntryDialog::pickEmployee() {
    // The picker returns department and employee together, and both are taken as it returns them.
    const EmployeeChoice choice = PickDepartmentOrEmployee(m_departmentCode, m_employeeCode);
    if (!choice.chosen)
        return;
    m_departmentCode = choice.departmentCode;
    m_employeeCode = choice.employeeCode;
    departmentBox->showChoice(choice.departmentName);
    employeeBox->showChoice(choice.employeeName);
}

bool ShowExpenseEntryDialog(int id) {
    // RunModal gets the loader, which reads the candidates and the row.
    const auto dialog = RunModal<ExpenseEntryDialog>(
        std::make_unique<ExpenseEntryDialog>(), [id](ExpenseEntryDialog& d) { return d.loadExpense(id); });
    // A dialog that did not come back counts as not saved.
    return dialog && dialog->isSaved();
}
