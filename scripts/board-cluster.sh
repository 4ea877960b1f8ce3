#!/usr/bin/env bash
# The score board past one machine, on this machine: a PostgreSQL cluster in DIR, N fronts and M
# verifiers (glouto-board, on 127.0.0.1) sharing it, and nginx in front of the fronts. Prints one
# JSON line: {"url":..,"fronts":[..],"postgres":..,"pids":{..}}.
#
#     scripts/board-cluster.sh DIR [--fronts N] [--verifiers M]    (2 and 2 by default; M may be 0)
#     scripts/board-cluster.sh DIR --stop                          stops everything it started
#
# PostgreSQL listens on a Unix socket in DIR only (no TCP); run as root, the cluster is the
# unprivileged user nobody's, as initdb wants. nginx listens on 127.0.0.1, from port 8090 up
# (GLOUTO_CLUSTER_PORT for another first port). The environment may give:
#   GLOUTO_BUILD           a folder holding glouto and glouto-board already built: nothing is built
#   GLOUTO_SITE            the page's folder, served by the fronts (default build-web/site if there)
#   GLOUTO_FRONT_ARGS      more arguments for each front (such as --wait 5 --rate 20)
#   GLOUTO_VERIFIER_ARGS   more arguments for each verifier (such as --lease 30)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
pg_bin=${GLOUTO_PG_BIN:-/usr/lib/postgresql/15/bin}
pg_user=nobody # the cluster's owner when run as root
start_limit=60 # seconds for any one process to come up or go

say() { echo "board-cluster: $*" >&2; }
usage() { say "usage: board-cluster.sh DIR [--fronts N] [--verifiers M] | DIR --stop"; exit 2; }

