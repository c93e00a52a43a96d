// renovo-sign keygen --secret FILE --public FILE
// renovo-sign sign --secret FILE DIR
//
// The publisher's side of signed updates (see updater/signature.h): keygen
// makes an Ed25519 key pair, the secret key readable by its owner only; sign
// writes the manifest and the signature of an update folder, refusing a
// catalog the updater would refuse or one that names a missing file. Messages
// go to standard error, one line each, in Chinese with English after.

#include "updater/signature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Printed after the message for a bad command line, and together with Help for --help.
const char Usage[] = "用法：renovo-sign keygen --secret 文件 --public 文件\n"
                     "      renovo-sign sign --secret 文件 文件夹\n"
                     "usage: renovo-sign keygen --secret FILE --public FILE\n"
                     "       renovo-sign sign --secret FILE DIR\n";

const char Help[] =
    "\n"
    "为在线升级签名：安装目录中有 Renovo.pub 的安装只安装用对应私钥签名的更新。\n"
    "Signs updates: an installation with Renovo.pub in its program directory installs only updates\n"
    "signed with the matching secret key.\n"
    "\n"
    "命令 (commands):\n"
    "  keygen   生成一对 Ed25519 密钥：--secret 为私钥（只有文件所有者可读），--public 为公钥，\n"
    "           即安装目录中的 Renovo.pub；已有的文件不予覆盖\n"
    "           （makes an Ed25519 key pair: --secret the secret key, readable by its owner only,\n"
    "           --public the public key, an installation's Renovo.pub; existing files are not overwritten）\n"
    "  sign     为更新文件夹（服务器上的 BrimsollUpdate/ 或离线更新包）签名：写入 UpdateCnt.sha256\n"
    "           （更新目录列出的每个文件的 SHA-256）和 UpdateCnt.sig（对 UpdateCnt.txt 与\n"
    "           UpdateCnt.sha256 的签名）；更新目录无效或列出的文件缺失时不予签名\n"
    "           （signs an update folder, the server's BrimsollUpdate/ or an update package: writes\n"
    "           UpdateCnt.sha256, the SHA-256 of every file the catalog names, and UpdateCnt.sig, the\n"
    "           signature over UpdateCnt.txt and UpdateCnt.sha256; refuses a catalog the updater would\n"
    "           refuse or one that names a missing file）\n"
    "\n"
    "签名之后不要再改动文件夹中的任何文件，上传时按二进制方式传输。\n"
    "(Change no file of the folder after signing, and upload in binary mode.)\n"
    "\n"
    "退出状态 (exit status):\n"
    "  0  成功（success）\n"
    "  1  不予签名，或无法读写密钥或文件（signing refused, or a key or file could not be read or written）\n"
    "  2  命令或选项有误（a bad command or option）\n";

// Exit statuses.
constexpr int Refused = 1;
constexpr int BadOption = 2;

// The message in Chinese, then in English.
int Fail(int code, const QString& chinese, const QString& english) {
    // Writes one line to standard error: the Chinese text, then the English inside full-width
    // parentheses. The usage text follows only for exit status 2, a bad command line.
    std::fprintf(stderr, "renovo-sign: %s\n", (chinese + u'（' + english + u'）').toUtf8().constData());
    if (code == BadOption)
        std::fputs(Usage, stderr);
    return code;
}

int Fail(const SigningFault& fault) {
    return Fail(Refused, fault.chinese, fault.english);
}

// Success reports go to standard output, while every failure goes to standard error.
void Print(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
}

// An empty text means not given. folder is accepted only for sign, and publicKey only for keygen.
struct Options {
    QString command;
    QString secret;
    QString publicKey;
    QString folder;
    bool help = false;
};

