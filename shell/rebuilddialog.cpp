/*
 * Builds the rebuild dialog and carries out a rebuild: two check boxes choose whether only the
 * business data or the basic information as well is deleted. The two toggled slots keep the boxes
 * consistent, so basic information is never chosen without business data. The rebuild button first
 * asks for confirmation, then closes every child window, and only then has runStatements run the
 * deletion statements through a command on the shared data module. ShowRebuildDialog runs the
 * dialog modally with no parent.
 */
#include "shell/rebuilddialog.h"

#include "common/openwindow.h"
#include "common/prompts.h"
#include "data/backup.h"
#include "data/datamodule.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

// m_command is made from the data module that DM points to, so DM must be set before the dialog is
// built. The statement list is read once, here, and every rebuild uses it.
RebuildDialog::RebuildDialog()
    : m_warningBox(new QGroupBox(QStringLiteral("警告！！！"), this))
    , m_warningText(new QPlainTextEdit(m_warningBox))
    , m_clearBusinessDataBox(new QCheckBox(QStringLiteral("清除业务数据"), this))
    , m_clearBasicInformationBox(new QCheckBox(QStringLiteral("清除基本信息"), this))
    , m_rebuildButton(new QPushButton(QStringLiteral("系统重建"), this))
    , m_cancelButton(new QPushButton(QStringLiteral("取消(&X)"), this))
    , m_command(*DM)
    , m_statements(RebuildStatements()) {
    setObjectName(QStringLiteral("rebuildDialog"));
    setWindowTitle(QStringLiteral("系统重建"));
    // The only window buttons are close and title; the window's size is fixed by the layout
    // constraint at the end of the constructor.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    m_warningBox->setObjectName(QStringLiteral("warningBox"));
    m_warningText->setObjectName(QStringLiteral("warningText"));
    m_warningText->setReadOnly(true);
    m_warningText->setPlainText(QStringLiteral("    系统重建将会将系统中所有信息清除，本功能仅用\n"
                                               "于对期初测试、熟悉系统所产生的测试数据的清除。\n"
                                               "    在执行本功能之前，建议首先在服务端备份数据库\n"
                                               "。若由于没有备份数据而造成损失，开发商概不负责。"));
    // With no wrapping and no scroll bars, anything outside the box could not be seen, so the box
    // is sized below to hold the whole text.
    m_warningText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_warningText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_warningText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sized to show the four lines whole (measured as laid out, with the
    // fallback fonts the Chinese text needs).
    QTextDocument measure;
    measure.setDefaultFont(m_warningText->font());
    measure.setDocumentMargin(m_warningText->document()->documentMargin());
    measure.setPlainText(m_warningText->toPlainText());
    // This is slack beyond the text: both frame edges plus 4 pixels. For example, a frame width of
    // 1 adds 6 pixels to each dimension.
    const int frame = 2 * m_warningText->frameWidth() + 4;
    // idealWidth has the document margin added on both sides; the height is used as size() gives
    // it. ceil rounds fractional layout sizes up, so the last pixel row and column are not cut
    // off.
    m_warningText->setFixedSize(int(std::ceil(measure.idealWidth() + 2 * measure.documentMargin())) + frame,
                                int(std::ceil(measure.size().height())) + frame);

    m_clearBusinessDataBox->setObjectName(QStringLiteral("clearBusinessDataBox"));
    m_clearBasicInformationBox->setObjectName(QStringLiteral("clearBasicInformationBox"));
    m_rebuildButton->setObjectName(QStringLiteral("rebuildButton"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Neither button becomes the default button when it takes focus, so focus alone never lets
    // Enter start the destructive rebuild.
    m_rebuildButton->setAutoDefault(false);
    m_cancelButton->setAutoDefault(false);

    // The two slots only change the other box in the direction that already agrees with it, so the
    // toggles cannot loop. Checking basic checks business data, and that box's slot then sees it
    // checked and does nothing. Unchecking business data unchecks basic in the same way.
    connect(m_clearBusinessDataBox, &QCheckBox::toggled, this,
            &RebuildDialog::uncheckBasicWithoutBusinessData);
    connect(m_clearBasicInformationBox, &QCheckBox::toggled, this,
            &RebuildDialog::checkBusinessDataWithBasic);
    connect(m_rebuildButton, &QPushButton::clicked, this, &RebuildDialog::rebuild);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* memoLayout = new QVBoxLayout(m_warningBox);
    memoLayout->addWidget(m_warningText);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_clearBusinessDataBox);
    checks->addSpacing(24);
    checks->addWidget(m_clearBasicInformationBox);
    checks->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_rebuildButton);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_warningBox);
    layout->addSpacing(6);
    layout->addLayout(checks);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // The dialog takes the layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Runs on every toggle of the basic box but only acts when it becomes checked; unchecking basic
// leaves business data as it was.
void RebuildDialog::checkBusinessDataWithBasic() {
    // Basic information is never deleted without the business data.
    if (m_clearBasicInformationBox->isChecked())
        m_clearBusinessDataBox->setChecked(true);
}

// Counterpart of checkBusinessDataWithBasic: it only acts when business data becomes unchecked.
void RebuildDialog::uncheckBasicWithoutBusinessData() {
    if (!m_clearBusinessDataBox->isChecked())
        m_clearBasicInformationBox->setChecked(false);
}

// failure is only read when ExecRebuildStatements returns false. The message names the table, and
// the details give the failing statement and the error text on separate lines.
bool RebuildDialog::runStatements(bool basic) {
    RebuildFailure failure;
    if (ExecRebuildStatements(m_command, m_statements, basic, failure))
        return true;
    ShowErrorDetails(
        QStringLiteral("清除数据表%1时发生错误，系统重建未完成，没有清除任何数据！").arg(failure.table),
        failure.statement + u'\n' + failure.message);
    return false;
}

void RebuildDialog::rebuild() {
    // With neither box checked there is nothing to delete, so only a message is shown.
    if (!m_clearBusinessDataBox->isChecked() && !m_clearBasicInformationBox->isChecked()) {
        ShowMessage(QStringLiteral("至少需要选择一项清除项目！"));
        return;
    }
    // basic picks the confirmation text and is also handed to runStatements.
    const bool basic = m_clearBasicInformationBox->isChecked();
    if (!AskDestructive(basic ? QStringLiteral("系统重建将清除所有数据，请确认您已经备份了数据库，是否继续？")
                              : QStringLiteral("系统重建将清除所有费用明细（业务数据），以及已结账的期间、"
                                               "结账时保存的统计表和费用导入记录，部门、雇员、职位、费用类别和公式将保留。"
                                               "请确认您已经备份了数据库，是否继续？")))
        return;
    // No open window may go on showing, or writing back, the deleted rows.
    if (!CloseChildWindows()) {
        // When any child window stays open, no statement runs and the dialog stays open.
        ShowMessage(QStringLiteral("请先关闭所有窗口，再进行系统重建！"));
        return;
    }
    if (!runStatements(basic))
        return;
    // The dialog is accepted only after success; after a failure it stays open for another try or
    // for cancel.
    ShowMessage(QStringLiteral("系统重建完成！"));
    accept();
}

void ShowRebuildDialog() {
    RunModal<RebuildDialog>(std::make_unique<RebuildDialog>(), nullptr);
}
