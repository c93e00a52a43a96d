/*
 * Builds the fixed-size about box, with the program picture beside the enlarged bold product name
 * and a default close button below it, and ShowAbout runs it modally through RunModal with no
 * parent.
 */
#include "shell/aboutdialog.h"

#include "common/appearance.h"
#include "common/openwindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutDialog::AboutDialog()
    : m_closeButton(new QPushButton(QStringLiteral("关闭(&X)"), this)) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("关于.."));
    // Only the title and close-button hints are listed, so the frame offers no minimize or
    // maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("pictureLabel"));
    picture->setPixmap(AppIcon().pixmap(64, 64));
    auto* product = new QLabel(QStringLiteral("Brimsoll管理系统 V1.0"), this);
    product->setObjectName(QStringLiteral("productNameLabel"));
    QFont font = product->font();
    font.setPointSize(font.pointSize() + 4);
    font.setBold(true);
    product->setFont(font);

    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    // As the default button it answers Enter, and accept ends the modal run.
    m_closeButton->setDefault(true);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(12);
    top->addWidget(product, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 14);
    layout->addLayout(top);
    layout->addSpacing(16);
    layout->addLayout(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ShowAbout() {
    RunModal<AboutDialog>(std::make_unique<AboutDialog>(), nullptr);
}
