// brimsoll-report [--db FILE|CONNECTION] --from YYYY-MM-DD --to YYYY-MM-DD [--include-sub]
//                 [--allocation [--explain | --reconcile]] [--totals] [--codes]
//                 [--stored [--journal]] [--output FILE.csv|FILE.xlsx]
//
// Writes the base expense table, or with --allocation the allocation table, of
// a period, laid out exactly as the statistics window lays it out: one CSV row
// per grid row and one field per grid column (RFC 4180, UTF-8), to standard
// output or a file, or an .xlsx sheet with the same cells under the title and
// period rows of the window's workbooks, the values as numbers shown with two
// decimals. --totals adds the 合计 column and row the window shows beside the
// table. --codes keeps the hidden code row and column. With --allocation,
// --explain writes instead one row per employee
// cell that has a formula (the formula, its expansion, the value and the
// failure), and --reconcile one row per category (the amount booked on it,
// the amount allocated, the difference). The messages the window would show go to
// standard error, one line each, in Chinese with English after; a formula that
// fails leaves its cells at 0.00 and makes the exit status 3. --stored writes,
// for a closed period, the tables stored when it was closed, through the same
// writing as the live tables, so byte for byte what the report wrote then;
// --journal, with it, the allocation as journal lines.

#include "closing/periodclose.h"
#include "common/helpers.h"
#include "data/databasetext.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "output/sheetexport.h"
#include "stats/allocinsight.h"
#include "stats/statfill.h"
#include "stats/statlayout.h"
#include "stats/stattotals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

// Printed to standard error after the message of every bad option (see Fail), and to standard
// output ahead of Help for --help or -h.
const char Usage[] =
    "用法：brimsoll-report --from 年-月-日 --to 年-月-日 [--include-sub] [--allocation "
    "[--explain|--reconcile]]\n"
    "                      [--totals] [--codes] [--stored [--journal]] [--db 文件|连接]\n"
    "                      [--output 文件.csv|文件.xlsx]\n"
    "usage: brimsoll-report --from YYYY-MM-DD --to YYYY-MM-DD [--include-sub] [--allocation "
    "[--explain|--reconcile]]\n"
    "                       [--totals] [--codes] [--stored [--journal]] [--db FILE|CONNECTION]\n"
    "                       [--output FILE.csv|FILE.xlsx]\n";

