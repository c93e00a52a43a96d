/*
 * Turns a catalog's bytes into lines, checks every line before anything acts on it, and works out
 * which entries are newer than the installed version. The caller's order is CatalogLines, then
 * CheckCatalog, then EvaluateCatalog on the checked lines with blank ones removed, as the run
 * does. Lines stay GBK bytes throughout, and each line is decoded only where its text is needed.
 * SplitEntry is the one parser of an entry's section and names, and the check, the evaluation and
 * TaggedName all use it.
 */
#include "updater/updatecatalog.h"

#include "common/helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

namespace {

// Each CR, LF or CR LF ends a line, so "a\r\nb\n" gives "a" and "b", while "a\n\nb" gives "a", an
// empty line and "b". A break at the very end adds no empty line, because start then equals the
// size.
QList<QByteArray> SplitLines(const QByteArray& text) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        // A CR LF pair is one break; without the skip, its LF would close a further empty line.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

bool HasControlCharacter(const QString& text) {
    // Tab is below space, so a tab inside a local or remote name also counts as a control
    // character.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < u' ' || c == u'\x7f'; });
}

bool IsSectionName(const QString& section) {
    return !section.isEmpty() && std::all_of(section.begin(), section.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
    });
}

// A path relative to a folder that names a file below it: not absolute, no
// drive letter, no ".." step, not the folder itself or a folder name.
bool IsSafeRelativeName(QString name) {
    // Backslashes become "/" first, so both separators go through the same checks.
    name.replace(u'\\', u'/');
    if (name.isEmpty() || name.startsWith(u'/') || name.endsWith(u'/'))
        return false;
    // A drive prefix such as "C:" is refused only for an ASCII letter.
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter() && name[0].unicode() < 0x80)
        return false;
    const QStringList steps = name.split(u'/');
    if (steps.contains(QStringLiteral("..")))
        return false;
    // Catches names that clean to the folder itself, such as "./.", which pass the earlier tests.
    return QDir::cleanPath(name) != QStringLiteral(".");
}

// The path with its links resolved, as far as it exists; the part that does
// not exist yet is appended as it is.
QString ResolvedPath(const QString& path) {
    QString existing = QDir::cleanPath(path);
    QString rest;
    // Walks up to the nearest ancestor that exists and resolves links only there. For example, if
    // "/opt/app" is a link to "/srv/app" and "new" does not exist, "/opt/app/new/x" becomes
    // "/srv/app/new/x".
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        // Nothing up to the first "/" exists, so the cleaned path comes back unresolved.
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    return QFileInfo(existing).canonicalFilePath() + rest;
}

// True when folder + name, links followed, lies below folder.
bool StaysInside(const QString& folder, const QString& name) {
    const QString base = ResolvedPath(folder);
    const QString target = ResolvedPath(folder + u'/' + name);
    // The trailing "/" stops "/opt/app2" from passing as inside "/opt/app". The size test refuses
    // a target that is just the folder followed by "/".
    return target.startsWith(base + u'/') && target.size() > base.size() + 1;
}

const QString NotACatalogLine = QStringLiteral("不是“版本号[类别]文件名<Tab>服务器文件名”的格式");

} // namespace

bool ReadFileBytes(const QString& fileName, QByteArray& bytes) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    // readAll can stop part way, so the file's error state decides the result.
    return file.error() == QFile::NoError;
}

bool IsBlankLine(const QByteArray& line) {
    // Every byte up to space counts as blank, and an empty line is blank too.
    return std::all_of(line.begin(), line.end(), [](char c) { return quint8(c) <= ' '; });
}

bool ReadTextLines(const QString& fileName, QList<QByteArray>& lines) {
    lines.clear();
    QByteArray text;
    if (!ReadFileBytes(fileName, text))
        return false;
    lines = SplitLines(text);
    return true;
}

QList<QByteArray> CatalogLines(const QByteArray& text) {
    // The three-byte UTF-8 mark is dropped and the text re-encoded, so every later step sees GBK
    // bytes whatever the catalog's encoding.
    if (text.startsWith("\xEF\xBB\xBF"))
        return SplitLines(ToGbk(QString::fromUtf8(text.mid(3))));
    return SplitLines(text);
}

std::optional<CatalogFault> CheckCatalog(const QList<QByteArray>& lines, const QString& programDir,
                                         const QString& downloadFolder) {
    if (std::all_of(lines.begin(), lines.end(), IsBlankLine))
        return CatalogFault{0, QString(), QStringLiteral("文件中没有任何内容")};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (IsBlankLine(line))
            continue;
        const auto fault = [&](const QString& reason) {
            return CatalogFault{int(i + 1), FromGbk(line), reason};
        };
        // The version is the first ten bytes. The line must be longer than that, and its eleventh
        // byte must open the section with "[".
        const QByteArray version = line.left(CatalogVersionLength);
        if (line.size() <= CatalogVersionLength || HasControlCharacter(FromGbk(version)) ||
            line[CatalogVersionLength] != '[')
            return fault(NotACatalogLine);
        const QString entryText = FromGbk(line.mid(CatalogVersionLength));
        const qsizetype close = entryText.indexOf(u']');
        const qsizetype tab = entryText.indexOf(u'\t');
        // The tab must follow the "]", so a tab inside the section is refused. The section is the
        // text between "[" and "]".
        if (close < 0 || tab < close || !IsSectionName(entryText.mid(1, close - 1)))
            return fault(NotACatalogLine);
        const CatalogEntry entry = SplitEntry(entryText);
        if (entry.localName.isEmpty() || entry.remoteName.isEmpty() || HasControlCharacter(entry.localName) ||
            HasControlCharacter(entry.remoteName))
            return fault(NotACatalogLine);
        // The remote name is checked before the local name, which decides which reason the user
        // sees when both are bad.
        if (!IsSafeRelativeName(entry.remoteName))
            return fault(QStringLiteral("的服务器文件名指向更新目录之外"));
        if (!IsSafeRelativeName(entry.localName) ||
            (!programDir.isEmpty() && !StaysInside(programDir, entry.localName)))
            return fault(QStringLiteral("的文件名指向安装目录之外"));
        // The section is uppercased here the same way the download path is built, so this checks
        // the folder that will actually be written.
        if (!downloadFolder.isEmpty() &&
            !StaysInside(downloadFolder, entry.section.toUpper() + u'/' + entry.localName))
            return fault(QStringLiteral("的文件名指向下载目录之外"));
    }
    return std::nullopt;
}

