#include "imports/importfile.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <QTime>
#include <QXmlStreamReader>
#include <cmath>
#include <unzip.h>

using namespace Qt::StringLiterals;

namespace {

// Why a file cannot be read: for the user, and the cause in English.
struct Problem {
    QString text;
    QString cause;
};

bool Fail(Problem* problem, const QString& text, const QString& cause) {
    *problem = Problem{text, cause};
    return false;
}

bool IsBlank(const QStringList& cells) {
    for (const QString& cell : cells)
        if (!cell.trimmed().isEmpty())
            return false;
    return true;
}

// Takes the rows in file order: the first that is not blank gives the titles,
// blank ones are dropped.
class RowCollector {
public:
    explicit RowCollector(ImportFile* file)
        : file_(file) {}

    void add(int line, QStringList cells) {
        if (IsBlank(cells))
            return;
        if (file_->titleLine == 0) {
            for (QString& cell : cells)
                cell = cell.trimmed();
            file_->titles = std::move(cells);
            file_->titleLine = line;
            return;
        }
        while (cells.size() < file_->titles.size())
            cells.append(QString());
        file_->rows.append(ImportRow{line, std::move(cells)});
    }

private:
    ImportFile* file_;
};

// ---- CSV -------------------------------------------------------------------

bool DecodeCsv(const QByteArray& bytes, ImportEncoding encoding, QString* text, Problem* problem) {
    const bool utf8Bom = bytes.startsWith("\xEF\xBB\xBF");
    if (encoding != ImportEncoding::Gbk) {
        QStringDecoder utf8(QStringDecoder::Utf8); // skips a leading byte order mark
        *text = utf8(bytes);
        if (!utf8.hasError())
            return true;
        if (encoding == ImportEncoding::Utf8 || utf8Bom)
            return Fail(problem, QStringLiteral("文件不是 UTF-8 编码"),
                        QStringLiteral("the file is not valid UTF-8"));
    }
    QStringDecoder gbk("GB18030");
    *text = gbk(bytes);
    if (gbk.hasError())
        return Fail(problem,
                    encoding == ImportEncoding::Gbk ? QStringLiteral("文件不是 GBK 编码")
                                                    : QStringLiteral("无法识别文件的编码"),
                    encoding == ImportEncoding::Gbk ? QStringLiteral("the file is not valid GBK")
                                                    : QStringLiteral("the file is neither UTF-8 nor GBK"));
    return true;
}

// Of comma, semicolon and tab, the one found most often outside quotes on the
// first line that is not blank; comma when there is none (one column).
QChar DetectSeparator(const QString& text) {
    const QChar* s = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (;;) {
        qsizetype end = i;
        while (end < n && s[end] != u'\n' && s[end] != u'\r')
            ++end;
        if (end >= n || !QStringView(s + i, end - i).trimmed().isEmpty())
            break;
        i = end + 1;
    }
    int comma = 0;
    int semicolon = 0;
    int tab = 0;
    bool quoted = false;
    for (; i < n; ++i) {
        const QChar c = s[i];
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\n' || c == u'\r')
            break;
        else if (c == u',')
            ++comma;
        else if (c == u';')
            ++semicolon;
        else if (c == u'\t')
            ++tab;
    }
    if (tab > comma && tab > semicolon)
        return u'\t';
    if (semicolon > comma)
        return u';';
    return u',';
}

QChar SeparatorChar(ImportSeparator separator, const QString& text) {
    switch (separator) {
    case ImportSeparator::Comma:
        return u',';
    case ImportSeparator::Semicolon:
        return u';';
    case ImportSeparator::Tab:
        return u'\t';
    case ImportSeparator::Automatic:
        break;
    }
    return DetectSeparator(text);
}

bool ParseCsv(const QString& text, QChar separator, ImportFile* file, Problem* problem) {
    RowCollector collector(file);
    const QChar* s = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    // Steps over the line break at i (CRLF, LF or a lone CR).
    auto lineBreak = [&] {
        if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n')
            ++i;
        ++i;
        ++line;
    };
    while (i < n) {
        const int recordLine = line;
        QStringList cells;
        for (;;) {
            QString field;
            if (i < n && s[i] == u'"') {
                const int fieldLine = line;
                ++i;
                for (;;) {
                    if (i >= n)
                        return Fail(problem, QStringLiteral("第 %1 行开始的引号没有结束").arg(fieldLine),
                                    QStringLiteral("unterminated quote in the field beginning on line %1")
                                        .arg(fieldLine));
                    const QChar c = s[i];
                    if (c == u'"') {
                        if (i + 1 < n && s[i + 1] == u'"') {
                            field += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (c == u'\r' || c == u'\n') {
                        field += u'\n';
                        lineBreak();
                        continue;
                    }
                    qsizetype end = i + 1;
                    while (end < n && s[end] != u'"' && s[end] != u'\r' && s[end] != u'\n')
                        ++end;
                    field += QStringView(s + i, end - i);
                    i = end;
                }
            }
            // Unquoted text, or what follows a closing quote, runs to the
            // separator or the end of the line.
            const qsizetype start = i;
            while (i < n && s[i] != separator && s[i] != u'\n' && s[i] != u'\r')
                ++i;
            field += QStringView(s + start, i - start);
            cells.append(field);
            if (i < n && s[i] == separator) {
                ++i;
                continue;
            }
            if (i < n)
                lineBreak();
            break;
        }
        collector.add(recordLine, cells);
    }
    return true;
}

bool ReadCsv(const QString& path, const ImportOptions& options, ImportFile* file, Problem* problem) {
    QFile csv(path);
    if (!csv.open(QIODevice::ReadOnly))
        return Fail(problem, QStringLiteral("无法打开文件"), csv.errorString());
    const QByteArray bytes = csv.readAll();
    if (csv.error() != QFileDevice::NoError)
        return Fail(problem, QStringLiteral("无法读取文件内容"), csv.errorString());
    QString text;
    if (!DecodeCsv(bytes, options.encoding, &text, problem))
        return false;
    return ParseCsv(text, SeparatorChar(options.separator, text), file, problem);
}

// ---- xlsx ------------------------------------------------------------------

bool FailDamaged(Problem* problem, const QString& cause) {
    return Fail(problem, QStringLiteral("文件不是有效的 xlsx 工作簿"), cause);
}

// Texts in a workbook's XML escape characters as "_xHHHH_" (a carriage return
// as "_x000D_", a "_" that would be read so as "_x005F_").
QString UnescapeXlsxText(const QString& text) {
    if (!text.contains(QStringLiteral("_x")))
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                result += QChar(char16_t(code));
                i += 7;
                continue;
            }
        }
        result += text[i];
        ++i;
    }
    return result;
}

