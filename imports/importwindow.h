#pragma once
// The 导入费用 window: a file of expenses read and every row of it previewed,
// good rows as they will be stored and bad rows with their reasons; a file
// without a bad row written as one batch; the batches imported before, and
// taking one of them back.

#include "imports/expenseimport.h"

#include <QVector>
#include <QWidget>

struct ImportFile;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StringGrid;

class ExpenseImportWindow final : public QWidget {
    Q_OBJECT
public:
    ExpenseImportWindow();

    // Reads the batches imported before; false when they cannot be read (said).
    bool prepare();

    // 选择文件…: asks for a file and reads it; false when none was chosen or it
    // could not be read.
    bool chooseFile();
    // Reads the chosen file again with the encoding and the sheet set, checks
    // its rows and shows them; false (said) when it cannot be read or checked.
    bool readFile();
    // 导入: writes the previewed rows as one batch; true when they were written.
    bool importFile();
    // 撤销导入: takes back the batch selected in batchGrid after asking; true
    // when it was taken back.
    bool undoSelected();
    void closeWindow();

    QPushButton* chooseFileButton;
    QLabel* fileNameLabel;
    QComboBox* encodingBox; // 自动, UTF-8, GBK
    QLineEdit* sheetNameBox; // empty: the first sheet
    // 行号 and the fields as stored, 问题 last; bad rows highlighted.
    StringGrid* previewGrid;
    QLabel* summaryLabel;
    QPushButton* importButton;
    // 批次, 文件, 导入人, 导入时间, 条数, 合计, 撤销人, 撤销时间: the newest first.
    StringGrid* batchGrid;
    QPushButton* undoButton;
    QPushButton* closeButton;

private:
    // Empties the preview; forgetFile: forgets the file chosen too.
    void clearPreview(bool forgetFile);
    void showPreview(const ImportFile& file);
    // Reads the batches into batchGrid; false when they cannot be read (said).
    bool showBatches();

    QString m_path;
    ImportCheck m_check;
    QVector<ImportBatch> m_batches; // by the lines of batchGrid
};

// Opens a new 导入费用 window; false when the batches could not be read.
bool ShowExpenseImportWindow();
