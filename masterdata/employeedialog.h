#pragma once
// The employee edit dialog: adds or changes one employee and gives a new
// employee its code.

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QVariant>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDataSet;

class EmployeeDialog final : public QDialog {
    Q_OBJECT
public:
    explicit EmployeeDialog(const QString& departmentCode);
    ~EmployeeDialog() override;

    bool loadEmployee(int id);
    bool saveEmployee();
    void saveAndClose();

    bool saved() const { return !m_notSaved; }

    QLineEdit* nameEdit;
    QComboBox* sexBox;
    QLineEdit* phoneEdit;
    QLineEdit* mobileEdit;
    QLineEdit* emailEdit;
    QLineEdit* addressEdit;
    QLineEdit* postCodeEdit;
    QPlainTextEdit* noteEdit;
    QComboBox* positionBox;
    QPushButton* saveButton;
    QPushButton* cancelButton;
    QComboBox* employmentStatusBox;

private:
    // The values the controls stand for, field by field, as they would be written.
    QHash<QString, QVariant> fieldValues() const;

    QString m_departmentCode;
    // What the controls stood for when the row was loaded: a field the user
    // left alone is not written, so a stored value the controls cannot show
    // (a text over its limit, a sex or status outside the lists) stays as it is.
    QHash<QString, QVariant> m_loaded;
    QString m_existingCode;
    QStringList m_positionCodes;
    TDataSet* m_employee;
    bool m_notSaved = true;
};

// Adds (id -1) or changes an employee of the department; true when saved.
bool ShowEmployeeDialog(const QString& departmentCode, int id);
