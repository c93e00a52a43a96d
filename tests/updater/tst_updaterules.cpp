// The updater's rules without its window: catalog evaluation, entries, script
// splitting and running, downloads, putting files in place, ending processes.

#include "data/datamodule.h"
#include "httpserver.h"
#include "support/testsupport.h"
#include "updater/download.h"
#include "updater/processes.h"
#include "updater/signature.h"
#include "updater/updatecatalog.h"
#include "updater/updaterun.h"
#include "updater/updatescript.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fails the running test and names the path when the file cannot be opened, and otherwise replaces
// any old content with bytes. QVERIFY2 returns only from this void helper, so the calling test
// goes on and fails later on its own checks.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

// A missing or unreadable file reads as the text "<missing>". A comparison with expected contents
// then fails with a readable value instead of an empty array.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// True when the process has ended or ends within five seconds.
bool Ends(QProcess& process) {
    // Checking the state first avoids waiting on a process that has already ended. waitForFinished
    // gives false when the process is still running after 5000 ms.
    return process.state() == QProcess::NotRunning || process.waitForFinished(5000);
}

} // namespace

// QTest runs each private slot as a test. A slot ending in _data fills the table of rows, and the
// slot of the same name without the suffix reads each row with QFETCH, once per row.
class TestUpdateRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void evaluateCatalog_data();
    void evaluateCatalog();
    void readTextLines();
    void catalogLines();
    void checkCatalog_data();
    void checkCatalog();
    void checkCatalogLinks();
    void splitEntry_data();
    void splitEntry();
    void splitScript_data();
    void splitScript();
    void exeASQLFile();
    void downLoadFile_data();
    void downLoadFile();
    void stallTimeout_data();
    void stallTimeout();
    void putFileInPlace();
    void newProgramFiles_data();
    void newProgramFiles();
    void killProcess();
    void signatureCoversBothFiles();
    void parseManifest_data();
    void parseManifest();
};

