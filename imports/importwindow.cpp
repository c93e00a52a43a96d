/*
 * The code behind the 导入费用 window. A chosen CSV or workbook is read by ReadImportFile and its rows
 * are checked against the database by CheckExpenseImport. The result is kept in m_check and shown
 * row by row in previewGrid, with a summary line. importFile writes m_check as one batch, but only
 * while m_check.importable() holds. undoSelected takes back the batch whose line is selected in
 * batchGrid, which m_batches mirrors. After either change, a change to TBillDetail is announced
 * and the batches are read again.
 */
#include "imports/importwindow.h"

#include "common/datachanges.h"
#include "common/dialogs.h"
#include "common/helpers.h"
#include "common/openwindow.h"
#include "common/prompts.h"
#include "common/roleaccess.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "imports/importfile.h"
#include "widgets/inputcontrols.h"
#include "widgets/stringgrid.h"
#include "widgets/stringgridmodel.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {

// An invalid moment, such as a batch not yet undone, shows as an empty cell instead of text.
QString MomentText(const QDateTime& moment) {
    return moment.isValid() ? moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// "00010001 办公费": a code with its name.
QString CodeAndName(const QString& code, const QString& name) {
    // Empty parts are dropped, so a missing code or name leaves no stray space: ("0001", "") gives
    // "0001", and two empty parts give an empty text.
    QStringList parts{code, name};
    parts.removeAll(QString());
    return parts.join(u' ');
}

// These are the ten column titles of previewGrid, in the order RecordRow fills them. The width
// lists passed with them also count ten.
QStringList PreviewTitles() {
    return {QStringLiteral("行号"),     QStringLiteral("发生日期"), QStringLiteral("费用类别"),
            QStringLiteral("部门"),     QStringLiteral("雇员"),     QStringLiteral("金额"),
            QStringLiteral("合同编号"), QStringLiteral("目标单位"), QStringLiteral("备注"),
            QStringLiteral("问题")};
}

// These are the columns of batchGrid, in the order showBatches fills each row.
QStringList BatchTitles() {
    return {QStringLiteral("批次"),   QStringLiteral("文件"), QStringLiteral("导入人"),
            QStringLiteral("导入时间"), QStringLiteral("条数"), QStringLiteral("合计"),
            QStringLiteral("撤销人"), QStringLiteral("撤销时间")};
}

// A good row's cells are its line, then the fields as the check parsed them, with the amount
// formatted by FormatMoney. The 问题 cell is left empty.
QStringList RecordRow(const ImportedRecord& record) {
    const BillEntry& e = record.entry;
    return {QString::number(record.line),
            MomentText(e.ocrDate),
            CodeAndName(e.custCode, e.custName),
            CodeAndName(e.departCode, e.departName),
            CodeAndName(e.empId, e.empName),
            FormatMoney(e.total),
            e.contractNo,
            e.provider,
            e.desp,
            QString()};
}

// The problem as a row's 问题 cell shows it: "金额：不是有效的金额".
QString ProblemText(const ImportProblem& problem) {
    // A problem that names no column shows its reason alone.
    return problem.column.isEmpty() ? problem.reason
                                    : QStringLiteral("%1：%2").arg(problem.column, problem.reason);
}

} // namespace

