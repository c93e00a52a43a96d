/*
 * Reads a period's expense rows and sums them per category, department and employee code. load
 * chooses the statement with PeriodRecordsStatement and streams rows; CodeNumbers turns each code
 * text into a number and GroupTable adds each row's amount into the group of its three numbers in
 * m_groups. Progress is reported every ProgressEvery rows, and a false answer throws
 * ReadingStopped out of the stream. On the first query, lookups builds text-to-number and
 * category-pair sums once; SqlLike matches LIKE patterns by recursion.
 */
#include "stats/periodsums.h"

#include "data/datamodule.h"
#include "data/dataset.h"

#include <QHash>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

QChar FoldAscii(QChar c) {
    // Only A to Z are folded; other letters must match exactly.
    return c.unicode() >= u'A' && c.unicode() <= u'Z' ? QChar(c.unicode() + 32) : c;
}

bool LikeFrom(const QString& value, qsizetype v, const QString& pattern, qsizetype p) {
    while (p < pattern.size()) {
        const QChar c = pattern[p];
        if (c == u'%') {
            // A run of wildcards collapses here; each '_' in it consumes one character, so "%_%"
            // needs at least one character left.
            while (p < pattern.size() && (pattern[p] == u'%' || pattern[p] == u'_')) {
                if (pattern[p] == u'_') {
                    if (v >= value.size())
                        return false;
                    ++v;
                }
                ++p;
            }
            if (p == pattern.size())
                return true;
            // Tries the rest of the pattern at every later position: "a%c" on "abbc" fails at
            // "bbc" and "bc" and succeeds at "c".
            for (qsizetype start = v; start <= value.size(); ++start) {
                if (LikeFrom(value, start, pattern, p))
                    return true;
            }
            return false;
        }
        if (v >= value.size())
            return false;
        if (c != u'_' && FoldAscii(c) != FoldAscii(value[v]))
            return false;
        ++v;
        ++p;
    }
    // The whole value must be consumed, so "ab" does not match "abc".
    return v == value.size();
}

// Numbers the distinct codes of the records in the order they are first met.
class CodeNumbers {
public:
    explicit CodeNumbers(std::vector<QString>& codes)
        : m_codes(codes) {}

    int of(const DbRow& row, int column) {
        if (row.isNull(column))
            return PeriodSums::NoCode;
        const QByteArrayView text = row.text(column);
        // A view into the row's bytes, valid only during this call; known codes are found without
        // copying.
        const std::string_view bytes(text.data(), size_t(text.size()));
        const auto known = m_numbers.find(bytes);
        if (known != m_numbers.end())
            return known->second;
        const int number = int(m_codes.size());
        m_codes.push_back(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
        // The key is copied into a deque first, because emplace_back on a deque never moves the
        // stored strings, so the views used as map keys stay valid.
        m_numbers.emplace(m_texts.emplace_back(bytes), number);
        return number;
    }

private:
    std::vector<QString>& m_codes;
    std::deque<std::string> m_texts; // the keys' storage, never moved
    std::unordered_map<std::string_view, int> m_numbers;
};

// Sums records into groups of equal codes: an open-addressing table of the
// groups' positions.
class GroupTable {
public:
    explicit GroupTable(std::vector<PeriodSums::Group>& groups)
        : m_groups(groups)
        , m_slots(1024, Empty) {}

    void add(int cust, int depart, int emp, double total) {
        // Growing at half full keeps empty slots, so every probe loop ends; the slot count stays a
        // power of two, 1024 then doubling, so "& mask" replaces a modulo.
        if (m_groups.size() * 2 >= m_slots.size())
            grow();
        const size_t mask = m_slots.size() - 1;
        size_t slot = hash(cust, depart, emp) & mask;
        while (m_slots[slot] != Empty) {
            PeriodSums::Group& g = m_groups[size_t(m_slots[slot])];
            if (g.cust == cust && g.depart == depart && g.emp == emp) {
                g.total += total;
                return;
            }
            slot = (slot + 1) & mask;
        }
        // A slot holds the group's index in m_groups, which keeps groups in order of first
        // appearance.
        m_slots[slot] = int(m_groups.size());
        m_groups.push_back({cust, depart, emp, total});
    }

private:
    static constexpr int Empty = -1;

    static size_t hash(int cust, int depart, int emp) {
        quint64 h = quint64(quint32(cust)) * 0x9E3779B97F4A7C15ull;
        h ^= quint64(quint32(depart)) * 0xC2B2AE3D27D4EB4Full;
        h ^= quint64(quint32(emp)) * 0x165667B19E3779F9ull;
        // Folds high bits down, since the mask keeps only low bits.
        return size_t(h ^ (h >> 29));
    }

    void grow() {
        // Groups are distinct, so rehashing only looks for free slots and never compares.
        std::vector<int> bigger(m_slots.size() * 2, Empty);
        const size_t mask = bigger.size() - 1;
        for (size_t i = 0; i < m_groups.size(); ++i) {
            const PeriodSums::Group& g = m_groups[i];
            size_t slot = hash(g.cust, g.depart, g.emp) & mask;
            while (bigger[slot] != Empty)
                slot = (slot + 1) & mask;
            bigger[slot] = int(i);
        }
        m_slots.swap(bigger);
    }

