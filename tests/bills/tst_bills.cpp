// Expense entry and expense query: the amount's text, the save rules, typing
// to choose and the entry keys, the query statement and filters, the list with
// its footers, sorting and deletion, and the records of closed periods.

#include "bills/billrules.h"
#include "bills/entrychoices.h"
#include "bills/expenseentrydialog.h"
#include "bills/expensequerywindow.h"
#include "classes/classcodes.h"
#include "classes/classtree.h"
#include "classes/employeepickerdialog.h"
#include "closing/periodclose.h"
#include "common/datachanges.h"
#include "common/helpers.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "masterdata/categorywindow.h"
#include "masterdata/departmentemployeewindow.h"
#include "shell/mainwindow.h"
#include "output/sheetexport.h"
#include "output/workbookreader.h"
#include "support/modalscript.h"
#include "support/testsupport.h"
#include "widgets/datagrid.h"
#include "widgets/datebox.h"
#include "widgets/matchbox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Two departments, one with a sub-department and its employee, two categories.
void Organisation(TestDatabase& db) {
    // Each level's TypeCode extends its parent's by four digits and nLeveal counts the depth from
    // 0, so '00010001' sits under '0001'. The one employee's twelve-digit Code begins with its
    // department's code, and it has ZZStu 1. The last two rows build a two-level category tree.
    db.exec(
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0001','总部','',0);"
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('00010001','销售部','0001',1);"
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0002','分公司','',0);"
        "Insert into TEmployee (Code,UserName,Sex,TypeCode,ZZStu) "
        "Values('000100010001','张三',0,'00010001',1);"
        "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0001','管理费用','',0);"
        "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) "
        "Values('00010001','办公费','0001',1)");
}

// One expense record; returns nothing, the ID is the insertion order.
void Bill(TestDatabase& db, const QString& date, const QString& departCode, const QString& departName,
          const QString& empId, const QString& empName, const QString& custCode, const QString& custName,
          double total, const QString& contract = QStringLiteral(" "),
          const QString& provider = QStringLiteral(" "), const QString& desp = QString()) {
    // Only the contract number and the counterparty have each single quote doubled, so a text such
    // as O'Brien can sit inside the SQL literal. Both default to a single space, which is what the
    // entry dialog stores for an empty box. The ID comes from the table, so the first call gives
    // 1, the second 2, and so on.
    db.exec(
        QStringLiteral(
            "Insert into TBillDetail (OcrDate,DepartCode,DepartName,EmpID,EmpName,CustCode,CustName,"
            "Total,ContractNo,Provider,Desp) Values('%1','%2','%3','%4','%5','%6','%7',%8,'%9','%10','%11')")
            .arg(date, departCode, departName, empId, empName, custCode, custName, QString::number(total),
                 QString(contract).replace(u'\'', QStringLiteral("''")),
                 QString(provider).replace(u'\'', QStringLiteral("''")), desp));
}

// Used for statements that yield one value, such as Count(*) or a comparison like Total=7, whose
// result the tests compare as text ("1" or "0").
QString Stored(TestDatabase& db, const QString& sql) {
    return db.dm().GetDataBySQL(sql);
}

// Every row of a query, its fields joined by '|' (NULL shows as "NULL") and
// the rows by ';', as the data layer reads them on either engine.
QString StoredRows(const QString& sql) {
    // Reads through the global DM, the same data module the windows and dialogs under test use,
    // not through db.
    TDataSet ds(*DM);
    ds.setCommandText(sql);
    ds.open();
    QStringList rows;
    for (; !ds.eof(); ds.next()) {
        QStringList fields;
        for (int f = 0; f < ds.fieldCount(); ++f)
            fields.append(ds.value(f).isValid() ? ds.asString(f) : QStringLiteral("NULL"));
        rows.append(fields.join(u'|'));
    }
    return rows.join(u';');
}

QString Today(int days = 0, const QString& time = QStringLiteral("12:00:00")) {
    // Gives the same text form as OcrDate ("yyyy-MM-dd HH:mm:ss"), so text comparison orders the
    // values in time. Today(-91, "00:00:00") is the first second of the day 91 days back.
    return QDate::currentDate().addDays(days).toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time;
}

// The department/employee picker step that chooses 销售部 with or without 张三.
std::function<void(QDialog&)> PickSales(bool withEmployee) {
    // Returns a ModalScript step. The twelve-digit code selects the employee node and the
    // eight-digit code selects the department node alone, which the dialogs treat as "no
    // employee".
    return On<EmployeePickerDialog>([withEmployee](EmployeePickerDialog& w) {
        w.tree->setCurrentItem(w.tree->findNode(withEmployee ? "000100010001" : "00010001"));
        w.chooseButton->click();
    });
}

std::function<void(QDialog&)> PickCategory(const QString& code) {
    // Selects the node by its code and then takes it as the picker's choice through
    // chooseOrRenameCategory.
    return On<CategoryWindow>([code](CategoryWindow& w) {
        w.categoryTree->setCurrentItem(w.categoryTree->findNode(code));
        w.chooseOrRenameCategory();
    });
}

// The IDs the list shows, top to bottom.
QStringList ListedIds(const ExpenseQueryWindow& window) {
    QStringList ids;
    // Column 0 holds the ID (序号), so the list comes out in the order the grid shows, after any
    // sorting.
    for (int row = 0; row < window.expenseGrid->model()->rowCount(); ++row)
        ids.append(window.expenseGrid->cellText(row, 0));
    return ids;
}

void ClickTitle(DataGrid* grid, int column) {
    // Clicks the middle of the section through the header's viewport, so the click reaches the
    // header's own sort handling the way a user's click does, not sortByColumn.
    QHeaderView* titles = grid->horizontalHeader();
    const QPoint centre(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                        titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, centre);
}

bool HasFocus(QWidget* widget) {
    QWidget* focus = QApplication::focusWidget();
    // A composite control such as the date picker or a match box may give the focus to an inner
    // child, so a child that has the focus counts as the widget having it.
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

// Categories three levels deep, departments with two employees at work, one
// gone and one whose status was never chosen.
void LargerOrganisation(TestDatabase& db) {
    // 办公费 has two sub-categories, so it is not a leaf, while 差旅费 and 广告费 are. Of the employees,
    // the candidate and typing tests expect the one with ZZStu 0 to be left out and the one with
    // ZZStu -1 to be offered. The last employee sits directly under a top-level department.
    db.exec(
        "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0001','管理费用','',0);"
        "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('00010001','办公费','0001',1);"
        "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) "
        "Values('000100010001','电费','00010001',2);"
        "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) "
        "Values('000100010002','文具费','00010001',2);"
        "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('00010002','差旅费','0001',1);"
        "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0002','销售费用','',0);"
        "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('00020001','广告费','0002',1);"
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0001','总部','',0);"
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('00010001','销售部','0001',1);"
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('00010002','财务部','0001',1);"
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0002','分公司','',0);"
        "Insert into TEmployee (Code,UserName,Sex,TypeCode,ZZStu) "
        "Values('000100010001','张三',0,'00010001',1);"
        "Insert into TEmployee (Code,UserName,Sex,TypeCode,ZZStu) "
        "Values('000100010002','张小四',0,'00010001',0);"
        "Insert into TEmployee (Code,UserName,Sex,TypeCode,ZZStu) "
        "Values('000100020001','王五',0,'00010002',-1);"
        "Insert into TEmployee (Code,UserName,Sex,TypeCode,ZZStu) Values('000200000001','赵六',1,'0002',1)");
}

// Types text into the focused box by key events, a Chinese character as the
// key event an input method's commit sends.
void TypeText(const QString& text) {
    for (QChar c : text) {
        QWidget* focus = QApplication::focusWidget();
        // ASCII characters go through QTest::keyClick as ordinary keys. Any other character is
        // sent as a Key_unknown event that carries only its text, which is the form the boxes
        // receive from a composed input.
        if (c.unicode() < 0x80)
            QTest::keyClick(focus, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The codes of the rows of a box's list of matches.
QStringList ListedMatches(MatchBox* box) {
    QStringList rows;
    // A hidden list gives an empty result, so a test can compare against an empty list to mean "no
    // list shown".
    if (!box->isMatchListShown())
        return rows;
    for (int i = 0; i < box->matchList()->topLevelItemCount(); ++i)
        rows.append(box->matchList()->topLevelItem(i)->text(0));
    return rows;
}

// Two consecutive month periods for the closing tests. The message texts below are what
// ClosedPeriodMessage is expected to return for them, and what the entry dialog and the query
// window are expected to show.
const StatPeriod March{QDate(2026, 3, 1), QDate(2026, 3, 31)};
const StatPeriod April{QDate(2026, 4, 1), QDate(2026, 4, 30)};
const QString MarchClosed =
    QStringLiteral("期间 2026-03-01 至 2026-03-31 已结账，其中的费用不能增加、修改或删除。");
const QString AprilClosed =
    QStringLiteral("期间 2026-04-01 至 2026-04-30 已结账，其中的费用不能增加、修改或删除。");

void Close(const StatPeriod& period) {
    // QCOMPARE returns from this helper only. A failed close marks the running test as failed, but
    // the caller goes on.
    QCOMPARE(ClosePeriod(*DM, period, QStringLiteral("tester"), true).outcome, CloseResult::Outcome::Closed);
}

void Reopen(const StatPeriod& period) {
    // Reopening takes a reason text. The test expects the outcome Reopened, not a refusal.
    QCOMPARE(ReopenPeriod(*DM, period, QStringLiteral("tester"), QStringLiteral("更正")).outcome,
             ReopenResult::Outcome::Reopened);
}

// Every field of every record, to show that nothing was written.
QString AllRecords() {
    // Ordered by ID, so two snapshots taken before and after an action compare equal only when no
    // field of any row changed.
    return StoredRows("Select * from TBillDetail order by ID");
}

} // namespace

// Each private slot is one test case that QTest runs in declaration order. A slot named with _data
// fills the rows that its namesake reads with QFETCH.
class TestBills : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void amountFromText_data();
    void amountFromText();
    void amountText_data();
    void amountText();
    void newRecord();
    void changedRecordKeepsItsStoredValues();
    void pickersChangeOnlyOnAChoice();
    void saveChecks_data();
    void saveChecks();
    void failedPostThenSaveWritesOnce();
    void cancelWritesNothing();
    void enterMovesOn();
    void storedAmountIsShownAndKept_data();
    void storedAmountIsShownAndKept();
    void amountRefusedAtSaving_data();
    void amountRefusedAtSaving();
    void recordDeletedMeanwhileIsNotSaved();
    void keyboardEntryOfADaysReceipts();
    void entryMatches_data();
    void entryMatches();
    void entryCandidatesFromMasterData();
    void typedDates_data();
    void typedDates();
    void typingChooses();
    void typedDateKeepsTheTimeOfDay();
    void sixReceiptsByKeys();
    void counterpartyEntries();
    void filterClauses_data();
    void filterClauses();
    void queryStatement();
    void queryListsThePeriodNewestFirst();
    void periodStartingAfterItsEnd();
    void recordsOfACellSaySo();
    void nameFiltersAndQuotes();
    void typedNameIsSavedAndFoundAsTyped();
    void queryPickers();
    void listsFollowTheData();
    void deletion();
    void longListKeepsTheRightRow();
    void failedQueryOpensNoWindow();
    void sortToggleIsSharedByAllQueryWindows();
    void mainWindowCommands();
    void closedDays();
    void entryInClosedPeriods_data();
    void entryInClosedPeriods();
    void entryWithoutTheClosedPeriods();
    void queryMarksClosedRecords();
};

void TestBills::amountFromText_data() {
    // The rows set out the accepted form: optional blanks around the text, an optional minus,
    // digits with at most two decimals, and a magnitude of at most 9999999999.99. Separators,
    // exponents, full-width digits and blanks inside the number are refused.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("amount");
    QTest::newRow("eight digits") << "12345678" << true << 12345678.0;
    QTest::newRow("whole") << "256" << true << 256.0;
    QTest::newRow("one decimal") << "12.5" << true << 12.5;
    QTest::newRow("cents") << "0.07" << true << 0.07;
    QTest::newRow("decimals only") << ".5" << true << 0.5;
    QTest::newRow("point without decimals") << "12." << true << 12.0;
    QTest::newRow("leading zeros") << "007" << true << 7.0;
    QTest::newRow("blanks around") << " 12.30 " << true << 12.3;
    QTest::newRow("reversal") << "-5" << true << -5.0;
    QTest::newRow("reversal of cents") << "-0.01" << true << -0.01;
    QTest::newRow("largest") << "9999999999.99" << true << 9999999999.99;
    QTest::newRow("smallest") << "-9999999999.99" << true << -9999999999.99;
    // One more than the largest whole part is refused. The smallest row below shows that the same
    // limit holds for negative amounts, written with decimals or without.
    QTest::newRow("too large") << "10000000000" << false << 0.0;
    QTest::newRow("too small") << "-10000000000.00" << false << 0.0;
    QTest::newRow("three decimals") << "1.005" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank") << "  " << false << 0.0;
    QTest::newRow("point alone") << "." << false << 0.0;
    QTest::newRow("sign alone") << "-" << false << 0.0;
    QTest::newRow("letters") << "12a" << false << 0.0;
    QTest::newRow("thousands separator") << "1,234.00" << false << 0.0;
    QTest::newRow("decimal comma") << "12,5" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("exponent") << "1e3" << false << 0.0;
    QTest::newRow("blank inside") << "12 5" << false << 0.0;
    QTest::newRow("full-width digits") << "１２" << false << 0.0;
}

void TestBills::amountFromText() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, amount);
    // An empty optional means "refused". The amount column is only read for valid rows.
    const std::optional<double> read = AmountFromText(text);
    QCOMPARE(read.has_value(), valid);
    if (valid)
        QCOMPARE(*read, amount);
}