// Written only for --help or -h; its exit status list matches the constants below and the returns
// of main.
const char Help[] =
    "\n"
    "按统计窗口的排法输出一个统计期间的基本费用统计表，或费用分摊明细表。\n"
    "Writes the base expense table, or the allocation table, of a period as the statistics window lays it "
    "out.\n"
    "\n"
    "选项 (options):\n"
    "  --from 年-月-日      统计期间的第一天，必填（first day of the period, required）\n"
    "  --to 年-月-日        统计期间的最后一天，当天的费用也计入，必填；不得早于第一天\n"
    "                       （last day, included, required; not before the first day）\n"
    "  --include-sub        部门包含下级费用：费用类别含下级类别，部门含下级部门\n"
    "                       （rows and department columns include what lies below them）\n"
    "  --allocation         输出费用分摊明细表，而不是基本费用统计表（the allocation table instead）\n"
    "  --explain            与 --allocation 一起：每个有分摊公式的员工单元格一行，按表的顺序，列为\n"
    "                       "
    "CustCode,EmpCode,FuncCode,Formula,Expanded,Value,Error（公式、代入数值后的公式、\n"
    "                       表中的值、出错原因）\n"
    "                       （with --allocation: one row per employee cell with a formula, in table order:\n"
    "                       the formula, the formula with its values, the value shown, the failure）\n"
    "  --reconcile          与 --allocation 一起：每个费用类别一行，列为\n"
    "                       CustCode,CustName,Recorded,Allocated,Difference（期间内记在该类别上的金额、\n"
    "                       分摊到员工的金额合计、两者之差）\n"
    "                       （with --allocation: one row per category: the amount recorded on exactly that\n"
    "                       category, the sum of its employee cells, allocated minus recorded）\n"
    "  --totals             在表的右边加合计列、下边加合计行，与统计窗口所示相同；不能与 --explain、\n"
    "                       --reconcile 一起使用（add the 合计 column and row the window shows beside the\n"
    "                       table; not with --explain or --reconcile）\n"
    "  --codes              保留隐藏的代码行和代码列（keep the hidden code row and column）\n"
    "  --stored             输出已结账期间结账时保存的表，与结账时本程序输出的完全相同；期间必须\n"
    "                       恰好是一个已结账的期间（the tables stored when the period was closed, exactly\n"
    "                       as this program wrote them then; the period must be exactly a closed one）\n"
    "  --journal            与 --stored 一起：按分摊明细表输出记账分录，每个不为零的员工单元格一行，列为\n"
    "                       Date,CustCode,CustName,DepartCode,DepartName,EmpCode,EmpName,Amount（期间最后\n"
    "                       一天、费用类别、员工结账时所在部门、员工、金额）\n"
    "                       （with --stored: the allocation as journal lines, one per non-zero employee\n"
    "                       cell: the period's last day, the category, the employee's department at\n"
    "                       closing, the employee, the amount）\n"
    "  --db 文件|连接       数据库文件，或 PostgreSQL 服务器的连接（如 host=/run/pg dbname=acme 或\n"
    "                       postgresql://主机/数据库）；缺省按环境变量 BRIMSOLL_DB、程序目录下的\n"
    "                       Brimsoll.ini，最后为程序目录下的 DB/Data.MDB\n"
    "                       （the database file, or a PostgreSQL connection such as host=/run/pg "
    "dbname=acme\n"
    "                       or postgresql://host/db; by default BRIMSOLL_DB, then Brimsoll.ini beside the\n"
    "                       program, then DB/Data.MDB beside the program）\n"
    "  --output 文件        写入 .csv（RFC 4180，UTF-8）或 .xlsx 文件；缺省把 CSV 写到标准输出。\n"
    "                       .xlsx 与统计窗口发送的工作簿一样，第一行为标题，第二行为统计期间\n"
    "                       （a .csv or .xlsx file; CSV on standard output by default. The .xlsx has the\n"
    "                       title in row 1 and the period in row 2, as the window's workbooks have）\n"
    "  -h, --help           显示本说明（show this text）\n"
    "\n"
    "退出状态 (exit status):\n"
    "  0  成功（success）\n"
    "  1  无法打开数据库、读取数据或写出结果，或 --stored 的期间没有结账\n"
    "     （the database, its data or the output failed, or the period of --stored is not closed）\n"
    "  2  选项有误（a bad option）\n"
    "  3  表已写出，但有分摊公式计算出错，其单元格为 0.00；每个出错的单元格在标准错误上占一行\n"
    "     （the table was written, but formulas failed: their cells hold 0.00, one line each on\n"
    "     standard error）\n";

// Exit statuses.
constexpr int BadData = 1;
// Fail also writes Usage for this status, and only for this one.
constexpr int BadOption = 2;
// Returned only after the whole table or its rows have been written, so a failed write (status 1)
// takes precedence over it.
constexpr int FormulasFailed = 3;

// Encodes the message as UTF-8 whatever the locale, and prefixes the program name so each message
// is one recognisable line on standard error.
void Say(const QString& message) {
    std::fprintf(stderr, "brimsoll-report: %s\n", message.toUtf8().constData());
}

// The message in Chinese, then in English.
int Fail(int code, const QString& chinese, const QString& english) {
    // Joins the two languages with full-width parentheses, e.g. "无法读取员工（cannot read the
    // employees）".
    Say(chinese + QStringLiteral("（") + english + QStringLiteral("）"));
    if (code == BadOption)
        std::fputs(Usage, stderr);
    // Returns the status so that callers can write "return Fail(...)" and exit in one step.
    return code;
}

