// brimsoll-db init --db FILE|CONNECTION
// brimsoll-db copy --from FILE|CONNECTION --to FILE|CONNECTION [--replace]
// brimsoll-db check [--db FILE|CONNECTION]
// brimsoll-db close --from YYYY-MM-DD --to YYYY-MM-DD [--accept-failures] [--db FILE|CONNECTION]
// brimsoll-db reopen --from YYYY-MM-DD --to YYYY-MM-DD --reason TEXT [--db FILE|CONNECTION]
// brimsoll-db periods [--db FILE|CONNECTION]
// brimsoll-db import --expenses FILE [--dry-run] [--sheet NAME] [--encoding gbk|utf-8] [--db FILE|CONNECTION]
// brimsoll-db undo-import BATCH [--db FILE|CONNECTION]
// brimsoll-db grant|revoke clerk|accountant|admin LOGIN [--db CONNECTION]
// brimsoll-db audit [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--user USER] [--table TABLE] [--db
// FILE|CONNECTION]
//
// Sets up and moves whole databases: init creates the schema in an empty
// database (a file that does not exist is created); copy copies the seven
// tables with every row between a file and a server in either direction, in
// one transaction on the target, refusing a target that holds data unless
// --replace is given; check tells whether the schema is there, its version and
// how many rows each table holds; close closes a period, storing its tables as
// they are (refused when it overlaps a closed period, or when allocation cells
// fail unless --accept-failures is given); reopen reopens exactly a closed
// period, for a reason; periods lists the closed periods and the history of
// closings and reopenings; import checks every row of a CSV file or workbook
// of expenses and writes them as one batch only when none is bad (--dry-run
// only checks); undo-import takes a batch back; grant makes a login of the
// server a member of a role (creating the login, without a password, when
// missing) and revoke takes the membership back; audit writes the rows of the
// audit trail a period, a user and a table pick, newest first, as CSV. A database of an older schema version
// is brought up to date first (a copy's source is only read); one of a newer version than this program knows
// is refused. Messages go to standard error, one line each, in Chinese with English after, never with a
// password.

#include "audit/auditrules.h"
#include "closing/periodclose.h"
#include "common/helpers.h"
#include "data/databasetext.h"
#include "data/datamodule.h"
#include "data/dbcopy.h"
#include "data/roles.h"
#include "data/schemaversion.h"
#include "imports/expenseimport.h"
#include "imports/importfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

// The usage text, the Chinese block first and then the English one. Fail appends it to standard
// error after a bad option, and main writes it to standard output ahead of Help when --help is
// given.
const char Usage[] =
    "用法：brimsoll-db init --db 文件|连接\n"
    "      brimsoll-db copy --from 文件|连接 --to 文件|连接 [--replace]\n"
    "      brimsoll-db check [--db 文件|连接]\n"
    "      brimsoll-db close --from 年-月-日 --to 年-月-日 [--accept-failures] [--db 文件|连接]\n"
    "      brimsoll-db reopen --from 年-月-日 --to 年-月-日 --reason 原因 [--db 文件|连接]\n"
    "      brimsoll-db periods [--db 文件|连接]\n"
    "      brimsoll-db import --expenses 文件 [--dry-run] [--sheet 工作表] [--encoding gbk|utf-8] [--db "
    "文件|连接]\n"
    "      brimsoll-db undo-import 批次 [--db 文件|连接]\n"
    "      brimsoll-db grant|revoke clerk|accountant|admin 登录名 [--db 连接]\n"
    "      brimsoll-db audit [--from 年-月-日] [--to 年-月-日] [--user 用户] [--table 表] [--db 文件|连接]\n"
    "usage: brimsoll-db init --db FILE|CONNECTION\n"
    "       brimsoll-db copy --from FILE|CONNECTION --to FILE|CONNECTION [--replace]\n"
    "       brimsoll-db check [--db FILE|CONNECTION]\n"
    "       brimsoll-db close --from YYYY-MM-DD --to YYYY-MM-DD [--accept-failures] [--db FILE|CONNECTION]\n"
    "       brimsoll-db reopen --from YYYY-MM-DD --to YYYY-MM-DD --reason TEXT [--db FILE|CONNECTION]\n"
    "       brimsoll-db periods [--db FILE|CONNECTION]\n"
    "       brimsoll-db import --expenses FILE [--dry-run] [--sheet NAME] [--encoding gbk|utf-8] [--db "
    "FILE|CONNECTION]\n"
    "       brimsoll-db undo-import BATCH [--db FILE|CONNECTION]\n"
    "       brimsoll-db grant|revoke clerk|accountant|admin LOGIN [--db CONNECTION]\n"
    "       brimsoll-db audit [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--user USER] [--table TABLE] [--db "
    "FILE|CONNECTION]\n";

