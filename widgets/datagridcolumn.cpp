/*
 * Turns field values into the text that a grid cell or footer shows. A column with a key list
 * shows the matching pick-list entry. Otherwise its display format decides: a format with '0' or
 * '#' formats numbers, and any other non-empty format is a date-time pattern. Footers are static
 * text, a count or a sum, taken from a dataset's loaded rows or from a paged list's own count and
 * sum.
 */
#include "widgets/datagridcolumn.h"

#include "common/helpers.h"
#include "data/dataset.h"
#include "data/pagedquery.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

namespace {

bool IsDigitMark(QChar c) {
    return c == u'0' || c == u'#';
}

// The value as a number: integers and reals as they are, text when it reads as
// a number; false for NULL and for other text.
bool ToNumber(const QVariant& value, long double& number) {
    // Integers and reals are taken as they are. Any other value, text included, is read from its
    // string form in the C locale, so '.' is the decimal point whatever the user's locale.
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        number = static_cast<long double>(value.toLongLong());
        return true;
    case QMetaType::Double:
        number = value.toDouble();
        return true;
    default:
        break;
    }
    if (!value.isValid())
        return false;
    bool ok = false;
    const double parsed = QLocale::c().toDouble(value.toString().trimmed(), &ok);
    number = parsed;
    return ok;
}

} // namespace

int DataGridColumn::keyIndex(const QString& text) const {
    // A key found past the end of pickList counts as not found, so pickText never indexes beyond
    // pickList.
    const int index = IndexOfText(keyList, text, false);
    return index < pickList.size() ? index : -1;
}

QString DataGridColumn::pickText(const QString& text) const {
    const int index = keyIndex(text);
    return index < 0 ? QString() : pickList[index];
}

QString PlainText(const QVariant& value) {
    return value.isValid() ? value.toString() : QString();
}

QString FormatNumber(long double value, const QString& displayFormat) {
    // With no digit mark in it, the format is ignored completely and the number comes out in its
    // shortest form.
    const auto first = std::find_if(displayFormat.begin(), displayFormat.end(), IsDigitMark);
    if (first == displayFormat.end())
        return QLocale::c().toString(double(value), 'g', QLocale::FloatingPointShortest);
    const qsizetype begin = first - displayFormat.begin();
    qsizetype end = begin;
    // The pattern runs from the first digit mark and ends after the last digit mark; any character
    // other than a digit mark or a point ends it. For "合计：0.000元" the prefix is "合计：", the pattern
    // is "0.000" and the suffix is "元".
    for (qsizetype i = begin; i < displayFormat.size(); ++i) {
        if (IsDigitMark(displayFormat[i]))
            end = i + 1;
        else if (displayFormat[i] != u'.')
            break;
    }
    const QStringView pattern = QStringView(displayFormat).mid(begin, end - begin);
    const qsizetype point = pattern.indexOf(u'.');
    // Only digit marks after the point count: "#0.00" gives 2. For "0." the pattern is just "0",
    // so it gives 0 decimals and the point stays in the suffix.
    const int decimals =
        point < 0 ? 0 : int(std::count_if(pattern.begin() + point, pattern.end(), IsDigitMark));

    QString digits;
    if (decimals == 2) {
        digits = FormatMoney(value);
    } else {
        digits = QLocale::c().toString(double(value), 'f', decimals);
        if (digits.startsWith(u'-') && QLocale::c().toDouble(digits) == 0)
            digits.remove(0, 1); // a value that rounds to zero carries no sign
    }
    return displayFormat.left(begin) + digits + displayFormat.mid(end);
}

bool IsNumberFormat(const QString& displayFormat) {
    return std::any_of(displayFormat.begin(), displayFormat.end(), IsDigitMark);
}

QString FormatValue(const QVariant& value, const QString& displayFormat) {
    const QString plain = PlainText(value);
    if (displayFormat.isEmpty() || !value.isValid())
        return plain;
    // Any '0' or '#' makes this a number format, so a date-time pattern containing either is never
    // used as a date.
    if (IsNumberFormat(displayFormat)) {
        long double number = 0;
        return ToNumber(value, number) ? FormatNumber(number, displayFormat) : plain;
    }
    const QDateTime moment = DateTimeFromStorage(plain);
    return moment.isValid() ? moment.toString(displayFormat) : plain;
}

QString ColumnText(const DataGridColumn& column, const QVariant& value) {
    // The key list takes precedence over the display format, and a value with no matching key
    // shows as empty text, not as itself.
    if (!column.keyList.isEmpty())
        return column.pickText(PlainText(value));
    return FormatValue(value, column.displayFormat);
}

QString FooterText(const DataGridColumn& column, const TDataSet* dataSet) {
    const DataGridFooter& footer = column.footer;
    const bool open = dataSet && dataSet->active();
    switch (footer.kind) {
    case DataGridFooter::Kind::None:
        return QString();
    case DataGridFooter::Kind::StaticText:
        return footer.value;
    case DataGridFooter::Kind::Count:
        // With the format "0条", an open dataset of 12 rows shows "12条".
        return open ? FormatNumber(dataSet->recordCount(), footer.displayFormat) : QString();
    case DataGridFooter::Kind::Sum:
        break;
    }
    if (!open)
        return QString();
    // The summed field defaults to the column's own field. A field the dataset lacks gives an
    // empty footer, not 0.
    const int field = dataSet->fieldIndex(footer.fieldName.isEmpty() ? column.fieldName : footer.fieldName);
    if (field < 0)
        return QString();
    long double sum = 0;
    for (int row = 0, rows = dataSet->recordCount(); row < rows; ++row) {
        long double number = 0;
        if (ToNumber(dataSet->valueAt(row, field), number))
            sum += number;
    }
    return FormatNumber(sum, footer.displayFormat);
}

QString FooterText(const DataGridColumn& column, const TPagedQuery* list) {
    const DataGridFooter& footer = column.footer;
    if (footer.kind == DataGridFooter::Kind::None)
        return QString();
    if (footer.kind == DataGridFooter::Kind::StaticText)
        return footer.value;
    if (!list || !list->active())
        return QString();
    // Until the list knows its count, both Count and Sum show PendingFooterText instead of a
    // partial figure.
    if (!list->countKnown())
        return PendingFooterText;
    if (footer.kind == DataGridFooter::Kind::Count)
        return FormatNumber(list->knownCount(), footer.displayFormat);
    const QString field = footer.fieldName.isEmpty() ? column.fieldName : footer.fieldName;
    if (list->fieldIndex(field) < 0)
        return QString();
    long double sum = 0;
    // The sum comes from the list, not from the loaded rows. A NULL or unreadable result leaves 0,
    // which is formatted like any other sum.
    ToNumber(list->sum(field), sum);
    return FormatNumber(sum, footer.displayFormat);
}

const QString PendingFooterText = QStringLiteral("统计中…");

DataGridColumn GridColumn(const QString& field, const QString& title, int width) {
    DataGridColumn c;
    c.fieldName = field;
    c.title = title;
    c.width = width;
    return c;
}
