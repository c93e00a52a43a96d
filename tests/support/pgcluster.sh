#!/usr/bin/env bash
# pgcluster.sh start|stop FILE
#
# Starts a throwaway PostgreSQL cluster for the tests and writes its connection
# text (without a database name) to FILE, or stops the cluster FILE names and
# removes it. The cluster lives in a new folder under /tmp, trusts every local
# user and listens only on a Unix socket in that folder, never on TCP. Run as
# root, the server runs as nobody (it refuses to run as root).
set -euo pipefail

action=${1:?start or stop}
info=${2:?the file for the connection text}
bin=/usr/lib/postgresql/15/bin

case "$action" in
start)
    if [ -s "$info" ]; then
        bash "$0" stop "$info" || true
    fi
    # A short path: a socket's path must stay under about 100 bytes.
    dir=$(mktemp -d /tmp/bpg.XXXXXX)
    if [ "$(id -u)" -eq 0 ]; then
        owner=nobody
        chown "$owner" "$dir"
        as_owner=(setpriv --reuid="$owner" --regid=nogroup --clear-groups --)
    else
        owner=$(id -un)
        as_owner=()
    fi
    cd "$dir"
    "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U "$owner" -A trust -E UTF8 --locale=C.UTF-8 \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; rm -rf "$dir"; exit 1; }
    if ! "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
        start >/dev/null; then
        cat "$dir/server.log" >&2
        rm -rf "$dir"
        exit 1
    fi
    echo "host=$dir port=5432 user=$owner" >"$info"
    echo "PostgreSQL test cluster in $dir"
    ;;
stop)
    [ -s "$info" ] || exit 0
    dir=$(sed -n 's/^host=\([^ ]*\) .*/\1/p' "$info")
    rm -f "$info"
    case "$dir" in
    /tmp/bpg.*) ;;
    *) echo "not a test cluster: $dir" >&2; exit 1 ;;
    esac
    if [ -d "$dir/data" ]; then
        if [ "$(id -u)" -eq 0 ]; then
            setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null || true
        else
            "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null || true
        fi
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start|stop FILE" >&2
    exit 2
    ;;
esac