// The long help, written only after Usage on --help. Its exit-status table describes the two codes
// below, so a change to BadData or BadOption must be mirrored here.
const char Help[] =
    "\n"
    "建立数据库，或在数据库文件与 PostgreSQL 服务器之间整库复制。\n"
    "Sets up a database, or copies a whole database between a file and a PostgreSQL server.\n"
    "\n"
    "命令 (commands):\n"
    "  init     在空数据库中建立表结构；文件不存在时按表结构新建文件；已有表的数据库不予改动\n"
    "           （creates the schema in an empty database, or a new file; refuses a database that has "
    "tables）\n"
    "  copy     把 --from 的七个表连同全部行（保留 ID）复制到 --to，在目标上一次完成：空目标先建表结构，\n"
    "           不存在的文件新建；目标已有数据时不予改动，加 --replace 则替换其数据；失败时目标不变\n"
    "           （copies the seven tables with every row, IDs kept, in one transaction on the target;\n"
    "           an empty target gets the schema, a missing file is created; a target that holds data\n"
    "           is refused unless --replace is given; a failure leaves the target as it was）\n"
    "  check    显示表结构是否齐全、表结构版本及每个表的行数（tells whether the schema is there, its\n"
    "           version and each table's rows）\n"
    "  close    月末结账：保存 --from 至 --to 期间此刻的基本费用统计表（含与不含下级）、费用分摊明细表、\n"
    "           每个分摊单元格的说明、分摊核对和记账分录，此后该期间的费用不能增加、修改或删除；与已结账\n"
    "           期间重叠的不予结账；有分摊公式计算出错时，不加 --accept-failures 不予结账\n"
    "           （closes the period: stores its base tables with and without the levels below, the\n"
    "           allocation table, each allocation cell's explanation, the reconciliation and the journal\n"
    "           lines as they are now; from then on its expenses cannot be inserted, changed or deleted.\n"
    "           Refused when it overlaps a closed period, or, without --accept-failures, when formulas "
    "fail）\n"
    "  reopen   反结账：重新打开恰好为 --from 至 --to 的已结账期间，必须用 --reason "
    "说明原因；结账时保存的表\n"
    "           仍留在历史中（reopens exactly a closed period, for the reason --reason gives; the tables\n"
    "           stored at closing stay in the history）\n"
    "  import   导入 CSV 文件（UTF-8 或 GBK，逗号、分号或制表符分隔）或 .xlsx "
    "工作簿中的费用：按标题识别各列，\n"
    "           逐行检查；有任何一行有误则什么都不写入，每行错误在标准错误输出一行；全部无误则作为一个批次\n"
    "           一次写入，在标准输出写 batch=批次 records=条数；--dry-run 只检查不写入\n"
    "           （imports the expenses of a CSV file or a workbook: every row is checked, and a file with a\n"
    "           bad row writes nothing, one line per bad row on standard error; otherwise the rows are\n"
    "           written as one batch and batch=B records=N printed; --dry-run only checks）\n"
    "  undo-import  撤销一个导入批次，删除它写入的费用记录（其中有已结账期间的记录时拒绝）\n"
    "           （takes an import batch back, removing its records; refused while one lies in a closed "
    "period）\n"
    "  grant    在服务器上让登录用户成为角色 clerk（录入员）、accountant（会计）或 admin（管理员）的成员；\n"
    "           该登录用户不存在时新建（不设密码）（makes a login a member of a role, creating the login\n"
    "           without a password when missing）\n"
    "  revoke   收回登录用户的角色（takes a login's role back）\n"
    "  periods  列出已结账的期间以及结账、反结账的历史（lists the closed periods and the history of\n"
    "           closings and reopenings）\n"
    "  audit    把操作记录按时间从新到旧写到标准输出，为 UTF-8 的 CSV，列为 "
    "时间,用户,表,记录,操作,修改前,修改后\n"
    "           （修改前、修改后为记录的 JSON 原文）；--from、--to 限定日期，--user 限定用户，--table "
    "限定表\n"
    "           （表名如 TBillDetail，或其中文名如 费用明细）\n"
    "           （writes the audit trail, newest first, to standard output as UTF-8 CSV with the columns\n"
    "           time, user, table, record, action, values before, values after (the JSON as recorded);\n"
    "           --from and --to pick the days, --user the user, --table the table, by its stored or Chinese "
    "name）\n"
    "\n"
    "数据库可以是文件，也可以是 PostgreSQL 服务器的连接，如 host=/run/postgresql dbname=acme 或\n"
    "postgresql://主机/数据库；密码请写入 ~/.pgpass。check 不带 --db 时按环境变量 BRIMSOLL_DB、\n"
    "程序目录下的 Brimsoll.ini，最后为程序目录下的 DB/Data.MDB；close、reopen、periods 和 audit 也是这样。\n"
    "(A database is a file or a PostgreSQL connection such as host=/run/postgresql dbname=acme or\n"
    "postgresql://host/db; put passwords in ~/.pgpass. Without --db, check opens BRIMSOLL_DB, then\n"
    "Brimsoll.ini beside the program, then DB/Data.MDB beside the program; so do close, reopen, "
    "periods and audit.)\n"
    "\n"
    "退出状态 (exit status):\n"
    "  0  成功（success）\n"
    "  1  无法打开、读取或写入数据库，或目标被拒绝，或数据库的表结构版本比本程序新，或结账、\n"
    "     反结账被拒绝（每个原因一行）\n"
    "     （a database could not be opened, read or written, or the target was refused, or a\n"
    "     database's schema version is newer than this program, or a close or reopen was refused,\n"
    "     one line per reason）\n"
    "  2  命令或选项有误（a bad command or option）\n";

// Exit statuses.
constexpr int BadData = 1;
// Only this code makes Fail append the usage text, so every failure to open, read or write a
// database stays a single line.
constexpr int BadOption = 2;

// The message in Chinese, then in English.
int Fail(int code, const QString& chinese, const QString& english) {
    // Chinese and English are joined into one line, the English in fullwidth parentheses, and
    // written as UTF-8 bytes. For example, Fail(1, "无法打开", "cannot open") prints the program
    // prefix followed by "无法打开（cannot open）".
    std::fprintf(stderr, "brimsoll-db: %s\n", (chinese + u'（' + english + u'）').toUtf8().constData());
    // Usage follows only a command-line mistake, never a data failure.
    if (code == BadOption)
        std::fputs(Usage, stderr);
    // The code is handed back so callers can write "return Fail(...)" and pass it straight out as
    // the exit status.
    return code;
}

// A message that is no failure, in Chinese, then in English.
void Notice(const QString& chinese, const QString& english) {
    // Same format as Fail, but no status is returned, so the run goes on.
    std::fprintf(stderr, "brimsoll-db: %s\n", (chinese + u'（' + english + u'）').toUtf8().constData());
}

// Says which files an interrupted earlier write of database left, now removed.
void RemoveLeftovers(const QString& database) {
    // A connection text names no local file, so there is nothing to clean up.
    if (IsServerDatabaseText(database))
        return;
    // RemoveLeftoverTemporaries returns the paths it removed, and one notice is written for each,
    // shown with the platform's separators.
    for (const QString& file : RemoveLeftoverTemporaries(database))
        Notice(QStringLiteral("已删除上次中断时留下的临时文件 %1").arg(QDir::toNativeSeparators(file)),
               QStringLiteral("removed %1, left by an interrupted run").arg(QDir::toNativeSeparators(file)));
}

// Results go to standard output one UTF-8 line at a time, while messages go to standard error, so
// the output can be piped on its own.
void Print(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
}