// Options may come in any order around the command: the first plain word is the command, the
// second the folder, and a third is refused. A repeated --secret or --public keeps the last value.
// --help skips the checks after the loop, but an unknown option or an excess argument is still
// refused inside it.
std::optional<SigningFault> Parse(const QStringList& args, Options& options) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& target) -> std::optional<SigningFault> {
            // The lambda advances the loop index past the value it takes. A missing value, an
            // empty one or one starting with "--" is refused, so "--secret --public k" reports a
            // missing file rather than taking "--public" as the secret key's name.
            if (i + 1 >= args.size() || args[i + 1].isEmpty() || args[i + 1].startsWith(QStringLiteral("--")))
                return SigningFault{QStringLiteral("%1 后面缺少文件名").arg(a),
                                    QStringLiteral("%1 needs a file").arg(a)};
            target = args[++i];
            return std::nullopt;
        };
        std::optional<SigningFault> fault;
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h"))
            options.help = true;
        else if (a == QStringLiteral("--secret"))
            fault = value(options.secret);
        else if (a == QStringLiteral("--public"))
            fault = value(options.publicKey);
        else if (a.startsWith(u'-'))
            return SigningFault{QStringLiteral("未知的选项 %1").arg(a),
                                QStringLiteral("unknown option %1").arg(a)};
        else if (options.command.isEmpty())
            options.command = a;
        else if (options.folder.isEmpty())
            options.folder = a;
        else
            return SigningFault{QStringLiteral("多余的参数 %1").arg(a),
                                QStringLiteral("unexpected argument %1").arg(a)};
        if (fault)
            return fault;
    }
    if (options.help)
        return std::nullopt;
    const QString& c = options.command;
    if (c.isEmpty())
        return SigningFault{QStringLiteral("缺少命令 keygen 或 sign"),
                            QStringLiteral("a command is needed: keygen or sign")};
    if (c != QStringLiteral("keygen") && c != QStringLiteral("sign"))
        return SigningFault{QStringLiteral("未知的命令 %1").arg(c),
                            QStringLiteral("unknown command %1").arg(c)};
    if (options.secret.isEmpty())
        return SigningFault{QStringLiteral("%1 必须给出 --secret").arg(c),
                            QStringLiteral("%1 needs --secret").arg(c)};
    if (c == QStringLiteral("keygen") && options.publicKey.isEmpty())
        return SigningFault{QStringLiteral("keygen 必须给出 --public"),
                            QStringLiteral("keygen needs --public")};
    if (c == QStringLiteral("keygen") && !options.folder.isEmpty())
        return SigningFault{QStringLiteral("多余的参数 %1").arg(options.folder),
                            QStringLiteral("unexpected argument %1").arg(options.folder)};
    if (c == QStringLiteral("sign") && !options.publicKey.isEmpty())
        return SigningFault{QStringLiteral("--public 只用于 keygen"),
                            QStringLiteral("--public is for keygen only")};
    if (c == QStringLiteral("sign") && options.folder.isEmpty())
        return SigningFault{QStringLiteral("sign 必须给出更新文件夹"),
                            QStringLiteral("sign needs an update folder")};
    // The paths are compared without resolving links. Two names for one file through a linked
    // folder pass here, but creating the second file then fails because the first exists, and
    // KeyGen removes the first.
    if (c == QStringLiteral("keygen") &&
        QFileInfo(options.secret).absoluteFilePath() == QFileInfo(options.publicKey).absoluteFilePath())
        return SigningFault{QStringLiteral("私钥和公钥不能是同一个文件"),
                            QStringLiteral("the secret and the public key cannot be one file")};
    return std::nullopt;
}

// Creates fileName, which must not exist yet, with mode and writes text.
bool CreateKeyFile(const QString& fileName, const QByteArray& text, mode_t mode, QString& error) {
    // With O_CREAT, O_EXCL makes open fail when the name exists, even when it appeared after
    // KeyGen's check and even when it is a link. O_CLOEXEC keeps the descriptor out of started
    // programs.
    const int fd =
        ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    QFile file;
    // The umask reduces the mode given to open, so fchmod sets it exactly. Once QFile owns the
    // descriptor it closes it; otherwise it is closed by hand. fsync puts the key on disk before
    // success is reported, and a failed write removes the partial file.
    const bool written = ::fchmod(fd, mode) == 0 &&
                         file.open(fd, QIODevice::WriteOnly, QFile::AutoCloseHandle) &&
                         file.write(text) == text.size() && file.flush() && ::fsync(fd) == 0;
    if (!written) {
        error = file.errorString();
        if (!file.isOpen())
            ::close(fd);
        else
            file.close();
        QFile::remove(fileName);
    }
    return written;
}