void TestBills::amountText_data() {
    // Amounts are written with two decimals and no thousands separator, so 1234.5 becomes
    // "1234.50" and -5 becomes "-5.00".
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 256.0 << "256.00";
    QTest::newRow("one decimal") << 1234.5 << "1234.50";
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("eight digits") << 12345678.0 << "12345678.00";
    QTest::newRow("reversal") << -5.0 << "-5.00";
    QTest::newRow("largest") << 9999999999.99 << "9999999999.99";
    // A stored amount with more decimals is written out whole, not rounded.
    QTest::newRow("three decimals") << 1.005 << "1.005";
}

void TestBills::amountText() {
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(AmountText(amount), text);
}

void TestBills::newRecord() {
    TestDatabase db;
    Organisation(db);
    QDateTime shown;
    // The steps are listed in the order the dialogs open: the entry dialog first, then the
    // category picker that pickCategory opens, then the employee picker that pickEmployee opens.
    ModalScript<> script{
        On<ExpenseEntryDialog>([&](ExpenseEntryDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("新增费用发生纪录"));
            QVERIFY(d.categoryBox->text().isEmpty() && d.departmentBox->text().isEmpty() &&
                    d.employeeBox->text().isEmpty());
            // A new record starts at "0.00", aligned to the right like a figure column.
            QCOMPARE(d.amountBox->text(), QStringLiteral("0.00"));
            QVERIFY(d.amountBox->alignment() & Qt::AlignRight);
            QCOMPARE(d.datePicker->date(), QDate::currentDate());
            QVERIFY(d.counterpartyBox->currentText().isEmpty());
            d.pickCategory();
            d.pickEmployee();
            QCOMPARE(d.categoryBox->text(), QStringLiteral("办公费"));
            QCOMPARE(d.departmentBox->text(), QStringLiteral("销售部"));
            QCOMPARE(d.employeeBox->text(), QStringLiteral("张三"));
            // Typed over the selected text: every digit counts where it was typed.
            d.amountBox->selectAll();
            // Because "0.00" is selected first, the typed digits replace it instead of being
            // inserted into it.
            QTest::keyClicks(d.amountBox, "12345678");
            d.remarkBox->setPlainText(QStringLiteral("出差\n上海"));
            // Taken just before saving, because the stored OcrDate carries the picker's time of
            // day and the check below compares the full timestamp.
            shown = d.datePicker->dateTime();
            d.saveButton->click();
            // The empty boxes now show the single spaces that were stored.
            QCOMPARE(d.contractNumberBox->text(), QStringLiteral(" "));
            QCOMPARE(d.counterpartyBox->currentText(), QStringLiteral(" "));
        }),
        PickCategory("00010001"),
        PickSales(true),
    };
    // -1 asks for a new record. The return value is true here because the dialog saved; the cancel
    // test shows false when it did not.
    QVERIFY(ShowExpenseEntryDialog(-1));
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail"), QStringLiteral("1"));
    // Joining the fields with '|' in SQL checks them all at once. The line break in the remark is
    // stored as it was typed.
    QCOMPARE(Stored(db,
                    "Select OcrDate||'|'||CustCode||'|'||CustName||'|'||DepartCode||'|'||DepartName||'|'||"
                    "EmpID||'|'||EmpName||'|'||ContractNo||'|'||Provider||'|'||Desp from TBillDetail"),
             shown.toString("yyyy-MM-dd HH:mm:ss") +
                 QStringLiteral("|00010001|办公费|00010001|销售部|000100010001|张三| | |出差\n上海"));
    // A numeric comparison in SQL, so the check does not depend on how the engine writes a real as
    // text.
    QCOMPARE(Stored(db, "Select Total=12345678 from TBillDetail"), QStringLiteral("1"));
}

void TestBills::changedRecordKeepsItsStoredValues() {
    TestDatabase db;
    Organisation(db);
    // Names as they were when the record was entered; the master data has moved on since.
    Bill(db, "2024-03-05 10:11:12", "00010001", "销售一部", "000100010001", "张老三", "00010001", "文具费",
         1234.5, "HT-7", "东方公司", "旧备注");
    ModalScript<ExpenseEntryDialog> script{[&](ExpenseEntryDialog& d) {
        // Loading an existing ID switches the title to the change form.
        QCOMPARE(d.windowTitle(), QStringLiteral("修改费用发生记录"));
        QCOMPARE(d.categoryBox->text(), QStringLiteral("文具费"));
        QCOMPARE(d.departmentBox->text(), QStringLiteral("销售一部"));
        QCOMPARE(d.employeeBox->text(), QStringLiteral("张老三"));
        QCOMPARE(d.amountBox->text(), QStringLiteral("1234.50"));
        QCOMPARE(d.contractNumberBox->text(), QStringLiteral("HT-7"));
        QCOMPARE(d.counterpartyBox->currentText(), QStringLiteral("东方公司"));
        QCOMPARE(d.remarkBox->toPlainText(), QStringLiteral("旧备注"));
        QCOMPARE(d.categoryCode(), QStringLiteral("00010001"));
        QCOMPARE(d.departmentCode(), QStringLiteral("00010001"));
        QCOMPARE(d.employeeCode(), QStringLiteral("000100010001"));
        QCOMPARE(d.datePicker->date(), QDate(2024, 3, 5));
        d.saveButton->click();
    }};
    // Saved unchanged, the record stays as it was, its time of day included.
    QVERIFY(ShowExpenseEntryDialog(1));
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail"), QStringLiteral("1"));
    const QString fields =
        "Select ID||'|'||OcrDate||'|'||CustCode||'|'||CustName||'|'||DepartCode||'|'||DepartName||'|'||"
        "EmpID||'|'||EmpName||'|'||Total||'|'||ContractNo||'|'||Provider||'|'||Desp from TBillDetail";
    // Total reads back as 1234.5: the record was rewritten from the "1234.50" shown, and the value
    // is the same.
    QCOMPARE(
        Stored(db, fields),
        QStringLiteral("1|2024-03-05 10:11:12|00010001|文具费|00010001|销售一部|000100010001|张老三|1234.5|"
                       "HT-7|东方公司|旧备注"));
    // Another day chosen: the record moves to it and keeps its time of day.
    ModalScript<ExpenseEntryDialog> moved{[&](ExpenseEntryDialog& d) {
        // setDate changes only the day, and the saved OcrDate keeps the record's time of day, as
        // the check below shows.
        d.datePicker->setDate(QDate(2024, 3, 7));
        d.saveButton->click();
    }};
    QVERIFY(ShowExpenseEntryDialog(1));
    QCOMPARE(Stored(db, "Select OcrDate from TBillDetail"), QStringLiteral("2024-03-07 10:11:12"));

    // An ID without a row is a new record.
    db.exec("Update TBillDetail Set Provider=' '");
    ModalScript<> again{
        On<ExpenseEntryDialog>([](ExpenseEntryDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("新增费用发生纪录"));
            QCOMPARE(d.counterpartyBox->count(), 0); // the single space is no counterparty to offer
            d.pickCategory();
            d.pickEmployee();
            d.saveButton->click();
        }),
        PickCategory("0001"),
        PickSales(false),
    };
    // ID 77 has no row, so the dialog opens as a new record, and the database gives it ID 2.
    QVERIFY(ShowExpenseEntryDialog(77));
    // "2|||0" shows that a department chosen without an employee stores empty strings, not NULL,
    // and that the untouched "0.00" is stored as 0.
    QCOMPARE(StoredRows("Select ID,EmpID,EmpName,Total from TBillDetail where ID<>1"),
             QStringLiteral("2|||0"));
}

void TestBills::pickersChangeOnlyOnAChoice() {
    TestDatabase db;
    Organisation(db);
    ExpenseEntryDialog d;
    // Loads a new record without showing the dialog, so the pickers are driven by direct calls and
    // double-clicks.
    QVERIFY(d.loadExpense(-1));
    {
        // Chooses a category and the employee, with the department that comes with it, before the
        // closed-picker checks.
        ModalScript<> script{PickCategory("00010001"), PickSales(true)};
        d.pickCategory();
        d.pickEmployee();
    }
    {
        // Closed without a choice: everything stays, also after double-clicks.
        ModalScript<> script{
            On<CategoryWindow>([](CategoryWindow& w) { w.closeButton->click(); }),
            On<EmployeePickerDialog>([](EmployeePickerDialog& w) { w.closeButton->click(); }),
            On<EmployeePickerDialog>([](EmployeePickerDialog& w) { w.closeButton->click(); }),
            On<CategoryWindow>([](CategoryWindow& w) { w.closeButton->click(); }),
        };
        QTest::mouseDClick(d.contractNumberBox, Qt::LeftButton);
        QTest::mouseDClick(d.departmentBox, Qt::LeftButton);
        QTest::mouseDClick(d.employeeBox, Qt::LeftButton);
        QTest::mouseDClick(d.categoryBox, Qt::LeftButton);
    }
    QCOMPARE(d.categoryCode(), QStringLiteral("00010001"));
    QCOMPARE(d.categoryBox->text(), QStringLiteral("办公费"));
    QCOMPARE(d.employeeCode(), QStringLiteral("000100010001"));
    QCOMPARE(d.employeeBox->text(), QStringLiteral("张三"));
    {
        // A department alone clears the employee.
        ModalScript<> script{PickSales(false)};
        // A department node alone: the department is kept, and the employee chosen earlier is
        // dropped.
        QTest::mouseDClick(d.employeeBox, Qt::LeftButton);
    }
    QCOMPARE(d.departmentCode(), QStringLiteral("00010001"));
    QVERIFY(d.employeeCode().isEmpty() && d.employeeBox->text().isEmpty());
}

void TestBills::saveChecks_data() {
    QTest::addColumn<bool>("category");
    QTest::addColumn<bool>("department");
    QTest::addColumn<QString>("message");
    // With neither choice made, the category message is the one shown, so the category is checked
    // before the department.
    QTest::newRow("nothing chosen") << false << false << "请选择费用类型！";
    QTest::newRow("no category") << false << true << "请选择费用类型！";
    QTest::newRow("no department") << true << false << "请选择发生部门！";
}

void TestBills::saveChecks() {
    QFETCH(bool, category);
    QFETCH(bool, department);
    QFETCH(QString, message);
    TestDatabase db;
    Organisation(db);
    ExpenseEntryDialog d;
    QVERIFY(d.loadExpense(-1));
    if (category) {
        ModalScript<> script{PickCategory("0001")};
        d.pickCategory();
    }
    if (department) {
        ModalScript<> script{PickSales(false)};
        d.pickEmployee();
    }
    PromptScript prompts;
    // PromptScript intercepts message boxes. verifyDone then checks that exactly the expected
    // prompts appeared.
    prompts.expectMessage(message);
    d.saveButton->click();
    prompts.verifyDone();
    QVERIFY(!d.isSaved());
    QCOMPARE(d.result(), int(QDialog::Rejected));   // still open
    QVERIFY(d.contractNumberBox->text().isEmpty()); // nothing was changed for the save
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail"), QStringLiteral("0"));
}