// Filled by Parse. A string stays empty, or null, when its option was not given.
struct Options {
    QString command;
    QString db;
    QString from;
    QString to;
    // Null when --reason was absent: Parse refuses an empty value, so a given reason is never
    // empty, and later checks test isNull for presence.
    QString reason;
    QString expenses; // the file import reads
    QString sheet;
    QString encoding;
    QString batch; // of undo-import
    QString role;  // of grant and revoke
    QString login; // of grant and revoke
    QString user;  // of audit
    QString table; // of audit
    // Set by a bare switch and never reset, so repeating a switch is harmless.
    bool dryRun = false;
    bool replace = false;
    bool acceptFailures = false;
    bool help = false;
    // The period of close and reopen.
    StatPeriod period;
    // The rows audit lists.
    AuditFilter trail;
};

// Decides how the two positional words after grant or revoke are taken, and which handler main
// calls.
bool IsRoleCommand(const QString& command) {
    return command == QStringLiteral("grant") || command == QStringLiteral("revoke");
}

// An empty Chinese text means success, so a default-constructed value is "no error". Every failing
// return fills both texts.
struct OptionError {
    QString chinese;
    QString english;
    bool isError() const { return !chinese.isEmpty(); }
};

// A first pass assigns each argument to a field, and a second pass checks the combinations the
// command allows. The first problem found is returned, so at most one message is printed. On
// success for close and reopen it also fills period, and for audit it fills trail.
OptionError Parse(const QStringList& args, Options& options) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Captures i by reference, so taking a value moves the loop past it. The default texts
        // describe a database argument.
        auto value = [&](QString& target, const char* name,
                         const QString& chinese = QStringLiteral("文件名或连接"),
                         const QString& english = QStringLiteral("a file or a connection")) -> OptionError {
            // A next argument that is missing, empty or starts with "--" counts as no value, so
            // "--db --replace" reports --db missing instead of taking "--replace" as a file. A
            // value beginning with a single "-" is accepted.
            if (i + 1 >= args.size() || args[i + 1].startsWith(QStringLiteral("--")) || args[i + 1].isEmpty())
                return {QStringLiteral("%1 后面缺少%2").arg(QLatin1String(name), chinese),
                        QStringLiteral("%1 needs %2").arg(QLatin1String(name), english)};
            // Advances i so the value is not read again as an option or a command.
            target = args[++i];
            return {};
        };
        OptionError error;
        // --help only sets a flag; later arguments are still read, so an unknown option after it
        // is still reported.
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h"))
            options.help = true;
        else if (a == QStringLiteral("--db"))
            error = value(options.db, "--db");
        else if (a == QStringLiteral("--from"))
            error = value(options.from, "--from");
        else if (a == QStringLiteral("--to"))
            error = value(options.to, "--to");
        else if (a == QStringLiteral("--reason"))
            error = value(options.reason, "--reason", QStringLiteral("原因"), QStringLiteral("a reason"));
        else if (a == QStringLiteral("--expenses"))
            error = value(options.expenses, "--expenses", QStringLiteral("文件名"), QStringLiteral("a file"));
        else if (a == QStringLiteral("--sheet"))
            error =
                value(options.sheet, "--sheet", QStringLiteral("工作表名"), QStringLiteral("a sheet's name"));
        else if (a == QStringLiteral("--encoding"))
            error =
                value(options.encoding, "--encoding", QStringLiteral("编码"), QStringLiteral("an encoding"));
        else if (a == QStringLiteral("--user"))
            error = value(options.user, "--user", QStringLiteral("用户名"), QStringLiteral("a user"));
        else if (a == QStringLiteral("--table"))
            error = value(options.table, "--table", QStringLiteral("表名"), QStringLiteral("a table"));
        else if (a == QStringLiteral("--dry-run"))
            options.dryRun = true;
        else if (a == QStringLiteral("--replace"))
            options.replace = true;
        else if (a == QStringLiteral("--accept-failures"))
            options.acceptFailures = true;
        else if (options.command.isEmpty() && !a.startsWith(u'-'))
            options.command = a;
        else if (options.command == QStringLiteral("undo-import") && options.batch.isEmpty() &&
                 !a.startsWith(u'-'))
            options.batch = a;
        else if (IsRoleCommand(options.command) && options.role.isEmpty() && !a.startsWith(u'-'))
            options.role = a;
        else if (IsRoleCommand(options.command) && options.login.isEmpty() && !a.startsWith(u'-'))
            options.login = a;
        else
            return {QStringLiteral("未知的选项 %1").arg(a), QStringLiteral("unknown option %1").arg(a)};
        // Stops at the first option whose value is missing.
        if (error.isError())
            return error;
    }
    // With --help, no command or combination is checked, so main can print the help even without a
    // command.
    if (options.help)
        return {};
    const QString& c = options.command;
    // Positional words fill command first, so this only happens when every argument started with
    // "-".
    if (c.isEmpty())
        return {
            QStringLiteral("缺少命令 init、copy、check、close、reopen、periods、import、undo-import、grant、"
                           "revoke 或 audit"),
            QStringLiteral("a command is needed: init, copy, check, close, reopen, periods, import, "
                           "undo-import, grant, revoke or audit")};
    // An unknown word in first place is taken as the command and refused here, so "clerk grant x"
    // fails as unknown command "clerk".
    if (!QStringList{"init", "copy", "check", "close", "reopen", "periods", "import", "undo-import", "grant",
                     "revoke", "audit"}
             .contains(c))
        return {QStringLiteral("未知的命令 %1").arg(c), QStringLiteral("unknown command %1").arg(c)};
    // For "grant clerk alice" the first loop sets command grant, role clerk and login alice. A
    // third word falls through to unknown option, and anything but --db is refused.
    if (IsRoleCommand(c)) {
        // RoleNamed gives None for an unknown role, and also for an empty one when only the
        // command was given.
        if (RoleNamed(options.role) == UserRole::None || options.login.isEmpty())
            return {QStringLiteral("%1 必须给出角色 clerk、accountant 或 admin 和登录名").arg(c),
                    QStringLiteral("%1 needs a role (clerk, accountant or admin) and a login").arg(c)};
        // Every other option is tested, including the bare switches, so the role commands accept
        // --db alone.
        if (!options.from.isEmpty() || !options.to.isEmpty() || options.replace || options.acceptFailures ||
            !options.reason.isNull() || !options.expenses.isEmpty() || !options.sheet.isEmpty() ||
            !options.encoding.isEmpty() || options.dryRun || !options.user.isEmpty() ||
            !options.table.isEmpty())
            return {QStringLiteral("%1 只用 --db").arg(c), QStringLiteral("%1 takes --db only").arg(c)};
        return {};
    }
    // The import options are checked before anything else, so they are refused for every other
    // command, the audit and period commands included.
    const bool import = c == QStringLiteral("import");
    if (!import && (!options.expenses.isEmpty() || !options.sheet.isEmpty() || !options.encoding.isEmpty() ||
                    options.dryRun))
        return {QStringLiteral("--expenses、--sheet、--encoding 和 --dry-run 只用于 import"),
                QStringLiteral("--expenses, --sheet, --encoding and --dry-run are for import only")};
    if (import) {
        if (options.expenses.isEmpty())
            return {QStringLiteral("import 必须用 --expenses 给出文件"),
                    QStringLiteral("import needs --expenses")};
        // Compared lower-cased, so "GBK" and "UTF-8" pass, and "utf8" is taken as another spelling
        // of utf-8.
        if (!options.encoding.isEmpty() &&
            !QStringList{"gbk", "utf-8", "utf8"}.contains(options.encoding.toLower()))
            return {QStringLiteral("--encoding 只能是 gbk 或 utf-8"),
                    QStringLiteral("--encoding is gbk or utf-8")};
    }
    // The batch must parse as a whole number above zero. "abc" fails with number false, and "0"
    // fails on the value; a word starting with "-" never reaches here because the first pass
    // refuses it.
    if (c == QStringLiteral("undo-import")) {
        bool number = false;
        if (options.batch.toLongLong(&number) <= 0 || !number)
            return {QStringLiteral("undo-import 必须给出批次号"),
                    QStringLiteral("undo-import needs a batch number")};
    }
    // import and undo-import take neither a period, nor --replace, --accept-failures or --reason.
    if ((import || c == QStringLiteral("undo-import")) &&
        (!options.from.isEmpty() || !options.to.isEmpty() || options.replace || options.acceptFailures ||
         !options.reason.isNull()))
        return {
            QStringLiteral("%1 不用 --from、--to、--replace、--accept-failures 或 --reason").arg(c),
            QStringLiteral("%1 takes none of --from, --to, --replace, --accept-failures, --reason").arg(c)};
    // Returning here skips the audit, period and copy checks below, which do not concern these two
    // commands.
    if (import || c == QStringLiteral("undo-import"))
        return {};
    // For audit, --from and --to are optional day bounds instead of databases or a closing period.
    const bool audit = c == QStringLiteral("audit");
    if (!audit && (!options.user.isEmpty() || !options.table.isEmpty()))
        return {QStringLiteral("--user 和 --table 只用于 audit"),
                QStringLiteral("--user and --table are for audit only")};
    if (audit) {
        if (options.replace || options.acceptFailures || !options.reason.isNull())
            return {QStringLiteral("audit 不用 --replace、--accept-failures 或 --reason"),
                    QStringLiteral("audit takes none of --replace, --accept-failures, --reason")};
        // Writes each day into the filter through a pointer. An absent day leaves an invalid
        // QDate, which the filter takes as no bound on that side.
        for (const auto& [day, target] :
             {std::pair{options.from, &options.trail.from}, std::pair{options.to, &options.trail.to}}) {
            *target = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
            // Only a day that was given but could not be read, such as one with the wrong layout
            // or a day the calendar lacks, is refused.
            if (!day.isEmpty() && !target->isValid())
                return {QStringLiteral("不是有效的日期：%1").arg(day),
                        QStringLiteral("not a date: %1").arg(day)};
        }
        // The Chinese refusal comes from AuditFilterProblem itself, while the English half is
        // fixed here.
        const QString refusal = AuditFilterProblem(options.trail);
        if (!refusal.isEmpty())
            return {refusal, QStringLiteral("the period starts after it ends")};
        options.trail.user = options.user;
        if (!options.table.isEmpty()) {
            // AuditTableNamed accepts the stored or the Chinese name and gives an empty text for
            // anything else. The refusal then lists what AuditedTables returns.
            options.trail.table = AuditTableNamed(options.table);
            if (options.trail.table.isEmpty())
                return {QStringLiteral("操作记录中没有表 %1，可用的表为 %2")
                            .arg(options.table, AuditedTables().join(QStringLiteral("、"))),
                        QStringLiteral("the audit trail has no table %1").arg(options.table)};
        }
        // Audit may still carry --db, and the database is chosen later in main.
        return {};
    }
    const bool copy = c == QStringLiteral("copy");
    const bool close = c == QStringLiteral("close");
    const bool reopen = c == QStringLiteral("reopen");
    // These two checks come after the audit return, so they only concern init, copy, check, close,
    // reopen and periods.
    if (options.acceptFailures && !close)
        return {QStringLiteral("--accept-failures 只用于 close"),
                QStringLiteral("--accept-failures is for close only")};
    if (!options.reason.isNull() && !reopen)
        return {QStringLiteral("--reason 只用于 reopen"), QStringLiteral("--reason is for reopen only")};
    // For close and reopen, --from and --to are days, and both must be present and valid before
    // the period is built.
    if (close || reopen) {
        if (options.from.isEmpty() || options.to.isEmpty())
            return {QStringLiteral("%1 必须给出 --from 和 --to").arg(c),
                    QStringLiteral("%1 needs --from and --to").arg(c)};
        if (options.replace)
            return {QStringLiteral("--replace 只用于 copy"), QStringLiteral("--replace is for copy only")};
        // Both days are checked first, so the message names the exact argument that is not a
        // yyyy-MM-dd date.
        for (const QString& day : {options.from, options.to}) {
            if (!QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid())
                return {QStringLiteral("不是有效的日期：%1").arg(day),
                        QStringLiteral("not a date: %1").arg(day)};
        }
        // Parsed a second time now that both are known to be valid. PeriodRefusal then judges the
        // order of the two days.
        options.period = {QDate::fromString(options.from, QStringLiteral("yyyy-MM-dd")),
                          QDate::fromString(options.to, QStringLiteral("yyyy-MM-dd"))};
        const QString refusal = PeriodRefusal(options.period);
        if (!refusal.isEmpty())
            return {refusal, QStringLiteral("the period starts after it ends")};
        // Checked after the dates, so a reopen with a bad day and no reason reports the day first.
        if (reopen && options.reason.isNull())
            return {QStringLiteral("reopen 必须用 --reason 说明原因"),
                    QStringLiteral("reopen needs --reason")};
        return {};
    }
    // From here on only init, copy, check and periods remain. For copy, --from and --to are
    // databases, not days.
    if (copy && (options.from.isEmpty() || options.to.isEmpty()))
        return {QStringLiteral("copy 必须给出 --from 和 --to"), QStringLiteral("copy needs --from and --to")};
    // copy names both of its databases itself, so --db would be ambiguous.
    if (copy && !options.db.isEmpty())
        return {QStringLiteral("copy 用 --from 和 --to，不用 --db"),
                QStringLiteral("copy takes --from and --to, not --db")};
    // init, check and periods take no --from, --to or --replace. The message lists all the
    // commands that do accept --from and --to.
    if (!copy && (!options.from.isEmpty() || !options.to.isEmpty() || options.replace))
        return {QStringLiteral("--from 和 --to 只用于 copy、close、reopen 和 audit，--replace 只用于 copy"),
                QStringLiteral(
                    "--from and --to are for copy, close, reopen and audit only, --replace for copy only")};
    // main passes --db straight to Init without the default choice, so init has nothing to fall
    // back on.
    if (c == QStringLiteral("init") && options.db.isEmpty())
        return {QStringLiteral("init 必须给出 --db"), QStringLiteral("init needs --db")};
    // Copying a database onto itself is refused: either the two texts are identical, or, for two
    // files, they resolve to the same canonical path, as "./a.mdb" and "a.mdb" do.
    if (copy) {
        const bool files = !IsServerDatabaseText(options.from) && !IsServerDatabaseText(options.to);
        // canonicalFilePath is empty for a file that does not exist, and the empty check keeps two
        // missing paths from matching.
        const QString fromFile = QFileInfo(options.from).canonicalFilePath();
        if (options.from == options.to ||
            (files && !fromFile.isEmpty() && fromFile == QFileInfo(options.to).canonicalFilePath()))
            return {QStringLiteral("源数据库和目标数据库是同一个"),
                    QStringLiteral("the source and the target are the same database")};
    }
    return {};
}

