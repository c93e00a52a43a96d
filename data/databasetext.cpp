/*
 * Interprets database texts: it tells a server connection text from a file path, parses connection
 * texts with the PostgreSQL client library's parser, and reads the Connection= entry of
 * Brimsoll.ini. ChooseDatabase takes the first non-empty of the argument, BRIMSOLL_DB, the ini
 * entry and the default file. It refuses an ini server text that carries a password. The
 * display-name and password-hiding helpers parse with the same library, so what they show matches
 * what a connection would use.
 */
#include "data/databasetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <libpq-fe.h>

namespace {

// The options of a connection text, as the client library reads them; empty
// when it cannot read them.
QHash<QString, QString> ConnectionOptions(const QString& text, bool* readable = nullptr) {
    QHash<QString, QString> options;
    char* message = nullptr;
    // PQconninfoParse returns null for text it cannot parse and may then allocate a message, which
    // is freed unused; the returned array ends at an entry whose keyword is null.
    PQconninfoOption* parsed = PQconninfoParse(text.toUtf8().constData(), &message);
    if (readable)
        *readable = parsed != nullptr;
    if (message)
        PQfreemem(message);
    if (!parsed)
        return options;
    for (PQconninfoOption* o = parsed; o->keyword; ++o) {
        // Options the text leaves unset have a null val and are left out, so a missing key reads
        // as empty.
        if (o->val)
            options.insert(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
    }
    PQconninfoFree(parsed);
    return options;
}

// The Connection= entry of the [Database] section of an ini file; empty when
// there is none. Section and key names ignore case, as they always have.
QString IniConnection(const QString& file) {
    QFile ini(file);
    if (!ini.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString text = QString::fromUtf8(ini.readAll());
    // A UTF-8 byte order mark would otherwise stay in front of the first line and hide a leading
    // section header.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    bool inDatabase = false;
    QString connection;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            // Each header switches the flag, so entries under any other section are ignored until
            // [Database] comes again.
            inDatabase = line.compare(QStringLiteral("[Database]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // equals > 0 skips lines with no '=' or an empty key; a later Connection entry overwrites
        // an earlier one, so the last one wins.
        if (inDatabase && equals > 0 &&
            line.left(equals).trimmed().compare(QStringLiteral("Connection"), Qt::CaseInsensitive) == 0)
            connection = line.mid(equals + 1).trimmed();
    }
    return connection;
}

} // namespace

bool IsServerDatabaseText(const QString& text) {
    return text.startsWith(QStringLiteral("postgresql://")) ||
           text.startsWith(QStringLiteral("postgres://")) || text.contains(u'=');
}

bool CarriesPassword(const QString& text) {
    bool readable = false;
    const QHash<QString, QString> options = ConnectionOptions(text, &readable);
    if (readable)
        return !options.value(QStringLiteral("password")).isEmpty();
    // A text the library cannot read is judged by its look.
    static const QRegularExpression look(QStringLiteral(R"((\bpassword\s*=)|(://[^/@]*:[^/@]*@))"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The pattern matches a password keyword followed by '=', or a user:password@ part after
    // "://".
    return look.match(text).hasMatch();
}

QString WithoutPassword(const QString& message, const QString& connection) {
    // The library's reading comes first; the pattern then adds each password as written, so a text
    // the library cannot parse is still covered.
    QStringList passwords{ConnectionOptions(connection).value(QStringLiteral("password"))};
    static const QRegularExpression written(
        QStringLiteral(R"(password\s*=\s*'?([^\s']+)|://[^/@:]*:([^/@]*)@)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpressionMatch& m : written.globalMatch(connection)) {
        // Each match fills only one of the two groups; the other gives an empty string, which the
        // loop below skips.
        passwords.append(m.captured(1));
        passwords.append(m.captured(2));
    }
    QString hidden = message;
    for (const QString& password : passwords) {
        if (!password.isEmpty())
            hidden.replace(password, QStringLiteral("******"));
    }
    return hidden;
}

QString ServerDisplayName(const QString& database, const QString& host, const QString& port) {
    // Example: ("acme", "", "5433") gives "PostgreSQL acme@localhost:5433".
    QString where = host.isEmpty() ? QStringLiteral("localhost") : host;
    if (!port.isEmpty())
        where += u':' + port;
    return QStringLiteral("PostgreSQL %1@%2").arg(database, where);
}

QString DatabaseDisplayName(const QString& text) {
    if (!IsServerDatabaseText(text))
        return QDir::toNativeSeparators(text);
    const QHash<QString, QString> options = ConnectionOptions(text);
    QString database = options.value(QStringLiteral("dbname"));
    // Only dbname or service, host and port are used, so a password never appears in the name.
    if (database.isEmpty())
        database = options.value(QStringLiteral("service"));
    return ServerDisplayName(database, options.value(QStringLiteral("host")),
                             options.value(QStringLiteral("port")));
}

DatabaseChoice ChooseDatabase(const QString& programDir, const QString& explicitText) {
    // An explicit text or BRIMSOLL_DB is taken as given; only the ini entry is checked for a
    // password.
    if (!explicitText.isEmpty())
        return {explicitText, {}, {}};
    const QString environment = qEnvironmentVariable("BRIMSOLL_DB").trimmed();
    if (!environment.isEmpty())
        return {environment, {}, {}};
    const QString configured = IniConnection(programDir + QStringLiteral("Brimsoll.ini"));
    if (configured.isEmpty())
        return {programDir + QStringLiteral("DB/Data.MDB"), {}, {}};
    if (IsServerDatabaseText(configured)) {
        // A refused choice leaves database empty and fills both refusal texts, so refused() is
        // true.
        if (CarriesPassword(configured))
            return {{},
                    QStringLiteral("Brimsoll.ini 的数据库连接中含有密码，不能使用。\n"
                                   "请删去 Connection= 中的密码，把密码写入 ~/.pgpass 文件。"),
                    QStringLiteral("the connection in Brimsoll.ini carries a password; remove it and put the "
                                   "password in ~/.pgpass")};
        return {configured, {}, {}};
    }
    // Example: with programDir "/opt/b/", "data/x.mdb" becomes "/opt/b/data/x.mdb"; an absolute
    // path is kept.
    return {QFileInfo(configured).isRelative() ? programDir + configured : configured, {}, {}};
}
