/*
 * Turns a TextWorkbook into a one-sheet .xlsx file through libxlsxwriter. AmountValue decides
 * which amount cells can become numbers. WriteTextWorkbook walks the cells row by row and writes
 * each one either as a number with a two-decimal format or as a UTF-8 string. The workbook is
 * closed on every path, and the first failure met is the reason reported.
 */
#include "output/xlsxfile.h"

#include <QFile>
#include <QRegularExpression>
#include <xlsxwriter.h>

bool AmountValue(const QString& text, double* value) {
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (!number.match(text).hasMatch())
        return false;
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

bool WriteTextWorkbook(const QString& path, const TextWorkbook& book, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // encodeName gives the path in the local file system's 8-bit encoding, which the C library's
    // file name expects.
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows are written in order: little memory for big sheets
    lxw_workbook* workbook = workbook_new_opt(file.constData(), &options);
    if (!workbook)
        return fail(QStringLiteral("cannot create %1").arg(path));
    QByteArray title = book.documentTitle.toUtf8();
    lxw_doc_properties properties{};
    properties.title = title.data(); // only read
    // With an empty title the properties are never set, so the file carries no title at all.
    if (!book.documentTitle.isEmpty())
        workbook_set_properties(workbook, &properties);
    lxw_format* money = workbook_add_format(workbook);
    format_set_num_format(money, "0.00");
    // Sheet names: at most 31 characters, none of []:*?/\ .
    QString name = book.sheetName;
    for (const QChar c : QStringLiteral("[]:*?/\\"))
        name.replace(c, u'_');
    // Replacing comes before the cut, so "a/b" becomes "a_b", and a 40-character name keeps its
    // first 31 characters.
    name = name.left(31);
    lxw_worksheet* sheet =
        workbook_add_worksheet(workbook, name.isEmpty() ? nullptr : name.toUtf8().constData());
    bool ok = sheet != nullptr;
    QString reason;
    // Testing ok here stops the rows after a failed cell, since the break below only leaves the
    // inner loop.
    for (int r = 0; ok && r < book.rows; ++r) {
        for (int c = 0; c < book.cols; ++c) {
            const QString value = book.text(r, c);
            // Empty texts are skipped rather than written as empty strings, so those cells stay
            // blank.
            if (value.isEmpty())
                continue;
            double number = 0;
            // A cell becomes a number only when the amount callback is set, says yes for this
            // cell, and its text passes AmountValue: "12.50" in an amount cell is written as 12.5
            // and shown as 12.50, while "1,000" stays text.
            const lxw_error written =
                book.amount && book.amount(r, c) && AmountValue(value, &number)
                    ? worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), number, money)
                    : worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), value.toUtf8().constData(),
                                             nullptr);
            if (written != LXW_NO_ERROR) {
                reason = QStringLiteral("cannot write cell (%1, %2) of %3: %4")
                             .arg(r + 1)
                             .arg(c + 1)
                             .arg(path, QString::fromUtf8(lxw_strerror(written)));
                ok = false;
                break;
            }
        }
    }
    // Closing comes before the outcome is read, so the workbook is released even after a failed
    // sheet or cell.
    const lxw_error closed = workbook_close(workbook);
    // A failure with an empty reason can only come from a null sheet, hence the add-sheet message.
    if (!ok)
        return fail(reason.isEmpty() ? QStringLiteral("cannot add a sheet to %1").arg(path) : reason);
    if (closed != LXW_NO_ERROR)
        return fail(QStringLiteral("cannot write %1: %2").arg(path, QString::fromUtf8(lxw_strerror(closed))));
    return true;
}