void TestBills::failedPostThenSaveWritesOnce() {
    TestDatabase db;
    Organisation(db);
    // Makes every insert into TBillDetail fail until allow is called, which simulates a database
    // error on the first save.
    db.refuse("Insert", "TBillDetail");
    ModalScript<> script{
        On<ExpenseEntryDialog>([&](ExpenseEntryDialog& d) {
            d.pickCategory();
            d.pickEmployee();
            d.amountBox->setText(QStringLiteral("5"));
            {
                PromptScript prompts;
                prompts.expectMessage("保存数据发生错误！");
                // The inner scope limits the expected message to this first, failing save.
                d.saveButton->click();
            }
            QVERIFY(!d.isSaved());
            QCOMPARE(d.categoryBox->text(), QStringLiteral("办公费")); // everything entered is still there
            db.allow("Insert", "TBillDetail");
            d.saveButton->click();
            QVERIFY(d.isSaved());
        }),
        PickCategory("00010001"),
        PickSales(true),
    };
    QVERIFY(ShowExpenseEntryDialog(-1));
    // One row totalling 5 shows that the refused insert left nothing behind and that the second
    // save did not write twice.
    QCOMPARE(StoredRows("Select Count(*),Sum(Total) from TBillDetail"), QStringLiteral("1|5"));
}

void TestBills::cancelWritesNothing() {
    TestDatabase db;
    Organisation(db);
    Bill(db, "2024-03-05 08:00:00", "0002", "分公司", "", "", "0001", "管理费用", 10);
    ModalScript<> script{
        On<ExpenseEntryDialog>([](ExpenseEntryDialog& d) {
            d.amountBox->setText(QStringLiteral("99"));
            d.cancelButton->click();
        }),
        On<ExpenseEntryDialog>([](ExpenseEntryDialog& d) {
            d.amountBox->setText(QStringLiteral("99"));
            QTest::keyClick(&d, Qt::Key_Escape);
        }),
    };
    // Both calls return false, and the existing record keeps its total of 10.
    QVERIFY(!ShowExpenseEntryDialog(1));
    QVERIFY(!ShowExpenseEntryDialog(-1));
    QCOMPARE(StoredRows("Select Count(*),Sum(Total) from TBillDetail"), QStringLiteral("1|10"));
}

void TestBills::enterMovesOn() {
    TestDatabase db;
    ExpenseEntryDialog d;
    QVERIFY(d.loadExpense(-1));
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    // A shown new-record dialog starts on the category box.
    QVERIFY(HasFocus(d.categoryBox));
    for (QWidget* next :
         std::initializer_list<QWidget*>{d.contractNumberBox, d.counterpartyBox, d.departmentBox,
                                         d.employeeBox, d.amountBox, d.datePicker, d.remarkBox}) {
        // Each Return is sent to whichever widget has the focus, and the loop checks that it moved
        // to the next box in the list. The object name identifies the box on failure.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY2(HasFocus(next), qPrintable(next->objectName()));
    }
    // In the remark Shift+Enter is a line break and Enter moves on.
    QTest::keyClicks(d.remarkBox, "a");
    QTest::keyClick(d.remarkBox, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(d.remarkBox, "b");
    QCOMPARE(d.remarkBox->toPlainText(), QStringLiteral("a\nb"));
    // Without Shift, Return leaves the remark box for the save button instead of adding a second
    // line.
    QTest::keyClick(d.remarkBox, Qt::Key_Return);
    QVERIFY(HasFocus(d.saveButton));
    QVERIFY(d.isVisible()); // Enter never saved
}

void TestBills::storedAmountIsShownAndKept_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    // Stored text on the left, text shown in the amount box on the right. Whole amounts get two
    // decimals.
    QTest::newRow("whole") << "256"
                           << "256.00";
    QTest::newRow("reversal") << "-5"
                              << "-5.00";
    QTest::newRow("eight integer digits") << "12345678"
                                          << "12345678.00";
    // Amounts the box does not take are shown whole and kept while the text stays.
    QTest::newRow("three decimals") << "1.005"
                                    << "1.005";
    QTest::newRow("beyond the box") << "123456789012"
                                    << "123456789012.00";
}

void TestBills::storedAmountIsShownAndKept() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    TestDatabase db;
    Organisation(db);
    // The amount goes into the SQL as raw number text, so values that the box itself would refuse,
    // such as twelve integer digits, can be stored.
    db.exec("Insert into TBillDetail (OcrDate,DepartCode,DepartName,CustCode,CustName,Total) "
            "Values('2024-03-05 08:00:00','0002','分公司','0001','管理费用'," +
            stored + ")");
    // Read in the engine's own text form, so the final comparison is exact and not rounded.
    const QString before = Stored(db, "Select Total from TBillDetail");
    ModalScript<ExpenseEntryDialog> script{[&](ExpenseEntryDialog& d) {
        QCOMPARE(d.amountBox->text(), shown);
        d.saveButton->click();
        // Saving is accepted even though the shown "1.005" is not an amount AmountFromText takes,
        // because the text was not changed.
        QVERIFY(d.isSaved());
    }};
    QVERIFY(ShowExpenseEntryDialog(1));
    QCOMPARE(Stored(db, "Select Total from TBillDetail"), before);
}

void TestBills::amountRefusedAtSaving_data() {
    QTest::addColumn<QString>("typed");
    // Each row is refused for a different reason: too many decimals, beyond the largest amount, a
    // non-digit character, and nothing typed at all.
    QTest::newRow("three decimals") << "2.345";
    QTest::newRow("too large") << "10000000000";
    QTest::newRow("letters") << "12元";
    QTest::newRow("empty") << "";
}

void TestBills::amountRefusedAtSaving() {
    QFETCH(QString, typed);
    TestDatabase db;
    Organisation(db);
    // Stored with three decimals, so the check below shows the refused save left 1.005 as it was.
    Bill(db, "2024-03-05 08:00:00", "0002", "分公司", "", "", "0001", "管理费用", 1.005);
    ExpenseEntryDialog d;
    QVERIFY(d.loadExpense(1));
    d.amountBox->setText(typed);
    PromptScript prompts;
    // The same message for every refused amount, whatever the reason.
    prompts.expectMessage(InvalidAmountMessage);
    d.saveButton->click();
    prompts.verifyDone();
    QVERIFY(!d.isSaved());
    QCOMPARE(d.result(), int(QDialog::Rejected)); // still open, the text as typed
    QCOMPARE(d.amountBox->text(), typed);
    QCOMPARE(Stored(db, "Select Total=1.005 from TBillDetail"), QStringLiteral("1"));
    // Corrected, it is saved.
    d.amountBox->setText("-7");
    d.saveButton->click();
    QVERIFY(d.isSaved());
    QCOMPARE(Stored(db, "Select Total=-7 from TBillDetail"), QStringLiteral("1"));
}

void TestBills::recordDeletedMeanwhileIsNotSaved() {
    TestDatabase db;
    Organisation(db);
    Bill(db, "2024-03-05 08:00:00", "0002", "分公司", "", "", "0001", "管理费用", 10);
    ExpenseEntryDialog d;
    QVERIFY(d.loadExpense(1));
    // The row disappears after loading, so the save finds no record to update.
    db.exec("Delete from TBillDetail"); // another program, meanwhile
    PromptScript prompts;
    // The expected text comes from the record-changed error for a missing row, not from a literal.
    prompts.expectMessage(ERecordChanged(true).message());
    d.saveButton->click();
    QVERIFY(!d.isSaved());
    QCOMPARE(d.result(), int(QDialog::Rejected)); // still open
    // A count of 0 shows that the save did not insert the record again.
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail"), QStringLiteral("0"));
}

