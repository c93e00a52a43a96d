#include "updater/updatescript.h"

#include "data/dataset.h"
#include "updater/updatecatalog.h"

#include <algorithm>

namespace {

// Leading and trailing blanks and control characters removed.
QString TrimControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= u' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

// A statement of nothing but "--" comment lines, as scripts often end with:
// there is nothing to run.
bool IsCommentOnly(const QString& statement) {
    const QStringList lines = statement.split(QStringLiteral("\r\n"));
    return std::all_of(lines.begin(), lines.end(), [](const QString& line) {
        const QString text = TrimControls(line);
        return text.isEmpty() || text.startsWith(QStringLiteral("--"));
    });
}

// A statement on one line, cut at 200 characters, for a list of failures.
QString StatementExcerpt(const QString& statement) {
    QString text = TrimControls(statement);
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    if (text.size() > 200)
        text = text.left(200) + u'…';
    return text;
}

} // namespace

bool IsSeparatorLine(const QString& line) {
    return TrimControls(line).compare(QStringLiteral("GO"), Qt::CaseInsensitive) == 0;
}

QStringList SplitScript(const QStringList& lines) {
    QStringList statements;
    QString collected;
    const auto take = [&] {
        if (!TrimControls(collected).isEmpty())
            statements.append(collected);
        collected.clear();
    };
    for (const QString& line : lines) {
        if (IsSeparatorLine(line)) {
            take();
        } else {
            collected += line;
            collected += QStringLiteral("\r\n");
        }
    }
    take();
    return statements;
}

int RunSqlScriptFile(TDM& dm, const QString& fileName, QStringList* failures) {
    QStringList lines;
    if (!ReadGbkLines(fileName, lines)) {
        if (failures)
            failures->append(QStringLiteral("无法读取脚本文件"));
        return 0;
    }
    int succeeded = 0;
    for (const QString& statement : SplitScript(lines)) {
        if (IsCommentOnly(statement))
            continue;
        TCommand command(dm);
        command.setCommandText(statement);
        try {
            command.execute();
            ++succeeded;
        } catch (const EDatabaseError& error) {
            // A failing statement is skipped; the script goes on with the next.
            if (failures)
                failures->append(QStringLiteral("“%1”：%2")
                                     .arg(StatementExcerpt(statement), error.message().simplified()));
        }
    }
    return succeeded;
}