// The text of a shared string or an inline string: its <t>, or its runs' <t>
// joined; phonetic guides (<rPh>) are left out. Reads to the element's end.
QString RichText(QXmlStreamReader& xml) {
    QString text;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"t")
            text += xml.readElementText();
        else if (xml.name() == u"r")
            text += RichText(xml);
        else
            xml.skipCurrentElement();
    }
    return UnescapeXlsxText(text);
}

// Relationship id -> target part, resolved against the folder of the part the
// relationships belong to; also the target of the first relationship of each type
// (by the type's last path segment, e.g. "sharedStrings").
struct Relationships {
    QHash<QString, QString> targets;
    QHash<QString, QString> byType;
};

// The entry of an archive opened last, read as it is inflated.
class ZipEntry : public QIODevice {
public:
    explicit ZipEntry(unzFile zip)
        : zip_(zip) {}

    bool isSequential() const override { return true; }
    // Whether reading the entry's data failed (damaged or cut short).
    bool failed() const { return failed_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const int read = unzReadCurrentFile(zip_, data, unsigned(qMin<qint64>(maxSize, 1 << 20)));
        if (read >= 0)
            return read;
        failed_ = true;
        return -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    unzFile zip_;
    bool failed_ = false;
};

class XlsxArchive {
public:
    explicit XlsxArchive(const QString& path)
        : zip_(unzOpen64(QFile::encodeName(path).constData())) {}
    ~XlsxArchive() {
        if (zip_)
            unzClose(zip_);
    }
    XlsxArchive(const XlsxArchive&) = delete;
    XlsxArchive& operator=(const XlsxArchive&) = delete;

