#pragma once
// The department picker: a two-level department tree from which one node
// without children is chosen.

#include <QDialog>

class ClassTree;
class QPushButton;

struct ClassChoice {
    bool chosen = false;
    QString code;
    QString name;
};

class ClassPickerDialog final : public QDialog {
    Q_OBJECT
public:
    ClassPickerDialog();

    bool loadDepartments();
    void chooseSelectedDepartment();

    ClassChoice choice() const { return m_choice; }

    ClassTree* departmentTree;
    QPushButton* chooseButton;
    QPushButton* closeButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ClassChoice m_choice;
};

ClassChoice ShowClassPicker();
