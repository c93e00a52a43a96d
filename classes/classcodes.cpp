/*
 * Works out the code of a new classification node and builds or runs the statements that insert,
 * rename and delete nodes in one classification table. A child code is the parent's code followed
 * by the next group after the highest child code in use, which MaxChildCode reads.
 * ReadNextChildCode only previews that code. InsertClassNode reads the code and inserts the node
 * inside one write transaction. Each statement puts the table's name into its text and binds the
 * codes and names.
 */
#include "classes/classcodes.h"

#include "common/helpers.h"
#include "data/dataset.h"

namespace {
constexpr int GroupWidth = 4;
constexpr int LastGroup = 9999;
} // namespace

QString NextClassCode(const QString& parentCode, const QString& maxChildCode) {
    if (maxChildCode.isEmpty())
        return parentCode + QStringLiteral("0001");
    bool ok = false;
    // The group is what follows the parent's prefix. Parent "0001" with highest child "00010003"
    // gives 3, and 4 padded to GroupWidth by PadZero is appended to the parent.
    const int group = maxChildCode.mid(parentCode.size()).toInt(&ok);
    // A group that is not a number, or 9999 (LastGroup) already in use, gives an empty code, which
    // callers report as GroupsExhausted.
    if (!ok || group < 0 || group >= LastGroup)
        return QString();
    return parentCode + PadZero(QString::number(group + 1), GroupWidth);
}

QString TopLevelCode(const QString& code) {
    return code.left(GroupWidth);
}

namespace {

// The highest child code of parent; throws EDatabaseError.
QString MaxChildCode(TDM& dm, ClassTable table, const QString& parentCode) {
    TDataSet query(dm);
    // The table's name is the program's own; no statement binds a name.
    query.setCommandText(
        QStringLiteral("Select Max(TypeCode) from %1 Where ParTypeCode=?").arg(InfoOf(table).table),
        {BoundText(parentCode)});
    query.open();
    // With no row the code is empty, so NextClassCode starts the parent's first group.
    return query.eof() ? QString() : query.asString(0);
}

} // namespace

NextCodeResult ReadNextChildCode(TDM& dm, ClassTable table, const QString& parentCode, QString& code) {
    code.clear();
    try {
        // This only reads the code, outside any write transaction. InsertClassNode works out its
        // own code again when it writes.
        code = NextClassCode(parentCode, MaxChildCode(dm, table, parentCode));
    } catch (const EDatabaseError&) {
        return NextCodeResult::QueryFailed;
    }
    return code.isEmpty() ? NextCodeResult::GroupsExhausted : NextCodeResult::Ok;
}

NextCodeResult InsertClassNode(TDM& dm, ClassTable table, ClassRecord& node) {
    bool exhausted = false;
    try {
        RunWriteTransaction(
            [&] {
                // The highest code is read and the row inserted in the same transaction body. An
                // EDatabaseError from either step ends it and becomes QueryFailed.
                node.code = NextClassCode(node.parentCode, MaxChildCode(dm, table, node.parentCode));
                exhausted = node.code.isEmpty();
                // When the groups are used up, the body returns without inserting and the result
                // is GroupsExhausted.
                if (exhausted)
                    return;
                TCommand command(dm);
                command.setCommandText(InsertClassStatement(table, node));
                command.execute();
            },
            dm);
    } catch (const EDatabaseError&) {
        return NextCodeResult::QueryFailed;
    }
    return exhausted ? NextCodeResult::GroupsExhausted : NextCodeResult::Ok;
}

void RenameClassNode(TDM& dm, ClassTable table, const QString& code, const QString& loadedName,
                     const QString& name) {
    RunWriteTransaction(
        [&] {
            TDataSet now(dm);
            now.setCommandText(
                QStringLiteral("Select TypeName from %1 Where TypeCode=?").arg(InfoOf(table).table), {code});
            now.open();
            // The name in the row now is checked against the name the caller loaded. A missing row
            // throws ERecordChanged(true) and a different name throws ERecordChanged(false). The
            // update runs only when the names match.
            if (now.eof())
                throw ERecordChanged(true);
            if (now.asString(0) != loadedName)
                throw ERecordChanged(false);
            TCommand command(dm);
            command.setCommandText(RenameClassStatement(table, code, name));
            command.execute();
        },
        dm);
}

// The table's name is the program's own (no statement binds a name); the
// codes and names are bound.
BoundSql InsertClassStatement(ClassTable table, const ClassRecord& node) {
    // The level is bound as node holds it, so the caller must set it before the insert.
    return {QStringLiteral("Insert into %1 (TypeCode,TypeName,ParTypeCode,nLeveal) Values(?,?,?,?)")
                .arg(InfoOf(table).table),
            {node.code, BoundText(node.name), BoundText(node.parentCode), node.level}};
}

BoundSql RenameClassStatement(ClassTable table, const QString& code, const QString& name) {
    return {QStringLiteral("Update %1 Set TypeName=? Where TypeCode=?").arg(InfoOf(table).table),
            {BoundText(name), code}};
}

BoundSql DeleteClassStatement(ClassTable table, const QString& code) {
    return {QStringLiteral("Delete from %1 Where TypeCode=?").arg(InfoOf(table).table), {code}};
}
