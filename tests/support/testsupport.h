#pragma once
// Shared fixtures of the tests: a fresh database made from db/schema.sql and a
// script of expected prompts with their answers.

#include "common/prompts.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <sys/resource.h>

class TDM;

// A temporary program directory holding DB/Data.MDB made from db/schema.sql,
// with the global data module connected to it. AppPath() points at the folder.
//
// When BRIMSOLL_TEST_SERVER names the file with a test server's connection
// text (CTest's server runs set it), the database is instead a new database on
// that server made from db/schema-postgresql.sql, dropped at the end, and
// BRIMSOLL_DB names it meanwhile, so the programs a test starts open it too.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // True when the tests run against the server.
    static bool onServer();

    bool isValid() const { return m_valid; }
    QString programDir() const; // ends in "/"
    QString databaseFile() const;
    // What names the test database for Connect and --db: the file, or the server's connection text.
    QString databaseText() const;
    TDM& dm();
    // Runs statements of the desktop dialect (several, separated by ";") on the
    // test database, as the engine translates them; fails the test on error.
    void exec(const QString& sql);
    // Makes the database refuse every Insert or Delete (operation) on table until allow().
    void refuse(const QString& operation, const QString& table);
    void allow(const QString& operation, const QString& table);
    // Copies the rows of every table but TPara from a database file.
    void copyFrom(const QString& file);

private:
    void native(const QString& script);

    QTemporaryDir m_dir;
    QString m_serverDatabase;
    bool m_valid = false;
};

// Every test program keeps its per-user settings in a temporary folder of its
// own (set before the application starts), never in the user's. This empties
// them, so a test starts as on a first run.
void ClearUserSettings();

// While it exists, no file this process writes may grow past a limit: a write
// beyond it fails as on a disk without room (the signal it raises is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
    bool m_set = false;
};

// A program run to its end: its exit status (-1 when it did not end normally,
// or not within two minutes) and what it wrote, as UTF-8.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};
ProgramRun RunProgram(const QString& program, const QStringList& args);

// Writes bytes to a new file of that name in dir; its path, empty when it
// could not be written.
QString WriteTestFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);

// Creates a database file from db/schema.sql (and more scripts, if given).
bool MakeSchemaDatabase(const QString& file, const QStringList& extraScripts = {}, QString* error = nullptr);

// Scripts prompts: each expected prompt names its kind and text (a text that is
// empty matches any text) and carries its answer. A prompt that was not expected
// fails the test, and so does an expected prompt left unused when the script ends.
class PromptScript {
public:
    PromptScript();
    ~PromptScript();
    PromptScript(const PromptScript&) = delete;
    PromptScript& operator=(const PromptScript&) = delete;

    PromptScript& expect(PromptKind kind, const QString& text, PromptAnswer answer = {});
    PromptScript& expectMessage(const QString& text) { return expect(PromptKind::Information, text); }
    PromptScript& expectQuestion(const QString& text, bool yes) {
        return expect(PromptKind::Question, text, PromptAnswer{yes, {}});
    }
    PromptScript& expectInput(const QString& text, const QString& typed, bool accepted = true) {
        return expect(PromptKind::Input, text, PromptAnswer{accepted, typed});
    }

    // Every prompt seen so far, in order.
    const QList<Prompt>& seen() const { return m_seen; }
    // True when all expected prompts were used; the destructor checks it too.
    bool done() const { return m_expected.isEmpty(); }
    void verifyDone();

private:
    struct Expected {
        PromptKind kind;
        QString text;
        PromptAnswer answer;
    };
    QList<Expected> m_expected;
    QList<Prompt> m_seen;
    PromptHandler m_previous;
};
