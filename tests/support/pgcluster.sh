#!/usr/bin/env bash
# pgcluster.sh start|stop|halt|resume FILE
#
# Starts a throwaway PostgreSQL cluster for the tests and writes its connection
# text (without a database name) to FILE, or stops the cluster FILE names and
# removes it. halt stops its server as an administrator does (pg_ctl stop -m
# fast), keeping the cluster; resume starts it again. The cluster lives in a new folder under /tmp, trusts every local
# user and listens only on a Unix socket in that folder, never on TCP. Run as
# root, the server runs as nobody (it refuses to run as root).
set -euo pipefail

action=${1:?start or stop}
info=${2:?the file for the connection text}
bin=/usr/lib/postgresql/15/bin

# The server runs as nobody when the script runs as root.
as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
    else
        "$@"
    fi
}

# Starts the server of the cluster in folder $1, listening on a socket there only.
start_server() {
    as_server "$bin/pg_ctl" -D "$1/data" -l "$1/server.log" -w -t 60 \
        -o "-c listen_addresses='' -k $1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
        start >/dev/null
}

cluster_dir() {
    local dir
    dir=$(sed -n 's/^host=\([^ ]*\) .*/\1/p' "$info")
    case "$dir" in
    /tmp/bpg.*) echo "$dir" ;;
    *) echo "not a test cluster: $dir" >&2; exit 1 ;;
    esac
}

case "$action" in
halt)
    dir=$(cluster_dir)
    as_server "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
resume)
    dir=$(cluster_dir)
    start_server "$dir"
    ;;
start)
    if [ -s "$info" ]; then
        bash "$0" stop "$info" || true
    fi
    # A short path: a socket's path must stay under about 100 bytes.
    dir=$(mktemp -d /tmp/bpg.XXXXXX)
    if [ "$(id -u)" -eq 0 ]; then
        owner=nobody
        chown "$owner" "$dir"
    else
        owner=$(id -un)
    fi
    cd "$dir"
    as_server "$bin/initdb" -D "$dir/data" -U "$owner" -A trust -E UTF8 --locale=C.UTF-8 \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; rm -rf "$dir"; exit 1; }
    if ! start_server "$dir"; then
        cat "$dir/server.log" >&2
        rm -rf "$dir"
        exit 1
    fi
    echo "host=$dir port=5432 user=$owner" >"$info"
    echo "PostgreSQL test cluster in $dir"
    ;;
stop)
    [ -s "$info" ] || exit 0
    dir=$(cluster_dir)
    rm -f "$info"
    if [ -d "$dir/data" ]; then
        as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null || true
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start|stop|halt|resume FILE" >&2
    exit 2
    ;;
esac
