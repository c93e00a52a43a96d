-- The database of the expense allocation system: seven tables related by codes,
-- its schema version, the closed periods with the tables stored when they
-- were closed, the batches of imported expenses, and the audit trail.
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
INSERT INTO TSchema (Version) VALUES (5);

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

-- Version 5: the audit trail. What a step of the programs runs, from here to
-- the end, to bring a database of version 4 up to date.

-- Every insert, change and delete of the seven tables and of the closed
-- periods, written by the triggers below: when, who, the table, the record's
-- ID (none for TPara), the action ("insert", "update", "delete"; "rebuild" and
-- "restore" for those acts of the programs), and the record's values before
-- and after as a JSON object. Its rows are never changed or deleted.
CREATE TABLE TAudit (
    ID           INTEGER PRIMARY KEY,
    ActedAt      TEXT NOT NULL,
    ActedBy      TEXT,
    TableName    TEXT NOT NULL,
    RecordID     INTEGER,
    Action       TEXT NOT NULL,
    ValuesBefore TEXT,
    ValuesAfter  TEXT
);
CREATE INDEX TAudit_Record ON TAudit (TableName, RecordID);

CREATE TRIGGER TAudit_KeptUpdate BEFORE UPDATE ON TAudit
BEGIN
    SELECT RAISE(ABORT, '操作记录不能修改或删除（audit rows cannot be changed or deleted）');
END;
CREATE TRIGGER TAudit_KeptDelete BEFORE DELETE ON TAudit
BEGIN
    SELECT RAISE(ABORT, '操作记录不能修改或删除（audit rows cannot be changed or deleted）');
END;

-- Who is writing: a program names its user here while its transaction writes
-- and empties it again before it commits, so that the file never holds a
-- name; a write of another program is recorded without one. Copying is set
-- while whole tables are copied in, whose rows are recorded as they are.
CREATE TABLE TAuditUser (
    UserName TEXT,
    Copying  INTEGER NOT NULL DEFAULT 0
);
INSERT INTO TAuditUser (UserName) VALUES (NULL);

CREATE TRIGGER TEmpClass_AuditInsert AFTER INSERT ON TEmpClass
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TEmpClass',
            NEW.ID, 'insert',
            NULL,
            json_object('ID', NEW.ID, 'TypeCode', NEW.TypeCode, 'TypeName', NEW.TypeName,
            'ParTypeCode', NEW.ParTypeCode, 'nLeveal', NEW.nLeveal));
END;
CREATE TRIGGER TEmpClass_AuditUpdate AFTER UPDATE ON TEmpClass
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TEmpClass',
            NEW.ID, 'update',
            json_object('ID', OLD.ID, 'TypeCode', OLD.TypeCode, 'TypeName', OLD.TypeName,
            'ParTypeCode', OLD.ParTypeCode, 'nLeveal', OLD.nLeveal),
            json_object('ID', NEW.ID, 'TypeCode', NEW.TypeCode, 'TypeName', NEW.TypeName,
            'ParTypeCode', NEW.ParTypeCode, 'nLeveal', NEW.nLeveal));
END;
CREATE TRIGGER TEmpClass_AuditDelete AFTER DELETE ON TEmpClass
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TEmpClass',
            OLD.ID, 'delete',
            json_object('ID', OLD.ID, 'TypeCode', OLD.TypeCode, 'TypeName', OLD.TypeName,
            'ParTypeCode', OLD.ParTypeCode, 'nLeveal', OLD.nLeveal),
            NULL);
END;
CREATE TRIGGER TCustClass_AuditInsert AFTER INSERT ON TCustClass
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TCustClass',
            NEW.ID, 'insert',
            NULL,
            json_object('ID', NEW.ID, 'TypeCode', NEW.TypeCode, 'TypeName', NEW.TypeName,
            'ParTypeCode', NEW.ParTypeCode, 'nLeveal', NEW.nLeveal));
END;
CREATE TRIGGER TCustClass_AuditUpdate AFTER UPDATE ON TCustClass
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TCustClass',
            NEW.ID, 'update',
            json_object('ID', OLD.ID, 'TypeCode', OLD.TypeCode, 'TypeName', OLD.TypeName,
            'ParTypeCode', OLD.ParTypeCode, 'nLeveal', OLD.nLeveal),
            json_object('ID', NEW.ID, 'TypeCode', NEW.TypeCode, 'TypeName', NEW.TypeName,
            'ParTypeCode', NEW.ParTypeCode, 'nLeveal', NEW.nLeveal));
END;
CREATE TRIGGER TCustClass_AuditDelete AFTER DELETE ON TCustClass
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TCustClass',
            OLD.ID, 'delete',
            json_object('ID', OLD.ID, 'TypeCode', OLD.TypeCode, 'TypeName', OLD.TypeName,
            'ParTypeCode', OLD.ParTypeCode, 'nLeveal', OLD.nLeveal),
            NULL);
