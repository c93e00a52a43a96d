/*
 * Implements both sides of signed updates with libsodium. The publisher's side hashes every file
 * the catalog names into a manifest and signs the manifest together with the catalog. The
 * installation's side checks that signature with its trusted key, then compares each package
 * file's hash with the manifest. Both sides build the message through SignedMessage and name files
 * through ManifestName, so a change to either invalidates every signature made before it. An
 * installation calls ReadTrustedKey, then VerifyCatalog to obtain the manifest, then
 * VerifyPackageFiles with it.
 */
#include "updater/signature.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <sodium.h>

namespace {

// sodium_init runs once, on the first call, and the function-local static keeps its outcome, so a
// failed set-up is not retried and every later call reports the same result.
bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Every signed message starts with this text, so a signature made for this format cannot pass for
// one over other data; changing it invalidates every existing signature.
const QByteArray SignatureContext = QByteArrayLiteral("Brimsoll update signature 1\n");
constexpr qsizetype Sha256HexLength = 2 * crypto_hash_sha256_BYTES;

// Writes the length as eight bytes, most significant first, then the bytes: a 5-byte catalog
// contributes 00 00 00 00 00 00 00 05 followed by its five bytes.
void AppendCounted(QByteArray& message, const QByteArray& bytes) {
    char count[8];
    qToBigEndian(quint64(bytes.size()), count);
    message.append(count, sizeof count);
    message.append(bytes);
}

// Only lower-case digits pass, as toHex in FileSha256 produces them, so ParseManifest refuses a
// line with an upper-case hash.
bool IsLowerHex(const QByteArray& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// QSaveFile writes to a temporary file and only commit replaces fileName, so a failed write leaves
// an earlier file as it was.
bool WriteWhole(const QString& fileName, const QByteArray& bytes, QString& error) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

std::optional<KeyPair> MakeKeyPair() {
    if (!SodiumReady())
        return std::nullopt;
    KeyPair pair;
    pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char*>(pair.secretKey.data()));
    return pair;
}

QByteArray Base64LineText(const QByteArray& bytes) {
    return bytes.toBase64() + '\n';
}

std::optional<QByteArray> ParseBase64Line(const QByteArray& text, qsizetype length) {
    // trimmed drops the surrounding white space, including a file's final line break, so a line
    // break left inside means more than one line. Decoding aborts on any character outside Base64,
    // and the size must match exactly: a 64-byte signature is 88 characters and a 32-byte key is
    // 44.
    const QByteArray line = text.trimmed();
    if (line.contains('\n') || line.contains('\r'))
        return std::nullopt;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(line, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != length)
        return std::nullopt;
    return decoded.decoded;
}

QByteArray SignedMessage(const QByteArray& catalog, const QByteArray& manifest) {
    QByteArray message = SignatureContext;
    AppendCounted(message, catalog);
    AppendCounted(message, manifest);
    return message;
}

QByteArray SignatureFileText(const QByteArray& catalog, const QByteArray& manifest,
                             const QByteArray& secretKey) {
    Q_ASSERT(secretKey.size() == crypto_sign_SECRETKEYBYTES);
    if (!SodiumReady())
        return QByteArray();
    const QByteArray message = SignedMessage(catalog, manifest);
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return Base64LineText(signature);
}

bool SignatureMatches(const QByteArray& catalog, const QByteArray& manifest, const QByteArray& signatureText,
                      const QByteArray& publicKey) {
    // The text is parsed and the key size checked before the library is used, so malformed text,
    // or the empty key that ReadTrustedKey gives for a bad key file, yields false.
    const std::optional<QByteArray> signature = ParseBase64Line(signatureText, crypto_sign_BYTES);
    if (!signature || publicKey.size() != crypto_sign_PUBLICKEYBYTES || !SodiumReady())
        return false;
    const QByteArray message = SignedMessage(catalog, manifest);
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       quint64(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

QString ManifestName(const CatalogEntry& entry) {
    // For section "client" and remote name "sub\a.dll" this gives "CLIENT/sub/a.dll".
    // SignUpdateFolder and VerifyPackageFiles both key the manifest by this name.
    QString remote = entry.remoteName;
    remote.replace(u'\\', u'/');
    return entry.section.toUpper() + u'/' + remote;
}

std::optional<QByteArray> FileSha256(const QString& fileName) {
    QFile file(fileName);
    if (!SodiumReady() || !QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    // The file is hashed in blocks of 1 MiB, so its size does not bound memory. An empty block
    // before the end means a read failed. An empty file yields the hash of no bytes.
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        if (block.isEmpty())
            return std::nullopt;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(block.constData()),
                                  quint64(block.size()));
    }
    if (file.error() != QFile::NoError)
        return std::nullopt;
    QByteArray digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char*>(digest.data()));
    return digest.toHex();
}

std::optional<Manifest> ParseManifest(const QByteArray& text) {
    // A non-empty text must end in a line break, so the last element of the split is the empty
    // text after it and can be dropped. An empty text yields an empty manifest.
    if (!text.isEmpty() && !text.endsWith('\n'))
        return std::nullopt;
    Manifest manifest;
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast(); // after the last line break
    for (const QByteArray& line : std::as_const(lines)) {
        // A line of 64 hex digits, two blanks and a non-empty name passes. A shorter line, an
        // empty line between others, a single blank or a repeated name rejects the whole manifest.
        const QByteArray hash = line.left(Sha256HexLength);
        const QByteArray separator = line.mid(Sha256HexLength, 2);
        const QString name = QString::fromUtf8(line.mid(Sha256HexLength + 2));
        if (hash.size() != Sha256HexLength || !IsLowerHex(hash) || separator != "  " || name.isEmpty() ||
            manifest.contains(name))
            return std::nullopt;
        manifest.insert(name, hash);
    }
    return manifest;
}

std::optional<SigningFault> SignUpdateFolder(const QString& folder, const QByteArray& secretKey, int* count) {
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return SigningFault{QStringLiteral("私钥的长度不对"),
                            QStringLiteral("the secret key has the wrong size")};
    QByteArray catalog;
    if (!ReadFileBytes(folder + CatalogFileName, catalog))
        return SigningFault{QStringLiteral("无法读取 %1").arg(folder + CatalogFileName),
                            QStringLiteral("cannot read %1").arg(folder + CatalogFileName)};
    const QList<QByteArray> lines = CatalogLines(catalog);
    // A catalog fault refuses the folder before any file is hashed or written.
    if (const std::optional<CatalogFault> fault = CheckCatalog(lines, QString(), QString())) {
        if (fault->line == 0)
            return SigningFault{QStringLiteral("更新目录无效：%1").arg(fault->reason),
                                QStringLiteral("the catalog is not valid: it is empty")};
        return SigningFault{
            QStringLiteral("更新目录无效，第%1行%2：%3").arg(fault->line).arg(fault->reason, fault->text),
            QStringLiteral("the catalog is not valid at line %1").arg(fault->line)};
    }
    QByteArray manifest;
    QSet<QString> listed;
    for (const QByteArray& line : lines) {
        if (IsBlankLine(line))
            continue;
        const QString name = ManifestName(SplitEntry(FromGbk(line.mid(CatalogVersionLength))));
        // An entry whose file is already listed is skipped. The manifest therefore holds each name
        // once, as ParseManifest requires, and count is the number of distinct files.
        if (listed.contains(name))
            continue;
        const std::optional<QByteArray> hash = FileSha256(folder + name);
        if (!hash)
            return SigningFault{
                QStringLiteral("更新目录中列出的文件 %1 不存在或无法读取").arg(name),
                QStringLiteral("%1, named in the catalog, is missing or cannot be read").arg(name)};
        listed.insert(name);
        manifest += *hash + "  " + name.toUtf8() + '\n';
    }
    QString error;
    // The manifest is committed before the signature over its exact bytes is written. If writing
    // the signature fails, the new manifest stays in place.
    if (!WriteWhole(folder + ManifestFileName, manifest, error) ||
        !WriteWhole(folder + SignatureFileName, SignatureFileText(catalog, manifest, secretKey), error))
        return SigningFault{QStringLiteral("无法写入签名：%1").arg(error),
                            QStringLiteral("cannot write the signature")};
    if (count)
        *count = int(listed.size());
    return std::nullopt;
}

TrustedKey ReadTrustedKey(const QString& programDir) {
    TrustedKey trusted;
    const QString fileName = programDir + TrustedKeyFileName;
    // exists follows links, so a dangling link counts only through isSymLink. present stays true
    // even when the key cannot be read.
    trusted.present = QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink();
    QByteArray text;
    if (trusted.present && ReadFileBytes(fileName, text))
        trusted.publicKey = ParseBase64Line(text, PublicKeyLength).value_or(QByteArray());
    return trusted;
}

std::optional<QString> VerifyCatalog(const QString& packageFolder, const QByteArray& catalog,
                                     const QByteArray& publicKey, Manifest& manifest) {
    QByteArray manifestText;
    QByteArray signature;
    // The signature is checked before the manifest is parsed, so only signed text reaches
    // ParseManifest. manifest is assigned only on success.
    if (!ReadFileBytes(packageFolder + SignatureFileName, signature))
        return QStringLiteral("缺少签名文件%1").arg(SignatureFileName);
    if (!ReadFileBytes(packageFolder + ManifestFileName, manifestText))
        return QStringLiteral("缺少文件清单%1").arg(ManifestFileName);
    if (!SignatureMatches(catalog, manifestText, signature, publicKey))
        return QStringLiteral("签名与更新目录和文件清单不符，或不是用信任的密钥签署的");
    std::optional<Manifest> read = ParseManifest(manifestText);
    if (!read)
        return QStringLiteral("文件清单%1的格式无效").arg(ManifestFileName);
    manifest = std::move(*read);
    return std::nullopt;
}

std::optional<QString> VerifyPackageFiles(const QString& packageFolder, const QStringList& pending,
                                          const QStringList& sections, const Manifest& manifest) {
    for (const QString& entryText : pending) {
        const CatalogEntry entry = SplitEntry(entryText);
        // sections is compared with the section in upper case, so it must be given in upper case.
        // Entries of other sections are not checked.
        const QString section = entry.section.toUpper();
        if (!sections.contains(section))
            continue;
        const QString name = ManifestName(entry);
        const auto listed = manifest.constFind(name);
        if (listed == manifest.constEnd())
            return QStringLiteral("文件清单中没有%1").arg(name);
        // The file is looked up under its local name, while the manifest is keyed by the remote
        // name. The first unlisted, missing or differing file ends the check.
        const QString file = section + u'/' + entry.localName;
        const std::optional<QByteArray> hash = FileSha256(packageFolder + file);
        if (!hash)
            return QStringLiteral("文件%1不存在或无法读取").arg(file);
        if (*hash != *listed)
            return QStringLiteral("文件%1与签名时的内容不符").arg(file);
    }
    return std::nullopt;
}
