#pragma once
// The updater's only window: the database page and the download page with
// their status lines and the progress bar. Two one-shot timers run the update
// (see UpdateRun); the first activation of the window starts them. Closing
// the window cancels the run until it makes its first change.

#include "updater/updaterun.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QTabWidget;
class QTimer;

class UpdateWindow final : public QWidget, private UpdateView {
    Q_OBJECT
public:
    enum class State { Waiting, Running, Stopped, Ended };
    Q_ENUM(State)

    UpdateWindow();
    ~UpdateWindow() override;

    State state() const { return m_state; }
    UpdateRun& run() { return m_run; }

public Q_SLOTS:
    void startOnFirstActivation();
    void runDatabaseStep();
    void runUpdateSteps();
    void startDownloadProgress(qint64 total);
    void showDownloadProgress(qint64 done);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showConnectStatus(const QString& text) override;
    void showDownloadPage() override;
    void showDownloadStatus(const QString& text) override;
    void showCaption(const QString& text) override;
    // Runs one step and acts on how it left the run (an unexpected error is
    // shown and stops it); true when the next step follows.
    bool runStep(RunOutcome (UpdateRun::*step)());

    QTabWidget* m_pages;
    QWidget* m_databasePage;
    QWidget* m_downloadPage;
    QLabel* m_connectStatusLabel;
    QLabel* m_downloadStatusLabel;
    QProgressBar* m_downloadProgressBar;
    QTimer* m_databaseStepTimer;
    QTimer* m_updateStepTimer;
    UpdateRun m_run;
    bool m_activated = false;
    bool m_inStep = false;
    State m_state = State::Waiting;
};
