-- The database of the expense allocation system: seven tables related by codes,
-- its schema version, the closed periods with the tables stored when they
-- were closed, and the batches of imported expenses.
-- Dates are ISO text "yyyy-MM-dd HH:mm:ss"; the file keeps a rollback journal so
-- that the file alone is the whole database.
PRAGMA journal_mode = DELETE;
PRAGMA encoding = 'UTF-8';

-- Departments: four digits of code per level, at most five levels.
CREATE TABLE TEmpClass (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    TypeCode    TEXT NOT NULL UNIQUE,
    TypeName    TEXT,
    ParTypeCode TEXT NOT NULL DEFAULT '',
    nLeveal     INTEGER NOT NULL DEFAULT 0
);

-- Expense categories: the same scheme, at most four levels.
CREATE TABLE TCustClass (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    TypeCode    TEXT NOT NULL UNIQUE,
    TypeName    TEXT,
    ParTypeCode TEXT NOT NULL DEFAULT '',
    nLeveal     INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE TEmployee (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    Code        TEXT,
    UserName    TEXT,
    Sex         INTEGER DEFAULT 0,
    TelePhone   TEXT,
    MobilePhone TEXT,
    EMail       TEXT,
    Address     TEXT,
    PostCode    TEXT,
    Desp        TEXT,
    TypeCode    TEXT,
    FuncCode    TEXT,
    ZZStu       INTEGER DEFAULT -1
);
CREATE INDEX TEmployee_TypeCode ON TEmployee (TypeCode);
CREATE INDEX TEmployee_Code ON TEmployee (Code);
CREATE INDEX TEmployee_FuncCode ON TEmployee (FuncCode);

-- Positions. Codes are unique regardless of case.
CREATE TABLE TFunc (
    ID       INTEGER PRIMARY KEY AUTOINCREMENT,
    FuncCode TEXT NOT NULL UNIQUE COLLATE NOCASE,
    FuncName TEXT
);

-- At most one allocation formula per position and expense category.
CREATE TABLE TFormula (
    ID           INTEGER PRIMARY KEY AUTOINCREMENT,
    FuncCode     TEXT NOT NULL,
    CustTypeCode TEXT NOT NULL,
    Formula      TEXT
);
CREATE UNIQUE INDEX TFormula_Pair ON TFormula (FuncCode, CustTypeCode);

-- A position that employees or formulas still name cannot be deleted.
CREATE TRIGGER TFunc_InUse BEFORE DELETE ON TFunc
WHEN EXISTS (SELECT 1 FROM TEmployee WHERE TEmployee.FuncCode = OLD.FuncCode)
  OR EXISTS (SELECT 1 FROM TFormula WHERE TFormula.FuncCode = OLD.FuncCode)
BEGIN
    SELECT RAISE(ABORT, 'the position is still in use');
END;

-- Expense records; names are copies taken at the time of entry.
CREATE TABLE TBillDetail (
    ID         INTEGER PRIMARY KEY AUTOINCREMENT,
    OcrDate    TEXT,
    CustCode   TEXT,
    CustName   TEXT,
    DepartCode TEXT,
    DepartName TEXT,
    EmpID      TEXT,
    EmpName    TEXT,
    Total      REAL DEFAULT 0,
    ContractNo TEXT,
    Provider   TEXT,
    Desp       TEXT
);
CREATE INDEX TBillDetail_OcrDate ON TBillDetail (OcrDate);
CREATE INDEX TBillDetail_CustCode ON TBillDetail (CustCode);
CREATE INDEX TBillDetail_DepartCode ON TBillDetail (DepartCode);
CREATE INDEX TBillDetail_EmpID ON TBillDetail (EmpID);

-- Program parameters: one row; ClientVer is the installed version (10 characters).
CREATE TABLE TPara (
    ClientVer TEXT
);
INSERT INTO TPara (ClientVer) VALUES ('2026.12.01');

-- The schema version of this database: one row. The programs bring a database
-- of an older version up to date when they open it.
CREATE TABLE TSchema (
    Version INTEGER NOT NULL
);
INSERT INTO TSchema (Version) VALUES (4);

-- Version 3: closed periods. What a step of the programs runs, from here to the
-- end, to bring a database of version 2 up to date.

-- Every closing of a period: the period (days "yyyy-MM-dd", both included),
-- who closed it and when. A run stays when its period is reopened.
CREATE TABLE TClosingRun (
    ID       INTEGER PRIMARY KEY AUTOINCREMENT,
    FirstDay TEXT NOT NULL,
    LastDay  TEXT NOT NULL,
    ClosedBy TEXT,
    ClosedAt TEXT
);

-- The tables of a run as they were at its closing, one row per kind (the base
-- table with and without the levels below, the allocation table, the
-- explanation of its cells, its reconciliation, its failures, its journal
-- lines), each as the text the closing rules write.
CREATE TABLE TClosingTable (
    ID      INTEGER PRIMARY KEY AUTOINCREMENT,
    RunID   INTEGER NOT NULL,
    Kind    TEXT NOT NULL,
    Content TEXT
);
CREATE UNIQUE INDEX TClosingTable_Kind ON TClosingTable (RunID, Kind);

-- What was done to closed periods: each closing and each reopening, by whom,
-- when, why (a reopening), and the run it closed or reopened.
CREATE TABLE TClosingHistory (
    ID      INTEGER PRIMARY KEY AUTOINCREMENT,
    RunID   INTEGER NOT NULL,
    Action  TEXT NOT NULL,
    ActedBy TEXT,
    ActedAt TEXT,
    Reason  TEXT
);

-- The periods closed now, with the run that closed each. No two overlap.
CREATE TABLE TClosedPeriod (
    ID       INTEGER PRIMARY KEY AUTOINCREMENT,
    FirstDay TEXT NOT NULL,
    LastDay  TEXT NOT NULL,
    RunID    INTEGER NOT NULL UNIQUE
);

-- An expense dated in a closed period cannot be inserted, changed, deleted or
-- moved into or out of it, by any program. RAISE takes only a fixed text; so
-- that the refusal names the period, json_extract is given the message as a
-- path, which it refuses quoting it whole. The RAISE after it refuses all the
-- same, should that ever not fail.
CREATE TRIGGER TBillDetail_ClosedInsert BEFORE INSERT ON TBillDetail
WHEN EXISTS (SELECT 1 FROM TClosedPeriod WHERE substr(NEW.OcrDate, 1, 10) BETWEEN FirstDay AND LastDay)
BEGIN
    SELECT json_extract('{}', '期间 ' || FirstDay || ' 至 ' || LastDay ||
                              ' 已结账，其中的费用不能增加、修改或删除（the period ' || FirstDay || ' to ' ||
                              LastDay || ' is closed）')
      FROM TClosedPeriod WHERE substr(NEW.OcrDate, 1, 10) BETWEEN FirstDay AND LastDay;
    SELECT RAISE(ABORT, 'the record is dated in a closed period');
END;
CREATE TRIGGER TBillDetail_ClosedUpdate BEFORE UPDATE ON TBillDetail
WHEN EXISTS (SELECT 1 FROM TClosedPeriod WHERE substr(OLD.OcrDate, 1, 10) BETWEEN FirstDay AND LastDay
                                             OR substr(NEW.OcrDate, 1, 10) BETWEEN FirstDay AND LastDay)
BEGIN
    SELECT json_extract('{}', '期间 ' || FirstDay || ' 至 ' || LastDay ||
                              ' 已结账，其中的费用不能增加、修改或删除（the period ' || FirstDay || ' to ' ||
                              LastDay || ' is closed）')
      FROM TClosedPeriod WHERE substr(OLD.OcrDate, 1, 10) BETWEEN FirstDay AND LastDay
                            OR substr(NEW.OcrDate, 1, 10) BETWEEN FirstDay AND LastDay;
    SELECT RAISE(ABORT, 'the record is dated in a closed period');
END;
CREATE TRIGGER TBillDetail_ClosedDelete BEFORE DELETE ON TBillDetail
WHEN EXISTS (SELECT 1 FROM TClosedPeriod WHERE substr(OLD.OcrDate, 1, 10) BETWEEN FirstDay AND LastDay)
BEGIN
    SELECT json_extract('{}', '期间 ' || FirstDay || ' 至 ' || LastDay ||
                              ' 已结账，其中的费用不能增加、修改或删除（the period ' || FirstDay || ' to ' ||
                              LastDay || ' is closed）')
      FROM TClosedPeriod WHERE substr(OLD.OcrDate, 1, 10) BETWEEN FirstDay AND LastDay;
    SELECT RAISE(ABORT, 'the record is dated in a closed period');
END;

-- Version 4: imported expenses. What a step of the programs runs, from here to
-- the end, to bring a database of version 3 up to date.

-- Every import of a file of expenses: the file, who imported it and when, how
-- many records it wrote and their sum; who took it back and when, once it is
-- taken back (its row stays).
CREATE TABLE TImportBatch (
    ID         INTEGER PRIMARY KEY AUTOINCREMENT,
    FileName   TEXT,
    ImportedBy TEXT,
    ImportedAt TEXT,
    Records    INTEGER DEFAULT 0,
    Total      REAL DEFAULT 0,
    UndoneBy   TEXT,
    UndoneAt   TEXT
);

-- The records each batch wrote, so that it is taken back as a whole.
CREATE TABLE TImportedBill (
    ID      INTEGER PRIMARY KEY AUTOINCREMENT,
    BatchID INTEGER NOT NULL,
    BillID  INTEGER NOT NULL
);
CREATE INDEX TImportedBill_BatchID ON TImportedBill (BatchID);