    bool open(Problem* problem) { return zip_ || FailDamaged(problem, QStringLiteral("not a zip archive")); }

    // Whether the archive holds the part (names compared without case); makes it the current entry.
    bool has(const QString& part) {
        constexpr int IgnoreCase = 2;
        return unzLocateFile(zip_, part.toUtf8().constData(), IgnoreCase) == UNZ_OK;
    }

    // Runs read over the part's XML; false when the part is missing or
    // damaged, its XML is malformed or read says so.
    template <typename Reader> bool parse(const QString& part, Problem* problem, Reader read) {
        if (!has(part))
            return FailDamaged(problem, QStringLiteral("%1 is missing").arg(part));
        if (unzOpenCurrentFile(zip_) != UNZ_OK)
            return FailDamaged(problem, QStringLiteral("cannot open %1").arg(part));
        ZipEntry entry(zip_);
        entry.open(QIODevice::ReadOnly);
        QXmlStreamReader xml(&entry);
        const bool parsed = read(xml);
        // A failed checksum shows only once the whole entry has been read.
        const bool closed = unzCloseCurrentFile(zip_) == UNZ_OK;
        if (entry.failed())
            return FailDamaged(problem, QStringLiteral("%1 is damaged").arg(part));
        if (!parsed)
            return false;
        if (xml.hasError())
            return FailDamaged(
                problem,
                QStringLiteral("%1, line %2: %3").arg(part).arg(xml.lineNumber()).arg(xml.errorString()));
        if (!closed)
            return FailDamaged(problem, QStringLiteral("%1 is damaged").arg(part));
        return true;
    }

    bool relationships(const QString& part, Relationships* rels, Problem* problem) {
        const int slash = int(part.lastIndexOf(u'/'));
        const QString folder = part.left(slash + 1);
        const QString relsPart =
            folder + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
        if (!has(relsPart))
            return true;
        return parse(relsPart, problem, [&](QXmlStreamReader& xml) {
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
                    continue;
                const QXmlStreamAttributes attributes = xml.attributes();
                if (attributes.value("TargetMode"_L1) == u"External")
                    continue;
                const QString target = attributes.value("Target"_L1).toString();
                const QString resolved = target.startsWith(u'/') ? QDir::cleanPath(target.mid(1))
                                                                 : QDir::cleanPath(folder + target);
                rels->targets.insert(attributes.value("Id"_L1).toString(), resolved);
                const QString type = attributes.value("Type"_L1).toString();
                const QString kind = type.mid(type.lastIndexOf(u'/') + 1);
                if (!rels->byType.contains(kind))
                    rels->byType.insert(kind, resolved);
            }
            return true;
        });
    }

private:
    unzFile zip_;
};

struct Sheet {
    QString name;
    QString relationId;
};

struct Workbook {
    QVector<Sheet> sheets;
    bool date1904 = false;
};

// An attribute by its local name, whatever its namespace prefix.
QStringView LocalAttribute(const QXmlStreamAttributes& attributes, QStringView name) {
    for (const QXmlStreamAttribute& attribute : attributes)
        if (attribute.name() == name)
            return attribute.value();
    return {};
}