bool ReadGbkLines(const QString& fileName, QStringList& lines) {
    lines.clear();
    QList<QByteArray> raw;
    if (!ReadTextLines(fileName, raw))
        return false;
    for (const QByteArray& line : raw)
        lines.append(FromGbk(line));
    return true;
}

QString FromGbk(const QByteArray& bytes) {
    QStringDecoder decoder("GBK");
    return decoder(bytes);
}

QByteArray ToGbk(const QString& text) {
    QStringEncoder encoder("GBK");
    return encoder(text);
}

// Bytes compare unsigned, so GBK bytes rank above ASCII. "A1" is smaller than "A10" because it is
// its beginning.
bool VersionNewer(const QByteArray& version, const QByteArray& other) {
    return std::lexicographical_compare(other.begin(), other.end(), version.begin(), version.end(),
                                        [](char a, char b) { return quint8(a) < quint8(b); });
}

namespace {

// The file an entry stands for: program and server files both land in the
// program directory, scripts in the package's script folder; other sections
// by their folder. Empty for an entry without a local name.
QString EntryFile(const QString& entryText) {
    const CatalogEntry entry = SplitEntry(entryText);
    if (entry.localName.isEmpty())
        return QString();
    QString section = entry.section.toUpper();
    // Server and client files both land in the program directory, so the same local name under
    // either section counts as one file.
    if (section == QStringLiteral("SERVER"))
        section = QStringLiteral("CLIENT");
    return section + u'/' + QDir::cleanPath(entry.localName);
}

} // namespace

CatalogEvaluation EvaluateCatalog(const QList<QByteArray>& lines, const QByteArray& installed) {
    CatalogEvaluation result;
    result.newVersion = installed;
    QList<QByteArray> versions; // the newest line of each pending entry
    // Walking from the last line builds pending in reverse catalog order. A repeated entry text is
    // kept once, with the highest version among its lines.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QByteArray version = lines[i].left(CatalogVersionLength);
        const QString entryText = FromGbk(lines[i].mid(CatalogVersionLength));
        if (VersionNewer(version, installed)) {
            const int known = IndexOfText(result.pending, entryText, false);
            if (known < 0) {
                result.pending.append(entryText);
                versions.append(version);
            } else if (VersionNewer(version, versions[known])) {
                versions[known] = version;
            }
        }
        // Every line raises newVersion, even one whose entry is already listed.
        if (VersionNewer(version, result.newVersion))
            result.newVersion = version;
    }
    // One entry per file: the newest; at equal versions the one nearer the
    // end of the catalog, which comes first in the list.
    QHash<QString, qsizetype> newest;
    for (qsizetype i = 0; i < result.pending.size(); ++i) {
        const QString file = EntryFile(result.pending[i]);
        if (file.isEmpty())
            continue;
        const auto found = newest.constFind(file);
        // Only a strictly newer version replaces the kept one. At equal versions the lower index
        // wins, and that index is the later catalog line.
        if (found == newest.constEnd() || VersionNewer(versions[i], versions[*found]))
            newest.insert(file, i);
    }
    QStringList kept;
    for (qsizetype i = 0; i < result.pending.size(); ++i) {
        const QString file = EntryFile(result.pending[i]);
        // Entries without a local name have no file to compete over and are always kept.
        if (file.isEmpty() || newest.value(file) == i)
            kept.append(result.pending[i]);
    }
    result.pending = kept;
    return result;
}

CatalogEntry SplitEntry(const QString& entryText) {
    CatalogEntry entry;
    const qsizetype close = entryText.indexOf(u']');
    QString rest = entryText;
    // Without a "]", the section is empty and the whole text is parsed as names.
    if (close >= 0) {
        entry.section = entryText.mid(1, close - 1);
        rest = entryText.mid(close + 1);
    }
    const qsizetype tab = rest.indexOf(u'\t');
    if (tab < 0) {
        entry.remoteName = rest;
    } else {
        entry.localName = rest.left(tab);
        // Only the local name is normalised; the remote name stays as written.
        entry.localName.replace(u'\\', u'/');
        entry.remoteName = rest.mid(tab + 1);
    }
    return entry;
}

std::optional<QString> TaggedName(const QString& entryText, const QString& tag) {
    // The tag is matched case-sensitively, while the check and EntryFile uppercase sections. A
    // lowercase "[sql]" entry therefore yields nothing here.
    if (!entryText.startsWith(tag))
        return std::nullopt;
    return SplitEntry(entryText).localName;
}
