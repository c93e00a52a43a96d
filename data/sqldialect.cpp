#include "data/sqldialect.h"

#include <QRegularExpression>

namespace {

const QString StorageFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The text between two '#' when it is a date (optionally with a time of day),
// rewritten as the stored form; empty when it is no date.
QString DateLiteral(QStringView inner) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(inner.toString());
    if (!m.hasMatch())
        return QString();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return QString();
    if (m.captured(4).isEmpty())
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!time.isValid())
        return QString();
    return QDateTime(date, time).toString(StorageFormat);
}

bool IsWordStart(QChar c) {
    return c.isLetter() || c == u'_';
}

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

bool IsIdentifier(QStringView text) {
    if (text.isEmpty() || !IsWordStart(text.front()))
        return false;
    for (QChar c : text) {
        if (!IsWordChar(c))
            return false;
    }
    return true;
}

// The end of the quoted text or bracketed name opening at i (one past its
// closing character, or the end of sql when it is not closed). Inside quotes a
// doubled quote is part of the text.
qsizetype QuotedEnd(const QString& sql, qsizetype i) {
    const QChar open = sql[i];
    const QChar close = open == u'[' ? QChar(u']') : open;
    qsizetype j = i + 1;
    while (j < sql.size()) {
        if (sql[j] == close) {
            if (close != u']' && j + 1 < sql.size() && sql[j + 1] == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return sql.size();
}

// The end of the comment opening at i, or i when none opens there.
qsizetype CommentEnd(const QString& sql, qsizetype i) {
    if (sql.mid(i, 2) == QStringLiteral("--")) {
        const qsizetype end = sql.indexOf(u'\n', i);
        return end < 0 ? sql.size() : end;
    }
    if (sql.mid(i, 2) == QStringLiteral("/*")) {
        const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
        return end < 0 ? sql.size() : end + 2;
    }
    return i;
}

// The date literal opening at i as a quoted text literal, with its end in
// *end; empty when no date literal opens there.
QString DateLiteralAt(const QString& sql, qsizetype i, qsizetype* end) {
    const qsizetype close = sql.indexOf(u'#', i + 1);
    if (close <= i)
        return QString();
    const QString date = DateLiteral(QStringView(sql).mid(i + 1, close - i - 1));
    if (date.isEmpty())
        return QString();
    *end = close + 1;
    return u'\'' + date + u'\'';
}

// Keeps track of the keys of an ORDER BY clause, so that each key can be told
// where NULL sorts.
class OrderKeys {
public:
    // Called with each word as it is copied, at the current nesting depth.
    void word(const QString& upper, int depth, QString& out) {
        if (m_depth >= 0 && depth == m_depth) {
            if (upper == QStringLiteral("DESC")) {
                m_descending = true;
            } else if (upper == QStringLiteral("ASC")) {
                m_descending = false;
            } else if (upper == QStringLiteral("NULLS")) {
                m_placed = true;
            } else if (upper == QStringLiteral("LIMIT") || upper == QStringLiteral("OFFSET") ||
                       upper == QStringLiteral("FOR")) {
                endKey(out);
                m_depth = -1;
            }
        }
        if (m_afterOrder && upper == QStringLiteral("BY")) {
            m_depth = depth;
            m_descending = false;
            m_placed = false;
        }
        m_afterOrder = upper == QStringLiteral("ORDER");
    }
    // Called before a ',' ')' or ';' is copied, and at the end.
    void punctuation(QChar c, int depth, QString& out) {
        m_afterOrder = false;
        if (m_depth < 0)
            return;
        if (c == u',' && depth == m_depth) {
            endKey(out);
        } else if ((c == u')' && depth == m_depth) || c == u';' || c.isNull()) {
            endKey(out);
            m_depth = -1;
        }
    }
    void other() { m_afterOrder = false; }

private:
    // NULL sorts first in ascending order, last in descending order. The words
    // go right after the key, before any white space that follows it.
    void endKey(QString& out) {
        if (!m_placed) {
            qsizetype at = out.size();
            while (at > 0 && out[at - 1].isSpace())
                --at;
            out.insert(at, m_descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"));
        }
        m_descending = false;
        m_placed = false;
    }

    int m_depth = -1; // the depth of the ORDER BY being read, or -1
    bool m_afterOrder = false;
    bool m_descending = false;
    bool m_placed = false; // the key says itself where NULL goes
};

} // namespace

QString AccessToSqlite(const QString& sql) {
    QString out;
    out.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'[') {
            const qsizetype end = QuotedEnd(sql, i);
            out += QStringView(sql).mid(i, end - i);
            i = end;
            continue;
        }
        if (c == u'#') {
            qsizetype end = 0;
            const QString date = DateLiteralAt(sql, i, &end);
            if (!date.isEmpty()) {
                out += date;
                i = end;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

namespace {

// Whether the next word after i, past blanks and comments, is ESCAPE: the
// pattern before it names its own escape character.
bool EscapeClauseAt(const QString& sql, qsizetype i) {
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql[i].isSpace()) {
            ++i;
            continue;
        }
        const qsizetype commentEnd = CommentEnd(sql, i);
        if (commentEnd <= i)
            break;
        i = commentEnd;
    }
    const QLatin1String escape("ESCAPE");
    return QStringView(sql).mid(i, escape.size()).compare(escape, Qt::CaseInsensitive) == 0 &&
           (i + escape.size() >= n || !IsWordChar(sql[i + escape.size()]));
}

} // namespace

QString AccessToPostgres(const QString& sql) {
    QString out;
    out.reserve(sql.size() + 16);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    int depth = 0;
    int marks = 0;
    bool afterLike = false; // the last word was LIKE, so a quoted text is its pattern
    OrderKeys order;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype commentEnd = CommentEnd(sql, i);
        if (commentEnd > i) {
            out += QStringView(sql).mid(i, commentEnd - i);
            i = commentEnd;
            continue;
        }
        const bool patternFollows = afterLike;
        afterLike = false;
        if (c == u'\'') {
            const qsizetype end = QuotedEnd(sql, i);
            QString text = sql.mid(i, end - i);
            if (patternFollows && !EscapeClauseAt(sql, end))
                text.replace(u'\\', QStringLiteral("\\\\"));
            out += text;
            order.other();
            i = end;
            continue;
        }
        if (c == u'"' || c == u'[') {
            // A quoted name: names are not quoted on the server, where they
            // are folded to lower case as the schema's are.
            const qsizetype end = QuotedEnd(sql, i);
            const QStringView inner = QStringView(sql).mid(i + 1, end - i - 2);
            const bool closed = end - i >= 2 && sql[end - 1] == (c == u'[' ? u']' : c);
            if (closed && IsIdentifier(inner))
                out += inner;
            else
                out += QStringView(sql).mid(i, end - i);
            order.other();
            i = end;
            continue;
        }
        if (c == u'#') {
            qsizetype end = 0;
            const QString date = DateLiteralAt(sql, i, &end);
            if (!date.isEmpty()) {
                out += date;
                order.other();
                i = end;
                continue;
            }
        }
        if (IsWordStart(c)) {
            qsizetype end = i + 1;
            while (end < n && IsWordChar(sql[end]))
                ++end;
            const QString word = sql.mid(i, end - i);
            const QString upper = word.toUpper();
            order.word(upper, depth, out);
            if (upper == QStringLiteral("LIKE")) {
                out += QStringLiteral("ILIKE");
                afterLike = true;
            } else if (upper == QStringLiteral("ILIKE")) {
                out += word;
                afterLike = true;
            } else if (upper == QStringLiteral("IFNULL")) {
                out += QStringLiteral("COALESCE");
            } else {
                out += word;
            }
            i = end;
            continue;
        }
        if (c == u',' || c == u')' || c == u';')
            order.punctuation(c, depth, out);
        else
            order.other();
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (c == u'?')
            out += u'$' + QString::number(++marks);
        else
            out += c;
        ++i;
    }
    order.punctuation(QChar(), depth, out);
    return out;
}

QString DateTimeToStorage(const QDateTime& value) {
    return value.toString(StorageFormat);
}

QDateTime DateTimeFromStorage(const QString& text) {
    QDateTime value = QDateTime::fromString(text, StorageFormat);
    if (!value.isValid())
        value = QDateTime::fromString(text, Qt::ISODate);
    if (!value.isValid()) {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            value = date.startOfDay();
    }
    return value;
}