// Filled only by Parse; an empty db leaves the choice to ChooseDatabase's defaults, and an empty
// output means CSV on standard output.
struct Options {
    QString db;
    QDate from;
    QDate to;
    bool includeSub = false;
    bool allocation = false;
    bool codes = false;
    bool explain = false;
    bool reconcile = false;
    bool totals = false;
    bool stored = false;
    bool journal = false;
    QString output;
};

// A bad option: its message in Chinese and in English.
struct OptionError {
    QString chinese;
    QString english;
    // Every error return of Parse fills both texts, so an empty Chinese text alone marks success.
    bool isError() const { return !chinese.isEmpty(); }
};

// Parses the arguments; help is set for --help and -h.
OptionError Parse(const QStringList& args, Options& options, bool& help) {
    // The dates are kept as text until all arguments are read, so a later --from or --to overrides
    // an earlier one and validity is checked once.
    QString from, to;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& target) {
            // A following argument that starts with "--" is not taken as a value, so "--output
            // --codes" reports a missing file name instead of writing to a file called --codes;
            // such a value can therefore never be given.
            if (i + 1 >= args.size() || args[i + 1].startsWith(QStringLiteral("--")))
                return false;
            // Advances past the value so the loop does not read it again as an option.
            target = args[++i];
            return true;
        };
        // Parsing goes on after --help, so an unknown option next to it is still reported and wins
        // over the help text.
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            help = true;
        } else if (a == QStringLiteral("--db")) {
            if (!value(options.db))
                return {QStringLiteral("--db 后面缺少文件名或连接"),
                        QStringLiteral("--db needs a file or a connection")};
        } else if (a == QStringLiteral("--from")) {
            if (!value(from))
                return {QStringLiteral("--from 后面缺少日期"), QStringLiteral("--from needs a date")};
        } else if (a == QStringLiteral("--to")) {
            if (!value(to))
                return {QStringLiteral("--to 后面缺少日期"), QStringLiteral("--to needs a date")};
        } else if (a == QStringLiteral("--output")) {
            if (!value(options.output))
                return {QStringLiteral("--output 后面缺少文件名"), QStringLiteral("--output needs a file")};
        } else if (a == QStringLiteral("--include-sub")) {
            options.includeSub = true;
        } else if (a == QStringLiteral("--allocation")) {
            options.allocation = true;
        } else if (a == QStringLiteral("--codes")) {
            options.codes = true;
        } else if (a == QStringLiteral("--explain")) {
            options.explain = true;
        } else if (a == QStringLiteral("--reconcile")) {
            options.reconcile = true;
        } else if (a == QStringLiteral("--totals")) {
            options.totals = true;
        } else if (a == QStringLiteral("--stored")) {
            options.stored = true;
        } else if (a == QStringLiteral("--journal")) {
            options.journal = true;
        } else {
            // Positional arguments are refused as well; parsing stops at the first one.
            return {QStringLiteral("未知的选项 %1").arg(a), QStringLiteral("unknown option %1").arg(a)};
        }
    }
    // With help the checks below are skipped, so --help needs no dates.
    if (help)
        return {};
    if (from.isEmpty() || to.isEmpty())
        return {QStringLiteral("必须给出 --from 和 --to"), QStringLiteral("--from and --to are required")};
    // The format is strict: "2024-1-5" fails and is reported as not a date.
    options.from = QDate::fromString(from, QStringLiteral("yyyy-MM-dd"));
    options.to = QDate::fromString(to, QStringLiteral("yyyy-MM-dd"));
    if (!options.from.isValid())
        return {QStringLiteral("不是有效的日期：%1").arg(from), QStringLiteral("not a date: %1").arg(from)};
    if (!options.to.isValid())
        return {QStringLiteral("不是有效的日期：%1").arg(to), QStringLiteral("not a date: %1").arg(to)};
    // Any refusal text from PeriodRefusal is shown with this fixed English text.
    const QString refusal = PeriodRefusal({options.from, options.to});
    if (!refusal.isEmpty())
        return {refusal, QStringLiteral("the period starts after it ends")};
    // The rules are checked in this order, and only the first one broken is reported.
    if ((options.explain || options.reconcile) && !options.allocation)
        return {QStringLiteral("--explain 和 --reconcile 只能与 --allocation 一起使用"),
                QStringLiteral("--explain and --reconcile need --allocation")};
    if (options.explain && options.reconcile)
        return {QStringLiteral("--explain 和 --reconcile 不能同时使用"),
                QStringLiteral("--explain and --reconcile exclude each other")};
    if (options.totals && (options.explain || options.reconcile))
        return {QStringLiteral("--totals 不能与 --explain 或 --reconcile 一起使用"),
                QStringLiteral("--totals does not go with --explain or --reconcile")};
    if (options.journal && !options.stored)
        return {QStringLiteral("--journal 只能与 --stored 一起使用"),
                QStringLiteral("--journal needs --stored")};
    if (options.journal && (options.explain || options.reconcile || options.totals))
        return {QStringLiteral("--journal 不能与 --explain、--reconcile 或 --totals 一起使用"),
                QStringLiteral("--journal does not go with --explain, --reconcile or --totals")};
    // Lower-cased so ".CSV" and ".XLSX" are accepted, as main also tests ".xlsx" without regard to
    // case; an empty output skips the check.
    const QString suffix = QFileInfo(options.output).suffix().toLower();
    if (!options.output.isEmpty() && suffix != QStringLiteral("csv") && suffix != QStringLiteral("xlsx"))
        return {QStringLiteral("输出文件必须以 .csv 或 .xlsx 结尾：%1").arg(options.output),
                QStringLiteral("the output file must end in .csv or .xlsx")};
    return {};
}

