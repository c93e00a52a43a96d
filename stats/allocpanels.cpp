#include "stats/allocpanels.h"

#include "bills/expensequerywindow.h"
#include "widgets/stringgrid.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* TextLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

ExpenseQueryWindow* OpenRecordSelection(const RecordSelection& records) {
    return ShowExpenseQueryWindow(records.period.first, records.period.last, BillCodeClauses(records.codes));
}

AllocExplainPanel::AllocExplainPanel(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ExplainPanel"));
    lblCell = TextLabel(this, QStringLiteral("lblCell"));
    lblFormula = TextLabel(this, QStringLiteral("lblFormula"));
    lblExpanded = TextLabel(this, QStringLiteral("lblExpanded"));
    lblResult = TextLabel(this, QStringLiteral("lblResult"));
    lstTokens = new QListWidget(this);
    lstTokens->setObjectName(QStringLiteral("lstTokens"));
    lstTokens->setToolTip(QStringLiteral("双击一行发生额，查看它所汇总的费用记录"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("单元格："), lblCell);
    form->addRow(QStringLiteral("计算公式："), lblFormula);
    form->addRow(QStringLiteral("代入数值："), lblExpanded);
    form->addRow(QStringLiteral("计算结果："), lblResult);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(form, 3);
    layout->addWidget(lstTokens, 2);
    connect(lstTokens, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int i = lstTokens->row(item);
        if (i >= 0 && size_t(i) < m_tokens.size() && m_tokens[size_t(i)].hasRecords())
            emit recordsRequested(m_tokens[size_t(i)].records);
    });
    showHint(QStringLiteral("选中一个员工单元格，这里显示它的分摊公式和计算过程。"));
}

void AllocExplainPanel::showCell(const CellExplanation& cell, const QString& positionName) {
    lblCell->setText(
        QStringLiteral("员工 %1 %2，职位 %3 %4，费用类别 %5 %6")
            .arg(cell.empCode, cell.empName, cell.funcCode, positionName, cell.custCode, cell.custName));
    // A formula has few places to break a line at; the whole text shows on hovering.
    lblFormula->setText(cell.result.formula);
    lblFormula->setToolTip(cell.result.formula);
    lblExpanded->setText(cell.result.expanded);
    lblExpanded->setToolTip(cell.result.expanded);
    lblResult->setText(cell.result.failed()
                           ? QStringLiteral("%1（出错：%2）").arg(cell.value, cell.failureText())
                           : cell.value);
    m_tokens = cell.tokens;
    lstTokens->clear();
    for (const TokenExplanation& token : m_tokens) {
        auto* item = new QListWidgetItem(token.line(), lstTokens);
        item->setToolTip(token.token);
    }
}

void AllocExplainPanel::showHint(const QString& text) {
    lblCell->setText(text);
    for (QLabel* label : {lblFormula, lblExpanded, lblResult}) {
        label->clear();
        label->setToolTip(QString());
    }
    m_tokens.clear();
    lstTokens->clear();
}

ReconcileView::ReconcileView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ReconcileView"));
    Grid = new StringGrid(this);
    Grid->setObjectName(QStringLiteral("GridReconcile"));
    Grid->setDefaultRowHeight(18);
    lblSummary = TextLabel(this, QStringLiteral("lblSummary"));
    btnExcel = new QPushButton(QStringLiteral("发送到Excel"), this);
    btnExcel->setObjectName(QStringLiteral("btnReconcileExcel"));
    btnPrint = new QPushButton(QStringLiteral("打印"), this);
    btnPrint->setObjectName(QStringLiteral("btnReconcilePrint"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblSummary, 1);
    buttons->addWidget(btnExcel);
    buttons->addWidget(btnPrint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Grid, 1);
    layout->addLayout(buttons);
    showRows({});
}

void ReconcileView::showRows(const std::vector<ReconcileRow>& rows) {
    const QStringList titles{QStringLiteral("类别代码"), QStringLiteral("费用类别"),
                             QStringLiteral("记录金额"), QStringLiteral("分摊金额"), QStringLiteral("差额")};
    Grid->beginUpdate();
    Grid->clear();
    Grid->setColCount(int(titles.size()));
    Grid->setRowCount(1 + int(rows.size()));
    Grid->setFixedRows(rows.empty() ? 0 : 1);
    Grid->setFixedCols(0);
    for (int c = 0; c < titles.size(); ++c) {
        Grid->setCell(c, 0, titles[c]);
        Grid->setColWidth(c, c == 1 ? 160 : 100);
        Grid->setColAlignment(c, c >= 2 ? Qt::AlignRight | Qt::AlignVCenter : Qt::Alignment());
    }
    int differing = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = 1 + int(i);
        const QStringList fields = ReconcileFields(rows[i]);
        for (int c = 0; c < fields.size(); ++c)
            Grid->setCell(c, row, fields[c]);
        Grid->gridModel()->setRowHighlighted(row, rows[i].difference() != 0);
        differing += rows[i].difference() != 0;
    }
    Grid->endUpdate();
    lblSummary->setText(
        rows.empty() ? QString()
        : differing == 0
            ? QStringLiteral("每个费用类别的分摊金额都等于记录金额。")
            : QStringLiteral("有 %1 个费用类别的分摊金额与记录金额不符（红色的行）。").arg(differing));
}
