/*
 * Reads an .xlsx workbook's first sheet back by running the external unzip tool for each member it
 * needs and parsing the XML with QXmlStreamReader. ReadFirstSheet fetches sheet1.xml first, then
 * the shared-string table, then the cell-style table through CellFormats. It walks every <c>
 * element, turns shared-string indexes and inline strings into text, and records a number format
 * for each numeric cell through its style index. ZipMember is the only way data comes in, so its
 * empty result covers both a missing member and a failed unzip run. SheetCells::row later splits
 * the stored references to pick out one row.
 */
#include "workbookreader.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

namespace {

// Text of a string item (<si> or <is>): every <t> inside, joined; the
// spreadsheet escape _xHHHH_ turned back into its character.
QString ReadStringItem(QXmlStreamReader& xml) {
    // The caller has already read the item's start tag, so depth starts at 1 and the loop ends on
    // the matching end tag. For <si><r><t>a</t></r><r><t>b</t></r></si>, each <r> raises depth to
    // 2, each </r> lowers it to 1, </si> lowers it to 0, and the text is "ab".
    QString text;
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // readElementText also consumes the </t>, so a <t> never changes depth.
            if (xml.name() == QStringLiteral("t"))
                text += xml.readElementText(); // reads past its end tag
            else
                ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // Example: "A_x000D_B" becomes "A", then QChar(0x000D), then "B". Four hex digits always fit
    // in the 16 bits of a char16_t.
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString decoded;
    qsizetype from = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the plain text between the previous escape and this one unchanged.
        decoded += text.mid(from, m.capturedStart() - from);
        decoded += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
    }
    // Appends the tail after the last escape. With no escape at all, this is the whole text.
    return decoded + text.mid(from);
}

} // namespace

// Scans every stored cell, since the map is keyed by reference and not by row. "B12" yields column
// "B" for row 12. Keys that are not uppercase letters followed by digits, such as "$B$12", are
// skipped.
QMap<QString, QString> SheetCells::row(int row) const {
    QMap<QString, QString> result;
    static const QRegularExpression ref(QStringLiteral("^([A-Z]+)(\\d+)$"));
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QRegularExpressionMatch m = ref.match(it.key());
        if (m.hasMatch() && m.captured(2).toInt() == row)
            result.insert(m.captured(1), it.value());
    }
    return result;
}

QString ZipMember(const QString& zip, const QString& member) {
    QProcess unzip;
    // unzip -p writes the member's bytes to standard output and extracts nothing to disk.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, member});
    // Waits up to 30 s. A timeout, a failure to start or any non-zero exit gives an empty string.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return QString();
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// The number format of every cell style: cellXfs[i] → its format code.
QStringList CellFormats(const QString& zip) {
    // Format ids 0, 1 and 2 are preset. A <numFmt> in the file adds an id or replaces one of
    // these.
    QMap<int, QString> codes{{0, "General"}, {1, "0"}, {2, "0.00"}};
    QStringList formats;
    QXmlStreamReader xml(ZipMember(zip, QStringLiteral("xl/styles.xml")));
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // Checked before the start-element filter, so the xf entries of other lists, such as
        // cellStyleXfs, are never counted. This keeps formats[i] aligned with a cell's s="i".
        if (token == QXmlStreamReader::EndElement && xml.name() == QStringLiteral("cellXfs"))
            inCellXfs = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QStringLiteral("numFmt"))
            codes.insert(a.value("numFmtId").toInt(), a.value("formatCode").toString());
        else if (xml.name() == QStringLiteral("cellXfs"))
            inCellXfs = true;
        else if (inCellXfs && xml.name() == QStringLiteral("xf"))
            formats.append(codes.value(a.value("numFmtId").toInt()));
    }
    // A missing styles.xml gives an empty list, and every numeric cell then falls back to
    // "General".
    return formats;
}

SheetCells ReadFirstSheet(const QString& path) {
    SheetCells result;
    const QString sheet = ZipMember(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    // ok stays false here. The caller gets only the error text.
    if (sheet.isEmpty()) {
        result.error = QStringLiteral("no xl/worksheets/sheet1.xml in %1").arg(path);
        return result;
    }
    QStringList shared;
    const QString strings = ZipMember(path, QStringLiteral("xl/sharedStrings.xml"));
    // Shared strings are optional. Without them shared stays empty, and every t="s" cell gets
    // empty text.
    if (!strings.isEmpty()) {
        QXmlStreamReader xml(strings);
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QStringLiteral("si"))
                shared.append(ReadStringItem(xml));
    }
    const QStringList formats = CellFormats(path);
    QXmlStreamReader xml(sheet);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QStringLiteral("c"))
            continue;
        // Attributes are read before the children are consumed, because after readNextStartElement
        // the reader is no longer on <c>.
        const QString ref = xml.attributes().value(QStringLiteral("r")).toString();
        const QString type = xml.attributes().value(QStringLiteral("t")).toString();
        // A missing s attribute reads as 0, which is the first cellXfs entry.
        const int style = xml.attributes().value(QStringLiteral("s")).toInt();
        QString text;
        // Visits each child of <c> and returns false at the </c> end tag.
        while (xml.readNextStartElement()) {
            if (xml.name() == QStringLiteral("v")) {
                const QString v = xml.readElementText();
                // For t="s" the value is an index into the shared strings, and an out-of-range
                // index gives empty text. Any other type keeps the raw value text.
                text = type == QStringLiteral("s") ? shared.value(v.toInt()) : v;
            } else if (xml.name() == QStringLiteral("is")) {
                text = ReadStringItem(xml);
            } else {
                // Skips other children such as <f>, so their text never becomes the cell's text.
                xml.skipCurrentElement();
            }
        }
        // Every <c> is stored, with empty text when it has neither <v> nor <is>.
        result.cells.insert(ref, text);
        // Only untyped or t="n" cells count as numbers. A style index past the end of formats
        // gives "General".
        if (type.isEmpty() || type == QStringLiteral("n"))
            result.numbers.insert(ref, formats.value(style, QStringLiteral("General")));
    }
    // ok reflects parse errors of the sheet XML only. Errors in the shared-string or style XML are
    // not checked.
    result.ok = !xml.hasError();
    if (xml.hasError())
        result.error = xml.errorString();
    return result;
}
