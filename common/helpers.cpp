/*
 * Shared helpers: the program directory, starting files and the desktop opener, copying a data
 * file through a temporary, GBK byte counting and truncation, pinyin initials from GB2312 codes,
 * LIKE pattern escaping and CSV quoting. The program path and the opener live in function-local
 * statics that SetAppPath and SetDesktopOpener overwrite. ToGbk feeds the GBK length, truncation
 * and pinyin functions, and InitialOfCode turns a two-byte code into a letter.
 */
#include "common/helpers.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>
#include <array>
#include <cstdio>
#include <stdexcept>

namespace {

// Empty until AppPath fills it from the executable's directory or SetAppPath sets it.
QString& AppPathStorage() {
    static QString path;
    return path;
}

// A fresh encoder on each call, so no state carries between texts.
QByteArray ToGbk(const QString& text) {
    QStringEncoder encoder("GBK");
    return encoder(text);
}

// The first-level GB2312 characters are ordered by pinyin; each letter's
// characters lie in one contiguous range of codes.
struct InitialRange {
    char letter;
    quint16 first;
    quint16 last;
};

constexpr std::array<InitialRange, 23> InitialRanges{{
    {'A', 0xB0A1, 0xB0C4}, {'B', 0xB0C5, 0xB2C0}, {'C', 0xB2C1, 0xB4ED}, {'D', 0xB4EE, 0xB6E9},
    {'E', 0xB6EA, 0xB7A1}, {'F', 0xB7A2, 0xB8C0}, {'G', 0xB8C1, 0xB9FD}, {'H', 0xB9FE, 0xBBF6},
    {'J', 0xBBF7, 0xBFA5}, {'K', 0xBFA6, 0xC0AB}, {'L', 0xC0AC, 0xC2E7}, {'M', 0xC2E8, 0xC4C2},
    {'N', 0xC4C3, 0xC5B5}, {'O', 0xC5B6, 0xC5BD}, {'P', 0xC5BE, 0xC6D9}, {'Q', 0xC6DA, 0xC8BA},
    {'R', 0xC8BB, 0xC8F5}, {'S', 0xC8F6, 0xCBF9}, {'T', 0xCBFA, 0xCDD9}, {'W', 0xCDDA, 0xCEF3},
    {'X', 0xCEF4, 0xD188}, {'Y', 0xD189, 0xD4D0}, {'Z', 0xD4D1, 0xD7F9},
}};

// A code inside no range gives a space.
QChar InitialOfCode(quint16 code) {
    for (const InitialRange& range : InitialRanges) {
        if (code >= range.first && code <= range.last)
            return QChar::fromLatin1(range.letter);
    }
    return u' ';
}

} // namespace

QString AppPath() {
    QString& path = AppPathStorage();
    // Filled lazily once an application object exists; before that the result is empty, and a path
    // set by SetAppPath is kept.
    if (path.isEmpty() && QCoreApplication::instance())
        path = QCoreApplication::applicationDirPath() + u'/';
    return path;
}

void SetAppPath(const QString& path) {
    // Adds the trailing slash unless one is there: "data" becomes "data/"; an empty path stays
    // empty, so the next AppPath falls back to the executable's directory.
    AppPathStorage() = path.endsWith(u'/') || path.isEmpty() ? path : path + u'/';
}

void ShellRun(const QString& path, const QString& parameters) {
    const QFileInfo info(path);
    // An executable starts detached in its own directory, with parameters split like a shell
    // command line; any other existing file opens with the desktop's handler, and a path that does
    // not exist does nothing.
    if (info.isFile() && info.isExecutable()) {
        const QStringList arguments = QProcess::splitCommand(parameters);
        QProcess::startDetached(info.absoluteFilePath(), arguments, info.absolutePath());
        return;
    }
    if (info.exists())
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

namespace {

QString& DesktopOpener() {
    static QString program = QStringLiteral("xdg-open");
    return program;
}

} // namespace

void SetDesktopOpener(const QString& program) {
    DesktopOpener() = program;
}

void OpenWithBrowser(const QString& path, const std::function<void()>& noBrowser) {
    // An existing path becomes a file URL; any other text is read as user input, such as a web
    // address.
    const QUrl url = QFileInfo::exists(path) ? QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())
                                             : QUrl::fromUserInput(path);
    // The opener is watched rather than started detached: it reports a desktop
    // without a browser only through its exit code.
    auto* opener = new QProcess;
    opener->setProgram(DesktopOpener());
    opener->setArguments({url.toString()});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, noBrowser](int code, QProcess::ExitStatus status) {
                         // A non-zero exit code or a crash means no browser could be opened.
                         if ((code != 0 || status != QProcess::NormalExit) && noBrowser)
                             noBrowser();
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, noBrowser](QProcess::ProcessError error) {
                         // When the program cannot start, finished is never emitted, so this
                         // handler calls noBrowser and frees the process itself.
                         if (error != QProcess::FailedToStart)
                             return;
                         if (noBrowser)
                             noBrowser();
                         opener->deleteLater();
                     });
    opener->start();
}

