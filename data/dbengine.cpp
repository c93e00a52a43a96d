#include "data/dbengine.h"

#include "data/databasetext.h"

EDatabaseError::EDatabaseError(const QString& message, bool conflict)
    : std::runtime_error(message.toStdString())
    , m_conflict(conflict) {}

namespace {

QString LostConnectionText(const QString& server, EConnectionLost::When when) {
    const QString retry = QStringLiteral("程序将在您下一次操作时重新连接数据库服务器。");
    if (when == EConnectionLost::When::CommitInDoubt)
        return QStringLiteral("保存时与数据库服务器 %1 的连接已断开，无法确定这次保存是否已经完成。\n"
                              "请在服务器恢复后查看数据，再决定是否重新保存。%2")
            .arg(server, retry);
    return QStringLiteral("与数据库服务器 %1 的连接已断开，这次操作没有完成。\n%2").arg(server, retry);
}

} // namespace

EConnectionLost::EConnectionLost(const QString& server, When when)
    : EUserMessage(LostConnectionText(server, when))
    , m_when(when) {}

EDatabaseBusy::EDatabaseBusy()
    : EUserMessage(QStringLiteral("另一个用户正在写入数据库，这次操作没有完成。\n请稍后再试一次。")) {}

// A null text, byte array or date binds as NULL, as an invalid value does.
bool IsNullValue(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    default:
        return false;
    }
}

QStringList FirstColumn(const DbRows& rows) {
    QStringList column;
    for (const QVector<QVariant>& row : rows.rows)
        column.append(row.value(0).toString());
    return column;
}

std::unique_ptr<DbEngine> OpenDbEngine(const QString& database, QString* error) {
    if (IsServerDatabaseText(database))
        return OpenPgEngine(database, error);
    return OpenSqliteEngine(database, error);
}
