#!/usr/bin/env bash
# Start-up cost of the command-line program: `xinmiao-cli fees` for one child
# against a bare process (the sqlcipher shell) that opens the same encrypted
# file with the key and runs the same three look-ups. Prints both median times
# and their ratio. Usage: bash bench/cli_startup.sh [build/bin] [runs]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
runs=${2:-30}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cp -r "$bin/prt" "$bin/image" "$home/" 2>/dev/null || true
mkdir -p "$home/config"
"$bin/xinmiao-cli" --home "$home" init
db="$home/data/yey.db"
key=wqte
sqlcipher "$db" >/dev/null <<SQL
pragma key='$key';
insert into yeda(xh,xm,nj,bj,sfgl,a5) values('20140001','张小明','大班','大一班','001,002',20);
insert into sfxm(sfbm,sfxm,sflx,sfje,yybj,a6) values('001','保育费','月',6000000,'全部年级','是');
insert into sfxm(sfbm,sfxm,sflx,sfje,yybj,a6) values('002','伙食费','月',3000000,'全部年级','是');
SQL
lookups="pragma key='$key';
select sfbm,sfxm,sflx,sfje,yybj,a6 from sfxm order by rowid;
select xm,nj,sfgl,zkl,a5 from yeda where xh='20140001' limit 1;
select distinct sfbm from jflsb where xh='20140001' and jfy='2015' and jfm='6';"

# Runs one command and prints how long it took, in nanoseconds.
elapsed_ns() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $((end - start))
}
median_ms() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000000 }'; }
bare() { sqlcipher "$db" <<<"$lookups"; }
cli() { "$bin/xinmiao-cli" --home "$home" fees 20140001 2015-06-15; }
bare >/dev/null; cli >/dev/null  # warm the file cache
# The two alternate, so that a passing load on the machine touches both alike;
# the medians leave out the odd slow run.
: >"$home/bare.ns"; : >"$home/cli.ns"
for ((i = 0; i < runs; i++)); do
    elapsed_ns bare >>"$home/bare.ns"
    elapsed_ns cli >>"$home/cli.ns"
done
b=$(median_ms <"$home/bare.ns")
c=$(median_ms <"$home/cli.ns")
echo "bare open + three look-ups: ${b} ms (median of $runs)"
echo "xinmiao-cli fees:           ${c} ms (median of $runs)"
awk -v c="$c" -v b="$b" 'BEGIN { printf "ratio: %.2f\n", c / b }'
