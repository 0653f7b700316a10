#!/usr/bin/env bash
# Compares qel-fetch with aria2c, axel, lftp and curl on the same files,
# served by nginx, in one run with the tools taking turns:
#   limited    512 MiB on loopback, 2 MiB/s per connection (nginx limit_rate)
#   unlimited  512 MiB on loopback without a limit, beside the ceiling of a
#              plain copy (and of one that also waits for the disk, as
#              qel-fetch does)
#   latency    files over an emulated distant, lossy link, each case in a
#              network namespace of its own (skipped where the machine
#              can't): every packet held half the round trip as it arrives
#              (so each way), the server's data packets dropped at random
#              (not its bare ACKs), a 1500-byte MTU without offloads, cubic
#              congestion control set on the namespace's local routes.
#              Peers: axel -n 24, aria2c -x16 -s24 -k1M, lftp pget -n 24.
# Each latency case first calibrates the link: one curl connection beside
# the textbook limit of one TCP flow, MSS / RTT x 1.22 / sqrt(loss), over
# its whole time and after its first third (slow start overshoots the limit
# for a while, the longer the round trip); a curl well above that limit
# after its start means the emulation is too kind.
# Prints the calibrations, the median time of each tool, qel-fetch's time
# over each peer's, each tool's peak memory, then the targets, met or
# missed. In the latency cases the connections to the server are sampled
# every 100 ms during each run; the samples (CSV) and one plot per case
# (PNG) go to build/bench/download/.
#
#   bench/download/run.sh
#
# Settings (environment):
#   QEL_BENCH_CASES="limited unlimited latency"
#   QEL_BENCH_ROUNDS=3
#   QEL_BENCH_LATENCY="64:50:0.005 1024:50:0.005 64:150:0.005 64:50:0.02"
#       the latency cases, each MiB:round trip in ms:loss of the server's
#       data packets (a probability); 1 GiB at 150 ms or 2% are added here
#   QEL_BENCH_CALIBRATION_S=20  seconds of the calibrating curl (6 or more)
#   QEL_BENCH_CURL_LIMITED=1    curl at 2 MiB/s takes four minutes a run:
#       one run only; 0 leaves it out
#   QEL_BENCH_RUN_LIMIT=1800    seconds before a run counts as failed
#   QEL_BENCH_FETCH=build/bin/qel-fetch  (built here when not set)
#   QEL_BENCH_FETCH_OTHER=path  a second qel-fetch, shown as
#       "qel-fetch-other", taking turns with the rest: a change to the engine
#       measured before and after in one run. The targets use QEL_BENCH_FETCH.
# Needs root (packages, network namespace). The benchmark's tools come from
# Debian and are installed here, not by scripts/install-deps.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

cases=${QEL_BENCH_CASES:-limited unlimited latency}
rounds=${QEL_BENCH_ROUNDS:-3}
latency_specs=${QEL_BENCH_LATENCY:-64:50:0.005 1024:50:0.005 64:150:0.005 64:50:0.02}
calibration_s=${QEL_BENCH_CALIBRATION_S:-20}
curl_limited=${QEL_BENCH_CURL_LIMITED:-1}
run_limit=${QEL_BENCH_RUN_LIMIT:-1800}
work=${TMPDIR:-/tmp}/qel-download-bench
outdir=$root/build/bench/download
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

[[ $calibration_s =~ ^[0-9]+$ ]] && [ "$calibration_s" -ge 6 ] || {
  echo "bench: QEL_BENCH_CALIBRATION_S wants whole seconds, 6 or more" >&2
  exit 2
}
for spec in $latency_specs; do
  [[ $spec =~ ^[0-9]+:[0-9]+(\.[0-9]+)?:0?\.[0-9]+$ ]] || {
    echo "bench: QEL_BENCH_LATENCY wants MiB:RTT-ms:loss entries such as 64:50:0.005, not $spec" >&2
    exit 2
  }