void TestBills::keyboardEntryOfADaysReceipts() {
    TestDatabase db;
    Organisation(db);
    // Moves on with Tab until the focus leaves the focused control (the date
    // picker takes a Tab for each of its sections first).
    auto tab = [](QWidget* expected) {
        QWidget* from = QApplication::focusWidget();
        // At most four Tabs, sent one at a time until the focus leaves the starting control. The
        // failure message names the control that should have received the focus.
        for (int i = 0; i < 4 && HasFocus(from); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(HasFocus(expected), qPrintable(expected->objectName()));
    };
    ModalScript<> script{
        On<ExpenseEntryDialog>([&](ExpenseEntryDialog& d) {
            d.show();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            QVERIFY(HasFocus(d.categoryBox));
            // F4 opens the category picker, which the CategoryWindow step below handles with the
            // keyboard.
            QTest::keyClick(d.categoryBox, Qt::Key_F4);
            QCOMPARE(d.categoryBox->text(), QStringLiteral("办公费"));
            // Once the picker closes, the dialog must become active again with the focus still on
            // the category box before Tab can move on.
            QVERIFY(QTest::qWaitForWindowActive(&d));
            QVERIFY(HasFocus(d.categoryBox));
            tab(d.contractNumberBox);
            QTest::keyClicks(d.contractNumberBox, "HT-1");
            tab(d.counterpartyBox);
            // The counterparty control is a combo box whose inner line edit takes the typing, so
            // the keys go to the focused widget.
            QTest::keyClicks(QApplication::focusWidget(), "Acme");
            tab(d.departmentBox);
            // Alt+Down on the department box opens the picker handled by PickSales(false). A
            // department alone leaves the employee empty.
            QTest::keyClick(d.departmentBox, Qt::Key_Down, Qt::AltModifier);
            QCOMPARE(d.departmentBox->text(), QStringLiteral("销售部"));
            QVERIFY(d.employeeBox->text().isEmpty());
            tab(d.employeeBox);
            // Space on the employee box opens the picker handled by PickSales(true), which also
            // fills in the department.
            QTest::keyClick(d.employeeBox, Qt::Key_Space);
            QCOMPARE(d.employeeBox->text(), QStringLiteral("张三"));
            tab(d.amountBox);
            QTest::keyClicks(d.amountBox, "12");
            tab(d.datePicker);
            tab(d.remarkBox);
            QTest::keyClicks(d.remarkBox, "taxi");
            tab(d.saveButton);
            tab(d.saveAndNewButton);
            // 保存并新增: saved, and the next record starts with the same choices.
            QTest::keyClick(d.saveAndNewButton, Qt::Key_Space);
            QVERIFY(d.isSaved());
            QCOMPARE(d.result(), int(QDialog::Rejected)); // still open
            QCOMPARE(d.windowTitle(), QStringLiteral("新增费用发生纪录"));
            QCOMPARE(d.categoryBox->text(), QStringLiteral("办公费"));
            QCOMPARE(d.employeeBox->text(), QStringLiteral("张三"));
            QCOMPARE(d.amountBox->text(), QStringLiteral("0.00"));
            QVERIFY(d.contractNumberBox->text().isEmpty() && d.counterpartyBox->currentText().isEmpty() &&
                    d.remarkBox->toPlainText().isEmpty());
            // The counterparty just saved is now offered first in the combo box's list.
            QCOMPARE(d.counterpartyBox->findText(QStringLiteral("Acme")), 0);
            QVERIFY(HasFocus(d.amountBox));
            QTest::keyClicks(d.amountBox, "5");
            tab(d.datePicker);
            tab(d.remarkBox);
            tab(d.saveButton);
            tab(d.saveAndNewButton);
            tab(d.cancelButton);
            // Two Backtabs from the cancel button pass over Save and New and reach the save
            // button.
            QTest::keyClick(d.cancelButton, Qt::Key_Backtab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QVERIFY(HasFocus(d.saveButton));
            QTest::keyClick(d.saveButton, Qt::Key_Space);
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }),
        On<CategoryWindow>([](CategoryWindow& w) {
            // The picker by keyboard: it opens on the first category; Right opens
            // it, down to the category, Enter.
            w.show();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            QVERIFY(w.categoryTree->hasFocus());
            QCOMPARE(ClassTree::recordOf(w.categoryTree->selectedNode()).code, QStringLiteral("0001"));
            QTest::keyClick(w.categoryTree, Qt::Key_Right);
            QTest::keyClick(w.categoryTree, Qt::Key_Down);
            QCOMPARE(ClassTree::recordOf(w.categoryTree->selectedNode()).code, QStringLiteral("00010001"));
            QTest::keyClick(w.categoryTree, Qt::Key_Return);
        }),
        PickSales(false),
        PickSales(true),
    };
    QVERIFY(ShowExpenseEntryDialog(-1));
    // The second record keeps the first one's codes. Its empty contract number and counterparty
    // are stored as single spaces and its remark as empty text, and both records fall on the
    // current day.
    QCOMPARE(
        StoredRows("Select CustCode,DepartCode,EmpID,Total,ContractNo,Provider,Desp,substr(OcrDate,1,10) "
                   "from TBillDetail order by ID"),
        QStringLiteral("00010001|00010001|000100010001|12|HT-1|Acme|taxi|%1;"
                       "00010001|00010001|000100010001|5| | ||%1")
            .arg(QDate::currentDate().toString("yyyy-MM-dd")));
}

void TestBills::entryMatches_data() {
    // Each row gives the typed text, the most matches wanted, the candidate codes expected in
    // order, and the code taken as an exact choice (empty when none is).
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("exactCode");
    // A complete code that begins no other code is both the only match and the exact choice.
    QTest::newRow("a code no other begins with") << "00010002" << 10 << QStringList{"00010002"} << "00010002";
    QTest::newRow("a code of a deeper level")
        << "000100010001" << 10 << QStringList{"000100010001"} << "000100010001";
    QTest::newRow("the beginning of codes")
        << "0001" << 10 << QStringList{"000100010001", "000100010002", "00010002"} << "";
    // '0003' is complete but also begins '00030001', so both are listed and nothing is taken
    // outright.
    QTest::newRow("a code that begins others") << "0003" << 10 << QStringList{"0003", "00030001"} << "";
    QTest::newRow("the beginning of a name") << "电" << 10 << QStringList{"000100010001"} << "";
    QTest::newRow("initials, either case") << "df" << 10 << QStringList{"000100010001"} << "";
    QTest::newRow("blanks around") << "  CLF " << 10 << QStringList{"00010002"} << "";
    // 00040001 comes first because its own name begins with the text. The other two match only
    // through their paths.
    QTest::newRow("names first, then paths")
        << "办公" << 10 << QStringList{"00040001", "000100010001", "000100010002"} << "";
    QTest::newRow("names beginning, in code order")
        << "广告" << 10 << QStringList{"00020001", "00030001"} << "";
    // Initials match anywhere inside, so "gz" finds GGZZ.
    QTest::newRow("inside initials") << "gz" << 10 << QStringList{"00030001"} << "";
    // A limit of 2 cuts the three codes that begin with "0" down to the first two in code order.
    QTest::newRow("at most the limit") << "0" << 2 << QStringList{"000100010001", "000100010002"} << "";
    QTest::newRow("nothing typed") << "" << 10 << QStringList{} << "";
    QTest::newRow("no match") << "xyz" << 10 << QStringList{} << "";
}

void TestBills::entryMatches() {
    QFETCH(QString, typed);
    QFETCH(int, limit);
    QFETCH(QStringList, codes);
    QFETCH(QString, exactCode);
    // Each candidate holds a code, a name, a backslash path, initials, and three department fields
    // left empty. The expected matches are positions in this list.
    const QVector<EntryCandidate> candidates{
        {"000100010001", "电费", "管理费用\\办公费\\电费", "DF", {}, {}, {}},
        {"000100010002", "文具费", "管理费用\\办公费\\文具费", "WJF", {}, {}, {}},
        {"00010002", "差旅费", "管理费用\\差旅费", "CLF", {}, {}, {}},
        {"00020001", "广告费", "销售费用\\广告费", "GGF", {}, {}, {}},
        {"0003", "宣传", "宣传", "XC", {}, {}, {}},
        {"00030001", "广告制作", "宣传\\广告制作", "GGZZ", {}, {}, {}},
        {"00040001", "办公设备", "资产\\办公设备", "BGSB", {}, {}, {}},
    };
    const EntryMatches found = MatchEntryCandidates(candidates, typed, limit);
    QStringList matched;
    for (int i : found.matches)
        matched.append(candidates[i].code);
    QCOMPARE(matched, codes);
    // exactCode is an index into the candidates, negative when nothing is taken outright.
    QCOMPARE(found.exactCode < 0 ? QString() : candidates[found.exactCode].code, exactCode);
}

void TestBills::entryCandidatesFromMasterData() {
    TestDatabase db;
    LargerOrganisation(db);
    // Joins the seven fields of each candidate with '|' so a whole list compares as one string
    // list.
    auto describe = [](const QVector<EntryCandidate>& candidates) {
        QStringList rows;
        for (const EntryCandidate& c : candidates)
            rows.append(QStringList{c.code, c.name, c.path, c.initials, c.departmentCode, c.departmentName,
                                    c.departmentPath}
                            .join(u'|'));
        return rows;
    };
    QVector<EntryCandidate> candidates;
    // Categories: only those without sub-categories.
    QVERIFY(ReadCategoryCandidates(*DM, candidates));
    // The parent categories 管理费用, 办公费 and 销售费用 are absent, and the initials come out upper-case,
    // such as DF for 电费.
    QCOMPARE(describe(candidates), (QStringList{"000100010001|电费|管理费用\\办公费\\电费|DF|||",
                                                "000100010002|文具费|管理费用\\办公费\\文具费|WJF|||",
                                                "00010002|差旅费|管理费用\\差旅费|CLF|||",
                                                "00020001|广告费|销售费用\\广告费|GGF|||"}));
    QVERIFY(ReadDepartmentCandidates(*DM, candidates));
    // Departments are offered at every level, top-level ones included, each with its initials.
    QCOMPARE(describe(candidates),
             (QStringList{"0001|总部|总部|ZB|||", "00010001|销售部|总部\\销售部|XSB|||",
                          "00010002|财务部|总部\\财务部|CWB|||", "0002|分公司|分公司|FGS|||"}));
    // Employees: not the one who has left; each with the department choosing fills in.
    QVERIFY(ReadEmployeeCandidates(*DM, candidates));
    // The employee with ZZStu 0 is left out, the one with ZZStu -1 stays, and the department
    // fields come from each employee's TypeCode.
    QCOMPARE(describe(candidates),
             (QStringList{"000100010001|张三|总部\\销售部\\张三|ZS|00010001|销售部|总部\\销售部",
                          "000100020001|王五|总部\\财务部\\王五|WW|00010002|财务部|总部\\财务部",
                          "000200000001|赵六|分公司\\赵六|ZL|0002|分公司|分公司"}));
}

void TestBills::typedDates_data() {
    // The fixed reference day passed below supplies the year for month-and-day input and the month
    // for a day alone.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date"); // null: no date
    QTest::newRow("eight digits") << "20261205" << QDate(2026, 12, 5);
    QTest::newRow("year, month, day") << "2025-1-9" << QDate(2025, 1, 9);
    QTest::newRow("points") << "2025.01.09" << QDate(2025, 1, 9);
    QTest::newRow("month and day") << "12-05" << QDate(2026, 12, 5);
    QTest::newRow("month and day, slash") << "12/5" << QDate(2026, 12, 5);
    // Four digits are read as month and day. Three digits (row below) are refused.
    QTest::newRow("four digits") << "1205" << QDate(2026, 12, 5);
    QTest::newRow("a day of this month") << " 5 " << QDate(2026, 3, 5);
    QTest::newRow("no such day") << "20260230" << QDate();
    QTest::newRow("no such month") << "1301" << QDate();
    QTest::newRow("three digits") << "123" << QDate();
    // A two-digit year is not taken, so this text is refused as a whole instead of being read as
    // year, month and day.
    QTest::newRow("two-digit year") << "26-12-05" << QDate();
    QTest::newRow("empty part") << "12-" << QDate();
    QTest::newRow("letters") << "12-ab" << QDate();
    QTest::newRow("nothing") << "" << QDate();
}

void TestBills::typedDates() {
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    // value_or turns "no date" into a null QDate, so one column covers both outcomes.
    QCOMPARE(DateFromTyped(typed, QDate(2026, 3, 15)).value_or(QDate()), date);
}

void TestBills::typingChooses() {
    TestDatabase db;
    LargerOrganisation(db);
    ExpenseEntryDialog d;
    QVERIFY(d.loadExpense(-1));
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QVERIFY(HasFocus(d.categoryBox));
    // Part of a path: only categories without sub-categories, each with its path.
    TypeText("办公");
    QCOMPARE(ListedMatches(d.categoryBox), (QStringList{"000100010001", "000100010002"}));
    QCOMPARE(d.categoryBox->matchList()->topLevelItem(1)->text(1),
             QStringLiteral("管理费用\\办公费\\文具费"));
    // The first match is already highlighted, so one Down moves to the second, 文具费.
    QTest::keyClick(d.categoryBox, Qt::Key_Down);
    QTest::keyClick(d.categoryBox, Qt::Key_Return);
    QCOMPARE(d.categoryCode(), QStringLiteral("000100010002"));
    QCOMPARE(d.categoryBox->text(), QStringLiteral("文具费"));
    QVERIFY(!d.categoryBox->isMatchListShown());
    QVERIFY(HasFocus(d.contractNumberBox)); // Enter took the match and moved on
    // Esc closes the list and shows the choice again; the dialog stays open.
    d.categoryBox->setFocus();
    d.categoryBox->selectAll();
    // Initials typed over the selected text reopen the list.
    TypeText("df");
    QVERIFY(d.categoryBox->isMatchListShown());
    QTest::keyClick(d.categoryBox, Qt::Key_Escape);
    QVERIFY(d.isVisible() && !d.categoryBox->isMatchListShown());
    QCOMPARE(d.categoryBox->text(), QStringLiteral("文具费"));
    // Text that matches nothing is not kept: the box shows its choice again.
    d.categoryBox->selectAll();
    TypeText("xyz");
    QVERIFY(!d.categoryBox->isMatchListShown());
    // With no match, Tab leaves the box, which shows its last choice again and keeps that code.
    QTest::keyClick(d.categoryBox, Qt::Key_Tab);
    QCOMPARE(d.categoryBox->text(), QStringLiteral("文具费"));
    QCOMPARE(d.categoryCode(), QStringLiteral("000100010002"));

    // The one who has left is not offered; an employee fills in the department.
    d.employeeBox->setFocus();
    // Both sales employees' names begin with this character, but only one is offered because the
    // other is left out of the candidates.
    TypeText("张");
    QCOMPARE(ListedMatches(d.employeeBox), QStringList{"000100010001"});
    // Column 2 of the match list shows the employee's department path.
    QCOMPARE(d.employeeBox->matchList()->topLevelItem(0)->text(2), QStringLiteral("总部\\销售部"));
    QTest::keyClick(d.employeeBox, Qt::Key_Return);
    QCOMPARE(d.employeeCode(), QStringLiteral("000100010001"));
    QCOMPARE(d.departmentCode(), QStringLiteral("00010001"));
    QCOMPARE(d.departmentBox->text(), QStringLiteral("销售部"));
    // Another department does not keep the employee; the same one does.
    d.departmentBox->setFocus();
    d.departmentBox->selectAll();
    // The complete department code is taken at once. Because it is the employee's own department,
    // the employee stays.
    TypeText("00010001");
    QCOMPARE(d.departmentBox->text(), QStringLiteral("销售部"));
    QCOMPARE(d.employeeCode(), QStringLiteral("000100010001"));
    d.departmentBox->selectAll();
    // Initials of the other department. Choosing it clears the employee, who belongs elsewhere.
    TypeText("fgs");
    QCOMPARE(ListedMatches(d.departmentBox), QStringList{"0002"});
    QTest::keyClick(d.departmentBox, Qt::Key_Return);
    QCOMPARE(d.departmentCode(), QStringLiteral("0002"));
    QCOMPARE(d.departmentBox->text(), QStringLiteral("分公司"));
    QVERIFY(d.employeeCode().isEmpty() && d.employeeBox->text().isEmpty());
    // An exact code is taken as it is typed; an emptied box chooses nobody.
    d.employeeBox->setFocus();
    // A complete employee code is taken without a list and brings its own department with it.
    TypeText("000100020001");
    QVERIFY(!d.employeeBox->isMatchListShown());
    QCOMPARE(d.employeeBox->text(), QStringLiteral("王五"));
    QCOMPARE(d.departmentBox->text(), QStringLiteral("财务部"));
    d.employeeBox->selectAll();
    // Emptying the box and leaving it chooses no employee, but the department that came with the
    // last choice stays.
    QTest::keyClick(d.employeeBox, Qt::Key_Backspace);
    QTest::keyClick(d.employeeBox, Qt::Key_Tab);
    QVERIFY(d.employeeCode().isEmpty());
    QCOMPARE(d.departmentCode(), QStringLiteral("00010002"));
}

void TestBills::typedDateKeepsTheTimeOfDay() {
    TestDatabase db;
    Organisation(db);
    Bill(db, "2024-03-05 10:11:12", "00010001", "销售部", "", "", "00010001", "办公费", 5);
    ModalScript<ExpenseEntryDialog> script{[&](ExpenseEntryDialog& d) {
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.datePicker->setFocus();
        d.datePicker->selectAll();
        // Month 13 is no date, so the entry is refused only when saving.
        TypeText("13-01"); // no such date: refused at saving
        {
            PromptScript prompts;
            prompts.expectMessage(InvalidDateMessage);
            QTest::keyClick(d.datePicker, Qt::Key_Return); // moves on to the remark
            QVERIFY(HasFocus(d.remarkBox));
            // Ctrl+Return saves from the remark box. After the message, the focus returns to the
            // date picker, which holds the bad date.
            QTest::keyClick(d.remarkBox, Qt::Key_Return, Qt::ControlModifier); // saves from there too
        }
        QVERIFY(HasFocus(d.datePicker));
        d.datePicker->selectAll();
        // Points as separators are accepted, and leaving the box rewrites the text in the picker's
        // own display form.
        TypeText("2024.3.7");
        QTest::keyClick(d.datePicker, Qt::Key_Tab);
        QCOMPARE(d.datePicker->text(), QStringLiteral("2024-03-07"));
        d.saveButton->click();
    }};
    QVERIFY(ShowExpenseEntryDialog(1));
    // The day changes and the stored time of day of the record is kept.
    QCOMPARE(Stored(db, "Select OcrDate from TBillDetail"), QStringLiteral("2024-03-07 10:11:12"));
}

void TestBills::sixReceiptsByKeys() {
    TestDatabase db;
    LargerOrganisation(db);
    // Counts only navigation keys. The bound of eight per receipt is what this test sets as "quick
    // by keyboard".
    int navigation = 0; // the keys of one receipt beyond the typed text and amount
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
        ++navigation;
    };
    auto receipt = [&](const QString& amount, const std::function<void()>& choose) {
        // After Save and New the focus is on the amount box, so each later receipt starts by
        // typing its amount there.
        navigation = 0;
        TypeText(amount);
        choose();
        key(Qt::Key_Return, Qt::ControlModifier); // 保存并新增
        QVERIFY2(navigation <= 8, qPrintable(QString::number(navigation)));
    };
    const int year = QDate::currentDate().year();
    ModalScript<ExpenseEntryDialog> script{[&](ExpenseEntryDialog& d) {
        QVERIFY(d.saveAndNewButton->text().contains(QStringLiteral("Ctrl+Enter")));
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // The first: a category by its initials, the employee by name, a typed date.
        navigation = 0;
        // The initials are unique among the leaf categories, so Return takes 电费 and moves on.
        TypeText("df");
        key(Qt::Key_Return);
        key(Qt::Key_Return); // contract number
        key(Qt::Key_Return); // counterparty
        // Return leaves the department box empty. Choosing the employee next fills it in.
        key(Qt::Key_Return); // department: the employee fills it in
        TypeText("张三");
        key(Qt::Key_Return);
        TypeText("12.50");
        key(Qt::Key_Return);
        // Four digits give a month and day in the current year. The expected rows show that every
        // later receipt keeps this date.
        TypeText("1205");
        key(Qt::Key_Return, Qt::ControlModifier);
        QVERIFY2(navigation <= 8, qPrintable(QString::number(navigation)));
        QVERIFY(HasFocus(d.amountBox));
        // Two more with the same codes: only the amount.
        receipt("3", [] {});
        receipt("4", [] {});
        // Another category by its code, taken as typed.
        receipt("5", [&] {
            // Five Backtabs lead from the amount back through the employee, department,
            // counterparty and contract number boxes to the category box.
            for (int i = 0; i < 5; ++i)
                key(Qt::Key_Backtab);
            QVERIFY(HasFocus(d.categoryBox));
            // A complete category code, taken without a list.
            TypeText("00010002");
        });
        // Another department by name: the employee of the other department goes.
        receipt("6", [&] {
            key(Qt::Key_Backtab);
            key(Qt::Key_Backtab);
            QVERIFY(HasFocus(d.departmentBox));
            // The department's full name chooses 分公司. The saved row shows the sales employee
            // dropped.
            TypeText("分公司");
        });
        // Another employee, second in the list of codes; the department follows.
        receipt("7", [&] {
            key(Qt::Key_Backtab);
            QVERIFY(HasFocus(d.employeeBox));
            // Codes beginning with "0001" list the two employees still offered, in code order.
            // Down moves the highlight from the first to the second.
            TypeText("0001");
            QCOMPARE(ListedMatches(d.employeeBox), (QStringList{"000100010001", "000100020001"}));
            key(Qt::Key_Down);
        });
        QVERIFY(d.isSaved());
        d.cancelButton->click();
    }};
    QVERIFY(ShowExpenseEntryDialog(-1));
    // The six rows as the receipts above were entered: the category changes at the fourth, the
    // department at the fifth, and the employee with their department at the sixth.
    QCOMPARE(
        StoredRows("Select CustCode,CustName,DepartCode,DepartName,EmpID,EmpName,Total,substr(OcrDate,1,10) "
                   "from TBillDetail order by ID")
            .split(u';'),
        (QStringList{"000100010001|电费|00010001|销售部|000100010001|张三|12.5|%1-12-05",
                     "000100010001|电费|00010001|销售部|000100010001|张三|3|%1-12-05",
                     "000100010001|电费|00010001|销售部|000100010001|张三|4|%1-12-05",
                     "00010002|差旅费|00010001|销售部|000100010001|张三|5|%1-12-05",
                     "00010002|差旅费|0002|分公司|||6|%1-12-05",
                     "00010002|差旅费|00010002|财务部|000100020001|王五|7|%1-12-05"})
            .replaceInStrings(QStringLiteral("%1"), QString::number(year)));
}

void TestBills::counterpartyEntries() {
    // Blank ones left out, the rest in the order the trees give names.
    QCOMPARE(CounterpartyEntries({" ", "", "张记", "Acme", "北方", "  "}),
             (QStringList{"北方", "张记", "Acme"}));
}

void TestBills::filterClauses_data() {
    // The five boxes in order: department, employee, category, contract number and counterparty.
    // Each non-empty box adds one clause and one bound pattern.
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("clauses");
    QTest::addColumn<QStringList>("patterns");
    QTest::newRow("all empty") << QStringList{"", "", "", "", ""} << "" << QStringList{};
    // Names are looked up through the master data, so a department filter matches DepartCode by
    // the department's name in TEmpClass.
    QTest::newRow("department")
        << QStringList{"销售", "", "", "", ""}
        << " and DepartCode in (Select TypeCode from TEmpClass where TypeName Like ? Escape '\\')"
        << QStringList{"%销售%"};
    QTest::newRow("all five in their order")
        << QStringList{"部", "张", "办公", "HT", "东方"}
        << " and DepartCode in (Select TypeCode from TEmpClass where TypeName Like ? Escape '\\')"
           " and EMPID in (Select [Code] from TEmployee where UserName Like ? Escape '\\')"
           " and CustCode in (Select TypeCode from TCustClass where TypeName Like ? Escape '\\')"
           " and ContractNo  Like ? Escape '\\'"
           " and Provider  Like ? Escape '\\'"
        << QStringList{"%部%", "%张%", "%办公%", "%HT%", "%东方%"};
    // Spaces are not trimmed: two spaces become the pattern "%  %".
    QTest::newRow("spaces are text") << QStringList{"", "", "", "  ", ""}
                                     << " and ContractNo  Like ? Escape '\\'" << QStringList{"%  %"};
    QTest::newRow("quotes are bound as typed")
        << QStringList{"", "", "", "", "O'Brien"} << " and Provider  Like ? Escape '\\'"
        << QStringList{"%O'Brien%"};
    QTest::newRow("wildcards and the escape character match themselves")
        << QStringList{"", "", "", "", "50%_\\"} << " and Provider  Like ? Escape '\\'"
        << QStringList{"%50\\%\\_\\\\%"};
}

void TestBills::filterClauses() {
    QFETCH(QStringList, boxes);
    QFETCH(QString, clauses);
    QFETCH(QStringList, patterns);
    // The five boxes are passed in the same fixed order as the test rows.
    const BoundSql made = BillFilterClauses({boxes[0], boxes[1], boxes[2], boxes[3], boxes[4]});
    QCOMPARE(made.text, clauses);
    QCOMPARE(made.values, QVariantList(patterns.begin(), patterns.end()));
}

void TestBills::queryStatement() {
    const BoundSql statement = BillQueryStatement(QDate(2024, 1, 1), QDate(2024, 1, 31),
                                                  BillFilterClauses({"销售", "", "", "", ""}));
    // The end is bound as the day after the period's end and compared with '<', so a record at the
    // last second of the last day is still included.
    QCOMPARE(
        statement.text,
        QStringLiteral("Select * from TBillDetail where 1=1  and OcrDate>=? and OcrDate<? "
                       "and DepartCode in (Select TypeCode from TEmpClass where TypeName Like ? Escape '\\') "
                       "Order by ID Desc"));
    // The period ends on the 31st and is bound as the first day of the next month. The filter's
    // value comes after the two dates.
    QCOMPARE(statement.values, (QVariantList{"2024-01-01", "2024-02-01", "%销售%"}));
}

void TestBills::queryListsThePeriodNewestFirst() {
    TestDatabase db;
    Organisation(db);
    // The first second of the earliest day in the default period, which must be listed. The
    // records before and after it sit one second outside the period on either side.
    Bill(db, Today(-91, "00:00:00"), "0002", "分公司", "", "", "0001", "管理费用", 1.25, "HT-1", "东方公司");
    Bill(db, Today(-92, "23:59:59"), "0002", "分公司", "", "", "0001", "管理费用", 100);
    Bill(db, Today(0, "23:59:59"), "00010001", "销售部", "000100010001", "张三", "00010001", "办公费", 2.5);
    Bill(db, Today(1, "00:00:00"), "0002", "分公司", "", "", "0001", "管理费用", 1000);
    Bill(db, Today(-10), "0001", "总部", "", "", "0001", "管理费用", 0.25, "", "", "备注");
    // No prompts are expected, so any message box during the query fails the test.
    PromptScript prompts; // no message
    QVERIFY(ShowExpenseQueryWindow());
    ExpenseQueryWindow* shown = nullptr;
    // The window is found among the top-level widgets; if there are several, the last one in the
    // list is kept.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* q = qobject_cast<ExpenseQueryWindow*>(w))
            shown = q;
    QVERIFY(shown);
    QCOMPARE(shown->windowTitle(), QStringLiteral("费用单据查询"));
    QVERIFY(shown->selectionLabel->isHidden()); // lists what its filters say
    QCOMPARE(shown->periodStart->date(), QDate::currentDate().addDays(-91));
    QCOMPARE(shown->periodEnd->date(), QDate::currentDate());
    // Of the five, IDs 2 and 4 fall outside the default period of 91 days ending today, and the
    // rest are listed with the highest ID first.
    QCOMPARE(ListedIds(*shown), (QStringList{"5", "3", "1"}));

    DataGrid* grid = shown->expenseGrid;
    QStringList titles, hidden;
    for (const DataGridColumn& c : grid->columns()) {
        titles.append(c.title);
        if (!c.visible)
            hidden.append(c.fieldName);
    }
    QCOMPARE(titles, (QStringList{"序号", "发生日期", "合同编号", "目标单位", "部门代码", "部门名称",
                                  "职员名称", "雇员编号", "费用代码", "费用类别", "金额", "备注"}));
    // The three code columns are loaded but hidden, so only the names show.
    QCOMPARE(hidden, (QStringList{"DepartCode", "EmpID", "CustCode"}));
    QCOMPARE(grid->cellText(2, 1), QDate::currentDate().addDays(-91).toString("yyyy-MM-dd"));
    QCOMPARE(grid->cellText(2, 10), QStringLiteral("1.25"));
    QCOMPARE(grid->cellText(0, 10), QStringLiteral("0.25"));
    QCOMPARE(grid->footerText(0), QStringLiteral("合计"));
    QCOMPARE(grid->footerText(2), QStringLiteral("3条"));
    // The footer totals the listed amounts: 0.25 + 2.5 + 1.25 = 4.00. The count footer says 3.
    QCOMPARE(grid->footerText(10), QStringLiteral("4.00"));
    QVERIFY(shown->sendToSpreadsheetButton->isEnabled() && shown->printButton->isEnabled());

    // Esc closes the window, which frees itself.
    QPointer<ExpenseQueryWindow> guard(shown);
    shown->counterpartyBox->setFocus();
    shown->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shown));
    QTest::keyClick(shown->counterpartyBox, Qt::Key_Escape);
    QTRY_VERIFY(!guard);
}

