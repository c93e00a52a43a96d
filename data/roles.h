#pragma once
// Who may do what. On a server the database knows three group roles, each
// with the rights of the one before and more:
//   brimsoll_clerk       enters, changes and deletes expenses in open periods
//                        and reads everything else;
//   brimsoll_accountant  also keeps departments, employees, positions,
//                        categories and formulas, imports and takes imports
//                        back, and closes and reopens periods;
//   brimsoll_admin       also backs up, restores, rebuilds and runs the
//                        updater's scripts.
// The database's owner (and a superuser) counts as admin. The server enforces
// the roles with its grants and its triggers; the programs follow them so as
// not to offer what would be refused. On the file every user may do all.

#include "data/dbengine.h"

#include <QString>

enum class UserRole { None = 0, Clerk = 1, Accountant = 2, Admin = 3 };

// The user as the database knows it and the highest role the user has.
struct SessionAccess {
    QString user; // the server's login; on the file, the operating-system user
    UserRole role = UserRole::Admin;
};

// Asks the database. Throws EDatabaseError.
SessionAccess ReadSessionAccess(DbEngine& db);

// The role's name for the user: "录入员", "会计", "管理员" ("无角色" for None).
QString RoleTitle(UserRole role);
// The server's name of the role: "brimsoll_clerk" and so on (empty for None).
QString RoleServerName(UserRole role);
// "需要“会计”角色（brimsoll_accountant）": what a disabled command's tooltip says.
QString RoleNeededText(UserRole role);
// The role whose grants let it write (insert, change, delete) table; Admin for
// a table no lower role writes. table in any case.
UserRole RoleToWrite(const QString& table);

// The role a command line names: "clerk", "accountant" or "admin"; None for another text.
UserRole RoleNamed(const QString& name);

// On a server: makes the login user a member of role, creating the login
// (without a password: that stays the server administrator's business) when
// there is none, or takes the membership back. Throws EDatabaseError;
// EUserMessage on the file, which has no roles.
void GrantRole(DbEngine& db, UserRole role, const QString& user);
void RevokeRole(DbEngine& db, UserRole role, const QString& user);

// The operating-system user running this program.
QString OsUserName();