done
# Each case once: a repeated one would add its times to the first one's.
latency_specs=$(printf '%s\n' $latency_specs | awk '!seen[$0]++')

# --- tools ------------------------------------------------------------------
packages=(nginx aria2 axel curl lftp time iptables libnetfilter-queue-dev ethtool iproute2 g++
          gnuplot-nox)
missing=()
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)" = installed ] ||
    missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ -n "${QEL_BENCH_FETCH:-}" ]; then
  fetch=$(realpath "$QEL_BENCH_FETCH")
else
  scripts/install-deps
  cmake -S . -B build -G Ninja -Wno-dev >/dev/null
  cmake --build build --target qel-fetch >/dev/null
  fetch=$root/build/bin/qel-fetch
fi
fetch_other=""
[ -z "${QEL_BENCH_FETCH_OTHER:-}" ] || fetch_other=$(realpath "$QEL_BENCH_FETCH_OTHER")
for f in "$fetch" $fetch_other; do
  [ -x "$f" ] || { echo "bench: $f is not a program" >&2; exit 2; }
done
fetches=(qel-fetch)
[ -z "$fetch_other" ] || fetches+=(qel-fetch-other)

mkdir -p "$work/files" "$work/out" "$outdir"
# The memory target reads this run's log; the output folder shows this run.
rm -f "$work"/qel-fetch*.log "$outdir"/conn-*
g++ -O2 -std=c++17 -o "$work/nfq_delay" bench/download/nfq_delay.cpp \
  -lnetfilter_queue -lnfnetlink

# --- files ------------------------------------------------------------------
make_file() {  # name MiB
  local path=$work/files/$1
  if [ "$(stat -c %s "$path" 2>/dev/null || echo 0)" != $(($2 * 1024 * 1024)) ]; then
    head -c $(($2 * 1024 * 1024)) /dev/urandom > "$path.tmp" && mv "$path.tmp" "$path"
    rm -f "$path.md5"
  fi
  [ -s "$path.md5" ] || md5sum "$path" | cut -d' ' -f1 > "$path.md5"
  cat "$path" > /dev/null  # served from memory, as a CDN would
}
case " $cases " in *" limited "* | *" unlimited "*) make_file big512.bin 512 ;; esac
case " $cases " in
  *" latency "*)
    for spec in $latency_specs; do make_file "big${spec%%:*}m.bin" "${spec%%:*}"; done
    ;;
esac

# --- servers ----------------------------------------------------------------
pids=()
netnses=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pidfile in "$work"/nginx*.pid; do
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
  done
  for ns in "${netnses[@]}"; do $sudo ip netns del "$ns" 2>/dev/null || true; done
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
nginx_conf() {  # pid-file
  cat <<EOF
user root;
worker_processes auto;
pid $1;
error_log $work/nginx-error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:$port;
    root $work/files;
    location /limited/ { alias $work/files/; limit_rate 2m; }
  }
}
EOF
}
nginx_conf "$work/nginx.pid" > "$work/nginx.conf"
nginx -c "$work/nginx.conf"