[[ $# -ge 1 && $1 != --* ]] || usage
dir=$1
shift
fronts=2 verifiers=2 stop=0
while [[ $# -gt 0 ]]; do
    case $1 in
    --fronts | --verifiers)
        # No verifier at all is a cluster whose verifiers run elsewhere.
        least=1
        [[ $1 == --verifiers ]] && least=0
        [[ $# -ge 2 && $2 =~ ^[0-9]+$ && $2 -ge $least && $2 -le 64 ]] ||
            { say "option $1 needs a number from $least to 64"; exit 2; }
        if [[ $1 == --fronts ]]; then fronts=$2; else verifiers=$2; fi
        shift 2 ;;
    --stop) stop=1; shift ;;
    *) say "unknown option or word '$1'"; usage ;;
    esac
done
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
state=$dir/cluster.pids # what --stop stops: "kind pid" lines
pg_data=$dir/postgres
pg_run=$dir/run # the socket's folder

as_owner() {
    if [[ $(id -u) -eq 0 ]]; then runuser -u "$pg_user" -- "$@"; else "$@"; fi
}

# Waits for a process to leave, up to the limit: false if it is still there.
wait_gone() {
    local pid=$1 tries=$((start_limit * 20))
    while kill -0 "$pid" 2>/dev/null && ((tries-- > 0)); do sleep 0.05; done
    ! kill -0 "$pid" 2>/dev/null
}

stop_all() {
    [[ -f $state ]] || return 0
    local kind pid
    # The front door first, the database last.
    for wanted in nginx front verifier; do
        while read -r kind pid; do
            if [[ $kind == "$wanted" ]]; then kill -TERM "$pid" 2>/dev/null || true; fi
        done <"$state"
        while read -r kind pid; do
            if [[ $kind == "$wanted" ]] && ! wait_gone "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
        done <"$state"
    done
    if grep -q '^postgres ' "$state" && [[ -f $pg_data/postmaster.pid ]]; then
        as_owner "$pg_bin/pg_ctl" -D "$pg_data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    rm -f "$state"
}

if ((stop)); then
    stop_all
    exit 0
fi
[[ -f $state ]] && { say "$dir holds a running cluster: stop it first (--stop)"; exit 1; }
for program in "$pg_bin/initdb" "$pg_bin/pg_ctl"; do
    [[ -x $program ]] || { say "$program is missing: install postgresql (scripts/setup.sh --test)"; exit 1; }
done
command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] ||
    { say "nginx is missing: install nginx (scripts/setup.sh --test)"; exit 1; }
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

# Anything that fails from here stops what was started.
trap 'status=$?; if ((status != 0)); then say "failed; stopping what it started"; stop_all; fi' EXIT

if [[ -n ${GLOUTO_BUILD:-} ]]; then
    bin=$(cd "$GLOUTO_BUILD" && pwd)
else
    bin=$here/build-board
    cmake -S "$here" -B "$bin" -DCMAKE_BUILD_TYPE=Release -DGLOUTO_TESTS=OFF -DGLOUTO_SANITIZE=OFF \
        -DGLOUTO_FUZZ=OFF -DGLOUTO_BENCHMARKS=OFF -DGLOUTO_AUTOPLAY=OFF -DGLOUTO_BOARD=ON >/dev/null
    cmake --build "$bin" -j"${GLOUTO_JOBS:-$(nproc)}" --target glouto glouto-board >/dev/null
fi
site=${GLOUTO_SITE:-}
[[ -z $site && -f $here/build-web/site/index.html ]] && site=$here/build-web/site
: >"$state"

# PostgreSQL: its own cluster, on a socket in DIR, owned by an unprivileged user when root.
mkdir -p "$pg_run"
if [[ $(id -u) -eq 0 ]]; then
    chmod o+x "$dir" # the owner of the cluster reaches its folders, nothing more
    touch "$dir/postgres.log"
    chown "$pg_user" "$pg_run" "$dir/postgres.log"
    [[ -d $pg_data ]] || { mkdir -p "$pg_data"; chown "$pg_user" "$pg_data"; }
fi
if [[ ! -f $pg_data/PG_VERSION ]]; then
    as_owner "$pg_bin/initdb" -D "$pg_data" -U glouto -A trust -E UTF8 --locale=C.UTF-8 \
        >"$dir/initdb.log" 2>&1 || { say "initdb failed: see $dir/initdb.log"; exit 1; }
fi
as_owner "$pg_bin/pg_ctl" -D "$pg_data" -l "$dir/postgres.log" -w -t "$start_limit" \
    -o "-c listen_addresses='' -c unix_socket_directories='$pg_run' -c max_connections=200" \
    start >/dev/null || { say "PostgreSQL did not start: see $dir/postgres.log"; exit 1; }
pg_pid=$(head -1 "$pg_data/postmaster.pid")
echo "postgres $pg_pid" >>"$state"
"$pg_bin/psql" -h "$pg_run" -U glouto -d postgres -qAt \
    -c "SELECT 1 FROM pg_database WHERE datname = 'glouto'" | grep -q 1 ||
    "$pg_bin/createdb" -h "$pg_run" -U glouto glouto
database="postgresql:///glouto?host=$pg_run&user=glouto"

# Starts a glouto-board in the background, its output in its log; waits for its first line.
start_board() {
    local kind=$1 log=$2
    shift 2
    setsid "$bin/glouto-board" "$@" >"$log" 2>&1 </dev/null &
    local pid=$! tries=$((start_limit * 20))
    echo "$kind $pid" >>"$state"
    while ! grep -q '^glouto-board: ' "$log" && kill -0 "$pid" 2>/dev/null && ((tries-- > 0)); do
        sleep 0.05
    done
    if ! grep -q '^glouto-board: \(http\|verifier\)' "$log"; then
        local status=0
        kill -0 "$pid" 2>/dev/null || wait "$pid" || status=$?
        say "a $kind did not start (status $status): $(cat "$log")"
        exit 1
    fi
    echo "$pid"
}

front_urls=() front_pids=() verifier_pids=() upstream=""
# shellcheck disable=SC2206 # the arguments are words
front_args=(${GLOUTO_FRONT_ARGS:-})
# shellcheck disable=SC2206
verifier_args=(${GLOUTO_VERIFIER_ARGS:-})
site_args=()
[[ -n $site ]] && site_args=(--site "$site")
for ((i = 1; i <= fronts; i++)); do
    pid=$(start_board front "$dir/front-$i.log" --listen 127.0.0.1:0 --db "$database" \
        --behind-proxy "${site_args[@]}" "${front_args[@]}")
    url=$(sed -n 's|^glouto-board: \(http://127\.0\.0\.1:[0-9]*\)/.*|\1|p' "$dir/front-$i.log")
    front_urls+=("\"$url\"")
    front_pids+=("$pid")
    upstream+="        server ${url#http://};"$'\n'
done
for ((i = 1; i <= verifiers; i++)); do
    verifier_pids+=("$(start_board verifier "$dir/verifier-$i.log" --verifier --db "$database" \
        --workers 1 "${verifier_args[@]}")")
done

# nginx in front: it balances the fronts, bounds slow clients, heads and bodies, caps the
# connections of an address, and names the client to the fronts (which take it from 127.0.0.1
# only). Its own errors are one JSON line, as the board's are.
ngx=$dir/nginx
mkdir -p "$ngx"
write_nginx_conf() {
    cat >"$ngx/nginx.conf" <<CONF
worker_processes 2;
pid $ngx/nginx.pid;
error_log $ngx/error.log warn;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $ngx/body;
    proxy_temp_path $ngx/proxy;
    fastcgi_temp_path $ngx/fastcgi;
    uwsgi_temp_path $ngx/uwsgi;
    scgi_temp_path $ngx/scgi;
    client_header_timeout 5s;
    client_body_timeout 10s;
    send_timeout 10s;
    keepalive_timeout 15s;
    client_header_buffer_size 1k;
    large_client_header_buffers 4 8k;
    client_max_body_size 1m;
    limit_conn_zone \$binary_remote_addr zone=per_address:10m;
    limit_conn per_address 32;
    upstream fronts {
$upstream        keepalive 32;
    }
    server {
        listen 127.0.0.1:$1;
        error_page 400 /.board-error/400;
        error_page 494 =431 /.board-error/431;
        error_page 404 /.board-error/404;
        error_page 413 /.board-error/413;
        error_page 414 /.board-error/414;
        error_page 502 503 504 =503 /.board-error/503;
        location / {
            proxy_pass http://fronts;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_set_header Host \$host;
            proxy_set_header X-Real-IP \$remote_addr;
            proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
            proxy_read_timeout 120s;
            proxy_intercept_errors off;
        }
        location = /.board-error/400 { internal; default_type application/json;
            add_header X-Content-Type-Options nosniff always; return 400 "{\\"error\\":\\"the request cannot be read\\"}\n"; }
        location = /.board-error/431 { internal; default_type application/json;
            add_header X-Content-Type-Options nosniff always; return 431 "{\\"error\\":\\"the request's headers are too many or too long\\"}\n"; }
        location = /.board-error/404 { internal; default_type application/json;
            add_header X-Content-Type-Options nosniff always; return 404 "{\\"error\\":\\"nothing here\\"}\n"; }
        location = /.board-error/413 { internal; default_type application/json;
            add_header X-Content-Type-Options nosniff always; return 413 "{\\"error\\":\\"the body is over 1 MiB\\"}\n"; }
        location = /.board-error/414 { internal; default_type application/json;
            add_header X-Content-Type-Options nosniff always; return 414 "{\\"error\\":\\"the address is too long\\"}\n"; }
        location = /.board-error/503 { internal; default_type application/json; add_header Retry-After 5 always;
            add_header X-Content-Type-Options nosniff always; return 503 "{\\"error\\":\\"the board is busy: try again shortly\\"}\n"; }
    }
}
CONF
}
port=${GLOUTO_CLUSTER_PORT:-8090}
for ((tries = 0; ; tries++)); do
    write_nginx_conf "$port"
    if "$nginx_bin" -p "$ngx" -c "$ngx/nginx.conf" -e "$ngx/error.log" 2>"$ngx/start.log"; then break; fi
    if ((tries >= 50)) || ! grep -q "Address already in use" "$ngx/start.log"; then
        say "nginx did not start: $(cat "$ngx/start.log")"
        exit 1
    fi
    port=$((port + 1))
done
nginx_pid=$(cat "$ngx/nginx.pid")
echo "nginx $nginx_pid" >>"$state"

join() { local IFS=,; echo "$*"; }
json_string() { local s=${1//\\/\\\\}; printf '"%s"' "${s//\"/\\\"}"; }
printf '{"url":"http://127.0.0.1:%s","fronts":[%s],"postgres":%s,"pids":{"fronts":[%s],"verifiers":[%s],"postgres":%s,"nginx":%s}}\n' \
    "$port" "$(join "${front_urls[@]}")" "$(json_string "$database")" "$(join "${front_pids[@]}")" \
    "$(join "${verifier_pids[@]}")" "$pg_pid" "$nginx_pid"
