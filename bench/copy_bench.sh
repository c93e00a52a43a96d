#!/usr/bin/env bash
# Times `brimsoll-db copy` of a database file holding 1,000,000 expenses (the
# statistics benchmark's data, see stats_data.sql) into a throwaway PostgreSQL
# cluster (started and stopped here, as the tests' one) and into a new file,
# against the same expense table moved by the engines' own shells: exported by
# the sqlite3 shell to CSV, then loaded with psql's \copy, or with the sqlite3
# shell's .import in one transaction. Prints the ratios; each time is the best
# of three.
#   bash bench/copy_bench.sh [BUILD_DIR]      (default: build)
# Goal: the copy within 1.3x the shells' export and load.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
dbtool="$build/bin/brimsoll-db"
[ -x "$dbtool" ] || { echo "build first (cmake --build $build --target brimsoll-db)"; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed"; exit 1; }
command -v psql >/dev/null || { echo "psql is needed (apt-get install postgresql)"; exit 1; }

db="$build/bench-data/stats-groups.db"
if [ ! -f "$db" ]; then
    mkdir -p "$(dirname "$db")"
    echo "generating $db ..."
    sqlite3 "$db.new" < db/schema.sql
    sqlite3 "$db.new" < bench/stats_data.sql
    sqlite3 "$db.new" "PRAGMA journal_mode = DELETE; ANALYZE;" >/dev/null
    mv "$db.new" "$db"
fi
rows=$(sqlite3 "$db" "select count(*) from TBillDetail")

work=$(mktemp -d)
cluster="$work/cluster"
trap 'bash tests/support/pgcluster.sh stop "$cluster" >/dev/null; rm -rf "$work"' EXIT
bash tests/support/pgcluster.sh start "$cluster" >/dev/null
server="$(cat "$cluster")"
# psql reads the CSV file itself (\copy), so it may lie in a folder only this user reads.
columns="ID,OcrDate,CustCode,CustName,DepartCode,DepartName,EmpID,EmpName,Total,ContractNo,Provider,Desp"
csv="$work/bills.csv"

seconds() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
}
lesser() { if (( $(echo "$1 < $2" | bc -l) )); then echo "$1"; else echo "$2"; fi; }

# A new server database: empty for the copy, with the schema for the shells.
fresh_database() {
    PGOPTIONS='-c client_min_messages=warning' psql "$server dbname=postgres" -qc "DROP DATABASE IF EXISTS $1" \
        -c "CREATE DATABASE $1"
    if [ "${2:-}" = schema ]; then
        psql "$server dbname=$1" -q -v ON_ERROR_STOP=1 -f db/schema-postgresql.sql >/dev/null
    fi
}
export_csv() { sqlite3 -csv "$db" "select $columns from TBillDetail order by ID" > "$csv"; }
shells_to_server() {
    export_csv
    psql "$server dbname=shells" -v ON_ERROR_STOP=1 -qc "\\copy TBillDetail ($columns) from '$csv' csv"
}
shells_to_file() {
    export_csv
    printf '.mode csv\nBEGIN;\n.import %s TBillDetail\nCOMMIT;\n' "$csv" | sqlite3 -bail "$work/shells.db"
}

# Warm the file cache once.
sqlite3 "$db" "select count(*), sum(length(Desp)) from TBillDetail" >/dev/null
best_copy=999999 best_shells=999999 best_file=999999 best_file_shells=999999
for _ in 1 2 3; do
    fresh_database copy
    best_copy=$(lesser "$(seconds "$dbtool" copy --from "$db" --to "$server dbname=copy")" "$best_copy")
    fresh_database shells schema
    best_shells=$(lesser "$(seconds shells_to_server)" "$best_shells")

    rm -f "$work/copy.db" "$work/shells.db"
    best_file=$(lesser "$(seconds "$dbtool" copy --from "$db" --to "$work/copy.db")" "$best_file")
    sqlite3 "$work/shells.db" < db/schema.sql >/dev/null
    best_file_shells=$(lesser "$(seconds shells_to_file)" "$best_file_shells")
done
copied=$(psql "$server dbname=copy" -Atc "select count(*) from TBillDetail")
loaded=$(psql "$server dbname=shells" -Atc "select count(*) from TBillDetail")
[ "$copied" = "$rows" ] && [ "$loaded" = "$rows" ] ||
    { echo "rows differ: file $rows, copy $copied, shells $loaded"; exit 1; }

printf 'expenses: %d\n' "$rows"
printf 'file -> server: brimsoll-db copy %.2f s; sqlite3 CSV export + psql \\copy %.2f s; ratio %.2f (goal <= 1.3)\n' \
    "$best_copy" "$best_shells" "$(echo "$best_copy / $best_shells" | bc -l)"
printf 'file -> file:   brimsoll-db copy %.2f s; sqlite3 CSV export + .import %.2f s; ratio %.2f (goal <= 1.3)\n' \
    "$best_file" "$best_file_shells" "$(echo "$best_file / $best_file_shells" | bc -l)"
