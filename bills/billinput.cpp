/*
 * The dialog for entering or changing one expense record. The constructor builds and lays out the
 * boxes, and FormCreate sets the date and fills the counterparty list. ReadyData then loads the
 * row for an id into dsQuery and the boxes, or appends a new row, and SaveData checks the chosen
 * codes and posts an entry through that same dataset. Picker choices keep their codes in
 * m_custCode, m_departCode and m_empCode, apart from the names shown. A stored amount that the
 * mask cannot show is held in m_keptAmount until the user edits the amount box.
 */
#include "bills/billinput.h"

#include "app/appearance.h"
#include "app/datamodule.h"
#include "app/dataset.h"
#include "app/dialogs.h"
#include "app/openwindow.h"
#include "app/prompts.h"
#include "bills/billrules.h"
#include "masterdata/categorywindow.h"
#include "masterdata/departmentemployeewindow.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// A box that shows a chosen name: read-only, on the info-tip background.
QLineEdit* ChosenNameBox(QWidget* parent, const QString& name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    // Read-only, so only the pickers change it, and they set the code and the name together.
    box->setReadOnly(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    box->setPalette(palette);
    return box;
}

// A flat button with an image that opens a picker; it takes no focus.
QToolButton* PickerButton(QWidget* parent, const QString& name, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    // Without focus, Tab passes from box to box; the picker is reached from its box by key or
    // double-click instead.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(GlyphIcon(QStringLiteral("…"), QColor(0x2f, 0x6f, 0xa8)));
    button->setIconSize(QSize(16, 16));
    return button;
}

} // namespace