// The rows show that a line's first ten bytes are its version and the rest is its entry, and that
// versions compare byte by byte with the installed one. Pending lists the entries of newer lines
// from the bottom line upward, one per local file. A SERVER entry and a CLIENT entry of one path
// count as one file, while SQL and CLIENT entries of one name stay apart. The new version is the
// highest version seen.
void TestUpdateRules::evaluateCatalog_data() {
    QTest::addColumn<QByteArray>("catalog");
    QTest::addColumn<QByteArray>("installed");
    QTest::addColumn<QStringList>("pending");
    QTest::addColumn<QByteArray>("newVersion");

    // The last two lines are newer than the installed version. Pending holds them bottom-up, so
    // the third line's entry comes before the second's.
    QTest::newRow("newer lines in reverse order")
        << QByteArray("2024.01.01[SQL]a\ta\n2024.02.01[SQL]b\tb\n2024.03.01[CLIENT]c\tc")
        << QByteArray("2024.01.15") << QStringList{"[CLIENT]c\tc", "[SQL]b\tb"} << QByteArray("2024.03.01");
    QTest::newRow("equal version is not newer")
        << QByteArray("2024.01.15[SQL]a\ta\n2024.01.01[SQL]b\tb") << QByteArray("2024.01.15") << QStringList{}
        << QByteArray("2024.01.15");
    QTest::newRow("duplicate kept at the lower line, higher version counts")
        << QByteArray("2024.03.01[SQL]a\ta\n2024.02.01[SQL]b\tb\n2024.02.01[SQL]a\ta")
        << QByteArray("2024.01.01") << QStringList{"[SQL]a\ta", "[SQL]b\tb"} << QByteArray("2024.03.01");
    QTest::newRow("duplicate with one old line")
        << QByteArray("2024.02.01[SQL]a\ta\n2024.03.01[SQL]b\tb\n2023.01.01[SQL]a\ta")
        << QByteArray("2024.01.01") << QStringList{"[SQL]b\tb", "[SQL]a\ta"} << QByteArray("2024.03.01");
    // The second line is shorter than ten bytes, so it is all version and its entry is empty. That
    // empty entry still appears in pending. Its version is byte-wise greater than the first
    // line's, so it becomes the new version.
    QTest::newRow("short line counts only for the version")
        << QByteArray("2024.02.01[SQL]a\ta\n2025") << QByteArray("2024.01.01") << QStringList{"", "[SQL]a\ta"}
        << QByteArray("2025");
    // A version that is only the beginning of the installed one compares as smaller, so that line
    // is not newer. The second line equals the installed version and is not newer either.
    QTest::newRow("a beginning is the smaller")
        << QByteArray("2024.01\n2024.01.01[SQL]a\ta") << QByteArray("2024.01.01") << QStringList{}
        << QByteArray("2024.01.01");
    QTest::newRow("longer than the installed beginning")
        << QByteArray("2024.01.01[SQL]a\ta") << QByteArray("2024.01") << QStringList{"[SQL]a\ta"}
        << QByteArray("2024.01.01");
    // The first two bytes are above 0x7F. Compared without sign, they exceed the letter z, so the
    // line is newer than the installed text of z's. The version is those two bytes plus eight
    // characters, which is why the expected version stops at the dot.
    QTest::newRow("bytes compare without sign") << QByteArray("\xb0\xe6"
                                                              "2024.01.[SQL]a\ta")
                                                << QByteArray("zzzzzzzzzz") << QStringList{"[SQL]a\ta"}
                                                << QByteArray("\xb0\xe6"
                                                              "2024.01.");
    // An empty installed version is the beginning of every version, so every line with a version
    // is newer.
    QTest::newRow("empty installed version") << QByteArray("2024.01.01[SQL]a\ta") << QByteArray()
                                             << QStringList{"[SQL]a\ta"} << QByteArray("2024.01.01");
    QTest::newRow("one file twice: the newest entry, above")
        << QByteArray("2024.03.01[CLIENT]a\ta-3\n2024.02.01[CLIENT]a\ta-2\n2024.02.01[SQL]a\ta")
        << QByteArray("2024.01.01") << QStringList{"[SQL]a\ta", "[CLIENT]a\ta-3"} << QByteArray("2024.03.01");
    QTest::newRow("one file twice: the newest entry, below")
        << QByteArray("2024.02.01[CLIENT]a\ta-2\n2024.03.01[CLIENT]a\ta-3") << QByteArray("2024.01.01")
        << QStringList{"[CLIENT]a\ta-3"} << QByteArray("2024.03.01");
    QTest::newRow("one file twice, same version: the later line")
        << QByteArray("2024.02.01[CLIENT]a\ta-x\n2024.02.01[CLIENT]a\ta-y") << QByteArray("2024.01.01")
        << QStringList{"[CLIENT]a\ta-y"} << QByteArray("2024.02.01");
    QTest::newRow("an entry counts with its newest line")
        << QByteArray("2024.04.01[CLIENT]a\ta-1\n2024.03.01[CLIENT]a\ta-3\n2024.02.01[CLIENT]a\ta-1")
        << QByteArray("2024.01.01") << QStringList{"[CLIENT]a\ta-1"} << QByteArray("2024.04.01");
    // The SERVER entry, written with a backslash, and the CLIENT entry, written with a slash, name
    // the same local file. Only the newer CLIENT line remains.
    QTest::newRow("a server file and a program file are one file")
        << QByteArray("2024.02.01[SERVER]bin\\a\ta\n2024.03.01[CLIENT]bin/a\ta") << QByteArray("2024.01.01")
        << QStringList{"[CLIENT]bin/a\ta"} << QByteArray("2024.03.01");
}

// EvaluateCatalog receives the lines already split at LF, so no line here carries a line break.
void TestUpdateRules::evaluateCatalog() {
    QFETCH(QByteArray, catalog);
    QFETCH(QByteArray, installed);
    QFETCH(QStringList, pending);
    QFETCH(QByteArray, newVersion);
    const CatalogEvaluation result = EvaluateCatalog(catalog.split('\n'), installed);
    QCOMPARE(result.pending, pending);
    QCOMPARE(result.newVersion, newVersion);
}

// Lines end at CR, LF or CR LF; the catalog is GBK text.
void TestUpdateRules::readTextLines() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("UpdateCnt.txt"));
    // One file mixes CR LF, a lone CR, a lone LF and an empty line, and ends with a GBK-encoded
    // word. It checks every kind of line break and the decoding at once. The final CR LF adds no
    // empty last line.
    WriteFile(file, "a\r\nb\rc\n\nd" + ToGbk(QStringLiteral("费用")) + "\r\n");
    QStringList lines;
    QVERIFY(ReadGbkLines(file, lines));
    QCOMPARE(lines, (QStringList{"a", "b", "c", "", QStringLiteral("d费用")}));
    // A missing file is reported only through the false return value.
    QVERIFY(!ReadGbkLines(dir.filePath(QStringLiteral("missing.txt")), lines));
}