void CopyDataFile(const QString& source, const QString& target) {
    // Throws before the temporary exists, so an unreadable source leaves nothing behind.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("cannot read %1: %2").arg(source, in.errorString()).toStdString());
    // Written beside the target and renamed into place, so a copy that fails
    // half-way never leaves the target half-written.
    const QString temporary = target + QStringLiteral(".part");
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(target, out.errorString()).toStdString());
    QByteArray block;
    bool ok = true;
    while (ok && !in.atEnd()) {
        // Reads in blocks of 1 MiB; an empty read before the end counts as a failure.
        block = in.read(1 << 20);
        ok = !block.isEmpty() || in.atEnd();
        ok = ok && out.write(block) == block.size();
    }
    ok = ok && out.flush();
    out.close();
    // rename() replaces the target in one step: it is never missing or half-written.
    if (!ok ||
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        // On any failure the temporary is removed and the target keeps its old content.
        QFile::remove(temporary);
        throw std::runtime_error(QStringLiteral("cannot copy %1 to %2").arg(source, target).toStdString());
    }
}

QString PadZero(const QString& text, int width) {
    // Pads on the left only: ("7", 3) gives "007"; a longer text is never cut.
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), u'0') + text;
}

int SubStrCount(const QString& searched, const QString& text) {
    // Counts non-overlapping matches: "aa" in "aaaa" gives 2; an empty searched text gives 0.
    if (searched.isEmpty())
        return 0;
    int count = 0;
    qsizetype from = 0;
    while ((from = text.indexOf(searched, from)) >= 0) {
        ++count;
        from += searched.size();
    }
    return count;
}

QString PinyinInitial(const QString& character) {
    const QByteArray bytes = ToGbk(character);
    // An empty text or a single-byte character gives a space.
    if (bytes.size() < 2)
        return QStringLiteral(" ");
    // The first two GBK bytes form the code, high byte first: 0xAB then 0xCD give 0xABCD.
    const quint16 code = quint16(quint8(bytes[0]) << 8 | quint8(bytes[1]));
    return QString(InitialOfCode(code));
}

QString PinyinInitials(const QString& text) {
    const QByteArray bytes = ToGbk(text);
    QString result;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 byte = quint8(bytes[i]);
        // Single-byte characters are copied as they are, so "A" stays "A"; a lead byte takes the
        // byte after it, and a lead byte at the very end pairs with 0.
        if (byte < 0x80) {
            result += QChar::fromLatin1(char(byte));
        } else {
            const quint8 second = i + 1 < bytes.size() ? quint8(bytes[i + 1]) : 0;
            result += InitialOfCode(quint16(byte << 8 | second));
            ++i;
        }
    }
    return result;
}

QString NormaliseAmountText(const QString& text) {
    QString result = text;
    result.remove(u' ');
    // Spaces are stripped (" 1 2" gives "12"), and a bare "." or ".0" becomes "0.0".
    if (result == QStringLiteral(".") || result == QStringLiteral(".0"))
        return QStringLiteral("0.0");
    return result;
}

int IndexOfText(const QStringList& list, const QString& text, bool prefix) {
    // An empty prefix would match every entry, so it finds nothing; an exact search for empty text
    // finds the first empty entry.
    if (prefix && text.isEmpty())
        return -1;
    for (int i = 0; i < list.size(); ++i) {
        if (prefix ? list[i].startsWith(text) : list[i] == text)
            return i;
    }
    return -1;
}

int GbkLength(const QString& text) {
    return int(ToGbk(text).size());
}

QString GbkLeft(const QString& text, int bytes) {
    if (bytes <= 0)
        return QString();
    QStringEncoder encoder("GBK");
    int used = 0;
    qsizetype end = 0;
    // Walk whole characters (surrogate pairs together) until the next would not fit.
    while (end < text.size()) {
        // A high surrogate with a following character is taken as a pair; a lone one at the end is
        // taken alone.
        const qsizetype length = text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        // Each character is encoded on its own to count its bytes: "a中b" within 2 bytes gives "a",
        // since 中 would bring the total to 3.
        const int size = int(QByteArray(encoder(QStringView(text).mid(end, length))).size());
        if (used + size > bytes)
            break;
        used += size;
        end += length;
    }
    return text.left(end);
}

// Backslash is the escape character, matching what LikeEscaped writes.
const QString LikeClause = QStringLiteral(" Like ? Escape '\\'");

namespace {

QString LikeEscaped(const QString& text) {
    QString pattern;
    pattern.reserve(text.size() + 4);
    for (const QChar c : text) {
        // %, _ and backslash are escaped so they match literally: "50%" becomes "50\%".
        if (c == u'%' || c == u'_' || c == u'\\')
            pattern += u'\\';
        pattern += c;
    }
    return pattern;
}

} // namespace

QString CsvField(const QString& text) {
    // Quoted only when it holds a comma, a quote or a line break, with quotes doubled: a"b becomes
    // "a""b".
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray CsvLine(const QStringList& fields) {
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& field : fields)
        quoted.append(CsvField(field));
    // UTF-8 text, each line ending in CR LF.
    return quoted.join(u',').toUtf8() + "\r\n";
}

QString LikeContaining(const QString& text) {
    // Matches the text anywhere: "a_b" becomes "%a\_b%".
    return u'%' + LikeEscaped(text) + u'%';
}

QString LikeStarting(const QString& text) {
    // Matches texts beginning with it: "a%" becomes "a\%%".
    return LikeEscaped(text) + u'%';
}

