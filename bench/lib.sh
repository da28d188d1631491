# Helpers of the end-to-end benchmarks (sourced by bench/*.sh). Public tools only: GNU time for
# CPU seconds and peak memory of one process, hyperfine for processes too short for GNU time's
# centiseconds.

BUILD_DIR=${BUILD_DIR:-build-bench}
RESULTS=${RESULTS:-/dev/stdout}  # table rows are appended here

bench_work=$(mktemp -d)
erpsim_pid=""
bench_cleanup() {
  [ -z "$erpsim_pid" ] || stop_erpsim
  rm -rf "$bench_work"
}
trap bench_cleanup EXIT

# Starts erpsim with the given options, under the command in $ERPSIM_UNDER if it is set (a
# profiler); sets erpsim_pid and erpsim_port.
start_erpsim() {
  # The last erpsim's lines must not be read as this one's, which the shell may not have
  # truncated yet when the loop below first looks.
  rm -f "$bench_work/erpsim.out"
  ${ERPSIM_UNDER:-} "$BUILD_DIR/erpsim" --port 0 "$@" >"$bench_work/erpsim.out" 2>"$bench_work/erpsim.err" &
  erpsim_pid=$!
  erpsim_port=""
  for _ in $(seq 600); do
    erpsim_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$bench_work/erpsim.out" 2>/dev/null | head -1)
    [ -n "$erpsim_port" ] && break
    kill -0 "$erpsim_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$erpsim_port" ] || { echo "erpsim did not start:" >&2; cat "$bench_work/erpsim.out" "$bench_work/erpsim.err" >&2; exit 1; }
  # The peers find the server by -S erpsim in a freetds.conf of their own (a name no file
  # names would cost them a DNS query at every run, which quelvo, given an address, does not
  # make), and FreeTDS's environment, which a relay's port overrides; quelvo through its
  # Quelvo.ini.
  printf '[erpsim]\n\thost = 127.0.0.1\n\tport = %s\n\ttds version = 7.4\n' "$erpsim_port" >"$bench_work/freetds.conf"
  export FREETDSCONF=$bench_work/freetds.conf TDSHOST=127.0.0.1 TDSPORT=$erpsim_port TDSVER=7.4
}

# Stops the erpsim start_erpsim started, and waits for it to end.
stop_erpsim() {
  kill "$erpsim_pid" 2>/dev/null || true
  wait "$erpsim_pid" 2>/dev/null || true
  erpsim_pid=""
}

# The export's table of $1 rows, ten columns of mixed kinds, made by doubling and then cut to
# $1 rows; the currency list shows them all. Prints the script for bsqldb, without its last "go".
bench_rows_sql() {
  echo "CREATE TABLE BenchRows (ID bigint NOT NULL, Kod nvarchar(20) NOT NULL, Nazev nvarchar(100) NULL,
    Popis varchar(100) NULL, Mnozstvi int NULL, Cena numeric(19,6) NULL, Vaha float NULL,
    Aktivni bit NOT NULL, Zmena datetime NOT NULL, Mala smallint NULL)"
  echo "INSERT INTO BenchRows VALUES (1, N'K0001', N'Žluťoučký kůň; první', 'plain text', 42, 1234.5, 0.125, 1,
    '20240131 14:05:09', 7)"
  for ((i = 0; (1 << i) < $1; i++)); do
    echo "INSERT INTO BenchRows SELECT ID + $((1 << i)), Kod, Nazev, Popis, Mnozstvi + $i, Cena + $i, Vaha * 2,
      1 - Aktivni, Zmena, Mala FROM BenchRows WHERE ID + $((1 << i)) <= $1"
  done
  echo "DROP VIEW hvw_Molvar_Currencies_CisMeny"
  echo "go"
  echo "CREATE VIEW hvw_Molvar_Currencies_CisMeny AS SELECT * FROM BenchRows"
}

# Runs the bsqldb script in file $1 against erpsim; stops the benchmark if it fails.
run_script() {
  bsqldb -S erpsim -U quelvo -P quelvo -D ERP -i "$1" >"$bench_work/setup.out" 2>&1 ||
    { echo "preparing the rows failed:" >&2; cat "$bench_work/setup.out" >&2; exit 1; }
}

# A copy of quelvo with a Quelvo.ini for erpsim in folder $1; further arguments are lines
# added to it ("Sifrovani=povinne").
install_quelvo() {
  local folder=$1
  shift
  mkdir -p "$folder"
  cp "$BUILD_DIR/quelvo" "$folder/quelvo"
  printf '[Nastaveni]\r\nServer=127.0.0.1,%s\r\nDatabaze=ERP\r\nLogin=quelvo\r\nPassword=quelvo\r\nRadaTPV=TPV\r\nMJEvidence=ks\r\nSklad=001\r\nRadaDok=100\r\n' \
    "$erpsim_port" >"$folder/Quelvo.ini"
  for line in "$@"; do printf '%s\r\n' "$line" >>"$folder/Quelvo.ini"; done
}