    std::vector<PeriodSums::Group>& m_groups;
    std::vector<int> m_slots;
};

// Thrown from the reading when progress stops it.
struct ReadingStopped {};

quint64 PairKey(int a, int b) {
    // The first code fills the upper 32 bits: PairKey(2, 5) is 2 shifted left 32 bits, OR 5.
    return (quint64(quint32(a)) << 32) | quint32(b);
}

// Records between progress reports.
constexpr qint64 ProgressEvery = 16384;

qint64 FirstNumber(DbEngine& engine, const QString& sql) {
    // An empty result gives an invalid QVariant, read as 0.
    return engine.query(sql).rows.value(0).value(0).toLongLong();
}

// The statement reading the records of TBillDetail under condition (" And
// ..."): CustCode, DepartCode, EmpID and an amount per row, rows of equal codes
// to be summed by the reader. records receives the number of rows it gives
// when that is known beforehand, else 0.
QString PeriodRecordsStatement(DbEngine& engine, const QString& condition, qint64& records) {
    const QString table = QStringLiteral("TBillDetail");
    // The database groups the rows itself; GroupTable then meets one row per group.
    if (engine.sumsOnItsSide()) {
        // Only the sums are read; how many there will be is not known beforehand.
        records = 0;
        return QStringLiteral("Select CustCode,DepartCode,EmpID,Sum(Total) from %1 where 1=1%2 "
                              "Group By CustCode,DepartCode,EmpID")
            .arg(table, condition);
    }
    // The records themselves, read through the date index unless the period
    // holds more than a tenth of the table: then one pass over the whole table
    // is the quicker way.
    records =
        FirstNumber(engine, QStringLiteral("Select Count(*) from %1 where 1=1%2").arg(table, condition));
    const qint64 tableRows = FirstNumber(engine, QStringLiteral("Select Max(ID) from %1").arg(table));
    return QStringLiteral("Select CustCode,DepartCode,EmpID,Total from %1 where 1=1%2")
        .arg(records * 10 > tableRows ? engine.wholeTableRead(table) : table, condition);
}

} // namespace

bool SqlLike(const QString& value, const QString& pattern) {
    return LikeFrom(value, 0, pattern, 0);
}

struct PeriodSums::Lookups {
    QHash<QString, int> numbers;
    QHash<quint64, double> custEmp;
    QHash<quint64, double> custDepart;
};

PeriodSums::PeriodSums() = default;
PeriodSums::~PeriodSums() = default;

bool PeriodSums::load(TDM& dm, const StatPeriod& period, const ReadProgress& progress) {
    m_groups.clear();
    m_codes.clear();
    // Lookups were built from the earlier groups, so they are dropped and rebuilt when next asked
    // for.
    m_lookups.reset();
    DbEngine* engine = dm.engine();
    if (!engine)
        return false;
    CodeNumbers numbers(m_codes);
    GroupTable groups(m_groups);
    qint64 done = 0;
    try {
        qint64 records = 0;
        const QString sql = PeriodRecordsStatement(*engine, period.sqlCondition(), records);
        engine->stream(sql, [&](const DbRow& row) {
            const int cust = numbers.of(row, 0);
            const int depart = numbers.of(row, 1);
            const int emp = numbers.of(row, 2);
            groups.add(cust, depart, emp, row.number(3));
            // done counts only when progress is given; the total is never below done, so with
            // records 0 it equals done.
            if (progress && ++done % ProgressEvery == 0 && !progress(done, std::max(done, records)))
                throw ReadingStopped();
        });
    } catch (const EDatabaseError&) {
        return false;
    } catch (const ReadingStopped&) {
        return false;
    }
    // A last report of done of done; its answer decides the result, so a stop at the very end also
    // gives false.
    return !progress || progress(done, done);
}

const QString& PeriodSums::code(int code) const {
    // A static empty string, so the returned reference stays valid.
    static const QString none;
    return code == NoCode ? none : m_codes[size_t(code)];
}

const PeriodSums::Lookups& PeriodSums::lookups() const {
    // Built once on first use and kept until load resets it; m_lookups is mutable so const queries
    // can build it.
    if (m_lookups)
        return *m_lookups;
    m_lookups = std::make_unique<Lookups>();
    Lookups& l = *m_lookups;
    for (int i = 0; i < codeCount(); ++i)
        l.numbers.insert(m_codes[size_t(i)], i);
    for (const Group& g : m_groups) {
        // Groups without a category are left out; a group with both employee and department adds
        // to both pair maps.
        if (g.cust == NoCode)
            continue;
        if (g.emp != NoCode)
            l.custEmp[PairKey(g.cust, g.emp)] += g.total;
        if (g.depart != NoCode)
            l.custDepart[PairKey(g.cust, g.depart)] += g.total;
    }
    return l;
}

int PeriodSums::codeOf(const QString& text) const {
    return lookups().numbers.value(text, NoCode);
}

double PeriodSums::byCategoryAndEmployee(const QString& cust, const QString& emp) const {
    const int c = codeOf(cust), e = codeOf(emp);
    // Category and employee codes share one numbering, so one text names the same number in either
    // column; a text absent from the period gives 0.
    return c == NoCode || e == NoCode ? 0 : lookups().custEmp.value(PairKey(c, e));
}

double PeriodSums::byCategoryAndDepartment(const QString& cust, const QString& depart) const {
    const int c = codeOf(cust), d = codeOf(depart);
    return c == NoCode || d == NoCode ? 0 : lookups().custDepart.value(PairKey(c, d));
}
