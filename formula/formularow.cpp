/*
 * Reads and writes TFormula rows, each holding the formula of one FuncCode and CustTypeCode pair,
 * with both codes bound as parameters. LookupFormula reads a pair into the caller's data set, and
 * OpenFormulaRow also appends a row when none exists. SaveFormulaRow posts that row and refuses an
 * insert if a row for the pair appeared meanwhile. StoredFormula reads only the formula through
 * the data module.
 */
#include "formula/formularow.h"

#include "data/datamodule.h"
#include "data/dataset.h"

namespace {

// For example, where " Where" and conjunction "And" give " Where FuncCode=? And CustTypeCode=?",
// with the values in placeholder order. The leading space keeps the clause apart from the table
// name.
BoundSql PairCondition(const QString& funcCode, const QString& custTypeCode, const QString& where,
                       const QString& conjunction) {
    return {where + QStringLiteral(" FuncCode=? ") + conjunction + QStringLiteral(" CustTypeCode=?"),
            {BoundText(funcCode), BoundText(custTypeCode)}};
}

// True when the pair has no formula row; throws EDatabaseError.
bool StoredFormulaRowMissing(TDM& dm, const QString& funcCode, const QString& custTypeCode) {
    TDataSet rows(dm);
    rows.setCommandText(
        BoundSql{QStringLiteral("Select Count(*) from TFormula"), {}} +
        PairCondition(funcCode, custTypeCode, QStringLiteral(" Where"), QStringLiteral("And")));
    rows.open();
    // value(0) is the single Count(*) column, so zero means the pair has no row.
    return rows.value(0).toLongLong() == 0;
}

} // namespace

BoundSql FormulaRowSql(const QString& funcCode, const QString& custTypeCode) {
    return BoundSql{QStringLiteral("Select * from TFormula"), {}} +
           PairCondition(funcCode, custTypeCode, QStringLiteral(" Where"), QStringLiteral("And"));
}

bool LookupFormula(TDataSet& dataSet, const QString& funcCode, const QString& custTypeCode,
                   QString& formula) {
    // The data set is closed first, so the new command text takes effect on the next open.
    dataSet.close();
    dataSet.setCommandText(FormulaRowSql(funcCode, custTypeCode));
    try {
        dataSet.open();
        // An empty result leaves formula empty, so a pair with no row reads as a blank formula.
        formula = dataSet.isEmpty() ? QString() : dataSet.asString(QStringLiteral("Formula"));
    } catch (const EDatabaseError&) {
        // On a database error, formula keeps whatever the caller passed in.
        return false;
    }
    return true;
}

QString StoredFormula(TDM& dm, const QString& funcCode, const QString& custTypeCode) {
    const BoundSql condition =
        PairCondition(funcCode, custTypeCode, QStringLiteral(" where"), QStringLiteral("and"));
    // The condition text is appended to the select, and its two values are passed separately in
    // placeholder order.
    return dm.GetDataBySQL(QStringLiteral("select Formula from TFormula") + condition.text, condition.values);
}

bool OpenFormulaRow(TDataSet& dataSet, const QString& funcCode, const QString& custTypeCode,
                    QString& formula) {
    if (!LookupFormula(dataSet, funcCode, custTypeCode, formula))
        return false;
    // With no row, append puts dataSet into Insert state, so SaveFormulaRow adds a row instead of
    // updating one.
    if (dataSet.isEmpty()) {
        try {
            dataSet.append();
        } catch (const EDatabaseError&) {
            return false;
        }
    }
    return true;
}

bool SaveFormulaRow(TDataSet& dataSet, const QString& funcCode, const QString& custTypeCode,
                    const QString& formula, QString* failure) {
    try {
        // An existing row in Browse state is switched to edit; an appended row is already in
        // Insert state.
        if (dataSet.state() == TDataSet::State::Browse)
            dataSet.edit();
        // adding decides whether the duplicate check inside post runs; updates skip it.
        const bool adding = dataSet.state() == TDataSet::State::Insert;
        dataSet.setValue(QStringLiteral("FuncCode"), funcCode);
        dataSet.setValue(QStringLiteral("CustTypeCode"), custTypeCode);
        dataSet.setValue(QStringLiteral("Formula"), formula);
        dataSet.post([&] {
            // A formula another user gave the pair meanwhile is not doubled.
            if (adding && !StoredFormulaRowMissing(dataSet.dataModule(), funcCode, custTypeCode))
                throw ERecordChanged(false);
        });
    } catch (const EDatabaseError& e) {
        // failure is optional; with a null pointer the message is dropped and only false is
        // returned.
        if (failure)
            *failure = SaveFailureText(e, QStringLiteral("保存数据发生错误！"));
        return false;
    }
    return true;
}
