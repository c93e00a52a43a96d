#pragma once
// The about box: the product name, its version and the program picture.

#include <QDialog>

class QPushButton;

class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    AboutDialog();
    QPushButton* closeButton() const { return m_closeButton; }

private:
    QPushButton* m_closeButton;
};

void ShowAbout();
