/*
 * Shows the audit trail in a child window. A filter row sits above a grid of trail rows, and a
 * side grid holds the chosen row's values. The filter controls are read by readFilter into an
 * AuditFilter, and runQuery reopens the paged query entries with it through SetUpAuditList;
 * auditGrid displays what entries holds. Whenever the current row changes or entries resets,
 * showChosenValues reads that row and fills valuesGrid from AuditValueLines. ShowAuditWindow
 * writes a filter into the controls and runs the first query. ShowRecordHistory narrows that
 * filter to one record of one table.
 */
#include "audit/auditwindow.h"

#include "common/openwindow.h"
#include "common/prompts.h"
#include "data/datamodule.h"
#include "data/pagedquery.h"
#include "widgets/datagrid.h"
#include "widgets/datebox.h"
#include "widgets/inputcontrols.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The key and pick lists pair stored values with titles by position. The table column gets one
// extra empty key, which shows as the whole-database title.
QVector<DataGridColumn> TrailColumns() {
    DataGridColumn actedAt = GridColumn(QStringLiteral("ActedAt"), QStringLiteral("时间"), 128);
    // The time column's footer counts the rows shown.
    actedAt.footer.kind = DataGridFooter::Kind::Count;
    actedAt.footer.displayFormat = QStringLiteral("0条");
    DataGridColumn table = GridColumn(QStringLiteral("TableName"), QStringLiteral("表"), 72);
    table.keyList = AuditedTables();
    table.keyList.append(QString());
    for (const QString& name : std::as_const(table.keyList))
        table.pickList.append(AuditTableTitle(name));
    DataGridColumn record = GridColumn(QStringLiteral("RecordID"), QStringLiteral("记录"), 56);
    record.alignment = Qt::AlignRight | Qt::AlignVCenter;
    DataGridColumn action = GridColumn(QStringLiteral("Action"), QStringLiteral("操作"), 56);
    action.keyList = AuditActions();
    for (const QString& name : std::as_const(action.keyList))
        action.pickList.append(AuditActionTitle(name));
    return {actedAt, GridColumn(QStringLiteral("ActedBy"), QStringLiteral("用户"), 80), table, record,
            action};
}

QLineEdit* MakeFilterBox(QWidget* parent, const QString& name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMinimumWidth(72);
    return box;
}

DateBox* MakeDateBox(QWidget* parent, const QString& name) {
    auto* box = new DateBox(parent);
    box->setObjectName(name);
    box->setMaximumWidth(100);
    return box;
}

} // namespace

AuditWindow::AuditWindow()
    : periodStart(MakeDateBox(this, QStringLiteral("periodStart")))
    , periodEnd(MakeDateBox(this, QStringLiteral("periodEnd")))
    , userBox(MakeFilterBox(this, QStringLiteral("userBox")))
    , tableBox(new QComboBox(this))
    , recordBox(MakeFilterBox(this, QStringLiteral("recordBox")))
    , queryButton(MakeNamedButton(this, QStringLiteral("queryButton"), QStringLiteral("查询(&Q)")))
    , auditGrid(new DataGrid(this))
    , entries(new TPagedQuery(*DM, this))
    , valuesGrid(new QTableWidget(0, 3, this))
    , closeButton(MakeNamedButton(this, QStringLiteral("closeButton"), QStringLiteral("退出(&X)"))) {
    setObjectName(QStringLiteral("auditWindow"));
    setWindowTitle(QStringLiteral("操作记录"));

    tableBox->setObjectName(QStringLiteral("tableBox"));
    // The first choice carries empty data, which leaves the filter's table empty and so lists
    // every table.
    tableBox->addItem(QStringLiteral("全部"), QString());
    for (const QString& table : AuditedTables())
        tableBox->addItem(AuditTableTitle(table), table);
    // At most 18 digits, so every accepted number fits in qint64, whose largest value has 19
    // digits, and toLongLong cannot overflow.
    recordBox->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,18}")), recordBox));
    recordBox->setMaximumWidth(90);

    auto* filters = new QHBoxLayout;
    filters->setSpacing(4);
    auto label = [this, filters](const QString& caption) { filters->addWidget(new QLabel(caption, this)); };
    label(QStringLiteral("期间"));
    filters->addWidget(periodStart);
    label(QStringLiteral("~"));
    filters->addWidget(periodEnd);
    filters->addSpacing(8);
    label(QStringLiteral("用户"));
    filters->addWidget(userBox, 1);
    filters->addSpacing(8);
    label(QStringLiteral("表"));
    filters->addWidget(tableBox);
    filters->addSpacing(8);
    label(QStringLiteral("记录"));
    filters->addWidget(recordBox);
    filters->addSpacing(8);
    filters->addWidget(queryButton);

    auditGrid->setObjectName(QStringLiteral("auditGrid"));
    auditGrid->setPagedQuery(entries);
    auditGrid->setColumns(TrailColumns());
    auditGrid->setFooterVisible(true);

    valuesGrid->setObjectName(QStringLiteral("valuesGrid"));
    valuesGrid->setHorizontalHeaderLabels(
        {QStringLiteral("字段"), QStringLiteral("修改前"), QStringLiteral("修改后")});
    valuesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    valuesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    valuesGrid->verticalHeader()->hide();
    valuesGrid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    valuesGrid->setColumnWidth(0, 90);
    valuesGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    valuesGrid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(auditGrid);
    splitter->addWidget(valuesGrid);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({560, 440});

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(filters);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(1040, 600);

    // Return in any text box, the date boxes included, runs the query as the button does.
    for (QLineEdit* box :
         {static_cast<QLineEdit*>(periodStart), static_cast<QLineEdit*>(periodEnd), userBox, recordBox})
        connect(box, &QLineEdit::returnPressed, this, &AuditWindow::runQuery);
    connect(queryButton, &QPushButton::clicked, this, &AuditWindow::runQuery);
    connect(closeButton, &QPushButton::clicked, this, &AuditWindow::closeWindow);
    connect(auditGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &AuditWindow::showChosenValues);
    // After each reopen the side grid is refilled for the new current row, or cleared.
    connect(entries, &TPagedQuery::reset, this, &AuditWindow::showChosenValues);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works while the focus is anywhere inside this window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &AuditWindow::closeWindow);
}