bool ReadWorkbook(XlsxArchive& archive, const QString& part, Workbook* book, Problem* problem) {
    return archive.parse(part, problem, [&](QXmlStreamReader& xml) {
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"workbookPr") {
                const QStringView value = xml.attributes().value("date1904"_L1);
                book->date1904 = value == u"1" || value == u"true";
            } else if (xml.name() == u"sheet") {
                const QXmlStreamAttributes attributes = xml.attributes();
                book->sheets.append(Sheet{attributes.value("name"_L1).toString(),
                                          LocalAttribute(attributes, u"id").toString()});
            }
        }
        return true;
    });
}

bool ReadSharedStrings(XlsxArchive& archive, const QString& part, QStringList* strings, Problem* problem) {
    return archive.parse(part, problem, [&](QXmlStreamReader& xml) {
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
                strings->append(RichText(xml));
        return true;
    });
}

// Whether a number format shows a date or a time: it has y, m, d, h or s
// outside quoted texts, brackets ("[Red]", "[$-804]") and escaped characters.
bool IsDateFormatCode(const QString& code) {
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            if (close < 0)
                return false;
            i = close;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            if (close < 0)
                return false;
            i = close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown as it is, or sets a width or a fill
        } else {
            switch (c.toLower().unicode()) {
            case u'y':
            case u'm':
            case u'd':
            case u'h':
            case u's':
                return true;
            default:
                break;
            }
        }
    }
    return false;
}

// Built-in number formats that show dates or times: 14-22 and 45-47, and in
// Chinese spreadsheets 27-36 and 50-58 ("yyyy年m月d日" and the like).
bool IsBuiltInDateFormat(int id) {
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) ||
           (id >= 50 && id <= 58);
}

// For each cell format (a cell's s attribute), whether it shows a date.
bool ReadDateStyles(XlsxArchive& archive, const QString& part, QVector<bool>* dateStyles, Problem* problem) {
    QHash<int, QString> codes;
    QVector<int> formatIds;
    const bool read = archive.parse(part, problem, [&](QXmlStreamReader& xml) {
        bool inCellFormats = false;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
                inCellFormats = false;
            } else if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == u"numFmt")
                    codes.insert(xml.attributes().value("numFmtId"_L1).toInt(),
                                 xml.attributes().value("formatCode"_L1).toString());
                else if (xml.name() == u"cellXfs")
                    inCellFormats = true;
                else if (inCellFormats && xml.name() == u"xf")
                    formatIds.append(xml.attributes().value("numFmtId"_L1).toInt());
            }
        }
        return true;
    });
    if (!read)
        return false;
    dateStyles->reserve(formatIds.size());
    for (const int id : formatIds) {
        const auto code = codes.constFind(id);
        dateStyles->append(code != codes.constEnd() ? IsDateFormatCode(*code) : IsBuiltInDateFormat(id));
    }
    return true;
}

// A number as a spreadsheet shows it, to 15 significant digits, in its
// shortest decimal text without an exponent.
QString NumberText(double value) {
    double shown = QString::number(value, 'g', 15).toDouble();
    if (shown == 0)
        shown = 0; // no "-0"
    return QString::number(shown, 'f', QLocale::FloatingPointShortest);
}

// The last serial day a spreadsheet shows as a date (9999-12-31).
constexpr double LastSerialDay = 2958465;

// A date serial (days since the epoch, the day's fraction its time) as
// "yyyy-MM-dd", with " HH:mm:ss" when it has a time of day to the second.
QString DateText(double serial, bool date1904) {
    const qint64 seconds = std::llround(serial * 86400.0);
    const QDate day = (date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30)).addDays(seconds / 86400);
    const int time = int(seconds % 86400);
    const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
    return time == 0 ? date : date + u' ' + QTime(0, 0).addSecs(time).toString(QStringLiteral("HH:mm:ss"));
}

