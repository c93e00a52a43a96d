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

class TfrmEmployeeEdit final : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEmployeeEdit(const QString& departmentCode);
    ~TfrmEmployeeEdit() override;

    bool ReadyData(int id);
    bool SaveData();
    void cmdRegClick();
    void cmdCloseClick();

    bool Saved() const { return !m_notSaved; }

    QLineEdit* EditTrueName;
    QComboBox* cmbSex;
    QLineEdit* EditTelePhone;
    QLineEdit* EditMobileCode;
    QLineEdit* EditEMail;
    QLineEdit* EditAddress;
    QLineEdit* EditPostCode;
    QPlainTextEdit* EditMemo;
    QComboBox* cmbFuncName;
    QPushButton* cmdReg;
    QPushButton* cmdClose;
    QComboBox* cmbZZStu;

private:
    // The values the controls stand for, field by field, as they would be written.
    QHash<QString, QVariant> FieldValues() const;

    QString m_departmentCode;
    // What the controls stood for when the row was loaded: a field the user
    // left alone is not written, so a stored value the controls cannot show
    // (a text over its limit, a sex or status outside the lists) stays as it is.
    QHash<QString, QVariant> m_loaded;
    QString m_existingCode;
    QStringList ListFuncCode;
    TDataSet* dsQuery;
    bool m_notSaved = true;
};

// Adds (id -1) or changes an employee of the department; true when saved.
bool ShowEmployeeEdit(const QString& departmentCode, int id);
