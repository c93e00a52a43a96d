/*
 * Builds the expense category dialog from a ClassTree and a ClassTreeEditor on the Categories
 * table. In maintenance the four editing buttons forward to the editor. In pick mode they are
 * hidden and sbSelect is shown; its handler copies the selected node's TypeCode and TypeName into
 * private fields and accepts. OpenCustDef sets the mode before RunModal runs ReadyData, and
 * SelectCustType reads Choice() from the returned window.
 */
#include "masterdata/custdef.h"

#include "app/dialogs.h"
#include "app/openwindow.h"
#include "classes/classtree.h"
#include "classes/classtreeeditor.h"
#include "masterdata/flatbutton.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

// Tree is declared before m_editor, so the tree exists when the editor is built from it.
TfrmCustDef::TfrmCustDef()
    : Tree(new ClassTree)
    , m_editor(std::make_unique<ClassTreeEditor>(Tree, ClassTable::Categories)) {
    setObjectName(QStringLiteral("frmCustDef"));
    setWindowTitle(QStringLiteral("费用类别定义"));

    auto* group = new QGroupBox(QStringLiteral("费用分类"), this);
    cmdAddRoot = FlatButton(group, QStringLiteral("cmdAddRoot"), QStringLiteral("添加根"),
                            QStringLiteral("添加根分组"));
    cndAddSon = FlatButton(group, QStringLiteral("cndAddSon"), QStringLiteral("添加下级"),
                           QStringLiteral("添加下级分组"));
    cmdEdit =
        FlatButton(group, QStringLiteral("cmdEdit"), QStringLiteral("修改"), QStringLiteral("修改分组名称"));
    cmdDelete = FlatButton(group, QStringLiteral("cmdDelete"), QStringLiteral("删除(&D)"),
                           QStringLiteral("删除选定分组"));
    sbSelect = FlatButton(group, QStringLiteral("sbSelect"), QStringLiteral("选中(&S)"),
                          QStringLiteral("选中选定分组"));
    SpeedButton1 = FlatButton(group, QStringLiteral("SpeedButton1"), QStringLiteral("退出(&X)"), QString());
    // Shown again only by ReadyData in pick mode.
    sbSelect->hide();

    Tree->setParent(group);
    Tree->setMinimumSize(340, 420);
    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {cmdAddRoot, cndAddSon, cmdEdit, cmdDelete, sbSelect, SpeedButton1})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(Tree);
    inner->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    MakeFixedDialog(this);
    SetCancelButton(this, SpeedButton1);

    connect(cmdAddRoot, &QToolButton::clicked, this, &TfrmCustDef::cmdAddRootClick);
    connect(cndAddSon, &QToolButton::clicked, this, &TfrmCustDef::cndAddSonClick);
    connect(cmdEdit, &QToolButton::clicked, this, &TfrmCustDef::cmdEditClick);
    connect(cmdDelete, &QToolButton::clicked, this, &TfrmCustDef::cmdDeleteClick);
    connect(sbSelect, &QToolButton::clicked, this, &TfrmCustDef::sbSelectClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmCustDef::SpeedButton1Click);
    connect(Tree, &ClassTree::nodeDoubleClicked, this, &TfrmCustDef::TreeDblClick);
    Tree->setFocus();
    // In pick mode Enter on a category chooses it.
    connect(Tree, &ClassTree::nodeEntered, this, [this] {
        if (m_mode == Pick)
            sbSelectClick();
    });
}

TfrmCustDef::~TfrmCustDef() = default;

bool TfrmCustDef::ReadyData() {
    // Relies on SetMode having run first, since the constructor cannot know the mode.
    if (m_mode == Pick) {
        for (QToolButton* b : {cmdAddRoot, cndAddSon, cmdEdit, cmdDelete})
            b->hide();
        sbSelect->show();
    }
    // The load result goes back to RunModal unchanged; no node is selected here after loading.
    return Tree->LoadClassTable(ClassTable::Categories, ClassForest::Linking::Linked);
}

void TfrmCustDef::cmdAddRootClick() {
    m_editor->AddRoot();
}

void TfrmCustDef::cndAddSonClick() {
    m_editor->AddChild();
}

void TfrmCustDef::cmdEditClick() {
    m_editor->Rename();
}

void TfrmCustDef::cmdDeleteClick() {
    m_editor->Delete();
}

void TfrmCustDef::sbSelectClick() {
    QTreeWidgetItem* node = Tree->Selected();
    // With no selection nothing is chosen and the dialog stays open.
    if (!node)
        return;
    const GoodsClass record = ClassTree::Record(node);
    m_chosenCode = record.TypeCode;
    m_chosenName = record.TypeName;
    // Cleared only here, so Choice() reports a choice solely after this handler has accepted.
    m_notChosen = false;
    accept();
}

// In maintenance a double click calls cmdEditClick directly, the same handler the rename button's
// click runs.
void TfrmCustDef::TreeDblClick() {
    if (m_mode == Pick)
        sbSelectClick();
    else
        cmdEditClick();
}

// Rejecting leaves m_notChosen true, so Choice() reports nothing chosen.
void TfrmCustDef::SpeedButton1Click() {
    reject();
}

static std::unique_ptr<TfrmCustDef> OpenCustDef(TfrmCustDef::Mode mode) {
    auto window = std::make_unique<TfrmCustDef>();
    window->SetMode(mode);
    return RunModal<TfrmCustDef>(std::move(window), &TfrmCustDef::ReadyData);
}

void ShowCustDef() {
    OpenCustDef(TfrmCustDef::Maintenance);
}

ClassChoice SelectCustType() {
    const auto window = OpenCustDef(TfrmCustDef::Pick);
    // A null window from RunModal yields a default ClassChoice.
    return window ? window->Choice() : ClassChoice{};
}