# --- the emulated link ------------------------------------------------------
# link_up RTT-ms LOSS: a fresh namespace, its nginx and its delaying program;
# sets netns, in_ns and delay_pid. Fails where the machine can't.
ns_count=0
link_up() {
  local rtt=$1 loss=$2
  netns=qelbench$$-$((++ns_count))
  $sudo ip netns add "$netns" 2>/dev/null || return 1
  netnses+=("$netns")
  in_ns=($sudo ip netns exec "$netns")
  # Real-sized segments, so that loss hits them one by one.
  "${in_ns[@]}" ip link set lo mtu 1500 up
  "${in_ns[@]}" ethtool -K lo tso off gso off gro off >/dev/null 2>&1 || true
  # Both ends of a connection in the namespace take its local routes, so the
  # congestion control set there holds for the server and the client alike.
  local route
  while read -r route; do
    # shellcheck disable=SC2086  # the route's words, as ip printed them
    "${in_ns[@]}" ip route replace table local $route congctl cubic
  done < <("${in_ns[@]}" ip -4 route show table local | grep '^local')
  # On loopback every packet passes INPUT once: drop some of the server's
  # data packets there (longer than a bare ACK or SYN-ACK), count them all,
  # and hold everything that passes for half the round trip.
  local ipt=("${in_ns[@]}" iptables-legacy -A INPUT)
  "${ipt[@]}" -p tcp --sport "$port" -m length --length 101:65535 2>/dev/null &&
    "${ipt[@]}" -p tcp --sport "$port" -m length --length 101:65535 -m statistic \
      --mode random --probability "$loss" -j DROP 2>/dev/null &&
    "${ipt[@]}" -j NFQUEUE --queue-num 7 2>/dev/null || return 1
  # Ahead of the tools and of whatever else the machine runs, so that the
  # delay stays what was set.
  local realtime=()
  ! chrt -f 10 true 2>/dev/null || realtime=(chrt -f 10)
  "${in_ns[@]}" "${realtime[@]}" "$work/nfq_delay" 7 "$(awk -v r="$rtt" 'BEGIN {print r / 2}')" \
    > "$work/nfq.log" 2>&1 &
  delay_pid=$!
  pids+=("$delay_pid")
  nginx_conf "$work/nginx-ns$ns_count.pid" > "$work/nginx-ns.conf"
  "${in_ns[@]}" nginx -c "$work/nginx-ns.conf"
  sleep 0.5
}

# link_down: what the link did (packets dropped, how late the delay let them
# go, what the kernel could not queue), then the namespace goes.
link_down() {
  local data dropped
  read -r data dropped < <("${in_ns[@]}" iptables-legacy -L INPUT -v -x -n |
    awk '/length 101:65535/ {n[++i] = $1} END {print n[1] + 0, n[2] + 0}')
  echo "  server data packets: $data, dropped $dropped ($(awk -v a="$dropped" -v b="$data" \
    'BEGIN {printf "%.2f%%", (b > 0 ? 100 * a / b : 0)}'))"
  "${in_ns[@]}" awk '{printf "  queue: %d dropped when full, %d not delivered\n", $6, $7}' \
    /proc/net/netfilter/nfnetlink_queue
  kill "$(cat "$work/nginx-ns$ns_count.pid")" 2>/dev/null || true
  kill "$delay_pid" 2>/dev/null || true
  wait "$delay_pid" 2>/dev/null || true
  sed -n 's/^nfq_delay: \([0-9]* packets.*\)/  delay: \1/p' "$work/nfq.log"
  sleep 0.2
  $sudo ip netns del "$netns" 2>/dev/null || true
}

# The first congestion control named on an ss info line.
cc_of() {
  local word available
  available=" $(cat /proc/sys/net/ipv4/tcp_available_congestion_control) "
  for word in $1; do
    case $available in *" $word "*) echo "$word"; return ;; esac
  done
  echo unknown
}

# The time and the bytes the client's connection has received so far.
received() {
  echo "$EPOCHREALTIME $("${in_ns[@]}" ss -Htin state established "( dport = :$port )" |
    grep -o 'bytes_received:[0-9]*' | cut -d: -f2 || true)"
}

