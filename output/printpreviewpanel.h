#pragma once
// The print preview panel: a preview table (the properties printKind …
// fixedRowCount and the operations setColumnWidth … setCell of PreviewTable)
// shown laid out on pages in a print preview with zoom and page navigation, printed
// on the printer chosen in the printer set-up or into a PDF file. Its "返回"
// command raises returnRequested.
//
// refresh() lays the table out on pages as it is then; nothing is shown until
// setActive(true), which lays the table out first when refresh() has not.

#include "output/previewtable.h"

#include <QWidget>
#include <memory>

class QAction;
class QIcon;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QSpinBox;
class QToolBar;

class PrintPreviewPanel final : public QWidget, public PreviewTable {
    Q_OBJECT
public:
    explicit PrintPreviewPanel(QWidget* parent = nullptr);
    ~PrintPreviewPanel() override;

    bool active() const { return m_active; }
    void setActive(bool active);
    void refresh();

    // The pages of the preview and the one in view (from 1).
    int pageCount() const;
    int currentPage() const;
    // The paper, orientation and margins of the preview; printing uses its
    // orientation.
    QPrinter& pagePrinter() const { return *m_printer; }

    // Prints every page on the printer chosen in the printer set-up (with the
    // preview's orientation), or into a PDF file; false when the printer or the
    // file cannot be written. pageCount, when given, receives the pages printed.
    bool printToPrinter(int* pageCount = nullptr);
    bool printToPdf(const QString& file, int* pageCount = nullptr);

    // The toolbar's "打印" and "输出PDF": print, or ask for a file and print
    // into it, then tell the user where the pages went or that it failed.
    // When the printer set-up chose to print into a PDF file, "打印" asks for
    // that file too.
    void printPages();
    void printPagesToPdfFile();

    QPrintPreviewWidget* pagesView;
    // The name proposed for a PDF of the pages; empty: one made of the title.
    QString pdfFileName;

Q_SIGNALS:
    void returnRequested();

private:
    // The pages, drawn by the table's printout.
    void buildPagesView();
    // Zoom, orientation, the page to show, printing and 返回.
    QToolBar* buildToolBar();
    QAction* addToolAction(QToolBar* bar, const QString& name, const QString& caption, const QIcon& icon);
    void addZoomActions(QToolBar* bar);
    void addOrientationActions(QToolBar* bar);
    void addPageActions(QToolBar* bar);
    void addOutputActions(QToolBar* bar);
    void layOut();
    void showPageNumber();

    std::unique_ptr<QPrinter> m_printer;
    QSpinBox* m_pageNumber;
    QLabel* m_pageTotal;
    bool m_active = false;
    bool m_laidOut = false;
    bool m_orientationChosen = false; // the orientation was set once, by the table's width or the user
};