// The tables of the period as the database holds them now.
int FillLive(TDM& dm, const Options& options, StatTable& result, std::vector<QStringList>& lines,
             QStringList& failures) {
    // Both bounds are included, as the help text says for --to.
    const StatPeriod period{options.from, options.to};
    // The layout and the fill read one snapshot of the database.
    const TReadSnapshot snapshot(dm);
    // The snapshot declared above lives until this function returns, so the layout, the fill and
    // the explanation or reconciliation rows all see the same data.
    QString layoutFailure;
    // The layout sets the rows and columns that the fills below write into, so it must come first.
    if (!LayoutStatTable(dm, result, &layoutFailure))
        return Fail(BadData, layoutFailure, QStringLiteral("cannot lay out the table"));
    // Stays empty for the base table; the explain and reconcile branches that read it are reached
    // only with --allocation, as Parse requires.
    AllocationRecord record;
    if (options.allocation) {
        switch (FillAllocationTable(dm, result, period, &record)) {
        // Stopped is not treated as a read failure here: the table is still written, and any
        // failed formulas show up through AllocationFailureLines.
        case AllocationFill::Complete:
        case AllocationFill::Stopped:
            break;
        case AllocationFill::EmployeesUnreadable:
            return Fail(BadData, QStringLiteral("无法读取员工"), QStringLiteral("cannot read the employees"));
        case AllocationFill::FormulasUnreadable:
            return Fail(BadData, QStringLiteral("无法读取分摊公式"),
                        QStringLiteral("cannot read the formulas"));
        case AllocationFill::RecordsUnreadable:
            return Fail(BadData, QStringLiteral("无法读取费用明细"),
                        QStringLiteral("cannot read the expense records"));
        case AllocationFill::CodesUnreadable:
            return Fail(BadData, QStringLiteral("无法读取部门、员工、费用类别或职位"),
                        QStringLiteral("cannot read the departments, employees, categories or positions"));
        }
        // One line per failed cell; main prints them and a non-empty list makes the exit status 3.
        failures = AllocationFailureLines(result, record);
    } else if (!FillBaseTable(dm, result, period, options.includeSub)) {
        return Fail(BadData, QStringLiteral("无法读取费用明细"),
                    QStringLiteral("cannot read the expense records"));
    }
    // The header goes in front so that main takes the column count from lines.front(); since a
    // header is always present, lines is never empty in this mode.
    if (options.explain) {
        lines = ExplainRows(result, record);
        lines.insert(lines.begin(), ExplainHeader);
    } else if (options.reconcile) {
        // Here the header is pushed first and each row follows it; ReconcileFields turns a row
        // into its text fields.
        lines.push_back(ReconcileHeader);
        for (const ReconcileRow& row : ReconcileAllocation(result, record))
            lines.push_back(ReconcileFields(row));
    }
    // Zero means carry on; any other value is an exit status whose message has already been
    // printed.
    return 0;
}