# calibrate_once URL: one curl connection for calibration_s seconds; prints
# "bytes/s connect-s client-cc server-cc server-mss bytes/s-after-a-third".
calibrate_once() {
  "${in_ns[@]}" curl -s -o /dev/null --max-time "$calibration_s" \
    -w '%{speed_download} %{time_connect}' "$1" > "$work/calibration" 2>/dev/null &
  local curl_pid=$! client server t1 b1 t2 b2 third=$((calibration_s / 3))
  sleep 2
  client=$("${in_ns[@]}" ss -Htin state established "( dport = :$port )" | sed -n 2p)
  server=$("${in_ns[@]}" ss -Htin state established "( sport = :$port )" | sed -n 2p)
  sleep $((third - 2))
  read -r t1 b1 < <(received)
  sleep $((calibration_s - 1 - third))
  read -r t2 b2 < <(received)
  wait "$curl_pid" || true  # cut short by --max-time, as meant
  local speed connect
  read -r speed connect < "$work/calibration"
  echo "$speed $connect $(cc_of "$client") $(cc_of "$server") \
$(grep -o ' mss:[0-9]*' <<< "$server" | cut -d: -f2 || echo 1448) \
$(awk -v t1="$t1" -v b1="${b1:-}" -v t2="$t2" -v b2="${b2:-}" -v whole="$speed" \
  'BEGIN {print (b1 != "" && b2 != "" && t2 > t1) ? (b2 - b1) / (t2 - t1) : whole}')"
}

# calibrate URL RTT-ms LOSS: prints the calibration lines.
calibrate() {
  local url=$1 rtt=$2 loss=$3 speed connect client server mss steady
  read -r speed connect client server mss steady < <(calibrate_once "$url")
  if [ "$client" != cubic ] || [ "$server" != cubic ]; then
    echo "  congestion control per route did not take ($client/$server);" \
      "the namespace's default set to cubic"
    "${in_ns[@]}" sysctl -qw net.ipv4.tcp_congestion_control=cubic
    read -r speed connect client server mss steady < <(calibrate_once "$url")
  fi
  awk -v speed="${speed:-0}" -v connect="${connect:-0}" -v rtt="$rtt" -v loss="$loss" \
    -v mss="${mss:-1448}" -v client="$client" -v server="$server" -v s="$calibration_s" \
    -v steady="${steady:-0}" 'BEGIN {
    limit = mss / (rtt / 1000) * 1.22 / sqrt(loss)
    printf "  round trip %.1f ms (TCP handshake; set %g ms), congestion control %s (client) / %s (server), MSS %d\n",
      connect * 1000, rtt, client, server, mss
    printf "  one TCP flow'\''s limit %.2f MB/s\n", limit / 1e6
    printf "  one curl connection %.2f MB/s over %d s, ratio %.2f; %.2f MB/s after its first %d s, ratio %.2f\n",
      speed / 1e6, s, speed / limit, steady / 1e6, int(s / 3), steady / limit
    if (connect * 1000 > 1.2 * rtt || connect * 1000 < 0.8 * rtt)
      print "  warning: round trip off the setting"
    if (steady > 2 * limit) print "  warning: emulation too kind"
    if (steady < 0.5 * limit) print "  warning: emulation too harsh"
  }'
}

# --- connection samples -----------------------------------------------------
# Every 100 ms, the client ends of the connections to the server with their
# byte counts, until the stop file appears; runs inside the namespace.
sample_connections() {  # port raw-file stop-file
  while [ ! -e "$3" ]; do
    echo "@ $EPOCHREALTIME"
    ss -Htin state established "( dport = :$1 )"
    sleep 0.1
  done > "$2"
}

# samples_csv START-s WINDOW-s < raw > csv: seconds since the start,
# connections established, connections that received bytes within the
# window (a sample or two can fall between a long round trip's flights),
# MB/s since the sample before and over the last second.
samples_csv() {
  awk -v t0="$1" -v window="$2" '
    function emit(   k, receiving, j) {
      for (k in cur) if (k in last_got && t - last_got[k] <= window) receiving++
      total += bytes
      times[count] = t; totals[count] = total; count++
      while (first + 1 < count && times[first + 1] <= t - 1) first++
      printf "%.2f,%d,%d,%.3f,%.3f\n", t - t0, n, receiving,
        (count > 1 ? bytes / (t - times[count - 2]) / 1e6 : 0),
        (count > 1 ? (total - totals[first]) / (t - times[first]) / 1e6 : 0)
      split("", prev)
      for (k in cur) prev[k] = cur[k]
      split("", cur)
    }
    BEGIN { print "seconds,established,receiving,mb_per_s,mb_per_s_1s"; count = 0; first = 0 }
    /^@/ { if (started) emit(); started = 1; t = $2; n = 0; bytes = 0; next }
    /^[ \t]/ {
      b = 0
      if (match($0, /bytes_received:[0-9]+/)) b = substr($0, RSTART + 15, RLENGTH - 15) + 0
      cur[key] = b
      got = b - (key in prev ? prev[key] : 0)
      if (got > 0) { last_got[key] = t; bytes += got }
      next
    }
    { key = $3; n++ }
    END { if (started) emit() }'
}

