#pragma once
// The rebuild dialog: deletes the business data, and on request the basic
// information, so a system can start afresh after trial use.

#include "data/dataset.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;

class RebuildDialog final : public QDialog {
    Q_OBJECT
public:
    RebuildDialog();

    QCheckBox* clearBusinessDataBox() const { return m_clearBusinessDataBox; }
    QCheckBox* clearBasicInformationBox() const { return m_clearBasicInformationBox; }
    QPushButton* rebuildButton() const { return m_rebuildButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    const QStringList& statements() const { return m_statements; }

    // Runs the rebuild statements that apply, all or none; the basic
    // information is deleted only when basic is set. False (after telling the
    // user which statement failed) when one failed.
    bool runStatements(bool basic);

public Q_SLOTS:
    void rebuild();
    void checkBusinessDataWithBasic();
    void uncheckBasicWithoutBusinessData();

private:
    QGroupBox* m_warningBox;
    QPlainTextEdit* m_warningText;
    QCheckBox* m_clearBusinessDataBox;
    QCheckBox* m_clearBasicInformationBox;
    QPushButton* m_rebuildButton;
    QPushButton* m_cancelButton;
    TCommand m_command;
    QStringList m_statements;
};

void ShowRebuildDialog();