AuditWindow::~AuditWindow() = default;

void AuditWindow::setFilter(const AuditFilter& filter) {
    periodStart->setText(filter.from.isValid() ? filter.from.toString(QStringLiteral("yyyy-MM-dd"))
                                               : QString());
    periodEnd->setText(filter.to.isValid() ? filter.to.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    userBox->setText(filter.user);
    // The table is looked up through AuditTableNamed, so either a stored name or a title selects
    // it. An unknown or empty table falls back to the "all" choice.
    const int table = tableBox->findData(AuditTableNamed(filter.table));
    tableBox->setCurrentIndex(table < 0 ? 0 : table);
    recordBox->setText(filter.recordId ? QString::number(*filter.recordId) : QString());
}

bool AuditWindow::readFilter(AuditFilter& filter) {
    // A blank box means no bound. Text that does not read as a date stops the query with a message
    // naming that text.
    for (const auto& [box, day] : {std::pair{periodStart, &filter.from}, std::pair{periodEnd, &filter.to}}) {
        const QString typed = box->text().trimmed();
        *day = typed.isEmpty() ? QDate() : box->date();
        if (!typed.isEmpty() && !day->isValid()) {
            ShowMessage(QStringLiteral("“%1”不是有效的日期，请重新输入！").arg(typed));
            return false;
        }
    }
    // The period order is checked before the other fields are read, so a bad period leaves them
    // unread.
    const QString problem = AuditFilterProblem(filter);
    if (!problem.isEmpty()) {
        ShowMessage(problem);
        return false;
    }
    filter.user = userBox->text().trimmed();
    filter.table = tableBox->currentData().toString();
    // The validator allows digits only, so a non-empty box always converts. An empty box leaves
    // recordId unset.
    if (!recordBox->text().isEmpty())
        filter.recordId = recordBox->text().toLongLong();
    return true;
}

bool AuditWindow::runQuery() {
    AuditFilter filter;
    if (!readFilter(filter))
        return false;
    // The list is closed before its source changes, so it never runs an old query under new
    // conditions.
    entries->close();
    SetUpAuditList(*entries, filter);
    try {
        entries->open();
    } catch (const EDatabaseError& e) {
        // After a failed open the list is closed again, so the grid shows no rows rather than
        // half-opened ones.
        entries->close();
        ShowMessage(SaveFailureText(e, QStringLiteral("读取操作记录发生错误！")));
        return false;
    }
    return true;
}

void AuditWindow::showChosenValues() {
    // The side grid is cleared first, so a missing row or a failed read leaves it empty.
    valuesGrid->setRowCount(0);
    const int row = auditGrid->currentIndex().row();
    // The row is checked against the rows read so far, and only those can be looked up.
    if (!entries->active() || row < 0 || row >= entries->knownCount())
        return;
    QVector<AuditValueLine> lines;
    try {
        const AuditEntry entry = AuditEntryAt(*entries, row);
        lines = AuditValueLines(entry.table, entry.valuesBefore, entry.valuesAfter);
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("读取操作记录发生错误！")));
        return;
    }
    valuesGrid->setRowCount(int(lines.size()));
    for (int r = 0; r < lines.size(); ++r) {
        const AuditValueLine& line = lines[r];
        const QStringList texts{line.field, line.before, line.after};
        for (int c = 0; c < texts.size(); ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // Long values are cut off in the stretched columns, so the tooltip shows the whole
            // text.
            item->setToolTip(texts[c]);
            // A changed field shows bold and in dark red across all three cells.
            if (line.changed) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
                item->setForeground(QColor(0xb0, 0x20, 0x20));
            }
            valuesGrid->setItem(r, c, item);
        }
    }
}

void AuditWindow::closeWindow() {
    CloseChildWindow(this);
}

AuditWindow* ShowAuditWindow(const AuditFilter& filter) {
    // The new window is filled from the filter, and its first query's result is handed back from
    // the setup.
    return OpenChild<AuditWindow>(std::make_unique<AuditWindow>(), [&](AuditWindow& window) {
        window.setFilter(filter);
        return window.runQuery();
    });
}

AuditWindow* ShowRecordHistory(const QString& table, qint64 id) {
    AuditFilter filter;
    filter.table = table;
    // With a table and a record only, and no period or user, this shows every recorded act on that
    // one row.
    filter.recordId = id;
    return ShowAuditWindow(filter);
}