// A UTF-8 byte-order mark is dropped and its catalog turned into GBK, as
// every later step reads it; without the mark the bytes are kept.
void TestUpdateRules::catalogLines() {
    // The three-byte mark is dropped, the trailing CR LF ends the single line, and the UTF-8 text
    // comes back encoded as GBK.
    QCOMPARE(CatalogLines("\xEF\xBB\xBF" + QStringLiteral("2027.01.01[CLIENT]指南.htm\tg.htm\r\n").toUtf8()),
             QList<QByteArray>{ToGbk(QStringLiteral("2027.01.01[CLIENT]指南.htm\tg.htm"))});
    // With only two of the three mark bytes, no mark is seen. The bytes stay as they are and,
    // having no line break, form a single line.
    const QByteArray halfMark = "\xEF\xBB" + ToGbk(QStringLiteral("2027.01.01[CLIENT]指南.htm\tg.htm"));
    QCOMPARE(CatalogLines(halfMark), QList<QByteArray>{halfMark});
}

// badLine is the one-based number of the first refused line. It is -1 when the catalog is accepted
// and 0 when the catalog has no non-blank line.
void TestUpdateRules::checkCatalog_data() {
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<int>("badLine"); // -1: accepted; 0: empty

    // Lower-case and unknown section names pass the format check, and a SERVER entry's local name
    // may contain backslashes.
    QTest::newRow("sections known, unknown and in lower case")
        << "2027.01.01[SQL]a.sql\ta.sql\n2027.01.01[client]b.txt\tb.txt\n2027.01.01[DOC_2]c.pdf\tc.pdf\n"
           "2027.01.01[SERVER]srv\\s.ini\ts.ini"
        << -1;
    // Empty and whitespace-only lines are skipped rather than refused.
    QTest::newRow("blank lines between") << "\n2027.01.01[SQL]a.sql\ta.sql\n  \n" << -1;
    QTest::newRow("Chinese names, folders, a name with blanks")
        << QStringLiteral("2027.01.01[CLIENT]help\\使用 说明.htm\t说明 1.htm\n2027.01.01[CLIENT]./a..b\ta..b")
        << -1;
    QTest::newRow("only blank lines") << "\n \t\n" << 0;
    QTest::newRow("text") << "2027.01.01[SQL]a.sql\ta.sql\nThis is not a catalog." << 2;
    QTest::newRow("version with a tab") << "2027.01\t01[SQL]a.sql\ta.sql" << 1;
    QTest::newRow("section with a blank") << "2027.01.01[SQL X]a.sql\ta.sql" << 1;
    QTest::newRow("no closing bracket") << "2027.01.01[SQL a.sql\ta.sql" << 1;
    // A local name that resolves to the folder itself, or that ends in a slash, names a folder
    // rather than a file and is refused.
    QTest::newRow("the folder itself") << "2027.01.01[CLIENT].\tx" << 1;
    QTest::newRow("a folder name") << "2027.01.01[CLIENT]help/\tx" << 1;
    // Unknown sections keep the same name rules, so a parent-folder step is refused here too.
    QTest::newRow("parent folder in an unknown section") << "2027.01.01[DOC]../x\tx" << 1;
    // The remote name after the tab is checked as well, and a drive letter there is refused.
    QTest::newRow("drive letter on the server") << "2027.01.01[CLIENT]x\tc:x" << 1;
    QTest::newRow("control character in a name") << "2027.01.01[CLIENT]x\x01y\tx" << 1;
}

// Format and names; the end-to-end tests show the refusal itself.
void TestUpdateRules::checkCatalog() {
    // Each row's text is split at LF and each line converted to GBK, as the updater reads
    // catalogs. programDir ends with a slash, and the download folder is NetUpdate/ below it.
    QFETCH(QString, catalog);
    QFETCH(int, badLine);
    QTemporaryDir dir;
    const QString programDir = dir.path() + u'/';
    QList<QByteArray> lines;
    for (const QString& line : catalog.split(u'\n'))
        lines.append(ToGbk(line));
    const std::optional<CatalogFault> fault =
        CheckCatalog(lines, programDir, programDir + QStringLiteral("NetUpdate/"));
    // A fault also carries the refused line as text, which must equal the row's original line of
    // that number.
    QCOMPARE(fault ? fault->line : -1, badLine);
    if (fault && badLine > 0)
        QCOMPARE(fault->text, catalog.split(u'\n').at(badLine - 1));
}