// A database's failure, without the password its connection text may carry.
QString Reason(const QString& message, const QString& database) {
    // simplified() folds line breaks and runs of spaces so the message stays on one line.
    // WithoutPassword then removes a password the connection text may carry.
    return WithoutPassword(message.simplified(), database);
}

// code is set only when opening fails. Callers test the pointer and return code when it is null.
std::unique_ptr<DbEngine> Open(const QString& database, int& code) {
    QString error;
    std::unique_ptr<DbEngine> engine = OpenDbEngine(database, &error);
    if (!engine)
        code = Fail(BadData,
                    QStringLiteral("无法打开数据库 %1：%2")
                        .arg(DatabaseDisplayName(database), Reason(error, database)),
                    QStringLiteral("cannot open the database"));
    return engine;
}

// Brings the schema of database up to date (a database the program opens for
// writing) or, when readOnly, only checks that it is not newer than this
// program knows. False, with the message written, when refused.
bool SchemaUsable(DbEngine& db, bool readOnly, int& code) {
    QString error;
    // A database opened only for reading is checked, never changed. Any other database is brought
    // up to date, which can write to it.
    if (readOnly ? CheckSchemaNotNewer(db, &error) : BringSchemaUpToDate(db, &error))
        return true;
    // The refusal text from the schema code is used as the Chinese half, with a fixed English
    // half.
    code = Fail(BadData, error.simplified(),
                QStringLiteral("the schema version was refused or could not be updated"));
    return false;
}

