#pragma once
// The position edit dialog: adds or changes one position; proposes a code
// from the pinyin initials of the name.

#include <QDialog>

class QLineEdit;
class QPushButton;
class TDataSet;

class PositionDialog final : public QDialog {
    Q_OBJECT
public:
    explicit PositionDialog(int id);

    bool loadPosition();
    bool savePosition();
    void proposeCode();
    void saveAndClose();

    bool saved() const { return !m_notSaved; }

    QLineEdit* nameEdit;
    QLineEdit* codeEdit;
    QPushButton* confirmButton;
    QPushButton* cancelButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_id;
    TDataSet* m_position;
    bool m_notSaved = true;
};

// Adds (id -1) or changes a position; true when saved.
bool ShowPositionDialog(int id);