// The tables stored when the period was closed; refused for a period that is
// not exactly a closed one.
int ReadStored(TDM& dm, const Options& options, StatTable& result, std::vector<QStringList>& lines,
               QStringList& failures) {
    const StatPeriod period{options.from, options.to};
    PeriodTables tables;
    try {
        // Only a period whose bounds exactly match a closed one is found; an overlapping or
        // partial period is refused.
        const std::optional<ClosedPeriod> closed = ClosedPeriodOf(dm, period);
        if (!closed) {
            // The closed periods are listed in the message so the user can retry with exact
            // bounds; the English list reuses PeriodText, replacing " 至 " with " to ".
            QStringList periods;
            for (const ClosedPeriod& c : ClosedPeriods(dm))
                periods.append(PeriodText(c.period));
            const QString all = periods.join(QStringLiteral("，"));
            return Fail(
                BadData,
                periods.isEmpty()
                    ? QStringLiteral("期间 %1 没有结账，也没有已结账的期间").arg(PeriodText(period))
                    : QStringLiteral("期间 %1 没有结账；已结账的期间：%2").arg(PeriodText(period), all),
                periods.isEmpty() ? QStringLiteral("the period is not closed; no period is closed")
                                  : QStringLiteral("the period is not closed; closed: %1")
                                        .arg(periods.join(QStringLiteral(", "))
                                                 .replace(QStringLiteral(" 至 "), QStringLiteral(" to "))));
        }
        // Reads the tables saved for that closing run, identified by its run id.
        if (!ReadStoredRun(dm, closed->runId, tables))
            return Fail(BadData, QStringLiteral("无法读取期间 %1 结账时保存的表").arg(PeriodText(period)),
                        QStringLiteral("cannot read the tables stored at closing"));
    } catch (const EDatabaseError& e) {
        // Database errors thrown by any of the calls above also end with status 1; the message is
        // simplified to fit on one line.
        return Fail(BadData, QStringLiteral("无法读取已结账的期间：%1").arg(e.message().simplified()),
                    QStringLiteral("cannot read the closed periods"));
    }
    // --journal also selects the allocation table, even without --allocation; otherwise
    // --include-sub picks the stored base table that includes lower levels.
    result = options.allocation || options.journal ? tables.allocation
             : options.includeSub                  ? tables.baseWithSub
                                                   : tables.base;
    // Stored failures are passed on only with --allocation, so a stored base table or a journal on
    // its own never yields status 3.
    if (options.allocation)
        failures = tables.failures;
    // Journal is checked first; Parse already keeps it apart from --explain and --reconcile. Each
    // stored list gets the same header as the live path.
    if (options.journal) {
        lines = tables.journal;
        lines.insert(lines.begin(), JournalHeader);
    } else if (options.explain) {
        lines = tables.explain;
        lines.insert(lines.begin(), ExplainHeader);
    } else if (options.reconcile) {
        lines = tables.reconcile;
        lines.insert(lines.begin(), ReconcileHeader);
    }
    return 0;
}

} // namespace

