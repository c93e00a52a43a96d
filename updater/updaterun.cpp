#include "updater/updaterun.h"

#include "common/helpers.h"
#include "common/prompts.h"
#include "data/databasetext.h"
#include "data/dataset.h"
#include "updater/processes.h"
#include "updater/updatecatalog.h"
#include "updater/updatescript.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <exception>
#include <unistd.h>

namespace {

const QString CannotCreateFolder = QStringLiteral("创建本地文件夹失败，请以管理员身份登陆操作系统！");
const QString DownloadFolder = QStringLiteral("NetUpdate/");

// The folder part of a path, without its trailing "/".
QString FolderOf(const QString& path) {
    return path.left(path.lastIndexOf(u'/'));
}

} // namespace

bool PutFileInPlace(const QString& source, const QString& target, QString* reason) {
    const auto fail = [&](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法读取更新文件（%1）").arg(in.errorString()));
    const QFileInfo previous(target);
    if (!QFileInfo(previous.absolutePath()).isDir())
        return fail(QStringLiteral("目标文件夹不存在"));
    if (previous.isDir())
        return fail(QStringLiteral("已有同名的文件夹"));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("无法写入（%1）").arg(out.errorString()));
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() || out.write(block) != block.size()) {
            out.cancelWriting();
            return fail(QStringLiteral("复制失败（%1）")
                            .arg(in.error() != QFile::NoError ? in.errorString() : out.errorString()));
        }
    }
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        out.cancelWriting();
        return fail(QStringLiteral("无法写入磁盘（%1）").arg(out.errorString()));
    }
    const QString name = previous.fileName();
    QFile::Permissions permissions = out.permissions();
    if (previous.exists())
        permissions = previous.permissions();
    else if (name == MainProgramName() || name == QStringLiteral("Renovo") ||
             name == QStringLiteral("brimsoll-report")) {
        // Executable for whoever may read it.
        permissions |= QFile::ExeOwner | QFile::ExeUser;
        if (permissions.testFlag(QFile::ReadGroup))
            permissions |= QFile::ExeGroup;
        if (permissions.testFlag(QFile::ReadOther))
            permissions |= QFile::ExeOther;
    }
    if (!out.setPermissions(permissions)) {
        out.cancelWriting();
        return fail(QStringLiteral("无法设置权限（%1）").arg(out.errorString()));
    }
    if (!out.commit())
        return fail(QStringLiteral("无法替换原文件（%1）").arg(out.errorString()));
    return true;
}

UpdateRun::UpdateRun(UpdateView& view, const QString& programDir, const QString& baseAddress)
    : m_view(view)
    , m_programDir(programDir)
    , m_baseAddress(baseAddress) {}

RunOutcome UpdateRun::connectDatabase() {
    m_dm.close();
    const DatabaseChoice choice = ChooseDatabase(m_programDir);
    if (choice.refused() || !m_dm.Connect(choice.database)) {
        m_view.showConnectStatus(QStringLiteral("连接数据库失败."));
        if (choice.refused())
            ShowMessage(choice.refusal);
        else if (m_dm.schemaRefused())
            ShowMessage(m_dm.lastError());
        else if (m_dm.engine() == nullptr && IsServerDatabaseText(choice.database))
            ShowMessage(QStringLiteral("连接数据库失败：%1\n%2").arg(m_dm.displayName(), m_dm.lastError()));
        else
            ShowMessage(QStringLiteral("连接数据库失败，请首先确认软件是否正确安装！"));
        return RunOutcome::End;
    }
    m_view.showConnectStatus(QStringLiteral("数据库连接成功！"));
    try {
        TDataSet parameters(m_dm);
        parameters.setCommandText(QStringLiteral("Select ClientVer from TPara"));
        parameters.open();
        m_installedVersion = parameters.isEmpty() ? QByteArray() : ToGbk(parameters.asString(0));
    } catch (const EDatabaseError&) {
        ShowMessage(QStringLiteral("读取数据库参数表发生错误！"));
        return RunOutcome::End;
    }
    m_view.showDownloadPage();
    return RunOutcome::Continue;
}

bool UpdateRun::cancel() {
    if (m_changing)
        return false;
    m_cancelled = true;
    m_http.abort();
    return true;
}