void TestBills::periodStartingAfterItsEnd() {
    TestDatabase db;
    Bill(db, "2024-01-15 10:00:00", "0002", "分公司", "", "", "0001", "管理费用", 7);
    ExpenseQueryWindow window;
    // A period of one day is accepted and lists the record of that day.
    window.periodStart->setDate(QDate(2024, 1, 15));
    window.periodEnd->setDate(QDate(2024, 1, 15));
    PromptScript prompts;
    window.queryButton->click();
    QCOMPARE(ListedIds(window), (QStringList{"1"}));
    // Refused with a message; the list is not run and stays as it was.
    window.periodStart->setDate(QDate(2024, 1, 20));
    window.periodEnd->setDate(QDate(2024, 1, 10));
    prompts.expectMessage("费用发生期间的开始日期 2024-01-20 晚于结束日期 2024-01-10，请重新选择！");
    window.queryButton->click();
    prompts.verifyDone();
    // The refused query leaves the earlier list in place.
    QCOMPARE(ListedIds(window), (QStringList{"1"}));
    // Nor does a window open on such a period.
    prompts.expectMessage("费用发生期间的开始日期 2024-01-20 晚于结束日期 2024-01-10，请重新选择！");
    // Opening a window on such a period shows the same message and returns null.
    QVERIFY(!ShowExpenseQueryWindow(QDate(2024, 1, 20), QDate(2024, 1, 10), BillCodeFilter{}, QString()));
}