ExpenseImportWindow::ExpenseImportWindow() {
    setObjectName(QStringLiteral("expenseImportWindow"));
    setWindowTitle(QStringLiteral("导入费用"));

    chooseFileButton = MakeNamedButton(this, QStringLiteral("chooseFileButton"), QStringLiteral("选择文件…"));
    fileNameLabel = new QLabel(this);
    fileNameLabel->setObjectName(QStringLiteral("fileNameLabel"));
    encodingBox = new QComboBox(this);
    encodingBox->setObjectName(QStringLiteral("encodingBox"));
    encodingBox->addItems({QStringLiteral("自动"), QStringLiteral("UTF-8"), QStringLiteral("GBK")});
    sheetNameBox = new QLineEdit(this);
    sheetNameBox->setObjectName(QStringLiteral("sheetNameBox"));
    sheetNameBox->setPlaceholderText(QStringLiteral("第一个工作表"));
    previewGrid = new StringGrid(this);
    previewGrid->setObjectName(QStringLiteral("previewGrid"));
    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setWordWrap(true);
    importButton = MakeNamedButton(this, QStringLiteral("importButton"), QStringLiteral("导入"));
    batchGrid = new StringGrid(this);
    batchGrid->setObjectName(QStringLiteral("batchGrid"));
    undoButton = MakeNamedButton(this, QStringLiteral("undoButton"), QStringLiteral("撤销导入"));
    closeButton = MakeNamedButton(this, QStringLiteral("closeButton"), QStringLiteral("关闭"));

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(chooseFileButton);
    fileRow->addWidget(fileNameLabel, 1);
    fileRow->addWidget(new QLabel(QStringLiteral("编码"), this));
    fileRow->addWidget(encodingBox);
    fileRow->addWidget(new QLabel(QStringLiteral("工作表"), this));
    fileRow->addWidget(sheetNameBox);

    auto* preview = new QGroupBox(QStringLiteral("文件中的费用"), this);
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->addLayout(fileRow);
    previewLayout->addWidget(previewGrid, 1);
    auto* importRow = new QHBoxLayout;
    importRow->addWidget(summaryLabel, 1);
    importRow->addWidget(importButton);
    previewLayout->addLayout(importRow);

    auto* batches = new QGroupBox(QStringLiteral("导入记录"), this);
    auto* batchLayout = new QVBoxLayout(batches);
    batchLayout->addWidget(batchGrid, 1);
    auto* batchButtons = new QHBoxLayout;
    batchButtons->addStretch(1);
    batchButtons->addWidget(undoButton);
    batchLayout->addLayout(batchButtons);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(preview, 3);
    layout->addWidget(batches, 2);
    layout->addLayout(bottom);
    resize(1000, 640);

    connect(chooseFileButton, &QPushButton::clicked, this, &ExpenseImportWindow::chooseFile);
    // A new encoding reads the chosen file again at once; with no file chosen there is nothing to
    // read.
    connect(encodingBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_path.isEmpty())
            readFile();
    });
    // editingFinished also fires when focus merely leaves the box. isModified, which readFile
    // resets, keeps that case from reading the file again.
    connect(sheetNameBox, &QLineEdit::editingFinished, this, [this] {
        if (!m_path.isEmpty() && sheetNameBox->isModified())
            readFile();
    });
    connect(importButton, &QPushButton::clicked, this, &ExpenseImportWindow::importFile);
    connect(undoButton, &QPushButton::clicked, this, &ExpenseImportWindow::undoSelected);
    connect(closeButton, &QPushButton::clicked, this, &ExpenseImportWindow::closeWindow);
    RequireRole({importButton, undoButton}, UserRole::Accountant, DM->access());
    // The window starts with no file, an empty titled preview and 导入 disabled.
    clearPreview(true);
}

bool ExpenseImportWindow::prepare() {
    return showBatches();
}

bool ExpenseImportWindow::chooseFile() {
    // The dialog opens in the folder of the file chosen before.
    const QString path = AskOpenFileName(QStringLiteral("选择要导入的费用文件"), QFileInfo(m_path).absolutePath(),
                                         QStringLiteral("费用文件 (*.csv *.xlsx)"));
    // Cancelling leaves the earlier file and its preview as they were.
    if (path.isEmpty())
        return false;
    m_path = path;
    return readFile();
}

