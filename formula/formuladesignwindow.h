#pragma once
// The formula design window: for a chosen position and expense category it
// shows the allocation formula and opens the formula editor to change it.

#include <QWidget>

class ClassTree;
class DataGrid;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class TDataSet;
class TPagedQuery;

class FormulaDesignWindow final : public QWidget {
    Q_OBJECT
public:
    FormulaDesignWindow();

    bool loadPositions();
    bool loadCategories();
    // Shows the formula of the current position and the selected category;
    // without either the display keeps what it shows.
    void showFormula();
    void editFormula();
    void closeWindow();

    // The formula group's caption as the user reads it.
    QString formulaCaption() const { return m_caption; }

    DataGrid* positionGrid;
    ClassTree* categoryTree;
    QGroupBox* formulaGroup;
    QPlainTextEdit* formulaDisplay;
    QPushButton* editButton;
    QPushButton* closeButton;

private:
    void setCaption(const QString& caption);
    bool hasPosition() const;

    TPagedQuery* m_positions;
    TDataSet* m_formulaLookup;
    QString m_caption;
};

// Opens a new formula design window in the main window; false when the
// positions or the categories cannot be read.
bool ShowFormulaDesignWindow();