// Only a file can be missing. A connection text always goes through Open, so an unreachable server
// is reported as a failure to open.
bool IsMissingFile(const QString& database) {
    return !IsServerDatabaseText(database) && !QFileInfo::exists(database);
}

// Creates a new file with the schema when the path does not exist, and otherwise adds the schema
// to an existing database that has no tables.
int Init(const QString& database) {
    const QString name = DatabaseDisplayName(database);
    // Temporary files from an interrupted run are removed first, so they do not stand beside the
    // new database.
    RemoveLeftovers(database);
    // Shared by both successful paths so they print the same line and exit 0.
    auto created = [&] {
        Print(QStringLiteral("已在 %1 中建立表结构（the schema was created）").arg(name));
        return 0;
    };
    // A missing file is created together with its schema, without opening it first.
    if (IsMissingFile(database)) {
        QString error;
        if (!CreateSchemaFile(database, &error))
            return Fail(BadData, QStringLiteral("无法建立 %1：%2").arg(name, Reason(error, database)),
                        QStringLiteral("cannot create the database"));
        return created();
    }
    int code = 0;
    const std::unique_ptr<DbEngine> db = Open(database, code);
    if (!db)
        return code;
    try {
        // CreateSchema returning false means the database already has tables. It is refused and
        // left as it was.
        if (!CreateSchema(*db))
            return Fail(BadData, QStringLiteral("数据库 %1 中已有表，没有改动").arg(name),
                        QStringLiteral("the database already has tables; nothing was changed"));
    } catch (const EDatabaseError& e) {
        // A database error while the schema is being created is reported as status 1, with any
        // password taken out of the message.
        return Fail(BadData,
                    QStringLiteral("无法在 %1 中建立表结构：%2").arg(name, Reason(e.message(), database)),
                    QStringLiteral("cannot create the schema"));
    }
    return created();
}