// A name that runs through a link out of the installation, or out of the
// download folder, is refused; a link that stays inside is fine.
void TestUpdateRules::checkCatalogLinks() {
    // outside is a second temporary folder. The link "out" points to it, so a path through "out"
    // leaves the installation.
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString programDir = dir.path() + u'/';
    QVERIFY(QDir(programDir).mkpath(QStringLiteral("NetUpdate/real")));
    // "out" leads out of the installation, "in" stays inside NetUpdate, and NetUpdate/CLIENT links
    // back to the program directory.
    QVERIFY(QFile::link(outside.path(), programDir + QStringLiteral("out")));
    QVERIFY(QFile::link(programDir + QStringLiteral("NetUpdate/real"), programDir + QStringLiteral("in")));
    QVERIFY(QFile::link(programDir, programDir + QStringLiteral("NetUpdate/CLIENT")));
    const QString downloads = programDir + QStringLiteral("NetUpdate/");
    const auto check = [&](const QByteArray& line) { return CheckCatalog({line}, programDir, downloads); };
    // A script path through "in" resolves inside the download folder, so no fault is returned.
    QVERIFY(!check("2027.01.01[SQL]in/a.sql\ta.sql"));
    // Through "out", both a script and a SERVER file with deeper backslash folders resolve outside
    // and return a fault.
    QVERIFY(check("2027.01.01[SQL]out/a.sql\ta.sql"));
    QVERIFY(check("2027.01.01[SERVER]out\\deeper\\a.ini\ta.ini"));
    // Fetched into NetUpdate/CLIENT, a link back to the program directory.
    QVERIFY(check("2027.01.01[CLIENT]readme.txt\treadme.txt"));
    // The CLIENT file would be downloaded into NetUpdate/CLIENT, which resolves to the program
    // directory and so lies outside the download folder; the line above returns a fault. With an
    // empty download folder that check is not made, and the same line is accepted.
    QVERIFY(!CheckCatalog({"2027.01.01[CLIENT]readme.txt\treadme.txt"}, programDir, QString()));
}

// The rows show how an entry splits. The text inside the first brackets is the section, case kept.
// The text up to the first tab is the local name, with backslashes turned into slashes. The rest
// after that tab is the remote name.
void TestUpdateRules::splitEntry_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("localName");
    QTest::addColumn<QString>("remoteName");
    QTest::newRow("client") << "[CLIENT]Brimsoll\tBrimsoll-2.0"
                            << "CLIENT"
                            << "Brimsoll"
                            << "Brimsoll-2.0";
    QTest::newRow("lower case section") << "[sql]a.sql\tb.sql"
                                        << "sql"
                                        << "a.sql"
                                        << "b.sql";
    QTest::newRow("path with backslashes") << "[CLIENT]help\\help.htm\th.htm"
                                           << "CLIENT"
                                           << "help/help.htm"
                                           << "h.htm";
    // Only the first tab splits, so the remote name keeps its own tab.
    QTest::newRow("only the first tab splits") << "[SQL]a\tb\tc"
                                               << "SQL"
                                               << "a"
                                               << "b\tc";
    // Without a tab, all the text after the section is the remote name and the local name is
    // empty.
    QTest::newRow("no tab: empty local name") << "[CLIENT]readme.txt"
                                              << "CLIENT"
                                              << ""
                                              << "readme.txt";
    // Without brackets, the section is empty and the text before the tab is the local name.
    QTest::newRow("no bracket") << "CLIENT readme\tr"
                                << ""
                                << "CLIENT readme"
                                << "r";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
}

void TestUpdateRules::splitEntry() {
    QFETCH(QString, entry);
    QFETCH(QString, section);
    QFETCH(QString, localName);
    QFETCH(QString, remoteName);
    const CatalogEntry parts = SplitEntry(entry);
    QCOMPARE(parts.section, section);
    QCOMPARE(parts.localName, localName);
    QCOMPARE(parts.remoteName, remoteName);
}

// Each statement is its lines, each followed by CR LF. A line whose trimmed text is "go" in any
// case ends a statement and is itself dropped.
void TestUpdateRules::splitScript_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("statements");
    QTest::newRow("no separator: one statement") << QStringList{"create table A (x int)", "  -- note  "}
                                                 << QStringList{"create table A (x int)\r\n  -- note  \r\n"};
    QTest::newRow("separators in any case, trimmed") << QStringList{"a", "go", "b", " Go\t", "c", "GO", "d"}
                                                     << QStringList{"a\r\n", "b\r\n", "c\r\n", "d\r\n"};
    // The semicolon makes the trimmed line differ from the separator, so it stays in the statement
    // as text.
    QTest::newRow("GO; is no separator") << QStringList{"a", "GO;", "b"} << QStringList{"a\r\nGO;\r\nb\r\n"};
    QTest::newRow("ends with a separator") << QStringList{"a", "GO"} << QStringList{"a\r\n"};
    // Empty and blank-only statements between separators are not returned at all.
    QTest::newRow("blank statements have no effect")
        << QStringList{"GO", "a", "GO", "GO", "  ", "GO", "b"} << QStringList{"a\r\n", "b\r\n"};
    QTest::newRow("GO inside a line is text")
        << QStringList{"select 'GO'", "GOTO"} << QStringList{"select 'GO'\r\nGOTO\r\n"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void TestUpdateRules::splitScript() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, statements);
    QCOMPARE(SplitScript(lines), statements);
}