END;
CREATE TRIGGER TEmployee_AuditInsert AFTER INSERT ON TEmployee
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TEmployee',
            NEW.ID, 'insert',
            NULL,
            json_object('ID', NEW.ID, 'Code', NEW.Code, 'UserName', NEW.UserName, 'Sex', NEW.Sex,
            'TelePhone', NEW.TelePhone, 'MobilePhone', NEW.MobilePhone, 'EMail', NEW.EMail,
            'Address', NEW.Address, 'PostCode', NEW.PostCode, 'Desp', NEW.Desp,
            'TypeCode', NEW.TypeCode, 'FuncCode', NEW.FuncCode, 'ZZStu', NEW.ZZStu));
END;
CREATE TRIGGER TEmployee_AuditUpdate AFTER UPDATE ON TEmployee
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TEmployee',
            NEW.ID, 'update',
            json_object('ID', OLD.ID, 'Code', OLD.Code, 'UserName', OLD.UserName, 'Sex', OLD.Sex,
            'TelePhone', OLD.TelePhone, 'MobilePhone', OLD.MobilePhone, 'EMail', OLD.EMail,
            'Address', OLD.Address, 'PostCode', OLD.PostCode, 'Desp', OLD.Desp,
            'TypeCode', OLD.TypeCode, 'FuncCode', OLD.FuncCode, 'ZZStu', OLD.ZZStu),
            json_object('ID', NEW.ID, 'Code', NEW.Code, 'UserName', NEW.UserName, 'Sex', NEW.Sex,
            'TelePhone', NEW.TelePhone, 'MobilePhone', NEW.MobilePhone, 'EMail', NEW.EMail,
            'Address', NEW.Address, 'PostCode', NEW.PostCode, 'Desp', NEW.Desp,
            'TypeCode', NEW.TypeCode, 'FuncCode', NEW.FuncCode, 'ZZStu', NEW.ZZStu));
END;
CREATE TRIGGER TEmployee_AuditDelete AFTER DELETE ON TEmployee
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TEmployee',
            OLD.ID, 'delete',
            json_object('ID', OLD.ID, 'Code', OLD.Code, 'UserName', OLD.UserName, 'Sex', OLD.Sex,
            'TelePhone', OLD.TelePhone, 'MobilePhone', OLD.MobilePhone, 'EMail', OLD.EMail,
            'Address', OLD.Address, 'PostCode', OLD.PostCode, 'Desp', OLD.Desp,
            'TypeCode', OLD.TypeCode, 'FuncCode', OLD.FuncCode, 'ZZStu', OLD.ZZStu),
            NULL);
END;
CREATE TRIGGER TFunc_AuditInsert AFTER INSERT ON TFunc
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TFunc',
            NEW.ID, 'insert',
            NULL,
            json_object('ID', NEW.ID, 'FuncCode', NEW.FuncCode, 'FuncName', NEW.FuncName));
END;
CREATE TRIGGER TFunc_AuditUpdate AFTER UPDATE ON TFunc
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TFunc',
            NEW.ID, 'update',
            json_object('ID', OLD.ID, 'FuncCode', OLD.FuncCode, 'FuncName', OLD.FuncName),
            json_object('ID', NEW.ID, 'FuncCode', NEW.FuncCode, 'FuncName', NEW.FuncName));
END;
CREATE TRIGGER TFunc_AuditDelete AFTER DELETE ON TFunc
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TFunc',
            OLD.ID, 'delete',
            json_object('ID', OLD.ID, 'FuncCode', OLD.FuncCode, 'FuncName', OLD.FuncName),
            NULL);
END;
CREATE TRIGGER TFormula_AuditInsert AFTER INSERT ON TFormula
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TFormula',
            NEW.ID, 'insert',
            NULL,
            json_object('ID', NEW.ID, 'FuncCode', NEW.FuncCode, 'CustTypeCode', NEW.CustTypeCode,
            'Formula', NEW.Formula));
END;
CREATE TRIGGER TFormula_AuditUpdate AFTER UPDATE ON TFormula
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TFormula',
            NEW.ID, 'update',
            json_object('ID', OLD.ID, 'FuncCode', OLD.FuncCode, 'CustTypeCode', OLD.CustTypeCode,
            'Formula', OLD.Formula),
            json_object('ID', NEW.ID, 'FuncCode', NEW.FuncCode, 'CustTypeCode', NEW.CustTypeCode,
            'Formula', NEW.Formula));
END;
CREATE TRIGGER TFormula_AuditDelete AFTER DELETE ON TFormula
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TFormula',
            OLD.ID, 'delete',
            json_object('ID', OLD.ID, 'FuncCode', OLD.FuncCode, 'CustTypeCode', OLD.CustTypeCode,
            'Formula', OLD.Formula),
            NULL);
