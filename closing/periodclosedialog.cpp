/*
 * A dialog for month-end closing: a period picker with 检查 and 结账, a check panel of failing cells
 * and the reconciliation, and the closed periods with their closing history. Checking fills the
 * tables without writing. Closing calls ClosePeriod, and when formulas fail it asks before a
 * second call that accepts them. Reopening asks for a reason for the closed period selected in the
 * grid. After a close or reopen, periodsChanged reloads both grids, marks the dialog as changed
 * and announces the TClosedPeriod change.
 */
#include "closing/periodclosedialog.h"

#include "closing/periodclose.h"
#include "common/datachanges.h"
#include "common/dialogs.h"
#include "common/helpers.h"
#include "common/openwindow.h"
#include "common/prompts.h"
#include "common/roleaccess.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "stats/allocinsight.h"
#include "stats/allocpanels.h"
#include "stats/statfill.h"
#include "widgets/inputcontrols.h"
#include "widgets/stringgrid.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The failing cells a question lists; the rest are counted.
constexpr int FailuresListed = 20;

QString MomentText(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// With 25 failures, the first 20 are listed and a last line counts the other 5; with 20 or fewer,
// all are listed.
QString FailuresQuestion(const QStringList& failures) {
    QStringList listed = failures.mid(0, FailuresListed);
    if (failures.size() > FailuresListed)
        listed.append(QStringLiteral("……另有 %1 个").arg(failures.size() - FailuresListed));
    return QStringLiteral("有 %1 个单元格的分摊公式计算出错，结账时这些单元格按 0.00 保存：\n\n%2\n\n仍要结账吗？")
        .arg(failures.size())
        .arg(listed.join(u'\n'));
}

} // namespace