// Prints the schema state, the version and each table's row count for the chosen database.
int Check(const QString& database) {
    int code = 0;
    const std::unique_ptr<DbEngine> db = Open(database, code);
    if (!db)
        return code;
    // Check brings an older schema up to date before reading, since SchemaUsable is called with
    // readOnly false.
    if (!SchemaUsable(*db, false, code))
        return code;
    QVector<TableState> tables;
    int version = 0;
    try {
        // Both values are read before anything is printed, so a read failure leaves standard
        // output empty.
        tables = ReadTableStates(*db);
        version = ReadSchemaVersion(*db);
    } catch (const EDatabaseError& e) {
        return Fail(BadData,
                    QStringLiteral("无法读取数据库 %1：%2")
                        .arg(DatabaseDisplayName(database), Reason(e.message(), database)),
                    QStringLiteral("cannot read the database"));
    }
    Print(QStringLiteral("数据库 (database): %1").arg(DatabaseDisplayName(database)));
    // The version is printed only for a complete schema, where it means something.
    switch (Presence(tables)) {
    case SchemaPresence::Complete:
        Print(QStringLiteral("表结构 (schema): 齐全 (present)"));
        Print(QStringLiteral("表结构版本 (schema version): %1").arg(version));
        break;
    case SchemaPresence::Incomplete:
        Print(QStringLiteral("表结构 (schema): 不全 (incomplete)"));
        break;
    case SchemaPresence::Absent:
        Print(QStringLiteral("表结构 (schema): 没有 (absent)"));
        break;
    }
    // One line per table: its name and its row count, or its name marked as missing.
    for (const TableState& table : tables)
        Print(table.present ? QStringLiteral("%1 %2").arg(table.table).arg(table.rows)
                            : QStringLiteral("%1 缺少 (missing)").arg(table.table));
    return 0;
}

// Copies every row from --from to --to. A target file that does not exist is created; an existing
// target is opened and brought up to date first.
int Copy(const Options& options) {
    int code = 0;
    const std::unique_ptr<DbEngine> source = Open(options.from, code);
    // The source is only read: an older one is copied as it is.
    if (!source || !SchemaUsable(*source, true, code))
        return code;
    const QString targetName = DatabaseDisplayName(options.to);
    RemoveLeftovers(options.to);
    qint64 rows = 0;
    // The callback keeps the latest copied count and ignores its second argument. If it is never
    // called, the summary reports 0 rows.
    const CopyProgress counted = [&rows](int copied, int) { rows = copied; };
    // The reason passes through both password filters, since a failure can quote either connection
    // text.
    auto failed = [&](const QString& reason) {
        return Fail(BadData,
                    QStringLiteral("复制失败，%1 没有改动：%2")
                        .arg(targetName, WithoutPassword(Reason(reason, options.from), options.to)),
                    QStringLiteral("the copy failed; the target was not changed"));
    };
    // A missing target file is written by CopyIntoNewFile, without opening a target engine.
    if (IsMissingFile(options.to)) {
        QString error;
        if (!CopyIntoNewFile(*source, options.to, &error, counted))
            return failed(error);
    } else {
        // An existing target is brought up to date before any rows are copied into it.
        const std::unique_ptr<DbEngine> target = Open(options.to, code);
        if (!target || !SchemaUsable(*target, false, code))
            return code;
        try {
            // CopyDatabase reports whether the copy ran, or why the target was refused without
            // being touched.
            switch (CopyDatabase(*source, *target, options.replace, counted)) {
            case CopyOutcome::Copied:
                break;
            case CopyOutcome::TargetHoldsData:
                return Fail(
                    BadData,
                    QStringLiteral("%1 中已有数据，没有改动；要替换其数据请加 --replace").arg(targetName),
                    QStringLiteral("the target holds data; nothing was changed; --replace replaces it"));
            case CopyOutcome::TargetSchemaIncomplete:
                return Fail(BadData, QStringLiteral("%1 只有部分表，没有改动").arg(targetName),
                            QStringLiteral("the target has only some of the tables; nothing was changed"));
            }
        } catch (const EDatabaseError& e) {
            return failed(e.message());
        }
    }
    // For example, when the callback last reported 1200, the summary ends with "copied 1200 rows".
    Print(QStringLiteral("已把 %1 复制到 %2，共 %3 行（copied %3 rows）")
              .arg(DatabaseDisplayName(options.from), targetName)
              .arg(rows));
    return 0;
}

// Opens the database of close, reopen and periods, brought up to date; false
// (with the message written) when it cannot be.
bool Connect(TDM& dm, const QString& database, int& code) {
    // TDM::Connect opens the database and updates its schema. On failure, schemaRefused tells a
    // refused schema version from a failure to open.
    if (dm.Connect(database))
        return true;
    code = dm.schemaRefused()
               ? Fail(BadData, dm.lastError().simplified(),
                      QStringLiteral("the schema version was refused or could not be updated"))
               : Fail(BadData,
                      QStringLiteral("无法打开数据库 %1：%2")
                          .arg(DatabaseDisplayName(database), Reason(dm.lastError(), database)),
                      QStringLiteral("cannot open the database"));
    return false;
}

// Used after a database error in the commands that act on the data, and it states that nothing was
// changed.
int DatabaseFailed(const QString& database, const EDatabaseError& e) {
    return Fail(BadData,
                QStringLiteral("数据库 %1 出错，没有改动：%2")
                    .arg(DatabaseDisplayName(database), Reason(e.message(), database)),
                QStringLiteral("the database failed; nothing was changed"));
}

// "2026-03-01 to 2026-03-31"
QString EnglishPeriod(const StatPeriod& period) {
    // Turns the Chinese separator " 至 " of PeriodText into " to " for the English half.
    return PeriodText(period).replace(QStringLiteral(" 至 "), QStringLiteral(" to "));
}

