#pragma once
// A box that takes typing to choose one of many: the typed text shows a short
// list of matches below the box, picked with the arrow keys and Enter (or by
// leaving the box, or a click); Esc closes the list and shows the choice again.
// Text that ends up matching nothing is not kept: leaving the box shows the
// current choice again, or, when the box was emptied, clears it.

#include <QLineEdit>
#include <QStringList>
#include <QVector>
#include <functional>

class QTreeWidget;

class MatchBox final : public QLineEdit {
    Q_OBJECT
public:
    // The matches of a typed text: the column texts of each row of the list and
    // the caller's key of each row.
    struct Matches {
        QVector<QStringList> rows;
        QVector<int> keys;
        int takenAtOnce = -1; // a key chosen as soon as the text is typed, -1 for none
    };
    using Matcher = std::function<Matches(const QString& typed)>;

    explicit MatchBox(QWidget* parent = nullptr);

    void setMatcher(Matcher matcher) { m_matcher = std::move(matcher); }
    // Shows the text of the current choice (empty when there is none).
    void showChoice(const QString& text);

    // The list of matches, a window of its own below the box while shown.
    QTreeWidget* matchList() const { return m_list; }
    bool isMatchListShown() const;

    // Ends the typing as leaving the box does: takes the match picked in the
    // list, clears the choice of an emptied box, or shows the choice again.
    void settle();

signals:
    void matchChosen(int key);
    void choiceCleared();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showMatches(const QString& typed);
    void placeList();
    void hideList();
    void choose(int row);

    Matcher m_matcher;
    QTreeWidget* m_list;
    QVector<int> m_keys;
    QString m_choice;
};