PeriodCloseDialog::PeriodCloseDialog(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("periodCloseDialog"));
    setWindowTitle(QStringLiteral("月末结账"));

    periodStart = MakeDatePicker(this, QStringLiteral("periodStart"));
    periodEnd = MakeDatePicker(this, QStringLiteral("periodEnd"));
    checkButton = MakeNamedButton(this, QStringLiteral("checkButton"), QStringLiteral("检查"));
    closePeriodButton = MakeNamedButton(this, QStringLiteral("closePeriodButton"), QStringLiteral("结账"));
    checkLabel = new QLabel(this);
    checkLabel->setObjectName(QStringLiteral("checkLabel"));
    checkLabel->setWordWrap(true);
    failuresList = new QListWidget(this);
    failuresList->setObjectName(QStringLiteral("failuresList"));
    reconciliationView = new ReconciliationView(this);
    // The check is looked at here; the statistics window sends and prints it.
    reconciliationView->sendReconciliationButton->hide();
    reconciliationView->printReconciliationButton->hide();
    closedGrid = new StringGrid(this);
    closedGrid->setObjectName(QStringLiteral("closedGrid"));
    historyGrid = new StringGrid(this);
    historyGrid->setObjectName(QStringLiteral("historyGrid"));
    reopenButton = MakeNamedButton(this, QStringLiteral("reopenButton"), QStringLiteral("反结账"));
    exitButton = MakeNamedButton(this, QStringLiteral("exitButton"), QStringLiteral("关闭"));

    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel(QStringLiteral("期间"), this));
    periodRow->addWidget(periodStart);
    periodRow->addWidget(new QLabel(QStringLiteral("至"), this));
    periodRow->addWidget(periodEnd);
    periodRow->addStretch(1);
    periodRow->addWidget(checkButton);
    periodRow->addWidget(closePeriodButton);

    auto* check = new QGroupBox(QStringLiteral("结账前检查"), this);
    auto* checkLayout = new QVBoxLayout(check);
    checkLayout->addWidget(checkLabel);
    checkLayout->addWidget(new QLabel(QStringLiteral("计算出错的单元格："), check));
    checkLayout->addWidget(failuresList, 1);
    checkLayout->addWidget(new QLabel(QStringLiteral("分摊核对："), check));
    checkLayout->addWidget(reconciliationView, 2);

    auto* closed = new QGroupBox(QStringLiteral("已结账的期间"), this);
    auto* closedLayout = new QVBoxLayout(closed);
    closedLayout->addWidget(closedGrid, 1);
    auto* closedButtons = new QHBoxLayout;
    closedButtons->addStretch(1);
    closedButtons->addWidget(reopenButton);
    closedLayout->addLayout(closedButtons);
    closedLayout->addWidget(new QLabel(QStringLiteral("结账和反结账记录："), closed));
    closedLayout->addWidget(historyGrid, 1);

    auto* parts = new QHBoxLayout;
    parts->addWidget(check, 1);
    parts->addWidget(closed, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(exitButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(periodRow);
    layout->addLayout(parts, 1);
    layout->addLayout(bottom);
    resize(1080, 580);

    // exitButton serves as the dialog's cancel button as well as by click.
    SetCancelButton(this, exitButton);
    connect(checkButton, &QPushButton::clicked, this, &PeriodCloseDialog::checkPeriod);
    connect(closePeriodButton, &QPushButton::clicked, this, &PeriodCloseDialog::closePeriod);
    connect(reopenButton, &QPushButton::clicked, this, &PeriodCloseDialog::reopenSelected);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    // The buttons that write, closing and reopening, are subject to RequireRole for the accountant
    // role; checking only reads.
    RequireRole({closePeriodButton, reopenButton}, UserRole::Accountant, DM->access());
}

StatPeriod PeriodCloseDialog::period() const {
    return {periodStart->date(), periodEnd->date()};
}

// Sets the pickers to the proposed period and empties the reconciliation before the closed periods
// are read; false when they could not be read.
bool PeriodCloseDialog::prepare(const StatPeriod& proposed) {
    periodStart->setDate(proposed.first);
    periodEnd->setDate(proposed.last);
    reconciliationView->showRows({});
    return showClosedPeriods();
}

bool PeriodCloseDialog::showClosedPeriods() {
    QVector<ClosedPeriod> closed;
    QVector<ClosingEvent> history;
    try {
        closed = ClosedPeriods(*DM);
        history = ClosingHistory(*DM);
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("读取已结账的期间发生错误！")));
        return false;
    }
    // m_closed is kept in the same order as closedGrid's data rows, which reopenSelected depends
    // on to find the selected period.
    m_closed.clear();
    std::vector<QStringList> closedRows;
    for (const ClosedPeriod& c : closed) {
        m_closed.append(c.period);
        closedRows.push_back({PeriodText(c.period), c.closedBy, MomentText(c.closedAt)});
    }
    ShowTitledRows(closedGrid, {QStringLiteral("期间"), QStringLiteral("结账人"), QStringLiteral("结账时间")},
                   closedRows, {170, 70, 130});
    std::vector<QStringList> historyRows;
    // The newest first.
    for (auto it = history.crbegin(); it != history.crend(); ++it)
        historyRows.push_back({PeriodText(it->period), it->action, it->actedBy, MomentText(it->actedAt), it->reason});
    ShowTitledRows(historyGrid,
                   {QStringLiteral("期间"), QStringLiteral("操作"), QStringLiteral("操作人"), QStringLiteral("时间"),
                    QStringLiteral("原因")},
                   historyRows, {170, 50, 70, 130, 200});
    // Reopening needs a closed period to choose, so the button stays off while there is none.
    reopenButton->setEnabled(!m_closed.isEmpty());
    return true;
}

bool PeriodCloseDialog::checkPeriod() {
    const StatPeriod checked = period();
    if (RefusePeriod(checked))
        return false;
    PeriodTables tables;
    AllocationRecord record;
    QString unreadable;
    {
        const BusyCursor busy;
        unreadable = FillPeriodTables(*DM, checked, tables, &record);
    }
    failuresList->clear();
    // On failure the earlier check's reconciliation and summary are cleared so nothing stale is
    // shown for this period.
    if (!unreadable.isEmpty()) {
        reconciliationView->showRows({});
        checkLabel->setText(QString());
        ShowMessage(ReadFailureText(QStringLiteral("%1，无法检查期间 %2。").arg(unreadable, PeriodText(checked)), *DM));
        return false;
    }
    failuresList->addItems(tables.failures);
    // The reconciliation is computed again from the record the fill returned, so it describes the
    // same evaluation as the failing cells listed.
    reconciliationView->showRows(ReconcileAllocation(tables.allocation, record));
    checkLabel->setText(tables.failures.isEmpty()
                            ? QStringLiteral("期间 %1：所有分摊公式都计算成功。").arg(PeriodText(checked))
                            : QStringLiteral("期间 %1：有 %2 个单元格的分摊公式计算出错。")
                                  .arg(PeriodText(checked))
                                  .arg(tables.failures.size()));
    return true;
}