// The column (from 0) and row (from 1) of a reference like "C7"; false when it is not one.
bool ParseCellReference(QStringView reference, int* column, int* row) {
    constexpr int MaxColumns = 16384;
    constexpr int MaxRows = 1048576;
    qsizetype i = 0;
    int letters = 0;
    while (i < reference.size() && reference[i].isLetter()) {
        const QChar c = reference[i].toUpper();
        if (c < u'A' || c > u'Z')
            return false;
        letters = letters * 26 + (c.unicode() - u'A' + 1);
        if (letters > MaxColumns)
            return false;
        ++i;
    }
    bool ok = false;
    const int number = reference.mid(i).toInt(&ok);
    if (letters == 0 || !ok || number < 1 || number > MaxRows)
        return false;
    *column = letters - 1;
    *row = number;
    return true;
}

struct SheetContext {
    const QStringList& sharedStrings;
    const QVector<bool>& dateStyles;
    bool date1904;
};

// A cell's text from its type (t), format (s) and value; false with a problem
// when it points to a shared string that is not there.
bool CellText(const SheetContext& context, QStringView type, int style, const QString& value, QString* text,
              Problem* problem) {
    if (type == u"s") {
        bool ok = false;
        const int index = value.toInt(&ok);
        if (!ok || index < 0 || index >= context.sharedStrings.size()) {
            return FailDamaged(problem, QStringLiteral("shared string %1 does not exist").arg(value));
        }
        *text = context.sharedStrings[index];
    } else if (type == u"b") {
        *text = value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else if (type == u"d") {
        const QDateTime when = QDateTime::fromString(value, Qt::ISODate);
        *text = !when.isValid()              ? value
                : when.time() == QTime(0, 0) ? when.date().toString(QStringLiteral("yyyy-MM-dd"))
                                             : when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    } else if (type.isEmpty() || type == u"n") {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            *text = value;
        else if (style >= 0 && style < context.dateStyles.size() && context.dateStyles[style] &&
                 number >= 0 && number <= LastSerialDay)
            *text = DateText(number, context.date1904);
        else
            *text = NumberText(number);
    } else { // "str" (a formula's text), "inlineStr" read by the caller, "e" (an error such as "#N/A")
        *text = UnescapeXlsxText(value);
    }
    return true;
}

bool ReadSheet(XlsxArchive& archive, const QString& part, const SheetContext& context, ImportFile* file,
               Problem* problem) {
    RowCollector collector(file);
    return archive.parse(part, problem, [&](QXmlStreamReader& xml) {
        int rowNumber = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"row")
                continue;
            const QStringView rowAttribute = xml.attributes().value("r"_L1);
            rowNumber = rowAttribute.isEmpty() ? rowNumber + 1 : rowAttribute.toInt();
            QStringList cells;
            int column = -1;
            while (xml.readNextStartElement()) {
                if (xml.name() != u"c") {
                    xml.skipCurrentElement();
                    continue;
                }
                const QXmlStreamAttributes attributes = xml.attributes();
                const QStringView reference = attributes.value("r"_L1);
                int referencedRow = 0;
                if (reference.isEmpty())
                    ++column;
                else if (!ParseCellReference(reference, &column, &referencedRow))
                    return FailDamaged(
                        problem, QStringLiteral("%1: bad cell reference %2").arg(part, reference.toString()));
                const QString type = attributes.value("t"_L1).toString();
                const QStringView styleAttribute = attributes.value("s"_L1);
                const int style = styleAttribute.isEmpty() ? 0 : styleAttribute.toInt();
                QString value;
                bool inlineText = false;
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"v") {
                        value = xml.readElementText();
                    } else if (xml.name() == u"is") {
                        value = RichText(xml);
                        inlineText = true;
                    } else {
                        xml.skipCurrentElement();
                    }
                }
                if (value.isEmpty())
                    continue;
                QString text = value;
                if (!inlineText && !CellText(context, type, style, value, &text, problem))
                    return false;
                while (cells.size() <= column)
                    cells.append(QString());
                cells[column] = text;
            }
            if (xml.hasError())
                return true;
            if (rowNumber < 1)
                return FailDamaged(
                    problem, QStringLiteral("%1: bad row number %2").arg(part, rowAttribute.toString()));
            collector.add(rowNumber, cells);
        }
        return true;
    });
}