// Statements run in file order; a failing one is skipped and the rest go on.
// Each failure is listed with its statement (cut at 200 characters) and the
// engine's error; a statement of comments only is nothing to run.
void TestUpdateRules::exeASQLFile() {
    // TestDatabase provides a temporary database and program directory. Everything after depends
    // on isValid.
    TestDatabase db;
    QVERIFY(db.isValid());
    const QString script = db.programDir() + QStringLiteral("update.sql");
    // The separators vary in case and have blanks around them. The third statement names a missing
    // table, and the last statement holds only a comment.
    WriteFile(script, ToGbk(QStringLiteral("CREATE TABLE TUpd (n INTEGER, s TEXT)\r\nGO\r\n"
                                           "INSERT INTO TUpd (n, s) VALUES (1, '费用')\r\ngo\r\n"
                                           "INSERT INTO Missing VALUES (1)\r\n GO \r\n"
                                           "UPDATE TUpd SET n = n + 10\r\nGO\r\n"
                                           "INSERT INTO TUpd (n, s) VALUES (2, '  kept  ')\r\nGO\r\n"
                                           "-- nothing to run: no failure\r\n")));
    TDM dm;
    QVERIFY(dm.Connect(db.databaseFile()));
    QStringList failures;
    // The return value counts statements that ran without error. Five statements have something to
    // run and one fails, so the count is 4. The comment-only statement is neither counted nor
    // listed as a failure.
    QCOMPARE(RunSqlScriptFile(dm, script, &failures), 4);
    // Row one is inserted with n 1, and the UPDATE after the failed statement adds 10, giving 11
    // followed by its text. Row two is inserted after the UPDATE, so it keeps n 2, and its string
    // keeps the blanks around it. The two results together show file order.
    QCOMPARE(DM->GetDataBySQL(QStringLiteral("select group_concat(n || s, '|') from TUpd")),
             QStringLiteral("11费用|2  kept  "));
    QCOMPARE(failures.size(), 1);
    // A failure reads as the statement in full-width quotes, a full-width colon, then the engine's
    // error text.
    QVERIFY2(failures[0].startsWith(QStringLiteral("“INSERT INTO Missing VALUES (1)”：")) &&
                 failures[0].contains(QStringLiteral("no such table")),
             qPrintable(failures[0]));

    // Three hundred x characters make the statement longer than 200 characters. Its failure shows
    // only the first 200, followed by an ellipsis inside the quotes.
    const QString longStatement = QStringLiteral("INSERT INTO Missing VALUES ('%1')").arg(QString(300, u'x'));
    WriteFile(script, longStatement.toLatin1() + "\r\nGO\r\nSELECT 1\r\n");
    failures.clear();
    // The failing INSERT is skipped and SELECT 1 still runs, so exactly one statement counts.
    QCOMPARE(RunSqlScriptFile(dm, script, &failures), 1);
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures[0].startsWith(QStringLiteral("“") + longStatement.left(200) + QStringLiteral("…”：")),
             qPrintable(failures[0]));

    failures.clear();
    // A script file that cannot be read runs nothing and records one failure.
    QCOMPARE(RunSqlScriptFile(dm, db.programDir() + QStringLiteral("missing.sql"), &failures), 0);
    QCOMPARE(failures.size(), 1);
}

