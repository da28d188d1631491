#!/usr/bin/env bash
# Export benchmark: a view of ROWS rows (ten columns of mixed kinds) served by erpsim,
# exported by quelvo, by FreeTDS freebcp (queryout, ";" separated) and by bsqldb in the same
# run. Reports rows per second and peak memory (GNU time) of each.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ROWS_LOG2=${ROWS_LOG2:-20}  # 2^20 = 1,048,576 rows
[ -x "$BUILD_DIR/quelvo" ] && [ -x "$BUILD_DIR/erpsim" ] || scripts/build.sh
unset TDSVER TDSPORT TDSHOST TDSDUMP

work=$(mktemp -d)
erpsim_pid=""
cleanup() {
  [ -n "$erpsim_pid" ] && kill "$erpsim_pid" 2>/dev/null && wait "$erpsim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$BUILD_DIR/erpsim" --port 0 >"$work/erpsim.out" 2>"$work/erpsim.err" &
erpsim_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on' "$work/erpsim.out" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/erpsim.out" | head -1)
[ -n "$port" ] || { echo "erpsim did not start" >&2; cat "$work/erpsim.err" >&2; exit 1; }

# The view replaces the currency list, so that a list action exports it.
echo "== preparing 2^$ROWS_LOG2 rows"
/usr/bin/python3 - "$port" "$ROWS_LOG2" <<'PY'
import sys, pytds
port, log2 = int(sys.argv[1]), int(sys.argv[2])
with pytds.connect(server="127.0.0.1", port=port, database="ERP", user="quelvo", password="quelvo",
                   autocommit=True) as conn:
    cur = conn.cursor()
    cur.execute("CREATE TABLE BenchRows (ID bigint NOT NULL, Kod nvarchar(20) NOT NULL, Nazev nvarchar(100) NULL, "
                "Popis varchar(100) NULL, Mnozstvi int NULL, Cena numeric(19,6) NULL, Vaha float NULL, "
                "Aktivni bit NOT NULL, Zmena datetime NOT NULL, Mala smallint NULL)")
    cur.execute("INSERT INTO BenchRows VALUES (1, N'K0001', N'Žluťoučký kůň; první', 'plain text', 42, 1234.5, "
                "0.125, 1, '20240131 14:05:09', 7)")
    for i in range(log2):
        cur.execute(f"INSERT INTO BenchRows SELECT ID + {1 << i}, Kod, Nazev, Popis, Mnozstvi + {i}, Cena + {i}, "
                    f"Vaha * 2, 1 - Aktivni, Zmena, Mala FROM BenchRows")
    cur.execute("DROP VIEW hvw_Molvar_Currencies_CisMeny")
    cur.execute("CREATE VIEW hvw_Molvar_Currencies_CisMeny AS SELECT * FROM BenchRows")
    cur.execute("SELECT COUNT(*) FROM hvw_Molvar_Currencies_CisMeny")
    print("rows:", cur.fetchone()[0])
PY
rows=$((1 << ROWS_LOG2))

mkdir "$work/q"
cp "$BUILD_DIR/quelvo" "$work/q/quelvo"
printf '[Nastaveni]\r\nServer=127.0.0.1,%s\r\nDatabaze=ERP\r\nLogin=quelvo\r\nPassword=quelvo\r\nRadaTPV=1\r\nMJEvidence=ks\r\n' \
  "$port" >"$work/q/Quelvo.ini"

measure() {  # name, file holding the exported rows, command... (its standard output goes to $work/<name>.out)
  local name=$1 out=$2
  shift 2
  LC_ALL=C.UTF-8 /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/$name.out" 2>"$work/err.txt" || {
    echo "$name failed:" >&2
    cat "$work/err.txt" >&2
  }
  local secs kb lines
  [ -f "$out" ] || : >"$out"
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,p,":"); s=0; for(i=1;i<=n;i++) s=s*60+p[i]; print s}' "$work/time.txt")
  kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  lines=$(wc -l <"$out")
  awk -v n="$name" -v s="$secs" -v k="$kb" -v r="$rows" -v l="$lines" \
    'BEGIN { printf "%-8s %10d rows written %8.2f s %12.0f rows/s %8.1f MB peak\n", n, l, s, (s > 0 ? l / s : 0), k / 1024 }'
}

echo "== exporting"
measure quelvo "$work/quelvo.out" "$work/q/quelvo" -action molvarr-currencies
# freebcp learns the column layout with SET FMTONLY ON; a server that refuses it leaves
# freebcp without rows or spinning, hence the time limit.
measure freebcp "$work/freebcp.txt" timeout "${PEER_TIMEOUT:-300}" env TDSHOST=127.0.0.1 TDSPORT="$port" TDSVER=7.4 \
  freebcp "select * from hvw_Molvar_Currencies_CisMeny" queryout "$work/freebcp.txt" -c -t";" -S erpsim -U quelvo -P quelvo -D ERP
grep -h 'FMTONLY' "$work/err.txt" "$work/freebcp.out" 2>/dev/null | sort -u | sed 's/^[[:space:]]*/freebcp: /' || true
echo "select * from hvw_Molvar_Currencies_CisMeny" >"$work/query.sql"
measure bsqldb "$work/bsqldb.out" env TDSHOST=127.0.0.1 TDSPORT="$port" TDSVER=7.4 \
  bsqldb -S erpsim -U quelvo -P quelvo -D ERP -t ";" -q -i "$work/query.sql"
echo "== first line of each"
for f in quelvo.out freebcp.txt bsqldb.out; do
  [ -f "$work/$f" ] || continue
  printf '%-12s ' "$f"
  head -1 "$work/$f" | tr -d '\r'
done