// Closes options.period as the connected user, then reports the outcome.
int Close(const QString& database, const Options& options) {
    TDM dm;
    int code = 0;
    if (!Connect(dm, database, code))
        return code;
    CloseResult result;
    try {
        // The closing is recorded under the user that dm.access() gives for this connection.
        result = ClosePeriod(dm, options.period, dm.access().user, options.acceptFailures);
    } catch (const EDatabaseError& e) {
        return DatabaseFailed(database, e);
    }
    const QString period = PeriodText(options.period);
    switch (result.outcome) {
    case CloseResult::Outcome::Closed:
        Print(QStringLiteral("已结账：%1（closed: %2）").arg(period, EnglishPeriod(options.period)));
        return 0;
    // One message line per overlap reason, each one status 1.
    case CloseResult::Outcome::Overlaps:
        for (const QString& reason : result.reasons)
            Fail(BadData, QStringLiteral("期间 %1 不能结账：%2").arg(period, reason),
                 QStringLiteral("the period overlaps a closed one"));
        return BadData;
    // A summary line carries the count of failing cells, taken as the number of reasons. The
    // reasons then follow as raw lines.
    case CloseResult::Outcome::FormulasFailed:
        Fail(BadData,
             QStringLiteral("期间 %1 有 %2 个分摊单元格计算出错，没有结账；确认无误请加 --accept-failures")
                 .arg(period)
                 .arg(result.reasons.size()),
             QStringLiteral("allocation cells fail; not closed; --accept-failures closes it all the same"));
        for (const QString& reason : result.reasons)
            std::fprintf(stderr, "brimsoll-db: %s\n", reason.toUtf8().constData());
        return BadData;
    case CloseResult::Outcome::Unreadable:
        // All the reasons are joined into one line with a fullwidth semicolon.
        return Fail(BadData, QStringLiteral("期间 %1 不能结账：%2").arg(period, result.reasons.join(u'；')),
                    QStringLiteral("the tables could not be read"));
    }
    // Reached only if an outcome is not handled by the switch.
    return BadData;
}

// Reopens exactly options.period as the connected user, for the reason given.
int Reopen(const QString& database, const Options& options) {
    TDM dm;
    int code = 0;
    if (!Connect(dm, database, code))
        return code;
    ReopenResult result;
    try {
        result = ReopenPeriod(dm, options.period, dm.access().user, options.reason);
    } catch (const EDatabaseError& e) {
        return DatabaseFailed(database, e);
    }
    switch (result.outcome) {
    case ReopenResult::Outcome::Reopened:
        Print(QStringLiteral("已反结账：%1（reopened: %2）")
                  .arg(PeriodText(options.period), EnglishPeriod(options.period)));
        return 0;
    // Parse already requires --reason, but the refusal is still reported if ReopenPeriod gives it.
    case ReopenResult::Outcome::NoReason:
        return Fail(BadData, result.reasons.join(u'；'), QStringLiteral("a reopening needs a reason"));
    case ReopenResult::Outcome::NotClosed:
        return Fail(BadData, result.reasons.join(u'；'),
                    QStringLiteral("the period is not exactly a closed one"));
    }
    return BadData;
}

// The file is read before the database is opened, so an unreadable file fails without connecting.
// Rows are then checked, and written as a batch only when all of them pass.
int Import(const QString& database, const Options& options) {
    ImportOptions read;
    read.sheetName = options.sheet;
    const QString encoding = options.encoding.toLower();
    // "gbk" selects GBK, no option selects Automatic, and every other value, which Parse has
    // limited to utf-8 or utf8, selects UTF-8.
    read.encoding = encoding == QStringLiteral("gbk") ? ImportEncoding::Gbk
                    : encoding.isEmpty()              ? ImportEncoding::Automatic
                                                      : ImportEncoding::Utf8;
    ImportFile file;
    QString error;
    if (!ReadImportFile(options.expenses, read, &file, &error))
        return Fail(BadData, error.simplified(), QStringLiteral("the file cannot be read"));
    TDM dm;
    int code = 0;
    if (!Connect(dm, database, code))
        return code;
    std::vector<ImportLine> lines;
    lines.reserve(size_t(file.rows.size()));
    // Each row keeps its line number so problems can name the line in the file.
    for (const ImportRow& row : std::as_const(file.rows))
        lines.push_back({row.line, row.cells});
    try {
        const ImportCheck check = CheckExpenseImport(dm, file.titles, lines);
        // Every problem line is written before the summary. When there are no problems yet the
        // check still fails, the file held no expense rows.
        if (!check.importable()) {
            const QStringList problems = check.problemLines();
            for (const QString& problem : problems)
                std::fprintf(stderr, "brimsoll-db: %s\n", problem.toUtf8().constData());
            return Fail(BadData,
                        problems.isEmpty()
                            ? QStringLiteral("文件 %1 中没有费用记录，没有导入").arg(options.expenses)
                            : QStringLiteral("文件 %1 有 %2 处错误，没有导入任何记录")
                                  .arg(options.expenses)
                                  .arg(problems.size()),
                        QStringLiteral("nothing was imported"));
        }
        // A dry run prints only how many records would be written, and nothing is written.
        if (options.dryRun) {
            Print(QStringLiteral("records=%1").arg(check.records.size()));
            return 0;
        }
        // The batch records the file name without its directory, together with the connected user.
        const ImportBatch batch =
            WriteExpenseImport(dm, check, QFileInfo(options.expenses).fileName(), dm.access().user);
        Print(QStringLiteral("batch=%1 records=%2").arg(batch.id).arg(batch.records));
    } catch (const EDatabaseError& e) {
        return DatabaseFailed(database, e);
    }
    return 0;
}

// Takes back the batch named on the command line and reports how many records it removed.
int UndoImport(const QString& database, const Options& options) {
    TDM dm;
    int code = 0;
    if (!Connect(dm, database, code))
        return code;
    UndoImportResult result;
    try {
        // Parse has already checked that the batch is a positive number, so this conversion
        // succeeds.
        result = UndoExpenseImport(dm, options.batch.toLongLong(), dm.access().user);
    } catch (const EDatabaseError& e) {
        return DatabaseFailed(database, e);
    }
    // Any outcome other than Undone is reported with the reason UndoExpenseImport gives.
    if (result.outcome != UndoImportResult::Outcome::Undone)
        return Fail(BadData, result.reason, QStringLiteral("the batch was not taken back"));
    Print(QStringLiteral("已撤销导入批次 %1，删除了 %2 条费用记录（batch %1 taken back: %2 records removed）")
              .arg(options.batch)
              .arg(result.records));
    return 0;
}