bool ExpenseImportWindow::readFile() {
    ImportOptions options;
    // The box's index picks the encoding in the order of its items. An index of -1 (no current
    // item) is raised to 0, which is Automatic. The separator stays Automatic.
    options.encoding = std::array{ImportEncoding::Automatic, ImportEncoding::Utf8,
                                  ImportEncoding::Gbk}[size_t(std::max(0, encodingBox->currentIndex()))];
    options.sheetName = sheetNameBox->text().trimmed();
    // The flag is reset so the sheet box's handler reads the file again only after a new edit.
    sheetNameBox->setModified(false);
    const QString& path = m_path;
    ImportFile file;
    QString error;
    ImportCheck check;
    {
        // The busy cursor lasts only while the file is read and checked, so it is gone before any
        // message shows.
        const BusyCursor busy;
        if (ReadImportFile(path, options, &file, &error)) {
            std::vector<ImportLine> lines;
            lines.reserve(size_t(file.rows.size()));
            for (const ImportRow& row : std::as_const(file.rows))
                lines.push_back({row.line, row.cells});
            try {
                // A database error during the check becomes the error text and is handled like a
                // file that cannot be read.
                check = CheckExpenseImport(*DM, file.titles, lines);
            } catch (const EDatabaseError& e) {
                error = SaveFailureText(e, QStringLiteral("读取费用类别、部门和雇员发生错误，无法检查文件。"));
            }
        }
    }
    fileNameLabel->setText(QDir::toNativeSeparators(path));
    if (!error.isEmpty()) {
        // The file stays chosen: read again with another encoding or sheet.
        clearPreview(false);
        ShowMessage(QStringLiteral("文件 %1 没有读取：%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    // m_check is replaced only on success; on failure clearPreview has already emptied it.
    m_check = std::move(check);
    showPreview(file);
    return true;
}

void ExpenseImportWindow::showPreview(const ImportFile& file) {
    // Problems are grouped by line because one row can have several; they are joined with "；" in
    // its 问题 cell.
    QHash<int, QStringList> problems; // by line
    for (const ImportProblem& p : m_check.problems)
        problems[p.line].append(ProblemText(p));
    QHash<int, const ImportedRecord*> records; // by line
    for (const ImportedRecord& r : m_check.records)
        records.insert(r.line, &r);

    std::vector<QStringList> rows;
    std::vector<int> bad;
    for (const ImportRow& row : file.rows) {
        // A row shows as parsed only when it has a record and no problem. Any other row shows its
        // raw texts, as ImportRowTexts orders them, after its line number.
        if (const ImportedRecord* record = records.value(row.line); record && !problems.contains(row.line)) {
            rows.push_back(RecordRow(*record));
            continue;
        }
        QStringList cells = QStringList{QString::number(row.line)} + ImportRowTexts(file.titles, row.cells);
        cells.append(problems.value(row.line).join(QStringLiteral("；")));
        if (problems.contains(row.line))
            bad.push_back(int(rows.size()));
        rows.push_back(cells);
    }
    ShowTitledRows(previewGrid, PreviewTitles(), rows, {50, 130, 140, 140, 110, 80, 90, 110, 110, 300});
    for (const int r : bad)
        previewGrid->gridModel()->setRowHighlighted(previewGrid->fixedRows() + r, true);

    // Missing columns are reported first, then problems, then an empty file, and otherwise the
    // total.
    if (!m_check.missingColumns.isEmpty())
        summaryLabel->setText(QStringLiteral("文件缺少“%1”列，不能导入。")
                                  .arg(m_check.missingColumns.join(QStringLiteral("”、“"))));
    else if (!m_check.problems.empty())
        summaryLabel->setText(QStringLiteral("有 %1 行有问题，不能导入；请改正文件后重新选择。").arg(problems.size()));
    else if (m_check.records.empty())
        summaryLabel->setText(QStringLiteral("文件中没有费用记录。"));
    else
        summaryLabel->setText(QStringLiteral("共 %1 条，合计 %2")
                                  .arg(m_check.records.size())
                                  .arg(FormatMoney(static_cast<long double>(m_check.totalCents) / 100)));
    importButton->setEnabled(m_check.importable());
}

void ExpenseImportWindow::clearPreview(bool forgetFile) {
    if (forgetFile) {
        m_path.clear();
        fileNameLabel->setText(QStringLiteral("（没有选择文件）"));
    }
    // m_check is reset together with the grid, so importFile never works from a file no longer
    // shown.
    m_check = ImportCheck();
    ShowTitledRows(previewGrid, PreviewTitles(), {}, {50, 130, 140, 140, 110, 80, 90, 110, 110, 300});
    summaryLabel->clear();
    importButton->setEnabled(false);
}

bool ExpenseImportWindow::importFile() {
    // This returns false without a message, since importButton is disabled in the same case.
    if (!m_check.importable())
        return false;
    ImportBatch batch;
    try {
        const BusyCursor busy;
        // Only the file's name, not its folder, is recorded with the batch, together with the
        // signed-in user.
        batch = WriteExpenseImport(*DM, m_check, QFileInfo(m_path).fileName(), DM->access().user);
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("导入费用发生错误，没有导入任何记录！")));
        return false;
    }
    // A written file is forgotten, so writing it twice takes a fresh choice.
    clearPreview(true);
    DataChanges::announce(QStringLiteral("TBillDetail"));
    showBatches();
    ShowMessage(QStringLiteral("已导入 %1 条费用记录（批次 %2）。").arg(batch.records).arg(batch.id));
    return true;
}

bool ExpenseImportWindow::undoSelected() {
    // The grid row minus its title rows indexes m_batches. With no selection this is negative and
    // is clamped to 0, the first listed batch; a row past the end is clamped to the last batch.
    const int line = batchGrid->currentIndex().row() - batchGrid->fixedRows();
    if (m_batches.isEmpty())
        return false;
    const ImportBatch batch = m_batches.value(std::clamp(line, 0, int(m_batches.size()) - 1));
    if (!AskYesNo(QStringLiteral("撤销导入批次 %1（文件 %2）的 %3 条费用记录吗？")
                      .arg(batch.id)
                      .arg(batch.fileName)
                      .arg(batch.records)))
        return false;
    UndoImportResult result;
    try {
        const BusyCursor busy;
        result = UndoExpenseImport(*DM, batch.id, DM->access().user);
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("撤销导入发生错误，批次 %1 没有撤销！").arg(batch.id)));
        return false;
    }
    // A batch not taken back gets its reason ended with "。" when it lacks one. The batches are
    // then read again to show their current state.
    if (result.outcome != UndoImportResult::Outcome::Undone) {
        QString reason = result.reason;
        if (!reason.endsWith(u'。'))
            reason += u'。';
        ShowMessage(QStringLiteral("批次 %1 没有撤销：%2").arg(batch.id).arg(reason));
        showBatches();
        return false;
    }
    // The change is announced before the list is reread.
    DataChanges::announce(QStringLiteral("TBillDetail"));
    showBatches();
    ShowMessage(QStringLiteral("已撤销批次 %1，删除了 %2 条费用记录。").arg(batch.id).arg(result.records));
    return true;
}

