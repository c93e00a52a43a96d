#pragma once
// The expense category window: maintains the category tree and serves as the
// category picker.

#include "classes/classpickerdialog.h"

#include <QDialog>
#include <memory>

class ClassTree;
class ClassTreeEditor;
class QToolButton;

class CategoryWindow final : public QDialog {
    Q_OBJECT
public:
    enum Mode { Maintenance = 0, Pick = 1 };

    CategoryWindow();
    ~CategoryWindow() override;

    void setMode(Mode mode) { m_mode = mode; }
    // Picking opens on this category (its code, or else its name).
    void setStart(const QString& codeOrName) { m_start = codeOrName; }
    bool loadCategories();

    void addRootCategory();
    void addChildCategory();
    void renameCategory();
    void deleteCategory();
    void chooseCategory();
    void chooseOrRenameCategory();

    ClassChoice choice() const { return m_choice; }

    ClassTree* categoryTree;
    QToolButton* addRootButton;
    QToolButton* addChildButton;
    QToolButton* renameButton;
    QToolButton* deleteButton;
    QToolButton* closeButton;
    QToolButton* chooseButton;

private:
    std::unique_ptr<ClassTreeEditor> m_editor;
    Mode m_mode = Maintenance;
    QString m_start;
    ClassChoice m_choice;
};

void ShowCategoryWindow();
// The window as a picker, opened on current (the code, or else the name, of
// a category; none: the first).
ClassChoice SelectCategory(const QString& current = {});
