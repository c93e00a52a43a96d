/*
 * Holds shared pieces of the database layer: exceptions whose messages for the user are built from
 * the engine's own text, the bulk writer's turning of each copied row into typed values, a helper
 * that opens the right engine for a database text, and a Chinese collator. A BulkWriter looks up
 * each column's kind once when it is built. add() is then called once per row, writing every field
 * in column order and closing the row with endRow().
 */
#include "data/dbengine.h"

#include "data/databasetext.h"
#include "data/roles.h"

#include <QRegularExpression>
#include <charconv>

EDatabaseError::EDatabaseError(const QString& message, bool conflict)
    : std::runtime_error(message.toStdString())
    , m_conflict(conflict) {}

namespace {

QString LostConnectionText(const QString& server, EConnectionLost::When when) {
    const QString retry = QStringLiteral("程序将在您下一次操作时重新连接数据库服务器。");
    // A commit cut off mid-way gets its own text, because the save may have completed; both texts
    // end with the notice that the next operation reconnects.
    if (when == EConnectionLost::When::CommitInDoubt)
        return QStringLiteral("保存时与数据库服务器 %1 的连接已断开，无法确定这次保存是否已经完成。\n"
                              "请在服务器恢复后查看数据，再决定是否重新保存。%2")
            .arg(server, retry);
    return QStringLiteral("与数据库服务器 %1 的连接已断开，这次操作没有完成。\n%2").arg(server, retry);
}

} // namespace

// Returns the part of the engine's message that matches the two-language period-closed refusal, or
// an empty string when nothing matches.
QString EPeriodClosed::refusalIn(const QString& engineText) {
    static const QRegularExpression refusal(
        QStringLiteral("期间 \\S+ 至 \\S+ 已结账，[^（]*（the period \\S+ to \\S+ is closed）"));
    return refusal.match(engineText).captured();
}

EPermissionDenied::EPermissionDenied(const QString& engineText)
    : EUserMessage([&] {
        // The table named in a "permission denied for table X" or "for relation X" message picks
        // the role to ask for through RoleToWrite; a message naming no table falls back to a
        // general demand for a higher role.
        static const QRegularExpression table(
            QStringLiteral("permission denied for (?:table|relation) (\\w+)"));
        const QRegularExpressionMatch named = table.match(engineText);
        const QString needed = named.hasMatch() ? RoleNeededText(RoleToWrite(named.captured(1)))
                                                : QStringLiteral("需要更高的角色");
        return QStringLiteral("数据库服务器拒绝了这次操作，您的角色不能做这件事：%1。\n"
                              "请数据库管理员授予这个角色后再试。")
            .arg(needed);
    }()) {}

EConnectionLost::EConnectionLost(const QString& server, When when)
    : EUserMessage(LostConnectionText(server, when))
    , m_when(when) {}

EDatabaseBusy::EDatabaseBusy()
    : EUserMessage(QStringLiteral("另一个用户正在写入数据库，这次操作没有完成。\n请稍后再试一次。")) {}

// A null text, byte array or date binds as NULL, as an invalid value does.
bool IsNullValue(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return true;
    // The held text or bytes are checked themselves, so an empty text that is not null still binds
    // as a value.
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    default:
        return false;
    }
}

BulkWriter::BulkWriter(const QString& table, const QStringList& columns) {
    m_kinds.reserve(columns.size());
    for (const QString& column : columns)
        m_kinds.append(KindOf(table, column));
}

void BulkWriter::add(const DbRow& row) {
    for (int c = 0; c < m_kinds.size(); ++c) {
        if (row.isNull(c)) {
            putNull();
            continue;
        }
        // Every field that is not NULL arrives as text, and the column's kind decides how it is
        // written.
        const QByteArrayView text = row.text(c);
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        switch (m_kinds[c]) {
        case ColumnKind::Integer: {
            qint64 value = 0;
            // The field is written as an integer only when from_chars takes the whole text: "42"
            // does, while "42x" or "4.2" stops early and breaks to putText.
            const auto [last, ec] = std::from_chars(begin, end, value);
            if (ec == std::errc() && last == end) {
                putInteger(value);
                continue;
            }
            break;
        }
        case ColumnKind::Real: {
            // The file's text of a real is rounded (the largest reals even
            // read as out of range); the number itself is exact.
            double parsed = 0;
            const auto [last, ec] = std::from_chars(begin, end, parsed);
            // This parse only checks that the text is a number; the value written comes from
            // row.number(c). Any other text breaks to putText.
            if ((ec == std::errc() || ec == std::errc::result_out_of_range) && last == end) {
                putReal(row.number(c));
                continue;
            }
            break;
        }
        // Text and date-time columns always write the source text unchanged.
        case ColumnKind::Text:
        case ColumnKind::DateTime:
            break;
        }
        putText(text);
    }
    endRow();
}

QStringList FirstColumn(const DbRows& rows) {
    QStringList column;
    for (const QVector<QVariant>& row : rows.rows)
        column.append(row.value(0).toString());
    return column;
}

std::unique_ptr<DbEngine> OpenDbEngine(const QString& database, QString* error) {
    // A server database text opens the server engine; any other text is taken as a file for the
    // embedded engine.
    if (IsServerDatabaseText(database))
        return OpenPgEngine(database, error);
    return OpenSqliteEngine(database, error);
}

const QCollator& PinyinCollator() {
    // One per thread: a collator is not to be shared between threads.
    thread_local const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Chinese, QLocale::China)};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}
