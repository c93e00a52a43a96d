/*
 * Builds the updater's window and drives an UpdateRun from it. The window is the run's UpdateView,
 * so the run writes its status lines and caption straight into these labels, and the HTTP client's
 * signals move the progress bar. The first activation starts the database timer. The update timer
 * starts only when the database step returns Continue. runStep wraps each step, turns a cancelled
 * run into End and closes the window on End, while closeEvent refuses to close a running window
 * once cancel no longer accepts.
 */
#include "updater/updatewindow.h"

#include "common/appearance.h"
#include "common/helpers.h"
#include "common/prompts.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace {

QLabel* CentredLabel(const QString& objectName, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Single-shot, so each start() runs its step exactly once, half a second later.
QTimer* StepTimer(const QString& objectName, QObject* parent) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(objectName);
    timer->setSingleShot(true);
    timer->setInterval(500);
    return timer;
}

} // namespace

// CustomizeWindowHint drops the default buttons, leaving only the title and the close button.
// m_run already holds this window as its view, but the labels it writes to exist only after the
// body below, which is safe because no step runs before the first activation.
UpdateWindow::UpdateWindow()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_run(*this, AppPath(), UpdateBaseAddress()) {
    setObjectName(QStringLiteral("updateWindow"));
    setWindowTitle(QStringLiteral("Brimsoll软件自动升级"));
    setWindowIcon(AppIcon());

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));

    m_databasePage = new QWidget(m_pages);
    m_databasePage->setObjectName(QStringLiteral("databasePage"));
    m_connectStatusLabel = CentredLabel(QStringLiteral("connectStatusLabel"),
                                        QStringLiteral("正在连接数据库……"), m_databasePage);
    auto* connectLayout = new QVBoxLayout(m_databasePage);
    connectLayout->addWidget(m_connectStatusLabel);
    m_pages->addTab(m_databasePage, QStringLiteral("连接数据库"));

    m_downloadPage = new QWidget(m_pages);
    m_downloadPage->setObjectName(QStringLiteral("downloadPage"));
    m_downloadStatusLabel = CentredLabel(QStringLiteral("downloadStatusLabel"),
                                         QStringLiteral("正在下载更新目录文件……"), m_downloadPage);
    m_downloadProgressBar = new QProgressBar(m_downloadPage);
    m_downloadProgressBar->setObjectName(QStringLiteral("downloadProgressBar"));
    m_downloadProgressBar->setRange(0, 100);
    m_downloadProgressBar->setValue(0);
    m_downloadProgressBar->setTextVisible(false);
    auto* downloadLayout = new QVBoxLayout(m_downloadPage);
    downloadLayout->addStretch();
    downloadLayout->addWidget(m_downloadStatusLabel);
    downloadLayout->addSpacing(8);
    downloadLayout->addWidget(m_downloadProgressBar);
    downloadLayout->addStretch();
    m_pages->addTab(m_downloadPage, QStringLiteral("下载更新文件"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_pages);
    // The size is fixed first, so rect() is final when the window is centred on its screen's
    // available area.
    setFixedSize(480, 180);
    if (const QScreen* current = screen())
        move(current->availableGeometry().center() - rect().center());

    m_databaseStepTimer = StepTimer(QStringLiteral("databaseStepTimer"), this);
    m_updateStepTimer = StepTimer(QStringLiteral("updateStepTimer"), this);
    connect(m_databaseStepTimer, &QTimer::timeout, this, &UpdateWindow::runDatabaseStep);
    connect(m_updateStepTimer, &QTimer::timeout, this, &UpdateWindow::runUpdateSteps);
    connect(&m_run.http(), &HttpClient::workBegin, this, &UpdateWindow::startDownloadProgress);
    connect(&m_run.http(), &HttpClient::work, this, &UpdateWindow::showDownloadProgress);
}

UpdateWindow::~UpdateWindow() = default;

bool UpdateWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        startOnFirstActivation();
    return QWidget::event(event);
}

// Only the first activation starts the run; later ones (after a message box or
// the file dialog) leave the timers alone.
void UpdateWindow::startOnFirstActivation() {
    if (m_activated)
        return;
    m_activated = true;
    m_state = State::Running;
    m_databaseStepTimer->start();
}

void UpdateWindow::runDatabaseStep() {
    // The update timer starts only after a Continue. End, Stop or an exception leave it idle.
    if (runStep(&UpdateRun::connectDatabase))
        m_updateStepTimer->start();
}

void UpdateWindow::runUpdateSteps() {
    runStep(&UpdateRun::update);
}

bool UpdateWindow::runStep(RunOutcome (UpdateRun::*step)()) {
    // Stop is the default, so a step that throws a std::exception leaves the run stopped once its
    // message has been shown.
    RunOutcome outcome = RunOutcome::Stop;
    // m_inStep tells closeEvent that a close arrived while the step was still running. The
    // cancelled check below then ends the program as soon as the step returns.
    m_inStep = true;
    try {
        outcome = (m_run.*step)();
    } catch (const std::exception& error) {
        ShowErrorMessage(QString::fromLocal8Bit(error.what()));
    }
    m_inStep = false;
    // A cancel overrides whatever the step returned, Continue included, so no further step starts
    // after it.
    if (m_run.cancelled())
        outcome = RunOutcome::End;
    switch (outcome) {
    case RunOutcome::Continue:
        return true;
    case RunOutcome::End:
        // The state is set before close(), so closeEvent no longer sees Running, accepts at once
        // and does not call cancel again.
        m_state = State::Ended;
        close();
        return false;
    case RunOutcome::Stop:
        m_state = State::Stopped;
        return false;
    }
    return false;
}

// Closing the window cancels the run until its first change; after that it
// cannot be closed while the run is under way: a stage cut short would leave
// the installation half-updated.
void UpdateWindow::closeEvent(QCloseEvent* event) {
    if (m_state == State::Running) {
        if (!m_run.cancel()) {
            event->ignore();
            return;
        }
        // Stopping both timers keeps a step that is queued but not yet started from running after
        // the cancel.
        m_databaseStepTimer->stop();
        m_updateStepTimer->stop();
        // A step under way ends the program as it returns.
        if (!m_inStep)
            m_state = State::Ended;
    }
    event->accept();
}

// The bar counts hundreds of bytes. A body under 100 bytes or of unknown size
// still gets a range of 1, so the bar never turns into a busy indicator.
void UpdateWindow::startDownloadProgress(qint64 total) {
    // For 250000 bytes the range is 0 to 2500. For 50 bytes, or a total of 0 or less, it is 0 to
    // 1.
    m_downloadProgressBar->setRange(0, int(std::max<qint64>(total / 100, 1)));
    m_downloadProgressBar->setValue(0);
}

void UpdateWindow::showDownloadProgress(qint64 done) {
    // 1234 bytes received show as 12 on the range set above.
    m_downloadProgressBar->setValue(int(done / 100));
}

void UpdateWindow::showConnectStatus(const QString& text) {
    // repaint() paints the label at once instead of waiting for the event loop, so the text
    // appears even while the step that reports it is still busy.
    m_connectStatusLabel->setText(text);
    m_connectStatusLabel->repaint();
}

void UpdateWindow::showDownloadPage() {
    m_pages->setCurrentWidget(m_downloadPage);
}

void UpdateWindow::showDownloadStatus(const QString& text) {
    m_downloadStatusLabel->setText(text);
    m_downloadStatusLabel->repaint();
}

void UpdateWindow::showCaption(const QString& text) {
    setWindowTitle(text);
}