// Each row gives the server path, the target below a temporary folder, the expected result, and
// the message to be shown, which is empty when none is expected.
void TestUpdateRules::downLoadFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("localFile");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("file") << "/BrimsollUpdate/SQL/a.sql"
                          << "NetUpdate/a.sql" << true << "";
    QTest::newRow("redirect followed") << "/old/a.sql"
                                       << "NetUpdate/a.sql" << true << "";
    QTest::newRow("Chinese name") << "/BrimsollUpdate/CLIENT/指南 1.htm"
                                  << "NetUpdate/指南.htm" << true << "";
    QTest::newRow("not found: no message") << "/BrimsollUpdate/SQL/none.sql"
                                           << "NetUpdate/none.sql" << false << "";
    // Every missing folder of the target is created, even several levels down.
    QTest::newRow("folders made several levels down") << "/BrimsollUpdate/SQL/a.sql"
                                                      << "NetUpdate/SQL/deep/a.sql" << true << "";
    // "blocker" is a plain file written by the test, so a folder of that name cannot be made.
    QTest::newRow("folder cannot be made")
        << "/BrimsollUpdate/SQL/a.sql"
        << "blocker/SQL/a.sql" << false << QStringLiteral("创建本地文件夹失败，请以管理员身份登陆操作系统！");
    // A target ending in a slash has no file name, so the file cannot be created and a message is
    // shown.
    QTest::newRow("no file name") << "/BrimsollUpdate/SQL/a.sql"
                                  << "NetUpdate/" << false
                                  << QStringLiteral("创建本地文件失败，请以管理员身份登陆操作系统！");
}

void TestUpdateRules::downLoadFile() {
    QFETCH(QString, path);
    QFETCH(QString, localFile);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    TestHttpServer server;
    QVERIFY(server.listen());
    // 1234 bytes is the total that the progress signals must report.
    const QByteArray body(1234, 'x');
    server.setFile(QStringLiteral("/BrimsollUpdate/SQL/a.sql"), body);
    server.setFile(QStringLiteral("/BrimsollUpdate/CLIENT/指南 1.htm"), body);
    server.setRedirect(QStringLiteral("/old/a.sql"), QStringLiteral("/BrimsollUpdate/SQL/a.sql"));
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("blocker")), "a file where a folder would be");
    PromptScript prompts;
    // Only rows with a message expect one to be shown. A plain 404 expects none.
    if (!message.isEmpty())
        prompts.expectMessage(message);

    HttpClient http;
    QSignalSpy begun(&http, &HttpClient::workBegin);
    QSignalSpy work(&http, &HttpClient::work);
    const QString target = dir.path() + u'/' + localFile;
    QCOMPARE(DownloadFile(http, server.baseAddress() + path, target), ok);
    if (ok) {
        QCOMPARE(ReadFile(target), body);
        // workBegin is emitted once with the total length, and the last work signal reports all
        // 1234 bytes.
        QCOMPARE(begun.size(), 1);
        QCOMPARE(begun.constFirst().constFirst().toLongLong(), qint64(body.size()));
        QCOMPARE(work.constLast().constFirst().toLongLong(), qint64(body.size()));
    }
    // Every row, failed ones included, gets a first work signal of 0, so progress starts from zero
    // each time.
    QCOMPARE(work.constFirst().constFirst().toLongLong(), 0);
}

// sentFirst is what the server sends before falling silent. slow makes it send the whole body in
// small parts over time instead.
void TestUpdateRules::stallTimeout_data() {
    QTest::addColumn<QByteArray>("sentFirst");
    QTest::addColumn<bool>("slow");
    QTest::addColumn<bool>("ok");
    QTest::newRow("never answers") << QByteArray() << false << false;
    // The head promises 10 bytes but only 5 follow, so the transfer waits until the stall time
    // ends it.
    QTest::newRow("stops after the head")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345") << false << false;
    // Longer in all than the stall time, but never silent for that long.
    QTest::newRow("slow but steady") << QByteArray() << true << true;
}

// A transfer fails when nothing arrives for the stall time (shortened here).
void TestUpdateRules::stallTimeout() {
    QFETCH(QByteArray, sentFirst);
    QFETCH(bool, slow);
    QFETCH(bool, ok);
    TestHttpServer server;
    QVERIFY(server.listen());
    const QByteArray body(1000, 'x');
    if (slow)
        server.setSlowFile(QStringLiteral("/f"), body, 100, 100);
    else
        server.setStalled(QStringLiteral("/f"), sentFirst);
    HttpClient http;
    // A 300 ms stall time keeps the test short. get returns no value when a transfer stalls.
    http.setStallTimeout(300);
    const std::optional<QByteArray> received = http.get(server.baseAddress() + QStringLiteral("/f"));
    QCOMPARE(received.has_value(), ok);
    if (ok)
        QCOMPARE(*received, body);
}