# The whole connection encrypted and the certificate erpsim wrote to $2 verified, for quelvo
# in folder $1 (its settings) and for FreeTDS's tools (their freetds.conf's section).
encrypt_everything() {
  install_quelvo "$1" "Sifrovani=povinne" "CertifikatCA=$2"
  printf '[erpsim]\n\thost = 127.0.0.1\n\tport = %s\n\tencryption = require\n\tca file = %s\n' "$erpsim_port" "$2" \
    >"$bench_work/freetds.conf"
  export FREETDSCONF=$bench_work/freetds.conf
}

# CPU seconds of a process in clock ticks' precision: utime + stime of /proc/PID/stat.
process_cpu() { awk '{ printf "%.2f\n", ($14 + $15) / 100 }' "/proc/$1/stat"; }

# Runs a command once under GNU time; prints "<user+sys seconds> <peak KiB>". Its standard
# output goes to $bench_work/last.out.
timed_run() {
  /usr/bin/time -f '%U %S %M' -o "$bench_work/time.txt" "$@" >"$bench_work/last.out" 2>"$bench_work/last.err" ||
    { echo "failed: $*" >&2; cat "$bench_work/last.err" >&2; exit 1; }
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$bench_work/time.txt"
}

# Mean CPU seconds (user + sys) and mean wall seconds of one run of a short command over N
# runs of hyperfine, started without a shell: "<cpu> <wall>".
short_times() {
  local runs=$1
  shift
  hyperfine -N --style none --warmup 3 --runs "$runs" --export-json "$bench_work/h.json" "$*" >/dev/null 2>&1 ||
    { echo "failed: $*" >&2; exit 1; }
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("%.6f %.6f" % (r["user"] + r["system"], r["mean"]))' \
    "$bench_work/h.json"
}

# Millions of instructions of one run of a command (callgrind's total), which a shared
# machine does not disturb. Its standard output goes to $bench_work/last.out.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$bench_work/callgrind.out" "$@" >"$bench_work/last.out" \
    2>"$bench_work/last.err" || { echo "failed: $*" >&2; cat "$bench_work/last.err" >&2; exit 1; }
  sed -n 's/^summary: *//p' "$bench_work/callgrind.out" | awk '{ printf "%.3f\n", $1 / 1e6 }'
}

# The CPU seconds of short_times alone.
short_cpu() { short_times "$@" | awk '{ print $1 }'; }

# Median and range of the numbers on standard input: "median min max".
stats() {
  sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'
}

# Pairwise ratios of two files of numbers, line by line.
ratios() { paste "$1" "$2" | awk '{ printf "%.4f\n", ($2 > 0 ? $1 / $2 : 0) }'; }

# One table row: figure, unit, file of quelvo's values, the peer's name, file of the peer's
# values, and the goal: "ratio<=X" (median of the run-by-run ratios quelvo / peer) or
# "quelvo<=X" (quelvo's median in the figure's unit); "<" instead of "<=" for a goal to stay
# below; "-" for a figure shown beside another that holds the goal.
table_row() {
  local figure=$1 unit=$2 mine=$3 peer=$4 theirs=$5 goal=$6
  awk -v f="$figure" -v u="$unit" -v q="$(stats <"$mine")" -v peer="$peer" -v p="$(stats <"$theirs")" \
    -v r="$(ratios "$mine" "$theirs" | stats)" -v goal="$goal" -v n="$(wc -l <"$mine")" '
    function show(s,   a) { split(s, a, " "); return sprintf(fmt " (" fmt "–" fmt ")", a[1], a[2], a[3]) }
    BEGIN {
      fmt = u == "MB" ? "%.1f" : u == "exchanges" ? "%.0f" : "%.2f"
      split(r, ra, " "); split(q, qa, " ")
      strict = index(goal, "<=") == 0
      split(goal, g, strict ? "<" : "<=")
      value = g[1] == "ratio" ? ra[1] : qa[1]
      met = strict ? value < g[2] + 0 : value <= g[2] + 0
      verdict = goal == "-" ? "–" : (g[1] == "ratio" ? "ratio" : "quelvo") (strict ? " < " : " ≤ ") g[2] (met ? " met" : " **not met**")
      printf "| %s [%s] | %d | %s | %s | %s | %.2f (%.2f–%.2f) | %s |\n", f, u, n, show(q), peer, show(p),
        ra[1], ra[2], ra[3], verdict
    }' >>"$RESULTS"
}