// A window on the records behind a statistics cell says which they are, for
// the period it lists.
void TestBills::recordsOfACellSaySo() {
    TestDatabase db;
    Organisation(db);
    Bill(db, "2024-01-02 10:00:00", "00010001", "销售部", "000100010001", "张三", "00010001", "办公费", 1);
    Bill(db, "2024-01-03 10:00:00", "0002", "分公司", "", "", "00010001", "办公费", 2);
    BillCodeFilter sales;
    // Only the department code is set. Both records have the same category, so only ID 1 matches.
    sales.department = QStringLiteral("00010001");
    ExpenseQueryWindow* window = ShowExpenseQueryWindow(
        QDate(2024, 1, 1), QDate(2024, 1, 31), sales, QStringLiteral("管理费用\\办公费 · 销售部（含下级）"));
    QVERIFY(window);
    QVERIFY(!window->selectionLabel->isHidden());
    // The label joins the description given to the window with the period it lists.
    QCOMPARE(window->selectionLabel->text(),
             QStringLiteral("只列出：管理费用\\办公费 · 销售部（含下级） · 2024-01-01 至 2024-01-31 的记录"));
    QCOMPARE(ListedIds(*window), (QStringList{"1"}));
    window->periodEnd->setDate(QDate(2024, 1, 2));
    window->queryButton->click();
    // A new query updates the period in the label but keeps the description.
    QCOMPARE(window->selectionLabel->text(),
             QStringLiteral("只列出：管理费用\\办公费 · 销售部（含下级） · 2024-01-01 至 2024-01-02 的记录"));
    window->close();
}

void TestBills::nameFiltersAndQuotes() {
    TestDatabase db;
    Organisation(db);
    // Amounts are powers of two, one per record, and the IDs run 1 to 7 in date order.
    Bill(db, "2024-01-02 10:00:00", "00010001", "销售部", "000100010001", "张三", "00010001", "办公费", 1,
         "HT-1", "O'Brien");
    Bill(db, "2024-01-03 10:00:00", "0002", "分公司", "", "", "0001", "管理费用", 2, "HT-2", "东方公司");
    Bill(db, "2024-01-04 10:00:00", "0001", "总部", "", "", "0001", "管理费用", 4, "XY-3", "东方公司");
    // Texts that hold the characters LIKE treats specially, and one that
    // holds the escape character before a wildcard (ID 6).
    Bill(db, "2024-01-05 10:00:00", "0001", "总部", "", "", "0001", "管理费用", 8, "50%", "A_B");
    Bill(db, "2024-01-06 10:00:00", "0001", "总部", "", "", "0001", "管理费用", 16, "C\\D", "x'y");
    Bill(db, "2024-01-07 10:00:00", "0001", "总部", "", "", "0001", "管理费用", 32, "E\\%", " ");
    // A department whose name holds an underscore, so an underscore typed in the department box
    // has something literal to match.
    db.exec("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0003','百分_部','',0)");
    Bill(db, "2024-01-08 10:00:00", "0003", "百分_部", "", "", "0001", "管理费用", 64, "HT-9");
    ExpenseQueryWindow window;
    window.periodStart->setDate(QDate(2024, 1, 1));
    window.periodEnd->setDate(QDate(2024, 1, 31));
    PromptScript prompts; // no message, also not for the quote
    struct Case {
        QLineEdit* box;
        QString text;
        QStringList ids;
    };
    // Each box alone, applied with Enter; names match as parts through the master data.
    // %, _ and the escape character match only themselves.
    for (const Case& c :
         {Case{window.departmentBox, "销售部", {"1"}}, Case{window.employeeBox, "三", {"1"}},
          Case{window.categoryBox, "管理", {"7", "6", "5", "4", "3", "2"}},
          Case{window.contractNumberBox, "HT", {"7", "2", "1"}}, Case{window.counterpartyBox, "O'B", {"1"}},
          Case{window.counterpartyBox, "'", {"5", "1"}}, Case{window.contractNumberBox, "%", {"6", "4"}},
          Case{window.contractNumberBox, "0%", {"4"}}, Case{window.counterpartyBox, "_", {"4"}},
          Case{window.contractNumberBox, "\\", {"6", "5"}}, Case{window.contractNumberBox, "\\%", {"6"}},
          Case{window.contractNumberBox, "\\D", {"5"}}, Case{window.departmentBox, "_", {"7"}},
          Case{window.departmentBox, "%", {}}}) {
        // Every line edit is emptied, so each case filters by its one box alone.
        for (QLineEdit* box : window.findChildren<QLineEdit*>())
            box->clear();
        c.box->setText(c.text);
        // Return in a filter box runs the query.
        QTest::keyClick(c.box, Qt::Key_Return);
        QCOMPARE(ListedIds(window), c.ids);
    }
    // Boxes together narrow the list.
    window.counterpartyBox->setText("东方");
    window.departmentBox->setText("总部");
    window.runFilteredQuery();
    QCOMPARE(ListedIds(window), (QStringList{"3"}));
}

void TestBills::typedNameIsSavedAndFoundAsTyped() {
    TestDatabase db;
    const QString typed = QStringLiteral("a'b%_\\");
    // Saved through the category rules: added, then renamed to hold the typed text.
    ClassRecord saved;
    saved.name = QStringLiteral("新类别");
    // The new category gets the first code, 0001. The rename then gives it a name that wraps the
    // typed text in an x and a y.
    QCOMPARE(InsertClassNode(db.dm(), ClassTable::Categories, saved), NextCodeResult::Ok);
    RenameClassNode(db.dm(), ClassTable::Categories, saved.code, saved.name, u'x' + typed + u'y');
    // Names that a wildcard read as such, a lost escape character or a
    // doubled quote would find as well.
    QStringList names{u'x' + typed + u'y'};
    // Each of these names differs from the typed text in one way that a wildcard, a lost escape
    // character or a doubled quote would hide. All of them must stay unmatched.
    for (const QString name : {"a'bX_\\", "a'b%X\\", "a'b%_", "a''b%_\\", "a'b%_X"}) {
        ClassRecord other;
        other.name = name;
        QCOMPARE(InsertClassNode(db.dm(), ClassTable::Categories, other), NextCodeResult::Ok);
        names.append(name);
    }
    // Ordered by code, the names come back in the order they were added, so the i-th name belongs
    // to code i+1.
    QCOMPARE(StoredRows("Select TypeName from TCustClass Order by TypeCode"), names.join(u';'));
    // Bill i+1 gets the category coded PadZero(i+1, 4), which is the i-th name, so only bill 1
    // carries the renamed category.
    for (int i = 0; i < names.size(); ++i)
        Bill(db, "2024-01-02 10:00:00", "0001", "总部", "", "", PadZero(QString::number(i + 1), 4), "类别",
             1);

    ExpenseQueryWindow window;
    window.periodStart->setDate(QDate(2024, 1, 1));
    window.periodEnd->setDate(QDate(2024, 1, 31));
    PromptScript prompts; // no message
    window.categoryBox->setText(typed);
    window.runFilteredQuery();
    // The typed text matches as a part of the longer name, and none of the five near names
    // matches.
    QCOMPARE(ListedIds(window), QStringList{"1"});
    window.categoryBox->setText(u'x' + typed + u'y');
    window.runFilteredQuery();
    QCOMPARE(ListedIds(window), QStringList{"1"});
    // Six categories: renaming changed the first one instead of adding a seventh.
    QCOMPARE(Stored(db, "Select Count(*) from TCustClass"), QStringLiteral("6"));
}

void TestBills::queryPickers() {
    TestDatabase db;
    Organisation(db);
    Bill(db, Today(), "00010001", "销售部", "000100010001", "张三", "00010001", "办公费", 1);
    Bill(db, Today(), "0002", "分公司", "", "", "0001", "管理费用", 2);
    ExpenseQueryWindow window;
    // An empty filter lists both records of today.
    QVERIFY(window.runQuery({}));
    ModalScript<> script{
        On<DepartmentEmployeeWindow>([](DepartmentEmployeeWindow& w) {
            // The department node is current when the choice is made. The checks below expect both
            // the department and the sales employee to be filled in, with the list narrowed to ID
            // 1.
            w.departmentTree->setCurrentItem(w.departmentTree->findNode("00010001"));
            w.chooseOrEditEmployee();
        }),
        On<DepartmentEmployeeWindow>([](DepartmentEmployeeWindow& w) { w.closeButton->click(); }),
        PickCategory("0001"),
        On<ClassPickerDialog>([](ClassPickerDialog& w) {
            w.departmentTree->setCurrentItem(w.departmentTree->findNode("0002"));
            w.chooseButton->click();
        }),
    };
    window.pickEmployee();
    QCOMPARE(window.departmentBox->text(), QStringLiteral("销售部"));
    QCOMPARE(window.employeeBox->text(), QStringLiteral("张三"));
    QCOMPARE(ListedIds(window), (QStringList{"1"}));
    window.employeeBox->setText("李");
    // The second step closes the picker, so the typed text stays and no query runs.
    QTest::mouseDClick(window.employeeBox, Qt::LeftButton); // closed without a choice: no query
    QCOMPARE(window.employeeBox->text(), QStringLiteral("李"));
    QCOMPARE(ListedIds(window), (QStringList{"1"}));
    window.departmentBox->clear();
    window.employeeBox->clear();
    QTest::mouseDClick(window.categoryBox, Qt::LeftButton);
    // The category picker fills the box with the name, and the query matches only records whose
    // category name contains it, so ID 1 (办公费) drops out.
    QCOMPARE(window.categoryBox->text(), QStringLiteral("管理费用"));
    QCOMPARE(ListedIds(window), (QStringList{"2"}));
    window.categoryBox->clear();
    // The department button opens a different picker, ClassPickerDialog, whose choice also reruns
    // the query.
    window.departmentPickerButton->click();
    QCOMPARE(window.departmentBox->text(), QStringLiteral("分公司"));
    QCOMPARE(ListedIds(window), (QStringList{"2"}));
}

// The department/employee picker step that chooses 分公司 alone.
std::function<void(QDialog&)> PickBranch() {
    // The employee picker step that chooses the department node 0002, with no employee.
    return On<EmployeePickerDialog>([](EmployeePickerDialog& w) {
        w.tree->setCurrentItem(w.tree->findNode("0002"));
        w.chooseButton->click();
    });
}

