// Reading files to import: CSV files in UTF-8 or GBK with their separators,
// quoted fields and true line numbers, workbooks made here with their cell
// types, dates and sheets, the messages for files that cannot be read, and
// files of 100,000 rows.

#include "imports/importfile.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <xlsxwriter.h>

namespace {

// A file's table as text, one row a line: "line:cell|cell", the titles first;
// a line break in a cell shows as "\n".
QString Render(const ImportFile& file) {
    QStringList lines;
    auto add = [&lines](int line, QStringList cells) {
        // The lambda takes the cells by value, so the replacement changes only this copy and never
        // the ImportFile under test.
        for (QString& cell : cells)
            cell.replace(u'\n', QStringLiteral("\\n"));
        lines.append(QStringLiteral("%1:%2").arg(line).arg(cells.join(u'|')));
    };
    add(file.titleLine, file.titles);
    for (const ImportRow& row : file.rows)
        add(row.line, row.cells);
    return lines.join(u'\n');
}

// Produces GB18030 bytes, which for the Chinese text used here are the same bytes a file saved as
// GBK would hold.
QByteArray Gbk(const QString& text) {
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

// Folds success and failure into one string, so a data row can expect either a rendered table or
// "error: " followed by the reader's message.
QString Read(const QString& path, const ImportOptions& options = {}) {
    ImportFile file;
    QString error;
    if (!ReadImportFile(path, options, &file, &error))
        return QStringLiteral("error: ") + error;
    return Render(file);
}

// Each call adds a new format to the workbook, which keeps it; callers only pass the pointer to
// one write call.
lxw_format* NumberFormat(lxw_workbook* book, const char* code) {
    lxw_format* format = workbook_add_format(book);
    format_set_num_format(format, code);
    return format;
}

} // namespace

// All test functions write into the one temporary directory m_dir, which is created with the
// object and removed with it. A name used again is overwritten, as csv does with 费用.csv on each
// data row.
class TestImportFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // Truncate matters because the same name is reused with shorter contents. A failed open or
        // a short write stops the whole run rather than testing a half-written file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A workbook of two sheets: "支出" with every kind of cell, "第二页" small.
    QString writeWorkbook() {
        const QString path = m_dir.filePath(QStringLiteral("支出.xlsx"));
        // The path holds Chinese characters, so it is passed to the C library in the local 8-bit
        // file-name encoding that QFile::encodeName gives.
        lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "支出");
        // The spaces around 日期 must be trimmed by the reader, because the expected title row is
        // "1:日期|金额|摘要|备注|时间".
        const char* titles[] = {" 日期 ", "金额", "摘要", "备注", "时间"};
        for (int c = 0; c < 5; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c], nullptr);

        lxw_datetime day{2024, 3, 5, 0, 0, 0};
        lxw_datetime moment{2024, 3, 5, 14, 30, 0};
        worksheet_write_datetime(sheet, 1, 0, &day, NumberFormat(book, "yyyy-mm-dd"));
        // "[Red]" holds a "d" that is no day.
        worksheet_write_number(sheet, 1, 1, 12.5, NumberFormat(book, "[Red]0.00"));
        worksheet_write_string(sheet, 1, 2, "办公用品", nullptr);
        worksheet_write_datetime(sheet, 1, 4, &moment, NumberFormat(book, "yyyy-mm-dd hh:mm:ss"));

        // Sheet row 3 stays empty.
        worksheet_write_string(sheet, 3, 0, "2024/3/6", nullptr);
        // A whole number with no format reads as "1200", with no decimal part.
        worksheet_write_number(sheet, 3, 1, 1200, nullptr);
        worksheet_write_string(sheet, 3, 2, "办公用品", nullptr);
        lxw_format* bold = workbook_add_format(book);
        format_set_bold(bold);
        // The two runs, one of them bold, come back joined as plain text "红色黑色".
        lxw_rich_string_tuple red{bold, const_cast<char*>("红色")};
        lxw_rich_string_tuple black{nullptr, const_cast<char*>("黑色")};
        lxw_rich_string_tuple* rich[] = {&red, &black, nullptr};
        worksheet_write_rich_string(sheet, 3, 3, rich, nullptr);
        // A boolean cell reads as "TRUE".
        worksheet_write_boolean(sheet, 3, 4, 1, nullptr);

        lxw_format* builtInDate = workbook_add_format(book);
        format_set_num_format_index(builtInDate, 14);
        worksheet_write_number(sheet, 4, 0, 45357, builtInDate);
        // 0.1 + 0.2 is stored as 0.30000000000000004 and must read as "0.3". Neither the grouping
        // nor the two decimals of the format are applied.
        worksheet_write_number(sheet, 4, 1, 0.1 + 0.2, NumberFormat(book, "#,##0.00"));
        // Quoted literals in the date format do not stop it from being taken as a date, so 45358
        // reads as "2024-03-07".
        worksheet_write_number(sheet, 4, 2, 45358, NumberFormat(book, "yyyy\"年\"m\"月\"d\"日\""));
        // A two-section number format with literal text leaves the value as "1234567.891".
        worksheet_write_number(sheet, 4, 3, 1234567.891, NumberFormat(book, "0.00\"元\";[Red]-0.00\"元\""));
        // The fraction .75 of a day is 18:00, so 45357.75 under this locale-tagged format reads as
        // "2024-03-06 18:00:00".
        worksheet_write_number(sheet, 4, 4, 45357.75, NumberFormat(book, "[$-804]yyyy/m/d h:mm"));

        worksheet_write_number(sheet, 5, 1, -3.25, nullptr);
        // The tiny number must read as "0.0000001" in plain decimals. With the row's untouched
        // cells, the line is "6:|-3.25|0.0000001||".
        worksheet_write_number(sheet, 5, 2, 0.0000001, nullptr);

        // The second sheet skips row 1, so its table is "1:编号\n3:7".
        lxw_worksheet* second = workbook_add_worksheet(book, "第二页");
        worksheet_write_string(second, 0, 0, "编号", nullptr);
        worksheet_write_number(second, 2, 0, 7, nullptr);
        // Nothing is on disk until workbook_close succeeds.
        if (workbook_close(book) != LXW_NO_ERROR)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void csv_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ImportEncoding>("encoding");
        QTest::addColumn<ImportSeparator>("separator");
        QTest::addColumn<QString>("expected");
        const auto automatic = ImportEncoding::Automatic;
        const auto detect = ImportSeparator::Automatic;

        QTest::newRow("UTF-8 with BOM, quoted field over two lines")
            << QByteArray("\xEF\xBB\xBF") +
                   QStringLiteral("日期, 金额 ,摘要\r\n"
                                  "2024-03-05,\"1,200.50\",\"他说\"\"好\"\"\r\n第二行\"\r\n"
                                  "2024-03-06,3,\"\"\r\n")
                       .toUtf8()
            << automatic << detect
            << QStringLiteral("1:日期|金额|摘要\n2:2024-03-05|1,200.50|他说\"好\"\\n第二行\n4:2024-03-06|3|");
        // These bytes are not valid UTF-8, so Automatic falls back to GBK.
        QTest::newRow("GBK") << Gbk(QStringLiteral("日期,金额\n2024-03-05,12.5\n")) << automatic << detect
                             << QStringLiteral("1:日期|金额\n2:2024-03-05|12.5");
        // These GBK bytes are also valid UTF-8 (for "费用"): only the caller can tell.
        QTest::newRow("GBK that reads as UTF-8")
            << Gbk(QStringLiteral("璐圭敤\n1")) << automatic << detect << QStringLiteral("1:费用\n2:1");
        // Forcing GBK decodes the same bytes as GBK, which gives back the characters Gbk was given
        // rather than 费用.
        QTest::newRow("forced GBK") << Gbk(QStringLiteral("璐圭敤\n1")) << ImportEncoding::Gbk << detect
                                    << QStringLiteral("1:璐圭敤\n2:1");
        QTest::newRow("forced UTF-8") << QStringLiteral("摘要\n办公").toUtf8() << ImportEncoding::Utf8
                                      << detect << QStringLiteral("1:摘要\n2:办公");
        // The semicolon is taken as the separator here, so "b,c" and "2,5" stay whole cells.
        QTest::newRow("semicolons") << QByteArray("a;b,c;d\n1;2,5;3\n") << automatic << detect
                                    << QStringLiteral("1:a|b,c|d\n2:1|2,5|3");
        // The tab is taken over the semicolon, and the quoted "x\ty" stays one cell.
        QTest::newRow("tabs") << QByteArray("a\tb;c\td\n1\t\"x\ty\"\t2\n") << automatic << detect
                              << QStringLiteral("1:a|b;c|d\n2:1|x\ty|2");
        // Counting inside quotes would find two semicolons against one comma; ignoring the quoted
        // field leaves the comma. The last line has no line break and is still read.
        QTest::newRow("separators inside quotes are not counted")
            << QByteArray("\"a;b;c\",d\n1,2") << automatic << detect << QStringLiteral("1:a;b;c|d\n2:1|2");
        // With the comma forced, "a;b" is one title and "1;2" is one cell.
        QTest::newRow("forced separator") << QByteArray("a;b\n1;2") << automatic << ImportSeparator::Comma
                                          << QStringLiteral("1:a;b\n2:1;2");
        QTest::newRow("blank lines keep true line numbers")
            << QByteArray("\r\n  \r\na,b,c\r\n\r\n1,2,3\r\n,,\r\n \t, \r\n\"x\ny\",5\n\n6") << automatic
            << detect << QStringLiteral("3:a|b|c\n5:1|2|3\n8:x\\ny|5|\n11:6||");
    }

    void csv() {
        QFETCH(QByteArray, bytes);
        QFETCH(ImportEncoding, encoding);
        QFETCH(ImportSeparator, separator);
        QFETCH(QString, expected);
        // Every data row writes the same file name and relies on writeFile truncating it.
        const QString path = writeFile(QStringLiteral("费用.csv"), bytes);
        QCOMPARE(Read(path, ImportOptions{encoding, separator, QString()}), expected);
    }

    void refused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ImportEncoding>("encoding");
        QTest::addColumn<QString>("message");
        QTest::newRow("unterminated quote")
            << "a.csv" << QByteArray("a,b\n1,2\n3,\"open\n4,5\n") << ImportEncoding::Automatic
            << QStringLiteral("第 3 行开始的引号没有结束（unterminated quote in the "
                              "field beginning on line 3）");
        QTest::newRow("GBK forced to UTF-8")
            << "a.csv" << Gbk(QStringLiteral("日期\n1")) << ImportEncoding::Utf8
            << QStringLiteral("文件不是 UTF-8 编码（the file is not valid UTF-8）");
        // The 0xFF bytes fit neither encoding, so automatic detection has nothing left to try.
        QTest::newRow("neither UTF-8 nor GBK")
            << "a.csv" << QByteArray("a\n\xFF\xFF") << ImportEncoding::Automatic
            << QStringLiteral("无法识别文件的编码");
        // An upper-case extension is still read as CSV. Lines that are empty or hold only
        // separators leave no title row.
        QTest::newRow("only blank lines") << "a.CSV" << QByteArray("\r\n,,\r\n") << ImportEncoding::Automatic
                                          << QStringLiteral("文件中没有标题行（the file has no title row）");
        // The extension alone decides: CSV text in an .xls file is refused.
        QTest::newRow("old workbook")
            << "a.xls" << QByteArray("a,b\n") << ImportEncoding::Automatic
            << QStringLiteral("只能导入 .csv 或 .xlsx 文件（not a .csv or .xlsx file）");
        // Messages are matched with contains, so only the start up to "not a zip archive" is
        // given.
        QTest::newRow("not a zip archive") << "a.xlsx" << QByteArray("a,b\n") << ImportEncoding::Automatic
                                           << QStringLiteral("文件不是有效的 xlsx 工作簿（not a zip archive");
    }

    void refused() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(ImportEncoding, encoding);
        QFETCH(QString, message);
        const QString path = writeFile(name, bytes);
        ImportFile file;
        // A leftover title checks that a failed read empties the ImportFile instead of keeping
        // earlier contents.
        file.titles = QStringList{QStringLiteral("left over")};
        QString error;
        QVERIFY(!ReadImportFile(path, ImportOptions{encoding, ImportSeparator::Automatic, QString()}, &file,
                                &error));
        // Each message starts with the path it failed on.
        QVERIFY2(error.startsWith(QStringLiteral("无法读取文件 %1：").arg(path)), qPrintable(error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(file.titles.isEmpty() && file.rows.isEmpty());
    }

    // A missing .csv fails at opening, while a missing .xlsx is reported as not existing. Each
    // case is checked by its own part of the message.
    void missingFile() {
        const QString message = Read(m_dir.filePath(QStringLiteral("无.csv")));
        QVERIFY2(message.startsWith(QStringLiteral("error: 无法读取文件 ")) &&
                     message.contains(QStringLiteral("无法打开文件（")),
                 qPrintable(message));
        QVERIFY(Read(m_dir.filePath(QStringLiteral("无.xlsx")))
                    .contains(QStringLiteral("文件不存在（no such file）")));
    }

    void workbook() {
        const QString path = writeWorkbook();
        // Read with default options takes the first sheet, 支出. Sheet row 3 is empty, so the line
        // numbers jump from 2 to 4.
        QCOMPARE(Read(path), QStringLiteral("1:日期|金额|摘要|备注|时间\n"
                                            "2:2024-03-05|12.5|办公用品||2024-03-05 14:30:00\n"
                                            "4:2024/3/6|1200|办公用品|红色黑色|TRUE\n"
                                            "5:2024-03-06|0.3|2024-03-07|1234567.891|2024-03-06 18:00:00\n"
                                            "6:|-3.25|0.0000001||"));
        ImportOptions second;
        second.sheetName = QStringLiteral("第二页");
        QCOMPARE(Read(path, second), QStringLiteral("1:编号\n3:7"));
        // A sheet name not in the workbook fails with a message that lists the sheets in workbook
        // order.
        ImportOptions absent;
        absent.sheetName = QStringLiteral("三");
        QCOMPARE(Read(path, absent),
                 QStringLiteral("error: 无法读取文件 %1：没有名为“三”的工作表，文件中的工作表：支出、第二页"
                                "（no sheet named 三; the sheets are 支出, 第二页）")
                     .arg(path));
    }

    // Linear reading: 100,000 rows of a CSV file and of a workbook (written
    // with inline strings) in a few seconds.
    void manyRows() {
        constexpr int Rows = 100000;
        QByteArray csv = "日期,金额,摘要\n";
        // Every data row has a quoted field holding a comma and doubled quotes, so the long run
        // goes through quoted-field parsing.
        for (int r = 0; r < Rows; ++r)
            csv += "2024-03-05," + QByteArray::number(r) + ",\"办公,\"\"用品\"\"\"\n";
        const QString csvPath = writeFile(QStringLiteral("many.csv"), csv);

        const QString xlsxPath = m_dir.filePath(QStringLiteral("many.xlsx"));
        // constant_memory makes libxlsxwriter write rows straight out with inline strings, so the
        // reader's handling of inline strings is what is timed here.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(QFile::encodeName(xlsxPath).constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        worksheet_write_string(sheet, 0, 0, "摘要", nullptr);
        worksheet_write_string(sheet, 0, 1, "金额", nullptr);
        for (int r = 1; r <= Rows; ++r) {
            worksheet_write_string(sheet, lxw_row_t(r), 0, "办公用品", nullptr);
            worksheet_write_number(sheet, lxw_row_t(r), 1, r + 0.5, nullptr);
        }
        QCOMPARE(workbook_close(book), LXW_NO_ERROR);

        for (const QString& path : {csvPath, xlsxPath}) {
            QElapsedTimer timer;
            timer.start();
            ImportFile file;
            QString error;
            QVERIFY2(ReadImportFile(path, ImportOptions(), &file, &error), qPrintable(error));
            QCOMPARE(file.rows.size(), Rows);
            // The 20-second bound is checked right after reading, before the last-row checks.
            QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
            QCOMPARE(file.rows.last().line, Rows + 1);
            // The last CSV row has r = 99999 and its quoted cell unescaped. The last workbook row
            // has r = 100000, so its amount reads 100000.5.
            QCOMPARE(file.rows.last().cells, path == csvPath
                                                 ? QStringList({"2024-03-05", "99999", "办公,\"用品\""})
                                                 : QStringList({"办公用品", "100000.5"}));
        }
    }
};

QTEST_MAIN(TestImportFiles)
#include "tst_importfiles.moc"
