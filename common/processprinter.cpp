/*
 * Keeps one high-resolution printer for the whole process; the system print dialog writes the
 * user's printer and paper into it, and it is shown through ExecModal, so a test's modal handler
 * can answer instead.
 */
#include "common/processprinter.h"

#include "common/openwindow.h"

#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

QPrinter& ProcessPrinter() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

bool ShowPrinterSetup(QWidget* parent) {
    QPrintDialog dialog(&ProcessPrinter(), parent);
    dialog.setObjectName(QStringLiteral("printerSetupDialog"));
    dialog.setWindowTitle(QStringLiteral("打印设置"));
    // A set-up: no page range, selection or current page to choose.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // The Ok button is relabelled only when both the button box and that button are found;
    // otherwise it keeps its own text.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("确定"));
    return ExecModal(dialog) == QDialog::Accepted;
}
