#pragma once
// The printer chosen in the printer set-up dialog, kept for the whole process;
// the print preview prints on it.

class QPrinter;
class QWidget;

QPrinter& ProcessPrinter();

// The printer set-up ("打印设置"): the system's print dialog on ProcessPrinter(),
// in which the user chooses the printer (or printing into a PDF file) and its
// paper; its button says 确定, since nothing is printed from it. True when the
// user confirmed.
bool ShowPrinterSetup(QWidget* parent);