// A replaced file keeps its permissions; the temporary file beside it has a
// name of its own (a file of the old fixed name is someone else's); a file
// that cannot be put in place leaves the target as it was and says why.
void TestUpdateRules::putFileInPlace() {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("new"));
    const QString target = dir.filePath(QStringLiteral("Brimsoll"));
    WriteFile(source, "new program");
    WriteFile(target, "old program");
    // A file of the target's name plus ".part" already exists. It must stay untouched, which shows
    // the temporary file beside the target uses a name of its own.
    WriteFile(target + QStringLiteral(".part"), "not ours");
    // Owner read, write and execute, and group read and execute: rwxr-x---.
    const QFile::Permissions permissions =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
    QVERIFY(QFile::setPermissions(target, permissions));
    // The permissions are read back after setting, because the file system may adjust them. That
    // value is what the replaced file must keep.
    const QFile::Permissions before = QFileInfo(target).permissions();
    QString reason;
    QVERIFY(PutFileInPlace(source, target, &reason));
    QCOMPARE(ReadFile(target), QByteArray("new program"));
    QCOMPARE(QFileInfo(target).permissions(), before);
    QCOMPARE(ReadFile(target + QStringLiteral(".part")), QByteArray("not ours"));

    // A missing source fails and gives a reason, and the target keeps the content it had.
    QVERIFY(!PutFileInPlace(dir.filePath(QStringLiteral("missing")), target, &reason));
    QVERIFY(!reason.isEmpty());
    QCOMPARE(ReadFile(target), QByteArray("new program"));
    reason.clear();
    // A missing parent folder is not created. The call fails and the folder never appears.
    QVERIFY(!PutFileInPlace(source, dir.filePath(QStringLiteral("nofolder/file")), &reason));
    QVERIFY(!reason.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nofolder"))));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    reason.clear();
    // A target that is an existing folder fails, and the folder stays a folder.
    QVERIFY(!PutFileInPlace(source, dir.filePath(QStringLiteral("folder")), &reason));
    QVERIFY(!reason.isEmpty());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    // Only the three files the test wrote remain, so no failed attempt left a temporary file
    // behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"Brimsoll", "Brimsoll.part", "new"}));
}

// Each row pairs a name with whether the new file must be executable once put in place. A name in
// a subfolder counts by its last part.
void TestUpdateRules::newProgramFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("executable");
    QTest::newRow("main program") << "Brimsoll" << true;
    QTest::newRow("updater") << "Renovo" << true;
    QTest::newRow("report tool") << "brimsoll-report" << true;
    QTest::newRow("other file") << "readme.txt" << false;
    QTest::newRow("in a folder") << "help/Renovo" << true;
}

// A new file that is one of the installation's programs can be run.
void TestUpdateRules::newProgramFiles() {
    QFETCH(QString, name);
    QFETCH(bool, executable);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("help")));
    const QString source = dir.filePath(QStringLiteral("source"));
    WriteFile(source, "#!/bin/sh\n");
    // The variable is cleared so that this test does not depend on a main-program name set in the
    // environment.
    qunsetenv("RENOVO_MAIN_PROGRAM");
    // The source was written without an execute bit, so any execute bit on the result comes from
    // PutFileInPlace.
    QVERIFY(PutFileInPlace(source, dir.path() + u'/' + name));
    QCOMPARE(QFileInfo(dir.path() + u'/' + name).isExecutable(), executable);
}

// Only processes whose executable is that very file are ended, never one
// whose name merely contains its name nor one of the same name elsewhere.
// They are asked with SIGTERM; what ignores it is killed after the grace time.
void TestUpdateRules::killProcess() {
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    // Appending the process id gives a name no unrelated process is likely to have, so only copies
    // started here can match.
    const QString name = QStringLiteral("StandInMain%1").arg(QCoreApplication::applicationPid());
    const QString program = dir.filePath(name);
    const auto start = [](QProcess& process, const QString& path, const QString& mode) {
        if (!QFileInfo::exists(path))
            QFile::copy(QStringLiteral(STANDIN_EXECUTABLE), path);
        process.start(path, {mode});
        return process.waitForReadyRead(5000);
    };
    QProcess main;
    QProcess stubborn;
    QProcess namesake;
    QProcess sameName;
    QVERIFY(start(main, program, QStringLiteral("--wait")));
    // namesake runs from a file in the same folder whose name starts with the program's name and
    // adds "-report". sameName has the very same name in another folder.
    QVERIFY(start(namesake, dir.filePath(name + QStringLiteral("-report")), QStringLiteral("--wait")));
    QVERIFY(start(sameName, elsewhere.filePath(name), QStringLiteral("--wait")));

    // A path made of only the first five characters of the name is no running executable, so
    // nothing is ended.
    QCOMPARE(KillProcess(dir.filePath(name.left(5))), 0);
    // The result counts processes ended, here 1. The second argument is the grace time in
    // milliseconds before a kill.
    QCOMPARE(KillProcess(program, 5000), 1);
    QVERIFY(Ends(main));
    QCOMPARE(main.exitStatus(), QProcess::NormalExit); // ended on request
    // Both look-alikes are still running 200 ms later.
    QVERIFY(!namesake.waitForFinished(200));
    QVERIFY(!sameName.waitForFinished(200));

    // Started with "--ignore-term", the copy ignores SIGTERM. KillProcess must wait the full 300
    // ms grace time and then kill it, which shows as CrashExit.
    QVERIFY(start(stubborn, program, QStringLiteral("--ignore-term")));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(KillProcess(program, 300), 1);
    QVERIFY(clock.elapsed() >= 300);
    QVERIFY(Ends(stubborn));
    QCOMPARE(stubborn.exitStatus(), QProcess::CrashExit);
    // With that copy gone, nothing matches and the count is 0.
    QCOMPARE(KillProcess(program, 300), 0);
    // The two processes that must not have been ended are stopped here so that none outlives the
    // test.
    namesake.kill();
    sameName.kill();
    namesake.waitForFinished();
    sameName.waitForFinished();
}