bool ExpenseImportWindow::showBatches() {
    QVector<ImportBatch> batches;
    try {
        batches = ImportBatches(*DM);
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("读取导入记录发生错误！")));
        return false;
    }
    // m_batches is replaced only after a successful read, so on failure it still matches the lines
    // batchGrid shows.
    m_batches = batches;
    std::vector<QStringList> rows;
    for (const ImportBatch& b : std::as_const(m_batches))
        rows.push_back({QString::number(b.id), b.fileName, b.importedBy, MomentText(b.importedAt),
                        QString::number(b.records), FormatMoney(b.total), b.undoneBy, MomentText(b.undoneAt)});
    ShowTitledRows(batchGrid, BatchTitles(), rows, {50, 200, 70, 130, 50, 90, 70, 130});
    // Undo is enabled whenever any batch is listed, including one already taken back.
    undoButton->setEnabled(!m_batches.isEmpty());
    return true;
}

void ExpenseImportWindow::closeWindow() {
    CloseChildWindow(this);
}

bool ShowExpenseImportWindow() {
    // prepare runs as the window opens, and a null result from OpenChild gives false.
    return OpenChild<ExpenseImportWindow>(std::make_unique<ExpenseImportWindow>(),
                                          [](ExpenseImportWindow& window) { return window.prepare(); }) != nullptr;
}
