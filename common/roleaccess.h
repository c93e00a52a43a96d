#pragma once
// Commands follow the user's role. A command that needs a higher role than
// the user has is disabled for good, its tooltip naming the role it needs
// (RoleNeededText): the window enabling it later (a list loaded, a row
// chosen) leaves it disabled. A command the role allows is left as it is.

#include "data/roles.h"

#include <initializer_list>

class QAction;
class QWidget;

// True when the user's role is needed or higher.
bool RoleAllows(const SessionAccess& access, UserRole needed);

void RequireRole(QAction* command, UserRole needed, const SessionAccess& access);
void RequireRole(QWidget* command, UserRole needed, const SessionAccess& access);
void RequireRole(std::initializer_list<QAction*> commands, UserRole needed, const SessionAccess& access);
void RequireRole(std::initializer_list<QWidget*> commands, UserRole needed, const SessionAccess& access);