RunOutcome UpdateRun::update() {
    // The key is read once, before anything is fetched: a new key that this
    // update brings is trusted from the next update on.
    m_trust = ReadTrustedKey(m_programDir);
    if (m_trust.present && m_trust.publicKey.isEmpty())
        return refuseUnverified(QStringLiteral("%1不是有效的公钥文件").arg(TrustedKeyFileName));
    m_view.showDownloadStatus(QStringLiteral("正在连接到Internet......"));
    QCoreApplication::processEvents();
    m_online = !HostToIP(UpdateHostName(m_baseAddress)).isEmpty();
    if (m_cancelled)
        return RunOutcome::End;

    RunOutcome outcome = m_online ? fetchCatalog() : choosePackage();
    if (outcome == RunOutcome::Continue)
        outcome = readCatalog();
    if (outcome != RunOutcome::Continue)
        return outcome;

    if (m_online) {
        m_view.showCaption(QStringLiteral("费用分摊软件自动升级  ") + FromGbk(m_installedVersion) +
                           QStringLiteral(" To ") + FromGbk(m_newVersion));
        m_view.showDownloadStatus(QStringLiteral("开始下载文件……"));
        // Server files come only in a local package.
        m_serverStage = false;
        if (!downloadPending())
            return RunOutcome::End;
    } else {
        // A local package runs the server stage when it carries server files.
        m_serverStage = IndexOfText(m_pending, QStringLiteral("[SERVER]"), true) >= 0;
    }
    if (!verifyFiles())
        return RunOutcome::End;

    // The main program is ended only once everything has been fetched, so a
    // failed or cancelled download leaves it running; from here on the run
    // changes the installation and can no longer be cancelled.
    m_changing = true;
    KillProcess(m_programDir + MainProgramName());

    runScripts();
    if (m_serverStage && updateServerFiles() == RunOutcome::Stop)
        return RunOutcome::Stop;
    m_dm.close();
    m_dm.reconnect();
    updateClientFiles();
    return finish();
}

// Online: the catalog is fetched into the download folder, unless the server
// is publishing an update right now.
RunOutcome UpdateRun::fetchCatalog() {
    m_packageFolder = m_programDir + DownloadFolder;
    m_view.showDownloadStatus(QStringLiteral("正在连机获取更新目录！"));
    const QString server = m_baseAddress + QStringLiteral("/BrimsollUpdate/");
    const bool busy = DownloadFile(m_http, server + QStringLiteral("NowUpLoad.txt"),
                                   m_packageFolder + QStringLiteral("NowUpLoad.txt"));
    if (m_cancelled)
        return RunOutcome::End;
    if (busy) {
        ShowMessage(QStringLiteral("服务器正在发布更新文件，请稍后再更新数据！"));
        return RunOutcome::End;
    }
    const bool fetched = DownloadFile(m_http, server + CatalogFileName, m_packageFolder + CatalogFileName);
    if (m_cancelled)
        return RunOutcome::End;
    if (!fetched) {
        ShowMessage(QStringLiteral("下载更新目录文件失败！确认您的电脑已经连接到Internet"));
        return RunOutcome::End;
    }
    // With a trusted key the signature and the manifest come with the
    // catalog; one that cannot be fetched leaves no earlier copy behind, so
    // the check refuses the update.
    if (m_trust.present) {
        for (const QString& name : {SignatureFileName, ManifestFileName}) {
            const bool signatureFetched = DownloadFile(m_http, server + name, m_packageFolder + name);
            if (m_cancelled)
                return RunOutcome::End;
            if (!signatureFetched)
                QFile::remove(m_packageFolder + name);
        }
    }
    return RunOutcome::Continue;
}

// Offline: the user picks a local update package; the chosen file only
// selects its folder.
RunOutcome UpdateRun::choosePackage() {
    ShowMessage(QStringLiteral("域名解析失败！确认您的电脑已经连接到Internet"));
    if (!AskYesNo(QStringLiteral(
            "不能联网的情况下，可以通过其他渠道获得更新包文件！可以直接选择更新包\n是否选择更新包？")))
        return RunOutcome::End;
    const QString chosen =
        AskOpenFileName(QStringLiteral("选择更新目录文件"), m_programDir,
                        QStringLiteral("UpdateCnt.txt|UpdateCnt.txt"), QStringLiteral("UpdateCnt.txt"));
    if (chosen.isEmpty())
        return RunOutcome::End;
    m_packageFolder = QFileInfo(chosen).absolutePath() + u'/';
    return RunOutcome::Continue;
}

