/*
 * Reads the TFunc table in two shapes: a whole-table dataset that is sorted by name after loading,
 * and a paged list ordered by name. Both readers turn a failed read into false. LoadPositions adds
 * the user message for a window's first read, while OpenPosition leaves errors to its caller.
 */
#include "masterdata/positions.h"

#include "common/prompts.h"
#include "data/dataset.h"
#include "data/pagedquery.h"

bool OpenPositions(TDataSet& dataSet) {
    dataSet.close();
    // The SQL orders by FuncCode, but the sort after open puts the loaded rows in FuncName order.
    dataSet.setCommandText(QStringLiteral("Select * from TFunc Order by FuncCode"));
    try {
        dataSet.open();
        // By name in pinyin order, as the trees order their nodes.
        dataSet.sort(QStringLiteral("FuncName"), false);
    } catch (const EDatabaseError&) {
        return false;
    }
    return true;
}

bool OpenPositions(TPagedQuery& list) {
    list.close();
    list.setSource(QStringLiteral("TFunc"), {});
    list.setDefaultOrder(QStringLiteral("FuncName"), false);
    try {
        list.open();
    } catch (const EDatabaseError&) {
        return false;
    }
    return true;
}

bool LoadPositions(TPagedQuery& list) {
    if (OpenPositions(list))
        return true;
    // The message joins the fixed text with details from the list's data module.
    ShowMessage(ReadFailureText(QStringLiteral("读取数据出现错误。"), list.dataModule()));
    return false;
}

void OpenPosition(TDataSet& dataSet, int id) {
    dataSet.close();
    dataSet.setCommandText(QStringLiteral("Select * from TFunc Where ID=?"), {id});
    // Unlike the list readers, this one catches nothing, so EDatabaseError reaches the caller.
    dataSet.open();
}