bool PeriodCloseDialog::closePeriod() {
    const StatPeriod closing = period();
    if (RefusePeriod(closing))
        return false;
    try {
        CloseResult result;
        {
            const BusyCursor busy;
            // The first attempt never accepts failing formulas, so the user always sees the
            // failures before a period is closed with them.
            result = ClosePeriod(*DM, closing, DM->access().user, false);
        }
        if (result.outcome == CloseResult::Outcome::FormulasFailed) {
            failuresList->clear();
            failuresList->addItems(result.reasons);
            // Declining leaves the failures listed and the period not closed; the busy cursor has
            // ended, so the question is shown with a normal cursor.
            if (!AskYesNo(FailuresQuestion(result.reasons)))
                return false;
            const BusyCursor busy;
            // The second call runs a new transaction and may still refuse, for example on an
            // overlap, so its outcome goes through the switch below.
            result = ClosePeriod(*DM, closing, DM->access().user, true);
        }
        switch (result.outcome) {
        case CloseResult::Outcome::Closed:
            break;
        case CloseResult::Outcome::Overlaps:
            ShowMessage(QStringLiteral("期间 %1 不能结账：%2。")
                            .arg(PeriodText(closing), result.reasons.join(QStringLiteral("；"))));
            return false;
        case CloseResult::Outcome::FormulasFailed:
        case CloseResult::Outcome::Unreadable:
            ShowMessage(ReadFailureText(QStringLiteral("期间 %1 没有结账：%2。")
                                            .arg(PeriodText(closing), result.reasons.join(QStringLiteral("；"))),
                                        *DM));
            return false;
        }
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("结账发生错误，期间没有结账！")));
        return false;
    }
    // Reached only when the period was closed; EDatabaseError and every refusal return before this
    // point.
    periodsChanged();
    ShowMessage(QStringLiteral("期间 %1 已结账。这个期间的费用不能再增加、修改或删除，统计表按结账时保存的显示。")
                    .arg(PeriodText(closing)));
    return true;
}

bool PeriodCloseDialog::reopenSelected() {
    // Data rows start after the grid's fixed rows; with fixedRows 1 and the current row 3, the
    // second closed period is chosen.
    const int line = closedGrid->currentIndex().row() - closedGrid->gridModel()->fixedRows();
    if (m_closed.isEmpty())
        return false;
    // Clamping means an index outside the list, such as no current row, picks the nearest closed
    // period: the first or the last.
    const StatPeriod reopening = m_closed.value(std::clamp(line, 0, int(m_closed.size()) - 1));
    bool accepted = false;
    const QString reason =
        InputBox(QStringLiteral("反结账"),
                 QStringLiteral("反结账期间 %1。请输入原因（必须填写）：").arg(PeriodText(reopening)), QString(),
                 &accepted)
            .trimmed();
    if (!accepted)
        return false;
    if (reason.isEmpty()) {
        ShowMessage(QStringLiteral("没有填写原因，期间 %1 没有反结账。").arg(PeriodText(reopening)));
        return false;
    }
    try {
        const ReopenResult result = ReopenPeriod(*DM, reopening, DM->access().user, reason);
        if (result.outcome != ReopenResult::Outcome::Reopened) {
            ShowMessage(QStringLiteral("期间 %1 没有反结账：%2。")
                            .arg(PeriodText(reopening), result.reasons.join(QStringLiteral("；"))));
            // A refusal can mean the closed periods changed since they were shown, so the grids
            // are read again.
            showClosedPeriods();
            return false;
        }
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("反结账发生错误，期间仍然是结账的！")));
        return false;
    }
    periodsChanged();
    ShowMessage(QStringLiteral("期间 %1 已反结账。").arg(PeriodText(reopening)));
    return true;
}

// m_changed records that a period was closed or reopened while the dialog was open, which is what
// the dialog reports to its opener.
void PeriodCloseDialog::periodsChanged() {
    m_changed = true;
    showClosedPeriods();
    // The announcement names the changed table so other open views can react to it.
    DataChanges::announce(QStringLiteral("TClosedPeriod"));
}

bool ShowPeriodCloseDialog(const StatPeriod& proposed) {
    // The dialog opens with the proposed period checked: its failing cells and its reconciliation.
    const auto dialog = RunModal<PeriodCloseDialog>(std::make_unique<PeriodCloseDialog>(), [&](PeriodCloseDialog& d) {
        if (!d.prepare(proposed))
            return false;
        d.checkPeriod();
        return true;
    });
    // The result is true only when the dialog was created and a period was closed or reopened
    // while it was open.
    return dialog && dialog->changedPeriods();
}