// Adds the login to the role's membership, or takes it away, through the engine of the connected
// database.
int GrantOrRevoke(const QString& database, const Options& options) {
    TDM dm;
    int code = 0;
    if (!Connect(dm, database, code))
        return code;
    const bool grant = options.command == QStringLiteral("grant");
    // Parse has already refused a role that RoleNamed does not know.
    const UserRole role = RoleNamed(options.role);
    try {
        if (grant)
            GrantRole(*dm.engine(), role, options.login);
        else
            RevokeRole(*dm.engine(), role, options.login);
    } catch (const EDatabaseError& e) {
        return DatabaseFailed(database, e);
    }
    // The Chinese half uses the role's title, and the English half the role's server name.
    Print(grant ? QStringLiteral("%1 现在是%2（%3 is now a member of %4）")
                      .arg(options.login, RoleTitle(role), options.login, RoleServerName(role))
                : QStringLiteral("%1 不再是%2（%3 is no longer a member of %4）")
                      .arg(options.login, RoleTitle(role), options.login, RoleServerName(role)));
    return 0;
}

// Lists the closed periods, then the history of closings and reopenings.
int Periods(const QString& database) {
    TDM dm;
    int code = 0;
    if (!Connect(dm, database, code))
        return code;
    QVector<ClosedPeriod> closed;
    QVector<ClosingEvent> history;
    try {
        // Both lists are read before anything is printed, so a read failure leaves standard output
        // empty.
        closed = ClosedPeriods(dm);
        history = ClosingHistory(dm);
    } catch (const EDatabaseError& e) {
        return Fail(BadData,
                    QStringLiteral("无法读取数据库 %1：%2")
                        .arg(DatabaseDisplayName(database), Reason(e.message(), database)),
                    QStringLiteral("cannot read the database"));
    }
    // Times are shown to the second.
    const QString moment = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    Print(QStringLiteral("已结账的期间 (closed periods): %1").arg(closed.size()));
    for (const ClosedPeriod& period : closed)
        Print(QStringLiteral("  %1  %2  %3")
                  .arg(PeriodText(period.period), period.closedBy, period.closedAt.toString(moment)));
    Print(QStringLiteral("历史 (history): %1").arg(history.size()));
    for (const ClosingEvent& event : history) {
        QString line =
            QStringLiteral("  %1  %2  %3  %4")
                .arg(event.actedAt.toString(moment), event.action, PeriodText(event.period), event.actedBy);
        // The reason is appended only when the event has one, which the shown format does not
        // require for closings.
        if (!event.reason.isEmpty())
            line += QStringLiteral("  原因 (reason): ") + event.reason;
        Print(line);
    }
    return 0;
}

// The rows of the trail as CSV on standard output, under a title row.
int Audit(const QString& database, const Options& options) {
    // Writes one CSV row per audit entry matching options.trail, under a title row.
    TDM dm;
    int code = 0;
    if (!Connect(dm, database, code))
        return code;
    // Writes the bytes CsvLine gives exactly as they are, with no conversion.
    auto write = [](const QStringList& fields) {
        const QByteArray line = CsvLine(fields);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    };
    // The title row goes out before the trail is read, so a read failure leaves it alone on
    // standard output.
    write({QStringLiteral("时间"), QStringLiteral("用户"), QStringLiteral("表"), QStringLiteral("记录"),
           QStringLiteral("操作"), QStringLiteral("修改前"), QStringLiteral("修改后")});
    try {
        // Entries are written one at a time as ReadAuditTrail hands them over, so the trail is
        // never held in memory as a whole.
        ReadAuditTrail(dm, options.trail, [&](const AuditEntry& entry) {
            write({entry.actedAt, entry.actedBy, AuditTableTitle(entry.table), entry.recordId.toString(),
                   AuditActionTitle(entry.action), entry.valuesBefore, entry.valuesAfter});
        });
    } catch (const EDatabaseError& e) {
        return Fail(BadData,
                    QStringLiteral("无法读取数据库 %1：%2")
                        .arg(DatabaseDisplayName(database), Reason(e.message(), database)),
                    QStringLiteral("cannot read the database"));
    }
    // Buffered output may fail only on the final flush, and that failure is reported as status 1.
    return std::fflush(stdout) == 0 ? 0
                                    : Fail(BadData, QStringLiteral("无法写出操作记录"),
                                           QStringLiteral("the audit trail could not be written"));
}

} // namespace

// Parses the arguments, handles help, then dispatches the command. init and copy use their own
// arguments; every other command works on the database ChooseDatabase picks.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brimsoll-db"));
    Options options;
    // mid(1) drops the program name.
    const OptionError error = Parse(QCoreApplication::arguments().mid(1), options);
    // Every parse error exits with status 2 and is followed by the usage text.
    if (error.isError())
        return Fail(BadOption, error.chinese, error.english);
    if (options.help) {
        std::fputs(Usage, stdout);
        std::fputs(Help, stdout);
        return 0;
    }
    // init and copy are handled before the default database is chosen, since they never fall back
    // to it.
    if (options.command == QStringLiteral("init"))
        return Init(options.db);
    if (options.command == QStringLiteral("copy"))
        return Copy(options);
    // Gets the program directory with a trailing slash, to which the fallback names are relative,
    // along with the --db text, which may be empty.
    const DatabaseChoice choice = ChooseDatabase(QCoreApplication::applicationDirPath() + u'/', options.db);
    // A refused choice ends the run with its own texts, before any database is opened.
    if (choice.refused())
        return Fail(BadData, choice.refusal.simplified(), choice.refusalEnglish);
    if (options.command == QStringLiteral("close"))
        return Close(choice.database, options);
    if (options.command == QStringLiteral("reopen"))
        return Reopen(choice.database, options);
    if (options.command == QStringLiteral("periods"))
        return Periods(choice.database);
    if (options.command == QStringLiteral("import"))
        return Import(choice.database, options);
    if (options.command == QStringLiteral("undo-import"))
        return UndoImport(choice.database, options);
    if (IsRoleCommand(options.command))
        return GrantOrRevoke(choice.database, options);
    if (options.command == QStringLiteral("audit"))
        return Audit(choice.database, options);
    // Parse allowed only known commands, so check is the only one left here.
    return Check(choice.database);
}
