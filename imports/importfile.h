#pragma once
// Reading a file to import, a CSV file or an .xlsx workbook, into a table of
// texts: its title row and its data rows, each with the line a user finds it on.

#include <QString>
#include <QStringList>
#include <QVector>

// One data row of a file.
struct ImportRow {
    // Where the row stands as a user counts: in a CSV file the physical line
    // its record begins on (the file's first line is line 1), in a workbook
    // the sheet's row number.
    int line = 0;
    // The cells as texts, as they stand. A row has at least as many cells as
    // there are titles (the missing ones empty), more when it holds more.
    QStringList cells;
};

// What a file holds. Blank rows (every cell empty or blanks only) are left out;
// the first row that is not blank is the title row.
struct ImportFile {
    // The titles, each trimmed.
    QStringList titles;
    // The title row's line, counted like ImportRow::line.
    int titleLine = 0;
    QVector<ImportRow> rows;
};

// How a CSV file's bytes are read.
enum class ImportEncoding {
    Automatic, // UTF-8 when the bytes are valid UTF-8, GBK (GB18030) otherwise
    Utf8,      // a leading byte order mark is skipped
    Gbk,       // read as GB18030, which GBK is part of
};

// What separates a CSV file's fields.
enum class ImportSeparator {
    Automatic, // of comma, semicolon and tab, the one that splits the title line into the most fields
    Comma,
    Semicolon,
    Tab,
};

struct ImportOptions {
    ImportEncoding encoding = ImportEncoding::Automatic;
    ImportSeparator separator = ImportSeparator::Automatic;
    // The workbook's sheet to read; empty: the first one.
    QString sheetName;
};

// Reads a ".csv" or ".xlsx" file (by its suffix, in any case) into file.
//
// CSV: fields may be quoted ("..."), holding separators, line breaks and
// doubled quotes; a line break inside a field reads as "\n". Lines end in LF
// or CRLF; the last may have no line break.
//
// Workbook: a cell reads as its shown text where it is text, as
// "yyyy-MM-dd" (or "yyyy-MM-dd HH:mm:ss" when it has a time of day) where it
// is a number with a date format, as the number's shortest decimal text
// ("12.5", "1200"; to the 15 significant digits a spreadsheet shows) where it
// is another number, and as TRUE or FALSE where it is a truth value. A
// formula cell reads as its last computed value.
//
// False with a message for the user when the file cannot be read.
bool ReadImportFile(const QString& path, const ImportOptions& options, ImportFile* file, QString* error);
