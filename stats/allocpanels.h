#pragma once
// The panels of the allocation page under its table: the explanation of the
// selected cell, whose amount lines open the records behind them, and the
// reconciliation of the category rows with their records (分摊核对).

#include "stats/allocinsight.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class StringGrid;
class ExpenseQueryWindow;

// Opens the expense query window on the records of a selection.
ExpenseQueryWindow* OpenRecordSelection(const RecordSelection& records);

class CellExplanationPanel final : public QWidget {
    Q_OBJECT
public:
    explicit CellExplanationPanel(QWidget* parent = nullptr);

    // Shows the explanation of a cell; positionName is the name of its position.
    void showCell(const CellExplanation& cell, const QString& positionName);
    // Shows a hint in place of an explanation.
    void showHint(const QString& text);

    QLabel* cellLabel;            // employee, position, category
    QLabel* formulaLabel;         // as stored
    QLabel* expandedFormulaLabel; // every token replaced by its value
    QLabel* resultLabel;          // the value and the failure cause
    QListWidget* tokenList;

Q_SIGNALS:
    // An amount line was activated: the records it sums are wanted.
    void recordsRequested(const RecordSelection& records);

private:
    std::vector<TokenExplanation> m_tokens;
};

// The lines of the reconciliation a pane under the allocation table shows
// when there is room.
constexpr int ReconciliationRowsWanted = 12;

// The height of the panes under the allocation table out of total: what they
// want while the table keeps at least as much, otherwise half.
int InsightPaneHeight(int total, int wanted);

class ReconciliationView final : public QWidget {
    Q_OBJECT
public:
    explicit ReconciliationView(QWidget* parent = nullptr);

    // One line per category row; rows with a difference are highlighted.
    void showRows(const std::vector<ReconcileRow>& rows);
    // The height that shows rows lines of the grid under its titles, with the buttons.
    int heightForRows(int rows) const;

    StringGrid* reconciliationGrid;
    QLabel* summaryLabel;
    QPushButton* sendReconciliationButton;  // the window sends reconciliationGrid to a spreadsheet
    QPushButton* printReconciliationButton; // and previews it, as it does its tables
};
