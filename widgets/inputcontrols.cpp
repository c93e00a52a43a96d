/*
 * Factories for controls built alike across windows. Each creates the widget under the given
 * parent, which then owns it, sets its object name and fixed properties, and returns it for the
 * caller to lay out.
 */
#include "widgets/inputcontrols.h"

#include "common/appearance.h"

#include <QColor>
#include <QDateEdit>
#include <QPushButton>
#include <QToolButton>

QDateEdit* MakeDatePicker(QWidget* parent, const QString& name) {
    auto* picker = new QDateEdit(parent);
    picker->setObjectName(name);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return picker;
}

QToolButton* MakePickerButton(QWidget* parent, const QString& name, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(GlyphIcon(QStringLiteral("…"), QColor(0x2f, 0x6f, 0xa8)));
    button->setIconSize(QSize(16, 16));
    return button;
}

QPushButton* MakeNamedButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}