// A catalog is acted on only when every line of it is a catalog line whose
// names stay inside the installation (and, online, the download folder), and,
// with a trusted key, only when that key signed it as it was read.
RunOutcome UpdateRun::readCatalog() {
    const QString catalog = m_packageFolder + CatalogFileName;
    QByteArray text;
    if (!ReadFileBytes(catalog, text)) {
        ShowErrorMessage(QStringLiteral("无法打开文件“%1”。").arg(QDir::toNativeSeparators(catalog)));
        return RunOutcome::Stop;
    }
    m_view.showDownloadStatus(QStringLiteral("获取更新目录成功！正在校验更新信息……"));
    if (m_trust.present) {
        if (const std::optional<QString> reason =
                VerifyCatalog(m_packageFolder, text, m_trust.publicKey, m_manifest))
            return refuseUnverified(*reason);
    }
    QList<QByteArray> lines = CatalogLines(text);
    if (const std::optional<CatalogFault> fault =
            CheckCatalog(lines, m_programDir, m_online ? m_packageFolder : QString())) {
        QString where = fault->reason;
        if (fault->line > 0) {
            QString text = fault->text;
            if (text.size() > 60)
                text = text.left(60) + u'…';
            where = QStringLiteral("第%1行%2：%3").arg(fault->line).arg(fault->reason, text);
        }
        ShowErrorMessage(QStringLiteral("更新目录文件无效，没有进行任何更新！\n") + where);
        return RunOutcome::End;
    }
    lines.removeIf(IsBlankLine);
    const CatalogEvaluation evaluation = EvaluateCatalog(lines, m_installedVersion);
    m_pending = evaluation.pending;
    m_newVersion = evaluation.newVersion;
    if (m_pending.isEmpty()) {
        ShowMessage(QStringLiteral("没有需要更新的内容，您的版本已经是最新！"));
        return RunOutcome::End;
    }
    return RunOutcome::Continue;
}

// Every file of a CLIENT or SQL entry is fetched before anything in the
// program directory or the database changes.
bool UpdateRun::downloadPending() {
    for (const QString& entryText : std::as_const(m_pending)) {
        const CatalogEntry entry = SplitEntry(entryText);
        m_view.showDownloadStatus(QStringLiteral("开始下载") + entry.remoteName + QStringLiteral("……"));
        const QString section = entry.section.toUpper();
        if (section != QStringLiteral("CLIENT") && section != QStringLiteral("SQL"))
            continue;
        const QString url =
            m_baseAddress + QStringLiteral("/BrimsollUpdate/") + section + u'/' + entry.remoteName;
        if (!DownloadFile(m_http, url, m_packageFolder + section + u'/' + entry.localName)) {
            if (!m_cancelled)
                ShowMessage(QStringLiteral("下载文件") + entry.remoteName + QStringLiteral("失败！"));
            return false;
        }
    }
    return true;
}

// With a trusted key every file the run will use must be the one signed;
// without one the update goes ahead and the log says it was not verified.
bool UpdateRun::verifyFiles() {
    const QString update =
        QStringLiteral("升级 %1 To %2").arg(FromGbk(m_installedVersion), FromGbk(m_newVersion));
    if (!m_trust.present) {
        appendToLog(update + QStringLiteral(" 未经签名验证（程序目录中没有%1）").arg(TrustedKeyFileName));
        return true;
    }
    // Online only the files of these sections are fetched.
    QStringList sections{QStringLiteral("CLIENT"), QStringLiteral("SQL")};
    if (!m_online)
        sections.append(QStringLiteral("SERVER"));
    if (const std::optional<QString> reason =
            VerifyPackageFiles(m_packageFolder, m_pending, sections, m_manifest)) {
        refuseUnverified(*reason);
        return false;
    }
    appendToLog(update + QStringLiteral(" 已通过签名验证"));
    return true;
}

// Nothing has been changed yet: the update is refused whole.
RunOutcome UpdateRun::refuseUnverified(const QString& reason) {
    appendToLog(QStringLiteral("升级 %1 未能通过签名验证，没有进行任何更新：%2")
                    .arg(FromGbk(m_installedVersion), reason));
    ShowErrorMessage(QStringLiteral("更新未能通过签名验证，没有进行任何更新！\n") + reason);
    return RunOutcome::End;
}

void UpdateRun::runScripts() {
    m_view.showDownloadStatus(QStringLiteral("文件下载完成，正在更新数据库结构……"));
    for (qsizetype i = m_pending.size() - 1; i >= 0; --i) {
        const std::optional<QString> name = TaggedName(m_pending[i], QStringLiteral("[SQL]"));
        if (!name)
            continue;
        m_view.showDownloadStatus(QStringLiteral("正在更新脚本：") + *name);
        QStringList failures;
        RunSqlScriptFile(m_dm, m_packageFolder + QStringLiteral("SQL/") + *name, &failures);
        for (const QString& failure : std::as_const(failures))
            m_failures.append(QStringLiteral("脚本%1：%2").arg(*name, failure));
        m_view.showDownloadStatus(QStringLiteral("更新脚本：") + *name + QStringLiteral("完成"));
    }
}