// Steps run in a fixed order: parse, help, choose and open the database, fill or read the tables,
// report failed formulas, then write CSV or xlsx.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brimsoll-report"));
    Options options;
    bool help = false;
    // mid(1) drops the program name.
    const OptionError error = Parse(QCoreApplication::arguments().mid(1), options, help);
    // Errors are checked before help, so a bad option next to --help gives status 2 rather than
    // the help text.
    if (error.isError())
        return Fail(BadOption, error.chinese, error.english);
    if (help) {
        std::fputs(Usage, stdout);
        std::fputs(Help, stdout);
        return 0;
    }
    // The program directory is passed with a trailing slash; an empty --db lets ChooseDatabase
    // fall back to BRIMSOLL_DB, Brimsoll.ini and then DB/Data.MDB.
    const DatabaseChoice choice = ChooseDatabase(QCoreApplication::applicationDirPath() + u'/', options.db);
    if (choice.refused())
        return Fail(BadData, choice.refusal.simplified(), choice.refusalEnglish);

    TDM dm;
    // A refused schema is reported with its own English text before the general connection failure
    // below.
    if (!dm.Connect(choice.database) && dm.schemaRefused())
        return Fail(BadData, dm.lastError().simplified(),
                    QStringLiteral("the database's schema version is newer than this program knows, "
                                   "or could not be brought up to date"));
    // Every other connection failure ends up here.
    if (!dm.isConnected())
        return Fail(
            BadData,
            QStringLiteral("无法打开数据库 %1：%2").arg(dm.displayName(), dm.lastError().simplified()),
            QStringLiteral("cannot open the database"));

    const StatPeriod period{options.from, options.to};
    StatTable result;
    // What is written: the table, or the explanation, reconciliation or journal rows under their header.
    std::vector<QStringList> lines;
    // Filled only for the allocation table, by either path.
    QStringList failures;
    if (options.stored) {
        const int read = ReadStored(dm, options, result, lines, failures);
        if (read != 0)
            return read;
    } else {
        const int filled = FillLive(dm, options, result, lines, failures);
        if (filled != 0)
            return filled;
    }
    // The failure lines are printed before anything is written, so they appear even if writing
    // fails afterwards.
    for (const QString& line : failures)
        Say(line);
    const bool formulasFailed = !failures.isEmpty();

    // Empty lines means plain table mode; every row mode carries at least its header line.
    const bool table = lines.empty();
    // Skipping one drops row 0 and column 0 of the grid, the hidden code row and code column.
    const int skip = options.codes ? 0 : 1;
    // With --totals, the 合计 column after the table's columns and the 合计 row under its rows.
    const TableTotals totals =
        TotalsTexts(result, SumStatTable(result, options.allocation   ? StatTotalsOf::Allocation
                                                 : options.includeSub ? StatTotalsOf::BaseWithSub
                                                                      : StatTotalsOf::Base));
    // Example: a 10 by 6 grid without --codes but with --totals gives 10 rows and 6 columns: 9
    // grid rows, 5 grid columns and one 合计 row and column.
    const int added = table && options.totals ? 1 : 0;
    const int rows = table ? result.rowCount - skip + added : int(lines.size());
    const int cols = table ? result.colCount - skip + added : int(lines.front().size());
    // Maps an output position to the grid by adding skip; a grid row or column one past the end is
    // the 合计 row or column, reached only when added is 1. Example: skip 1, rowCount 10 and r 9
    // give row 10, the 合计 row.
    auto text = [&](int r, int c) -> QString {
        if (!table)
            return lines[size_t(r)][c];
        const int row = r + skip, col = c + skip;
        if (row == result.rowCount)
            return col == result.colCount ? totals.grandTotal : totals.underColumns.value(col);
        // The grid's cell() takes the column before the row.
        return col == result.colCount ? totals.besideRows.value(row) : result.cell(col, row);
    };
    // A failed write below returns 1 instead, so status 3 means the output is complete.
    const int success = formulasFailed ? FormulasFailed : 0;
    // An xlsx file returns inside this branch; every other output falls through to the CSV writing
    // below.
    if (options.output.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        // Journal is tested first; the same title names the sheet and heads row 1.
        const QString title = options.journal      ? QStringLiteral("分摊分录")
                              : options.explain    ? QStringLiteral("分摊说明")
                              : options.reconcile  ? QStringLiteral("分摊核对")
                              : options.allocation ? QStringLiteral("费用分摊明细")
                                                   : QStringLiteral("基本费用统计");
        // Under the title and period rows: the amounts are the table's value
        // cells, right of the header columns and below the header rows (the
        // totals with them); the value of each explained cell; the three
        // amounts of each reconciled row.
        TextSheet sheet = TitledSheet(title, FilledNote(period, options.includeSub));
        sheet.name = title;
        // The title and period rows come first, so every offset below is counted from their
        // number.
        const int titleRows = int(sheet.rows.size());
        // First row of amounts: after the title rows, plus the grid's header rows less the skipped
        // code row, or plus the one header line in the row modes. Example: 2 title rows, 2 fixed
        // rows and skip 1 give 3.
        sheet.amountFirstRow = titleRows + (table ? result.fixedRows - skip : 1);
        // Amount columns: Amount (7) in a journal, Value (5) in an explanation, Recorded,
        // Allocated and Difference (2 and up) in a reconciliation, and in the table every column
        // right of the fixed ones, the 合计 column included since its grid index is colCount.
        for (int c = 0; c < cols; ++c)
            sheet.amountColumns.append(options.journal     ? c == 7
                                       : options.explain   ? c == 5
                                       : options.reconcile ? c >= 2
                                                           : c + skip >= result.fixedCols);
        // The text of every cell is copied under the title rows in output order.
        for (int r = 0; r < rows; ++r) {
            QStringList row;
            row.reserve(cols);
            for (int c = 0; c < cols; ++c)
                row.append(text(r, c));
            sheet.rows.append(row);
        }
        QString reason;
        // The reason WriteSheet gives is shown in the Chinese message only.
        if (!WriteSheet(sheet, options.output, title, &reason))
            return Fail(BadData, QStringLiteral("无法写出 %1：%2").arg(options.output, reason),
                        QStringLiteral("cannot write the workbook"));
        return success;
    }
    QFile out;
    // The comma operator sets the file name and then opens the file, so both outputs go through
    // the same QFile writes.
    const bool opened = options.output.isEmpty()
                            ? out.open(stdout, QIODevice::WriteOnly)
                            : (out.setFileName(options.output), out.open(QIODevice::WriteOnly));
    // Names the target in the Chinese message of any failed write.
    const QString target = options.output.isEmpty() ? QStringLiteral("标准输出") : options.output;
    auto cannotWrite = [&] {
        return Fail(BadData, QStringLiteral("无法写出 %1").arg(target),
                    QStringLiteral("cannot write the output"));
    };
    if (!opened)
        return cannotWrite();
    QByteArray line;
    for (int r = 0; r < rows; ++r) {
        QStringList fields;
        fields.reserve(cols);
        for (int c = 0; c < cols; ++c)
            fields.append(text(r, c));
        // Each row becomes one CSV line from CsvLine; a short write stops the output with status
        // 1.
        line = CsvLine(fields);
        if (out.write(line) != line.size())
            return cannotWrite();
    }
    // A failed flush is also a failed write, so status 0 or 3 is returned only once all lines have
    // reached the file or standard output.
    return out.flush() ? success : cannotWrite();
}