// The signature holds for exactly the catalog and the manifest it was made
// over: bytes moved from one file to the other, or a key other than the
// signer's, break it.
void TestUpdateRules::signatureCoversBothFiles() {
    // Two separate key pairs: signer signs, and other shows that a foreign public key does not
    // verify.
    const std::optional<KeyPair> signer = MakeKeyPair();
    const std::optional<KeyPair> other = MakeKeyPair();
    QVERIFY(signer && other);
    const QByteArray catalog = "2027.01.01[CLIENT]a\ta\r\n";
    // The manifest line has the form of 64 hex digits, two blanks and a name.
    const QByteArray manifest = QByteArray(64, 'e') + "  CLIENT/a\n";
    const QByteArray signature = SignatureFileText(catalog, manifest, signer->secretKey);
    QVERIFY(SignatureMatches(catalog, manifest, signature, signer->publicKey));
    QVERIFY(!SignatureMatches(catalog, manifest, signature, other->publicKey));
    // Moving one byte across the boundary keeps the joined bytes the same. The signature must
    // still fail, so it covers each file apart.
    QVERIFY(!SignatureMatches(catalog + manifest.left(1), manifest.mid(1), signature, signer->publicKey));
    QVERIFY(!SignatureMatches(catalog.chopped(1), catalog.right(1) + manifest, signature, signer->publicKey));
    // A signature cut to its first 20 characters does not match.
    QVERIFY(!SignatureMatches(catalog, manifest, signature.left(20), signer->publicKey));
}

// files is the number of entries parsed, or -1 when ParseManifest refuses the text.
void TestUpdateRules::parseManifest_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("files"); // -1: refused

    // Sixty-four lowercase hex digits, the only hash form the rows accept.
    const QByteArray hash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    // A name may contain blanks; the two lines give two entries.
    QTest::newRow("two files") << hash + "  CLIENT/a b.txt\n" + hash + "  SQL/1.sql\n" << 2;
    QTest::newRow("Chinese name") << hash + "  " + QStringLiteral("CLIENT/指南.htm").toUtf8() + "\n" << 1;
    // Empty text is a manifest of no files, not a refusal.
    QTest::newRow("nothing") << QByteArray() << 0;
    // Every line, the last one included, must end with LF.
    QTest::newRow("no line break at the end") << hash + "  CLIENT/a" << -1;
    QTest::newRow("one blank") << hash + " CLIENT/a\n" << -1;
    QTest::newRow("capital hex digits") << hash.toUpper() + "  CLIENT/a\n" << -1;
    QTest::newRow("short hash") << hash.left(63) + "  CLIENT/a\n" << -1;
    QTest::newRow("no name") << hash + "  \n" << -1;
    // A name listed twice is refused.
    QTest::newRow("name twice") << hash + "  CLIENT/a\n" + hash + "  CLIENT/a\n" << -1;
    // An empty line is refused even after valid lines.
    QTest::newRow("blank line") << hash + "  CLIENT/a\n\n" << -1;
}

void TestUpdateRules::parseManifest() {
    QFETCH(QByteArray, text);
    QFETCH(int, files);
    const std::optional<Manifest> manifest = ParseManifest(text);
    QCOMPARE(manifest ? int(manifest->size()) : -1, files);
}

QTEST_MAIN(TestUpdateRules)
#include "tst_updaterules.moc"
