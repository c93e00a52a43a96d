#include "masterdata/positions.h"

#include "app/dataset.h"

bool OpenPositions(TDataSet& dataSet) {
    dataSet.close();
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
