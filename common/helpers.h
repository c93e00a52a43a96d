#pragma once
// Shared routines of both programs: shell starts, file copy, text helpers for
// codes, amounts and names, list lookup, tree node paths, Enter-as-Tab, and the
// one "0.00" formatter and the search patterns of SQL that every window uses.
//
// Byte counts and byte limits are counted in GBK, the code page the users' data
// is measured in.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>

class QTreeWidgetItem;
class QWidget;

// The program directory: the directory of the running executable, ending in "/".
QString AppPath();
// Set once at start-up (tests point it at a temporary directory).
void SetAppPath(const QString& path);

// Starts a program or opens a document with the desktop's default application;
// the outcome is not examined.
void ShellRun(const QString& path, const QString& parameters);
// Opens a page or address in the desktop's web browser. When the desktop has
// none (its opener is missing or reports failure), noBrowser is called instead,
// possibly later, once the opener has ended.
void OpenWithBrowser(const QString& path, const std::function<void()>& noBrowser = nullptr);
// The desktop's opener command ("xdg-open"); tests point it elsewhere.
void SetDesktopOpener(const QString& program);
// Copies a whole file over the target; throws std::runtime_error on any failure.
void CopyDataFile(const QString& source, const QString& target);

// "0" in front of text shorter than width; longer text is never cut.
QString PadZero(const QString& text, int width);
// Occurrences of searched in text, left to right without overlap; 0 for an empty searched text.
int SubStrCount(const QString& searched, const QString& text);
// The pinyin initial of a first-level GB2312 character, " " when it has none.
QString PinyinInitial(const QString& character);
// Every character of 0x80 and above replaced by its pinyin initial; ASCII kept.
QString PinyinInitials(const QString& text);
// The amount box's text without blanks; a lone "." or ".0" reads "0.0".
QString NormaliseAmountText(const QString& text);
// Position of the first entry equal to text (or beginning with it, with prefix), -1 if none.
int IndexOfText(const QStringList& list, const QString& text, bool prefix);
// "root\child\node\" for a tree node (column 0 texts), empty for none.
QString NodePath(const QTreeWidgetItem* node);
// Enter moves focus to the next control (in a multi-line edit only Ctrl+Enter).
void EnterAsTab(QWidget* active, int key, Qt::KeyboardModifiers shift);

// Length of text in GBK bytes.
int GbkLength(const QString& text);
// The longest beginning of text that fits in the given number of GBK bytes,
// never ending inside a character.
QString GbkLeft(const QString& text, int bytes);

// A value as "0.00": at least one integer digit, two decimals, no thousands
// separator, rounded half away from zero on the value's decimal form; a value
// that rounds to zero is written without a sign.
QString FormatMoney(long double value);

// A field of a CSV line (RFC 4180): quoted, its quotes doubled, when it holds
// a comma, a quote or a line break; as it is otherwise.
QString CsvField(const QString& text);
// The fields as one CSV line, in UTF-8, ended by CR LF.
QByteArray CsvLine(const QStringList& fields);

// " Like ? Escape '\'": the clause of a search whose pattern is bound to its
// mark, made by LikeContaining or LikeStarting. Both engines read the escape
// character \ the same way.
extern const QString LikeClause;
// The pattern of LikeClause that matches every text containing text as typed:
// the wildcards % and _ and the escape character \ in it are preceded by \.
QString LikeContaining(const QString& text);
// The same for every text that begins with text.
QString LikeStarting(const QString& text);
