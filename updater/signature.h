#pragma once
// Signed updates. The publisher signs an update folder with an Ed25519 key
// (libsodium); an installation that holds the public key as "Renovo.pub" in
// its program directory installs only what that key signed.
//
// Beside the catalog "UpdateCnt.txt", which stays as it is, a signed folder
// holds:
// - "UpdateCnt.sha256", the manifest: for every file the catalog names (the
//   file of each entry in the folder of its section, see ManifestName) one
//   line "<SHA-256, 64 lower-case hex digits><two blanks><name>\n", the name
//   in UTF-8, each name once, in catalog order (the format of sha256sum, so
//   it can be checked in the folder with "sha256sum -c");
// - "UpdateCnt.sig", one line: the Base64 of the Ed25519 signature (64
//   bytes) of the message SignedMessage forms from the catalog and the
//   manifest exactly as their files hold them.
//
// Key files are one line each, the Base64 of libsodium's key: 32 bytes for
// the public key, 64 for the secret key (its seed followed by the public key).

#include "updater/updatecatalog.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

inline const QString CatalogFileName = QStringLiteral("UpdateCnt.txt");
inline const QString ManifestFileName = QStringLiteral("UpdateCnt.sha256");
inline const QString SignatureFileName = QStringLiteral("UpdateCnt.sig");
// The key an installation trusts, in its program directory.
inline const QString TrustedKeyFileName = QStringLiteral("Renovo.pub");

// A failure in Chinese, with its English for the command line.
struct SigningFault {
    QString chinese;
    QString english;
};

// The manifest: the name of each file (see ManifestName) to its SHA-256 in
// lower-case hex.
using Manifest = QHash<QString, QByteArray>;

struct KeyPair {
    QByteArray publicKey;
    QByteArray secretKey;
};

// A new Ed25519 key pair; nothing when the library cannot be set up.
std::optional<KeyPair> MakeKeyPair();

// The text of a key or signature file, one line of Base64, and the bytes read
// back from one: nothing when the text is not one line of Base64 of exactly
// that many bytes.
QByteArray Base64LineText(const QByteArray& bytes);
std::optional<QByteArray> ParseBase64Line(const QByteArray& text, qsizetype length);
inline constexpr qsizetype PublicKeyLength = 32;
inline constexpr qsizetype SecretKeyLength = 64;

// The message that is signed: the context "Brimsoll update signature 1\n",
// then the catalog's byte count as eight bytes, high byte first, and its
// bytes, then the same for the manifest. The counts keep the boundary between
// the two files fixed, so no byte can move from one to the other.
QByteArray SignedMessage(const QByteArray& catalog, const QByteArray& manifest);

// The text of "UpdateCnt.sig" for a catalog and its manifest.
QByteArray SignatureFileText(const QByteArray& catalog, const QByteArray& manifest,
                             const QByteArray& secretKey);
// True when signatureText is a signature file whose signature the holder of
// publicKey made over exactly this catalog and manifest.
bool SignatureMatches(const QByteArray& catalog, const QByteArray& manifest, const QByteArray& signatureText,
                      const QByteArray& publicKey);

// The name under which an entry's file is listed: its section in upper case,
// "/" and its remote name with "\" as "/", that is, its path below the update
// folder on the server ("CLIENT/Brimsoll", "SQL/2027-01.sql").
QString ManifestName(const CatalogEntry& entry);

// The SHA-256 of a file's content in lower-case hex; nothing when it cannot
// be read.
std::optional<QByteArray> FileSha256(const QString& fileName);

// The manifest read from its text; nothing when a line is not of its format
// or a name comes twice.
std::optional<Manifest> ParseManifest(const QByteArray& text);

// Signs the update folder folder (ends in "/"): writes its manifest and its
// signature. Refuses, writing nothing, a catalog that cannot be read, one the
// updater would refuse for its format or names, one that names a file
// missing in the folder, and a secret key of the wrong size. count receives
// how many files the manifest lists.
std::optional<SigningFault> SignUpdateFolder(const QString& folder, const QByteArray& secretKey,
                                             int* count = nullptr);

// The key an installation trusts.
struct TrustedKey {
    bool present = false; // "Renovo.pub" is in the program directory
    QByteArray publicKey; // empty when that file is not a public key file
};
TrustedKey ReadTrustedKey(const QString& programDir);

// Checks a package folder's signature over catalog (the bytes of its catalog
// as read) with publicKey, and reads its manifest. The reason, in Chinese,
// when the signature or the manifest is missing or does not hold.
std::optional<QString> VerifyCatalog(const QString& packageFolder, const QByteArray& catalog,
                                     const QByteArray& publicKey, Manifest& manifest);

// Checks against the manifest the file of every pending entry whose section
// in upper case is one of sections, as it lies in the package folder (the
// folder of its section, under its local name). The reason, in Chinese, for
// the first entry that the manifest does not list, whose file is missing or
// whose content differs.
std::optional<QString> VerifyPackageFiles(const QString& packageFolder, const QStringList& pending,
                                          const QStringList& sections, const Manifest& manifest);
