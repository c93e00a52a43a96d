#pragma once
// One run of the updater, from the database step to the end: the reachability
// check, the catalog (from the update server or a local update package), the
// downloads, the script, server and client stages and the version record.
// The window shows what the run reports through UpdateView.

#include "data/datamodule.h"
#include "updater/download.h"
#include "updater/signature.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the window shows of a run.
class UpdateView {
public:
    virtual ~UpdateView() = default;
    // The status line of the page "连接数据库".
    virtual void showConnectStatus(const QString& text) = 0;
    // Turns to the page "下载更新文件".
    virtual void showDownloadPage() = 0;
    // The status line of the page "下载更新文件".
    virtual void showDownloadStatus(const QString& text) = 0;
    // The window caption.
    virtual void showCaption(const QString& text) = 0;
};

// How a step left the run.
enum class RunOutcome {
    Continue, // the next step follows
    End,      // the program ends (exit code 0)
    Stop,     // the run stops; the window stays open without further action
};

class UpdateRun {
public:
    // programDir ends in "/"; baseAddress is the update server's scheme and host.
    UpdateRun(UpdateView& view, const QString& programDir, const QString& baseAddress);
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    HttpClient& http() { return m_http; }

    // Cancels the run while nothing has been changed yet: the transfer under
    // way is aborted and the step ends the program without a message. False,
    // and nothing done, once the first change has been made (the main program
    // ended, a script run, a file replaced).
    bool cancel();
    bool cancelled() const { return m_cancelled; }

    // The database step: opens the database and reads the installed version.
    RunOutcome connectDatabase();
    // All further steps, up to the end of the program or a stop.
    RunOutcome update();

    QByteArray installedVersion() const { return m_installedVersion; }
    QByteArray newVersion() const { return m_newVersion; }
    // The pending entry texts in reverse catalog order.
    QStringList pendingEntries() const { return m_pending; }
    QString packageFolder() const { return m_packageFolder; }

private:
    RunOutcome fetchCatalog();
    RunOutcome choosePackage();
    RunOutcome readCatalog();
    bool downloadPending();
    bool verifyFiles();
    RunOutcome refuseUnverified(const QString& reason);
    bool appendToLog(const QString& text);
    void runScripts();
    RunOutcome updateServerFiles();
    void updateClientFiles();
    void putInPlace(const QString& source, const QString& name);
    void reportFailures();
    RunOutcome finish();

    UpdateView& m_view;
    QString m_programDir;
    QString m_baseAddress;
    TDM m_dm;
    HttpClient m_http;
    QByteArray m_installedVersion;
    QByteArray m_newVersion;
    QStringList m_pending;
    QString m_packageFolder;
    bool m_online = false;
    bool m_serverStage = false;
    bool m_changing = false;
    bool m_cancelled = false;
    // The key read when the update starts; the manifest of a signed catalog.
    TrustedKey m_trust;
    Manifest m_manifest;
    // What went wrong in the stages that change the installation, one line each.
    QStringList m_failures;
};

// Puts source in place as target: written to a temporary file of its own
// beside the target, flushed to disk and renamed over it, so an interrupted
// copy never leaves a half-written file. A replaced file keeps its permission
// bits; a new file named as one of the installation's programs (the main
// program, Renovo, brimsoll-report) is executable.
// False, with the reason when asked, when the file cannot be put in place;
// the target is then as it was.
bool PutFileInPlace(const QString& source, const QString& target, QString* reason = nullptr);