slug_of() {  # case name
  sed 's/%/pct/g; s/ /-/g' <<< "$1"
}

# plot_case CASE: the qel-fetch builds' connections, every round, and every
# tool's throughput in its first round.
plot_case() {
  local name=$1 slug tool file r panels=1 plots
  slug=$(slug_of "$name")
  for tool in "${fetches[@]}"; do
    compgen -G "$outdir/conn-$slug-$tool-r*.csv" > /dev/null && panels=$((panels + 1))
  done
  [ "$panels" -gt 1 ] || return 0
  {
    echo "set terminal pngcairo size 1000,$((320 * panels)) font 'sans,9'"
    echo "set output '$outdir/conn-$slug.png'"
    echo "set datafile separator ','"
    echo "set grid; set key outside right; set xlabel 'seconds'"
    echo "set xrange [0:$(awk -F, 'FNR > 1 && $1 > m {m = $1} END {print m + 0.5}' \
      "$outdir/conn-$slug-"*.csv)]"
    echo "set multiplot layout $panels,1 title '$name'"
    for tool in "${fetches[@]}"; do
      plots=""
      for ((r = 1; r <= rounds; r++)); do
        file=$outdir/conn-$slug-$tool-r$r.csv
        [ -f "$file" ] || continue
        plots+="${plots:+, }'$file' every ::1 using 1:2 with steps lw 1.5 lc $r title 'round $r',"
        plots+=" '$file' every ::1 using 1:3 with steps dt 3 lc $r notitle"
      done
      [ -n "$plots" ] || continue
      echo "set title '$tool: connections established (solid) and receiving in the last $window s (dotted)'"
      echo "set ylabel 'connections'; set yrange [0:*]"
      echo "plot $plots"
    done
    plots=""
    r=1
    for file in "$outdir/conn-$slug-"*-r1.csv; do
      tool=${file#"$outdir/conn-$slug-"}
      plots+="${plots:+, }'$file' every ::1 using 1:5 with lines lw 1.5 lc $((r++)) title '${tool%-r1.csv}'"
    done
    echo "set title 'throughput, first round of each tool (1 s average)'"
    echo "set ylabel 'MB/s'"
    echo "plot $plots"
    echo "unset multiplot"
  } | gnuplot
}

# --- one run ----------------------------------------------------------------
# run TOOL URL NAME MD5: prints "seconds peak-KiB", or "fail 0"; checks the
# size. Reads kind (limited, unlimited, latency), prefix (the command that
# enters the namespace), sample (a CSV to write the connections to) and
# window (the seconds within which a connection counts as receiving).
run() {
  local tool=$1 url=$2 name=$3 md5=$4
  local out=$work/out/$tool
  rm -rf "$out"
  mkdir -p "$out"
  sync
  local command
  case $tool in
    qel-fetch) command=("$fetch" --quiet --log "$work/qel-fetch.log" --md5 "$md5" "$url" "$out") ;;
    qel-fetch-other)
      command=("$fetch_other" --quiet --log "$work/qel-fetch-other.log" --md5 "$md5" "$url" "$out") ;;
    aria2c)
      command=(aria2c -q -x16 -s16 --allow-overwrite=true --auto-file-renaming=false
               -d "$out" -o "$name" "$url")
      [ "$kind" != latency ] || command=(aria2c -q -x16 -s24 -k1M --allow-overwrite=true
                                         --auto-file-renaming=false -d "$out" -o "$name" "$url") ;;
    axel) command=(axel -q -n 24 -o "$out/$name" "$url") ;;
    lftp) command=(lftp -c "pget -n 24 '$url' -o '$out/$name'") ;;
    curl) command=(curl -s -o "$out/$name" "$url") ;;
    copy) command=(cp "$work/files/$name" "$out/$name") ;;
    # The copy with its bytes on the disk, as qel-fetch leaves a download.
    copy+sync) command=(sh -c 'cp "$1" "$2" && sync "$2"' - "$work/files/$name" "$out/$name") ;;
  esac
  local sampler="" started ended
  if [ -n "$sample" ]; then
    rm -f "$work/samples.stop"
    "${prefix[@]}" bash -c "$(declare -f sample_connections)
      sample_connections $port '$work/samples' '$work/samples.stop'" &
    sampler=$!
  fi
  started=$(date +%s%N)
  local status=0
  "${prefix[@]}" timeout "$run_limit" /usr/bin/time -f %M -o "$work/peak" "${command[@]}" \
    > "$work/run.log" 2>&1 || status=$?
  ended=$(date +%s%N)
  if [ -n "$sampler" ]; then
    touch "$work/samples.stop"
    wait "$sampler" || true
    samples_csv "$(awk -v ns="$started" 'BEGIN {printf "%.6f", ns / 1e9}')" "$window" \
      < "$work/samples" > "$sample"
  fi
  if [ "$status" -ne 0 ]; then
    echo "bench: $tool failed (status $status):" >&2
    tail -n 20 "$work/run.log" >&2
    echo "fail 0"
    return
  fi
  local size expected
  size=$(stat -c %s "$out/$name" 2>/dev/null || echo 0)
  expected=$(stat -c %s "$work/files/$name")
  if [ "$size" != "$expected" ]; then
    echo "bench: $tool wrote $size bytes of $expected" >&2
    echo "fail 0"
    return
  fi
  echo "$(( (ended - started) / 1000000 )) $(tail -n 1 "$work/peak")"
}