void TestBills::listsFollowTheData() {
    TestDatabase db;
    Organisation(db);
    Bill(db, Today(-1), "00010001", "销售部", "000100010001", "张三", "00010001", "办公费", 1);
    Bill(db, Today(-2), "0002", "分公司", "", "", "0001", "管理费用", 2);
    Bill(db, Today(-3), "0002", "分公司", "", "", "0001", "管理费用", 3);
    ExpenseQueryWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.departmentBox->setText("分公司");
    window.runFilteredQuery();
    QCOMPARE(ListedIds(window), (QStringList{"3", "2"}));
    // RecNo counts from 0, so 1 is the second row.
    window.expenses->setRecNo(1); // ID 2
    {
        // Cancelled: nothing changes.
        ModalScript<ExpenseEntryDialog> script{[](ExpenseEntryDialog& d) { d.cancelButton->click(); }};
        window.addButton->click();
    }
    QCOMPARE(ListedIds(window), (QStringList{"3", "2"}));
    {
        // 新增 in the window: the list keeps its filter and its current record.
        ModalScript<> script{
            On<ExpenseEntryDialog>([](ExpenseEntryDialog& d) {
                d.pickCategory();
                d.pickEmployee();
                d.amountBox->setText("4");
                d.saveButton->click();
            }),
            PickCategory("0001"),
            PickBranch(),
        };
        window.addButton->click();
    }
    // New record 4 is a 分公司 record and passes the filter, so it is listed first, while the current
    // record stays ID 2.
    QCOMPARE(ListedIds(window), (QStringList{"4", "3", "2"}));
    QCOMPARE(window.expenses->asInteger("ID"), 2);
    {
        // 修改 by a double-click on the row: the same.
        ModalScript<ExpenseEntryDialog> script{[](ExpenseEntryDialog& d) {
            QCOMPARE(d.departmentBox->text(), QStringLiteral("分公司"));
            d.remarkBox->setPlainText("改过");
            d.saveButton->click();
        }};
        // After the insert, row 1 holds ID 3. The single click makes it current before the
        // double-click opens it.
        const QPoint row = window.expenseGrid->visualRect(window.expenseGrid->model()->index(1, 1)).center();
        QTest::mouseClick(window.expenseGrid->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(window.expenseGrid->viewport(), Qt::LeftButton, {}, row);
    }
    QCOMPARE(ListedIds(window), (QStringList{"4", "3", "2"}));
    QCOMPARE(window.departmentBox->text(), QStringLiteral("分公司"));
    // Column 11 is the remark, so the change is visible in the reloaded list.
    QCOMPARE(window.expenseGrid->cellText(1, 11), QStringLiteral("改过"));
    QCOMPARE(window.expenses->asInteger("ID"), 3);

    // Saved from 费用录入 opened elsewhere: listed when the filter takes it, and
    // in the order the user sorted the list by.
    window.expenseGrid->sortByColumn(10, true); // 金额, ascending
    QCOMPARE(ListedIds(window), (QStringList{"2", "3", "4"}));
    window.expenses->setRecNo(1); // ID 3
    {
        ModalScript<> script{
            On<ExpenseEntryDialog>([](ExpenseEntryDialog& d) {
                d.pickCategory();
                d.pickEmployee();
                d.amountBox->setText("2.5");
                d.saveAndNewButton->click();
                // The second record switches to the sales department. It does not pass the 分公司
                // filter and is not listed here.
                d.pickEmployee();
                d.amountBox->setText("9");
                d.saveButton->click();
            }),
            PickCategory("0001"),
            PickBranch(),
            PickSales(false),
        };
        QVERIFY(ShowExpenseEntryDialog(-1));
    }
    // ID 5 with 2.5 falls between the amounts 2 and 3, and the sales record, ID 6, is absent. The
    // current record is still ID 3.
    QCOMPARE(ListedIds(window), (QStringList{"2", "5", "3", "4"}));
    QCOMPARE(window.expenses->asInteger("ID"), 3);

    // Deleted in another window.
    ExpenseQueryWindow other;
    QVERIFY(other.runQuery({}));
    // The other window has no filter, so it lists the sales record ID 6 first, as the highest ID.
    QCOMPARE(ListedIds(other).first(), QStringLiteral("6"));
    other.expenses->setRecNo(ListedIds(other).indexOf("3"));
    PromptScript prompts;
    prompts.expectQuestion(QString(), true);
    other.deleteButton->click();
    prompts.verifyDone();
    // The deletion made in the other window removes ID 3 from this one too.
    QCOMPARE(ListedIds(window), (QStringList{"2", "5", "4"}));
    QCOMPARE(ListedIds(other), (QStringList{"6", "5", "4", "2", "1"}));

    // The names in the master data change what a name filter matches.
    DepartmentEmployeeWindow departments;
    QVERIFY(departments.loadDepartments());
    departments.departmentTree->setCurrentItem(departments.departmentTree->findNode("0002"));
    // The department picked for the rename holds the filter's 分公司 records, and the rename answers
    // with a new name.
    prompts.expectInput("输入新的部门分类名称", "分部");
    departments.renameDepartment();
    prompts.verifyDone();
    // The filter still says 分公司, which no department name contains anymore, so the list empties.
    // The unfiltered window keeps its five rows.
    QVERIFY(ListedIds(window).isEmpty());
    QCOMPARE(ListedIds(other).size(), 5);
}

// A list of more pages than one: 修改 and 删除 far down it act on the row
// shown, the list comes back on the right record, and 发送Excel writes every
// record, read by pages.
void TestBills::longListKeepsTheRightRow() {
    TestDatabase db;
    Organisation(db);
    // Fifty records more than two pages, so the list is read page by page.
    const int records = 2 * TPagedQuery::PageSize + 50;
    // The recursive query inserts IDs 1 to records, each with a Total equal to its ID, all dated
    // today.
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO TBillDetail (ID, OcrDate, DepartCode, DepartName, EmpID, EmpName, CustCode, "
                           "CustName, Total, ContractNo, Provider) "
                           "SELECT i, '%2 09:00:00', '0002', '分公司', '', '', '0001', '管理费用', i, ' ', ' ' FROM n")
                .arg(records)
                .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    ExpenseQueryWindow window;
    QVERIFY(window.runQuery({}));
    // The grid's row count is complete only once the total count is known.
    QTRY_VERIFY(window.expenses->countKnown());
    QCOMPARE(window.expenseGrid->model()->rowCount(), records);
    // Newest first: row r holds the record with ID records - r.
    const int changed = TPagedQuery::PageSize + 100;
    window.expenses->setRecNo(changed);
    window.expenseGrid->followRecNo();
    {
        ModalScript<ExpenseEntryDialog> script{[](ExpenseEntryDialog& d) {
            d.amountBox->setText("9.99");
            d.saveButton->click();
        }};
        window.changeButton->click();
    }
    QCOMPARE(Stored(db, QStringLiteral("Select Total from TBillDetail where ID=%1").arg(records - changed)),
             QStringLiteral("9.99"));
    // After the change the list comes back on the same row and the same record.
    QCOMPARE(window.expenses->recNo(), changed);
    QCOMPARE(window.expenses->asInteger("ID"), records - changed);
    QCOMPARE(window.expenseGrid->currentIndex().row(), changed);

    // Another row on the second page, deleted next.
    const int deleted = TPagedQuery::PageSize + 7;
    window.expenses->setRecNo(deleted);
    {
        PromptScript prompts;
        prompts.expectQuestion(QString(), true);
        window.deleteButton->click();
    }
    QCOMPARE(Stored(db, QStringLiteral("Select Count(*) from TBillDetail where ID=%1").arg(records - deleted)),
             QStringLiteral("0"));
    QTRY_COMPARE(window.expenseGrid->model()->rowCount(), records - 1);
    QCOMPARE(window.expenses->recNo(), deleted);
    // The row keeps its position and now holds the next older record, one ID lower.
    QCOMPARE(window.expenses->asInteger("ID"), records - deleted - 1);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("list.xlsx"));
    // A stub opener returns true, so the exported workbook is not opened by any program.
    SetWorkbookOpener([](const QString&) { return true; });
    {
        PromptScript prompts;
        // The save-file prompt is answered with the path in the temporary folder.
        prompts.expect(PromptKind::SaveFile, QString(), PromptAnswer{true, path});
        window.sendToSpreadsheetButton->click();
    }
    SetWorkbookOpener(nullptr);
    const SheetCells sheet = ReadFirstSheet(path);
    QVERIFY2(sheet.ok, qPrintable(sheet.error));
    // The title, the captions, then every record: the last one the first entered.
    QCOMPARE(sheet.at(QStringLiteral("A3")), QString::number(records));
    // Row 1 holds the title and row 2 the captions, so records - 1 rows run from row 3 to row
    // records + 1, the last one ID 1.
    QCOMPARE(sheet.at(QStringLiteral("A%1").arg(2 + records - 1)), QStringLiteral("1"));
    QVERIFY(sheet.at(QStringLiteral("A%1").arg(2 + records)).isEmpty());
}

void TestBills::deletion() {
    TestDatabase db;
    Bill(db, Today(), "0002", "分公司", "", "", "0001", "管理费用", 1.5);
    Bill(db, Today(), "0002", "分公司", "", "", "0001", "管理费用", 2);
    ExpenseQueryWindow window;
    QVERIFY(window.runQuery({}));
    PromptScript prompts;
    // The question names the record and answers No to a plain Enter.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString question =
        QStringLiteral("您确认删除选定的费用记录吗？\n日期：%1  费用类别：管理费用  金额：2.00").arg(day);
    const QString questionOfFirst =
        QStringLiteral("您确认删除选定的费用记录吗？\n日期：%1  费用类别：管理费用  金额：1.50").arg(day);

    prompts.expectQuestion(question, false);
    window.deleteButton->click();
    // The question's default button is No, so a plain Enter would keep the record.
    QVERIFY(prompts.seen().constLast().defaultNo);
    QCOMPARE(ListedIds(window), (QStringList{"2", "1"}));

    // Refused by the database: said so, and the record stays listed.
    db.refuse("Delete", "TBillDetail");
    // The expected prompts are chained: the question is answered Yes, then the error message
    // follows.
    prompts.expectQuestion(question, true).expectMessage("删除数据发生错误！");
    window.deleteButton->click();
    QCOMPARE(ListedIds(window), (QStringList{"2", "1"}));
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail"), QStringLiteral("2"));
    db.allow("Delete", "TBillDetail");

    // The second row is ID 1, so the question names its amount, 1.50.
    window.expenses->setRecNo(1);
    prompts.expectQuestion(questionOfFirst, true);
    window.deleteButton->click();
    QCOMPARE(ListedIds(window), (QStringList{"2"}));
    // After ID 1 is gone the footer totals only ID 2.
    QCOMPARE(window.expenseGrid->footerText(10), QStringLiteral("2.00"));
    prompts.expectQuestion(question, true);
    window.deleteButton->click();
    prompts.verifyDone();
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail"), QStringLiteral("0"));
    // With nothing left, the footers read 0 records and 0.00.
    QCOMPARE(window.expenseGrid->footerText(2), QStringLiteral("0条"));
    QCOMPARE(window.expenseGrid->footerText(10), QStringLiteral("0.00"));
    // An empty list: no question, and nothing to change.
    window.deleteButton->click();
    ModalScript<> noDialog{};
    window.changeButton->click();
}

void TestBills::failedQueryOpensNoWindow() {
    TestDatabase db;
    // Without the table, the query window cannot load and the entry dialog cannot read its data.
    db.exec("Drop Table TBillDetail");
    PromptScript prompts;
    // Two read errors are expected: one from the query window and one from the entry dialog.
    prompts.expectMessage("读取本地数据发生错误！").expectMessage("读取本地数据发生错误！");
    const int before = QApplication::topLevelWidgets().size();
    QVERIFY(!ShowExpenseQueryWindow());
    // The failed window leaves no top-level widget behind.
    QCOMPARE(QApplication::topLevelWidgets().size(), before);
    ModalScript<> noDialog{};
    QVERIFY(!ShowExpenseEntryDialog(-1));
}