END;
CREATE TRIGGER TBillDetail_AuditInsert AFTER INSERT ON TBillDetail
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TBillDetail',
            NEW.ID, 'insert',
            NULL,
            json_object('ID', NEW.ID, 'OcrDate', NEW.OcrDate, 'CustCode', NEW.CustCode,
            'CustName', NEW.CustName, 'DepartCode', NEW.DepartCode,
            'DepartName', NEW.DepartName, 'EmpID', NEW.EmpID, 'EmpName', NEW.EmpName,
            'Total', NEW.Total, 'ContractNo', NEW.ContractNo, 'Provider', NEW.Provider,
            'Desp', NEW.Desp));
END;
CREATE TRIGGER TBillDetail_AuditUpdate AFTER UPDATE ON TBillDetail
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TBillDetail',
            NEW.ID, 'update',
            json_object('ID', OLD.ID, 'OcrDate', OLD.OcrDate, 'CustCode', OLD.CustCode,
            'CustName', OLD.CustName, 'DepartCode', OLD.DepartCode,
            'DepartName', OLD.DepartName, 'EmpID', OLD.EmpID, 'EmpName', OLD.EmpName,
            'Total', OLD.Total, 'ContractNo', OLD.ContractNo, 'Provider', OLD.Provider,
            'Desp', OLD.Desp),
            json_object('ID', NEW.ID, 'OcrDate', NEW.OcrDate, 'CustCode', NEW.CustCode,
            'CustName', NEW.CustName, 'DepartCode', NEW.DepartCode,
            'DepartName', NEW.DepartName, 'EmpID', NEW.EmpID, 'EmpName', NEW.EmpName,
            'Total', NEW.Total, 'ContractNo', NEW.ContractNo, 'Provider', NEW.Provider,
            'Desp', NEW.Desp));
END;
CREATE TRIGGER TBillDetail_AuditDelete AFTER DELETE ON TBillDetail
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TBillDetail',
            OLD.ID, 'delete',
            json_object('ID', OLD.ID, 'OcrDate', OLD.OcrDate, 'CustCode', OLD.CustCode,
            'CustName', OLD.CustName, 'DepartCode', OLD.DepartCode,
            'DepartName', OLD.DepartName, 'EmpID', OLD.EmpID, 'EmpName', OLD.EmpName,
            'Total', OLD.Total, 'ContractNo', OLD.ContractNo, 'Provider', OLD.Provider,
            'Desp', OLD.Desp),
            NULL);
END;
CREATE TRIGGER TPara_AuditInsert AFTER INSERT ON TPara
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TPara',
            NULL, 'insert',
            NULL,
            json_object('ClientVer', NEW.ClientVer));
END;
CREATE TRIGGER TPara_AuditUpdate AFTER UPDATE ON TPara
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TPara',
            NULL, 'update',
            json_object('ClientVer', OLD.ClientVer),
            json_object('ClientVer', NEW.ClientVer));
END;
CREATE TRIGGER TPara_AuditDelete AFTER DELETE ON TPara
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TPara',
            NULL, 'delete',
            json_object('ClientVer', OLD.ClientVer),
            NULL);
END;
CREATE TRIGGER TClosedPeriod_AuditInsert AFTER INSERT ON TClosedPeriod
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TClosedPeriod',
            NEW.ID, 'insert',
            NULL,
            json_object('ID', NEW.ID, 'FirstDay', NEW.FirstDay, 'LastDay', NEW.LastDay, 'RunID', NEW.RunID));
END;
CREATE TRIGGER TClosedPeriod_AuditUpdate AFTER UPDATE ON TClosedPeriod
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TClosedPeriod',
            NEW.ID, 'update',
            json_object('ID', OLD.ID, 'FirstDay', OLD.FirstDay, 'LastDay', OLD.LastDay, 'RunID', OLD.RunID),
            json_object('ID', NEW.ID, 'FirstDay', NEW.FirstDay, 'LastDay', NEW.LastDay, 'RunID', NEW.RunID));
END;
CREATE TRIGGER TClosedPeriod_AuditDelete AFTER DELETE ON TClosedPeriod
WHEN NOT EXISTS (SELECT 1 FROM TAuditUser WHERE Copying <> 0)
BEGIN
    INSERT INTO TAudit (ActedAt, ActedBy, TableName, RecordID, Action, ValuesBefore, ValuesAfter)
    VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), (SELECT UserName FROM TAuditUser), 'TClosedPeriod',
            OLD.ID, 'delete',
            json_object('ID', OLD.ID, 'FirstDay', OLD.FirstDay, 'LastDay', OLD.LastDay, 'RunID', OLD.RunID),
            NULL);
END;