declare -A times fails peaks
case_names=()
# measure CASE URL NAME TOOLS...: every round runs every tool once, in turn.
# A failed run is counted, not timed.
measure() {
  local name_case=$1 url=$2 name=$3
  shift 3
  local tools=("$@") md5 slug
  md5=$(cat "$work/files/$name.md5")
  slug=$(slug_of "$name_case")
  case_names+=("$name_case")
  for ((r = 0; r < rounds; r++)); do
    for ((i = 0; i < ${#tools[@]}; i++)); do
      local tool=${tools[$(((i + r) % ${#tools[@]}))]}
      if [ "$tool" = curl ] && [ "$kind" = limited ] && [ "$r" -ge "$curl_limited" ]; then
        continue
      fi
      sample=""
      [ "$kind" != latency ] || sample=$outdir/conn-$slug-$tool-r$((r + 1)).csv
      read -r ms kib < <(run "$tool" "$url" "$name" "$md5")
      peaks[$name_case,$tool]=$(( ${peaks[$name_case,$tool]:-0} > kib ? ${peaks[$name_case,$tool]:-0} : kib ))
      if [ "$ms" = fail ]; then
        fails[$name_case,$tool]=$(( ${fails[$name_case,$tool]:-0} + 1 ))
        printf 'bench: %-22s %-15s round %d: failed\n' "$name_case" "$tool" $((r + 1)) >&2
        continue
      fi
      times[$name_case,$tool]+="$ms "
      printf 'bench: %-22s %-15s round %d: %6.2f s, %4d MiB\n' "$name_case" "$tool" $((r + 1)) \
        "$(seconds "$ms")" $((kib / 1024)) >&2
    done
  done
}

seconds() {  # milliseconds
  awk -v ms="$1" 'BEGIN {printf "%.2f", ms / 1000}'
}

median() {  # milliseconds...
  printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {if (NR==0) print 0; else if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'
}

latency_name() {  # MiB RTT-ms loss
  local size=${1}M
  [ $(($1 % 1024)) -ne 0 ] || size=$(($1 / 1024))G
  echo "latency $size ${2}ms $(awk -v l="$3" 'BEGIN {printf "%g%%", l * 100}')"
}

# --- the cases --------------------------------------------------------------
peers=(aria2c axel lftp)
latency_peers=(axel aria2c lftp)
base=http://127.0.0.1:$port
prefix=()
sample=""
window=0.3
calibrations=()
declare -A case_rtt case_loss
for c in $cases; do
  kind=$c
  case $c in
    limited)
      tools=("${fetches[@]}" "${peers[@]}")
      [ "$curl_limited" -gt 0 ] && tools+=(curl)
      measure limited "$base/limited/big512.bin" big512.bin "${tools[@]}"
      ;;
    unlimited)
      measure unlimited "$base/big512.bin" big512.bin "${fetches[@]}" "${peers[@]}" curl copy \
        copy+sync
      ;;
    latency)
      for spec in $latency_specs; do
        IFS=: read -r mib rtt loss <<< "$spec"
        name=$(latency_name "$mib" "$rtt" "$loss")
        if ! link_up "$rtt" "$loss"; then
          echo "bench: no network namespace, iptables statistic/NFQUEUE here; latency cases skipped" >&2
          break
        fi
        prefix=("${in_ns[@]}")
        window=$(awk -v r="$rtt" 'BEGIN {w = 2 * r / 1000; print (w > 0.3 ? w : 0.3)}')
        file=big${mib}m.bin
        echo "bench: $name: calibrating for ${calibration_s} s" >&2
        block="calibration, $name:"$'\n'"$(calibrate "$base/$file" "$rtt" "$loss")"
        echo "$block" >&2
        measure "$name" "$base/$file" "$file" "${fetches[@]}" "${latency_peers[@]}"
        link_down > "$work/link"
        block+=$'\n'"$(cat "$work/link")"
        calibrations+=("$block")
        case_rtt[$name]=$rtt
        case_loss[$name]=$loss
        plot_case "$name"
        prefix=()
      done
      ;;
  esac
done

# --- the table --------------------------------------------------------------
for block in "${calibrations[@]}"; do
  echo
  echo "$block"
done
declare -A med
echo
echo "| case | tool | median | runs | qel-fetch / tool | peak memory |"
echo "|---|---|---:|---:|---:|---:|"
for c in "${case_names[@]}"; do
  q=$(median ${times[$c,qel-fetch]:-})
  for tool in "${fetches[@]}" "${peers[@]}" curl copy copy+sync; do
    [ -n "${times[$c,$tool]:-}${fails[$c,$tool]:-}" ] || continue
    n=$(echo ${times[$c,$tool]:-} | wc -w)
    runs=$n
    [ -z "${fails[$c,$tool]:-}" ] || runs="$n (${fails[$c,$tool]} failed)"
    if [ "$n" -gt 0 ]; then
      m=$(median ${times[$c,$tool]})
      med[$c,$tool]=$m
      shown="$(seconds "$m") s"
      ratio=$(awk -v a="$q" -v b="$m" 'BEGIN {printf (a > 0 && b > 0 ? "%.2f" : "-"), a / b}')
    else
      shown="-"
      ratio="-"
    fi
    printf '| %s | %s | %s | %s | %s | %d MiB |\n' "$c" "$tool" "$shown" "$runs" "$ratio" \
      $((${peaks[$c,$tool]:-0} / 1024))
  done
done

# --- the targets ------------------------------------------------------------
verdict() {  # text, awk condition on a and b, a, b
  if awk -v a="$3" -v b="$4" "BEGIN {exit !($2)}"; then
    echo "met:    $1"
  else
    echo "missed: $1"
  fi
}
# qel-fetch's median where every run of it succeeded; 0 (never met) otherwise.
fetch_median() {  # case
  if [ -n "${fails[$1,qel-fetch]:-}" ]; then echo 0; else echo "${med[$1,qel-fetch]:-}"; fi
}
echo
q=$(fetch_median limited)
if [ -n "$q" ]; then
  verdict "limited: at most 0.70 of aria2c" "a > 0 && a <= 0.70 * b" "$q" "${med[limited,aria2c]:-0}"
  verdict "limited: no slower than axel -n 24" "a > 0 && a <= b" "$q" "${med[limited,axel]:-0}"
  verdict "limited: no slower than lftp pget -n 24" "a > 0 && a <= b" "$q" "${med[limited,lftp]:-0}"
fi
q=$(fetch_median unlimited)
if [ -n "$q" ]; then
  for peer in "${peers[@]}"; do
    verdict "unlimited: faster than $peer" "a > 0 && a < b" "$q" "${med[unlimited,$peer]:-0}"
  done
  verdict "unlimited: at least 60% of the speed of a copy" "a > 0 && b >= 0.60 * a" "$q" \
    "${med[unlimited,copy]:-0}"
  verdict "unlimited: at least 60% of the speed of a copy that reaches the disk" \
    "a > 0 && b >= 0.60 * a" "$q" "${med[unlimited,copy+sync]:-0}"
fi
for c in "${case_names[@]}"; do
  case $c in latency*) ;; *) continue ;; esac
  q=$(fetch_median "$c")
  [ -n "$q" ] || continue
  best=999999999
  best_peer=none
  for peer in "${latency_peers[@]}"; do
    m=${med[$c,$peer]:-}
    if [ -n "$m" ] && [ -z "${fails[$c,$peer]:-}" ] && awk -v m="$m" -v b="$best" 'BEGIN {exit !(m < b)}'; then
      best=$m
      best_peer=$peer
    fi
  done
  # A link no worse than 50 ms and 0.5% is where many connections should
  # pull clearly ahead; on longer or lossier ones, keeping up is the bar.
  share=$(awk -v r="${case_rtt[$c]}" -v l="${case_loss[$c]}" 'BEGIN {print (r <= 50 && l <= 0.005) ? 0.8 : 1}')
  if [ "$share" = 1 ]; then
    text="$c: no slower than the best peer ($best_peer)"
  else
    text="$c: at most $share of the best peer's time ($best_peer)"
  fi
  verdict "$text" "a > 0 && a <= $share * b" "$q" "$best"
done
# The engine's own buffers: connections x buffer, from its log.
buffers=$(grep -o 'start retry=\[0\], thread=\[[0-9]*\], buffer=\[[0-9]*\]' "$work/qel-fetch.log" 2>/dev/null |
  tail -1 | sed 's/.*thread=\[\([0-9]*\)\], buffer=\[\([0-9]*\)\]/\1 \2/' || true)
peak=0
for c in "${case_names[@]}"; do
  p=${peaks[$c,qel-fetch]:-0}
  [ "$p" -gt "$peak" ] && peak=$p
done
if [ -n "$buffers" ] && [ "$peak" -gt 0 ]; then
  read -r threads buffer <<< "$buffers"
  budget=$(( (threads * buffer) / 1024 + 20 * 1024 ))
  verdict "memory: peak $((peak / 1024)) MiB within $threads x $((buffer / 1048576)) MiB buffers + 20 MiB" \
    "a <= b" "$peak" "$budget"
fi
if compgen -G "$outdir/conn-*" > /dev/null; then
  echo
  echo "connections over time (CSV, PNG): $outdir"
fi
