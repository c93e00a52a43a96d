#!/usr/bin/env bash
# Times brimsoll-report and the statistics window on a large generated database
# (1,000,000 expenses in about 435,000 groups, see stats_data.sql) against the
# one grouped statement in the sqlite3 shell on the same file, and prints the
# ratios and the peak memory; then copies the database into a throwaway
# PostgreSQL cluster (started and stopped here, as the tests' one) and times the
# report's two tables there against the same statement in psql.
#   bash bench/stats_bench.sh [BUILD_DIR]      (default: build)
# Goals: the report's base table within 1.3x the grouped statement and its
# allocation within 1.5x; the window's base fill within 1.5x and its allocation
# within 2x; peak memory under 300 MB; on the server, both tables within 1.5x
# the grouped statement in psql.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
report="$build/bin/brimsoll-report"
dbtool="$build/bin/brimsoll-db"
window="$build/bench/statwindow_bench"
[ -x "$report" ] && [ -x "$dbtool" ] && [ -x "$window" ] ||
    { echo "build first (cmake --build $build --target brimsoll-report brimsoll-db statwindow_bench)"; exit 1; }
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

# Seconds (wall) and peak resident memory (kB) of a command; output discarded.
[ -x /usr/bin/time ] || { echo "GNU time is needed (apt-get install time)"; exit 1; }
measure() {
    local t0 t1 stats
    stats=$(mktemp)
    t0=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$stats" "$@" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    echo "$(echo "$t1 - $t0" | bc -l) $(tail -n 1 "$stats")"
    rm -f "$stats"
}

grouped="Select CustCode,DepartCode,EmpID,Sum(Total) from TBillDetail where OcrDate>='2026-11-01' and OcrDate<'2026-12-01' Group By CustCode,DepartCode,EmpID"
# Warm the file cache once, then take the best of three for each.
sqlite3 "$db" "$grouped" >/dev/null
best() {
    local best_t=999999 best_m=0 t m
    for _ in 1 2 3; do
        read -r t m < <(measure "$@")
        if (( $(echo "$t < $best_t" | bc -l) )); then best_t=$t; fi
        if (( m > best_m )); then best_m=$m; fi
    done
    echo "$best_t $best_m"
}
read -r t_sql _ < <(best sqlite3 "$db" "$grouped")
read -r t_base m_base < <(best "$report" --db "$db" --from 2026-11-01 --to 2026-11-30)
read -r t_calc m_calc < <(best "$report" --db "$db" --from 2026-11-01 --to 2026-11-30 --allocation)
# The window times its own fills (best of three each) after it has started.
stats=$(mktemp)
times=$(/usr/bin/time -f '%M' -o "$stats" "$window" "$db" 2026-11-01 2026-11-30 2>/dev/null)
m_window=$(tail -n 1 "$stats")
rm -f "$stats"
t_wbase=$(awk '$1 == "base" { print $2 }' <<<"$times")
t_wcalc=$(awk '$1 == "allocation" { print $2 }' <<<"$times")

printf 'grouped statement (sqlite3 shell): %.3f s\n' "$t_sql"
printf 'report, base table:        %.3f s  ratio %.2f (goal <= 1.3)  peak %d MB\n' "$t_base" "$(echo "$t_base / $t_sql" | bc -l)" $((m_base / 1024))
printf 'report, allocation table:  %.3f s  ratio %.2f (goal <= 1.5)  peak %d MB\n' "$t_calc" "$(echo "$t_calc / $t_sql" | bc -l)" $((m_calc / 1024))
printf 'window, base fill:         %.3f s  ratio %.2f (goal <= 1.5)\n' "$t_wbase" "$(echo "$t_wbase / $t_sql" | bc -l)"
printf 'window, allocation:        %.3f s  ratio %.2f (goal <= 2.0)\n' "$t_wcalc" "$(echo "$t_wcalc / $t_sql" | bc -l)"
printf 'window, peak memory:       %d MB (goal < 300 for each program)\n' $((m_window / 1024))

# The same database on a server.
cluster=$(mktemp)
trap 'bash tests/support/pgcluster.sh stop "$cluster" >/dev/null; rm -f "$cluster"' EXIT
bash tests/support/pgcluster.sh start "$cluster" >/dev/null
server="$(cat "$cluster")"
psql "$server dbname=postgres" -qc "CREATE DATABASE bench"
conn="$server dbname=bench"
t0=$(date +%s.%N)
"$dbtool" copy --from "$db" --to "$conn" >/dev/null
t1=$(date +%s.%N)
psql "$conn" -qc "VACUUM ANALYZE"
psql "$conn" -Atc "$grouped" >/dev/null
read -r t_psql _ < <(best psql "$conn" -Atc "$grouped")
read -r t_pbase m_pbase < <(best "$report" --db "$conn" --from 2026-11-01 --to 2026-11-30)
read -r t_pcalc m_pcalc < <(best "$report" --db "$conn" --from 2026-11-01 --to 2026-11-30 --allocation)
printf 'server: copied in %.1f s; grouped statement (psql): %.3f s\n' "$(echo "$t1 - $t0" | bc -l)" "$t_psql"
printf 'server, report, base table:       %.3f s  ratio %.2f (goal <= 1.5)  peak %d MB\n' "$t_pbase" "$(echo "$t_pbase / $t_psql" | bc -l)" $((m_pbase / 1024))
printf 'server, report, allocation table: %.3f s  ratio %.2f (goal <= 1.5)  peak %d MB\n' "$t_pcalc" "$(echo "$t_pcalc / $t_psql" | bc -l)" $((m_pcalc / 1024))
