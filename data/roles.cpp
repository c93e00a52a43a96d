/*
 * Maps the application's user roles to server roles and back, reads which role the current session
 * holds, and grants or revokes roles for a login. A database file has no roles, so its user is
 * always an admin and granting or revoking a role there throws. On a server, one query ranks the
 * session user, and the Names table turns that rank into a title and a server role name.
 */
#include "data/roles.h"

#include <QStringList>
#include <pwd.h>
#include <unistd.h>

namespace {

// The tables an accountant writes beyond a clerk's TBillDetail.
const QStringList& AccountantTables() {
    static const QStringList tables{
        QStringLiteral("TEmpClass"),       QStringLiteral("TCustClass"),    QStringLiteral("TEmployee"),
        QStringLiteral("TFunc"),           QStringLiteral("TFormula"),      QStringLiteral("TImportBatch"),
        QStringLiteral("TImportedBill"),   QStringLiteral("TClosingRun"),   QStringLiteral("TClosingTable"),
        QStringLiteral("TClosingHistory"), QStringLiteral("TClosedPeriod"),
    };
    return tables;
}

// Each role's name for the user and on the server, in the order of UserRole.
struct RoleNames {
    const char16_t* title;
    const char* server;
};
// Indexed by int(role), so the rank 0 to 3 from ReadSessionAccess picks an entry directly; None
// has an empty server name.
constexpr RoleNames Names[] = {
    {u"无角色", ""},
    {u"录入员", "brimsoll_clerk"},
    {u"会计", "brimsoll_accountant"},
    {u"管理员", "brimsoll_admin"},
};

} // namespace

SessionAccess ReadSessionAccess(DbEngine& db) {
    if (!db.databaseFile().isEmpty())
        return {OsUserName(), UserRole::Admin};
    // The owner of the database and a superuser are admins whatever roles
    // they hold; a cluster that has not got the roles yet grants none.
    const auto member = [](const char* role) {
        return QStringLiteral("(to_regrole('%1') is not null and pg_has_role(session_user, '%1', 'MEMBER'))")
            .arg(QLatin1String(role));
    };
    // The case is tested highest first, so a user holding several roles gets the strongest: a
    // member of both brimsoll_accountant and brimsoll_clerk ranks 2.
    const DbRows rows = db.query(
        QStringLiteral("select session_user::text, case when d.datdba = r.oid or r.rolsuper or %1 then 3 "
                       "when %2 then 2 when %3 then 1 else 0 end "
                       "from pg_database d, pg_roles r where d.datname = current_database() and r.rolname = "
                       "session_user")
            .arg(member("brimsoll_admin"), member("brimsoll_accountant"), member("brimsoll_clerk")));
    // With no matching row, the empty vector gives an empty name and rank 0, which is None.
    const QVector<QVariant> row = rows.rows.value(0);
    return {row.value(0).toString(), UserRole(row.value(1).toInt())};
}

QString RoleTitle(UserRole role) {
    return QString::fromUtf16(Names[int(role)].title);
}

QString RoleServerName(UserRole role) {
    return QString::fromLatin1(Names[int(role)].server);
}

QString RoleNeededText(UserRole role) {
    return QStringLiteral("需要“%1”角色（%2）").arg(RoleTitle(role), RoleServerName(role));
}

UserRole RoleToWrite(const QString& table) {
    // Names are matched case-insensitively, and any table not listed needs an admin.
    if (table.compare(QStringLiteral("TBillDetail"), Qt::CaseInsensitive) == 0)
        return UserRole::Clerk;
    if (AccountantTables().contains(table, Qt::CaseInsensitive))
        return UserRole::Accountant;
    return UserRole::Admin;
}

UserRole RoleNamed(const QString& name) {
    for (const UserRole role : {UserRole::Clerk, UserRole::Accountant, UserRole::Admin}) {
        // The name comes without its prefix: "clerk" matches brimsoll_clerk, and a name matching
        // none of the three gives None.
        if (RoleServerName(role) == QStringLiteral("brimsoll_") + name)
            return role;
    }
    return UserRole::None;
}

namespace {

// The login's name as the server quotes it within a statement.
QString ServerLogin(DbEngine& db, const QString& user) {
    if (!db.databaseFile().isEmpty())
        throw EUserMessage(QStringLiteral("数据库文件没有角色，每个用户都可以使用全部功能"));
    // quote_ident adds quotes only where the name needs them, such as for upper case, so the
    // result can be placed straight into CREATE, GRANT and REVOKE.
    return db.query(QStringLiteral("select quote_ident(?)"), {user}).rows.value(0).value(0).toString();
}

} // namespace

void GrantRole(DbEngine& db, UserRole role, const QString& user) {
    const QString login = ServerLogin(db, user);
    db.beginWriteTransaction();
    try {
        // The lookup uses the bare name, because rolname holds it unquoted.
        if (db.query(QStringLiteral("select 1 from pg_roles where rolname = ?"), {user}).rows.isEmpty())
            db.executeNativeScript(QStringLiteral("CREATE ROLE %1 LOGIN").arg(login));
        db.executeNativeScript(QStringLiteral("GRANT %1 TO %2").arg(RoleServerName(role), login));
        db.commit();
    } catch (const EDatabaseError&) {
        db.rollback();
        throw;
    }
}

void RevokeRole(DbEngine& db, UserRole role, const QString& user) {
    db.executeNativeScript(
        QStringLiteral("REVOKE %1 FROM %2").arg(RoleServerName(role), ServerLogin(db, user)));
}

QString OsUserName() {
    // The first non-empty variable wins; if all are empty and the account lookup fails, the
    // numeric user ID is used.
    for (const char* variable : {"USER", "USERNAME", "LOGNAME"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty())
            return name;
    }
    // A session without a login's variables (a service, say): the account it runs as.
    if (const passwd* account = getpwuid(getuid()))
        return QString::fromLocal8Bit(account->pw_name);
    return QString::number(getuid());
}