QString SheetNames(const QVector<Sheet>& sheets, const QString& separator) {
    QStringList names;
    for (const Sheet& sheet : sheets)
        names.append(sheet.name);
    return names.join(separator);
}

bool ReadXlsx(const QString& path, const ImportOptions& options, ImportFile* file, Problem* problem) {
    if (!QFileInfo::exists(path))
        return Fail(problem, QStringLiteral("文件不存在"), QStringLiteral("no such file"));
    XlsxArchive archive(path);
    if (!archive.open(problem))
        return false;
    Relationships packageRels;
    if (!archive.relationships(QString(), &packageRels, problem))
        return false;
    const QString workbookPart =
        packageRels.byType.value(QStringLiteral("officeDocument"), QStringLiteral("xl/workbook.xml"));
    Workbook book;
    Relationships workbookRels;
    if (!ReadWorkbook(archive, workbookPart, &book, problem) ||
        !archive.relationships(workbookPart, &workbookRels, problem))
        return false;
    if (book.sheets.isEmpty())
        return FailDamaged(problem, QStringLiteral("the workbook has no sheets"));
    const Sheet* sheet = &book.sheets.first();
    if (!options.sheetName.isEmpty()) {
        sheet = nullptr;
        for (const Sheet& candidate : book.sheets)
            if (candidate.name == options.sheetName)
                sheet = &candidate;
        if (!sheet)
            return Fail(problem,
                        QStringLiteral("没有名为“%1”的工作表，文件中的工作表：%2")
                            .arg(options.sheetName, SheetNames(book.sheets, QStringLiteral("、"))),
                        QStringLiteral("no sheet named %1; the sheets are %2")
                            .arg(options.sheetName, SheetNames(book.sheets, QStringLiteral(", "))));
    }
    const QString sheetPart = workbookRels.targets.value(sheet->relationId);
    if (sheetPart.isEmpty())
        return FailDamaged(problem, QStringLiteral("sheet %1 has no part").arg(sheet->name));

    QStringList sharedStrings;
    const QString sharedStringsPart = workbookRels.byType.value(QStringLiteral("sharedStrings"));
    if (!sharedStringsPart.isEmpty() &&
        !ReadSharedStrings(archive, sharedStringsPart, &sharedStrings, problem))
        return false;
    QVector<bool> dateStyles;
    const QString stylesPart = workbookRels.byType.value(QStringLiteral("styles"));
    if (!stylesPart.isEmpty() && !ReadDateStyles(archive, stylesPart, &dateStyles, problem))
        return false;
    return ReadSheet(archive, sheetPart, SheetContext{sharedStrings, dateStyles, book.date1904}, file,
                     problem);
}

} // namespace

bool ReadImportFile(const QString& path, const ImportOptions& options, ImportFile* file, QString* error) {
    *file = ImportFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    Problem problem;
    bool read = false;
    if (suffix == u"csv")
        read = ReadCsv(path, options, file, &problem);
    else if (suffix == u"xlsx")
        read = ReadXlsx(path, options, file, &problem);
    else
        problem = Problem{QStringLiteral("只能导入 .csv 或 .xlsx 文件"),
                          QStringLiteral("not a .csv or .xlsx file")};
    if (read && file->titleLine == 0) {
        read = false;
        problem = Problem{QStringLiteral("文件中没有标题行"), QStringLiteral("the file has no title row")};
    }
    if (!read) {
        *file = ImportFile();
        if (error)
            *error = QStringLiteral("无法读取文件 %1：%2（%3）")
                         .arg(QDir::toNativeSeparators(path), problem.text, problem.cause);
    }
    return read;
}