RunOutcome UpdateRun::updateServerFiles() {
    m_view.showDownloadStatus(QStringLiteral("开始更新服务端文件！……"));
    m_view.showDownloadStatus(QStringLiteral("正在停止服务！……"));
    ControlServerService(QStringLiteral("stop"));
    Delay(5000);
    for (qsizetype i = m_pending.size() - 1; i >= 0; --i) {
        const std::optional<QString> name = TaggedName(m_pending[i], QStringLiteral("[SERVER]"));
        if (!name)
            continue;
        m_view.showDownloadStatus(QStringLiteral("正在更新文件：") + *name);
        KillProcess(m_programDir + *name);
        Delay(1000);
        const QString target = m_programDir + *name;
        const QString folder = FolderOf(target);
        if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
            ShowMessage(CannotCreateFolder);
            return RunOutcome::Stop;
        }
        putInPlace(m_packageFolder + QStringLiteral("SERVER/") + *name, *name);
        m_view.showDownloadStatus(QStringLiteral("更新文件：") + *name + QStringLiteral("完成"));
    }
    m_view.showDownloadStatus(QStringLiteral("正在重新启动服务！……"));
    ControlServerService(QStringLiteral("start"));
    Delay(5000);
    return RunOutcome::Continue;
}

// A file that cannot be put in place (missing in the package, its folder
// missing) is skipped and listed at the end; no folder is created.
void UpdateRun::updateClientFiles() {
    for (qsizetype i = m_pending.size() - 1; i >= 0; --i) {
        const std::optional<QString> name = TaggedName(m_pending[i], QStringLiteral("[CLIENT]"));
        if (!name)
            continue;
        m_view.showDownloadStatus(QStringLiteral("正在更新客户端更新文件：") + *name);
        putInPlace(m_packageFolder + QStringLiteral("CLIENT/") + *name, *name);
    }
}

void UpdateRun::putInPlace(const QString& source, const QString& name) {
    QString reason;
    if (!PutFileInPlace(source, m_programDir + name, &reason))
        m_failures.append(QStringLiteral("文件%1：%2").arg(name, reason));
}

// Appends text, dated, to Renovo.log in the program directory for the
// administrator; false when it cannot be written.
bool UpdateRun::appendToLog(const QString& text) {
    QFile log(m_programDir + QStringLiteral("Renovo.log"));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    QTextStream out(&log);
    out << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << u' ' << text
        << u'\n';
    out.flush();
    return out.status() == QTextStream::Ok && log.flush();
}

// The failures are listed to the user and appended to Renovo.log.
void UpdateRun::reportFailures() {
    const QString list = m_failures.join(u'\n');
    const bool logged = appendToLog(QStringLiteral("升级 %1 To %2，%3项失败：\n")
                                        .arg(FromGbk(m_installedVersion), FromGbk(m_newVersion))
                                        .arg(m_failures.size()) +
                                    list);
    ShowErrorDetails(
        QStringLiteral("升级已完成，但有%1项失败（%2）。")
            .arg(m_failures.size())
            .arg(logged ? QStringLiteral("已记入Renovo.log") : QStringLiteral("未能记入Renovo.log")),
        list);
}

// The new version is recorded after every stage, failures or not: the
// scripts cannot run twice. When it cannot be recorded the user is told,
// since the next run will apply the same update again.
RunOutcome UpdateRun::finish() {
    bool recorded = false;
    try {
        TCommand command(m_dm);
        command.setCommandText(QStringLiteral("Update TPara Set ClientVer=?"),
                               {BoundText(FromGbk(m_newVersion))});
        recorded = command.execute() > 0;
    } catch (const EDatabaseError&) {
        // Told below.
    }
    if (!recorded)
        ShowMessage(
            QStringLiteral("升级文件已更新，但新版本号未能写入数据库，下次升级时将再次执行本次更新！"));
    if (!m_failures.isEmpty())
        reportFailures();
    else if (recorded)
        ShowMessage(QStringLiteral("升级已完成！"));
    ShellRun(m_programDir + MainProgramName(), QString());
    return RunOutcome::End;
}
