/*
 * Builds the two panes of the allocation insight. CellExplanationPanel shows one cell's formula,
 * its expansion and its result, and lists its tokens. ReconciliationView shows one reconciliation
 * row per category and highlights the rows that differ. The panel keeps a copy of the tokens it
 * shows, so an activated list line maps back to its RecordSelection and is emitted as
 * recordsRequested. OpenRecordSelection opens the expense query window for such a selection.
 * InsightPaneHeight and heightForRows let the caller size the reconciliation pane.
 */
#include "stats/allocpanels.h"

#include "bills/expensequerywindow.h"
#include "widgets/stringgrid.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QLabel* TextLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // The text can be selected and copied with the mouse but not edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

ExpenseQueryWindow* OpenRecordSelection(const RecordSelection& records) {
    return ShowExpenseQueryWindow(records.period.first, records.period.last, records.codes,
                                  records.description);
}

CellExplanationPanel::CellExplanationPanel(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("cellExplanationPanel"));
    cellLabel = TextLabel(this, QStringLiteral("cellLabel"));
    formulaLabel = TextLabel(this, QStringLiteral("formulaLabel"));
    expandedFormulaLabel = TextLabel(this, QStringLiteral("expandedFormulaLabel"));
    resultLabel = TextLabel(this, QStringLiteral("resultLabel"));
    tokenList = new QListWidget(this);
    tokenList->setObjectName(QStringLiteral("tokenList"));
    tokenList->setToolTip(QStringLiteral("双击一行发生额，查看它所汇总的费用记录"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("单元格："), cellLabel);
    form->addRow(QStringLiteral("计算公式："), formulaLabel);
    form->addRow(QStringLiteral("代入数值："), expandedFormulaLabel);
    form->addRow(QStringLiteral("计算结果："), resultLabel);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(form, 3);
    layout->addWidget(tokenList, 2);
    // The list is filled in the same order as m_tokens, so the item's row indexes the copy. A
    // headcount token has no records and emits nothing.
    connect(tokenList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int i = tokenList->row(item);
        if (i >= 0 && size_t(i) < m_tokens.size() && m_tokens[size_t(i)].hasRecords())
            emit recordsRequested(m_tokens[size_t(i)].records);
    });
    // The panel starts in the hint state, with no cell and no tokens.
    showHint(QStringLiteral("选中一个员工单元格，这里显示它的分摊公式和计算过程。"));
}

void CellExplanationPanel::showCell(const CellExplanation& cell, const QString& positionName) {
    cellLabel->setText(
        QStringLiteral("员工 %1 %2，职位 %3 %4，费用类别 %5 %6")
            .arg(cell.empCode, cell.empName, cell.funcCode, positionName, cell.custCode, cell.custName));
    // A formula has few places to break a line at; the whole text shows on hovering.
    formulaLabel->setText(cell.result.formula);
    formulaLabel->setToolTip(cell.result.formula);
    expandedFormulaLabel->setText(cell.result.expanded);
    expandedFormulaLabel->setToolTip(cell.result.expanded);
    // A failure is shown after the value, in parentheses.
    resultLabel->setText(cell.failure.isEmpty() ? cell.value
                                                : QStringLiteral("%1（出错：%2）").arg(cell.value, cell.failure));
    // The copy kept here must stay in step with the list lines for the activation handler.
    m_tokens = cell.tokens;
    tokenList->clear();
    for (const TokenExplanation& token : m_tokens) {
        auto* item = new QListWidgetItem(token.line(), tokenList);
        item->setToolTip(token.token);
    }
}

void CellExplanationPanel::showHint(const QString& text) {
    cellLabel->setText(text);
    // Tooltips are cleared as well, so the previous cell's formula does not stay on hover.
    for (QLabel* label : {formulaLabel, expandedFormulaLabel, resultLabel}) {
        label->clear();
        label->setToolTip(QString());
    }
    m_tokens.clear();
    tokenList->clear();
}

ReconciliationView::ReconciliationView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("reconciliationView"));
    reconciliationGrid = new StringGrid(this);
    reconciliationGrid->setObjectName(QStringLiteral("reconciliationGrid"));
    // heightForRows depends on this fixed row height.
    reconciliationGrid->setDefaultRowHeight(18);
    summaryLabel = TextLabel(this, QStringLiteral("summaryLabel"));
    sendReconciliationButton = new QPushButton(QStringLiteral("发送到Excel"), this);
    sendReconciliationButton->setObjectName(QStringLiteral("sendReconciliationButton"));
    printReconciliationButton = new QPushButton(QStringLiteral("打印"), this);
    printReconciliationButton->setObjectName(QStringLiteral("printReconciliationButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(summaryLabel, 1);
    buttons->addWidget(sendReconciliationButton);
    buttons->addWidget(printReconciliationButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(reconciliationGrid, 1);
    layout->addLayout(buttons);
    // Shows the titles with no data rows and an empty summary.
    showRows({});
}

int InsightPaneHeight(int total, int wanted) {
    // The pane gets the height it wants if at least as much is left for the rest; otherwise it
    // gets half. For example, total 500 and wanted 200 give 200, while total 300 and wanted 200
    // give 150.
    return total - wanted >= wanted ? wanted : total / 2;
}

int ReconciliationView::heightForRows(int rows) const {
    const QMargins margins = layout()->contentsMargins();
    // The count is rows plus one for the title row, and adds the grid frame, the horizontal scroll
    // bar, the layout spacing, the button row and the margins.
    return (rows + 1) * reconciliationGrid->defaultRowHeight() + 2 * reconciliationGrid->frameWidth() +
           reconciliationGrid->horizontalScrollBar()->sizeHint().height() + layout()->spacing() +
           sendReconciliationButton->sizeHint().height() + margins.top() + margins.bottom();
}

void ReconciliationView::showRows(const std::vector<ReconcileRow>& rows) {
    const QStringList titles{QStringLiteral("类别代码"), QStringLiteral("费用类别"),
                             QStringLiteral("记录金额"), QStringLiteral("分摊金额"), QStringLiteral("差额")};
    std::vector<QStringList> lines;
    lines.reserve(rows.size());
    for (const ReconcileRow& row : rows)
        lines.push_back(ReconcileFields(row));
    ShowTitledRows(reconciliationGrid, titles, lines, {100, 160, 100});
    // The alignment and highlight changes are grouped between beginUpdate and endUpdate.
    reconciliationGrid->beginUpdate();
    // Columns 2 to 4 hold the recorded, allocated and difference amounts, so they are
    // right-aligned.
    for (int c = 2; c < titles.size(); ++c)
        reconciliationGrid->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    int differing = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Grid row 0 holds the titles, so data row i is grid row i + 1.
        reconciliationGrid->gridModel()->setRowHighlighted(1 + int(i), rows[i].difference() != 0);
        differing += rows[i].difference() != 0;
    }
    reconciliationGrid->endUpdate();
    // The summary is empty when there are no rows.
    summaryLabel->setText(
        rows.empty() ? QString()
        : differing == 0
            ? QStringLiteral("每个费用类别的分摊金额都等于记录金额。")
            : QStringLiteral("有 %1 个费用类别的分摊金额与记录金额不符（红色的行）。").arg(differing));
}