int KeyGen(const Options& options) {
    // Both names are checked before a key is made, so an existing file, or a link even when
    // dangling, leaves everything unchanged.
    for (const QString& name : {options.secret, options.publicKey}) {
        if (QFileInfo::exists(name) || QFileInfo(name).isSymLink())
            return Fail(Refused, QStringLiteral("%1 已存在，没有改动").arg(name),
                        QStringLiteral("%1 exists; nothing was changed").arg(name));
    }
    const std::optional<KeyPair> pair = MakeKeyPair();
    if (!pair)
        return Fail(Refused, QStringLiteral("无法初始化加密库"),
                    QStringLiteral("cannot set up the crypto library"));
    QString error;
    if (!CreateKeyFile(options.secret, Base64LineText(pair->secretKey), 0600, error))
        return Fail(Refused, QStringLiteral("无法写入私钥 %1：%2").arg(options.secret, error),
                    QStringLiteral("cannot write the secret key"));
    // If the public key cannot be written, the secret key that was just written is removed, so no
    // half of a pair remains.
    if (!CreateKeyFile(options.publicKey, Base64LineText(pair->publicKey), 0644, error)) {
        QFile::remove(options.secret);
        return Fail(Refused, QStringLiteral("无法写入公钥 %1：%2").arg(options.publicKey, error),
                    QStringLiteral("cannot write the public key"));
    }
    Print(QStringLiteral("已生成私钥 %1 和公钥 %2；把公钥作为 %3 放入安装目录"
                         "（made the key pair; put the public key into the program directory as %3）")
              .arg(options.secret, options.publicKey, TrustedKeyFileName));
    return 0;
}

int Sign(const Options& options) {
    QByteArray text;
    if (!ReadFileBytes(options.secret, text))
        return Fail(Refused, QStringLiteral("无法读取私钥 %1").arg(options.secret),
                    QStringLiteral("cannot read the secret key"));
    // The key file must be one line of Base64 of exactly 64 bytes; SignUpdateFolder checks the
    // size again.
    const std::optional<QByteArray> secretKey = ParseBase64Line(text, SecretKeyLength);
    if (!secretKey)
        return Fail(Refused, QStringLiteral("%1 不是私钥文件").arg(options.secret),
                    QStringLiteral("%1 is not a secret key file").arg(options.secret));
    if (!QFileInfo(options.folder).isDir())
        return Fail(Refused, QStringLiteral("文件夹 %1 不存在").arg(options.folder),
                    QStringLiteral("no folder %1").arg(options.folder));
    int count = 0;
    // SignUpdateFolder forms each file name by appending it to this folder text, so the text must
    // end in "/".
    if (const std::optional<SigningFault> fault =
            SignUpdateFolder(QDir(options.folder).absolutePath() + u'/', *secretKey, &count))
        return Fail(*fault);
    Print(QStringLiteral("已为 %1 中的 %2 个文件签名（signed %2 files）").arg(options.folder).arg(count));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("renovo-sign"));
    Options options;
    // mid(1) drops the program name. A fault exits with status 2 and the usage. --help prints
    // usage and help to standard output and exits 0, even when a command was given. After Parse
    // succeeds without --help, the command is keygen or sign.
    if (const std::optional<SigningFault> fault = Parse(QCoreApplication::arguments().mid(1), options))
        return Fail(BadOption, fault->chinese, fault->english);
    if (options.help) {
        std::fputs(Usage, stdout);
        std::fputs(Help, stdout);
        return 0;
    }
    return options.command == QStringLiteral("keygen") ? KeyGen(options) : Sign(options);
}
