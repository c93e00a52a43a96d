#pragma once
// Writing a workbook of one sheet of texts and amounts.

#include <QString>
#include <functional>

// What a workbook of one sheet holds.
struct TextWorkbook {
    // The workbook's title property; spreadsheet applications show it as the
    // window caption. Empty: none.
    QString documentTitle;
    // The sheet's name; empty leaves the application's default name.
    QString sheetName;
    int rows = 0;
    int cols = 0;
    // The text of cell (row, col), both from 0; an empty text leaves the cell empty.
    std::function<QString(int row, int col)> text;
    // Whether cell (row, col) holds an amount (none when unset). An amount
    // whose text reads as a decimal number is written as that number, shown
    // with two decimals, so that sums over it work; any other text, codes with
    // their leading zeros and dates included, is written as text.
    std::function<bool(int row, int col)> amount;
};

// The number a cell's text stands for: an optional "-", digits, and an
// optional "." with digits ("12.50", "-3", "0.5"); false for anything else
// (blanks, thousands separators, exponents, "1e3", "").
bool AmountValue(const QString& text, double* value);

// Writes the workbook to a new .xlsx file. False with a reason when it cannot
// be written.
bool WriteTextWorkbook(const QString& path, const TextWorkbook& book, QString* error = nullptr);
