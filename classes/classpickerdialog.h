#pragma once
// The department picker: a two-level department tree from which one node
// without children is chosen. It opens on the department it is started at.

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

    // The code, or else the name, of the department selected on loading.
    void setStart(const QString& codeOrName) { m_start = codeOrName; }
    bool loadDepartments();
    void chooseSelectedDepartment();

    ClassChoice choice() const { return m_choice; }

    ClassTree* departmentTree;
    QPushButton* chooseButton;
    QPushButton* closeButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_start;
    ClassChoice m_choice;
};

// current: the code, or else the name, of the department to open on (none:
// the first).
ClassChoice ShowClassPicker(const QString& current = {});
