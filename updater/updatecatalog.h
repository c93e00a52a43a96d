#pragma once
// The update catalog "UpdateCnt.txt": reading it, comparing versions, choosing
// the pending entries and taking an entry apart.
//
// A catalog line is a version of exactly ten bytes followed by the entry text
// "[" + section + "]" + local name + tab + remote name. Catalogs and scripts are
// GBK text (a catalog with a UTF-8 byte-order mark is UTF-8); versions are
// compared as bytes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Bytes of a catalog line that hold its version.
inline constexpr int CatalogVersionLength = 10;

// The lines of a text file; a line ends at CR, LF or CR LF, and a break at the
// very end starts no further line. False when the file cannot be read.
bool ReadTextLines(const QString& fileName, QList<QByteArray>& lines);
// The same lines decoded from GBK.
bool ReadGbkLines(const QString& fileName, QStringList& lines);
// The lines of a catalog, from its bytes as read, as GBK bytes: a UTF-8
// byte-order mark is dropped and the UTF-8 text after it turned into GBK.
QList<QByteArray> CatalogLines(const QByteArray& text);
// The whole content of a file; false when it cannot be read.
bool ReadFileBytes(const QString& fileName, QByteArray& bytes);

QString FromGbk(const QByteArray& bytes);
QByteArray ToGbk(const QString& text);

// True when version is greater than other, byte by byte without sign; a text
// that is a beginning of another is the smaller.
bool VersionNewer(const QByteArray& version, const QByteArray& other);

// A line of nothing but blanks and control characters.
bool IsBlankLine(const QByteArray& line);

// Why a catalog is not applied: the first bad line (from 1; 0 when the
// catalog has no line at all), its text and what is wrong with it.
struct CatalogFault {
    int line = 0;
    QString text;
    QString reason;
};

// Checks every line of a catalog before anything is acted on. Blank lines are
// allowed; any other line must be a ten-character version, "[" + section +
// "]", a local name, a tab and a remote name, the section of letters, digits
// and "_". Names must be relative paths without ".." or a drive letter; the
// local name must stay inside programDir and, when a downloadFolder is given,
// the file fetched for it inside that folder, links followed. Without a
// programDir (the publisher's side) only the names themselves are checked.
std::optional<CatalogFault> CheckCatalog(const QList<QByteArray>& lines, const QString& programDir,
                                         const QString& downloadFolder);

struct CatalogEvaluation {
    // Entry texts newer than the installed version, without duplicates, in
    // reverse catalog order: the stages walk the list from its end. Of several
    // entries for one local file only the newest is kept (the highest version
    // among its lines; at equal versions the later line).
    QStringList pending;
    // The highest version of the whole catalog when it is above the installed
    // one, otherwise the installed version.
    QByteArray newVersion;
};

CatalogEvaluation EvaluateCatalog(const QList<QByteArray>& lines, const QByteArray& installed);

struct CatalogEntry {
    QString section;    // between the first character and the first "]"
    QString localName;  // after the "]" up to the first tab; empty without a tab
    QString remoteName; // after that tab; everything after the "]" without a tab
};

// Takes an entry text apart. Backslashes of the local name (a path relative to
// the program directory) become "/".
CatalogEntry SplitEntry(const QString& entryText);

// The local name of an entry whose text begins with tag ("[SQL]", "[CLIENT]",
// "[SERVER]"), compared exactly; nothing for any other entry.
std::optional<QString> TaggedName(const QString& entryText, const QString& tag);
