/*
 * Builds the rebuild dialog and carries out the rebuild. Two check boxes choose what is cleared,
 * and the rebuild button runs the checks in a fixed order: a choice was made, the user confirmed,
 * and the other windows closed. Only then does ExecAllSQL run the statement list, which is built
 * once by RebuildStatements and kept in m_ListSQL, on m_ADOCommand1. The check boxes keep one rule
 * between them: basic information is checked only together with business data. The dialog is
 * accepted only after a rebuild that ran through; every other path leaves it open or rejects it.
 */
#include "app/rebuild.h"

#include "app/backup.h"
#include "app/openwindow.h"
#include "app/prompts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

// The statement list is fixed when the dialog is built, and ExecAllSQL chooses from it only by the
// basic flag.
TfrmReBulid::TfrmReBulid()
    : m_GroupBox1(new QGroupBox(QStringLiteral("警告！！！"), this))
    , m_Memo1(new QPlainTextEdit(m_GroupBox1))
    , m_cmkYW(new QCheckBox(QStringLiteral("清除业务数据"), this))
    , m_chkJB(new QCheckBox(QStringLiteral("清除基本信息"), this))
    , m_cmdSH(new QPushButton(QStringLiteral("系统重建"), this))
    , m_cmdCancel(new QPushButton(QStringLiteral("取消(&X)"), this))
    , m_ListSQL(RebuildStatements()) {
    setObjectName(QStringLiteral("frmReBulid"));
    setWindowTitle(QStringLiteral("系统重建"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    m_GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    m_Memo1->setObjectName(QStringLiteral("Memo1"));
    m_Memo1->setReadOnly(true);
    m_Memo1->setPlainText(QStringLiteral("    系统重建将会将系统中所有信息清除，本功能仅用\n"
                                         "于对期初测试、熟悉系统所产生的测试数据的清除。\n"
                                         "    在执行本功能之前，建议首先在服务端备份数据库\n"
                                         "。若由于没有备份数据而造成损失，开发商概不负责。"));
    m_Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sized to show the four lines whole (measured as laid out, with the
    // fallback fonts the Chinese text needs).
    QTextDocument measure;
    measure.setDefaultFont(m_Memo1->font());
    measure.setDocumentMargin(m_Memo1->document()->documentMargin());
    measure.setPlainText(m_Memo1->toPlainText());
    // The frame allowance is twice the frame width plus four pixels beyond the measured text. With
    // wrapping and both scroll bars off, a memo that came out too small would clip the last line
    // or column instead of scrolling.
    const int frame = 2 * m_Memo1->frameWidth() + 4;
    m_Memo1->setFixedSize(int(std::ceil(measure.idealWidth() + 2 * measure.documentMargin())) + frame,
                          int(std::ceil(measure.size().height())) + frame);

    m_cmkYW->setObjectName(QStringLiteral("cmkYW"));
    m_chkJB->setObjectName(QStringLiteral("chkJB"));
    m_cmdSH->setObjectName(QStringLiteral("cmdSH"));
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Neither button becomes the dialog's default button on focus, so a default button does not
    // carry Enter to the rebuild.
    m_cmdSH->setAutoDefault(false);
    m_cmdCancel->setAutoDefault(false);

    connect(m_cmkYW, &QCheckBox::toggled, this, &TfrmReBulid::cmkYWClick);
    connect(m_chkJB, &QCheckBox::toggled, this, &TfrmReBulid::chkJBClick);
    connect(m_cmdSH, &QPushButton::clicked, this, &TfrmReBulid::cmdSHClick);
    connect(m_cmdCancel, &QPushButton::clicked, this, &TfrmReBulid::cmdCancelClick);

    auto* memoLayout = new QVBoxLayout(m_GroupBox1);
    memoLayout->addWidget(m_Memo1);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_cmkYW);
    checks->addSpacing(24);
    checks->addWidget(m_chkJB);
    checks->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdSH);
    buttons->addWidget(m_cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_GroupBox1);
    layout->addSpacing(6);
    layout->addLayout(checks);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // The dialog takes the size of its layout's hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Checking this box checks business data. The toggle that follows reaches cmkYWClick, which sees
// the box checked and does nothing, so the two handlers never call each other in a loop.
void TfrmReBulid::chkJBClick() {
    // Basic information is never deleted without the business data.
    if (m_chkJB->isChecked())
        m_cmkYW->setChecked(true);
}

// This is the other half of the rule: clearing business data also clears basic information.
void TfrmReBulid::cmkYWClick() {
    if (!m_cmkYW->isChecked())
        m_chkJB->setChecked(false);
}

void TfrmReBulid::cmdCancelClick() {
    reject();
}

bool TfrmReBulid::ExecAllSQL(bool basic) {
    RebuildFailure failure;
    // On failure, failure carries the table, statement and message that the error dialog shows.
    if (ExecRebuildStatements(m_ADOCommand1, m_ListSQL, basic, failure))
        return true;
    ShowErrorDetails(
        QStringLiteral("清除数据表%1时发生错误，系统重建未完成，没有清除任何数据！").arg(failure.table),
        failure.statement + u'\n' + failure.message);
    return false;
}

void TfrmReBulid::cmdSHClick() {
    // Because of the check-box rule, this is the case where business data is unchecked.
    if (!m_cmkYW->isChecked() && !m_chkJB->isChecked()) {
        ShowMessage(QStringLiteral("至少需要选择一项清除项目！"));
        return;
    }
    if (!AskDestructive(QStringLiteral("系统重建将清除所有数据，请确认您已经备份了数据库，是否继续？")))
        return;
    // No open window may go on showing, or writing back, the deleted rows.
    if (!CloseChildWindows()) {
        ShowMessage(QStringLiteral("请先关闭所有窗口，再进行系统重建！"));
        return;
    }
    // Only the basic box is passed on; the business data is always part of a rebuild. On failure
    // the dialog stays open so the user can try again or cancel.
    if (!ExecAllSQL(m_chkJB->isChecked()))
        return;
    ShowMessage(QStringLiteral("系统重建完成！"));
    accept();
}

void ShowReBulid() {
    RunModal<TfrmReBulid>(std::make_unique<TfrmReBulid>(), nullptr);
}