void TestBills::sortToggleIsSharedByAllQueryWindows() {
    // The toggle lives as long as the process: this is the only test that sorts.
    TestDatabase db;
    // Amounts 2, 3 and 1 by ID, and department names that sort in a different order from both the
    // IDs and the amounts.
    Bill(db, Today(), "0002", "B部", "", "", "0001", "管理费用", 2);
    Bill(db, Today(), "0001", "A部", "", "", "0001", "管理费用", 3);
    Bill(db, Today(), "0003", "C部", "", "", "0001", "管理费用", 1);
    ExpenseQueryWindow first, second;
    for (ExpenseQueryWindow* w : {&first, &second}) {
        QVERIFY(w->runQuery({}));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    ClickTitle(first.expenseGrid, 10); // 金额, the first click of the process: ascending
    // Ascending by amount gives ID 3 (1), ID 1 (2), ID 2 (3).
    QCOMPARE(ListedIds(first), (QStringList{"3", "1", "2"}));
    QCOMPARE(first.expenseGrid->sortColumn(), 10);
    QVERIFY(first.expenseGrid->sortAscending());
    ClickTitle(second.expenseGrid, 5); // 部门名称 in the other window: descending
    // The next click, in the other window, sorts descending: C部, B部, A部, which is IDs 3, 1, 2.
    QCOMPARE(ListedIds(second), (QStringList{"3", "1", "2"}));
    QVERIFY(!second.expenseGrid->sortAscending());
    // The third click turns the shared order back to ascending, even though this window had sorted
    // ascending itself.
    ClickTitle(first.expenseGrid, 10); // the same title again: ascending once more
    QCOMPARE(ListedIds(first), (QStringList{"3", "1", "2"}));
    QVERIFY(first.expenseGrid->sortAscending());
    // The fourth click sorts descending by ID, so 3, 2, 1.
    ClickTitle(first.expenseGrid, 0);
    QCOMPARE(ListedIds(first), (QStringList{"3", "2", "1"}));
    QCOMPARE(first.expenseGrid->horizontalHeader()->sortIndicatorSection(), 0);
}

void TestBills::mainWindowCommands() {
    TestDatabase db;
    MainWindow main;
    QVERIFY(main.openDatabase());
    // The menu command and the tool-bar command each open their own query window inside the MDI
    // area.
    main.action("openExpenseQueryAction")->trigger();
    main.action("openExpenseQueryToolAction")->trigger();
    const QList<QMdiSubWindow*> children = main.mdiArea()->subWindowList();
    QCOMPARE(children.size(), 2);
    for (QMdiSubWindow* child : children)
        QVERIFY(qobject_cast<ExpenseQueryWindow*>(child->widget()));
    // The two sub-windows hold different query windows, not one window shown twice.
    QVERIFY(children[0]->widget() != children[1]->widget());

    int shown = 0;
    // Each step counts one dialog shown and cancels it, so two entry commands must show two
    // dialogs.
    ModalScript<ExpenseEntryDialog> script{[&](ExpenseEntryDialog& d) { ++shown, d.cancelButton->click(); },
                                           [&](ExpenseEntryDialog& d) { ++shown, d.cancelButton->click(); }};
    main.action("openExpenseEntryAction")->trigger();
    main.action("openExpenseEntryToolAction")->trigger();
    QCOMPARE(shown, 2);
}

void TestBills::closedDays() {
    TestDatabase db;
    Organisation(db);
    QVERIFY(ReadClosedDays(db.dm()).isEmpty());
    // April is closed before March, and the read-back below still comes in date order.
    Close(April);
    Close(March);
    const QVector<ClosedDays> closed = ReadClosedDays(db.dm());
    QCOMPARE(closed.size(), 2); // in date order
    QCOMPARE(closed[0].first, March.first);
    QCOMPARE(closed[0].last, March.last);
    QCOMPARE(closed[1].first, April.first);
    QCOMPARE(closed[1].last, April.last);
    QCOMPARE(ClosedPeriodMessage(closed[0]), MarchClosed);
    const struct {
        QDate day;
        const ClosedDays* holding;
    } days[] = {{QDate(2026, 2, 28), nullptr},    {QDate(2026, 3, 1), &closed[0]},
                {QDate(2026, 3, 31), &closed[0]}, {QDate(2026, 4, 1), &closed[1]},
                {QDate(2026, 5, 1), nullptr},     {QDate(), nullptr}};
    for (const auto& d : days)
        QCOMPARE(ClosedDaysHolding(closed, d.day), d.holding);
}

void TestBills::entryInClosedPeriods_data() {
    // id -1 is a new record. Record 1 lies in the closed period and record 2 after it.
    QTest::addColumn<int>("id");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("andNew"); // 保存并新增 in place of 保存
    QTest::addColumn<QString>("message");
    QTest::newRow("new, in the closed period") << -1 << QDate(2026, 3, 31) << false << MarchClosed;
    QTest::newRow("new, 保存并新增") << -1 << QDate(2026, 3, 1) << true << MarchClosed;
    QTest::newRow("new, the day after") << -1 << QDate(2026, 4, 1) << false << QString();
    QTest::newRow("changed in it") << 1 << QDate(2026, 3, 10) << false << MarchClosed;
    // Moving a record out of a closed period is refused too, because its stored day lies in it.
    QTest::newRow("moved out of it") << 1 << QDate(2026, 4, 5) << false << MarchClosed;
    // Moving an open record into the closed period is refused by the target day.
    QTest::newRow("moved into it") << 2 << QDate(2026, 3, 20) << true << MarchClosed;
    QTest::newRow("moved outside it") << 2 << QDate(2026, 4, 30) << false << QString();
}

void TestBills::entryInClosedPeriods() {
    QFETCH(int, id);
    QFETCH(QDate, day);
    QFETCH(bool, andNew);
    QFETCH(QString, message);
    TestDatabase db;
    Organisation(db);
    Bill(db, "2026-03-10 09:00:00", "0002", "分公司", "", "", "0001", "管理费用", 10);
    Bill(db, "2026-04-10 09:00:00", "0002", "分公司", "", "", "0001", "管理费用", 20);
    Close(March);
    const QString before = AllRecords();
    ExpenseEntryDialog d;
    // A new record has no category or department yet, so both are chosen below; the loaded records
    // keep theirs.
    QVERIFY(d.loadExpense(id));
    if (id < 0) {
        ModalScript<> script{PickCategory("0001"), PickBranch()};
        d.pickCategory();
        d.pickEmployee();
    }
    d.amountBox->setText(QStringLiteral("7"));
    d.datePicker->setDate(day);
    PromptScript prompts;
    if (!message.isEmpty())
        prompts.expectMessage(message);
    (andNew ? d.saveAndNewButton : d.saveButton)->click();
    prompts.verifyDone();
    if (message.isEmpty()) {
        QVERIFY(d.isSaved());
        // Checks that exactly one saved row has the amount 7 and the chosen day.
        QCOMPARE(
            Stored(db, QStringLiteral("Select Count(*) from TBillDetail where Total=7 and OcrDate like '%1%'")
                           .arg(day.toString(QStringLiteral("yyyy-MM-dd")))),
            QStringLiteral("1"));
        return;
    }
    // Refused before anything was written: the dialog stays open with what was entered.
    QVERIFY(!d.isSaved());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(d.amountBox->text(), QStringLiteral("7"));
    QCOMPARE(d.datePicker->date(), day);
    // Nothing was changed for a refused save: a new record's empty box stays empty, and a loaded
    // record still shows the single space it was stored with.
    QCOMPARE(d.contractNumberBox->text(), id < 0 ? QString() : QStringLiteral(" "));
    QCOMPARE(AllRecords(), before);
}

void TestBills::entryWithoutTheClosedPeriods() {
    // The closed periods cannot be read: said so, and nothing is saved.
    TestDatabase db;
    Organisation(db);
    Bill(db, "2026-04-10 09:00:00", "0002", "分公司", "", "", "0001", "管理费用", 20);
    const QString before = AllRecords();
    ExpenseEntryDialog d;
    QVERIFY(d.loadExpense(1));
    d.amountBox->setText(QStringLiteral("7"));
    // The closed periods are dropped after loading, so the save, not the loading, meets the read
    // error.
    db.exec("Drop Table TClosedPeriod");
    PromptScript prompts;
    prompts.expectMessage("读取本地数据发生错误！");
    d.saveButton->click();
    prompts.verifyDone();
    QVERIFY(!d.isSaved());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(AllRecords(), before);
}

void TestBills::queryMarksClosedRecords() {
    TestDatabase db;
    Organisation(db);
    Bill(db, "2026-03-10 09:00:00", "0002", "分公司", "", "", "0001", "管理费用", 10);
    Bill(db, "2026-04-10 09:00:00", "0002", "分公司", "", "", "0001", "管理费用", 20);
    // The last second of the closed month, marked like a record in the middle of it.
    Bill(db, "2026-03-31 23:59:59", "0002", "分公司", "", "", "0001", "管理费用", 30);
    Close(March);
    const QString before = AllRecords();
    ExpenseQueryWindow window;
    window.periodStart->setDate(March.first);
    window.periodEnd->setDate(April.last);
    QVERIFY(window.runQuery({}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(ListedIds(window), (QStringList{"3", "2", "1"}));
    // Closed rows are expected in the palette's disabled text colour, which must differ from the
    // normal one for the check to mean anything.
    const QColor grey = window.expenseGrid->palette().color(QPalette::Disabled, QPalette::Text);
    QVERIFY(grey != window.expenseGrid->palette().color(QPalette::Active, QPalette::Text));
    // The look of each listed row, top to bottom: the closed period named, or empty.
    auto marks = [&window, grey] {
        QStringList looks;
        const QAbstractItemModel* model = window.expenseGrid->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            // Columns 0 and 10 stand for a whole row: both must be grey with a tooltip, or have
            // neither.
            for (int column : {0, 10}) {
                const QModelIndex cell = model->index(row, column);
                const QVariant foreground = cell.data(Qt::ForegroundRole);
                const QString tip = cell.data(Qt::ToolTipRole).toString();
                // A grey cell without a tooltip, a tooltip without grey, or a colour other than
                // the disabled one ends the check with an error line instead of the looks.
                if (foreground.isValid() != !tip.isEmpty() ||
                    (foreground.isValid() && foreground.value<QBrush>().color() != grey))
                    return QStringList{QStringLiteral("row %1 not grey with its tooltip").arg(row)};
                if (column == 0)
                    looks.append(tip);
            }
        }
        return looks;
    };
    const QString marchTip = QStringLiteral("已结账\n") + MarchClosed;
    // Rows 0 and 2 hold IDs 3 and 1, both in the closed month, and row 1 (ID 2) is open.
    QCOMPARE(marks(), (QStringList{marchTip, QString(), marchTip}));

    // 修改, a double-click and 删除 on a closed record: the message alone.
    window.expenses->setRecNo(2); // ID 1
    {
        PromptScript prompts;
        ModalScript<> noDialog{};
        // Change, double-click and delete each show the message once, and the empty ModalScript
        // lets no dialog open.
        prompts.expectMessage(MarchClosed).expectMessage(MarchClosed).expectMessage(MarchClosed);
        window.changeButton->click();
        const QPoint row = window.expenseGrid->visualRect(window.expenseGrid->model()->index(2, 1)).center();
        QTest::mouseClick(window.expenseGrid->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(window.expenseGrid->viewport(), Qt::LeftButton, {}, row);
        window.deleteButton->click();
        prompts.verifyDone();
    }
    QCOMPARE(AllRecords(), before);
    QCOMPARE(ListedIds(window), (QStringList{"3", "2", "1"}));
    // An open record is changed and deleted as before.
    window.expenses->setRecNo(1); // ID 2
    {
        PromptScript prompts;
        ModalScript<ExpenseEntryDialog> script{[](ExpenseEntryDialog& d) { d.cancelButton->click(); }};
        // Change opens the dialog, cancelled by the step above, and delete asks the question,
        // answered No, so nothing changes.
        prompts.expectQuestion(QString(), false);
        window.changeButton->click();
        window.deleteButton->click();
        prompts.verifyDone();
    }

    // Reopened and announced: the marks go, and the record may be changed.
    Reopen(March);
    // The announcement makes the open window read the closed periods again, so the marks clear
    // without a new query.
    DataChanges::announce(QStringLiteral("TClosedPeriod"));
    QCOMPARE(marks(), (QStringList{QString(), QString(), QString()}));
    window.expenses->setRecNo(2); // ID 1
    {
        ModalScript<ExpenseEntryDialog> script{[](ExpenseEntryDialog& d) { d.cancelButton->click(); }};
        window.changeButton->click();
    }
    // Closed by another program, unannounced: 删除 reads the closed periods
    // anew, refuses, and marks the rows.
    window.expenses->setRecNo(1); // ID 2
    // Closed without an announcement, so the list still shows ID 2 as open.
    Close(April);
    {
        PromptScript prompts;
        prompts.expectMessage(AprilClosed);
        window.deleteButton->click();
        prompts.verifyDone();
    }
    // The refusal also rereads the closed periods, so row 1 (ID 2) now carries the April mark.
    QCOMPARE(marks(), (QStringList{QString(), QStringLiteral("已结账\n") + AprilClosed, QString()}));
    QCOMPARE(AllRecords(), before);
}

// QTEST_MAIN provides main, creates the application object the widgets need, and runs every test
// slot.
QTEST_MAIN(TestBills)
#include "tst_bills.moc"