TfrmBillInput::TfrmBillInput()
    : dsQuery(new TDataSet(nullptr, this)) {
    setObjectName(QStringLiteral("frmBillInput"));
    setWindowTitle(QStringLiteral("费用录入"));
    EditCustType = ChosenNameBox(this, QStringLiteral("EditCustType"));
    sbCustType = PickerButton(this, QStringLiteral("sbCustType"), QStringLiteral("选择费用类型"));
    EditContractNo = new QLineEdit(this);
    EditContractNo->setObjectName(QStringLiteral("EditContractNo"));
    cmbComp = new QComboBox(this);
    cmbComp->setObjectName(QStringLiteral("cmbComp"));
    cmbComp->setEditable(true);
    cmbComp->setInsertPolicy(QComboBox::NoInsert);
    EditDepart = ChosenNameBox(this, QStringLiteral("EditDepart"));
    EditEmp = ChosenNameBox(this, QStringLiteral("EditEmp"));
    sbEmp = PickerButton(this, QStringLiteral("sbEmp"), QStringLiteral("选择部门/人员"));
    EditTotal = new QLineEdit(this);
    EditTotal->setObjectName(QStringLiteral("EditTotal"));
    EditTotal->setInputMask(AmountInputMask);
    EditTotal->setText(AmountInitialText);
    // A fixed-pitch font shows the box's ten positions as they are.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Keeps the box's own point size, so the change of face does not change its height.
    fixed.setPointSize(EditTotal->font().pointSize());
    EditTotal->setFont(fixed);
    dtOcr = new QDateTimeEdit(this);
    dtOcr->setObjectName(QStringLiteral("dtOcr"));
    dtOcr->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtOcr->setCalendarPopup(true);
    EditDesp = new QPlainTextEdit(this);
    EditDesp->setObjectName(QStringLiteral("EditDesp"));
    EditDesp->setTabChangesFocus(true);
    EditDesp->setFixedHeight(80);
    cmdReg = new QPushButton(QStringLiteral("保存"), this);
    cmdReg->setObjectName(QStringLiteral("cmdReg"));
    cmdRegNew = new QPushButton(QStringLiteral("保存并新增"), this);
    cmdRegNew->setObjectName(QStringLiteral("cmdRegNew"));
    cmdClose = new QPushButton(QStringLiteral("取消"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    for (QPushButton* b : {cmdReg, cmdRegNew, cmdClose})
        b->setAutoDefault(false); // no default button: Enter moves on

    // Labels, boxes and picker buttons in two groups of columns, so that the
    // boxes of one group line up whether or not they have a button.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    // Captions sit right-aligned against the box that follows them in the same row.
    auto label = [this, grid](const QString& caption, int row, int column) {
        grid->addWidget(new QLabel(caption, this), row, column, Qt::AlignRight | Qt::AlignVCenter);
    };
    label(QStringLiteral("费用类型"), 0, 0);
    grid->addWidget(EditCustType, 0, 1);
    grid->addWidget(sbCustType, 0, 2);
    label(QStringLiteral("合同编号"), 0, 3);
    grid->addWidget(EditContractNo, 0, 4);
    label(QStringLiteral("目标单位"), 1, 0);
    // Spans columns 1 to 4, covering the boxes of both groups.
    grid->addWidget(cmbComp, 1, 1, 1, 4);
    label(QStringLiteral("发生部门"), 2, 0);
    grid->addWidget(EditDepart, 2, 1);
    label(QStringLiteral("发生人员"), 2, 3);
    grid->addWidget(EditEmp, 2, 4);
    grid->addWidget(sbEmp, 2, 5);
    label(QStringLiteral("发生金额"), 3, 0);
    grid->addWidget(EditTotal, 3, 1);
    label(QStringLiteral("发生日期"), 3, 3);
    grid->addWidget(dtOcr, 3, 4);
    grid->addWidget(new QLabel(QStringLiteral("备注"), this), 4, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(EditDesp, 4, 1, 1, 4);
    // Equal minimum widths keep the two groups of boxes the same size.
    grid->setColumnMinimumWidth(1, 180);
    grid->setColumnMinimumWidth(4, 180);
    grid->setColumnMinimumWidth(5, sbEmp->sizeHint().width());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdReg);
    buttons->addWidget(cmdRegNew);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    // The boxes top to bottom and left to right, then the buttons.
    QWidget* order[] = {EditCustType, EditContractNo, cmbComp, EditDepart, EditEmp, EditTotal,
                        dtOcr,        EditDesp,       cmdReg,  cmdRegNew,  cmdClose};
    // Chains each neighbour pair: the eleven widgets take ten setTabOrder calls.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    MakeFixedDialog(this);
    SetCancelButton(this, cmdClose);
    InstallEnterAsTab(this);
    // The contract number box is filtered only for its double-click, which opens the category
    // picker; the amount box is filtered for keys typed over a kept amount.
    for (QWidget* box :
         std::initializer_list<QWidget*>{EditCustType, EditContractNo, EditDepart, EditEmp, EditTotal})
        box->installEventFilter(this);
    EditCustType->setFocus();

    connect(cmdReg, &QPushButton::clicked, this, &TfrmBillInput::cmdRegClick);
    connect(cmdRegNew, &QPushButton::clicked, this, &TfrmBillInput::cmdRegNewClick);
    // Text pasted into a box that shows a kept amount replaces it with the mask.
    connect(EditTotal, &QLineEdit::textEdited, this, [this] {
        if (m_amountKept)
            ResetAmountBox();
    });
    connect(cmdClose, &QPushButton::clicked, this, &TfrmBillInput::cmdCloseClick);
    connect(sbCustType, &QToolButton::clicked, this, &TfrmBillInput::sbCustTypeClick);
    connect(sbEmp, &QToolButton::clicked, this, &TfrmBillInput::sbEmpClick);
    // Runs last, once every box it touches exists.
    FormCreate();
}

TfrmBillInput::~TfrmBillInput() = default;

void TfrmBillInput::FormCreate() {
    // New records default to now; ReadyData replaces only the date part for a stored record.
    dtOcr->setDateTime(QDateTime::currentDateTime());
    m_notSaved = true;
    FillCounterparties();
}

void TfrmBillInput::FillCounterparties() {
    // A failing query leaves the list as far as it was filled.
    QStringList counterparties;
    if (DM)
        DM->GetDataBySQLToItems(CounterpartyListStatement(), counterparties, true);
    // An empty editable combo selects its first added item, so the index and edit text are cleared
    // to leave no counterparty chosen.
    cmbComp->clear();
    cmbComp->addItems(CounterpartyEntries(counterparties));
    cmbComp->setCurrentIndex(-1);
    cmbComp->clearEditText();
}

void TfrmBillInput::ResetAmountBox() {
    // Clears the flag first, so SaveData reads the amount from the mask again; the cursor at 0
    // lets typing fill from the first position.
    m_amountKept = false;
    EditTotal->setInputMask(AmountInputMask);
    EditTotal->setText(AmountInitialText);
    EditTotal->setCursorPosition(0);
}

void TfrmBillInput::ShowStoredAmount(double amount) {
    // An amount the mask can show goes into it. Any other amount is shown as plain text with no
    // mask, and its exact value is kept, so SaveData saves it as it was read rather than parsing
    // the text.
    if (AmountFitsMask(amount)) {
        EditTotal->setText(AmountMaskText(amount));
        return;
    }
    m_amountKept = true;
    m_keptAmount = amount;
    EditTotal->setInputMask(QString());
    EditTotal->setText(AmountPlainText(amount));
}

void TfrmBillInput::OpenPickerByKey(QObject* box) {
    // Any other watched box is the department or employee box, and the employee picker sets both.
    if (box == EditCustType)
        sbCustTypeClick();
    else
        sbEmpClick();
    // Back from the picker, the typing goes on in this box.
    activateWindow();
}

bool TfrmBillInput::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // F4, Alt+Down or Space on a chosen-name box opens its picker.
        if (watched == EditCustType || watched == EditDepart || watched == EditEmp) {
            // The keypad flag is dropped, so Alt with the keypad's Down arrow also opens the
            // picker.
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            const bool opens = (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
                               (key->key() == Qt::Key_Down && modifiers == Qt::AltModifier) ||
                               (key->key() == Qt::Key_Space && modifiers == Qt::NoModifier);
            if (opens) {
                OpenPickerByKey(watched);
                // The key is consumed, so neither the box nor the dialog acts on it.
                return true;
            }
        }
        // Typing into a kept amount starts a new amount in the mask.
        if (watched == EditTotal && m_amountKept) {
            // Backspace, Delete or a printable character count as editing; arrows and Tab leave
            // the kept amount. The key is not consumed, so after the reset it lands in the fresh
            // mask as the first character of the new amount.
            const bool edits = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                               (!key->text().isEmpty() && key->text().at(0).isPrint());
            if (edits)
                ResetAmountBox();
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        // A double-click on the contract number also opens the category picker.
        if (watched == EditCustType || watched == EditContractNo) {
            EditCustTypeDblClick();
            return true;
        }
        if (watched == EditDepart) {
            EditDepartDblClick();
            return true;
        }
        if (watched == EditEmp) {
            EditEmpDblClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Returns false only when the database reports an error, after showing a message.
bool TfrmBillInput::ReadyData(int id) {
    try {
        dsQuery->close();
        dsQuery->setCommandText(BillRowStatement(id));
        dsQuery->open();
        // No row for the id means a new record, appended to the same dataset that SaveData posts
        // through.
        if (dsQuery->isEmpty()) {
            StartNewRecord();
        } else {
            setWindowTitle(QStringLiteral("修改费用发生记录"));
            // The codes are what SaveData checks and saves; the names are only shown.
            m_custCode = dsQuery->asString(QStringLiteral("CustCode"));
            m_departCode = dsQuery->asString(QStringLiteral("DepartCode"));
            m_empCode = dsQuery->asString(QStringLiteral("EmpID"));
            EditCustType->setText(dsQuery->asString(QStringLiteral("CustName")));
            EditDepart->setText(dsQuery->asString(QStringLiteral("DepartName")));
            EditEmp->setText(dsQuery->asString(QStringLiteral("EmpName")));
            ShowStoredAmount(dsQuery->asFloat(QStringLiteral("Total")));
            EditDesp->setPlainText(dsQuery->asString(QStringLiteral("Desp")));
            EditContractNo->setText(dsQuery->asString(QStringLiteral("ContractNo")));
            cmbComp->setEditText(dsQuery->asString(QStringLiteral("Provider")));
            // The date only: the picker keeps its time of day.
            const QDate stored = dsQuery->asDateTime(QStringLiteral("OcrDate")).date();
            // An unreadable stored date keeps the picker's current date.
            if (stored.isValid())
                dtOcr->setDate(stored);
        }
    } catch (const EDatabaseError&) {
        ShowMessage(QStringLiteral("读取本地数据发生错误！"));
        return false;
    }
    return true;
}

void TfrmBillInput::StartNewRecord() {
    // The appended row is the one PostBillEntry fills on save.
    setWindowTitle(QStringLiteral("新增费用发生纪录"));
    dsQuery->append();
}

// The codes are checked before any box is touched, so a refused save leaves the dialog as it was.
bool TfrmBillInput::SaveData() {
    BillEntry entry;
    entry.custCode = m_custCode;
    entry.departCode = m_departCode;
    entry.empId = m_empCode;
    const QString problem = BillEntryProblem(entry);
    if (!problem.isEmpty()) {
        ShowMessage(problem);
        return false;
    }
    // Written back into the boxes before they are read, so the boxes show what is saved.
    EditContractNo->setText(SpaceIfEmpty(EditContractNo->text()));
    cmbComp->setEditText(SpaceIfEmpty(cmbComp->currentText()));
    entry.ocrDate = dtOcr->dateTime();
    // With a mask, displayText keeps the mask's layout, which AmountFromMaskText parses.
    entry.total = m_amountKept ? m_keptAmount : AmountFromMaskText(EditTotal->displayText());
    entry.desp = EditDesp->toPlainText();
    entry.departName = EditDepart->text();
    entry.empName = EditEmp->text();
    entry.custName = EditCustType->text();
    entry.contractNo = EditContractNo->text();
    entry.provider = cmbComp->currentText();
    try {
        // On failure the message is built from the error, and the dialog stays open with its
        // entries.
        PostBillEntry(*dsQuery, entry);
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("保存数据发生错误！")));
        return false;
    }
    return true;
}

void TfrmBillInput::cmdRegClick() {
    if (SaveData()) {
        // The dialog closes only after a successful save.
        m_notSaved = false;
        accept();
    }
}

void TfrmBillInput::cmdRegNewClick() {
    if (!SaveData())
        return;
    m_notSaved = false;
    // The next record: same category, department, employee and date; a new
    // amount, contract number, counterparty and remark.
    try {
        dsQuery->close();
        // The dataset is reopened on id -1 and a new row appended. If that fails, the previous
        // record is already posted, so the dialog closes with accept after the message.
        dsQuery->setCommandText(BillRowStatement(-1));
        dsQuery->open();
        StartNewRecord();
    } catch (const EDatabaseError&) {
        ShowMessage(QStringLiteral("读取本地数据发生错误！"));
        accept();
        return;
    }
    // Only the per-record boxes are cleared; category, department, employee and date carry over,
    // and focus goes to the amount.
    ResetAmountBox();
    EditContractNo->clear();
    FillCounterparties();
    EditDesp->clear();
    EditTotal->setFocus();
    EditTotal->setCursorPosition(0);
}

void TfrmBillInput::cmdCloseClick() {
    // Closes without saving; SaveData is not called.
    reject();
}

void TfrmBillInput::sbCustTypeClick() {
    // A cancelled picker leaves both the code and the shown name unchanged.
    const ClassChoice choice = SelectCategory();
    if (!choice.chosen)
        return;
    m_custCode = choice.code;
    EditCustType->setText(choice.name);
}

void TfrmBillInput::EditCustTypeDblClick() {
    sbCustTypeClick();
}

void TfrmBillInput::sbEmpClick() {
    // Department and employee come from one choice, so their codes and names always change
    // together.
    const EmployeeChoice choice = SelectEmployee();
    if (!choice.chosen)
        return;
    m_departCode = choice.departmentCode;
    m_empCode = choice.employeeCode;
    EditDepart->setText(choice.departmentName);
    EditEmp->setText(choice.employeeName);
}

void TfrmBillInput::EditDepartDblClick() {
    sbEmpClick();
}

void TfrmBillInput::EditEmpDblClick() {
    sbEmpClick();
}

bool ShowBillInput(int id) {
    // RunModal gets the dialog and a call to ReadyData(id) for the id.
    const auto dialog = RunModal<TfrmBillInput>(std::make_unique<TfrmBillInput>(),
                                                [id](TfrmBillInput& d) { return d.ReadyData(id); });
    // No dialog back from RunModal counts as not saved.
    return dialog && dialog->Saved();
}
