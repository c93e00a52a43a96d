/*
 * Disables the commands the user's role does not reach and keeps them disabled, giving each a
 * tooltip that names the role needed. An action is turned off again from its own enabledChanged
 * signal; a widget is watched by an event filter that disables it again whenever it becomes
 * enabled.
 */
#include "common/roleaccess.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QWidget>

namespace {

// Turns its widget off again whenever something turns it on.
class KeepDisabled final : public QObject {
public:
    explicit KeepDisabled(QWidget* widget)
        : QObject(widget)
        , m_widget(widget) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Acts only once the widget has become enabled; the setEnabled(false) here raises another
        // EnabledChange, which finds WA_Disabled set and stops there.
        if (watched == m_widget && event->type() == QEvent::EnabledChange &&
            !m_widget->testAttribute(Qt::WA_Disabled))
            m_widget->setEnabled(false);
        return false;
    }

private:
    QWidget* m_widget;
};

} // namespace

bool RoleAllows(const SessionAccess& access, UserRole needed) {
    // Compares the roles' values, so a role equal to or above needed passes.
    return access.role >= needed;
}

void RequireRole(QAction* command, UserRole needed, const SessionAccess& access) {
    if (RoleAllows(access, needed))
        return;
    command->setEnabled(false);
    command->setToolTip(RoleNeededText(needed));
    // The action itself is the connection's context, so the connection ends when the action is
    // destroyed.
    QObject::connect(command, &QAction::enabledChanged, command, [command](bool enabled) {
        if (enabled)
            command->setEnabled(false);
    });
    // A menu shows the tooltips of its entries only when asked to.
    for (QObject* shown : command->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(shown))
            menu->setToolTipsVisible(true);
    }
}

void RequireRole(QWidget* command, UserRole needed, const SessionAccess& access) {
    if (RoleAllows(access, needed))
        return;
    command->setEnabled(false);
    command->setToolTip(RoleNeededText(needed));
    // Parented to the widget, so the filter is deleted together with it.
    new KeepDisabled(command);
}

void RequireRole(std::initializer_list<QAction*> commands, UserRole needed, const SessionAccess& access) {
    for (QAction* command : commands)
        RequireRole(command, needed, access);
}

void RequireRole(std::initializer_list<QWidget*> commands, UserRole needed, const SessionAccess& access) {
    for (QWidget* command : commands)
        RequireRole(command, needed, access);
}
