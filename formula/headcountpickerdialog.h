#pragma once
// The headcount-parameter picker: builds a {SUM_D ...} token from a click on a
// department or a {SUM_F ...} token from a click on the positions.

#include <QDialog>

class ClassTree;
class DataGrid;
class QLineEdit;
class QPushButton;
class TPagedQuery;

class HeadcountPickerDialog final : public QDialog {
    Q_OBJECT
public:
    HeadcountPickerDialog();

    bool loadDepartments(); // in two levels
    bool loadPositions();
    void showDepartmentToken();
    void showPositionToken();
    void confirm();

    // The box's text as "确认" took it; empty otherwise.
    QString token() const { return m_token; }

    ClassTree* departmentTree;
    DataGrid* positionGrid;
    QLineEdit* tokenBox;
    QPushButton* confirmButton;
    QPushButton* cancelButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPagedQuery* m_positions;
    QString m_token;
};

// The token the user built and confirmed; empty when the picker was cancelled,
// confirmed empty, or could not be opened.
QString PickHeadcountToken();
